/*
 * Starts the engine and hands out its root object. The first EntryPoint call runs start() under
 * g_startMutex: it reads the two resource files beside the library, sets the log level, creates
 * the base context, installs the CJK font loader and builds the Root that later calls return. Root
 * holds the settings and the factory by value, and the factory makes the documents, streams,
 * images and viewers a caller asks for. A start that throws leaves g_root null, so the next
 * EntryPoint call tries again.
 */
#include "root.h"

#include "context.h"
#include "error.h"
#include "log.h"
#include "matrix.h"
#include "refobject.h"

#include "streams.h"

#include "../annot/region.h"
#include "../doc/document.h"
#include "../fonts/appsettings.h"
#include "../fonts/cjkloader.h"
#include "../fonts/fontlist.h"
#include "../render/bitmap.h"
#include "../viewer/viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace pdfcore {

namespace {

constexpr const char* kEngineVersion = "1.0.0";

// Lives inside Root as a plain member, so it must never be deleted through its count:
// PermanentObject stops at 1, however often a caller releases it.
class Factory final : public PermanentObject<SX::StubIFactory<>> {
public:
    SX::PDF::IDocument* CreateDocument() override
    {
        return guarded("IFactory::CreateDocument", []() -> SX::PDF::IDocument* { return new DocumentImpl; });
    }
    SX::IStream* CreateFileStream(const wchar_t* path) override
    {
        // Opens the file itself, not a private copy. A null path becomes an empty one, which open
        // refuses with ENOENT, so the caller gets SxErrorPathNotFound.
        return guarded("IFactory::CreateFileStream", [&]() -> SX::IStream* {
            return new FileReadStream(FileHandle::open(toUtf8(path)));
        });
    }
    SX::IStream* CreateOutputStream(const wchar_t* path) override
    {
        return guarded("IFactory::CreateOutputStream", [&]() -> SX::IStream* {
            return FileWriteStream::create(toUtf8(path));
        });
    }
    SX::IStream* CreateMemoryStream() override
    {
        return guarded("IFactory::CreateMemoryStream", []() -> SX::IStream* { return new MemoryStream; });
    }
    SX::Graphics::IImage* LoadImage(SX::IStream* stream) override
    {
        // readAll takes the stream from its present position to the end; a stream already read to
        // its end gives no bytes here.
        return guarded("IFactory::LoadImage", [&]() -> SX::Graphics::IImage* { return loadImage(readAll(stream)); });
    }
    SX::Graphics::IBitmapData* CreateBitmap(SX::IStream* stream) override
    {
        return guarded("IFactory::CreateBitmap", [&]() -> SX::Graphics::IBitmapData* {
            return decodeBitmap(readAll(stream));
        });
    }
    SX::Graphics::IRegion* CreateRegion() override
    {
        return guarded("IFactory::CreateRegion", []() -> SX::Graphics::IRegion* { return new Region; });
    }
    SX::PDF::IFontList* CreateFontList() override
    {
        return guarded("IFactory::CreateFontList", []() -> SX::PDF::IFontList* { return newFontList(); });
    }
    // Points into this factory, which lives for the whole run.
    SX::IMatrixUtility* get_MatrixUtility() override { return &m_matrix; }
    SX::Viewer::IWinViewer* CreateWinViewer(double left, double top, double width, double height,
                                            wynwin::HWND parent, unsigned flags) override
    {
        return guarded("IFactory::CreateWinViewer", [&]() -> SX::Viewer::IWinViewer* {
            return createWinViewer(left, top, width, height, parent, flags);
        });
    }

private:
    MatrixUtility m_matrix;
};

class Root final : public PermanentObject<SX::IRoot> {
public:
    Root()
        : m_version(QStringLiteral("%1 (MuPDF %2)")
                        .arg(QLatin1String(kEngineVersion), QLatin1String(FZ_VERSION))
                        .toStdWString())
    {
    }
    const wchar_t* get_Version() override { return m_version.c_str(); }
    SX::IAppSettings* get_AppSettings() override { return &m_settings; }
    SX::IFactory* get_Factory() override { return &m_factory; }

private:
    // Kept as a member because get_Version hands out a pointer into it.
    std::wstring m_version;
    AppSettings m_settings;
    Factory m_factory;
};

// Guards g_root and the whole of start(). It is not recursive, so nothing that start() calls may
// call EntryPoint or rootObject.
std::mutex g_startMutex;
Root* g_root = nullptr;
EngineConfig g_config;

QString libraryFolder()
{
    Dl_info info = {};
    // Looks up the library that holds EntryPoint, so the resource files are found beside it
    // whatever the current folder or the host program's place.
    if (dladdr(reinterpret_cast<void*>(&EntryPoint), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QString();
}

// Reads one resource file; unreadable gives readCode, a parse fault SxErrorInvalidFormat.
// Both are written to the engine log with the file and the line.
void readResource(const QString& path, int readCode,
                  bool (*parse)(const QByteArray&, EngineConfig&, PdsError*), EngineConfig& config)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write(Log::Error, QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
        fail(readCode, (QStringLiteral("cannot read ") + path).toStdWString());
    }
    const QByteArray text = file.readAll();
    // readAll reports no failure by its result: after a read error it returns the bytes it got, so
    // the error state is checked before they are parsed.
    if (file.error() != QFileDevice::NoError) {
        Log::write(Log::Error, QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
        fail(readCode, (QStringLiteral("cannot read ") + path).toStdWString());
    }
    PdsError error;
    if (!parse(text, config, &error)) {
        Log::write(Log::Error, QStringLiteral("%1:%2: %3").arg(path).arg(error.line).arg(error.reason));
        fail(SX::SxErrorInvalidFormat,
             QStringLiteral("%1:%2: %3").arg(path).arg(error.line).arg(error.reason).toStdWString());
    }
}

Root* start()
{
    const QString folder = libraryFolder();
    // Filled apart from g_config, which therefore keeps its defaults when a file cannot be read or
    // parsed.
    EngineConfig config;
    readResource(folder + QStringLiteral("/pdfcore.pds"), SX::SxErrorAccessDenied, parseMainPds, config);
    readResource(folder + QStringLiteral("/pdfcore-cjk.pds"), SX::SxErrorSystem, parseCjkPds, config);
    Log::setLevel(static_cast<Log::Level>(config.logLevel));
    // Needs storeMb from the files above, and comes before ctx() is used for the font loader.
    createBaseContext(config.storeMb);
    g_config = config;
    installCjkFontLoader(ctx());
    Root* root = new Root;
    Log::write(Log::Info, QStringLiteral("engine started: %1, resources in %2")
                              .arg(QString::fromWCharArray(root->get_Version()), folder));
    return root;
}

} // namespace

const EngineConfig& config()
{
    // Read without the lock: start() writes g_config once both files are parsed, and until then
    // this gives the defaults of EngineConfig.
    return g_config;
}

SX::IRoot* rootObject()
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    return g_root;
}

} // namespace pdfcore

extern "C" SX_API SX::IRoot* EntryPoint()
{
    return pdfcore::guarded("EntryPoint", []() -> SX::IRoot* {
        // Callers that arrive together wait here until the first has finished start(), then get
        // the same root. No reference is added for them; the count of a permanent object does not
        // fall below 1.
        std::lock_guard<std::mutex> lock(pdfcore::g_startMutex);
        if (!pdfcore::g_root)
            pdfcore::g_root = pdfcore::start();
        return pdfcore::g_root;
    });
}
