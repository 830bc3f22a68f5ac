#include "ui/mainwindow/sidebarpages/thumbnailswidget.h"

#include <QCoreApplication>

ThumbnailsWidget::ThumbnailsWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    setObjectName(QStringLiteral("ThumbnailsWidget"));
}

ThumbnailsWidget::~ThumbnailsWidget() = default;

QString ThumbnailsWidget::title() const
{
    return QCoreApplication::translate("MainWindow_Thumbnails", "Thumbnails");
}
