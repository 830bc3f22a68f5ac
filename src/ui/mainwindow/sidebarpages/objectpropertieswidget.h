#pragma once
// The tool palette's page of the content and annotation tools: the properties of the selected
// objects or of the tool's new objects. For now only its title, which names the current tool.

#include "ui/mainwindow/abstractsidewidget.h"

class ObjectPropertiesWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit ObjectPropertiesWidget(QWidget* parent = nullptr);
    ~ObjectPropertiesWidget() override;

    QString title() const override;

protected:
    void onCurrentToolChanged(Enums::ToolType type) override;
};
