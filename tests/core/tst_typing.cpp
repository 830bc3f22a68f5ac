// Typing as users type, through the tool modes over the real engine, in a typewriter and in page
// text: a selection made by keys or the mouse goes as a whole under what is typed, Backspace or
// Delete, as one undo step that gives the selected text back; the caret keys move the caret; and
// undo and redo walk through exactly the texts typed.

#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "sx/sxconvert.h"
#include "sx/sxutils.h"

#include "../support/undoharness.h"
#include "appfixture.h"
#include "pdfbuild.h"
#include "testprompts.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using namespace wynwin;

enum Editor { Typewriter, PageText };

const QString original = QStringLiteral("Hello world");

// One page 400 x 500 with the line "Hello world" near its top.
QByteArray pageBytes()
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 400 500";
    p.content = "BT /F1 12 Tf 100 420 Td (Hello world) Tj ET\n";
    return PdfBuild::document({p});
}

// The first page drawn at 2 pixels per point.
QImage pageImage(SX::PDF::IDocument* doc)
{
    bool ok = false;
    SX::ObjPtr<SX::Graphics::IBitmapData> bitmap = SX::Utils::getPageThumb2(doc, 0, QSize(800, 1000), 0x18000, 0x7FFD, ok);
    if (!ok)
        return QImage();
    return QImage(bitmap->get_Bits(), int(bitmap->get_Width()), int(bitmap->get_Height()), int(bitmap->get_Stride()),
                  QImage::Format_RGBA8888)
        .copy();
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestTyping : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    std::unique_ptr<TestPrompts> m_prompts;
    std::unique_ptr<DocWrapper> m_doc;
    SX::ObjPtr<SX::Content::IRichContent> m_content;
    SX::ObjPtr<SX::IRefObject> m_edited;   // the typewriter or the text object
    int m_files = 0;

    UndoStack* stack() const { return m_doc->undoStack(); }
    AbstractToolMode* tool() const { return m_doc->toolModesProvider()->currentTool(); }
    void useTool(Enums::ToolType type)
    {
        m_doc->toolModesProvider()->setCurrentToolType(type);
        settle();
    }
    void close()
    {
        m_edited = nullptr;
        m_content = nullptr;
        m_doc.reset();
    }
    QString open()
    {
        close();
        const QString path = m_dir.filePath(QStringLiteral("%1-page.pdf").arg(++m_files));
        if (!PdfBuild::write(path, pageBytes()))
            return QStringLiteral("no file");
        m_doc.reset(new DocWrapper(path, nullptr));
        if (!m_doc->isValid())
            return QStringLiteral("the document does not open");
        m_content = m_doc->sxRichContent(0, "test");
        m_doc->docSecurity()->setStateForTest(SX::doc_perm_modify_content | SX::doc_perm_modify_annots, true, true);
        m_doc->viewerHostWidget()->resize(900, 700);
        m_doc->viewerHostWidget()->show();
        settle();
        return QString();
    }
    QPoint viewAt(double x, double y) const
    {
        const SX::sx_point p = tool()->mapPageToView(SX::sx_point{x, y}, 0);
        return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    }
    void send(UINT msg, WPARAM wp, LPARAM lp)
    {
        SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), msg, wp, lp);
        settle();
    }
    void mouse(UINT msg, WPARAM wp, const QPoint& p) { send(msg, wp, MAKELPARAM(p.x(), p.y())); }
    void click(const QPoint& at)
    {
        mouse(WM_MOUSEMOVE, 0, at);
        mouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
        mouse(WM_LBUTTONUP, 0, at);
    }
    // A key with the modifiers held as the window system reports them.
    void key(int vk, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWindow* w = m_doc->viewerHostWidget()->window()->windowHandle();
        if (mods & Qt::ControlModifier)
            QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
        if (mods & Qt::ShiftModifier)
            QTest::keyPress(w, Qt::Key_Shift, mods);
        send(WM_KEYDOWN, WPARAM(vk), 1);
        send(WM_KEYUP, WPARAM(vk), 1);
        if (mods & Qt::ShiftModifier)
            QTest::keyRelease(w, Qt::Key_Shift, mods & ~Qt::ShiftModifier);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
        settle();
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            send(WM_CHAR, WPARAM(c.unicode()), 1);
    }
    // The view rectangle of the text object.
    QRect textRect() const { return tool()->contentObjectViewRect(m_edited.get(), 0); }
    // Tokens: "c:text" types; "dbl:f" double-clicks, "drag:f" drags from the text's start, at the
    // fraction f of the line's width; keys by name with "S+" (Shift) and "C+" (Ctrl) in front.
    void act(const QString& token)
    {
        if (token.startsWith(QLatin1String("c:"))) {
            type(token.mid(2));
            return;
        }
        const QRect r = textRect();
        auto along = [&r](const QString& f) { return QPoint(r.left() + int(std::lround(r.width() * f.toDouble())), r.center().y()); };
        if (token.startsWith(QLatin1String("dbl:"))) {
            const QPoint at = along(token.mid(4));
            mouse(WM_MOUSEMOVE, 0, at);
            mouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
            mouse(WM_LBUTTONUP, 0, at);
            mouse(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            mouse(WM_LBUTTONUP, 0, at);
            return;
        }
        if (token.startsWith(QLatin1String("drag:"))) {
            const QPoint from(r.left() + 1, r.center().y()), to = along(token.mid(5));
            mouse(WM_MOUSEMOVE, 0, from);
            mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
            mouse(WM_MOUSEMOVE, MK_LBUTTON, (from + to) / 2);
            mouse(WM_MOUSEMOVE, MK_LBUTTON, to);
            mouse(WM_LBUTTONUP, 0, to);
            return;
        }
        QString name = token;
        Qt::KeyboardModifiers mods;
        while (name.size() > 2 && name[1] == QLatin1Char('+')) {
            mods |= name[0] == QLatin1Char('S') ? Qt::ShiftModifier : Qt::ControlModifier;
            name = name.mid(2);
        }
        static const QMap<QString, int> keys = {{"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"UP", VK_UP}, {"DOWN", VK_DOWN},
                                                {"HOME", VK_HOME}, {"END", VK_END},     {"BACK", VK_BACK}, {"DEL", VK_DELETE},
                                                {"A", 'A'}};
        QVERIFY2(keys.contains(name), qPrintable(token));
        key(keys[name], mods);
    }
    void acts(const QString& tokens)
    {
        for (const QString& t : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            act(t);
    }
    // What the document holds as the edited text; empty when the typewriter is off the page.
    QString text() const
    {
        if (auto* annot = dynamic_cast<SX::PDF::IFreeText*>(m_edited.get()))
            return m_doc->sxAnnots(0)->IndexOf(annot) < 0 ? QString() : SX::toQString(annot->get_Description());
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(m_edited.get());
        SX::Content::IRichObject* object = trunk && trunk->Exists() ? trunk->GetTargetObject() : nullptr;
        return object && object->get_RichType() == SX::rich_type_text ? SX::toQString(static_cast<SX::Content::IRichText*>(object)->get_Text())
                                                                      : QString();
    }
    // Editing "Hello world" with the caret at its end: a new typewriter typed into, or the page's line.
    QString startEditing(Editor editor)
    {
        if (editor == Typewriter) {
            useTool(Enums::ToolType::AnnotsTypewriterTool);
            click(viewAt(150, 250));
            SX::Viewer::IToolStateFreeText* freeText = tool()->sxToolStateFreeText();
            if (!freeText || !freeText->get_TextEditor())
                return QStringLiteral("no typewriter edited");
            m_edited = SX::ObjPtr<SX::IRefObject>(freeText->get_FreeText());
            type(original);
        } else {
            useTool(Enums::ToolType::ContentSelectTool);
            auto* mode = dynamic_cast<ContentToolMode*>(tool());
            if (!mode)
                return QStringLiteral("no content tool mode");
            mode->ensureSxToolPage(0);
            SX::Content::IRichObjectCollection* objects = m_content->get_Objects();
            for (unsigned i = 0; i < objects->get_Count() && !m_edited; ++i)
                if (objects->Item(i)->get_RichType() == SX::rich_type_text)
                    m_edited = SX::ObjPtr<SX::IRefObject>(objects->Item(i)->GetTrunk());
            if (!m_edited)
                return QStringLiteral("no text object");
            mode->startEditText(static_cast<SX::Content::IObjectTrunk*>(m_edited.get()));
            settle();
            key(VK_END);
        }
        return text() == original ? QString() : QStringLiteral("the text is \"%1\"").arg(text());
    }
    void leaveEditing(Editor editor)
    {
        if (editor == Typewriter)
            useTool(Enums::ToolType::AnnotsSelectTool);
        else if (auto* mode = dynamic_cast<ContentToolMode*>(tool()))
            mode->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
    }
    UndoHarness::Options dumpOf(Editor editor) const
    {
        UndoHarness::Options o = editor == Typewriter ? UndoHarness::withAnnotGeometry() : UndoHarness::Options();
        if (editor == PageText)
            o.dump = UndoHarness::visibleDump;
        return o;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QVERIFY(m_dir.isValid());
        m_prompts = std::make_unique<TestPrompts>();
        TestPrompts* prompts = m_prompts.get();
        WynUi::setInstanceProvider([prompts]() -> WynUi* { return prompts; });
    }
    void cleanup() { close(); }
    void cleanupTestCase()
    {
        close();
        WynUi::setInstanceProvider(nullptr);
        m_prompts.reset();
        m_app.stop();
    }

    void keys_data()
    {
        QTest::addColumn<int>("editor");
        QTest::addColumn<QString>("moves");   // caret moves and selections, from the end of the text
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("result");
        struct Selection {
            const char* name;
            const char* moves;
            QString selected;
            bool mouse;   // made with the mouse: page text only
        };
        // Fractions of the line's width: "Hello" ends at 0.46 of it, "world" spans 0.52 to 1.
        const QList<Selection> selections = {
            {"ctrl+a", "C+A", original, false},
            {"shift+home", "S+HOME", original, false},
            {"shift+left twice", "S+LEFT S+LEFT", QStringLiteral("ld"), false},
            {"shift+ctrl+left", "S+C+LEFT", QStringLiteral("world"), false},
            {"double-click", "dbl:0.75", QStringLiteral("world"), true},
            {"drag", "drag:0.47", QStringLiteral("Hello"), true},
        };
        const QList<QPair<const char*, QString>> edits = {{"type", "c:X"}, {"backspace", "BACK"}, {"delete", "DEL"}};
        for (int editor : {Typewriter, PageText}) {
            const char* e = editor == Typewriter ? "typewriter" : "page text";
            for (const Selection& s : selections) {
                if (s.mouse && editor == Typewriter)
                    continue;
                for (const auto& edit : edits) {
                    QString result = original;
                    result.replace(original.indexOf(s.selected), s.selected.size(), edit.second == "c:X" ? QStringLiteral("X") : QString());
                    QTest::newRow(qPrintable(QStringLiteral("%1: %2, %3").arg(e, s.name, edit.first)))
                        << editor << QString::fromLatin1(s.moves) << edit.second << result;
                }
            }
            // The caret keys: where the next edit lands.
            const QList<QStringList> caret = {
                {"left twice", "LEFT LEFT", "c:X", "Hello worXld"},
                {"left twice, backspace", "LEFT LEFT", "BACK", "Hello wold"},
                {"left, delete", "LEFT", "DEL", "Hello worl"},
                {"ctrl+left", "C+LEFT", "c:X", "Hello Xworld"},
                {"home", "HOME", "c:X", "XHello world"},
                {"home, right twice, backspace", "HOME RIGHT RIGHT", "BACK", "Hllo world"},
                {"home, ctrl+right", "HOME C+RIGHT", "c:X", "Hello Xworld"},
                {"up on the only line", "UP", "c:X", "XHello world"},
                {"home, down on the only line", "HOME DOWN", "BACK", "Hello worl"},
                {"home, end", "HOME END", "BACK", "Hello worl"},
                {"home, shift+right twice", "HOME S+RIGHT S+RIGHT", "c:X", "Xllo world"},
                {"home, shift+end", "HOME S+END", "DEL", ""},
                {"home, shift+ctrl+right", "HOME S+C+RIGHT", "BACK", "world"},
                {"shift+left twice, left ends the selection", "S+LEFT S+LEFT LEFT", "c:X", "Hello worXld"},
            };
            for (const QStringList& c : caret)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(e, c[0]))) << editor << c[1] << c[2] << c[3];
        }
    }
    // The edit is one undo step: undo gives back the document as it was before, the selected text
    // included, and redo the edited one, twice over.
    void keys()
    {
        QFETCH(int, editor);
        QFETCH(QString, moves);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        QVERIFY2(open().isEmpty(), "document");
        const QString error = startEditing(Editor(editor));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        acts(moves);
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            act(edit);
            QCOMPARE(text(), result);
            // What is emptied goes when editing ends.
            if (result.isEmpty())
                leaveEditing(Editor(editor));
        }, dumpOf(Editor(editor)));
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(text(), result);
        stack()->undo();
        settle();
        QCOMPARE(text(), original);
    }

    // A session of typing: undo until nothing is left to undo shows every earlier text in turn and
    // leaves the document as it was before the first key; redo until nothing is left gives each
    // text again and the document as it was after the last key.
    void undoAllRedoAll_data()
    {
        QTest::addColumn<int>("editor");
        QTest::newRow("typewriter") << int(Typewriter);
        QTest::newRow("page text") << int(PageText);
    }
    void undoAllRedoAll()
    {
        QFETCH(int, editor);
        QVERIFY2(open().isEmpty(), "document");
        const UndoHarness::Options options = dumpOf(Editor(editor));
        const QStringList ignored = UndoHarness::defaultIgnored();
        const QString before = options.dump(m_doc->sxPdfDocument());
        const QImage drawnBefore = pageImage(m_doc->sxPdfDocument());
        QVERIFY(!drawnBefore.isNull());
        const QString error = startEditing(Editor(editor));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList texts = {editor == Typewriter ? QString() : original};
        if (editor == Typewriter)
            texts << QStringLiteral("Hello") << original;
        auto step = [&](const QString& tokens) {
            acts(tokens);
            texts << text();
        };
        step("C+A c:X");        // the whole text typed over
        acts("c:yz");           // joins the replacement
        texts.last() = text();
        step("LEFT LEFT c:Q");  // "XQyz": not behind the last step, a step of its own
        step("BACK");           // "Xyz"
        step("S+LEFT DEL");     // "yz"
        QCOMPARE(texts.last(), QStringLiteral("yz"));
        leaveEditing(Editor(editor));
        const QString after = options.dump(m_doc->sxPdfDocument());
        const QImage drawnAfter = pageImage(m_doc->sxPdfDocument());
        QVERIFY(drawnAfter != drawnBefore);
        const int top = stack()->index();
        QCOMPARE(top, texts.size() - 1);
        QStringList undone = {text()};
        while (stack()->canUndo()) {
            stack()->undo();
            settle();
            undone.prepend(text());
        }
        QCOMPARE(undone, texts);
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(before, ignored),
                                         UndoHarness::comparableLines(options.dump(m_doc->sxPdfDocument()), ignored)),
                 QString());
        QVERIFY2(pageImage(m_doc->sxPdfDocument()) == drawnBefore, "drawn as before the edit");
        QStringList redone = {text()};
        while (stack()->canRedo()) {
            stack()->redo();
            settle();
            redone << text();
        }
        QCOMPARE(redone, texts);
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(after, ignored),
                                         UndoHarness::comparableLines(options.dump(m_doc->sxPdfDocument()), ignored)),
                 QString());
        QVERIFY2(pageImage(m_doc->sxPdfDocument()) == drawnAfter, "drawn as after the edit");
    }
};

APPFIXTURE_MAIN(TestTyping)
#include "tst_typing.moc"
