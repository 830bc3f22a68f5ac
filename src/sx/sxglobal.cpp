/*
 * Starts and stops the PDF engine and keeps the process-wide pointers to it in a single static
 * record. init checks that the engine's files exist, loads the library through the wynwin layer,
 * calls its EntryPoint export for the root object, then fetches the matrix utility and builds the
 * fonts helper. The accessors read the same record, so they give null before a successful init and
 * after unload. The record has no lock, so init and unload must not overlap with its use on other
 * threads.
 */
#include "sx/sxglobal.h"

#include "sx/sxdebug.h"
#include "sx/sxexceptions.h"
#include "sx/sxfontshelper.h"

#include <wynwin/library.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace SX {

namespace {

struct EngineState {
    wynwin::HMODULE library = nullptr;
    IRoot* root = nullptr;
    IMatrixUtility* matrix = nullptr;
    FontsHelper* fontsHelper = nullptr;
    QString folder;
};

EngineState& state()
{
    static EngineState instance;
    return instance;
}

// The folder is looked up on each call, so a folder set before init takes effect there. With
// "/opt/engine" set, "pdfcore.pds" becomes "/opt/engine/pdfcore.pds"; with none set, the
// application folder is used, which needs a live QCoreApplication.
QString enginePath(const QString& fileName)
{
    const QString folder = state().folder.isEmpty() ? QCoreApplication::applicationDirPath() : state().folder;
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + fileName);
}

LibraryInitResult result(int code, const QString& message)
{
    LibraryInitResult r;
    r.code = code;
    r.message = message;
    return r;
}

} // namespace

QString engineLibraryFileName()
{
    return QStringLiteral("libpdfcore.so");
}

QString engineResourceFileName()
{
    return QStringLiteral("pdfcore.pds");
}

QString engineCjkResourceFileName()
{
    return QStringLiteral("pdfcore-cjk.pds");
}

QString engineLogFilePath()
{
    // Tests whether the variable is set, not whether it has text: a variable set to nothing must
    // yield an empty path instead of falling through to the default.
    if (qEnvironmentVariableIsSet("PDFCORE_LOG"))
        return QFile::decodeName(qgetenv("PDFCORE_LOG"));
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/pdfcore/sx.log");
}

LibraryInitResult init()
{
    EngineState& s = state();
    // A non-null root marks a completed start, which is why the failure paths below reset it to
    // null.
    if (s.root)
        return result(0, QString());

    const QString libraryPath = enginePath(engineLibraryFileName());
    const QString resourcePath = enginePath(engineResourceFileName());
    const QStringList paths = {libraryPath, resourcePath, enginePath(engineCjkResourceFileName())};

    // Gathers the absent files before returning, so one message names them together. Two or more
    // are listed from a fresh line ("\n/a\n/b"), a single one stands alone ("/a").
    QStringList missing;
    for (const QString& path : paths) {
        const bool exists = QFileInfo::exists(path);
        if (lcSx().isInfoEnabled()) {
            if (exists)
                QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).info() << "PDFCore file: OK" << path;
            else
                QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).info() << "PDFCore file: MISSED" << path;
        }
        if (!exists)
            missing << path;
    }
    if (!missing.isEmpty())
        return result(1, (missing.size() > 1 ? QStringLiteral("\n") : QString()) + missing.join(QLatin1Char('\n')));

    // The library handle outlives a failed start, so a later init skips the load and goes straight
    // to the entry point.
    if (!s.library) {
        const std::wstring widePath = libraryPath.toStdWString();
        s.library = wynwin::LoadLibraryW(widePath.c_str());
        if (!s.library)
            return result(2, QStringLiteral("LoadLibraryFailed(%1)").arg(Exceptions::lastErrorText()));
    }

    const auto entryPoint = reinterpret_cast<SxEntryPointFunc>(wynwin::GetProcAddress(s.library, "EntryPoint"));
    if (!entryPoint)
        return result(2, QStringLiteral("GetProcAddressFailed(%1)").arg(Exceptions::lastErrorText()));

    try {
        s.root = entryPoint();
    } catch (IException* e) {
        Exceptions::logSxException(QStringLiteral("EntryPoint()"), e);
        s.root = nullptr;
        // Two engine codes are reported as file problems (result 1) with the path of the file
        // concerned: access denied names the resource file, invalid use names the library. Other
        // codes give result 2.
        const int code = e ? e->get_Code() : -1;
        if (code == SxErrorAccessDenied)
            return result(1, resourcePath);
        if (code == SxErrorInvalidUse)
            return result(1, libraryPath);
        if (code == SxErrorOutOfRange)
            return result(2, QStringLiteral("ErrorOutOfRange"));
        return result(2, Debug::exceptionToString(e));
    } catch (const std::exception& e) {
        Exceptions::logStdException(QStringLiteral("EntryPoint()"), e);
        s.root = nullptr;
        return result(2, QString::fromUtf8(e.what()));
    } catch (...) {
        Exceptions::logUnknownException(QStringLiteral("EntryPoint()"));
        s.root = nullptr;
        return result(2, QString());
    }
    if (!s.root)
        return result(2, QStringLiteral("EntryPointReturnedNull"));

    // Engine failures past the entry point leave the engine unusable: report them as a start failure.
    QString failureText;
    try {
        IFactory* factory = s.root->get_Factory();
        s.matrix = factory ? factory->get_MatrixUtility() : nullptr;
        if (!factory || !s.matrix)
            failureText = QStringLiteral("EngineObjectsMissing");
        else {
            // Built before the font options are set; if that call throws, the cleanup below
            // deletes the helper.
            s.fontsHelper = new FontsHelper();
            s.root->get_AppSettings()->set_FontOptions(font_opt_system_fonts);
        }
    } catch (IException* e) {
        Exceptions::logSxException(QStringLiteral("SX::init"), e);
        failureText = Debug::exceptionToString(e);
    } catch (const std::exception& e) {
        failureText = QString::fromUtf8(e.what());
    } catch (...) {
        failureText = QStringLiteral("UnknownException");
    }
    // Undoes the second stage. Were the root left set, the next init would take its early return
    // and report success for an engine that never finished starting.
    if (!failureText.isEmpty()) {
        delete s.fontsHelper;
        s.fontsHelper = nullptr;
        s.matrix = nullptr;
        s.root = nullptr;
        return result(2, failureText);
    }

    if (lcSx().isInfoEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).info()
            << "Sdk library init done. Version:" << QString::fromWCharArray(s.root->get_Version());
    }
    return result(0, QString());
}

// The helper is deleted and the pointers are cleared before the library is freed, because engine
// code must still be mapped while anything that uses it is torn down. The handle is forgotten even
// if freeing throws, so a later init loads the library anew. The configured folder is kept.
void unload()
{
    EngineState& s = state();
    delete s.fontsHelper;
    s.fontsHelper = nullptr;
    s.root = nullptr;
    s.matrix = nullptr;
    if (!s.library)
        return;
    try {
        wynwin::FreeLibrary(s.library);
    } catch (...) {
        qWarning() << "FreeLibrary failed";
    }
    s.library = nullptr;
    if (lcSx().isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, lcSx().categoryName()).info() << "Sdk library free OK";
}

IRoot* sdkRoot()
{
    return state().root;
}

// Asks the root on each call, unlike sdkMatrix, which returns the pointer init stored.
IFactory* sdkFactory()
{
    return state().root ? state().root->get_Factory() : nullptr;
}

IAppSettings* sdkAppSettings()
{
    return state().root ? state().root->get_AppSettings() : nullptr;
}

IMatrixUtility* sdkMatrix()
{
    return state().matrix;
}

FontsHelper* sdkFontsHelper()
{
    return state().fontsHelper;
}

namespace Internal {

void setEngineFolder(const QString& folder)
{
    state().folder = folder;
}

} // namespace Internal

} // namespace SX
