// The fuzz target over the engine's own content-stream reader and writer: the input is the content
// stream of a page that has a font, an image, a form, a shading and a graphics state to name. The
// page is read into the content model; when it holds two objects or more, their order is changed
// and changed back, so that the save writes the page from the model; the saved page, read again,
// must hold objects of the same kinds in the same order. An engine exception with one of the
// engine's codes is a clean refusal, anywhere but in reading back what the engine wrote.
// libFuzzer runs it (scripts/fuzz.sh content), the standalone runner in every build
// (tst_engine_fuzzcontent, over tests/fuzz/content-seeds and tests/data/damaged/content).

#include "fuzzsteps.h"

#include "pdfbuild.h"

#include <vector>

namespace {

using EngineFuzz::Ref;
using SX::Content::IRichObjectCollection;

// One page of 300 x 200 with content as its stream.
QByteArray pageWith(const QByteArray& content)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int image = b.addStream(" /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  QByteArray("\x10\xff", 2));
    const int form = b.addStream(" /Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0.5 0 rg 0 0 40 30 re f");
    const int shading = b.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                              "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    const int state = b.add("<< /Type /ExtGState /ca 0.5 /CA 0.5 /LW 2 >>");
    const int stream = b.addStream(QByteArray(), content);
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 200] /Contents " +
                           PdfBuild::ref(stream) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) + " >> /XObject << /Im0 " +
                           PdfBuild::ref(image) + " /Fm0 " + PdfBuild::ref(form) + " >> /Shading << /Sh0 " +
                           PdfBuild::ref(shading) + " >> /ExtGState << /GS0 " + PdfBuild::ref(state) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// The kinds of the objects, in order.
std::vector<int> kinds(IRichObjectCollection* objects)
{
    std::vector<int> out;
    const unsigned count = objects->get_Count();
    for (unsigned i = 0; i < count; ++i)
        out.push_back(objects->Item(i)->get_RichType());
    return out;
}

// Reads page 1 of the file at path into its content model; false when the engine refused a step.
bool readPage(const char* name, const std::string& path, Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page,
              IRichObjectCollection*& objects)
{
    using EngineFuzz::step;
    SX::PDF::IDocument* opened = EngineFuzz::openDocument(EngineFuzz::stepHook(), name, path);
    if (!opened)
        return false;
    doc.reset(opened);
    return step(EngineFuzz::stepHook(), name, [&] {
        page.reset(doc->get_Pages()->Item(0));
        objects = page->GetRichContent(0)->get_Objects();
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    EngineFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using EngineFuzz::fault;
    using EngineFuzz::step;
    const EngineFuzz::StepHook hook = EngineFuzz::stepHook();
    const std::string in = EngineFuzz::workFolder() + "/content-in.pdf";
    const std::string out = EngineFuzz::workFolder() + "/content-out.pdf";
    const QByteArray pdf = pageWith(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!EngineFuzz::writeFile(in, reinterpret_cast<const uint8_t*>(pdf.constData()), size_t(pdf.size())))
        fault("write", "the page could not be written to the work folder");
    std::remove(out.c_str());
    std::vector<int> before;
    {
        Ref<SX::PDF::IDocument> doc;
        Ref<SX::PDF::IPage> page;
        IRichObjectCollection* objects = nullptr;
        if (!readPage("read", in, doc, page, objects))
            return 0;
        before = kinds(objects);
        if (before.size() < 2)
            return 0;
        if (!step(hook, "reorder", [&] {
                objects->Move(0, 1);
                objects->Move(1, 0);
            }))
            return 0;
        if (kinds(objects) != before)
            fault("reorder", "moving an object there and back changed the objects");
        if (!step(hook, "write", [&] { doc->SaveAsFile(EngineFuzz::wide(out).c_str()); }))
            return 0;
    }
    // What the engine wrote it must read back, the same objects.
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    IRichObjectCollection* objects = nullptr;
    if (!readPage("read again", out, doc, page, objects))
        fault("read again", "the page the engine wrote does not read");
    const std::vector<int> after = kinds(objects);
    if (after != before) {
        std::fprintf(stderr, "%zu objects read, %zu read again; kinds:", before.size(), after.size());
        for (size_t i = 0; i < std::max(before.size(), after.size()); ++i)
            std::fprintf(stderr, " %d/%d", i < before.size() ? before[i] : -1, i < after.size() ? after[i] : -1);
        std::fputc('\n', stderr);
        fault("read again", "the page written from the model reads as other objects");
    }
    return 0;
}
