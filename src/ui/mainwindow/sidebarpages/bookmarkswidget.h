#pragma once
// The right side bar's page of the document's bookmarks; for now only its title.

#include "ui/mainwindow/abstractsidewidget.h"

class BookmarksWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit BookmarksWidget(QWidget* parent = nullptr);
    ~BookmarksWidget() override;

    QString title() const override;
};
