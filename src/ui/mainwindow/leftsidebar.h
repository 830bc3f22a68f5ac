#pragma once
// The tool palette on the window's left edge. Its strip shows the tool buttons of the current tool
// mode (one palette page each for content, annotations and forms); its pages stack shows the side
// page of the current tool: object properties, the stamps gallery or the forms page. It opens by
// itself when a tool with a page other than a hand or select tool is chosen, collapses while the
// tool has no page, and is hidden in page management. The buttons start tools through the action
// registry, which also keeps them checked and enabled by the document's rights.

#include "core/docwrapperdependent.h"
#include "ui/mainwindow/abstractsidebar.h"

#include <memory>

class FormsToolWidget;
class ObjectPropertiesWidget;
class SideBarsContainer;
class StampsGalleryWidget;

class LeftSideBar : public AbstractSideBar, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit LeftSideBar(SideBarsContainer* parent = nullptr);
    ~LeftSideBar() override;

    void translateUi() override;

    // Null for a tool without a palette button.
    WynButton* toolButton(Enums::ToolType tool) const;
    // The palette pages "ContentToolBar", "AnnotsToolBar" and "FormsToolBar".
    QWidget* paletteFor(Enums::ToolMode mode) const;
    ObjectPropertiesWidget* propertiesPage() const;
    StampsGalleryWidget* stampsPage() const;
    FormsToolWidget* formsPage() const;

protected:
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onCurrentToolChanged(Enums::ToolType tool) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
