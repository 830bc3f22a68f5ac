// The page-content model: listing a generated page, the finder and object identity.

#include "enginetest.h"

#include "../../support/pdfbuild.h"

#include <QTemporaryDir>

Q_DECLARE_METATYPE(SX::sx_rect)

using namespace EngineTest;

namespace {

// Page 200 x 100; page space is y down, so a PDF y becomes 100 - y.
const QByteArray kContent =
    "q 1 0 0 rg 10 10 30 20 re f Q\n"                        // 0: red box, page (10, 70)-(40, 90)
    "q 0 0 1 RG 4 w 60 10 m 90 40 l S Q\n"                    // 1: stroked line, page (58, 58)-(92, 92)
    "q 20 0 0 10 120 10 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\xff EI Q\n" // 2: image, page (120, 80)-(140, 90)
    "BT /F1 10 Tf 10 60 Td (Hello) Tj 0 -15 Td (World) Tj ET\n"          // 3, 4: two lines
    "/Span <</MCID 0>> BDC q 0 1 0 rg 20 15 10 10 re f Q EMC\n"          // 5: group over the red box
    "/Empty BMC EMC\n";                                                   // no group: nothing inside

struct Box {
    double x0, y0, x1, y1;
};

Box pageBox(SX::Content::IRichObject* o)
{
    SX::sx_matrix t;
    o->get_Transform(&t);
    SX::sx_rect r;
    o->GetBBox(t, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// One page that draws pageContent with the form XObject /Fm (dictionary entries formDict, in which
// SELF stands for the form's own reference, and stream data formData).
QByteArray formDocument(const QByteArray& formDict, const QByteArray& formData, const QByteArray& pageContent)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int form = b.reserve();
    QByteArray dict = formDict;
    dict.replace("SELF", PdfBuild::ref(form));
    b.set(form, "<< /Type /XObject /Subtype /Form " + dict + " /Length " + QByteArray::number(formData.size()) +
                    " >>\nstream\n" + formData + "\nendstream");
    const int content = b.addStream(QByteArray(), pageContent);
    const int pageObj = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                              PdfBuild::ref(content) + " /Resources << /XObject << /Fm " + PdfBuild::ref(form) +
                              " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(pageObj) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

} // namespace

class TestContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listing();
    void finder_data();
    void finder();
    void hiddenNeverFound();
    void heldFinderOutlivesPage();
    void identity();
    void composites();
    void selfDrawingForm();

private:
    SX::Content::IRichContent* content(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page);
    QTemporaryDir m_dir;
    QString m_file;
};

void TestContent::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("objects.pdf"));
    PdfBuild::Page p;
    p.content = kContent;
    QVERIFY(PdfBuild::write(m_file, PdfBuild::document({p})));
}

SX::Content::IRichContent* TestContent::content(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page)
{
    doc.reset(open(m_file));
    page.reset(doc->get_Pages()->Item(0));
    return page->GetRichContent(0);
}

void TestContent::listing()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichObjectCollection* objects = content(doc, page)->get_Objects();
    QVERIFY(!objects->get_Owner());
    QCOMPARE(objects->get_Count(), 6u);
    const int kinds[] = {SX::rich_type_vector, SX::rich_type_vector, SX::rich_type_raster,
                         SX::rich_type_text,   SX::rich_type_text,   SX::rich_type_group};
    for (unsigned i = 0; i < 6; ++i)
        QCOMPARE(objects->Item(i)->get_RichType(), kinds[i]);

    const Box red = pageBox(objects->Item(0));
    QCOMPARE(red.x0, 10.0);
    QCOMPARE(red.y0, 70.0);
    QCOMPARE(red.x1, 40.0);
    QCOMPARE(red.y1, 90.0);
    // A stroke widens the box by half the line width.
    const Box line = pageBox(objects->Item(1));
    QCOMPARE(line.x0, 58.0);
    QCOMPARE(line.y1, 92.0);
    const Box image = pageBox(objects->Item(2));
    QCOMPARE(qRound(image.x0), 120);
    QCOMPARE(qRound(image.y0), 80);
    QCOMPARE(qRound(image.x1), 140);
    QCOMPARE(qRound(image.y1), 90);

    auto* hello = static_cast<SX::Content::IRichText*>(objects->Item(3));
    auto* world = static_cast<SX::Content::IRichText*>(objects->Item(4));
    QCOMPARE(text(hello->get_Text()), QStringLiteral("Hello"));
    QCOMPARE(text(world->get_Text()), QStringLiteral("World"));
    QCOMPARE(hello->get_Length(), 5u);
    const Box h = pageBox(hello);
    // Helvetica advances of "Hello" at 10 points: 22.78; the box spans the font's ascent and
    // descent around the baseline at page y 40.
    QVERIFY2(qAbs(h.x0 - 10) < 0.01 && qAbs(h.x1 - 32.78) < 0.05, qPrintable(QString::number(h.x1)));
    QVERIFY2(h.y0 < 34 && h.y1 > 41 && h.y1 - h.y0 < 15, qPrintable(QString("%1 %2").arg(h.y0).arg(h.y1)));
    QVERIFY(pageBox(world).y0 > h.y1 - 1);

    auto* group = static_cast<SX::Content::IRichGroup*>(objects->Item(5));
    QVERIFY(!group->get_IsAtomic());
    QCOMPARE(group->get_Children()->get_Count(), 1u);
    QCOMPARE(group->get_Children()->get_Owner(), static_cast<SX::Content::IRichObject*>(group));
    QCOMPARE(group->get_Children()->Item(0)->get_Parent(), group->get_Children());
    const Box g = pageBox(group);
    QCOMPARE(g.x0, 20.0);
    QCOMPARE(g.y1, 85.0);

    SX::Content::IRichContent* c = page->GetRichContent(0);
    // Objects reach the content they are written into, also from inside a group.
    QCOMPARE(objects->Item(0)->get_ContainingContent(), c);
    QCOMPARE(group->get_Children()->Item(0)->get_ContainingContent(), c);
    SX::sx_matrix identity{1, 0, 0, 1, 0, 0};
    SX::sx_rect all;
    c->GetBBox(identity, &all);
    QCOMPARE(all.x, 10.0);
    QCOMPARE(all.x + all.width, 140.0);
    QVERIFY(!c->get_HasHiddenObjects());
}

void TestContent::finder_data()
{
    QTest::addColumn<bool>("area");
    QTest::addColumn<SX::sx_rect>("where"); // a point uses x and y only
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<QString>("expected"); // kinds in order: v vector, r raster, t text

    QTest::newRow("overlap, topmost first") << false << SX::sx_rect{25, 80, 0, 0} << 16u << "v5 v0";
    QTest::newRow("overlap, painting order") << false << SX::sx_rect{25, 80, 0, 0} << 0u << "v0 v5";
    QTest::newRow("group as a whole") << false << SX::sx_rect{25, 80, 0, 0} << 20u << "g5 v0";
    QTest::newRow("near a stroke") << false << SX::sx_rect{57, 75, 0, 0} << 0u << "v1";
    QTest::newRow("image") << false << SX::sx_rect{130, 85, 0, 0} << 0u << "r2";
    QTest::newRow("text glyph") << false << SX::sx_rect{15, 38, 0, 0} << 0u << "t3";
    QTest::newRow("empty place") << false << SX::sx_rect{180, 10, 0, 0} << 0u << "";
    QTest::newRow("area holds boxes wholly") << true << SX::sx_rect{5, 65, 40, 30} << 16u << "v5 v0";
    QTest::newRow("area cuts the boxes") << true << SX::sx_rect{15, 65, 40, 30} << 0u << "v5";
}

void TestContent::finder()
{
    QFETCH(bool, area);
    QFETCH(SX::sx_rect, where);
    QFETCH(unsigned, options);
    QFETCH(QString, expected);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichContent* c = content(doc, page);
    SX::Content::IObjectFinder* finder = c->CreateObjectFinder();
    if (area)
        finder->FindWithinArea(where, options);
    else
        finder->FindAtPoint({where.x, where.y}, options);
    QStringList found;
    while (SX::IRefObject* r = finder->FindNext()) {
        QCOMPARE(r->get_ObjectKind(), int(SX::object_kind_content));
        Ref<SX::Content::IObjectTrunk> trunk(static_cast<SX::Content::IObjectTrunk*>(r));
        SX::Content::IRichObject* o = trunk->GetTargetObject();
        // Top-level index of the object or of the group holding it.
        int index = c->get_Objects()->IndexOf(o);
        if (index < 0)
            index = c->get_Objects()->IndexOf(o->get_Parent()->get_Owner());
        const char kind = o->get_RichType() == SX::rich_type_vector   ? 'v'
                          : o->get_RichType() == SX::rich_type_raster ? 'r'
                          : o->get_RichType() == SX::rich_type_text   ? 't'
                                                                       : 'g';
        found << QString(QLatin1Char(kind)) + QString::number(index);
    }
    QCOMPARE(found.join(QLatin1Char(' ')), expected);
}

void TestContent::hiddenNeverFound()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichContent* c = content(doc, page);
    SX::Content::IRichObject* green = static_cast<SX::Content::IRichGroup*>(c->get_Objects()->Item(5))
                                          ->get_Children()
                                          ->Item(0);
    green->set_Flags(SX::dyn_props_locked);
    QCOMPARE(green->get_Flags(), unsigned(SX::dyn_props_locked));
    QVERIFY(c->get_HasHiddenObjects());
    // The optional-content flag cannot be set.
    green->set_Flags(SX::dyn_props_locked | SX::dyn_props_hidden);
    QCOMPARE(green->get_Flags(), unsigned(SX::dyn_props_locked));
    SX::Content::IObjectFinder* finder = c->CreateObjectFinder();
    finder->FindAtPoint({25, 80}, SX::find_opt_reverse_find);
    Ref<SX::IRefObject> first(finder->FindNext());
    QVERIFY(first);
    QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(first.get())->GetTargetObject(), c->get_Objects()->Item(0));
    QVERIFY(!Ref<SX::IRefObject>(finder->FindNext()));
}

// A finder held after the page and its content were let go still searches that content, which
// stays the page's one model meanwhile; letting the finder go last ends both.
void TestContent::heldFinderOutlivesPage()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichContent* c = content(doc, page);
    c->AddRef();
    SX::Content::IObjectFinder* finder = c->CreateObjectFinder();
    finder->AddRef();
    // An older finder stays usable when the content makes a newer one.
    SX::Content::IObjectFinder* newer = c->CreateObjectFinder();
    QVERIFY(newer != finder);
    c->Release();
    page.reset();
    for (int round = 0; round < 2; ++round) {
        finder->FindAtPoint({25, 80}, SX::find_opt_reverse_find);
        Ref<SX::IRefObject> found(finder->FindNext());
        QVERIFY(found);
        QVERIFY(static_cast<SX::Content::IObjectTrunk*>(found.get())->Exists());
    }
    // While the finder holds the model it stays the page's model.
    page.reset(doc->get_Pages()->Item(0));
    QCOMPARE(page->GetRichContent(0), c);
    page.reset();
    QCOMPARE(finder->Release(), 0ul);
    // The finder gave its hold on the model back: only the document holds it now.
    QCOMPARE(c->AddRef(), 2ul);
    QCOMPARE(c->Release(), 1ul);
    // The page's model can be searched as before.
    page.reset(doc->get_Pages()->Item(0));
    SX::Content::IObjectFinder* again = page->GetRichContent(0)->CreateObjectFinder();
    again->FindAtPoint({25, 80}, SX::find_opt_reverse_find);
    QVERIFY(Ref<SX::IRefObject>(again->FindNext()));
}

void TestContent::identity()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichContent* c = content(doc, page);
    SX::Content::IRichObjectCollection* objects = c->get_Objects();
    Ref<SX::Content::IObjectTrunk> a(objects->Item(0)->GetTrunk());
    Ref<SX::Content::IObjectTrunk> b(objects->Item(0)->GetTrunk());
    Ref<SX::Content::IObjectTrunk> other(objects->Item(1)->GetTrunk());
    QVERIFY(a->Equals(b.get()));
    QVERIFY(!a->Equals(other.get()));
    QCOMPARE(thrownCode([&] { a->Equals(nullptr); }), int(SX::SxErrorInvalidParam));

    Ref<SX::Content::IObjectTrunk> blank(objects->Insert(6, SX::rich_type_blank));
    Ref<SX::Content::IObjectTrunk> again(objects->Item(6)->GetTrunk());
    QVERIFY(blank->Equals(again.get()));
    QVERIFY(!blank->Equals(a.get()));
    objects->Remove(6);
    QVERIFY(!blank->Exists());
    QVERIFY(!blank->GetTargetObject());
    QCOMPARE(objects->get_Count(), 6u);
    // A removed object's trunk answers no more, and no longer equals a trunk of what is there now.
    objects->Remove(0);
    QVERIFY(!a->Exists());
    QVERIFY(!a->GetTargetObject());
    QVERIFY(!a->Equals(other.get()));
    QCOMPARE(objects->get_Count(), 5u);
}

void TestContent::composites()
{
    // One form XObject (a 10 x 10 blue square) drawn twice: at (10, 10) and doubled at (100, 50).
    const QString file = m_dir.filePath(QStringLiteral("forms.pdf"));
    QVERIFY(PdfBuild::write(file, formDocument("/BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f",
                                               "q 1 0 0 1 10 10 cm /Fm Do Q q 2 0 0 2 100 50 cm /Fm Do Q")));

    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichContent* c = page->GetRichContent(0);
    SX::Content::IRichObjectCollection* objects = c->get_Objects();
    QCOMPARE(objects->get_Count(), 2u);
    auto* second = static_cast<SX::Content::IRichComposite*>(objects->Item(1));
    QCOMPARE(second->get_RichType(), int(SX::rich_type_composite));
    QCOMPARE(pageBox(second).x0, 100.0);
    QCOMPARE(pageBox(second).x1, 120.0);
    SX::Content::IRichObjectCollection* inner = second->get_Content()->get_Objects();
    QCOMPARE(inner->get_Owner(), static_cast<SX::Content::IRichObject*>(second));
    QCOMPARE(inner->get_Count(), 1u);
    QCOMPARE(inner->Item(0)->get_ContainingContent(), second->get_Content());
    // The form's square through the placement: page (100, 30)-(120, 50).
    const Box square = pageBox(inner->Item(0));
    QCOMPARE(square.x0, 100.0);
    QCOMPARE(square.y0, 30.0);
    QCOMPARE(square.x1, 120.0);
    QCOMPARE(square.y1, 50.0);

    // The finder enters composites unless asked for them whole.
    SX::Content::IObjectFinder* finder = c->CreateObjectFinder();
    finder->FindAtPoint({110, 40}, 0);
    Ref<SX::IRefObject> hit(finder->FindNext());
    QVERIFY(hit);
    QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(hit.get())->GetTargetObject(), inner->Item(0));
    finder->FindAtPoint({110, 40}, SX::find_opt_atomic_comp);
    hit.reset(finder->FindNext());
    QVERIFY(hit);
    QCOMPARE(static_cast<SX::Content::IObjectTrunk*>(hit.get())->GetTargetObject(),
             static_cast<SX::Content::IRichObject*>(second));
    QVERIFY(!Ref<SX::IRefObject>(finder->FindNext()));
}

void TestContent::selfDrawingForm()
{
    // A form that draws itself: listed once per level, without endless recursion.
    const QString file = m_dir.filePath(QStringLiteral("cycle.pdf"));
    QVERIFY(PdfBuild::write(file, formDocument("/BBox [0 0 10 10] /Resources << /XObject << /Fm SELF >> >>",
                                               "0 0 5 5 re f /Fm Do /Fm Do /Fm Do /Fm Do", "/Fm Do")));
    Ref<SX::PDF::IDocument> doc(open(file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    try {
        SX::Content::IRichContent* c = page->GetRichContent(0);
        QCOMPARE(c->get_Objects()->get_Count(), 1u);
        auto* outer = static_cast<SX::Content::IRichComposite*>(c->get_Objects()->Item(0));
        // The square and the four uses of itself, which stay empty.
        QCOMPARE(outer->get_Content()->get_Objects()->get_Count(), 5u);
        auto* inner = static_cast<SX::Content::IRichComposite*>(outer->get_Content()->get_Objects()->Item(1));
        QCOMPARE(inner->get_Content()->get_Objects()->get_Count(), 0u);
    } catch (SX::IException* e) {
        // MuPDF's own interpreter may refuse the cycle: then the page is unreadable, not hung.
        QCOMPARE(e->get_Code(), int(SX::SxErrorInvalidFormat));
    }
}

QTEST_GUILESS_MAIN(TestContent)
#include "tst_content.moc"
