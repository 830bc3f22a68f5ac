#pragma once
// The service window's parts, shared by the sources of its tabs. Every widget pointer is a plain
// pointer into the window's widget tree; the part owns nothing.

#include "ui/servicemodewindow.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class QFormLayout;
class QLabel;
class QLayout;
class QListView;
class QTableWidget;
class QTabWidget;
class QTimer;
class QTreeView;
class QTreeWidget;
class QUndoView;
class QWidget;
class WynDialog;

class ServiceModeWindow::Private {
public:
    explicit Private(ServiceModeWindow* owner)
        : window(owner)
    {
    }

    // Rows of the widget inspector, in the order of the "Stats&Buttons" tab.
    enum InspectorRow {
        FocusObjectRow,
        FocusWindowRow,
        ActiveWindowRow,
        ActiveModalRow,
        ActivePopupRow,
        FocusWidgetRow,
        WidgetUnderMouseRow,
        GlobalMousePosRow,
        HostPosRow,
        ViewportPosRow,
        CanvasPosRow,
        PagePosRow,
        PdfPosRow,
        InspectorRowCount
    };

    // Tab builders; each returns the tab's widget.
    QWidget* createToolModeTab();
    QWidget* createStatsTab();
    QWidget* createDialogsTab();
    QWidget* createTranslationsTab();
    QWidget* createDocFontsTab();
    QWidget* createDocPropsTab();
    // The page inside a scroll area without frame.
    QWidget* scrollable(QWidget* page);
    // The window's minimum size, whatever its content asks for.
    void applyMinimumSize(const QSize& size);

    // The document tabs: each refresh re-reads the current document from the engine.
    void refreshDocProps();
    QTableWidget* createDocFontsTable();
    QTreeWidget* createPageFontsTree();
    void refreshDocFonts();
    void refreshPageFonts();
    // Re-reads the fonts sub-tab shown.
    void reloadFonts();
    void showApplyFontDialog();
    // A plain push button of the window in the layout; a click runs handler.
    void addButton(QLayout* layout, const QString& text, std::function<void()> handler);
    // The rows of the "Dialogs" tab.
    void addProgressRow(QFormLayout* form);
    void addBoxRows(QFormLayout* form);
    void addPasswordRow(QFormLayout* form);
    void addNotificationRow(QFormLayout* form);
    void addFrameworkDialogRows(QFormLayout* form);
    void addProgramDialogRow(QFormLayout* form);
    // The two "Commands:" rows of the "Stats&Buttons" tab: viewer commands, tool-mode commands.
    void addCommandRows(QFormLayout* form);

    // Rows 7 to 13 for the cursor's position now.
    void updateUnderMouse();
    // Rows 9 to 13: the global position down to the current document's PDF space.
    void updateCoordinates(const QPoint& global);
    // Rows 3 to 5.
    void updateActiveWindows();
    void setRow(InspectorRow row, const QString& text);

    ServiceModeWindow* window = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* inspectorLabels[InspectorRowCount] = {};
    QTableWidget* propertiesTable = nullptr;
    QTabWidget* fontsTabs = nullptr;
    QTableWidget* docFontsTable = nullptr;
    QTreeWidget* pageFontsTree = nullptr;
    QPointer<WynDialog> applyFontDialog;
    QUndoView* undoView = nullptr;
    QListView* pagesView = nullptr;
    QTreeView* annotsView = nullptr;
    QTreeView* bookmarksView = nullptr;
    QLabel* trackerZoneLabel = nullptr;
    QLabel* objectUnderMouseLabel = nullptr;
    QTimer* refreshTimer = nullptr;
};
