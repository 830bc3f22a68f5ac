// The undo round-trip harness over the real engine: stand-in commands that change a generated
// document the way the command families do pass it, and wrong ones fail it at the step where
// they go wrong.

#include "core/undostack.h"

#include "../support/undoharness.h"
#include "../sx/sxenginefixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two pages told apart by their content, a square annotation on each, a title.
QByteArray sampleDocument()
{
    PdfBuild::Page first;
    first.content = "1 0 0 rg 10 10 30 20 re f";
    // This annotation carries a modification date, which the command reads at construction and
    // StampDate writes back on undo. The second page's annotation has none.
    first.annots << "/Type /Annot /Subtype /Square /Rect [50 10 90 50] /C [0 0 1] /M (D:20200101120000Z)";
    PdfBuild::Page second;
    second.content = "BT /F1 10 Tf 10 60 Td (Two) Tj ET";
    second.annots << "/Type /Annot /Subtype /Square /Rect [100 10 140 50] /C [0 0 1]";
    return PdfBuild::document({first, second}, "<< /Title (Old) >>");
}

enum Kind {
    // Sound commands.
    RotatePage,           // sets the rotation in every redo, restores it in undo
    RotatedBeforePush,    // the change is made before the push; the first redo only notifies
    SetTitle,
    TypeTitle,            // merges with the next one into one entry, as typed characters do
    MovePage,
    RemoveAnnot,          // keeps the annotation (and a reference to it) while it is removed
    StampDate,            // every redo stamps the annotation with a later date, undo gives the old one back
    // Wrong ones.
    UndoLeavesChange,
    RedoForgetsChange,    // applies the change only in its first redo
    // The caller rotates to 90 before the push and the first redo rotates again to 180, so one
    // undo gives 90 where the document began at 0.
    FirstRedoAppliesAgain,
    // The first undo restores the rotation and the second leaves it at 90, which only a harness
    // that goes round twice can notice.
    SecondUndoFails,
    ChangesNothing,
    NotPushed,            // the change is made but no command is pushed
    UndoLeavesAnnotMoved, // moves the annotation of the second page and leaves it there
    UndoLeavesDate,       // stamps the annotation and leaves the stamp on undo
};

void engine(const char* what, const std::function<void()>& call)
{
    SX::guarded(QString::fromLatin1(what), call);
}

// One command class plays every kind: the constructor records the state to return to, and redo and
// undo each switch on the kind to apply or restore it, rightly or wrongly. A new kind needs a case
// in both switches and a row in roundTrip_data.
class EngineCommand final : public AbstractUndoCommand {
public:
    EngineCommand(Kind kind, SX::PDF::IDocument* doc, const QString& title)
        : AbstractUndoCommand(commandTypeOf(kind), nullptr, 0), m_kind(kind), m_doc(doc), m_title(title)
    {
        // The state is read when the command is constructed, not at its first redo. For kinds
        // whose change is made before the push, m_rotation is therefore already 90 and no use for
        // undo, so they turn the page relative to its current rotation instead.
        engine("read", [&] {
            m_page = m_doc->get_Pages()->Item(0);
            m_rotation = m_page->get_Rotation();
            m_annot = m_page->get_Annots()->Item(0);
            m_dated = m_annot->get_ModifiedDate(&m_date);
            m_oldTitle = SX::toQString(m_doc->get_Properties()->GetNamedProperty(L"Title"));
        });
    }

    // The cast comes before the kinds are compared, so it relies on the stack holding nothing but
    // EngineCommand objects, which is all that TestStack's method pushes.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* newer = static_cast<const EngineCommand*>(other);
        if (m_kind != TypeTitle || newer->m_kind != TypeTitle)
            return false;
        // Only the new title is taken over; m_oldTitle stays that of the first command. After "N",
        // "Ne" and "New" the merged entry redoes to "New" and undoes straight to "Old", not to
        // "Ne".
        m_title = newer->m_title;
        setMerged();
        return true;
    }

    void redo() override
    {
        beginRedo();
        engine("redo", [&] {
            switch (m_kind) {
            case RotatePage:
            case UndoLeavesChange:
            // The target is computed from the recorded rotation, so repeating the redo gives 90
            // again even if an undo left the page turned.
            case SecondUndoFails: m_page->set_Rotation(m_rotation + 90); break;
            case RedoForgetsChange:
                // The first undo returns the page to 0 and the next redo leaves it there, so the
                // harness misses "Rotation: 90" after redo 1.
                if (isFirstRedo())
                    m_page->set_Rotation(m_rotation + 90);
                break;
            case RotatedBeforePush:
                // The page is already turned when the first redo runs. Turning it here as well
                // would give 180, which is the fault FirstRedoAppliesAgain stands for.
                if (!isFirstRedo())
                    m_page->set_Rotation(m_page->get_Rotation() + 90);
                break;
            case FirstRedoAppliesAgain: m_page->set_Rotation(m_page->get_Rotation() + 90); break;
            case SetTitle:
            case TypeTitle: setTitle(m_title); break;
            case MovePage: m_doc->get_Pages()->Move(0, 1); break;
            case RemoveAnnot: m_page->get_Annots()->Remove(m_annot); break;
            case UndoLeavesAnnotMoved: moveLastAnnot(); break;
            case StampDate:
            // The undo count is part of the date, so a redo after an undo writes a different date
            // from the one before. The StampDate row expects the harness to accept that
            // difference.
            case UndoLeavesDate: m_annot->set_ModifiedDate(SX::sx_date{2030, 1, 2, 1, 12, 0, uint16_t(m_undos), 0}); break;
            case ChangesNothing:
            case NotPushed: break;
            }
        });
        endRedo();
    }

    void undo() override
    {
        beginUndo();
        // Counted before the switch, so the first undo sees 1; SecondUndoFails depends on this.
        ++m_undos;
        engine("undo", [&] {
            switch (m_kind) {
            case RotatePage:
            case RedoForgetsChange: m_page->set_Rotation(m_rotation); break;
            case SecondUndoFails:
                if (m_undos == 1)
                    m_page->set_Rotation(m_rotation);
                break;
            case RotatedBeforePush:
            case FirstRedoAppliesAgain: m_page->set_Rotation(m_page->get_Rotation() - 90); break;
            case SetTitle:
            case TypeTitle: setTitle(m_oldTitle); break;
            case MovePage: m_doc->get_Pages()->Move(1, 0); break;
            // Index 0 is where the annotation was taken from. The same object goes back in, held
            // meanwhile by m_annot.
            case RemoveAnnot: m_page->get_Annots()->InsertExisting(m_annot, 0); break;
            case StampDate:
                if (m_dated)
                    m_annot->set_ModifiedDate(m_date);
                break;
            // These kinds restore nothing: for the first three that is the fault to be caught, for
            // the last two there is nothing to take back.
            case UndoLeavesChange:
            case UndoLeavesDate:
            case UndoLeavesAnnotMoved:
            case ChangesNothing:
            case NotPushed: break;
            }
        });
        endUndo();
    }

private:
    // Works on the second page, while the other kinds that touch a page's rotation or annotations
    // use the first, so a comparison limited to the first page would miss it. The rectangle moves
    // from x 100 to 110, and 10 further with each redo.
    void moveLastAnnot()
    {
        SX::ObjPtr<SX::PDF::IPage> page(m_doc->get_Pages()->Item(1));
        SX::ObjPtr<SX::PDF::IAnnot> annot(page->get_Annots()->Item(0));
        SX::sx_rect r{0, 0, 0, 0};
        annot->get_Rect(&r);
        r.x += 10;
        annot->set_Rect(r);
    }

    void setTitle(const QString& title)
    {
        // The temporary wide string lives until the end of the full expression, so the pointer
        // stays valid for the whole call.
        m_doc->get_Properties()->SetNamedProperty(L"Title", title.toStdWString().c_str());
    }

    // Static because the constructor calls it for the base class, before any member of this class
    // is initialised.
    static CommandType commandTypeOf(Kind kind)
    {
        switch (kind) {
        case SetTitle: return Null;
        case TypeTitle: return AnnotEditText;
        case MovePage: return PageMove;
        case RemoveAnnot: return AnnotRemoveObject;
        default: return PageRotate;
        }
    }

    Kind m_kind;
    // Not owned: the document must outlive the commands, so the test opens it before it creates
    // the stack.
    SX::PDF::IDocument* m_doc;
    SX::ObjPtr<SX::PDF::IPage> m_page;
    SX::ObjPtr<SX::PDF::IAnnot> m_annot;
    QString m_title;
    QString m_oldTitle;
    int m_rotation = 0;
    int m_undos = 0;
    SX::sx_date m_date{};
    bool m_dated = false;
};

class TestStack : public UndoStack {
public:
    using UndoStack::UndoStack;
    // TypeTitle needs the mergeable push for its three titles to end as one entry. The title
    // matters only to the two title kinds; the others ignore it.
    void pushEngineCommand(Kind kind, SX::PDF::IDocument* doc, const QString& title = QStringLiteral("New"))
    {
        if (kind == TypeTitle)
            pushMergeableCommand(new EngineCommand(kind, doc, title));
        else
            pushCommand(new EngineCommand(kind, doc, title));
    }
};

} // namespace

class TestUndoHarness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip_data();
    void roundTrip();
    void dumpShowsPagesAnnotsAndContent();
    void visibleDumpShowsEveryPage();

private:
    QTemporaryDir m_dir;
    // Numbers the files, so that each row of roundTrip opens a fresh document under its own name
    // in the shared directory.
    int m_files = 0;
};

void TestUndoHarness::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(SxEngine::start());
}

void TestUndoHarness::cleanupTestCase()
{
    SX::unload();
}

// A row with an empty failure must pass the round trip. Otherwise the failure text must begin with
// the second column, which pins the step, and contain the third, which pins the difference shown.
void TestUndoHarness::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("failure"); // how the failure begins; empty for a sound command
    QTest::addColumn<QString>("mentions"); // a text the failure shows

    QTest::newRow("rotation") << int(RotatePage) << QString() << QString();
    QTest::newRow("rotation made before the push") << int(RotatedBeforePush) << QString() << QString();
    QTest::newRow("document title") << int(SetTitle) << QString() << QString();
    QTest::newRow("title typed as one merged entry") << int(TypeTitle) << QString() << QString();
    QTest::newRow("page move") << int(MovePage) << QString() << QString();
    QTest::newRow("annotation removal") << int(RemoveAnnot) << QString() << QString();
    QTest::newRow("undo leaves the change") << int(UndoLeavesChange) << "after undo 1:" << "Rotation: 90";
    QTest::newRow("redo forgets the change") << int(RedoForgetsChange) << "after redo 1:" << "Rotation: 90";
    QTest::newRow("first redo applies the change again")
        << int(FirstRedoAppliesAgain) << "after undo 1:" << "Rotation: 90";
    QTest::newRow("second undo fails") << int(SecondUndoFails) << "after undo 2:" << "Rotation: 90";
    // The last two wrong kinds fail at the change itself, before any undo: here a command is
    // pushed but the document stays the same, in the next row nothing reaches the stack.
    QTest::newRow("no change") << int(ChangesNothing) << "change:" << "as it was";
    QTest::newRow("nothing pushed") << int(NotPushed) << "change:" << "from 0 to 0";
    QTest::newRow("undo leaves an annotation of another page moved")
        << int(UndoLeavesAnnotMoved) << "after undo 1:" << "Geometry: rect 110";
    QTest::newRow("redo stamps a later date") << int(StampDate) << QString() << QString();
    QTest::newRow("undo leaves the date") << int(UndoLeavesDate) << "after undo 1:" << "Modified date: 2030";
}

void TestUndoHarness::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, failure);
    QFETCH(QString, mentions);

    SX::ObjPtr<SX::PDF::IDocument> doc(
        SxEngine::open(m_dir, QStringLiteral("doc%1.pdf").arg(++m_files), sampleDocument()));
    QVERIFY(doc);
    TestStack stack(nullptr, nullptr);
    const UndoHarness::Result r = UndoHarness::roundTrip(doc, &stack, [&] {
        SX::ObjPtr<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        // This must come before the push, since these kinds stand for code that changes the
        // document first and records it afterwards. NotPushed stops here and never creates a
        // command.
        if (kind == RotatedBeforePush || kind == FirstRedoAppliesAgain || kind == NotPushed)
            page->set_Rotation(page->get_Rotation() + 90);
        if (kind == TypeTitle) {
            for (const char* title : {"N", "Ne", "New"})
                stack.pushEngineCommand(TypeTitle, doc, QString::fromLatin1(title));
        } else if (kind != NotPushed) {
            stack.pushEngineCommand(Kind(kind), doc);
        }
    });
    // Checked for sound and wrong kinds alike: every beginRedo or beginUndo must have been closed
    // by its end call.
    QVERIFY(!stack.isCommandRunning());
    if (failure.isEmpty()) {
        UNDO_VERIFY_ROUND_TRIP(r);
        // One entry for every sound kind, including the title typed in three pushes.
        QCOMPARE(stack.count(), 1);
    } else {
        QVERIFY2(r.failure.startsWith(failure), qPrintable(r.failure));
        QVERIFY2(r.failure.contains(mentions), qPrintable(r.failure));
    }
    // Drops the commands, and with them their page and annotation references, while the document
    // is still open.
    stack.clear();
}

// What the comparisons rest on: every page with its geometry, annotations and content.
void TestUndoHarness::dumpShowsPagesAnnotsAndContent()
{
    SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(m_dir, QStringLiteral("dump.pdf"), sampleDocument()));
    QVERIFY(doc);
    const QStringList lines = UndoHarness::comparableLines(UndoHarness::dumpDocument(doc), UndoHarness::defaultIgnored());
    const QStringList expected{QStringLiteral("        Title: Old"), QStringLiteral("Pages: 2"),
                               QStringLiteral("Page 0 {"),            QStringLiteral("    Rotation: 0"),
                               QStringLiteral("    Annots: 1"),       QStringLiteral("Page 1 {")};
    // Whole lines are compared, so the indentation in the expected strings counts.
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line));
    QVERIFY(lines.filter(QStringLiteral("Type: annot_type_square")).size() == 2);
    // The file gives the corners 100 10 140 50, the dump position and size: 140 - 100 and 50 - 10
    // make 40 40. The colour [0 0 1] becomes #0000ff.
    QCOMPARE(lines.filter(QStringLiteral("Geometry: rect 100 10 40 40 colour #0000ff")).size(), 1);
    QVERIFY(lines.filter(QStringLiteral("RichContent: {")).size() == 2);
    QVERIFY(lines.filter(QStringLiteral("Refs:")).isEmpty());
    // A dump that broke off could still hold all the lines looked for above, so the failure marker
    // is checked separately.
    QVERIFY(!lines.contains(QStringLiteral("<the engine failed while dumping>")));
}

// Commands that keep removed objects hidden compare this one: every page and its annotations too.
void TestUndoHarness::visibleDumpShowsEveryPage()
{
    SX::ObjPtr<SX::PDF::IDocument> doc(SxEngine::open(m_dir, QStringLiteral("visible.pdf"), sampleDocument()));
    QVERIFY(doc);
    const QStringList lines = UndoHarness::comparableLines(UndoHarness::visibleDump(doc), UndoHarness::defaultIgnored());
    // This dump heads a page without the brace that dumpDocument writes.
    QVERIFY(lines.contains(QStringLiteral("Page 1")));
    QCOMPARE(lines.filter(QStringLiteral("Geometry: rect")).size(), 2);
    // The space after 100 ends the number, so only the second page's annotation matches; the first
    // page's lies at x 50.
    QVERIFY(lines.filter(QStringLiteral("Geometry: rect 100 ")).size() == 1);
    QVERIFY(!lines.contains(QStringLiteral("<the engine failed while dumping>")));
}

QTEST_GUILESS_MAIN(TestUndoHarness)
#include "tst_undoharness.moc"
