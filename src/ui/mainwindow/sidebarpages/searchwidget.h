#pragma once
// The right side bar's page of the text search; for now only its title.

#include "ui/mainwindow/abstractsidewidget.h"

class SearchWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit SearchWidget(QWidget* parent = nullptr);
    ~SearchWidget() override;

    QString title() const override;
};
