#include "ui/mainwindow/sidebarpages/bookmarkswidget.h"

#include <QCoreApplication>

BookmarksWidget::BookmarksWidget(QWidget* parent)
    : AbstractSideWidget(false, parent)
{
    setObjectName(QStringLiteral("BookmarksWidget"));
}

BookmarksWidget::~BookmarksWidget() = default;

QString BookmarksWidget::title() const
{
    return QCoreApplication::translate("MainWindow_Bookmarks", "Bookmarks");
}
