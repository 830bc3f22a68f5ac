#pragma once
// The right side bar's page of the document's annotations; for now only its title.

#include "ui/mainwindow/abstractsidewidget.h"

class AnnotsListWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit AnnotsListWidget(QWidget* parent = nullptr);
    ~AnnotsListWidget() override;

    QString title() const override;
};
