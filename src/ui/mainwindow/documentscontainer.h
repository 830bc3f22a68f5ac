#pragma once
// The main window's document area: a row of tabs (one per open document, empty "New tab" tabs and
// the trailing add tab) above a stack that shows, for the current tab, the welcome page, the
// document's viewer scroll area or the shared page-management page. It turns the current tab into a
// request for the current document and close clicks into close requests; it neither opens nor
// closes documents itself.

#include "core/docwrapperdependent.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <memory>

class DocWrapper;
class DocumentsTabBar;
class ManagePagesPage;
class PainterOverlay;
class QStackedWidget;
class ViewerScrollArea;
class WelcomePage;
class WynButton;

// What a tab carries as its tab data.
struct TabData {
    int id = 0; // 0: not yet assigned
    QPointer<DocWrapper> docWrapper;
    QPointer<ViewerScrollArea> scrollArea;
};
Q_DECLARE_METATYPE(TabData)

class DocumentsContainer : public QWidget, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit DocumentsContainer(QWidget* parent = nullptr);
    ~DocumentsContainer() override;

    void translateUi();
    // The document of the current tab; null for an empty tab.
    DocWrapper* currentDocWrapper() const;
    void setCurrentTab(DocWrapper* doc);

    DocumentsTabBar* tabBar() const;
    QStackedWidget* viewersStack() const;
    QWidget* welcomePageContainer() const;
    WelcomePage* welcomePage() const;
    ManagePagesPage* managePagesPage() const;
    PainterOverlay* painterOverlay() const;
    TabData tabData(int index) const;
    // The close button of a tab; null for the add tab.
    WynButton* closeButton(int index) const;
    int indexOfDocWrapper(DocWrapper* doc) const;

public slots:
    void addNewTabFromDocWrapper(DocWrapper* doc);
    // Removes the document's tab; nothing when it has none.
    void closeTab(DocWrapper* doc);
    // r: the part of the area, in its own coordinates, that the side bars leave free.
    void onViewerAvailableGeometryChanged(const QRect& r);

signals:
    void currentTabChanged(DocWrapper* doc);
    void tabCloseRequest(DocWrapper* doc);
    void tabsCountChanged(int count);

protected:
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onDocWrapperChanged() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
