#pragma once
// The tool palette's page of the content and annotation tools: the properties of the selected page
// objects or annotations, or, with nothing selected, the style the current tool gives to what it
// creates. The page owns no document data: it reads every value from the current tool mode and
// writes only what the user changes back through it, keyed by property type.

#include "ui/mainwindow/abstractsidewidget.h"

#include <memory>

class ObjectPropertiesWidget : public AbstractSideWidget {
    Q_OBJECT
public:
    explicit ObjectPropertiesWidget(QWidget* parent = nullptr);
    ~ObjectPropertiesWidget() override;

    void translateUi() override;
    QString title() const override;
    // The full refresh from the current tool mode; editors are filled with their signals blocked.
    void updateContent() override;

    class Private;

protected:
    void onDocWrapperChanged() override;
    void onLockStateChanged(DocSecurity* security) override;
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onCurrentToolChanged(Enums::ToolType type) override;

private:
    std::unique_ptr<Private> d;
};
