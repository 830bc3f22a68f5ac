#pragma once
// The right side bar's page of the page thumbnails; for now only its title.

#include "ui/mainwindow/abstractsidewidget.h"

class ThumbnailsWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit ThumbnailsWidget(QWidget* parent = nullptr);
    ~ThumbnailsWidget() override;

    QString title() const override;
};
