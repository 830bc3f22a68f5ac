// The annotation tool mode and the annotation commands: each tool's engine tool, mark mask,
// multi-select rule and cursor; selecting from outside the mouse; every command on every kind of
// annotation through the undo harness; which property changes join into one undo step; removals
// made while another tool mode is current; and edits of a new typewriter that has no text yet.

#include "core/currentdefaults.h"
#include "core/properties/charformatproperty.h"
#include "core/properties/objectgeometry.h"
#include "core/properties/objectstroke.h"
#include "shared/defaultsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxobjecttypes.h"

#include "tst_annots_fixture.h"
#include "undoharness.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QSignalSpy>
#include <QtTest>

using namespace ToolModesTest;
using namespace wynwin;

namespace {

using T = Enums::ToolType;

// The order matters: annotNamed uses the same sequence as positions on page 0, so the nine named
// annotations have to come first in the engine's list. The link that deleteKey finds at the end
// has no name here.
const char* const annotNames[] = {"square", "circle", "arrow", "line", "ink", "freetext", "highlight", "note", "underline"};

} // namespace

// The tests share one document that initTestCase opens, and annotations are found by position, so
// a test has to leave the page as it found it. Most do so by undoing their own steps; cleanup
// resets the tool and the marks, not the page.
class TestAnnotCommands : public QObject, AnnotsFixture {
    Q_OBJECT

    // A new reference: the engine keeps an annotation's object only while someone holds it.
    SX::ObjPtr<SX::PDF::IAnnot> annotNamed(const QString& name) const
    {
        // The index in this list is the annotation's position on the page, for example "arrow" is
        // item 2. Names that are not listed, such as "stamp", "typewriter", "emptied" and "path",
        // give a null pointer, and everyCommand and merging rely on that to tell objects they make
        // or fetch themselves.
        static const QStringList names = {"square", "circle", "arrow", "line", "ink", "freetext", "highlight", "note", "underline"};
        const int index = names.indexOf(name);
        return index < 0 ? nullptr : SX::ObjPtr<SX::PDF::IAnnot>(m_doc->sxAnnots(0)->Item(unsigned(index)));
    }
    // Marks the named annotations in the engine's annotation tool, and nothing else.
    void mark(const QStringList& names)
    {
        // The engine has an annotation tool state only in this mode, so the mode has to be set
        // before the state is fetched.
        tool()->ensureSxViewerToolMode(SX::Viewer::tool_mode_annot);
        SX::Viewer::IToolStateAnnot* annots = tool()->sxToolStateAnnot();
        QVERIFY(annots);
        // Without multi-select a tool marks one annotation at a time, and a list of names would
        // not end up marked together.
        annots->set_MultiSelect(true);
        // Takes the first mark off until none is left; the list shrinks as it goes, so counting an
        // index upwards would skip entries.
        while (annots->get_MarkedCount() > 0)
            annots->UnmarkAnnot(SX::ObjPtr<SX::PDF::IAnnot>(annots->GetMarked(0)));
        // Marks follow the order of the names, and the last one counts: toolKeepsWhatItTakes
        // expects the last marked annotation to survive a change of tool.
        for (const QString& name : names)
            annots->MarkAnnot(annotNamed(name));
        settle();
    }
    // Gives -1 for an annotation that is off the page. The tests use this to check removals,
    // holding their own reference so the pointer stays valid for the lookup.
    int indexOf(SX::PDF::IAnnot* a) const { return annots()->IndexOf(a); }
    // Reads the property as the object has it at the moment of the call, so a caller that needs
    // the old value has to call this before changing the object.
    ObjectPropertyPtr propertyOf(int type, SX::IRefObject* object) const { return createObjectPropertyFromObject(type, m_doc.get(), object); }
    ObjectPropertyPtr strokeWith(SX::IRefObject* object, const std::function<void(QPen&)>& change) const
    {
        // Starts from the object's present pen so that the new property differs in just what the
        // callback touches. In merging, a colour set after a width of 3 therefore still carries
        // the width 3.
        ObjectStrokeStruct s = propertyOf(Enums::Stroke, object)->toVariant().value<ObjectStrokeStruct>();
        change(s.pen);
        return createObjectPropertyFromVariant(Enums::Stroke, m_doc.get(), QVariant::fromValue(s));
    }
    // Built from the value alone, without looking at an object, so the same property fits any
    // annotation or content object.
    ObjectPropertyPtr opacity(double value) const { return createObjectPropertyFromVariant(Enums::Opacity, m_doc.get(), value); }
    ObjectPropertyPtr charFormat(const std::function<void(CharFormatStruct_v2&)>& set) const
    {
        // Starts from an empty format rather than the object's own, so the property carries what
        // the callback fills in. The size and colour callers also set hasPointSize or hasColor
        // beside the value.
        CharFormatStruct_v2 f;
        set(f);
        return createObjectPropertyFromVariant(Enums::CharFormat, m_doc.get(), QVariant::fromValue(f));
    }
    UndoHarness::Options options() const
    {
        // The harness defaults; removalInAnotherMode builds its own options because it needs more
        // rounds.
        UndoHarness::Options o;
        return o;
    }
    // A new free text on the page, still a typewriter nobody typed into.
    SX::ObjPtr<SX::PDF::IAnnot> newTypewriter(const wchar_t* contents)
    {
        // The caller has to keep the returned reference for as long as it uses the annotation,
        // even after an undo has taken it off the page.
        SX::ObjPtr<SX::PDF::IAnnot> a(annots()->Insert(SX::PDF::annot_type_freetext, 0));
        a->set_Rect({40, 120, 120, 30});
        // This subject is what makes the free text count as a new typewriter. everyCommand clears
        // it again when it needs an ordinary free text that is merely empty.
        static_cast<SX::PDF::IMarkupAnnot*>(a.get())->set_Subject(L"NewlyCreatedTypewriter");
        a->set_Description(contents);
        return a;
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests. If it fails, Qt Test runs none of them, so the tests can use
        // the document without checking for it.
        const QString error = openAnnotsDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { closeDocument(); }
    void cleanup()
    {
        // Runs after each test function and each data row, also after a failed one. The select
        // tool comes first, then the marks go, so the next row does not inherit a selection or a
        // drawing tool.
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        mark({});
    }

    // tool -> (engine tool, the engine's mark mask, multi-select, the tool's cursor over blank page).
    void toolTable_data()
    {
        // The mask and multi columns describe the engine's annotation tool state. Rows whose
        // engine mode has no such state give 0 for the mask, and their multi value is not
        // compared.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sxMode");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("cursor");
        using C = CursorsProvider;
        using namespace SX::PDF;
        const int annotMode = SX::Viewer::tool_mode_annot, shape = SX::Viewer::tool_mode_shape;
        // The literal needs 33 bits, hence the ull suffix: the application's object types do not
        // fit the 32-bit mark mask, and toSxAnnotTypes translates one into the other. This is the
        // one row that allows several marks.
        QTest::newRow("select") << int(T::AnnotsSelectTool) << annotMode
                                << uint(SX::ObjectTypes::toSxAnnotTypes(0x13FFF0002ull)) << true << int(C::Arrow);
        QTest::newRow("typewriter") << int(T::AnnotsTypewriterTool) << annotMode << uint(annot_type_freetext) << false << int(C::AddText);
        QTest::newRow("sticky note") << int(T::AnnotsStickyNoteTool) << annotMode << uint(annot_type_text) << false
                                     << int(C::AddStickyNote);
        QTest::newRow("area highlight") << int(T::AnnotsAreaHighlightTool) << annotMode
                                        << uint(SX::ObjectTypes::toSxAnnotTypes(SX::ObjectTypes::AnnotAreaHighlight)) << false
                                        << int(C::Crosshair);
        QTest::newRow("text highlight") << int(T::AnnotsTextHighlightTool) << annotMode
                                        << uint(SX::ObjectTypes::toSxAnnotTypes(0x80002ull)) << false << int(C::Arrow);
        QTest::newRow("underline") << int(T::AnnotsTextUnderlineTool) << annotMode << uint(annot_type_underline) << false
                                   << int(C::Arrow);
        QTest::newRow("strikeout") << int(T::AnnotsTextStrikeoutTool) << annotMode << uint(annot_type_strikeout) << false
                                   << int(C::Arrow);
        QTest::newRow("wavy underline") << int(T::AnnotsTextWavyUnderlineTool) << annotMode << uint(annot_type_squiggly) << false
                                        << int(C::Arrow);
        QTest::newRow("stamps") << int(T::AnnotsManageStampsTool) << annotMode << uint(annot_type_stamp) << false << int(C::Stamp);
        // The four shape tools share one engine mode and one cursor, so these rows differ in the
        // tool type alone, which toolTable checks separately.
        QTest::newRow("rectangle") << int(T::AnnotsDrawRectTool) << shape << 0u << false << int(C::Crosshair);
        QTest::newRow("ellipse") << int(T::AnnotsDrawCircleTool) << shape << 0u << false << int(C::Crosshair);
        QTest::newRow("line") << int(T::AnnotsDrawLineTool) << shape << 0u << false << int(C::Crosshair);
        QTest::newRow("arrow") << int(T::AnnotsDrawArrowTool) << shape << 0u << false << int(C::Crosshair);
        QTest::newRow("pencil") << int(T::AnnotsPencilTool) << int(SX::Viewer::tool_mode_ink) << 0u << false << int(C::Pencil);
        QTest::newRow("eraser") << int(T::AnnotsEraserTool) << int(SX::Viewer::tool_mode_eraser) << 0u << false << int(C::Eraser);
        QTest::newRow("hand") << int(T::AnnotsHandTool) << int(SX::Viewer::tool_mode_none) << 0u << false << int(C::OpenHand);
    }
    void toolTable()
    {
        QFETCH(int, type);
        QFETCH(int, sxMode);
        QFETCH(uint, mask);
        QFETCH(bool, multi);
        QFETCH(int, cursor);
        useAnnots();
        tools()->setCurrentToolType(T(type));
        settle();
        // The tool type is checked first because a refused or replaced tool would make the engine
        // values below those of a different tool.
        QCOMPARE(int(tools()->currentToolType()), type);
        QCOMPARE(m_doc->sxViewer()->get_ToolMode(), sxMode);
        // The annotation tool state exists in the engine's annotation mode and is null for the
        // shape, ink, eraser and hand rows. The else branch makes sure that such a row does not
        // claim a mask.
        if (SX::Viewer::IToolStateAnnot* marking = tool()->sxToolStateAnnot()) {
            QCOMPARE(marking->get_MarkMask(), mask);
            QCOMPARE(marking->get_MultiSelect(), multi);
        } else {
            QCOMPARE(mask, 0u);
        }
        // The cursor is worked out from a mouse move, so one has to be sent. The page point (380,
        // 250) has to stay blank in the test document, since the table lists cursors over empty
        // page; it is mapped to the view because mouse positions are in view coordinates.
        sendMouse(WM_MOUSEMOVE, 0, QPointF(tool()->mapPageToView({380, 250}, 0).x, tool()->mapPageToView({380, 250}, 0).y));
        settle();
        QCOMPARE(int(tool()->cursorType()), cursor);
    }

    // Going from the select tool with three marked annotations to the text highlight tool keeps
    // only the highlight, the last marked: the others are not highlights, and the tool marks one
    // at a time.
    void toolKeepsWhatItTakes()
    {
        // The three marks are set with multi-select on, which the select tool allows and the
        // highlight tool turns off. The change of tool thus has to drop marks for two reasons at
        // once, the kind and the number.
        useAnnots();
        mark({"square", "note", "highlight"});
        QCOMPARE(tool()->toolSelection().items.size(), 3);
        tools()->setCurrentToolType(T::AnnotsTextHighlightTool);
        settle();
        SX::Viewer::IToolStateAnnot* marking = tool()->sxToolStateAnnot();
        QVERIFY(marking);
        QCOMPARE(marking->get_MarkedCount(), 1u);
        // Comparing raw pointers works because the engine hands out the same object while a
        // reference to it is held.
        QCOMPARE(SX::ObjPtr<SX::PDF::IAnnot>(marking->GetMarked(0)).get(), annotNamed("highlight").get());
    }

    // Selecting from outside the mouse: a lone shape goes to the shape tool, a shape beside another
    // marked annotation is marked, a kind the tool does not take brings the select tool.
    void selecting()
    {
        useAnnots();
        AnnotsToolMode* mode = annotsMode();
        // With nothing else marked, the square ends up as the shape tool's current shape and not
        // as a mark, so the check goes through sxToolStateShape. isSelected has to answer yes for
        // both ways of being selected.
        mode->select(0, annotNamed("square"), false, true);
        settle();
        QVERIFY(tool()->sxToolStateShape());
        QCOMPARE(SX::ObjPtr<SX::PDF::IAnnot>(tool()->sxToolStateShape()->get_Shape()).get(), annotNamed("square").get());
        QVERIFY(tool()->isSelected(annotNamed("square")));

        // Leaves the shape state of the first part. The note goes first because the circle on its
        // own would go to the shape tool, just as the square did.
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        mode->select(0, annotNamed("note"), false, true);
        // With false as the last argument the circle joins the note, which gives the two selected
        // items checked below.
        mode->select(0, annotNamed("circle"), false, false);
        settle();
        QVERIFY(tool()->sxToolStateAnnot());
        QCOMPARE(tool()->toolSelection().items.size(), 2);
        // Already selected: nothing changes.
        mode->select(0, annotNamed("note"), false, true);
        settle();
        QCOMPARE(tool()->toolSelection().items.size(), 2);

        // The typewriter tool's mask takes free text alone, as toolTable shows, so selecting a
        // note forces the change back to the select tool.
        tools()->setCurrentToolType(T::AnnotsTypewriterTool);
        mode->select(0, annotNamed("note"), false, true);
        settle();
        QCOMPARE(tools()->currentToolType(), T::AnnotsSelectTool);
        QVERIFY(tool()->isSelected(annotNamed("note")));
        // Not an annotation: ignored.
        mode->select(0, content(Path), false, true);
        QVERIFY(tool()->isSelected(annotNamed("note")));
    }

    // Every command on every kind: the dumps after undo equal those before, after redo those
    // right after the change; the labels are the commands' own.
    void everyCommand_data()
    {
        // The label is compared as a beginning, not as a whole. That is why the property and
        // transform labels stop after "from ": the values that follow depend on the object.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("label");
        // The word the command labels use for a kind. Several names share one, for example
        // "highlight" and "underline" are both "markup annot".
        const QMap<QString, QString> kinds = {{"square", "shape"},      {"circle", "shape"},        {"arrow", "shape"},
                                              {"line", "shape"},        {"ink", "pencil"},          {"freetext", "typewriter"},
                                              {"highlight", "markup annot"}, {"note", "sticky note"}, {"underline", "markup annot"}};
        // Nine names with four commands give 36 rows; the six stroke rows and the eight single
        // ones below bring the table to 50.
        for (const char* n : annotNames) {
            const QString name = n;
            const QString kind = kinds.value(name);
            QTest::newRow(qPrintable(name + ": create")) << name << "create" << "Annots: Create " + kind;
            QTest::newRow(qPrintable(name + ": remove")) << name << "remove" << "Annots: Remove " + kind;
            QTest::newRow(qPrintable(name + ": opacity")) << name << "opacity" << "Annots: Change property from ";
            QTest::newRow(qPrintable(name + ": transform")) << name << "transform" << "Annots: Transform object from ";
        }
        for (const char* n : {"square", "circle", "arrow", "line", "ink", "underline"})
            QTest::newRow(qPrintable(QString(n) + ": stroke")) << QString(n) << "stroke" << "Annots: Change property from ";
        QTest::newRow("stamp: create") << "stamp" << "create" << "Annots: Create stamp";
        QTest::newRow("stamp: remove") << "stamp" << "remove" << "Annots: Remove stamp";
        QTest::newRow("freetext: font") << "freetext" << "font" << "Annots: Change property from ";
        // The free text on the page reads "typed". Inserting xy at 5 gives "typedxy"; removing ed
        // backward from 5 gives "typ"; removing ty forward from 0 gives "ped". For a backward
        // removal the position is the one before the deletion, so it lies behind the removed
        // letters.
        QTest::newRow("freetext: insert") << "freetext" << "insert" << "Annots: Edit text (insert xy at 5)";
        QTest::newRow("freetext: remove backward") << "freetext" << "backward" << "Annots: Edit text (remove backward ed at 5)";
        QTest::newRow("freetext: remove forward") << "freetext" << "forward" << "Annots: Edit text (remove forward ty at 0)";
        QTest::newRow("new typewriter: first text") << "typewriter" << "insert" << "Annots: Edit text (insert xy at 0)";
        QTest::newRow("emptied free text: removed") << "emptied" << "remove object" << "Annots: Edit text (remove object)";
    }
    void everyCommand()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(QString, label);
        useAnnots();
        // Taken before anything is made, so the last check of the test can prove that the page is
        // back to its old number of annotations.
        const int count = int(annots()->get_Count());
        SX::ObjPtr<SX::PDF::IAnnot> held;
        // Null for "stamp", "typewriter" and "emptied", which make creates later. For the other
        // names this reference keeps the annotation alive after a removal, so that a can still be
        // looked up.
        const SX::ObjPtr<SX::PDF::IAnnot> existing = annotNamed(name);
        SX::PDF::IAnnot* a = existing.get();
        // Made before the change where the change finds them on the page, else inside it.
        auto make = [&] {
            // Does nothing for a name that is already on the page: held stays null and a keeps
            // pointing at the existing annotation.
            if (name == "stamp") {
                held = annots()->Insert(SX::PDF::annot_type_stamp, 0);
                held->set_Rect({200, 200, 60, 30});
            } else if (name == "typewriter" || name == "emptied") {
                held = newTypewriter(L"");
                // An empty free text without the typewriter subject stands for one whose text was
                // deleted, the case that the "remove object" command is about.
                if (name == "emptied")
                    static_cast<SX::PDF::IMarkupAnnot*>(held.get())->set_Subject(L"");
            }
            if (held)
                a = held.get();
        };
        // Undoing a creation, or the first text of a typewriter, takes the annotation off the
        // page. It therefore has to appear after the harness has dumped the page, or the dump
        // after undo could not match. A stamp to be removed and the emptied text have to be in
        // that first dump instead.
        const bool madeInside = command == "create" || name == "typewriter";
        if (!madeInside)
            make();
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            if (madeInside)
                make();
            if (command == "create") {
                if (name == "stamp") {
                    stack()->pushAnnotCreateObjectCommand(0, a);
                } else {
                    // The existing annotation is copied and the copy is the one announced as
                    // created, so the original stays as it is. The copy is picked up as the last
                    // item of the list.
                    annots()->InsertCopy(a, 0);
                    held = annots()->Item(annots()->get_Count() - 1);
                    stack()->pushAnnotCreateObjectCommand(0, held.get());
                }
            } else if (command == "remove") {
                stack()->pushAnnotRemoveObjectCommand(0, a);
            } else if (command == "opacity") {
                stack()->pushPropertyCommand(0, a, opacity(0.25));
            } else if (command == "stroke") {
                // The width is raised from its present value and the colour set in one property,
                // so the command really changes the pen whatever stroke the annotation started
                // with.
                stack()->pushPropertyCommand(0, a, strokeWith(a, [](QPen& p) {
                                                 p.setWidthF(p.widthF() + 2);
                                                 p.setColor(QColor(0, 128, 0));
                                             }));
            } else if (command == "font") {
                stack()->pushPropertyCommand(0, a, charFormat([](CharFormatStruct_v2& f) {
                                                 f.hasPointSize = true;
                                                 f.pointSize = 20;
                                                 f.hasColor = true;
                                                 f.color = QColor(0, 0, 200);
                                             }));
            } else if (command == "transform") {
                // The command is told the old geometry and finds the new one on the object, so the
                // order is fixed: read, move, push. The matrix has no scale or rotation and shifts
                // by 15 in x and -10 in y.
                const ObjectPropertyPtr before = propertyOf(Enums::Geometry, a);
                a->Transform({1, 0, 0, 1, 15, -10});
                stack()->pushTransformCommand(0, a, before);
            } else if (command == "insert") {
                // The engine's editor has taken the text already.
                const unsigned at = name == "typewriter" ? 0 : 5;
                // For the typewriter the text goes from nothing to "xy", inserted at 0; for the
                // existing free text from "typed" to "typedxy", inserted at 5. The command gets
                // the piece and its position, the annotation already has the whole text.
                a->set_Description(name == "typewriter" ? L"xy" : L"typedxy");
                stack()->pushAnnotTextInsert(0, a, at, QStringLiteral("xy"));
            } else if (command == "backward") {
                // As with the insertion, the shortened text is set first and the command is told
                // what went missing, which is what its undo has to put back.
                a->set_Description(L"typ");
                stack()->pushAnnotTextRemoveBackward(0, a, 5, QStringLiteral("ed"));
            } else if (command == "forward") {
                a->set_Description(L"ped");
                stack()->pushAnnotTextRemoveForward(0, a, 0, QStringLiteral("ty"));
            } else if (command == "remove object") {
                stack()->pushAnnotTextObjectRemove(0, a);
            }
        }, options());
        UNDO_VERIFY_ROUND_TRIP(r);
        // The harness ends with the change applied, so the command just below the stack's index is
        // the one under test.
        const QUndoCommand* top = stack()->command(stack()->index() - 1);
        QVERIFY2(top->text().startsWith(label), qPrintable(top->text()));
        if (command == "remove" || command == "remove object")
            QCOMPARE(indexOf(a), -1);
        if (command == "create")
            QCOMPARE(int(annots()->get_Count()), count + 1);
        // The changed annotation carries the command's time.
        SX::sx_date date{};
        // Removed annotations are left out, as they are off the page. The two minutes of tolerance
        // allow for a slow run while still telling a fresh date from the one in the document.
        if (command != "remove" && command != "remove object") {
            SX::PDF::IAnnot* changed = command == "create" ? held.get() : a;
            QVERIFY(changed->get_ModifiedDate(&date));
            QVERIFY(qAbs(SX::toQDateTime(date).secsTo(QDateTime::currentDateTime())) < 120);
        }
        // Back to the page as it was for the next row.
        stack()->undo();
        // An annotation made before the change, the stamp to be removed or the emptied text, is
        // back on the page after the undo and has no command that would take it away, so it goes
        // by hand. One made inside the change is gone already.
        if (held && indexOf(held.get()) >= 0)
            annots()->Remove(held.get());
        QCOMPARE(int(annots()->get_Count()), count);
    }

    // Successive changes of one annotation join into one step as the rules say.
    void merging_data()
    {
        // The steps column is the number of undo steps that should remain after the listed
        // changes. Order counts: a colour joins the width change before it, a width does not join
        // a colour, and changes of two different annotations stay apart.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("steps");
        QTest::newRow("width five times") << "square" << QStringList{"width", "width", "width", "width", "width"} << 1;
        QTest::newRow("colour after width") << "square" << QStringList{"width", "colour"} << 1;
        QTest::newRow("width after colour") << "square" << QStringList{"colour", "width"} << 2;
        QTest::newRow("colour twice") << "square" << QStringList{"colour", "colour"} << 2;
        QTest::newRow("opacity three times") << "circle" << QStringList{"opacity", "opacity", "opacity"} << 1;
        QTest::newRow("opacity, then a width") << "circle" << QStringList{"opacity", "width"} << 2;
        QTest::newRow("point size twice") << "freetext" << QStringList{"size", "size"} << 1;
        QTest::newRow("font family twice") << "freetext" << QStringList{"family", "family"} << 2;
        QTest::newRow("two annotations") << "square" << QStringList{"opacity", "opacity other"} << 2;
        // Content objects follow the same rules.
        QTest::newRow("content: width three times") << "path" << QStringList{"width", "width", "width"} << 1;
        QTest::newRow("content: colour after width") << "path" << QStringList{"width", "colour"} << 1;
        QTest::newRow("content: width after colour") << "path" << QStringList{"colour", "width"} << 2;
        QTest::newRow("content: opacity twice") << "path" << QStringList{"opacity", "opacity"} << 1;
    }
    void merging()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, changes);
        QFETCH(int, steps);
        // The "path" rows run on page content and need the content tools; the rest run in the
        // annotation mode.
        name == "path" ? useContent() : useAnnots();
        const SX::ObjPtr<SX::PDF::IAnnot> held = annotNamed(name);
        const SX::ObjPtr<SX::IRefObject> object = name == "path" ? content(Path) : SX::ObjPtr<SX::IRefObject>();
        // Exactly one of the two references is set, as annotNamed gives null for "path". Both stay
        // in scope to the end, which keeps the raw pointer valid through undo and redo.
        SX::IRefObject* a = held ? static_cast<SX::IRefObject*>(held.get()) : object.get();
        const QString before = UndoHarness::dumpDocument(m_doc->sxPdfDocument());
        const int start = stack()->index();
        // A change that joins the step before it must not be announced as a new command, so the
        // number of signals has to equal the number of steps.
        QSignalSpy announced(stack(), &UndoStack::newCommandAdded);
        double step = 0;
        for (const QString& change : changes) {
            // Counting up gives each change a new value: widths 3, 4, 5, opacities 0.9, 0.8, 0.7,
            // red 40 and then 80, point sizes 14 and 16. Rows with fewer steps than changes
            // therefore show joining, not repeated values.
            step += 1;
            if (change == "width")
                stack()->pushPropertyCommand(0, a, strokeWith(a, [&](QPen& p) { p.setWidthF(2 + step); }));
            else if (change == "colour")
                stack()->pushPropertyCommand(0, a, strokeWith(a, [&](QPen& p) { p.setColor(QColor(int(step) * 40, 0, 0)); }));
            else if (change == "opacity")
                stack()->pushPropertyCommand(0, a, opacity(1.0 - step / 10));
            else if (change == "opacity other")
                stack()->pushPropertyCommand(0, annotNamed("circle"), opacity(0.5));
            else if (change == "size")
                stack()->pushPropertyCommand(0, a, charFormat([&](CharFormatStruct_v2& f) {
                                                 f.hasPointSize = true;
                                                 f.pointSize = 12 + step * 2;
                                             }));
            else if (change == "family")
                stack()->pushPropertyCommand(0, a, charFormat([&](CharFormatStruct_v2& f) {
                                                 f.family = step == 1 ? QStringLiteral("Courier") : QStringLiteral("Times");
                                             }));
        }
        QCOMPARE(stack()->index() - start, steps);
        QCOMPARE(announced.count(), steps);
        const QString after = UndoHarness::dumpDocument(m_doc->sxPdfDocument());
        // Undoing exactly the expected number of steps has to restore the first dump, which also
        // proves that a joined step remembers the value from before its first change.
        for (int i = 0; i < steps; ++i)
            stack()->undo();
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(before, UndoHarness::defaultIgnored()),
                                         UndoHarness::comparableLines(UndoHarness::dumpDocument(m_doc->sxPdfDocument()), UndoHarness::defaultIgnored())),
                 QString());
        for (int i = 0; i < steps; ++i)
            stack()->redo();
        // After redo some more lines may differ than after undo, so both lists are ignored on both
        // sides of the comparison.
        const QStringList redoIgnored = UndoHarness::defaultIgnored() + UndoHarness::redoIgnored();
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(after, redoIgnored),
                                         UndoHarness::comparableLines(UndoHarness::dumpDocument(m_doc->sxPdfDocument()), redoIgnored)),
                 QString());
        // Takes the changes back once more, so the next row starts from the same page.
        for (int i = 0; i < steps; ++i)
            stack()->undo();
    }

    // Typed letters join into word-sized steps, announced once each; a text edit never joins a
    // property change.
    void typing()
    {
        useAnnots();
        // Dumped before the typewriter is inserted, because at the end of the test it has to be
        // gone from the page.
        const QString before = UndoHarness::dumpDocument(m_doc->sxPdfDocument());
        SX::ObjPtr<SX::PDF::IAnnot> a = newTypewriter(L"");
        const int start = stack()->index();
        QSignalSpy announced(stack(), &UndoStack::newCommandAdded);
        QString typed;
        // The letters arrive as the editor would send them: the annotation gets the whole text so
        // far, the command one letter and its position. The letters a at 0 and b at 1 form the
        // first step; the space at 2 opens the second, which c and d then join.
        for (const QChar c : QStringLiteral("ab cd")) {
            const unsigned at = unsigned(typed.size());
            typed += c;
            a->set_Description(typed.toStdWString().c_str());
            stack()->pushAnnotTextInsert(0, a.get(), at, QString(c));
        }
        QCOMPARE(stack()->index() - start, 2);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(stack()->command(start)->text(), QStringLiteral("Annots: Edit text (insert ab at 0)"));
        QCOMPARE(stack()->command(start + 1)->text(), QStringLiteral("Annots: Edit text (insert  cd at 2)"));
        // The first edit made the typewriter an ordinary annotation.
        QVERIFY(!SX::ObjectTypes::isTypewriter(a.get()));
        // Pushed straight after a text edit of the same annotation, so the third step shows that
        // the two kinds of command do not join.
        stack()->pushPropertyCommand(0, a.get(), opacity(0.5));
        QCOMPARE(stack()->index() - start, 3);
        // The first undo takes back the opacity, the second the step " cd", which leaves "ab".
        stack()->undo();
        stack()->undo();
        QCOMPARE(SX::toQString(a->get_Description()), QStringLiteral("ab"));
        // Undoing the whole text takes the typewriter off the page; redo brings it back.
        stack()->undo();
        QCOMPARE(indexOf(a.get()), -1);
        // Redoes the two text steps; the opacity step stays undone, and is among those dropped by
        // the push further down.
        stack()->redo();
        stack()->redo();
        QVERIFY(indexOf(a.get()) >= 0);
        QCOMPARE(SX::toQString(a->get_Description()), QStringLiteral("ab cd"));
        stack()->undo();
        stack()->undo();
        QCOMPARE(indexOf(a.get()), -1);
        // A new edit drops the undone ones; the emptied typewriter they held does not come back.
        stack()->pushPropertyCommand(0, annotNamed("circle"), opacity(0.4));
        QCOMPARE(indexOf(a.get()), -1);
        stack()->undo();
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(before, UndoHarness::defaultIgnored()),
                                         UndoHarness::comparableLines(UndoHarness::dumpDocument(m_doc->sxPdfDocument()), UndoHarness::defaultIgnored())),
                 QString());
    }

    // A removal made while another tool mode is current takes the annotation off the page too,
    // and the undo puts it back once, however often undo and redo alternate.
    void removalInAnotherMode_data()
    {
        // The rows name the tool that is current when the removal is pushed; the expected end is
        // the same for the three of them.
        QTest::addColumn<int>("type");
        QTest::newRow("content mode") << int(T::ContentSelectTool);
        QTest::newRow("no tool") << int(T::Null);
        QTest::newRow("annotation mode") << int(T::AnnotsSelectTool);
    }
    void removalInAnotherMode()
    {
        QFETCH(int, type);
        // The tool is set directly, without useAnnots, since that would bring the annotation mode
        // and defeat the first two rows.
        tools()->setCurrentToolType(T(type));
        settle();
        const SX::ObjPtr<SX::PDF::IAnnot> held = annotNamed("note");
        SX::PDF::IAnnot* note = held.get();
        const unsigned count = annots()->get_Count();
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            stack()->pushAnnotRemoveObjectCommand(0, note);
            // Checked inside the change, before any undo or redo, so that it is the push itself
            // that has to take the note off the page.
            QCOMPARE(annots()->get_Count(), count - 1);
        }, [] {
            UndoHarness::Options o;
            // With several rounds of undo and redo a note put back twice would show up as a
            // difference in the dumps.
            o.rounds = 3;
            return o;
        }());
        UNDO_VERIFY_ROUND_TRIP(r);
        // The harness ends with the removal applied, so one more undo is needed to see the page
        // and the selection after an undo.
        QCOMPARE(indexOf(note), -1);
        stack()->undo();
        settle();
        QCOMPARE(annots()->get_Count(), count);
        // Undo selected it in the annotation mode.
        QCOMPARE(tools()->currentToolMode(), Enums::ToolMode::AnnotsMode);
        QVERIFY(tool()->isSelected(note));
    }

    // The Delete key removes the marked annotations as one step.
    void deleteKey()
    {
        useAnnots();
        mark({"square", "note"});
        const unsigned count = annots()->get_Count();
        const int start = stack()->index();
        // The return value tells that the key was used.
        QVERIFY(annotsMode()->onDeletePressed());
        QCOMPARE(stack()->index(), start + 1);
        QCOMPARE(stack()->command(start)->text(), QStringLiteral("Annots: Remove multiple objects"));
        // The two removals are children of one command, so the single undo below brings both
        // annotations back.
        QCOMPARE(stack()->command(start)->childCount(), 2);
        QCOMPARE(annots()->get_Count(), count - 2);
        QVERIFY(tool()->toolSelection().items.isEmpty());
        stack()->undo();
        QCOMPARE(annots()->get_Count(), count);
        // Removing every annotation of the page leaves the link, which the annotations list does not show.
        annotsMode()->removeAnnots(0);
        QCOMPARE(annots()->get_Count(), 1u);
        QCOMPARE(SX::ObjPtr<SX::PDF::IAnnot>(annots()->Item(0))->get_Type(), int(SX::PDF::annot_type_link));
        // One undo is enough to restore the full count, so removeAnnots also has to put its
        // removals into one step.
        stack()->undo();
        QCOMPARE(annots()->get_Count(), count);
    }

    // A typewriter nobody has typed into takes a new format without an undo step; once it has
    // text, the change is a step of its own.
    void newTypewriterFormat()
    {
        useAnnots();
        SX::ObjPtr<SX::PDF::IAnnot> a = newTypewriter(L"");
        QVERIFY(SX::ObjectTypes::isTypewriter(a.get()));
        // Marked through the engine directly, as mark finds annotations by name and this one has
        // none. setProperty below works on the selection, so the mark has to be there first.
        tool()->sxToolStateAnnot()->MarkAnnot(a.get());
        settle();
        QCOMPARE(tool()->toolSelection().items.size(), 1);
        CharFormatStruct_v2 f;
        f.hasPointSize = true;
        f.pointSize = 22;
        const int start = stack()->index();
        tool()->setProperty(Enums::CharFormat, QVariant::fromValue(f));
        QCOMPARE(stack()->index(), start);
        // The size is read back from the annotation itself, which shows that the format was
        // applied even though the stack did not move.
        QCOMPARE(CharFormatStruct_v2(a.get()).pointSize, 22.0);

        a->set_Description(L"x");
        stack()->pushAnnotTextInsert(0, a.get(), 0, QStringLiteral("x"));
        QVERIFY(!SX::ObjectTypes::isTypewriter(a.get()));
        // Marked again so that the second format change has its target, whatever the first text
        // edit did to the selection.
        tool()->sxToolStateAnnot()->MarkAnnot(a.get());
        settle();
        f.pointSize = 16;
        tool()->setProperty(Enums::CharFormat, QVariant::fromValue(f));
        // One step for the text and one for the size, which do not join.
        QCOMPARE(stack()->index(), start + 2);
        QCOMPARE(CharFormatStruct_v2(a.get()).pointSize, 16.0);
        stack()->undo();
        // The undo returns to 22, the size given without a step: it became the starting point of
        // the recorded change and is not lost.
        QCOMPARE(CharFormatStruct_v2(a.get()).pointSize, 22.0);
        // Undoing the first text removes the typewriter, so the page is left without it for the
        // tests that follow.
        stack()->undo();
        QCOMPARE(indexOf(a.get()), -1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included at the
// end, after the class is complete.
APPFIXTURE_MAIN(TestAnnotCommands)
#include "tst_annotcommands.moc"
