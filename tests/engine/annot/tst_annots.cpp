/*
 * Exercises a PDF engine's annotations: reading, creating, editing, copying, removing, hit testing
 * and drawing them, and what is left of them after a save. Documents come from hand-built PDF text
 * or from blankDoc, and results are checked through the engine's own objects, in the pixels of a
 * rendered page, or by outside programs such as mutool, pdftotext and qpdf. Several tests write in
 * an inner block, so that the document is released before the file is opened again and the later
 * checks see only what was saved. Tests share helpers but no state. Annotation coordinates run
 * upwards and picture rows downwards, so pixel checks subtract y from the page height: 842 for
 * blankDoc, 400 for everyKind.
 */
#include "../enginetest.h"
#include "../inkgrid.h"
#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"
#include "../../support/producerpages.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

using namespace EngineTest;
using namespace SX::PDF;

namespace {

// One annotation of every kind the program uses, plus a link, a widget and a popup.
QByteArray everyKind(const QByteArray& mediaBox = "0 0 300 400", const QByteArray& extra = QByteArray())
{
    // The default page is 300 by 400 points; removeAndInsert relies on that height when it turns
    // an annotation's y into a picture row.
    PdfBuild::Page p;
    p.mediaBox = mediaBox;
    p.extra = extra;
    p.content = "BT /F1 12 Tf 20 350 Td (annotations) Tj ET";
    // Tests address these by position: 0 note, 1 link, 2 square, 3 widget, 4 popup. The note and
    // the popup also point at each other by object number (10 0 R and 6 0 R), so an entry added or
    // moved, or another object written ahead of them, means both numbers and the indices in the
    // tests must follow.
    p.annots = {
        "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /T (Ann) /Subj (Area highlight) /Contents (note) /C [1 1 0] /CA 0.5 /M (D:20240102030405Z) /CreationDate (D:20240101000000Z) /Popup 10 0 R",
        "/Type /Annot /Subtype /Link /Rect [40 10 60 30] /A << /S /URI /URI (https://example.org/) >>",
        "/Type /Annot /Subtype /Square /Rect [70 10 120 60] /C [0 0 1] /T (Bob)",
        "/Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [130 10 200 30] /V (value)",
        // Object numbers of the builder: catalog 1, tree 2, font 3, content 4, page 5, annotations 6-10.
        "/Type /Annot /Subtype /Popup /Rect [200 200 280 260] /Parent 6 0 R",
    };
    // A single page, so the object numbers written into the annotations above hold: the builder
    // numbers the page's annotations right after the page itself.
    return PdfBuild::document({p});
}

// Puts the bytes into the test's temporary directory and returns the full path, ready to be handed
// to open(). An existing file of that name is replaced. The QFile is closed, and so flushed, when
// it goes out of scope at the return, before the caller can read the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// Makes a document with one page, at index 0, and gives the caller the reference to hold: callers
// wrap the result in a Ref. Only the page's own Ref is dropped here. Rotation 0 leaves the page's
// rotation untouched instead of setting it.
SX::PDF::IDocument* blankDoc(int rotation = 0, bool cropOrigin = false)
{
    SX::PDF::IDocument* doc = factory()->CreateDocument();
    Ref<IPage> page(doc->get_Pages()->Insert(0));
    if (rotation)
        page->set_Rotation(rotation);
    // The visible corner is then not at 0 0. Annotation coordinates must read back as written all
    // the same, which roundTrip checks together with a rotation of 270.
    if (cropOrigin)
        page->SetCropBox(50, 60, 400, 500);
    return doc;
}

// Draws the page with its annotations on an opaque white ground and returns a picture that owns
// its pixels. At zoom 1 a point is a pixel, so a test can look up x directly and y as page height
// minus y; at zoom 2 both double.
QImage render(IPage* page, double zoom = 1)
{
    const SX::sx_color white = {SX::color_ti_rgba, {255, 255, 255, 255}};
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(white, scaleMatrix(page, zoom), 0, 0));
    // This QImage only wraps the bitmap's memory. The stride is passed along because a row may be
    // longer than width times 4 bytes.
    QImage img(bmp->get_Bits(), static_cast<int>(bmp->get_Width()), static_cast<int>(bmp->get_Height()),
               static_cast<int>(bmp->get_Stride()), QImage::Format_RGBA8888);
    // The deep copy is needed: bmp is released on return, and img would then point at freed
    // pixels.
    return img.copy();
}

SX::sx_point pt(double x, double y)
{
    return SX::sx_point{x, y};
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// called first, to fill the rows its partner fetches by column name. The class has no fields, so
// each test builds its own documents and can be run alone.
class TestAnnots : public QObject {
    Q_OBJECT

private slots:
    void readsEveryKind();
    void hasMarkup_data();
    void hasMarkup();
    void hasMarkupAfterPageCheck_data();
    void hasMarkupAfterPageCheck();
    void identity();
    void roundTrip_data();
    void roundTrip();
    void removeAndInsert();
    void removedHeldSurvivesSave();
    void appearances();
    void dashedBorder();
    void imageStampKeepsImage();
    void richText();
    void freeTextKeepsEveryCharacter();
    void freeTextLayout();
    void freeTextScripts_data();
    void freeTextScripts();
    void freeTextOddText_data();
    void freeTextOddText();
    void typedTextExtractsInOrder_data();
    void typedTextExtractsInOrder();
    void typedClustersEditedAfterReopen();
    void freeTextFaces_data();
    void freeTextFaces();
    void freeTextWithoutBoldFace_data();
    void freeTextWithoutBoldFace();
    void freeTextFont_data();
    void freeTextFont();
    void stampContent_data();
    void stampContent();
    void hitTesting();
    void formFields();
    void insertFromKeepsAnnotations();
    void errors();
    void modifiedDate();
    void movedInkKeepsItsDrawing_data();
    void movedInkKeepsItsDrawing();
};

// Rows pair an /Annots list with the answer expected for it. Links and form fields do not count as
// markup, a square does. The square stands last in its row, so an answer taken from the first
// entry alone would be wrong.
void TestAnnots::hasMarkup_data()
{
    QTest::addColumn<QList<QByteArray>>("annots");
    QTest::addColumn<bool>("markup");
    const QByteArray link = "/Type /Annot /Subtype /Link /Rect [40 10 60 30] /A << /S /URI /URI (https://example.org/) >>";
    const QByteArray widget = "/Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [130 10 200 30]";
    const QByteArray square = "/Type /Annot /Subtype /Square /Rect [70 10 120 60] /C [0 0 1]";
    QTest::newRow("none") << QList<QByteArray>() << false;
    QTest::newRow("links and a field") << QList<QByteArray>{link, link, widget} << false;
    QTest::newRow("a square after links") << QList<QByteArray>{link, link, square} << true;
    // An annotation without /Subtype is of no known kind: it must count as no markup, and must not
    // make the whole question fail.
    QTest::newRow("no subtype") << QList<QByteArray>{"/Type /Annot /Rect [0 0 10 10]"} << false;
}

// The annotations model passes over pages of links only without their objects.
void TestAnnots::hasMarkup()
{
    QFETCH(QList<QByteArray>, annots);
    QFETCH(bool, markup);
    PdfBuild::Page p;
    p.annots = annots;
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "markup.pdf", PdfBuild::document({p}))));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* list = page->get_Annots();
    // Asked before any Item call, so the answer cannot lean on annotation objects the test itself
    // has had made.
    QCOMPARE(list->get_HasMarkup(), markup);
    // Collects the same answer by loading the entries one by one. thrownCode serves here only to
    // catch what Item throws for an entry it refuses; its result is dropped and the loop goes on.
    bool any = false;
    // The long way agrees; an entry Item refuses counts as none.
    for (unsigned i = 0; i < list->get_Count(); ++i)
        thrownCode([&] { Ref<IAnnot> a(list->Item(i)); any = any || a->get_IsMarkup(); });
    QCOMPARE(any, markup);
}

// The same hundred pages are checked twice: as the builder writes them, and after qpdf has packed
// their objects into object streams, where a page's dictionary cannot be found by a plain file
// offset.
void TestAnnots::hasMarkupAfterPageCheck_data()
{
    QTest::addColumn<bool>("objectStreams");
    QTest::newRow("plain objects") << false;
    QTest::newRow("in object streams") << true;
}

// The page check tells which pages list no markup, so that the annotations model does not load
// their annotations; the answers stay those of the long way, and a change ends what it told.
void TestAnnots::hasMarkupAfterPageCheck()
{
    QFETCH(bool, objectStreams);
    const QByteArray link = "/Type /Annot /Subtype /Link /Rect [40 10 60 30] /A << /S /URI /URI (https://example.org/) >>";
    const QByteArray widget = "/Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [130 10 200 30]";
    const QByteArray square = "/Type /Annot /Subtype /Square /Rect [70 10 120 60] /C [0 0 1]";
    // Five kinds of page, dealt out in turn by index modulo 5: nothing, links with a field, a link
    // and a square, an entry without subtype, a square alone. The answers in the next list stand
    // in the same order, so the two must be changed together.
    const QList<QList<QByteArray>> lists = {{}, {link, link, widget}, {link, square}, {"/Type /Annot /Rect [0 0 10 10]"},
                                            {square}};
    const QList<bool> markup = {false, false, true, false, true};
    // Pages enough for several readers, in object streams across several of them.
    QList<PdfBuild::Page> pages;
    QList<bool> expected;
    // Page i gets list i % 5 and the answer of the same position: page 42 has 42 % 5 = 2, a link
    // and a square, so true is expected. The page number in the text makes each content stream
    // differ.
    for (int i = 0; i < 100; ++i) {
        PdfBuild::Page p;
        p.content = "BT /F1 12 Tf 20 350 Td (page " + QByteArray::number(i) + ") Tj ET";
        p.annots = lists.at(i % lists.size());
        pages << p;
        expected << markup.at(i % markup.size());
    }
    QTemporaryDir dir;
    QString path = writeFile(dir, "pages.pdf", PdfBuild::document(pages));
    if (objectStreams) {
        const QString packed = dir.filePath(QStringLiteral("packed.pdf"));
        // A qpdf that cannot be started gives a nonzero code too, so this row fails without the
        // tool and is not skipped.
        QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), path, packed}), 0);
        // Proves that objects really ended up in object streams. Without this the row could pass
        // on a file no different from the plain one.
        QVERIFY(PdfTools::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), packed}).contains("compressed"));
        path = packed;
    }
    Ref<IDocument> doc(open(path));
    IPages* all = doc->get_Pages();
    // Not known before the check.
    for (unsigned i = 0; i < 5; ++i)
        QVERIFY(!all->get_MarkupFree(i));
    // Asks for the test of every page and notes the index of a bad one. The engine gets the
    // address of this local object, so it has to live until CheckPageContents returns.
    struct AllSink final : IPageCheckSink {
        int OnNextPage(unsigned, unsigned) override { return page_check_test; }
        void OnBadPage(unsigned index) override { bad << index; }
        QList<unsigned> bad;
    } sink;
    QVERIFY(doc->CheckPageContents(&sink));
    QVERIFY(sink.bad.isEmpty());
    // Told by index before any page object is made.
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(all->get_MarkupFree(unsigned(i)), !expected.at(i));
    // The first index past the end, 100 for the pages 0 to 99, is refused with an exception and
    // not answered with false, which would read as "not known".
    QCOMPARE(thrownCode([&] { all->get_MarkupFree(unsigned(pages.size())); }), int(SX::SxErrorOutOfRange));
    // The slow answer to compare with: load the entries of a page and ask each whether it is
    // markup. Entries that Item refuses are passed over, as in hasMarkup.
    const auto longWay = [](IAnnots* list) {
        bool any = false;
        for (unsigned i = 0; i < list->get_Count(); ++i)
            thrownCode([&] { Ref<IAnnot> a(list->Item(i)); any = any || a->get_IsMarkup(); });
        return any;
    };
    // Now the page objects are made. For each of the hundred pages the quick answer and the slow
    // one must both equal what the page was built with.
    for (int i = 0; i < pages.size(); ++i) {
        Ref<IPage> page(doc->get_Pages()->Item(unsigned(i)));
        QCOMPARE(page->get_Annots()->get_HasMarkup(), expected.at(i));
        QCOMPARE(longWay(page->get_Annots()), expected.at(i));
    }
    // A square added to a page of links only and to one without annotations.
    for (int i : {0, 1}) {
        // Pages 0 and 1 were both told to be free of markup by the check. An answer kept from then
        // would now be wrong, so the insertion has to override it.
        Ref<IPage> page(doc->get_Pages()->Item(unsigned(i)));
        Ref<IAnnot> added(page->get_Annots()->Insert(annot_type_square, 0));
        QVERIFY(page->get_Annots()->get_HasMarkup());
    }
    // Page 5 has list 0, no annotations, and was not touched. Its own list still answers rightly,
    // because that answer is read from the page and not taken from the check.
    Ref<IPage> other(doc->get_Pages()->Item(5));
    QVERIFY(!other->get_Annots()->get_HasMarkup());
    // After an edit nothing is known without reading.
    QVERIFY(!all->get_MarkupFree(0));
    // An edit on pages 0 and 1 drops what was known of page 5 as well. False from get_MarkupFree
    // therefore means "not known" and is no proof that a page has markup; callers then have to ask
    // the page.
    QVERIFY(!all->get_MarkupFree(5));
}

void TestAnnots::readsEveryKind()
{
    // Reads the hand-written annotations of everyKind through the engine: first the kind of each,
    // then the values of the note and the link.
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "kinds.pdf", everyKind())));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    QCOMPARE(annots->get_Count(), 5u);
    // Both arrays follow the order of the list in everyKind. Link, widget and popup are
    // annotations but not markup.
    const int types[] = {annot_type_text, annot_type_link, annot_type_square, annot_type_widget, annot_type_popup};
    const bool markup[] = {true, false, true, false, false};
    for (unsigned i = 0; i < 5; ++i) {
        Ref<IAnnot> a(annots->Item(i));
        QCOMPARE(a->get_Type(), types[i]);
        QCOMPARE(a->get_IsMarkup(), markup[i]);
        QCOMPARE(a->get_ObjectKind(), int(SX::object_kind_annot));
    }
    Ref<IAnnot> note(annots->Item(0));
    // The cast rests on the type check in the loop above: entry 0 is a text annotation. Nothing in
    // the cast itself would notice another kind.
    auto* sticky = static_cast<IStickyNote*>(note.get());
    // The identifier comes from /Subj, the author from /T and the description from /Contents, so a
    // mix-up of these three strings would show here.
    QCOMPARE(text(note->get_Ident()), QStringLiteral("Area highlight"));
    QCOMPARE(text(sticky->get_Author()), QStringLiteral("Ann"));
    QCOMPARE(text(note->get_Description()), QStringLiteral("note"));
    QCOMPARE(note->get_Opacity(), 0.5);
    // /C [1 1 0] has three components and so reads as an RGB colour, each component scaled from
    // 0..1 to 0..255: 1 gives 255 and 0 gives 0.
    const SX::sx_color* c = note->get_Color();
    QVERIFY(c);
    QCOMPARE(int(c->tag), int(SX::color_ti_rgb));
    QCOMPARE(int(c->data[0]), 255);
    QCOMPARE(int(c->data[2]), 0);
    // The two getters return whether the annotation has the date at all. /M ends in Z and
    // /CreationDate likewise, and both forms must parse.
    SX::sx_date d;
    QVERIFY(sticky->GetCreationDate(&d));
    QVERIFY(note->get_ModifiedDate(&d));
    Ref<IAnnot> link(annots->Item(1));
    QCOMPARE(text(static_cast<ILinkAnnot*>(link.get())->get_URI()), QStringLiteral("https://example.org/"));
    // Five entries, so 4 is the last valid index and 5 throws.
    QCOMPARE(thrownCode([&] { annots->Item(5); }), int(SX::SxErrorOutOfRange));
}

// An annotation has one object for as long as it is held, whatever its index. Callers may
// therefore compare pointers, and an undo step can put the very same object back.
void TestAnnots::identity()
{
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "kinds.pdf", everyKind())));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    QCOMPARE(page->get_Annots(), annots);
    Ref<IAnnot> square(annots->Item(2));
    Ref<IAnnot> again(annots->Item(2));
    QCOMPARE(again.get(), square.get());
    Ref<IAnnot> first(annots->Item(0));
    // Removing the note shifts the square from index 2 to 1. Item must find the object by what it
    // stands for: a cache keyed by index would hand out the wrong one here.
    annots->Remove(first.get());
    Ref<IAnnot> moved(annots->Item(1));
    QCOMPARE(moved.get(), square.get());
    // The index is not given by the caller: the annotation returns to the place it was removed
    // from, which was 0.
    annots->InsertExisting(first.get(), 0);
    // Back where it stood, as the same object.
    QCOMPARE(annots->IndexOf(first.get()), 0);
    Ref<IAnnot> back(annots->Item(0));
    QCOMPARE(back.get(), first.get());
}

// Fourteen kinds in three settings make 42 rows: plain, rotated by 90, and rotated by 270 with a
// crop box off the origin. The row's name is the kind's value in hexadecimal, which is how a
// failing row is traced back to a kind.
void TestAnnots::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("cropOrigin");
    const int kinds[] = {annot_type_text, annot_type_freetext, annot_type_line, annot_type_square, annot_type_circle,
                         annot_type_polygon, annot_type_polyline, annot_type_highlight, annot_type_underline,
                         annot_type_squiggly, annot_type_strikeout, annot_type_caret, annot_type_stamp,
                         annot_type_ink};
    for (int k : kinds) {
        QTest::addRow("0x%x", k) << k << 0 << false;
        QTest::addRow("0x%x rotated", k) << k << 90 << false;
        QTest::addRow("0x%x crop origin", k) << k << 270 << true;
    }
}

// Sets the common properties and those special to the kind, saves, reopens and reads all of it
// again. Coordinates are in the page's own space, so the expected values are the same for every
// rotation and crop box.
void TestAnnots::roundTrip()
{
    QFETCH(int, type);
    QFETCH(int, rotation);
    QFETCH(bool, cropOrigin);
    QTemporaryDir dir;
    const QString path = dir.filePath("rt.pdf");
    // Decimals that no float holds exactly: they read back as written.
    const SX::sx_rect rect = {100.3, 120.1, 80.7, 40.9};
    // Line, polygon and ink take their points from here, so one set of numbers serves several
    // kinds. The coordinates have a decimal part for the same reason as the rectangle.
    const SX::sx_point line[2] = {pt(110.3, 130.7), pt(170.1, 150.9)};
    const SX::sx_point verts[3] = {pt(110.3, 130.7), pt(170.1, 150.9), pt(120.6, 155.2)};
    // Corner order is upper left, upper right, lower left, lower right, with y upwards: 160.7 is
    // the upper edge and 140.9 the lower. The order is part of what must survive, since all
    // corners are compared at the end.
    SX::sx_quad quad = {pt(100.3, 160.7), pt(180.1, 160.7), pt(100.3, 140.9), pt(180.1, 140.9)};
    const SX::sx_color red = rgb(255, 0, 0), green = rgb(0, 255, 0);
    {
        Ref<IDocument> doc(blankDoc(rotation, cropOrigin));
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(type, 0));
        // Every kind in the rows is a markup, so this cast holds for all of them. Adding a link or
        // a widget to the list would break it.
        auto* m = static_cast<IMarkupAnnot*>(a.get());
        QCOMPARE(a->get_Type(), type);
        // The rectangle is set before the geometry below. Kinds drawn from points may then fit it
        // to those points, which is why their rectangle is left out of the comparison later.
        a->set_Rect(rect);
        m->set_Author(L"Ann Author");
        m->set_Subject(L"NewlyCreatedTypewriter");
        a->set_Description(L"contents");
        a->set_Flags(4 | 0x40);
        a->set_Opacity(0.3);
        a->set_BorderWidth(2.2);
        a->set_BorderStyle(SX::border_style_solid);
        a->set_Color(&red);
        if (type == annot_type_square || type == annot_type_circle || type == annot_type_polygon)
            m->set_InteriorColor(&green);
        // The two endings get different values, 0 and 5, so that an exchange of start and end
        // would be noticed on reading.
        if (type == annot_type_line) {
            static_cast<ILineAnnot*>(a.get())->SetPoints(line[0], line[1]);
            a->set_StartEnding(0);
            a->set_EndEnding(5);
        }
        if (type == annot_type_polygon || type == annot_type_polyline)
            static_cast<IPolygonAnnot*>(a.get())->SetVertices(verts, 3);
        // A range test over four kinds: highlight, underline, squiggly and strikeout. It holds
        // only as long as the values of the middle two lie between the outer ones and no other
        // kind does. The same test is used twice more below.
        if (type >= annot_type_highlight && type <= annot_type_strikeout) {
            Ref<SX::Graphics::IRegion> region(factory()->CreateRegion());
            region->AddQuad(quad);
            static_cast<ITextMarkup*>(a.get())->set_Region(region.get());
        }
        if (type == annot_type_ink)
            static_cast<IInk*>(a.get())->AddSegment(verts, 3);
        if (type == annot_type_freetext)
            static_cast<IFreeText*>(a.get())->set_Rotation(90);
        if (type == annot_type_text)
            static_cast<IStickyNote*>(a.get())->set_Icon(1);
        // Saved as the last step of the block. The references go right after it, so what follows
        // can only come from the file.
        save(doc.get(), path);
    }
    Ref<IDocument> doc(open(path));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(page->get_Annots()->get_Count(), 1u);
    Ref<IAnnot> a(page->get_Annots()->Item(0));
    auto* m = static_cast<IMarkupAnnot*>(a.get());
    QCOMPARE(a->get_Type(), type);
    QCOMPARE(text(m->get_Author()), QStringLiteral("Ann Author"));
    // The subject written with set_Subject is read back as the identifier: both stand for the same
    // entry.
    QCOMPARE(text(a->get_Ident()), QStringLiteral("NewlyCreatedTypewriter"));
    QCOMPARE(text(a->get_Description()), QStringLiteral("contents"));
    QCOMPARE(a->get_Flags(), 4u | 0x40u);
    QCOMPARE(a->get_Opacity(), 0.3);
    QCOMPARE(a->get_BorderWidth(), 2.2);
    QCOMPARE(a->get_BorderStyle(), int(SX::border_style_solid));
    const SX::sx_color* c = a->get_Color();
    QVERIFY(c);
    QCOMPARE(int(c->data[0]), 255);
    QCOMPARE(int(c->data[1]), 0);
    SX::sx_rect r;
    a->get_Rect(&r);
    // Kinds whose rectangle may differ from the one set: the points, vertices, region or strokes
    // given afterwards decide it, and a text note is left out too. Square, circle, free text,
    // caret and stamp have to keep theirs.
    const bool geometryMovesRect = type == annot_type_line || type == annot_type_polygon ||
                                   type == annot_type_polyline || type == annot_type_ink ||
                                   (type >= annot_type_highlight && type <= annot_type_strikeout) ||
                                   type == annot_type_text;
    if (!geometryMovesRect) {
        // QCOMPARE allows doubles a relative difference of about 1e-12. A value that went through
        // a float would fail: 100.3 would come back as about 100.300003, off by 3e-8 of its size.
        QCOMPARE(r.x, rect.x);
        QCOMPARE(r.y, rect.y);
        QCOMPARE(r.width, rect.width);
        QCOMPARE(r.height, rect.height);
    }
    if (type == annot_type_square || type == annot_type_circle || type == annot_type_polygon) {
        const SX::sx_color* ic = m->get_InteriorColor();
        QVERIFY(ic);
        QCOMPARE(int(ic->data[1]), 255);
    }
    if (type == annot_type_line) {
        SX::sx_point s, e;
        static_cast<ILineAnnot*>(a.get())->GetPoints(&s, &e);
        QCOMPARE(s.x, line[0].x);
        QCOMPARE(s.y, line[0].y);
        QCOMPARE(e.x, line[1].x);
        QCOMPARE(e.y, line[1].y);
        QCOMPARE(a->get_StartEnding(), 0);
        QCOMPARE(a->get_EndEnding(), 5);
    }
    if (type == annot_type_polygon || type == annot_type_polyline) {
        auto* p = static_cast<IPolygonAnnot*>(a.get());
        QCOMPARE(p->get_VertexCount(), 3u);
        for (unsigned i = 0; i < 3; ++i) {
            SX::sx_point v;
            p->GetVertex(i, &v);
            QCOMPARE(v.x, verts[i].x);
            QCOMPARE(v.y, verts[i].y);
        }
    }
    if (type >= annot_type_highlight && type <= annot_type_strikeout) {
        Ref<SX::Graphics::IRegion> region(static_cast<ITextMarkup*>(a.get())->get_Region());
        QCOMPARE(region->get_QuadCount(), 1u);
        SX::sx_quad q;
        region->GetQuad(0, &q);
        // Compares all four corners bit by bit, stricter than QCOMPARE, which lets a tiny
        // difference pass.
        QVERIFY(memcmp(&q, &quad, sizeof q) == 0);
    }
    if (type == annot_type_ink) {
        auto* ink = static_cast<IInk*>(a.get());
        QCOMPARE(ink->get_SegmentCount(), 1u);
        Ref<SX::Graphics::IPointsArray> seg(ink->GetSegment(0));
        QCOMPARE(seg->get_Count(), 3u);
        SX::sx_point p;
        // The last point is the one checked: a list cut short or read in another order would not
        // end with it.
        seg->GetPoint(2, &p);
        QCOMPARE(p.x, verts[2].x);
        QCOMPARE(p.y, verts[2].y);
    }
    if (type == annot_type_freetext)
        QCOMPARE(static_cast<IFreeText*>(a.get())->get_Rotation(), 90);
    if (type == annot_type_text)
        QCOMPARE(static_cast<IStickyNote*>(a.get())->get_Icon(), 1);
    // Every kind got an appearance that draws.
    QVERIFY(render(page.get()) != QImage());
}

// Follows one list of annotations through copying, removing and putting back, with the count
// checked on the way: 5, 7, 5, 7, and after the square and the note 5, 7 and 8. The indices below
// depend on exactly this order of steps.
void TestAnnots::removeAndInsert()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.pdf");
    {
        Ref<IDocument> doc(open(writeFile(dir, "kinds.pdf", everyKind())));
        Ref<IPage> page(doc->get_Pages()->Item(0));
        IAnnots* annots = page->get_Annots();
        Ref<IAnnot> note(annots->Item(0));
        Ref<IAnnot> popup(annots->Item(4));
        QCOMPARE(popup->get_Type(), int(annot_type_popup));
        // The copy of a note with a popup gets a popup of its own.
        annots->InsertCopy(note.get(), 0);
        QCOMPARE(annots->get_Count(), 7u);
        // Copies go to the end of the list: the note's copy at 5 and the popup made for it at 6.
        Ref<IAnnot> copy(annots->Item(5));
        Ref<IAnnot> copyPopup(annots->Item(6));
        QVERIFY(copy.get() != note.get());
        QCOMPARE(copyPopup->get_Type(), int(annot_type_popup));
        QVERIFY(copyPopup.get() != popup.get());
        // The copy is changed and the original read, to show that the two do not share their
        // dictionary.
        copy->set_Description(L"changed copy");
        QCOMPARE(text(note->get_Description()), QStringLiteral("note"));
        // Removing the note takes its popup along.
        annots->Remove(note.get());
        QCOMPARE(annots->IndexOf(note.get()), -1);
        QCOMPARE(annots->IndexOf(popup.get()), -1);
        QCOMPARE(annots->get_Count(), 5u);
        // Put back, it stands where it stood, its popup too.
        annots->InsertExisting(note.get(), 0);
        QCOMPARE(annots->IndexOf(note.get()), 0);
        QCOMPARE(annots->IndexOf(popup.get()), 4);
        QCOMPARE(annots->get_Count(), 7u);
        // The same for one without a popup, from the middle of the list: taken out of place 2, it
        // returns to place 2.
        Ref<IAnnot> square(annots->Item(2));
        annots->Remove(square.get());
        annots->InsertExisting(square.get(), 0);
        QCOMPARE(annots->IndexOf(square.get()), 2);
        // The note goes out for the second time and stays out. The list is now link, square,
        // widget, copy and the copy's popup, five entries.
        annots->Remove(note.get());
        // Removed, still complete.
        note->set_Description(L"edited while removed");
        QCOMPARE(text(note->get_Description()), QStringLiteral("edited while removed"));
        // A removed annotation can also be copied.
        annots->InsertCopy(note.get(), 0);
        QCOMPARE(annots->get_Count(), 7u);
        // Only an annotation that was removed can be put back. The copy is still in the list, and
        // inserting it again would list it twice.
        QCOMPARE(thrownCode([&] { annots->InsertExisting(copy.get(), 0); }), int(SX::SxErrorInvalidUse));
        // The square's copy keeps its appearance: the page draws both.
        square.reset(annots->Item(1));
        QCOMPARE(square->get_Type(), int(annot_type_square));
        // The dashed style is set before the copy is made, so the copy has to take over the
        // changed state and not the one from the file.
        square->set_BorderStyle(SX::border_style_dashed);
        annots->InsertCopy(square.get(), 0);
        Ref<IAnnot> squareCopy(annots->Item(annots->get_Count() - 1));
        // A plain shift upwards by 100: the square's lower edge goes from y 10 to 110, as checked
        // next.
        squareCopy->Transform({1, 0, 0, 1, 0, 100});
        SX::sx_rect moved;
        squareCopy->get_Rect(&moved);
        QCOMPARE(moved.y, 110.0);
        const QImage img = render(page.get());
        // Counts blue pixels in a strip five wide (68 to 72) and fifty high around the left edge,
        // which lies at x = 70. The original reaches up to y 60 and so starts at row 400 - 60 =
        // 340; its copy reaches up to 160 and starts at row 240. The border is dashed, so more
        // than 10 of the 250 pixels is enough.
        auto blueIn = [&](int top) {
            int n = 0;
            for (int y = top; y < top + 50; ++y)
                for (int x = 68; x < 73; ++x)
                    n += img.pixelColor(x, y).blue() > 150 && img.pixelColor(x, y).red() < 100;
            return n;
        };
        QVERIFY(blueIn(400 - 60) > 10);
        QVERIFY(blueIn(400 - 160) > 10);
        save(doc.get(), path);
    }
    Ref<IDocument> doc(open(path));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    // The eight are link, square, widget, the first copy and its popup, the second copy and its
    // popup, and the square's copy. The note and its popup were out of the list at the save, so
    // they are not among them.
    QCOMPARE(annots->get_Count(), 8u);
    QStringList texts;
    for (unsigned i = 0; i < annots->get_Count(); ++i) {
        Ref<IAnnot> a(annots->Item(i));
        texts << text(a->get_Description());
    }
    QVERIFY(!texts.contains(QStringLiteral("note")));
    QVERIFY(texts.contains(QStringLiteral("changed copy")));
    QVERIFY(texts.contains(QStringLiteral("edited while removed")));
}

// A removed annotation belongs to whoever still holds it, as an undo list would. A save in between
// must neither write it nor spoil it, and once put back it goes into the next file.
void TestAnnots::removedHeldSurvivesSave()
{
    QTemporaryDir dir;
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    Ref<IAnnot> sq(annots->Insert(annot_type_square, 0));
    sq->set_Rect({10, 10, 50, 50});
    sq->set_Description(L"held");
    annots->Remove(sq.get());
    save(doc.get(), dir.filePath("a.pdf"));
    // The saved file does not have it; the held object is still whole.
    {
        Ref<IDocument> saved(open(dir.filePath("a.pdf")));
        Ref<IPage> p(saved->get_Pages()->Item(0));
        QCOMPARE(p->get_Annots()->get_Count(), 0u);
    }
    QCOMPARE(text(sq->get_Description()), QStringLiteral("held"));
    // Put back after the save: the next file must contain the annotation in full although the one
    // written in the meantime left it out.
    annots->InsertExisting(sq.get(), 0);
    save(doc.get(), dir.filePath("b.pdf"));
    Ref<IDocument> saved(open(dir.filePath("b.pdf")));
    Ref<IPage> p(saved->get_Pages()->Item(0));
    QCOMPARE(p->get_Annots()->get_Count(), 1u);
    Ref<IAnnot> back(p->get_Annots()->Item(0));
    QCOMPARE(text(back->get_Description()), QStringLiteral("held"));
}

// An appearance has to follow the properties without being asked for: setting a rectangle, a width
// or a colour changes the next rendering, with no ResetAppearance call in between.
void TestAnnots::appearances()
{
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    EventLog log;
    doc->set_EventSink(&log);
    const QImage before = render(page.get());
    Ref<IAnnot> sq(page->get_Annots()->Insert(annot_type_square, 0));
    // Looked up right after Insert, before any setter runs, so the event can only come from the
    // insertion.
    QVERIFY(log.types.contains(SX::doc_event_mod_doc));
    sq->set_Rect({100, 600, 100, 100});
    sq->set_BorderWidth(4);
    const QImage drawn = render(page.get());
    QVERIFY(drawn != before);
    const SX::sx_color blue = rgb(0, 0, 255);
    sq->set_Color(&blue);
    const QImage blueImg = render(page.get());
    // Changed from the drawing before the colour was set, so the old appearance was not reused.
    QVERIFY(blueImg != drawn);
    // The left border, 100 pt from the left edge; annotation y 650 is page y 842 - 650.
    const QColor px = blueImg.pixelColor(101, 842 - 650);
    QVERIFY2(px.blue() > 200 && px.red() < 80, qPrintable(px.name()));
    // The sink is taken off by hand because log is declared after doc and so destroyed before it.
    // The document would otherwise hold a dead pointer while it is released.
    doc->set_EventSink(nullptr);
}

void TestAnnots::dashedBorder()
{
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> sq(page->get_Annots()->Insert(annot_type_square, 0));
    sq->set_Rect({100, 600, 200, 100});
    sq->set_BorderWidth(2);
    sq->set_BorderStyle(SX::border_style_dashed);
    const QImage img = render(page.get());
    // Along the top edge: inked and blank runs alternate.
    const int y = 842 - 699;
    int inked = 0, blank = 0;
    // From 110 to 289, ten points clear of the corners at 100 and 300, where the side borders
    // would add ink. That makes 180 pixels; an unbroken line would leave none of them blank and an
    // invisible one none inked, so both counts need more than 30.
    for (int x = 110; x < 290; ++x) {
        if (img.pixelColor(x, y).green() < 128)
            ++inked;
        else
            ++blank;
    }
    QVERIFY2(inked > 30 && blank > 30, qPrintable(QStringLiteral("%1 %2").arg(inked).arg(blank)));
}

// A stamp made from an image has to keep that image through a move, a reset of its appearance, a
// save and a copy. Each step is judged by the colour at the centre of the stamp's current
// rectangle.
void TestAnnots::imageStampKeepsImage()
{
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IObjectFactory* of = doc->get_ObjectFactory();
    // Twenty by ten pixels of three bytes, 600 in all, with rows following each other without
    // padding. Every pixel is 0 200 0, a green that the checks below can tell from white and from
    // dark text.
    QVector<unsigned char> px(20 * 10 * 3);
    for (int i = 0; i < px.size(); i += 3) {
        px[i] = 0;
        px[i + 1] = 200;
        px[i + 2] = 0;
    }
    Ref<IImageResource> res(of->CreateImageResource(20, 10, SX::PixelFormat_RGB, px.data(), 4, 50));
    QCOMPARE(res->get_Width(), 20u);
    // The image becomes a form first, and the stamp then takes the form as its appearance.
    Ref<IAppearanceForm> form(of->CreateForm(res.get(), true));
    Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_stamp, 0));
    auto* stamp = static_cast<IStamp*>(a.get());
    a->set_Rect({100, 600, 100, 50});
    stamp->SetAppearance(form.get());
    QCOMPARE(text(stamp->get_Name()), QString());
    Ref<ICompositeImage> image(stamp->get_Image());
    QVERIFY(image);
    // Raster means that the appearance is this one image; stampContent shows the opposite case, a
    // drawn shape.
    QVERIFY(image->get_IsRaster());
    {
        Ref<SX::Content::IRichContent> content(image->GetContent(0));
        QVERIFY(content);
        QCOMPARE(content->get_Objects()->get_Count(), 1u);
        QCOMPARE(content->get_Objects()->Item(0)->get_RichType(), int(SX::rich_type_raster));
    }
    // Renders the page anew at each call and so sees the latest state. White has red at 255 and
    // fails the red test, so an empty spot does not count as green.
    auto greenAt = [&](int x, int y) {
        const QColor c = render(page.get()).pixelColor(x, y);
        return c.green() > 150 && c.red() < 60;
    };
    // The rectangle spans 100 to 200 and 600 to 650, with its centre at 150, 625.
    QVERIFY(greenAt(150, 842 - 625));
    // Move and resize: the image comes along, no default stamp text replaces it.
    a->set_Rect({300, 500, 60, 30});
    a->ResetAppearance();
    QVERIFY(greenAt(330, 842 - 515));
    QTemporaryDir dir;
    save(doc.get(), dir.filePath("stamp.pdf"));
    Ref<IDocument> re(open(dir.filePath("stamp.pdf")));
    Ref<IPage> rp(re->get_Pages()->Item(0));
    Ref<IAnnot> ra(rp->get_Annots()->Item(0));
    // Moved once more after reopening, when the engine has only the file to take the image from.
    // The centre is now at 230, 415.
    ra->set_Rect({200, 400, 60, 30});
    const QColor c = render(rp.get()).pixelColor(230, 842 - 415);
    QVERIFY2(c.green() > 150 && c.red() < 60, qPrintable(c.name()));
    // A copy keeps the image as well.
    rp->get_Annots()->InsertCopy(ra.get(), 0);
    Ref<IAnnot> copy(rp->get_Annots()->Item(1));
    // The copy gets a place of its own, centre 430, 115, so the original cannot stand in for it in
    // the picture.
    copy->set_Rect({400, 100, 60, 30});
    const QColor cc = render(rp.get()).pixelColor(430, 842 - 115);
    QVERIFY2(cc.green() > 150 && cc.red() < 60, qPrintable(cc.name()));
}

// Follows a free text's formatting through the sequence used to edit it: take the formatted
// description, get its text object, change the default style, and hand the object back with SetRT.
// Then it looks at the saved file, at a change of the plain contents, and at rich text another
// program wrote.
void TestAnnots::richText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rich.pdf");
    {
        Ref<IDocument> doc(blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({100, 600, 200, 80});
        a->set_Description(L"first line\nsecond");
        IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
        QVERIFY(rt);
        // A line break given as \n in the description reads as \r in the rich text.
        QCOMPARE(text(rt->get_Content()), QStringLiteral("first line\rsecond"));
        Ref<SX::XHTML::IRichText> x(rt->GetRT());
        QCOMPARE(text(x->get_Text()), QStringLiteral("first line\rsecond"));
        Ref<SX::XHTML::IRichTextStyle> style(x->get_DefaultStyle());
        // The pairs in their order: each write follows its read.
        style->set_FontFamily(L"Times");
        style->set_Italic(!style->get_Italic());
        style->set_FontWeight(700);
        style->set_FontStretch(style->get_FontStretch());
        style->set_Underline(true);
        style->set_FontSize(18);
        const SX::sx_color blue = rgb(0, 0, 255);
        style->set_Color(&blue);
        style->set_Alignment(2);
        // Hands the changed style back to the annotation; the two getters of the free text that
        // follow must show it.
        rt->SetRT(x.get());
        QCOMPARE(static_cast<IFreeText*>(a.get())->get_TextSize(), 18u);
        // The alignment has two numberings: 2 in the rich text style is 1 on the free text itself.
        // Code that copies one to the other has to convert.
        QCOMPARE(static_cast<IFreeText*>(a.get())->get_TextAlignment(), 1);
        save(doc.get(), path);
    }
    Ref<IDocument> doc(open(path));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a(page->get_Annots()->Item(0));
    IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
    Ref<SX::XHTML::IRichText> x(rt->GetRT());
    Ref<SX::XHTML::IRichTextStyle> style(x->get_DefaultStyle());
    QCOMPARE(text(style->get_FontFamily()), QStringLiteral("Times"));
    QVERIFY(style->get_Italic());
    QCOMPARE(style->get_FontWeight(), 700);
    QVERIFY(style->get_Underline());
    QCOMPARE(style->get_FontSize(), 18.0);
    QCOMPARE(int(style->get_Color()->data[2]), 255);
    QCOMPARE(style->get_Alignment(), 2);
    QCOMPARE(text(rt->get_Style()).contains(QStringLiteral("Times")), true);
    // A contents change rebuilds the rich text from the contents.
    a->set_Description(L"new text");
    Ref<SX::XHTML::IRichText> y(rt->GetRT());
    QCOMPARE(text(y->get_Text()), QStringLiteral("new text"));
    // The text is new but the style stays: after a change of contents and another SetRT the
    // default size is still the 18 set before the save.
    rt->SetRT(y.get());
    Ref<SX::XHTML::IRichTextStyle> kept(y->get_DefaultStyle());
    QCOMPARE(kept->get_FontSize(), 18.0);
    // An /RC of another producer with several spans: the text stays, the first span's style
    // becomes the default.
    {
        // A default appearance of 9 points stands beside spans of 20 and 8. The expected size is
        // 20 and the red component 255 from #ff0000, so the first span wins over both /DA and the
        // later span, while the text is joined from all spans.
        QTemporaryDir d2;
        PdfBuild::Page p;
        p.mediaBox = "0 0 300 300";
        p.annots = {"/Type /Annot /Subtype /FreeText /Rect [10 10 200 100] /DA (/Helv 9 Tf 0 g) /Contents (Big small) "
                    "/RC (<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\"><p><span style=\"font-size:20.0pt;color:#ff0000\">Big</span>"
                    "<span style=\"font-size:8.0pt\"> small</span></p></body>)"};
        Ref<IDocument> od(open(writeFile(d2, "other.pdf", PdfBuild::document({p}))));
        Ref<IPage> opage(od->get_Pages()->Item(0));
        Ref<IAnnot> oa(opage->get_Annots()->Item(0));
        IRichText* ort = static_cast<IMarkupAnnot*>(oa.get())->get_FormattedDescription();
        Ref<SX::XHTML::IRichText> ox(ort->GetRT());
        QCOMPARE(text(ox->get_Text()), QStringLiteral("Big small"));
        Ref<SX::XHTML::IRichTextStyle> os(ox->get_DefaultStyle());
        QCOMPARE(os->get_FontSize(), 20.0);
        QCOMPARE(int(os->get_Color()->data[0]), 255);
    }
    // Other markups have no formatted description until they carry /RC.
    Ref<IAnnot> sq(page->get_Annots()->Insert(annot_type_square, 0));
    QVERIFY(!static_cast<IMarkupAnnot*>(sq.get())->get_FormattedDescription());
}

void TestAnnots::freeTextKeepsEveryCharacter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cjk.pdf");
    // One line that needs several fonts at once: Polish, Hungarian and Turkish letters, a dash,
    // kana and Chinese characters.
    const QString contents = QStringLiteral("Łódź őű ĞŞ — 日本語テキスト 中文");
    {
        Ref<IDocument> doc(blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({100, 600, 300, 80});
        a->set_Description(wide(contents).c_str());
        save(doc.get(), path);
    }
    Ref<IDocument> doc(open(path));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a(page->get_Annots()->Item(0));
    QCOMPARE(text(a->get_Description()), contents);
    IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
    Ref<SX::XHTML::IRichText> x(rt->GetRT());
    QCOMPARE(text(x->get_Text()), contents);
    // The appearance draws every character (standard face, the same face embedded for the
    // characters beyond WinAnsi, the CJK face): MuPDF's own text extraction of the drawn page
    // reads them all back.
    if (!haveTool(QStringLiteral("mutool")))
        QSKIP("mutool is not installed");
    // A second annotation of Japanese alone, so that the CJK face is also tried without any Latin
    // text before it.
    Ref<IAnnot> cjk(page->get_Annots()->Insert(annot_type_freetext, 0));
    cjk->set_Rect({100, 300, 200, 40});
    cjk->set_Description(L"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8");
    const QString out = dir.filePath("drawn.pdf");
    save(doc.get(), out);
    const QString drawn = QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", out}));
    // The whole line must be found unbroken in the extracted text. The box therefore has to stay
    // wide enough for it: a wrapped line would come back with a break in it and not match.
    QVERIFY2(drawn.contains(contents), qPrintable(drawn));
    QVERIFY2(drawn.contains(QString::fromWCharArray(L"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8")), qPrintable(drawn));
}

// Each row is one line of text in a script of its own or a mixture. The second column decides how
// far the test goes: an empty family ends it after the text and font checks, a named one is also
// set as the text's family and has its picture compared.
void TestAnnots::freeTextScripts_data()
{
    QTest::addColumn<QString>("contents");
    // An installed family to draw with: the line is then compared with another shaping program's.
    QTest::addColumn<QString>("family");
    QTest::newRow("latin with marks") << QStringLiteral("Grüße, déjà vu — Ærøskøbing ŠŽ") << QString();
    QTest::newRow("cjk") << QStringLiteral("你好，世界 日本語") << QString();
    QTest::newRow("arabic") << QStringLiteral("مرحبا بالعالم") << QStringLiteral("Noto Sans Arabic");
    QTest::newRow("arabic ligature and marks") << QStringLiteral("لا السَّلامُ عليكم") << QString();
    QTest::newRow("hebrew") << QStringLiteral("שלום עולם") << QStringLiteral("Noto Sans Hebrew");
    QTest::newRow("hebrew with digits") << QStringLiteral("שנת 2026 טובה") << QString();
    QTest::newRow("devanagari") << QStringLiteral("नमस्ते दुनिया") << QStringLiteral("Noto Sans Devanagari");
    QTest::newRow("thai") << QStringLiteral("สวัสดีชาวโลก") << QStringLiteral("Noto Sans Thai");
    QTest::newRow("mixed") << QStringLiteral("Grüße — 你好 — مرحبا") << QString();
    QTest::newRow("arabic in a latin sentence") << QStringLiteral("The word سلام means peace 42") << QString();
    QTest::newRow("arabic wrapped onto lines")
        << QStringLiteral("مرحبا بالعالم هذا نص طويل يلتف على عدة أسطر داخل المربع حتى نرى الترتيب الصحيح لكل سطر من الأسطر "
                          "مرحبا بالعالم هذا نص طويل يلتف على عدة أسطر داخل المربع")
        << QString();
}

// Typed text in any script is drawn shaped, in its order, by embedded fonts, and extracts as typed.
void TestAnnots::freeTextScripts()
{
    QFETCH(QString, contents);
    QFETCH(QString, family);
    // Without the two poppler programs there is nothing to read the file with, so the row is
    // skipped and does not fail.
    if (!haveTool(QStringLiteral("pdffonts")) || !haveTool(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils missing");
    QTemporaryDir dir;
    const QString path = dir.filePath("scripts.pdf");
    {
        Ref<IDocument> doc(blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({50, 600, 500, 60});
        a->set_Description(wide(contents).c_str());
        // The family is set after the contents, on the rich text built from them, and takes effect
        // through SetRT.
        if (!family.isEmpty()) {
            IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
            Ref<SX::XHTML::IRichText> x(rt->GetRT());
            Ref<SX::XHTML::IRichTextStyle> style(x->get_DefaultStyle());
            style->set_FontFamily(wide(family).c_str());
            rt->SetRT(x.get());
        }
        save(doc.get(), path);
    }
    // pdftotext marks right-to-left runs with embedding controls and guesses the spaces where the
    // direction changes from the gaps: the characters and their order are what counts.
    const auto letters = [](QString text) {
        // Drops white space, the two direction marks U+200E and U+200F, and the embedding controls
        // U+202A to U+202E. It is applied to both sides of the comparison, so contents may hold
        // such characters as well.
        return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    };
    QCOMPARE(letters(PdfTools::pageTexts(path).value(0)), letters(contents));
    // An empty font list would let the loop below pass without checking anything, hence the test
    // that follows.
    const QMap<QString, QString> fonts = PdfTools::pageFonts(path, 1);
    QVERIFY(!fonts.isEmpty());
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it) {
        bool subset = false;
        // The standard faces are every reader's own; every other font goes in the file.
        if (!it.key().startsWith(QLatin1String("Helvetica")))
            QVERIFY2(PdfTools::embeddedSubset(it.value(), &subset) && subset, qPrintable(it.value()));
    }
    if (family.isEmpty())
        return;
    if (!haveTool(QStringLiteral("mutool")) || !haveTool(QStringLiteral("hb-view")) || !haveTool(QStringLiteral("fc-match")))
        QSKIP("mutool, hb-view or fc-match missing");
    // The line as mutool draws the saved page at 144 dpi, and as hb-view shapes it in the same face at
    // the same size: the same ink, within a small tolerance.
    const QString page = dir.filePath("page.png"), reference = dir.filePath("reference.png");
    // At 144 dpi a point is 2 pixels. The box starts at x 50 and reaches up to y 660, so the
    // cut-out starts at 100 and 2 * (842 - 660) = 364 and measures 1000 by 120 for 500 by 60
    // points. The 24 given to hb-view is 12 points at the same scale.
    run(QStringLiteral("mutool"), {"draw", "-r", "144", "-o", page, path, "1"});
    // fc-match names the file of the nearest font it finds, so hb-view draws with the face that
    // fontconfig chooses for the family.
    const QString file = QString::fromUtf8(run(QStringLiteral("fc-match"), {"-f", "%{file}", family}));
    run(QStringLiteral("hb-view"), {"--font-size=24", "--margin=4", "--output-format=png", "-o", reference, file, contents});
    const QString differs = inkDifference(QImage(page).copy(100, 2 * (842 - 660), 1000, 120), QImage(reference));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// For each typed text, holds what two kinds of reader should extract: pdftotext, expected to give
// the typed order, and mutool, which takes glyphs from left to right as they stand on the page.
void TestAnnots::typedTextExtractsInOrder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pageText"); // typed into a line of the page, else into a typewriter
    // What pdftotext and mutool read: mutool reads every line left to right as drawn.
    QTest::addColumn<QString>("poppler");
    QTest::addColumn<QString>("mutool");
    // Turns a word into the order it is seen in by reversing its UTF-16 units. That is right for
    // the two words it is used on, which have neither combining marks nor characters outside the
    // basic plane; for others it would tear them apart.
    const auto visual = [](QString s) {
        std::reverse(s.begin(), s.end());
        return s;
    };
    const QString hebrew = QStringLiteral("שלום עולם"), arabic = QStringLiteral("مرحبا بالعالم");
    // The third entry is what mutool reads. It is left empty where that equals the typed word, and
    // only Hebrew and Arabic fill it.
    const QList<std::tuple<const char*, QString, QString>> words = {
        {"devanagari i sign", QStringLiteral("दुनिया"), QString()},
        {"devanagari i sign first", QStringLiteral("किताब"), QString()},
        {"devanagari reph", QStringLiteral("धर्म"), QString()},
        // One sign in clusters of several consonants: each reads as its own cluster.
        {"devanagari sign in several clusters", QStringLiteral("लिखित किताब दिन"), QString()},
        {"bengali prefix vowels", QStringLiteral("বিদেশ"), QString()},
        {"tamil prefix vowels", QStringLiteral("வெள்ளை"), QString()},
        {"latin", QStringLiteral("Grüße déjà"), QString()},
        {"hebrew", hebrew, visual(hebrew)},
        {"arabic", arabic, visual(arabic)},
    };
    // Each word gives two rows: one typed into an annotation, and one typed before the word "line"
    // of a page. In the second the whole line is one run, so for a right-to-left word mutool is
    // expected to read "line" first and then the reversed word.
    for (const auto& [name, word, drawn] : words) {
        const QString mutool = drawn.isEmpty() ? word : drawn;
        QTest::newRow(name) << word << false << word << mutool;
        // The line's own word follows: a right-to-left line has it at its left end.
        QTest::newRow(qPrintable(QStringLiteral("page text, ") + QLatin1String(name)))
            << word << true << word + "line" << (drawn.isEmpty() ? word + "line" : "line" + drawn);
    }
    // A vowel drawn on both sides has more glyphs than characters: its parts read as its canonical
    // decomposition where the marked content is not read.
    QTest::newRow("bengali two-part vowel") << QStringLiteral("কোথায়") << false << QStringLiteral("কোথায়")
                                            << QStringLiteral("ক\u09C7\u09BEথায়");
    // The sign U+0BCA is drawn as one part before the consonant and one after it. By the font's
    // map mutool reads the parts as U+0BC6 and U+0BBE, its canonical decomposition, while
    // pdftotext gives the single sign back.
    QTest::newRow("tamil two-part vowel") << QStringLiteral("கொடு") << false << QStringLiteral("கொடு")
                                          << QStringLiteral("க\u0BC6\u0BBEடு");
}

// Typed text whose glyphs are drawn in another order than its characters (a vowel sign before
// its consonant, a reph after it) extracts in the typed order by the font's own map, for readers
// that honour no marked content too; the page is drawn as it was.
void TestAnnots::typedTextExtractsInOrder()
{
    QFETCH(QString, typed);
    QFETCH(bool, pageText);
    QFETCH(QString, poppler);
    QFETCH(QString, mutool);
    // Here an absent tool fails the test, unlike the tests above that skip.
    for (const char* tool : {"pdftotext", "mutool", "pdftoppm"})
        QVERIFY2(haveTool(QLatin1String(tool)), tool);
    QTemporaryDir dir;
    const QString path = dir.filePath("typed.pdf");
    {
        // A page with nothing but the word "line", used by the page text rows; the other rows
        // start from blankDoc.
        const QString line = writeFile(dir, "line.pdf", PdfBuild::document({[] {
                                            PdfBuild::Page p;
                                            p.mediaBox = "0 0 300 100";
                                            p.content = "BT /F1 12 Tf 20 50 Td (line) Tj ET";
                                            return p;
                                        }()}));
        Ref<IDocument> doc(pageText ? open(line) : blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        if (pageText) {
            // The word goes in front of the existing one, at position 0, with a blank after it.
            // The type check before the cast matters because the collection can hold other kinds
            // of object.
            SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
            QCOMPARE(objects->get_Count(), 1u);
            QCOMPARE(objects->Item(0)->get_RichType(), SX::rich_type_text);
            static_cast<SX::Content::IRichText*>(objects->Item(0))->InsertText(0, wide(typed + " ").c_str(), 0);
        } else {
            Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
            a->set_Rect({50, 700, 300, 60});
            a->set_Description(wide(typed).c_str());
        }
        saveChecked(doc.get(), path);
    }
    // The glyphs and their places are what they were before the text got codes of its own.
    int code = -1;
    const QString png = dir.filePath("page");
    // 72 dpi gives one pixel to the point. With -singlefile pdftoppm adds no page number to the
    // name, so the picture is page.png, as loaded below.
    run(QStringLiteral("pdftoppm"), {"-r", "72", "-gray", "-png", "-singlefile", path, png}, &code);
    QCOMPARE(code, 0);
    const QImage page = QImage(png + ".png").convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!page.isNull());
    // The reference picture is found by the row's name, where every run of characters other than a
    // to z becomes one hyphen: "page text, latin" gives page-text-latin.png. Renaming a row means
    // renaming its picture as well.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
    const QString reference = QStringLiteral(TEST_DATA_DIR "/typed-order/") + name + ".png";
    const QImage want(reference);
    QVERIFY2(!want.isNull(), qPrintable(reference));
    // Both pictures are brought to 8-bit grey first, so only pixels count and not the format of
    // the file. The comparison has no tolerance: one shifted glyph fails it.
    QCOMPARE(page, want.convertToFormat(QImage::Format_Grayscale8));
    QCOMPARE(PdfTools::letters(PdfTools::pageTexts(path).value(0)), PdfTools::letters(poppler));
    const QString drawn = QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", path, "1"}, &code));
    QCOMPARE(code, 0);
    QCOMPARE(PdfTools::letters(drawn), PdfTools::letters(mutool));
}

// A saved line whose clusters have codes of their own reads back as typed, takes more typed text
// and is saved again: both readers read every cluster in order.
void TestAnnots::typedClustersEditedAfterReopen()
{
    for (const char* tool : {"pdftotext", "mutool"})
        QVERIFY2(haveTool(QLatin1String(tool)), tool);
    QTemporaryDir dir;
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 100";
    p.content = "BT /F1 12 Tf 20 50 Td (line) Tj ET";
    // The first file holds the line after one insertion, the second after another one made on the
    // reopened first.
    const QString first = dir.filePath("first.pdf"), second = dir.filePath("second.pdf");
    // The page's only object, a text; the page stays alive while it is used.
    const auto lineOf = [](IPage* page) {
        SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
        return objects->get_Count() == 1 && objects->Item(0)->get_RichType() == SX::rich_type_text
                   ? static_cast<SX::Content::IRichText*>(objects->Item(0))
                   : nullptr;
    };
    {
        Ref<IDocument> doc(open(writeFile(dir, "line.pdf", PdfBuild::document({p}))));
        Ref<IPage> page(doc->get_Pages()->Item(0));
        SX::Content::IRichText* t = lineOf(page.get());
        QVERIFY(t);
        t->InsertText(0, L"दुनिया ", 0);
        saveChecked(doc.get(), first);
    }
    {
        Ref<IDocument> doc(open(first));
        Ref<IPage> page(doc->get_Pages()->Item(0));
        SX::Content::IRichText* t = lineOf(page.get());
        QVERIFY(t);
        // The glyphs of this word are drawn in another order than typed, so reading it back relies
        // on the codes written at the first save.
        QCOMPARE(text(t->get_Text()), QStringLiteral("दुनिया line"));
        // Inserted before a cluster that already came from a file: new and old codes now stand in
        // one line and must not be mixed up.
        t->InsertText(0, L"किताब ", 0);
        QCOMPARE(text(t->get_Text()), QStringLiteral("किताब दुनिया line"));
        saveChecked(doc.get(), second);
    }
    // Without blanks, because the comparison goes through PdfTools::letters on the extracted side.
    const QString expected = QStringLiteral("किताबदुनियाline");
    QCOMPARE(PdfTools::letters(PdfTools::pageTexts(second).value(0)), expected);
    int code = -1;
    const QString drawn = QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", second, "1"}, &code));
    QCOMPARE(code, 0);
    QCOMPARE(PdfTools::letters(drawn), expected);
    // Once more through the engine itself, now with the blanks, which the two outside readers were
    // not asked about.
    Ref<IDocument> doc(open(second));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichText* t = lineOf(page.get());
    QVERIFY(t);
    QCOMPARE(text(t->get_Text()), QStringLiteral("किताब दुनिया line"));
}

// Odd input rather than ordinary words: combining marks with nothing to stand on, explicit
// direction controls, characters outside the basic plane beside Arabic, two sets of digits, and a
// paragraph that ends in blanks.
void TestAnnots::freeTextOddText_data()
{
    QTest::addColumn<QString>("contents");
    QTest::newRow("marks without a base") << QStringLiteral("\u0651\u064E \u0301");
    QTest::newRow("direction controls") << QStringLiteral("\u202Eabc\u202C \u2067שלום\u2069 \u200F!");
    QTest::newRow("emoji around arabic") << QStringLiteral("😀 مرحبا 😀");
    QTest::newRow("arabic-indic digits") << QStringLiteral("١٢٣ 456 ٤٥");
    QTest::newRow("only blanks in a right-to-left paragraph") << QStringLiteral("א     ");
    // Eleven characters 300 times over, 3300 in one paragraph, so line breaking and reordering
    // work over many lines and more text than a short label has.
    QTest::newRow("a long right-to-left paragraph") << QString(QStringLiteral("سلام عليكم ")).repeated(300);
    // Changes direction from line to line and ends in two empty ones. The \r characters have to
    // come back as they were.
    QTest::newRow("lines of both directions") << QStringLiteral("שלום\rabc\rمرحبا 12\r\r");
}

// Text no shaping sees every day is drawn, saved and read back unchanged.
void TestAnnots::freeTextOddText()
{
    QFETCH(QString, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.pdf");
    {
        Ref<IDocument> doc(blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({50, 400, 500, 300});
        // Rendered with the box in place but still without text, so the difference seen afterwards
        // is the text's own drawing.
        const QImage blank = render(page.get());
        a->set_Description(wide(contents).c_str());
        QVERIFY(render(page.get()) != blank);
        save(doc.get(), path);
    }
    Ref<IDocument> doc(open(path));
    // The page's Ref is a temporary and is gone after this statement; the annotation is used on
    // its own from here.
    Ref<IAnnot> a(Ref<IPage>(doc->get_Pages()->Item(0))->get_Annots()->Item(0));
    QCOMPARE(text(a->get_Description()), contents);
}

// Checks that text breaks at the box's width of 120 points, from x 100 to 220, and that turning
// the text by 90 degrees changes the picture.
void TestAnnots::freeTextLayout()
{
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
    a->set_Rect({100, 500, 120, 200});
    const QImage blank = render(page.get());
    a->set_Description(L"many words that must wrap onto several lines inside the box");
    const QImage img = render(page.get());
    QVERIFY(img != blank);
    // Wrapped: ink on several text rows, none right of the box.
    int rowsWithInk = 0;
    // Rows 142 to 341 cover the box's height from y 700 down to 500. In each of them the box's own
    // columns are searched for ink, and the columns from 225 to 399, starting 5 pixels past its
    // right edge, have to stay light.
    for (int y = 842 - 700; y < 842 - 500; ++y) {
        bool ink = false;
        for (int x = 100; x < 220; ++x)
            ink = ink || img.pixelColor(x, y).red() < 100;
        rowsWithInk += ink;
        for (int x = 225; x < 400; ++x)
            QVERIFY(img.pixelColor(x, y).red() > 200);
    }
    QVERIFY(rowsWithInk > 30);
    // Rotated text: the ink box turns.
    static_cast<IFreeText*>(a.get())->set_Rotation(90);
    QVERIFY(render(page.get()) != img);
}

// The appearance draws a free text with the installed face of its family, embedded as a subset at
// save; standard and unknown families keep the standard face; characters the face lacks still
// come from the CJK face.
void TestAnnots::freeTextFaces_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("contents");
    // An entry starting with "+" is looked up as an embedded subset, one without by its exact
    // name, and "*" stands for any font. The number of entries must equal the number of fonts on
    // the page, so an extra font fails the row too.
    QTest::addColumn<QStringList>("fonts"); // pdffonts names, a subset prefix written as "+"
    QTest::addColumn<bool>("embedded");
    QTest::newRow("installed bold") << "DejaVu Serif" << 700 << false << "Bold words" << QStringList{"+DejaVuSerif-Bold"}
                                    << true;
    QTest::newRow("installed italic") << "Liberation Sans" << 400 << true << "Slanted words"
                                      << QStringList{"+LiberationSans-Italic"} << true;
    QTest::newRow("standard family") << "Helvetica" << 700 << false << "Standard" << QStringList{"Helvetica-Bold"}
                                     << false;
    QTest::newRow("not installed") << "No Such Family" << 400 << false << "Fallback" << QStringList{"Helvetica"}
                                   << false;
    // One font for the Latin word and a second for the two characters it lacks. Only the first is
    // known by name; the second depends on what is installed.
    QTest::newRow("beyond the face") << "DejaVu Serif" << 400 << false << QStringLiteral("Serif \u65e5\u672c")
                                     << QStringList{"+DejaVuSerif", "*"} << true;
}

void TestAnnots::freeTextFaces()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(QString, contents);
    QFETCH(QStringList, fonts);
    QFETCH(bool, embedded);
    if (!haveTool(QStringLiteral("pdffonts")) || !haveTool(QStringLiteral("mutool")))
        QSKIP("poppler-utils or mutool missing");
    QTemporaryDir dir;
    const QString path = dir.filePath("faces.pdf");
    {
        Ref<IDocument> doc(blankDoc());
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({100, 600, 300, 80});
        a->set_Description(wide(contents).c_str());
        // The style is set on the rich text made from the contents, so the contents have to be
        // given first.
        IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
        Ref<SX::XHTML::IRichText> x(rt->GetRT());
        Ref<SX::XHTML::IRichTextStyle> style(x->get_DefaultStyle());
        style->set_FontFamily(wide(family).c_str());
        style->set_Italic(italic);
        style->set_FontWeight(weight);
        rt->SetRT(x.get());
        save(doc.get(), path);
    }
    const QMap<QString, QString> found = PdfTools::pageFonts(path, 1);
    const QString all = QStringList(found.values()).join('\n');
    QCOMPARE(found.size(), fonts.size());
    for (const QString& name : fonts) {
        if (name == "*")
            continue; // the CJK face, whichever it is
        // "+DejaVuSerif" drops its first character and asks for a subset of DejaVuSerif;
        // "Helvetica" is looked up as it stands.
        const QString line = name.startsWith('+') ? PdfTools::subsetLine(found, name.mid(1)) : found.value(name);
        QVERIFY2(!line.isEmpty(), qPrintable(all));
        bool subset = false;
        // Embedded and subset go together in every row: an installed face is both, a standard one
        // neither.
        QCOMPARE(PdfTools::embeddedSubset(line, &subset), embedded);
        QCOMPARE(subset, embedded);
    }
    const QString drawn = QString::fromUtf8(run(QStringLiteral("mutool"), {"draw", "-F", "txt", path}));
    QVERIFY2(drawn.contains(contents), qPrintable(drawn));
}

// A family with one face draws bold text with outlined glyphs of it (more ink) and italic text
// slanted (the stem of the first letter leans right).
void TestAnnots::freeTextWithoutBoldFace_data()
{
    // Each row changes one property against the regular text of weight 400, so the test can tell
    // the effect of the weight from that of the slant.
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::newRow("bold") << 700 << false;
    QTest::newRow("italic") << 400 << true;
}

// Draws the same words twice, plain and styled, and compares the two pictures with each other. No
// absolute look is assumed, only more ink or more lean than before.
void TestAnnots::freeTextWithoutBoldFace()
{
    QFETCH(int, weight);
    QFETCH(bool, italic);
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a(page->get_Annots()->Insert(annot_type_freetext, 0));
    a->set_Rect({100, 600, 300, 80});
    a->set_Description(L"Heavy words");
    struct Ink {
        int pixels = 0;
        int lean = 0; // how much further right the first letter's stem starts near its top than lower down
    };
    // Sets family, weight, slant and size together on the one annotation, so nothing is left over
    // from the call before. It then renders at zoom 2, where one unit of lean is half a point, and
    // measures the dark pixels.
    auto inkWith = [&](int w, bool i) {
        IRichText* rt = static_cast<IMarkupAnnot*>(a.get())->get_FormattedDescription();
        Ref<SX::XHTML::IRichText> x(rt->GetRT());
        Ref<SX::XHTML::IRichTextStyle> style(x->get_DefaultStyle());
        // A family that comes in one face only, so bold and italic have to be made from the
        // regular glyphs.
        style->set_FontFamily(L"DejaVu Math TeX Gyre");
        style->set_FontWeight(w);
        style->set_Italic(i);
        style->set_FontSize(24);
        rt->SetRT(x.get());
        const QImage img = render(page.get(), 2);
        // Starts as a null rectangle and grows by each dark pixel to the bounds of all the ink.
        // Uniting with a null rectangle gives the other one, so the first pixel needs no special
        // case.
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).red() < 128)
                    box |= QRect(x, y, 1, 1);
        Ink ink;
        // The first dark column of a row, or the right end of the box if the row has none.
        auto leftmost = [&](int y) {
            for (int x = box.left(); x <= box.right(); ++x)
                if (img.pixelColor(x, y).red() < 128)
                    return x;
            return box.right();
        };
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink.pixels += img.pixelColor(x, y).red() < 128;
        // Compares the start of the ink two rows below its top with that at six tenths of its
        // height. With ink 40 rows high these are rows 2 and 24. An upright stem starts at the
        // same column in both and gives about 0; one leaning right starts further right at the top
        // and gives a positive number.
        ink.lean = leftmost(box.top() + 2) - leftmost(box.top() + box.height() * 6 / 10);
        return ink;
    };
    const Ink regular = inkWith(400, false);
    const Ink styled = inkWith(weight, italic);
    // Makes sure that something was drawn at all, or the comparisons below would rest on an empty
    // picture.
    QVERIFY(regular.pixels > 500);
    // At least 15 percent more ink is asked for: 1000 dark pixels in the plain text need more than
    // 1150 in the bold one.
    if (weight > 400)
        QVERIFY2(styled.pixels > regular.pixels * 1.15, qPrintable(QStringLiteral("%1 / %2").arg(regular.pixels).arg(styled.pixels)));
    // Italic has to lean more than 3 pixels further than the regular text. The bold row takes the
    // other branch, where the stem may shift by one pixel at most: thicker, but still upright.
    if (italic)
        QVERIFY2(styled.lean > regular.lean + 3, qPrintable(QStringLiteral("%1 / %2").arg(regular.lean).arg(styled.lean)));
    else
        QVERIFY2(qAbs(styled.lean - regular.lean) <= 1, qPrintable(QStringLiteral("%1 / %2").arg(regular.lean).arg(styled.lean)));
}

namespace {

// Free texts whose font comes from different places: the form's default resources (Courier),
// their appearance's resources (Times), nowhere (the standard face of their style).
QByteArray freeTextFonts()
{
    PdfBuild::Builder b;
    // Catalog, tree and page get their numbers first and their bodies last, because page and
    // annotations refer to each other, as do page and tree.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int courier = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const int times = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    const int appearance = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Fx " +
                                           PdfBuild::ref(times) + " >> >>",
                                       "BT /Fx 9 Tf 2 5 Td (two) Tj ET");
    // /P needs the page's number before the page is written, which the reservation above provides.
    const QByteArray common = " /Subtype /FreeText /Contents (text) /P " + PdfBuild::ref(page);
    const int fromForm = b.add("<< /Type /Annot /Rect [10 10 110 30] /DA (/Helv 9 Tf 0 g)" + common + " >>");
    // /Fx is not in the form's default resources, only in those of this annotation's own
    // appearance, so the font can be found nowhere else.
    const int fromAppearance = b.add("<< /Type /Annot /Rect [10 40 110 60] /DA (/Fx 9 Tf 0 g) /AP << /N " +
                                     PdfBuild::ref(appearance) + " >>" + common + " >>");
    const int nowhere = b.add("<< /Type /Annot /Rect [10 70 110 90] /DA (/Unknown 9 Tf 0 g)" + common + " >>");
    // The order of /Annots gives the index used in the rows of freeTextFont_data: 0 form, 1
    // appearance, 2 nowhere.
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] /Annots [" +
                    PdfBuild::ref(fromForm) + " " + PdfBuild::ref(fromAppearance) + " " + PdfBuild::ref(nowhere) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    // The name /Helv leads to Courier here on purpose of the check: the row expects Courier, so a
    // lookup that judges by the resource name and not by the resource itself would fail.
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /AcroForm << /Fields [] /DR << /Font << /Helv " +
                       PdfBuild::ref(courier) + " >> >> >> >>");
    return b.build(catalog);
}

} // namespace

// The font that shows a free text's text; index -1 is a free text the engine made and drew.
void TestAnnots::freeTextFont_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("psName");
    QTest::newRow("default resources of the form") << 0 << "Courier";
    QTest::newRow("resources of the appearance") << 1 << "Times-Roman";
    // What the engine draws it with: the standard face of its style's family.
    QTest::newRow("named nowhere") << 2 << "Helvetica";
    QTest::newRow("drawn by the engine") << -1 << "Helvetica";
}

void TestAnnots::freeTextFont()
{
    QFETCH(int, index);
    QFETCH(QString, psName);
    QTemporaryDir dir;
    // Index -1 stands for a free text made by the engine in a blank document; the others open the
    // built file and take the annotation at that index.
    Ref<IDocument> doc(index < 0 ? blankDoc() : open(writeFile(dir, "fonts.pdf", freeTextFonts())));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a;
    if (index < 0) {
        a.reset(page->get_Annots()->Insert(annot_type_freetext, 0));
        a->set_Rect({100, 600, 200, 80});
        a->set_Description(L"typed");
    } else {
        a.reset(page->get_Annots()->Item(unsigned(index)));
    }
    Ref<IFont> font(static_cast<IFreeText*>(a.get())->get_TextFont());
    // A null font becomes an empty string, so the comparison fails with a readable message and
    // does not crash.
    QCOMPARE(font ? text(font->get_PSName()) : QString(), psName);
}

namespace {

// A stamp whose appearance fills its form box blue: scale maps the form box onto /Rect [100 100 150 140].
QByteArray vectorStamp(int scale)
{
    // Scale 1 makes the form box 50 by 40, the size of /Rect; scale 2 makes it 100 by 80, which
    // has to be shrunk by half to fit. The square fills the box either way, so on the page both
    // look the same.
    const QByteArray w = QByteArray::number(50 * scale), h = QByteArray::number(40 * scale);
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h + "]",
                                 "0 0 1 rg 0 0 " + w + " " + h + " re f");
    const int stamp = b.add("<< /Type /Annot /Subtype /Stamp /Rect [100 100 150 140] /AP << /N " + PdfBuild::ref(form) +
                            " >> /P " + PdfBuild::ref(page) + " >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 300 400] /Annots [" +
                    PdfBuild::ref(stamp) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// The bounds of what the stamp shows, measured with the identity matrix and so in the content's
// own space. It expects a stamp with an appearance and does not test for null.
SX::sx_rect contentBox(IStamp* stamp)
{
    Ref<ICompositeImage> image(stamp->get_Image());
    Ref<SX::Content::IRichContent> content(image->GetContent(0));
    SX::sx_rect box{0, 0, 0, 0};
    content->GetBBox({1, 0, 0, 1, 0, 0}, &box);
    return box;
}

} // namespace

// The appearance's objects where the stamp shows them, in page space; editing them leaves the file alone.
void TestAnnots::stampContent_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("form box of the rectangle's size") << 1;
    QTest::newRow("form box scaled onto the rectangle") << 2;
}

// Both scales must give the same box, as the content is delivered as placed on the page and not in
// the form's own units.
void TestAnnots::stampContent()
{
    QFETCH(int, scale);
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "stamp.pdf", vectorStamp(scale))));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> a(page->get_Annots()->Item(0));
    auto* stamp = static_cast<IStamp*>(a.get());
    Ref<ICompositeImage> image(stamp->get_Image());
    // A filled rectangle is vector content, so the stamp has an image object but it is not raster.
    QVERIFY(image && !image->get_IsRaster());
    Ref<SX::Content::IRichContent> content(image->GetContent(0));
    QVERIFY(content);
    QCOMPARE(content->get_Objects()->get_Count(), 1u);
    SX::Content::IRichObject* square = content->get_Objects()->Item(0);
    QCOMPARE(square->get_RichType(), int(SX::rich_type_vector));
    // /Rect [100 100 150 140] on a page 400 high: x stays 100, the upper edge 140 becomes y 400 -
    // 140 = 260, and the size is 50 by 40.
    const SX::sx_rect box = contentBox(stamp);
    // Page space: y down from the top of the 400-point page.
    QVERIFY2(qAbs(box.x - 100) < 0.01 && qAbs(box.y - 260) < 0.01 && qAbs(box.width - 50) < 0.01 &&
                 qAbs(box.height - 40) < 0.01,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.x).arg(box.y).arg(box.width).arg(box.height)));
    // Stays 0 if nothing is thrown, so the comparison below fails in that case too. The engine
    // throws pointers, hence the catch by pointer.
    int code = 0;
    try {
        image->GetContent(1);
    } catch (SX::IException* e) {
        code = e->get_Code();
    }
    QCOMPARE(code, int(SX::SxErrorOutOfRange));

    // Moves the square by 30 both ways in the content handed out. The saved stamp must still be at
    // 100, 260 and not at 130, 290: this content is a view, and changes to it are not written to
    // the annotation.
    square->ApplyTransformation({1, 0, 0, 1, 30, 30});
    save(doc.get(), dir.filePath("saved.pdf"));
    Ref<IDocument> saved(open(dir.filePath("saved.pdf")));
    Ref<IPage> savedPage(saved->get_Pages()->Item(0));
    Ref<IAnnot> savedStamp(savedPage->get_Annots()->Item(0));
    const SX::sx_rect kept = contentBox(static_cast<IStamp*>(savedStamp.get()));
    QVERIFY(qAbs(kept.x - 100) < 0.01 && qAbs(kept.y - 260) < 0.01);
}

// Points are in page space with y upwards, like the rectangles in everyKind, and need no
// conversion to picture rows. The second argument is a mask of kinds, with 0xFFFFFFF letting all
// of them through.
void TestAnnots::hitTesting()
{
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "kinds.pdf", everyKind())));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    Ref<IAnnot> square(annots->Item(2));
    // Unfilled square: its border hits, its inside does not.
    Ref<SX::IRefObject> onBorder(annots->FindAtPoint(pt(71, 30), 0xFFFFFFF));
    QCOMPARE(static_cast<SX::IRefObject*>(square.get()), onBorder.get());
    QVERIFY(!Ref<SX::IRefObject>(annots->FindAtPoint(pt(95, 35), 0xFFFFFFF)));
    // The mask filters.
    QVERIFY(!Ref<SX::IRefObject>(annots->FindAtPoint(pt(71, 30), annot_type_text)));
    // Topmost wins.
    Ref<IAnnot> over(annots->Insert(annot_type_square, 0));
    // Its left edge is at x 70 as well and spans y 20 to 50, so 71, 30 lies on the borders of both
    // squares. The one inserted later is on top.
    over->set_Rect({70, 20, 30, 30});
    Ref<SX::IRefObject> top(annots->FindAtPoint(pt(71, 30), 0xFFFFFFF));
    QCOMPARE(static_cast<SX::IRefObject*>(over.get()), top.get());
    // Hidden ones are skipped.
    over->set_Flags(SX::annot_flags_hidden);
    Ref<SX::IRefObject> again(annots->FindAtPoint(pt(71, 30), 0xFFFFFFF));
    QCOMPARE(static_cast<SX::IRefObject*>(square.get()), again.get());
    // A widget comes back as its field.
    Ref<SX::IRefObject> field(annots->FindAtPoint(pt(150, 20), annot_type_widget));
    QVERIFY(field);
    QCOMPARE(field->get_ObjectKind(), int(SX::object_kind_field_text));
    // A mask of several kinds does not change this: the widget is still returned as its field.
    Ref<SX::IRefObject> widgetAsAnnot(annots->FindAtPoint(pt(150, 20), annot_type_square | annot_type_widget));
    QCOMPARE(widgetAsAnnot->get_ObjectKind(), int(SX::object_kind_field_text));
}

// Builds a form with three plain fields and one nested one, whose name, kind and widget are spread
// over three objects: address holds city, and city holds the widget.
void TestAnnots::formFields()
{
    QTemporaryDir dir;
    PdfBuild::Builder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    // /Ff 2 sets the bit for a required field, read back below through get_IsRequired.
    const int textField = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Ff 2 /Rect [10 10 100 30] /P " + PdfBuild::ref(page) + " >>");
    const int check = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /Rect [10 40 30 60] /P " + PdfBuild::ref(page) + " >>");
    // 65536 is bit 17 of /Ff, which makes a button field a push button. The field before it has
    // the same /FT /Btn but no flags and is a check box.
    const int push = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [10 70 60 90] /P " + PdfBuild::ref(page) + " >>");
    const int parent = b.reserve();
    // Added first to get a number, because leaf has to name it in /Kids. Its body is replaced two
    // lines further on, once leaf has a number for the widget's /Parent.
    const int kid = b.add("<< /Type /Annot /Subtype /Widget /Parent " + PdfBuild::ref(parent) + " /Rect [10 100 60 120] /P " + PdfBuild::ref(page) + " >>");
    const int leaf = b.add("<< /T (city) /FT /Ch /Parent " + PdfBuild::ref(parent) + " /Kids [" + PdfBuild::ref(kid) + "] >>");
    b.set(kid, "<< /Type /Annot /Subtype /Widget /Parent " + PdfBuild::ref(leaf) + " /Rect [10 100 60 120] /P " + PdfBuild::ref(page) + " >>");
    b.set(parent, "<< /T (address) /Kids [" + PdfBuild::ref(leaf) + "] >>");
    b.set(page, "<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 200] /Annots [" + PdfBuild::ref(textField) + " " +
                    PdfBuild::ref(check) + " " + PdfBuild::ref(push) + " " + PdfBuild::ref(kid) + "] >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    // /Fields lists the parent and not the widget, while the page's /Annots lists the widget. The
    // engine has to walk down the tree to join the two.
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /AcroForm << /Fields [" + PdfBuild::ref(textField) + " " +
                       PdfBuild::ref(check) + " " + PdfBuild::ref(push) + " " + PdfBuild::ref(parent) + "] >> >>");
    Ref<IDocument> doc(open(writeFile(dir, "form.pdf", b.build(catalog))));
    IForm* form = doc->get_Form();
    // Four fields and not five: the parent only groups, and city and its widget count as one.
    QCOMPARE(form->get_FieldCount(), 4u);
    form->set_AutoUpdateAppearances(true);
    QVERIFY(form->get_AutoUpdateAppearances());
    const int kinds[] = {SX::object_kind_field_text, SX::object_kind_field_check, SX::object_kind_field_button,
                         SX::object_kind_field_choice};
    for (unsigned i = 0; i < 4; ++i) {
        Ref<IFormField> f(form->GetField(i));
        QCOMPARE(f->get_ObjectKind(), kinds[i]);
    }
    Ref<IFormField> first(form->GetField(0));
    QCOMPARE(text(first->get_Name()), QStringLiteral("name"));
    QCOMPARE(text(first->get_Value()), QStringLiteral("Ann"));
    QVERIFY(first->get_IsRequired());
    Ref<IFormField> city(form->GetField(3));
    // The full name joins the partial names from the top with a dot: address and city.
    QCOMPARE(text(city->get_Name()), QStringLiteral("address.city"));
    Ref<IPage> p(doc->get_Pages()->Item(0));
    // 20, 110 lies in the rectangle [10 100 60 120] of the nested widget.
    Ref<SX::IRefObject> hit(p->get_Annots()->FindAtPoint(pt(20, 110), annot_type_widget));
    QCOMPARE(hit->get_ObjectKind(), int(SX::object_kind_field_choice));
    Ref<IAnnot> widget(static_cast<IFormField*>(hit.get())->get_Annot());
    Ref<IAnnot> item(p->get_Annots()->Item(3));
    // The field leads to the same object that the page's list has at index 3, so a change made by
    // one way is seen by the other.
    QCOMPARE(widget.get(), item.get());
    QCOMPARE(thrownCode([&] { form->GetField(4); }), int(SX::SxErrorOutOfRange));
}

// Brings one page of thirty into another document and checks that its annotation comes along, can
// be edited there and is saved with the edit.
void TestAnnots::insertFromKeepsAnnotations()
{
    QTemporaryDir dir;
    // A source of 30 pages; each has a note with a popup.
    QList<PdfBuild::Page> pages;
    for (int i = 0; i < 30; ++i) {
        PdfBuild::Page p;
        p.content = "BT /F1 12 Tf 10 50 Td (p) Tj ET";
        // The contents carry the page's number, sq0 to sq29, so the copied annotation tells which
        // page it came from.
        p.annots = {"/Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0 0] /Contents (sq" + QByteArray::number(i) + ")"};
        pages.append(p);
    }
    Ref<IDocument> source(open(writeFile(dir, "src.pdf", PdfBuild::document(pages))));
    Ref<IDocument> doc(blankDoc());
    // Takes one page, the one at index 3, and puts it at index 0, ahead of the blank one. The
    // count returned is the number of pages inserted.
    QCOMPARE(doc->get_Pages()->InsertFrom(source.get(), 3, 1, 0), 1u);
    Ref<IPage> page(doc->get_Pages()->Item(0));
    QCOMPARE(page->get_Annots()->get_Count(), 1u);
    Ref<IAnnot> a(page->get_Annots()->Item(0));
    QCOMPARE(text(a->get_Description()), QStringLiteral("sq3"));
    a->set_Description(L"edited");
    save(doc.get(), dir.filePath("out.pdf"));
    Ref<IDocument> out(open(dir.filePath("out.pdf")));
    // The page brought in and the blank one it was put before.
    QCOMPARE(out->get_Pages()->get_Count(), 2u);
    Ref<IPage> op(out->get_Pages()->Item(0));
    Ref<IAnnot> oa(op->get_Annots()->Item(0));
    QCOMPARE(text(oa->get_Description()), QStringLiteral("edited"));
    // No foreign page tree came along: the output stays small.
    if (haveTool(QStringLiteral("qpdf"))) {
        const QByteArray objs = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), dir.filePath("out.pdf")});
        QCOMPARE(objs.trimmed(), QByteArray("2"));
    }
    QVERIFY(QFileInfo(dir.filePath("out.pdf")).size() < 6000);
}

// Wrong use has to end in an exception with a fitting code: a bad argument, an index out of range,
// an object whose page is gone, or a broken entry in the file.
void TestAnnots::errors()
{
    Ref<IDocument> doc(blankDoc());
    Ref<IPage> page(doc->get_Pages()->Item(0));
    IAnnots* annots = page->get_Annots();
    // 0 names no kind and 0x3 has two bits set; Insert takes exactly one kind, although searches
    // accept several kinds joined in a mask.
    QCOMPARE(thrownCode([&] { annots->Insert(0, 0); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { annots->Insert(0x3, 0); }), int(SX::SxErrorInvalidParam));
    Ref<IAnnot> sq(annots->Insert(annot_type_square, 0));
    // Line endings make no sense on a square, and the call is refused instead of ignored. The
    // opacity after it has 1 as its upper limit.
    QCOMPARE(thrownCode([&] { sq->set_EndEnding(5); }), int(SX::SxErrorInvalidParam));
    QCOMPARE(thrownCode([&] { sq->set_Opacity(1.5); }), int(SX::SxErrorInvalidParam));
    Ref<IAnnot> poly(annots->Insert(annot_type_polygon, 0));
    // Two vertices have the indices 0 and 1, so 2 is refused: SetVertex changes a vertex and does
    // not append one.
    const SX::sx_point v[2] = {pt(1, 1), pt(2, 2)};
    static_cast<IPolygonAnnot*>(poly.get())->SetVertices(v, 2);
    QCOMPARE(thrownCode([&] { static_cast<IPolygonAnnot*>(poly.get())->SetVertex(2, v[0]); }), int(SX::SxErrorOutOfRange));
    Ref<IDocument> other(blankDoc());
    Ref<IPage> otherPage(other->get_Pages()->Item(0));
    // A copy is made within one document; an annotation of another one is refused as an argument.
    QCOMPARE(thrownCode([&] { otherPage->get_Annots()->InsertCopy(sq.get(), 0); }), int(SX::SxErrorInvalidParam));
    // A deleted page's collection refuses work.
    Ref<IPage> second(doc->get_Pages()->Insert(1));
    doc->get_Pages()->Remove(0);
    // The page and the square are still held here, so their objects exist, but the page is no
    // longer in the document. Both must say so with an exception when used.
    QCOMPARE(thrownCode([&] { annots->get_Count(); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { sq->get_Flags(); }), int(SX::SxErrorInvalidUse));
    // A garbage entry in /Annots: counted, Item throws 0x4005.
    QTemporaryDir dir;
    PdfBuild::Page p;
    // Written as raw page text because the list is broken on purpose: a number, a string and a
    // dictionary that is no annotation. All three are counted, so indices keep matching the file,
    // and the string at index 1 is refused when asked for.
    p.extra = "/Annots [5 (text) << /Foo 1 >>]";
    Ref<IDocument> bad(open(writeFile(dir, "bad.pdf", PdfBuild::document({p}))));
    Ref<IPage> bp(bad->get_Pages()->Item(0));
    QCOMPARE(bp->get_Annots()->get_Count(), 3u);
    QCOMPARE(thrownCode([&] { bp->get_Annots()->Item(1); }), int(SX::SxErrorInvalidFormat));
}

// A date set can be taken away again with the all-zero date; a bad date is refused.
void TestAnnots::modifiedDate()
{
    QTemporaryDir dir;
    Ref<IDocument> doc(open(writeFile(dir, "kinds.pdf", everyKind())));
    Ref<IPage> page(doc->get_Pages()->Item(0));
    Ref<IAnnot> square(page->get_Annots()->Item(2));
    SX::sx_date d{};
    // The square of everyKind has no /M, so the getter returns false to begin with.
    QVERIFY(!square->get_ModifiedDate(&d));
    const SX::sx_date set{2024, 5, 0, 17, 13, 45, 30, 0};
    square->set_ModifiedDate(set);
    QVERIFY(square->get_ModifiedDate(&d));
    QCOMPARE(d.year, set.year);
    QCOMPARE(d.day, set.day);
    QCOMPARE(d.minute, set.minute);
    // A date of zeros means "no date" and takes the entry out. The file is then read again to show
    // that no empty date was written in its place.
    square->set_ModifiedDate(SX::sx_date{});
    QVERIFY(!square->get_ModifiedDate(&d));
    const QString path = dir.filePath("dateless.pdf");
    save(doc.get(), path);
    Ref<IDocument> again(open(path));
    Ref<IAnnot> reread(Ref<IPage>(again->get_Pages()->Item(0))->get_Annots()->Item(2));
    QVERIFY(!reread->get_ModifiedDate(&d));
    SX::sx_date bad{};
    // With only the year filled in, month and day are 0. That is neither a valid date nor the
    // all-zero one, so it is refused.
    bad.year = 2024;
    QCOMPARE(thrownCode([&] { square->set_ModifiedDate(bad); }), int(SX::SxErrorInvalidParam));
}

// Runs with a QCoreApplication and no display. QImage works without one, which is why pictures are
// held in QImage here. The generated moc code is included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAnnots)
#include "tst_annots.moc"

namespace {

// Puts the points of all strokes into one list, stroke after stroke. Two lists taken before and
// after a move can be compared entry by entry, provided the strokes keep their order.
QList<SX::sx_point> inkPoints(IInk* ink)
{
    QList<SX::sx_point> out;
    for (unsigned i = 0; i < ink->get_SegmentCount(); ++i) {
        Ref<SX::Graphics::IPointsArray> points(ink->GetSegment(i));
        for (unsigned k = 0; k < points->get_Count(); ++k) {
            SX::sx_point p{};
            points->GetPoint(k, &p);
            out << p;
        }
    }
    return out;
}

} // namespace

void TestAnnots::movedInkKeepsItsDrawing_data()
{
    // 0 moves by Transform, 1 by a new rectangle of the same size, and 2 by Transform followed by
    // a reset of the appearance. All three must give the same result.
    QTest::addColumn<int>("how");
    QTest::newRow("moved") << 0;
    QTest::newRow("rectangle moved") << 1;
    QTest::newRow("moved, then its appearance reset") << 2;
}

// Moving an ink annotation moves what is drawn, curves and all, with its rectangle and its
// points; the other annotation is written back as it was.
void TestAnnots::movedInkKeepsItsDrawing()
{
    QFETCH(int, how);
    QVERIFY(haveTool(QStringLiteral("mutool")));
    QTemporaryDir dir;
    const QString in = writeFile(dir, "ink.pdf", ProducerPages::inkDocument());
    const QString plain = dir.filePath("plain.pdf"), out = dir.filePath("out.pdf");
    {
        Ref<IDocument> doc(open(in));
        // Saved before anything is changed. This file shows what a save alone does, and the
        // changed file is compared with it at the end.
        saveChecked(doc.get(), plain);
        Ref<IPage> page(doc->get_Pages()->Item(0));
        Ref<IAnnot> annot(page->get_Annots()->Item(0));
        QCOMPARE(annot->get_Type(), int(annot_type_ink));
        SX::sx_rect before{}, after{};
        annot->get_Rect(&before);
        const QList<SX::sx_point> points = inkPoints(static_cast<IInk*>(annot.get()));
        // The same shift by both ways, 12.5 to the right and 20.25 down. Width and height are
        // passed on unchanged, as another size would stretch the drawing.
        if (how == 1)
            annot->set_Rect({before.x + 12.5, before.y - 20.25, before.width, before.height});
        else
            annot->Transform({1, 0, 0, 1, 12.5, -20.25});
        if (how == 2)
            annot->ResetAppearance();
        annot->get_Rect(&after);
        // 12.5 and 20.25 have exact binary forms, so the shift itself adds no rounding error to
        // the comparison.
        QCOMPARE(after.x, before.x + 12.5);
        QCOMPARE(after.y, before.y - 20.25);
        QCOMPARE(after.width, before.width);
        QCOMPARE(after.height, before.height);
        const QList<SX::sx_point> moved = inkPoints(static_cast<IInk*>(annot.get()));
        QCOMPARE(moved.size(), points.size());
        // The expected shift is taken off each difference, and what remains must be below a
        // thousandth of a point. The y part adds 20.25 because the points moved down.
        for (int i = 0; i < points.size(); ++i)
            QVERIFY(std::fabs(moved[i].x - points[i].x - 12.5) < 1e-3 && std::fabs(moved[i].y - points[i].y + 20.25) < 1e-3);
        saveChecked(doc.get(), out);
    }
    // Prints one object of a file with mutool: with -b the data of its stream, without it the
    // object as text.
    const auto show = [](const QString& file, const QString& object, bool stream) {
        QStringList args{QStringLiteral("show")};
        if (stream)
            args << QStringLiteral("-b");
        return run(QStringLiteral("mutool"), args << file << object);
    };
    // The stream must still hold the producer's own curves, unchanged even after the reset. The
    // shift therefore must not be worked into the drawing commands, nor the curves redrawn as
    // straight lines through the points.
    QCOMPARE(show(out, "7", true).trimmed(), ProducerPages::inkCurves);
    QVERIFY(show(out, "5", false).contains("/AP <<\n    /N 7 0 R"));
    // The other one as the file had it, to the last digit (qpdf keeps a number's text; MuPDF would
    // write 526.750031 as 526.75009 had it to write the object anew).
    const QByteArray other = run(QStringLiteral("qpdf"), {QStringLiteral("--show-object=6"), out});
    QVERIFY2(other.contains("/InkList [ [ 310.25 526.750031 350.5 630.125 390.5 526.750031 ] ]"), other.constData());
    QVERIFY2(other.contains("/Rect [ 300 500 400 640 ]"), other.constData());
    // Object 8 is compared with the file saved before the move: the edit to the first annotation
    // must not reach it.
    QCOMPARE(show(out, "8", true), show(plain, "8", true));
}
