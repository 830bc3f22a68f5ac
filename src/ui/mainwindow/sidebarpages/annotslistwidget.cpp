#include "ui/mainwindow/sidebarpages/annotslistwidget.h"

#include <QCoreApplication>

AnnotsListWidget::AnnotsListWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    setObjectName(QStringLiteral("AnnotsListWidget"));
}

AnnotsListWidget::~AnnotsListWidget() = default;

QString AnnotsListWidget::title() const
{
    return QCoreApplication::translate("MainWindow_Annots", "Annotations");
}
