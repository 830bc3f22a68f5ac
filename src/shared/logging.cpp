/*
 * Defines the logging categories and sets up logging for the program. Each macro line defines a
 * function that returns one category object, so a qCDebug or qCWarning that names the category
 * consults that object to decide whether its message is enabled. setupLogging first installs the
 * filter rules that switch these objects and then asks the application object to begin logging.
 */
#include "logging.h"

#include <wyndesktopapp/wynapplication.h>
#include <wyndesktopapp/wynlogger.h>

// A new category needs a line here and its declaration in the header; a declaration alone fails at
// link time once used. The dotted names let one rule cover an area: "pdf.viewer.*.debug=true"
// would match pdf.viewer.mouse but not pdf.tools.
Q_LOGGING_CATEGORY(lcActionsProvider, "pdf.actionsprovider")
Q_LOGGING_CATEGORY(lcApp, "pdf.app")
Q_LOGGING_CATEGORY(lcDoc, "pdf.doc")
Q_LOGGING_CATEGORY(lcDocAnnotsModel, "pdf.doc.annotsmodel")
Q_LOGGING_CATEGORY(lcDocAnnotsProxyModel, "pdf.doc.annotsproxymodel")
Q_LOGGING_CATEGORY(lcDocBookmarks, "pdf.doc.bookmarks")
Q_LOGGING_CATEGORY(lcDocEvents, "pdf.doc.events")
Q_LOGGING_CATEGORY(lcDocPagesModel, "pdf.doc.pagesmodel")
Q_LOGGING_CATEGORY(lcDocPrint, "pdf.doc.print")
Q_LOGGING_CATEGORY(lcDocProperties, "pdf.doc.properties")
Q_LOGGING_CATEGORY(lcDocRcChecker, "pdf.doc.rcchecker")
Q_LOGGING_CATEGORY(lcDocSearchModel, "pdf.doc.searchmodel")
Q_LOGGING_CATEGORY(lcDocSecurity, "pdf.doc.security")
Q_LOGGING_CATEGORY(lcDocStamps, "pdf.doc.stamps")
Q_LOGGING_CATEGORY(lcDocUndo, "pdf.doc.undo")
Q_LOGGING_CATEGORY(lcDragNDrop, "pdf.dragndrop")
Q_LOGGING_CATEGORY(lcTools, "pdf.tools")
Q_LOGGING_CATEGORY(lcToolsActivity, "pdf.tools.activity")
Q_LOGGING_CATEGORY(lcToolsAnnots, "pdf.tools.annots")
Q_LOGGING_CATEGORY(lcToolsContent, "pdf.tools.content")
Q_LOGGING_CATEGORY(lcToolsForms, "pdf.tools.forms")
Q_LOGGING_CATEGORY(lcToolsObjectFinder, "pdf.tools.objectfinder")
Q_LOGGING_CATEGORY(lcToolsTracker, "pdf.tools.tracker")
Q_LOGGING_CATEGORY(lcUiCharFormat, "pdf.ui.charformat")
Q_LOGGING_CATEGORY(lcUiFastAnnotPopup, "pdf.ui.fastannotpopup")
Q_LOGGING_CATEGORY(lcUiFocus, "pdf.ui.focus")
Q_LOGGING_CATEGORY(lcUiMainWindow, "pdf.ui.mainwindow")
Q_LOGGING_CATEGORY(lcUiPagesView, "pdf.ui.pagesview")
Q_LOGGING_CATEGORY(lcUiSidebar, "pdf.ui.sidebar")
Q_LOGGING_CATEGORY(lcViewerConfig, "pdf.viewer.config")
Q_LOGGING_CATEGORY(lcViewerCursor, "pdf.viewer.cursor")
Q_LOGGING_CATEGORY(lcViewerEvents, "pdf.viewer.events")
Q_LOGGING_CATEGORY(lcViewerHost, "pdf.viewer.host")
Q_LOGGING_CATEGORY(lcViewerKeyboard, "pdf.viewer.keyboard")
Q_LOGGING_CATEGORY(lcViewerMouse, "pdf.viewer.mouse")
Q_LOGGING_CATEGORY(lcViewerNavigator, "pdf.viewer.navigator")
Q_LOGGING_CATEGORY(lcViewerScroll, "pdf.viewer.scroll")
Q_LOGGING_CATEGORY(lcViewerTabs, "pdf.viewer.tabs")

void setupLogging()
{
    // The pattern also matches Qt's own categories and the default one behind plain qDebug().
    // Info, warning and critical messages are unaffected, and rules from the QT_LOGGING_RULES
    // environment variable still override this one.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (WynApplication* app = WynApplication::instance())
        app->beginLogging(true, WynLogger::DebugBit);
}
