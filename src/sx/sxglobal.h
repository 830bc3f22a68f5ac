#pragma once
// Loading and release of the PDF engine, and the process-wide engine objects.

#include <sx/sxroot.h>

#include <QString>

namespace SX {

class FontsHelper;

struct LibraryInitResult {
    // 0 success; 1 a file the engine needs is missing or unreadable; 2 the library failed to load or start.
    int code = 0;
    QString message;
};

// Loads and starts the engine; a second call after a success does nothing.
LibraryInitResult init();
// Releases the engine. No engine object may be used afterwards.
void unload();

// Valid between a successful init and unload; plain pointers, no reference taken.
IRoot* sdkRoot();
IFactory* sdkFactory();
IAppSettings* sdkAppSettings();
IMatrixUtility* sdkMatrix();
FontsHelper* sdkFontsHelper();

// The file the engine logs to: "PDFCORE_LOG" when set (empty: no log), else
// "$XDG_STATE_HOME/pdfcore/sx.log" (the state folder defaulting to ~/.local/state).
QString engineLogFilePath();

// The engine's file names, in the order init tests them.
QString engineLibraryFileName();
QString engineResourceFileName();
QString engineCjkResourceFileName();

namespace Internal {
// Test seam: the folder init looks for the engine in; empty means the application folder.
void setEngineFolder(const QString& folder);
} // namespace Internal

} // namespace SX
