#pragma once
// The steps every fuzz input of the engine target goes through: open the bytes,
// count the pages, draw page 1 small, read its annotations and content model, save a copy, reopen
// the copy and count its pages. An engine exception with one of the engine's codes is a clean
// refusal; anything else (a crash, an unknown code, a foreign exception, a saved copy that does
// not reopen or holds fewer pages than the document opened with) is a fault, and aborts.

#include "../engine/enginetest.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace EngineFuzz {

// Told the name of each step before it starts (the standalone runner bounds each one in time).
using StepHook = void (*)(const char* step);

// The hook the targets pass on: the standalone runner's, none under libFuzzer.
inline StepHook& stepHook()
{
    static StepHook hook = nullptr;
    return hook;
}

[[noreturn]] inline void fault(const char* step, const char* what, int code = 0)
{
    std::fprintf(stderr, "engine fault in step \"%s\": %s (code 0x%x)\n", step, what, unsigned(code));
    std::fflush(stderr);
    std::abort();
}

inline bool knownCode(int code)
{
    switch (code) {
    case SX::SxErrorPathNotFound:
    case SX::SxErrorAccessDenied:
    case SX::SxErrorOutOfMemory:
    case SX::SxErrorOutOfSpace:
    case SX::SxErrorLibrary:
    case SX::SxErrorSystem:
    case SX::SxErrorOutOfRange:
    case SX::SxErrorPermDenied:
    case SX::SxErrorInvalidFormat:
    case SX::SxErrorNotImplemented:
    case SX::SxErrorInvalidParam:
    case SX::SxErrorInvalidUse:
    case SX::SxErrorNonConform:
    case SX::SxErrorBreakProcessing:
    case SX::SxErrorDocSecurity:
        return true;
    default:
        return false;
    }
}

// Runs f as the step name; false when it threw an engine exception.
template <class F>
bool step(StepHook hook, const char* name, F&& f)
{
    if (hook)
        hook(name);
    try {
        f();
    } catch (SX::IException* e) {
        if (!e || !knownCode(e->get_Code()))
            fault(name, "an engine exception with an unknown code", e ? e->get_Code() : 0);
        return false;
    }
    return true;
}

using EngineTest::Ref;
using EngineTest::root;

inline QTemporaryDir& workDir()
{
    // Each fuzzing process a folder of its own; scripts/fuzz.sh points TMPDIR into memory and
    // clears it afterwards (an input that crashes leaves its folder behind).
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pdfcore-fuzz-XXXXXX"));
    return dir;
}

// The folder a target writes its files into.
inline const std::string& workFolder()
{
    static const std::string path = workDir().path().toStdString();
    return path;
}

// A target's start (its LLVMFuzzerInitialize): the application object, the work folder, the engine.
inline void start(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!workDir().isValid())
        fault("start", "no work folder");
    try {
        root();
    } catch (SX::IException* e) {
        fault("start", "the engine did not start", e->get_Code());
    }
}

inline std::wstring wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

inline bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Opens path into a new document; null when the engine refused it.
inline SX::PDF::IDocument* openDocument(StepHook hook, const char* name, const std::string& path)
{
    Ref<SX::PDF::IDocument> doc(root()->get_Factory()->CreateDocument());
    if (!step(hook, name, [&] { doc->Open(wide(path).c_str(), 0); }))
        return nullptr;
    SX::PDF::IDocument* out = doc.get();
    out->AddRef();
    return out;
}

// The zoom that draws a page of w x h points at most 64 pixels across, and never above 10 %.
inline double smallZoom(double w, double h)
{
    const double side = std::max(w, h);
    if (!std::isfinite(side) || side <= 0)
        return 0.1;
    return std::min(0.1, 64.0 / side);
}

// One input through all the steps; work is an ASCII folder of its own for the two files.
inline void run(const uint8_t* data, size_t size, const std::string& work, StepHook hook)
{
    const std::string in = work + "/in.pdf", out = work + "/out.pdf";
    if (!writeFile(in, data, size))
        fault("write", "the input could not be written to the work folder");
    std::remove(out.c_str());
    unsigned count = 0;
    bool saved = false;
    {
        Ref<SX::PDF::IDocument> doc(openDocument(hook, "open", in));
        if (!doc.get())
            return;
        if (!step(hook, "count", [&] { count = doc->get_Pages()->get_Count(); }))
            return;
        if (count > 0) {
            step(hook, "page 1", [&] {
                Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
                step(hook, "draw", [&] {
                    const double zoom = smallZoom(page->get_Width(), page->get_Height());
                    SX::sx_matrix m;
                    page->GetPageMatrix(zoom, 0, SX::sx_point{0, 0}, 72, &m);
                    SX::sx_color white = {};
                    white.tag = SX::color_ti_rgb;
                    white.data[0] = white.data[1] = white.data[2] = 255;
                    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white, m, SX::draw_opt_allow_smooth_lines, 0));
                });
                step(hook, "annotations", [&] {
                    SX::PDF::IAnnots* annots = page->get_Annots();
                    const unsigned n = std::min(annots->get_Count(), 32u);
                    for (unsigned i = 0; i < n; ++i) {
                        Ref<SX::PDF::IAnnot> a(annots->Item(i));
                        if (a.get())
                            a->get_Type();
                    }
                });
                step(hook, "content", [&] { page->GetRichContent(0); });
            });
        }
        // Reading a damaged file's objects can make MuPDF repair it, and the count change with it;
        // the engine checks the counts again when it is next asked.
        step(hook, "count before saving", [&] { doc->get_Pages()->get_Count(); });
        saved = step(hook, "save", [&] { doc->SaveAsFile(wide(out).c_str()); });
    }
    if (!saved)
        return;
    // What the engine wrote it must read back whole.
    Ref<SX::PDF::IDocument> copy(openDocument(hook, "reopen", out));
    if (!copy.get())
        fault("reopen", "the saved copy does not open");
    unsigned copyCount = 0;
    if (!step(hook, "count the copy", [&] { copyCount = copy->get_Pages()->get_Count(); }))
        fault("count the copy", "the saved copy's pages cannot be counted");
    // The copy holds every page the document opened with. More is no loss: the writer loads every
    // object, and a repair on the way may find pages a damaged tree hid (a kid that did not load,
    // a root the trailer lost).
    if (copyCount < count) {
        std::fprintf(stderr, "%u pages saved as %u\n", count, copyCount);
        fault("count the copy", "the saved copy lost pages");
    }
}

} // namespace EngineFuzz
