#pragma once
// The tool palette's page of the stamp tool, the gallery of stamps; for now only its title.

#include "ui/mainwindow/abstractsidewidget.h"

class StampsGalleryWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit StampsGalleryWidget(QWidget* parent = nullptr);
    ~StampsGalleryWidget() override;

    QString title() const override;
};
