#pragma once
// The navigation bar on the window's right edge: four tab buttons (thumbnails, bookmarks,
// annotations, search) that open the bar on their page; no open tab collapses it to the strip. It
// serves the actions NavBar_ShowTab (user data Enums::NavBarTab) and Edit_Find (opens the search
// tab), so the tabs open from anywhere; it is hidden in page management.

#include "core/docwrapperdependent.h"
#include "ui/mainwindow/abstractsidebar.h"

#include <QVariant>

#include <memory>

class AbstractSideWidget;

class RightSideBar : public AbstractSideBar, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit RightSideBar(QWidget* parent = nullptr);
    ~RightSideBar() override;

    void translateUi() override;

    // Null for TabsClosed or a value outside the tabs.
    WynButton* tabButton(Enums::NavBarTab tab) const;
    AbstractSideWidget* page(Enums::NavBarTab tab) const;
    // The tab to reopen from the collapse button.
    Enums::NavBarTab lastTab() const;

public slots:
    void onActionTriggered(Enums::ActionType type, const QVariant& userData);

protected:
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
