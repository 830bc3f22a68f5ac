#pragma once
// The program's logging categories ("pdf.<area>[.<part>]") and the start-up of logging.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcActionsProvider)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDoc)
Q_DECLARE_LOGGING_CATEGORY(lcDocAnnotsModel)
Q_DECLARE_LOGGING_CATEGORY(lcDocAnnotsProxyModel)
Q_DECLARE_LOGGING_CATEGORY(lcDocBookmarks)
Q_DECLARE_LOGGING_CATEGORY(lcDocEvents)
Q_DECLARE_LOGGING_CATEGORY(lcDocPagesModel)
Q_DECLARE_LOGGING_CATEGORY(lcDocPrint)
Q_DECLARE_LOGGING_CATEGORY(lcDocProperties)
Q_DECLARE_LOGGING_CATEGORY(lcDocRcChecker)
Q_DECLARE_LOGGING_CATEGORY(lcDocSearchModel)
Q_DECLARE_LOGGING_CATEGORY(lcDocSecurity)
Q_DECLARE_LOGGING_CATEGORY(lcDocStamps)
Q_DECLARE_LOGGING_CATEGORY(lcDocUndo)
Q_DECLARE_LOGGING_CATEGORY(lcDragNDrop)
Q_DECLARE_LOGGING_CATEGORY(lcTools)
Q_DECLARE_LOGGING_CATEGORY(lcToolsActivity)
Q_DECLARE_LOGGING_CATEGORY(lcToolsAnnots)
Q_DECLARE_LOGGING_CATEGORY(lcToolsContent)
Q_DECLARE_LOGGING_CATEGORY(lcToolsForms)
Q_DECLARE_LOGGING_CATEGORY(lcToolsObjectFinder)
Q_DECLARE_LOGGING_CATEGORY(lcToolsTracker)
Q_DECLARE_LOGGING_CATEGORY(lcUiCharFormat)
Q_DECLARE_LOGGING_CATEGORY(lcUiFastAnnotPopup)
Q_DECLARE_LOGGING_CATEGORY(lcUiFocus)
Q_DECLARE_LOGGING_CATEGORY(lcUiMainWindow)
Q_DECLARE_LOGGING_CATEGORY(lcUiPagesView)
Q_DECLARE_LOGGING_CATEGORY(lcUiSidebar)
Q_DECLARE_LOGGING_CATEGORY(lcViewerConfig)
Q_DECLARE_LOGGING_CATEGORY(lcViewerCursor)
Q_DECLARE_LOGGING_CATEGORY(lcViewerEvents)
Q_DECLARE_LOGGING_CATEGORY(lcViewerHost)
Q_DECLARE_LOGGING_CATEGORY(lcViewerKeyboard)
Q_DECLARE_LOGGING_CATEGORY(lcViewerMouse)
Q_DECLARE_LOGGING_CATEGORY(lcViewerNavigator)
Q_DECLARE_LOGGING_CATEGORY(lcViewerScroll)
Q_DECLARE_LOGGING_CATEGORY(lcViewerTabs)

// Turns debug output off in every category and starts the run's log file with its session header
// through the application object. Call once, after the application's name, organisation and version
// are set.
void setupLogging();
