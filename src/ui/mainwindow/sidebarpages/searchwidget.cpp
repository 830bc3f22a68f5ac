#include "ui/mainwindow/sidebarpages/searchwidget.h"

#include <QCoreApplication>

SearchWidget::SearchWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    setObjectName(QStringLiteral("SearchWidget"));
}

SearchWidget::~SearchWidget() = default;

QString SearchWidget::title() const
{
    return QCoreApplication::translate("MainWindow_Search", "Search");
}
