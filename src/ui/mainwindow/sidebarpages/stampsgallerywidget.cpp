#include "ui/mainwindow/sidebarpages/stampsgallerywidget.h"

#include <QCoreApplication>

StampsGalleryWidget::StampsGalleryWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    setObjectName(QStringLiteral("StampsGalleryWidget"));
}

StampsGalleryWidget::~StampsGalleryWidget() = default;

QString StampsGalleryWidget::title() const
{
    return QCoreApplication::translate("MainWindow_StampsTool", "Stamps");
}
