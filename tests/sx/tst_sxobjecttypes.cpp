// Classification of engine objects into kind bits, the predicates built on it, the annotation-type
// filter, identity of content objects, the page of an annotation and the vector parts of an object.

#include "sx/sxobjecttypes.h"
#include "sxcontentfakes.h"
#include "sxenginefixture.h"

#include "../support/logcapture.h"

#include <sx/sxcontent.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace SX::ObjectTypes;

namespace {

// One row serves two sides of the test: annotsDocument() writes dict into the PDF, and
// annotations() compares what the engine object yields with bit and predicates. The dictionary
// leaves out /Type and /Rect, which annotsDocument() adds to every entry.
struct AnnotRow {
    const char* name;
    QByteArray dict;
    // The exact value objectType() has to return. It must be one single bit, which annotations()
    // checks as well.
    quint64 bit;
    // Space-separated names of the predicates that hold.
    const char* predicates;
};

// The position of a row is also the index of its annotation on page 0, so the document, the test
// data and the expected count stay in step through this one list. Other tests pick from it by
// number: sameAnnotationIsSamePointer() needs the /Text annotation at index 0, so put new rows
// after it.
const QList<AnnotRow>& annotRows()
{
    // Some subtypes are split further by their other entries. A /Line becomes an arrow as soon as
    // one of its two ends in /LE is not /None, whichever end that is. A /Highlight counts as an
    // area highlight only when /Subj matches in letter case: "Area highlight" gives
    // AnnotAreaHighlight, "area highlight" plain AnnotHighlight. A typewriter keeps the
    // AnnotFreeText bit and differs only in its predicate. The predicate words must follow the
    // order of the table in holdingPredicates().
    static const QList<AnnotRow> rows = {
        {"text", "/Subtype /Text", AnnotNote, "annot markup note"},
        {"link", "/Subtype /Link", AnnotLink, "annot"},
        {"free text", "/Subtype /FreeText /DA (/Helv 12 Tf 0 g)", AnnotFreeText, "annot markup freetext"},
        {"typewriter", "/Subtype /FreeText /DA (/Helv 12 Tf 0 g) /Subj (NewlyCreatedTypewriter)", AnnotFreeText,
         "annot markup freetext typewriter"},
        {"line", "/Subtype /Line /L [10 10 50 50]", AnnotLine, "annot markup shape"},
        {"line ending at its end only", "/Subtype /Line /L [10 10 50 50] /LE [/None /OpenArrow]", AnnotArrow,
         "annot markup arrow shape"},
        {"line ending at its start only", "/Subtype /Line /L [10 10 50 50] /LE [/Circle /None]", AnnotArrow,
         "annot markup arrow shape"},
        {"square", "/Subtype /Square", AnnotSquare, "annot markup shape"},
        {"circle", "/Subtype /Circle", AnnotCircle, "annot markup shape"},
        {"polygon", "/Subtype /Polygon /Vertices [10 10 40 10 25 40]", AnnotPolygon, "annot markup shape"},
        {"polyline", "/Subtype /PolyLine /Vertices [10 10 40 10 25 40]", AnnotPolyline, "annot markup shape"},
        {"area highlight", "/Subtype /Highlight /QuadPoints [10 40 40 40 10 10 40 10] /Subj (Area highlight)",
         AnnotAreaHighlight, "annot markup textmarkup"},
        {"highlight named in other letter case",
         "/Subtype /Highlight /QuadPoints [10 40 40 40 10 10 40 10] /Subj (area highlight)", AnnotHighlight,
         "annot markup textmarkup"},
        {"underline", "/Subtype /Underline /QuadPoints [10 40 40 40 10 10 40 10]", AnnotUnderline,
         "annot markup textmarkup"},
        {"squiggly", "/Subtype /Squiggly /QuadPoints [10 40 40 40 10 10 40 10]", AnnotSquiggly,
         "annot markup textmarkup"},
        {"strikeout", "/Subtype /StrikeOut /QuadPoints [10 40 40 40 10 10 40 10]", AnnotStrikeout,
         "annot markup textmarkup"},
        {"stamp", "/Subtype /Stamp /Name /Approved", AnnotStamp, "annot markup stamp"},
        {"ink", "/Subtype /Ink /InkList [[10 10 20 20 30 10]]", AnnotInk, "annot markup ink"},
        {"popup", "/Subtype /Popup", AnnotPopup, "annot"},
        {"widget", "/Subtype /Widget /FT /Btn /T (b)", AnnotWidget, "annot"},
        {"caret", "/Subtype /Caret", AnnotOther, "annot markup"},
        {"file attachment", "/Subtype /FileAttachment", AnnotOther, "annot markup"},
    };
    return rows;
}

// Builds two pages: page 0 with one annotation per table row, in table order, and page 1 without
// annotations.
QByteArray annotsDocument()
{
    PdfBuild::Page page;
    page.mediaBox = "0 0 200 200";
    // The annotations all share one rectangle and so lie on top of each other. A lookup by point
    // can therefore single one out only through its type filter.
    for (const AnnotRow& row : annotRows())
        page.annots << "/Type /Annot " + row.dict + " /Rect [10 10 50 50]";
    // This page is where annotPageIndexFollowsRemoval() inserts and removes, so the number of
    // annotations on page 0 keeps matching the table.
    PdfBuild::Page second;
    return PdfBuild::document({page, second});
}

// Page 200 x 100 (page space y down): a filled box, an image, a text line, a marked-content
// group around a second box, and a form XObject drawing a box.
QByteArray contentDocument()
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    // The page tree and the page refer to each other, so the number of the tree is reserved here
    // and its body is set once the page has a number.
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 0 0 20 20 re f");
    // The order of these drawing operators decides the indexes the tests use: box 0, image 1, text
    // 2, marked-content group 3, form 4. The inline image is 2 x 1 samples of 8-bit grey, hence
    // exactly two data bytes between ID and EI.
    const int content = b.addStream(QByteArray(),
                                    "q 1 0 0 rg 10 10 30 20 re f Q\n"
                                    "q 20 0 0 10 120 10 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\xff EI Q\n"
                                    "BT /F1 10 Tf 10 60 Td (Hello) Tj ET\n"
                                    "/Span <</MCID 0>> BDC q 0 1 0 rg 20 15 10 10 re f Q EMC\n"
                                    "q 1 0 0 1 150 50 cm /Fm Do Q\n");
    // The resource names must match the content stream: /F1 is chosen by Tf and /Fm is drawn by
    // Do.
    const int page = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                           PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) +
                           " >> /XObject << /Fm " + PdfBuild::ref(form) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " >>");
    return b.build(catalog);
}

// Runs every listed predicate on the object and returns the names of those that hold. Because
// callers compare the complete list, a predicate that wrongly holds fails a test just as one that
// wrongly does not.
QStringList holdingPredicates(SX::IRefObject* o)
{
    QStringList names;
    // The result keeps this order and is compared as a list, so expected words have to be written
    // in it too: "annot markup arrow shape" matches, "annot markup shape arrow" would not. A new
    // predicate added here must also be added to each row for which it holds.
    const struct {
        const char* name;
        bool (*test)(SX::IRefObject*);
    } predicates[] = {
        {"annot", isAnnot},         {"content", isContentObject}, {"markup", isMarkupAnnot},
        {"arrow", isArrow},         {"freetext", isFreeText},     {"typewriter", isTypewriter},
        {"note", isStickyNote},     {"stamp", isStamp},           {"text", isText},
        {"ink", isInk},             {"shape", isShapeAnnot},      {"textmarkup", isTextMarkup},
        {"shapeorvector", isShapeOrVector},
    };
    for (const auto& p : predicates)
        if (p.test(o))
            names << QString::fromLatin1(p.name);
    return names;
}

// Turns the words of a row into a list comparable with holdingPredicates(). Skipping empty parts
// makes an empty text an empty list instead of a list with one empty name.
QStringList split(const char* names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Subtracting one flips the lowest set bit and everything below it, so the AND leaves nothing when
// there was only one bit: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test and is excluded
// first.
bool singleBit(quint64 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

// The engine is started once and both documents are shared by the test functions, which Qt Test
// runs in the order of declaration. A test that inserts something must take it out again, as
// others rely on fixed counts and indexes.
class TestSxObjectTypes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void annotations_data();
    void annotations();
    void contentObjects_data();
    void contentObjects();
    void shapeGroups_data();
    void shapeGroups();
    void unclassified();
    void toSxAnnotTypes_data();
    void toSxAnnotTypes();
    void metaTypeRegisteredByName();
    void sameAnnotationIsSamePointer();
    void sameContentObject();
    void sameObjectWhenEqualsThrows();
    void removedObjectIsNeverTheSame();
    void annotPageIndexFollowsRemoval();
    void vectorObjects();

private:
    // Gives the annotations of a zero-based page of the annotation document: the table rows on
    // page 0, none on page 1 at the start.
    SX::PDF::IAnnots* annots(unsigned page);
    // Gives the top-level objects of the content page, in drawing order. The box inside the
    // marked-content group is not among them.
    SX::Content::IRichObjectCollection* roots();

    // Declared before the documents opened with it, so it is destroyed after them.
    QTemporaryDir m_dir;
    SX::ObjPtr<SX::PDF::IDocument> m_annotsDoc;
    SX::ObjPtr<SX::PDF::IDocument> m_contentDoc;
    SX::ObjPtr<SX::PDF::IPage> m_contentPage;
};

// When a check fails here, Qt Test runs none of the test functions, so they can use the documents
// and the page without testing them again.
void TestSxObjectTypes::initTestCase()
{
    QVERIFY(SxEngine::start());
    m_annotsDoc = SxEngine::open(m_dir, QStringLiteral("annots.pdf"), annotsDocument());
    QVERIFY(m_annotsDoc);
    m_contentDoc = SxEngine::open(m_dir, QStringLiteral("content.pdf"), contentDocument());
    QVERIFY(m_contentDoc);
    m_contentPage = m_contentDoc->get_Pages()->Item(0);
    QVERIFY(m_contentPage);
}

void TestSxObjectTypes::cleanupTestCase()
{
    // These pointers have to let go of their objects while the engine is still loaded. Left to the
    // destructor of the test object, they would do so only after SX::unload().
    m_contentPage = nullptr;
    m_contentDoc = nullptr;
    m_annotsDoc = nullptr;
    SX::unload();
}

SX::PDF::IAnnots* TestSxObjectTypes::annots(unsigned page)
{
    SX::ObjPtr<SX::PDF::IPage> p(m_annotsDoc->get_Pages()->Item(page));
    return p->get_Annots();
}

SX::Content::IRichObjectCollection* TestSxObjectTypes::roots()
{
    return m_contentPage->GetRichContent(0)->get_Objects();
}

void TestSxObjectTypes::annotations_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint64>("bit");
    QTest::addColumn<QStringList>("predicates");
    // Only the index travels to the test, since the dictionary is already part of the opened
    // document.
    for (int i = 0; i < annotRows().size(); ++i) {
        const AnnotRow& row = annotRows().at(i);
        QTest::newRow(row.name) << i << row.bit << split(row.predicates);
    }
}

void TestSxObjectTypes::annotations()
{
    QFETCH(int, index);
    QFETCH(quint64, bit);
    QFETCH(QStringList, predicates);
    SX::PDF::IAnnots* list = annots(0);
    // Makes sure the engine kept one annotation per row. If it had dropped one, every later index
    // would point at the wrong row.
    QCOMPARE(list->get_Count(), unsigned(annotRows().size()));
    SX::ObjPtr<SX::PDF::IAnnot> annot(list->Item(unsigned(index)));
    QCOMPARE(objectType(annot), bit);
    // Tests the expected constant itself: a kind that was zero or shared several bits could not be
    // told apart in a mask.
    QVERIFY(singleBit(bit));
    QCOMPARE(holdingPredicates(annot), predicates);
}

void TestSxObjectTypes::contentObjects_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint64>("bit");
    QTest::addColumn<QStringList>("predicates");
    QTest::newRow("filled box") << 0 << quint64(ContentVector) << split("content shapeorvector");
    QTest::newRow("image") << 1 << quint64(ContentRaster) << split("content");
    QTest::newRow("text line") << 2 << quint64(ContentText) << split("content text");
    QTest::newRow("marked-content group") << 3 << quint64(ContentGroup) << split("content");
    // A form XObject is a content object without a kind bit, so objectType() returns 0 while
    // isContentObject() still holds. Zero alone therefore does not mean that something is not page
    // content.
    QTest::newRow("form XObject") << 4 << quint64(0) << split("content");
}

void TestSxObjectTypes::contentObjects()
{
    QFETCH(int, index);
    QFETCH(quint64, bit);
    QFETCH(QStringList, predicates);
    SX::Content::IRichObjectCollection* list = roots();
    // Five and not six, because the second box is a child of the marked-content group.
    QCOMPARE(list->get_Count(), 5u);
    SX::Content::IRichObject* object = list->Item(unsigned(index));
    // objectType() and the predicates take the trunk, contentObjectType() the object itself. Both
    // routes have to give the same bit.
    SX::ObjPtr<SX::Content::IObjectTrunk> trunk(object->GetTrunk());
    QCOMPARE(objectType(trunk), bit);
    QCOMPARE(contentObjectType(object), bit);
    QCOMPARE(holdingPredicates(trunk), predicates);
}

// A group that has a shape is classified by the shape's type instead of as ContentGroup. Line,
// arrow, circle and simple rectangle have bits of their own and count for isShapeOrVector(); the
// two other types listed share ContentShape and do not.
void TestSxObjectTypes::shapeGroups_data()
{
    QTest::addColumn<int>("shapeType");
    QTest::addColumn<quint64>("bit");
    QTest::addColumn<bool>("shapeOrVector");
    QTest::newRow("simple line") << int(SX::shape_type_simple_line) << quint64(ContentLine) << true;
    QTest::newRow("arrow") << int(SX::shape_type_arrow) << quint64(ContentArrow) << true;
    QTest::newRow("circle") << int(SX::shape_type_circle) << quint64(ContentCircle) << true;
    QTest::newRow("simple rect") << int(SX::shape_type_simple_rect) << quint64(ContentRect) << true;
    QTest::newRow("rounded rect is another shape")
        << int(SX::shape_type_rounded_rect) << quint64(ContentShape) << false;
    QTest::newRow("simple curve") << int(SX::shape_type_simple_curve) << quint64(ContentShape) << false;
}

void TestSxObjectTypes::shapeGroups()
{
    QFETCH(int, shapeType);
    QFETCH(quint64, bit);
    QFETCH(bool, shapeOrVector);
    // The fakes are chained by pointer, trunk to group to shape. Declaring the innermost first
    // makes it outlive the ones that point to it.
    ContentFakes::Shape shape(shapeType);
    ContentFakes::Group group(&shape);
    ContentFakes::Trunk trunk(&group);
    QCOMPARE(objectType(&trunk), bit);
    QCOMPARE(isShapeOrVector(&trunk), shapeOrVector);
}

void TestSxObjectTypes::unclassified()
{
    QCOMPARE(objectType(nullptr), quint64(0));
    QCOMPARE(contentObjectType(nullptr), quint64(0));
    QVERIFY(holdingPredicates(nullptr).isEmpty());
    // Objects of other kinds (a page) have no bit.
    QCOMPARE(objectType(m_contentPage), quint64(0));
    QVERIFY(holdingPredicates(m_contentPage).isEmpty());
    // Blank and composite objects are valid objects, yet they give 0 just as a null pointer does.
    ContentFakes::Object blank(SX::rich_type_blank);
    ContentFakes::Object composite(SX::rich_type_composite);
    QCOMPARE(contentObjectType(&blank), quint64(0));
    QCOMPARE(contentObjectType(&composite), quint64(0));
}

// Several kinds can fall on one engine flag: line and arrow both give 8, and the two highlights
// together give 256. Content bits and AnnotOther have no flag and vanish. With all 64 input bits
// set, the result is still limited to the flags in 0x10EFFF, which leaves bit 12 and bits 16 to 19
// clear.
void TestSxObjectTypes::toSxAnnotTypes_data()
{
    QTest::addColumn<quint64>("types");
    QTest::addColumn<quint32>("sx");
    QTest::newRow("line") << quint64(AnnotLine) << quint32(8);
    QTest::newRow("arrow") << quint64(AnnotArrow) << quint32(8);
    QTest::newRow("both highlights") << quint64(AnnotAreaHighlight | AnnotHighlight) << quint32(256);
    QTest::newRow("content bits only") << quint64(ContentMask) << quint32(0);
    QTest::newRow("other annotations") << quint64(AnnotOther) << quint32(0);
    QTest::newRow("note and widget") << quint64(AnnotNote | AnnotWidget) << quint32(0x100001);
    QTest::newRow("every bit") << ~quint64(0) << quint32(0x10EFFF);
}

void TestSxObjectTypes::toSxAnnotTypes()
{
    QFETCH(quint64, types);
    QFETCH(quint32, sx);
    // The qualified name is required: inside this class the plain name finds the test function,
    // which hides the one from the namespace.
    QCOMPARE(SX::ObjectTypes::toSxAnnotTypes(types), sx);
}

void TestSxObjectTypes::metaTypeRegisteredByName()
{
    // The lookup by name has to come first. It finds only types that are already registered,
    // whereas qMetaTypeId() below would register the type itself and so hide a missing
    // registration.
    const int id = QMetaType::type("SX::ObjectTypes::ObjectType");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<ObjectType>());
    const QVariant v = QVariant::fromValue(AnnotStamp);
    QCOMPARE(v.value<ObjectType>(), AnnotStamp);
}

// For annotations, comparing pointers is enough: fetching one twice by index, or finding it by
// point, yields the same object.
void TestSxObjectTypes::sameAnnotationIsSamePointer()
{
    SX::PDF::IAnnots* list = annots(0);
    SX::ObjPtr<SX::PDF::IAnnot> first(list->Item(0));
    SX::ObjPtr<SX::PDF::IAnnot> again(list->Item(0));
    QCOMPARE(first.get(), again.get());
    // The point lies inside the rectangle shared by all annotations of the page, and only the type
    // filter makes the /Text one the hit.
    SX::ObjPtr<SX::IRefObject> hit(list->FindAtPoint(SX::sx_point{30, 30}, SX::PDF::annot_type_text));
    QCOMPARE(hit.get(), static_cast<SX::IRefObject*>(first.get()));
}

void TestSxObjectTypes::sameContentObject()
{
    SX::Content::IRichObjectCollection* list = roots();
    // Two separate GetTrunk() calls for one object must compare as the same, so content objects
    // are compared through isSameObject() and not by pointer.
    SX::ObjPtr<SX::Content::IObjectTrunk> box(list->Item(0)->GetTrunk());
    SX::ObjPtr<SX::Content::IObjectTrunk> boxAgain(list->Item(0)->GetTrunk());
    SX::ObjPtr<SX::Content::IObjectTrunk> text(list->Item(2)->GetTrunk());
    LogCapture log;
    QVERIFY(SX::isSameObject(box, boxAgain));
    QVERIFY(SX::isSameObject(box, box));
    QVERIFY(!SX::isSameObject(box, text));
    QVERIFY(!SX::isSameObject(box, nullptr));
    QVERIFY(!SX::isSameObject(nullptr, box));
    // Annotations are not content objects.
    SX::ObjPtr<SX::PDF::IAnnot> annot(annots(0)->Item(0));
    // False even for one and the same pointer, so isSameObject() cannot be used to compare
    // annotations.
    QVERIFY(!SX::isSameObject(annot, annot));
    // Null, foreign and differing objects are ordinary answers and must leave no trace in the log.
    QVERIFY(log.messages().isEmpty());
}

void TestSxObjectTypes::sameObjectWhenEqualsThrows()
{
    ContentFakes::Object a(SX::rich_type_vector);
    ContentFakes::Object b(SX::rich_type_vector);
    ContentFakes::Trunk left(&a);
    ContentFakes::Trunk sameTarget(&a);
    ContentFakes::Trunk otherTarget(&b);
    // Only the first argument throws, as Equals is called on the left side. The answer then has to
    // come from the objects the trunks point to: a and a are the same, a and b are not.
    left.equalsThrows = true;
    LogCapture log;
    QVERIFY(SX::isSameObject(&left, &sameTarget));
    QVERIFY(!SX::isSameObject(&left, &otherTarget));
    const QStringList lines = log.texts(QStringLiteral("sx"));
    // One line for each of the two comparisons, so the exception is logged and not passed on to
    // the caller.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("left->Equals(right) \"FAILED! SX exception:\" SxErrorNotImplemented"));
}

void TestSxObjectTypes::removedObjectIsNeverTheSame()
{
    // A removed object: a blank one, the only kind the model deletes for good today.
    SX::Content::IRichObjectCollection* list = roots();
    // Inserted at the end so that the indexes of the five drawn objects do not move, and removed
    // below so that the count is five again.
    SX::ObjPtr<SX::Content::IObjectTrunk> blank(list->Insert(list->get_Count(), SX::rich_type_blank));
    QVERIFY(blank);
    // Fetched before the removal, because afterwards the collection no longer has an item to get
    // it from.
    SX::ObjPtr<SX::Content::IObjectTrunk> same(list->Item(list->get_Count() - 1)->GetTrunk());
    QVERIFY(SX::isSameObject(blank, same));
    list->Remove(list->get_Count() - 1);
    QVERIFY(!blank->Exists());
    // The same pair compared equal a moment ago. Once the object is gone the answer is false in
    // both directions, although the two trunks still refer to one object.
    QVERIFY(!SX::isSameObject(blank, same));
    QVERIFY(!SX::isSameObject(same, blank));
    QCOMPARE(objectType(blank), quint64(0));
    QVERIFY(SX::getVectorObjects(blank).isEmpty());

    // Equals is never asked once a side no longer exists.
    ContentFakes::Object target(SX::rich_type_text);
    ContentFakes::Trunk gone(&target);
    ContentFakes::Trunk there(&target);
    gone.exists = false;
    QVERIFY(!SX::isSameObject(&there, &gone));
    QVERIFY(!SX::isSameObject(&gone, &there));
    // Proves that existence is checked on both sides before Equals is called, whichever side is
    // gone.
    QCOMPARE(there.equalsCalls + gone.equalsCalls, 0);
    // The target is a text object, but a trunk that no longer exists gets no bit.
    QCOMPARE(objectType(&gone), quint64(0));
}

void TestSxObjectTypes::annotPageIndexFollowsRemoval()
{
    // unsigned(-1) is the result for "on no page", and null arguments give it too.
    QCOMPARE(SX::annotPageIndex(nullptr, nullptr), unsigned(-1));
    SX::PDF::IAnnots* second = annots(1);
    SX::ObjPtr<SX::PDF::IAnnot> note(second->Insert(SX::PDF::annot_type_text, 0));
    QVERIFY(note);
    QCOMPARE(SX::annotPageIndex(m_annotsDoc, note), 1u);
    SX::ObjPtr<SX::PDF::IAnnot> onFirst(annots(0)->Item(3));
    QCOMPARE(SX::annotPageIndex(m_annotsDoc, onFirst), 0u);
    // The smart pointer keeps the annotation usable after it has left the page, so its page can
    // still be asked for and it can be put back.
    second->Remove(note);
    QCOMPARE(SX::annotPageIndex(m_annotsDoc, note), unsigned(-1));
    // A removed annotation is still complete, and still classified.
    QCOMPARE(objectType(note), quint64(AnnotNote));
    second->InsertExisting(note, 0);
    QCOMPARE(SX::annotPageIndex(m_annotsDoc, note), 1u);
    // Leaves page 1 empty again, as it was before the test.
    second->Remove(note);
}

void TestSxObjectTypes::vectorObjects()
{
    SX::Content::IRichObjectCollection* list = roots();
    SX::ObjPtr<SX::Content::IObjectTrunk> box(list->Item(0)->GetTrunk());
    // A plain vector object is its own only part.
    QCOMPARE(SX::getVectorObjects(box), QList<SX::Content::IRichObject*>{list->Item(0)});
    // A group without a shape gives nothing, even around a vector.
    SX::ObjPtr<SX::Content::IObjectTrunk> group(list->Item(3)->GetTrunk());
    QVERIFY(SX::getVectorObjects(group).isEmpty());
    SX::ObjPtr<SX::Content::IObjectTrunk> text(list->Item(2)->GetTrunk());
    QVERIFY(SX::getVectorObjects(text).isEmpty());
    QVERIFY(SX::getVectorObjects(nullptr).isEmpty());

    // An arrow group with a text between two vectors. The result has to hold just the vectors, in
    // child order, so the label is left out.
    ContentFakes::Vector outline;
    ContentFakes::Text label;
    ContentFakes::Vector head;
    ContentFakes::Shape shape(SX::shape_type_arrow);
    ContentFakes::Group arrow(&shape);
    arrow.children.items = {&outline, &label, &head};
    ContentFakes::Trunk trunk(&arrow);
    // The extra parentheses keep the comma inside the braces from splitting the macro argument.
    QCOMPARE(SX::getVectorObjects(&trunk), (QList<SX::Content::IRichObject*>{&outline, &head}));
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestSxObjectTypes)
#include "tst_sxobjecttypes.moc"
