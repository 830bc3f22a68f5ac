// The text editors of free texts and page-content texts driven by keys, characters, presses and
// the clipboard: the text-editor events with the state they show, and what reaches the document.
#include "viewer/viewertest.h"

#include "../../support/keytokens.h"
#include "../../support/pdftools.h"
#include "../inkgrid.h"

#include <QTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSet>
#include <QGuiApplication>
#include <QWindow>

#include <cmath>

extern "C" int pdfcoreTestEditorStops(SX::Viewer::IRichTextEditor* editor, double* out, int max);
extern "C" int pdfcoreTestEditorPageChars(SX::Viewer::IRichTextEditor* editor, double* quads, wchar_t* text, int max);
extern "C" int pdfcoreTestEditorBlink(SX::Viewer::IRichTextEditor* editor, int intervalMs, int* shown);

using namespace ViewerTest;
using namespace wynwin;

namespace {

enum Kind { FreeText, ContentText };

// One page 300 x 200 pt: a free text at /Rect [20 80 240 160] and a content line at (20, 40).
QByteArray editorDocument(const QString& freeText, int rotate = 0)
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    p.content = "BT /F1 12 Tf 20 40 Td (Hello world) Tj ET";
    QByteArray contents = freeText.toLatin1().replace('\r', "\\r");
    QByteArray a = "/Type /Annot /Subtype /FreeText /Rect [20 80 240 160] /DA (/Helv 12 Tf 0 g) /Contents (" + contents + ")";
    if (rotate)
        a += " /Rotate " + QByteArray::number(rotate);
    p.annots << a;
    return PdfBuild::document({p});
}

// The texts of the text objects of the first page of a saved file, as the engine reads them.
QStringList savedLines(const QString& path)
{
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    QStringList lines;
    for (unsigned i = 0; i < objects->get_Count(); ++i)
        if (objects->Item(i)->get_RichType() == SX::rich_type_text)
            lines << text(static_cast<SX::Content::IRichText*>(objects->Item(i))->get_Text());
    return lines;
}

QString shown(QString s)
{
    return s.replace(QLatin1Char('\r'), QLatin1Char('^'));
}

// "kind|text|caret|start-end", with "+inserted" after the kind of an insert.
QString record(IViewerEvent_TextEditor* e)
{
    IRichTextEditor* ed = e->get_Editor();
    QString kind = QString::number(e->get_EditorEvent());
    if (e->get_EditorEvent() == SX::viewer_text_editor_insert)
        kind += QLatin1Char('+') + shown(QString::fromWCharArray(e->get_InsertedText()));
    return QStringLiteral("%1|%2|%3|%4-%5")
        .arg(kind, shown(text(ed->get_Text())))
        .arg(ed->get_Caret())
        .arg(ed->get_SelStart())
        .arg(ed->get_SelEnd());
}

// A viewer editing either the free text or the content line.
struct Editing {
    Editing(Kind kind, const QString& freeText = QStringLiteral("Hello world"), int rotate = 0)
        : Editing(kind, editorDocument(freeText, rotate))
    {
    }
    // A document of the same layout (a free text, content lines: the last one is edited).
    Editing(Kind kind, const QByteArray& document)
        : kind(kind), path(writeFile(dir, QStringLiteral("e.pdf"), document)), f(path, 600, 500)
    {
        page.reset(f.doc->get_Pages()->Item(0));
        f.events.handler = [this](IViewerEvent* e) {
            if (e->get_Type() == SX::viewer_event_text_editor) {
                auto* te = static_cast<IViewerEvent_TextEditor*>(e);
                const int k = te->get_EditorEvent();
                if (k >= SX::viewer_text_editor_insert)
                    log << record(te);
                else
                    focus << k;
                if (cancel.contains(k))
                    e->Cancel();
            } else if (e->get_Type() == SX::viewer_event_tool_activity) {
                tools << static_cast<IViewerEvent_ToolActivity*>(e)->get_ToolState()->get_Activity();
            }
        };
        if (kind == FreeText) {
            f.viewer->set_ToolMode(tool_mode_free_text);
            auto* ft = static_cast<IToolStateFreeText*>(f.viewer->get_ToolState());
            annot.reset(page->get_Annots()->Item(0));
            ft->set_FreeText(static_cast<SX::PDF::IFreeText*>(annot.get()));
            editor = ft->get_TextEditor();
        } else {
            f.viewer->set_ToolMode(tool_mode_page_content);
            pc = static_cast<IToolStatePageContent*>(f.viewer->get_ToolState());
            pc->set_Page(0);
            SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
            SX::Content::IRichText* line = nullptr;
            for (unsigned i = 0; i < objects->get_Count(); ++i)
                if (objects->Item(i)->get_RichType() == SX::rich_type_text)
                    line = static_cast<SX::Content::IRichText*>(objects->Item(i));
            editContent(line);
        }
        log.clear();
        focus.clear();
        tools.clear();
    }
    // Selects the text object alone and edits it; the records start empty.
    void editContent(SX::Content::IRichText* object)
    {
        rich = object;
        trunk.reset(rich->GetTrunk());
        pc->ClearSelection(false);
        pc->SetObjectSel(trunk.get(), true, true);
        pc->set_Mode(tool_pc_mode_edit_text);
        editor = pc->get_TextEditor();
        log.clear();
        focus.clear();
        tools.clear();
    }
    ~Editing() { f.events.handler = nullptr; }
    // What the document holds as the edited text.
    QString stored()
    {
        if (kind == FreeText)
            return text(annot->get_Description()).replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        return text(rich->get_Text());
    }
    void key(int vk, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWindow* w = f.host.windowHandle();
        if (mods & Qt::ControlModifier)
            QTest::keyPress(w, Qt::Key_Control, mods);
        if (mods & Qt::ShiftModifier)
            QTest::keyPress(w, Qt::Key_Shift, mods);
        f.send(WM_KEYDOWN, WPARAM(vk), 1);
        f.send(WM_KEYUP, WPARAM(vk), 1);
        if (mods & Qt::ShiftModifier)
            QTest::keyRelease(w, Qt::Key_Shift, mods & ~Qt::ShiftModifier);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
    }
    void type(const QString& s)
    {
        for (QChar c : s)
            f.send(WM_CHAR, WPARAM(c.unicode()), 1);
    }
    // Tokens: "c:text" types, "i:text" and "r:" insert and remove through the editor, keys by
    // name with "S+" (Shift) and "C+" (Ctrl) in front.
    void act(const QString& token)
    {
        if (token.startsWith(QLatin1String("c:"))) {
            type(token.mid(2));
            return;
        }
        if (token.startsWith(QLatin1String("i:"))) {
            editor->Insert(token.mid(2).toStdWString().c_str());
            return;
        }
        if (token == QLatin1String("r:")) {
            editor->Remove();
            return;
        }
        Qt::KeyboardModifiers mods;
        const int vk = KeyTokens::parse(token, &mods);
        QVERIFY2(vk, qPrintable(token));
        key(vk, mods);
    }
    QPoint viewPoint(QPointF pagePoint)
    {
        SX::sx_point p{pagePoint.x(), pagePoint.y()};
        f.canvas()->PageToCanvas(0, &p);
        return QPoint(int(std::lround(p.x)) - f.canvas()->get_HorzOffset(), int(std::lround(p.y)) - f.canvas()->get_VertOffset());
    }
    void click(QPoint v)
    {
        f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.x(), v.y()));
        f.send(WM_LBUTTONUP, 0, MAKELPARAM(v.x(), v.y()));
    }
    // Clicks as the window reports them: a press, then a double click, then a plain press.
    void clicks(QPoint v, int count)
    {
        for (int i = 0; i < count; ++i) {
            f.send(i == 1 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.x(), v.y()));
            f.send(WM_LBUTTONUP, 0, MAKELPARAM(v.x(), v.y()));
        }
    }
    // Edits a text object made by the program instead of the page's line (content only).
    void editMadeText(const wchar_t* s)
    {
        SX::Content::IRichText* made = page->GetRichContent(0)->get_ObjectFactory()->CreateText();
        made->InsertText(0, s, 0);
        made->set_Matrix(SX::sx_matrix{1, 0, 0, 1, 40, 120});
        editContent(made);
        made->Release();
    }
    // Caret stops, page space: top and bottom of each position.
    QVector<QLineF> stops(QVector<int>* lines = nullptr)
    {
        QVector<double> v(5 * 256);
        const int n = pdfcoreTestEditorStops(editor, v.data(), 256);
        QVector<QLineF> out;
        for (int i = 0; i < n && i < 256; ++i) {
            out << QLineF(v[5 * i], v[5 * i + 1], v[5 * i + 2], v[5 * i + 3]);
            if (lines)
                *lines << int(v[5 * i + 4]);
        }
        return out;
    }

    Kind kind;
    QTemporaryDir dir;
    QString path;
    Fixture f;
    Ref<SX::PDF::IPage> page;
    Ref<SX::PDF::IAnnot> annot;
    Ref<SX::Content::IObjectTrunk> trunk;
    SX::Content::IRichText* rich = nullptr;
    IToolStatePageContent* pc = nullptr;
    IRichTextEditor* editor = nullptr;
    QStringList log;
    QList<int> focus;
    QList<int> tools;
    QList<int> cancel;
};

class TextEditorsTest : public QObject {
    Q_OBJECT

private slots:
    void keySequences_data();
    void keySequences();
    void upDownByLayoutLines_data();
    void upDownByLayoutLines();
    void upDownKeepTheColumn_data();
    void upDownKeepTheColumn();
    void clicksSelectWordAndLine_data();
    void clicksSelectWordAndLine();
    void selectionCoversWrappedLineEnd();
    void caretBlinks();
    void focusReturnsWithTheWindow();
    void programUndoWhileEditing();
    void focusAndEnd();
    void placeholderSelectedAfterTheStart();
    void programChangesRaiseNoEdits();
    void programInsertsInsteadOfTheEditor();
    void handlerWritesDuringTheAnnouncement_data();
    void handlerWritesDuringTheAnnouncement();
    void caretFollowsRotatedAppearance_data();
    void caretFollowsRotatedAppearance();
    void pressPlacesCaret_data();
    void pressPlacesCaret();
    void freeTextPressOutsideKeepsEditing();
    void contentPressOutsideEndsEditing();
    void clipboardCutAndPaste_data();
    void clipboardCutAndPaste();
    void createOnClick();
    void trackerMovesFreeText();
    void richTextStyleShowsAtOnce();
    void cancelledKeyDropsItsCharacter();
    void editedObjectShownBeforeTiles();
    void unicodeTyping_data();
    void unicodeTyping();
    void rightToLeftCarets_data();
    void rightToLeftCarets();
    void pageTextScripts_data();
    void pageTextScripts();
    void readLineEditedDrawsAsTyped_data();
    void readLineEditedDrawsAsTyped();
};

// Rows run on both editors: the events (kind, text before, caret, selection; 6 shows the state
// after the move) and the text at the end.
void TextEditorsTest::keySequences_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QList<int>>("cancel");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("result");
    const QString t = QStringLiteral("Hello world");
    struct Row {
        const char* name;
        const char* actions;
        QList<int> cancel;
        QStringList events;
        QString result;
    };
    const QList<Row> rows = {
        {"type", "c:!", {}, {"3+!|Hello world|11|11-11", "6|Hello world!|12|12-12"}, "Hello world!"},
        {"home, type", "HOME c:X", {}, {"6|Hello world|0|0-0", "3+X|Hello world|0|0-0", "6|XHello world|1|1-1"}, "XHello world"},
        {"type over a word", "C+S+LEFT c:Z", {},
         {"6|Hello world|6|6-11", "3+Z|Hello world|6|6-11", "4|Hello world|6|6-11", "6|Hello Z|7|7-7"}, "Hello Z"},
        {"backspace over a selection", "S+LEFT S+LEFT BACK", {},
         {"6|Hello world|10|10-11", "6|Hello world|9|9-11", "4|Hello world|9|9-11", "6|Hello wor|9|9-9"}, "Hello wor"},
        {"backspace", "BACK", {}, {"5|Hello world|11|11-11", "6|Hello worl|10|10-10"}, "Hello worl"},
        {"backspace at the start", "HOME BACK", {}, {"6|Hello world|0|0-0"}, t},
        {"delete at the end", "DEL", {}, {}, t},
        {"delete", "HOME DEL", {}, {"6|Hello world|0|0-0", "4|Hello world|0|0-0", "6|ello world|0|0-0"}, "ello world"},
        {"delete a selection", "HOME S+RIGHT S+RIGHT DEL", {},
         {"6|Hello world|0|0-0", "6|Hello world|1|0-1", "6|Hello world|2|0-2", "4|Hello world|2|0-2", "6|llo world|0|0-0"},
         "llo world"},
        {"enter", "RET", {}, {"3+^|Hello world|11|11-11", "6|Hello world^|12|12-12"}, "Hello world\r"},
        {"select all, type", "C+A c:Q", {},
         {"6|Hello world|11|0-11", "3+Q|Hello world|11|0-11", "4|Hello world|11|0-11", "6|Q|1|1-1"}, "Q"},
        {"cancelled insert", "c:!", {3}, {"3+!|Hello world|11|11-11"}, t},
        {"cancelled removal of the replaced selection", "C+A c:x", {4},
         {"6|Hello world|11|0-11", "3+x|Hello world|11|0-11", "4|Hello world|11|0-11", "6|xHello world|1|1-1"},
         "xHello world"},
        {"cancelled backspace", "BACK", {5}, {"5|Hello world|11|11-11"}, t},
        {"cancelled delete", "HOME DEL", {4}, {"6|Hello world|0|0-0", "4|Hello world|0|0-0"}, t},
        {"words", "C+LEFT C+LEFT C+RIGHT", {}, {"6|Hello world|6|6-6", "6|Hello world|0|0-0", "6|Hello world|6|6-6"}, t},
        {"left ends a selection", "S+LEFT S+LEFT LEFT", {},
         {"6|Hello world|10|10-11", "6|Hello world|9|9-11", "6|Hello world|9|9-9"}, t},
        {"end, shift home", "HOME END S+HOME", {}, {"6|Hello world|0|0-0", "6|Hello world|11|11-11", "6|Hello world|0|0-11"}, t},
        {"ctrl+enter is the program's", "C+RET", {}, {}, t},
        {"cancelled insert over a selection raises no removal", "C+A c:x", {3},
         {"6|Hello world|11|0-11", "3+x|Hello world|11|0-11"}, t},
        {"cancelled backspace over a selection", "S+LEFT BACK", {4}, {"6|Hello world|10|10-11", "4|Hello world|10|10-11"}, t},
        {"insert through the editor", "HOME i:ab", {}, {"6|Hello world|0|0-0", "3+ab|Hello world|0|0-0", "6|abHello world|2|2-2"},
         "abHello world"},
        {"remove through the editor", "HOME r:", {}, {"6|Hello world|0|0-0", "4|Hello world|0|0-0", "6|ello world|0|0-0"},
         "ello world"},
        {"remove through the editor at the end", "r:", {}, {}, t},
    };
    for (int kind : {FreeText, ContentText})
        for (const Row& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind == FreeText ? "free text" : "content", r.name)))
                << kind << QString::fromLatin1(r.actions) << r.cancel << r.events << r.result;
}

void TextEditorsTest::keySequences()
{
    QFETCH(int, kind);
    QFETCH(QString, actions);
    QFETCH(QList<int>, cancel);
    QFETCH(QStringList, events);
    QFETCH(QString, result);
    Editing e{Kind(kind)};
    QVERIFY(e.editor);
    e.cancel = cancel;
    EventLog docEvents;
    e.f.doc->set_EventSink(&docEvents);
    SX::sx_rect rectBefore{};
    if (kind == FreeText)
        e.annot->get_Rect(&rectBefore);
    for (const QString& token : actions.split(QLatin1Char(' '))) {
        e.act(token);
        // The document holds the editor's text after every step.
        QCOMPARE(e.stored(), text(e.editor->get_Text()));
    }
    e.f.doc->set_EventSink(nullptr);
    QCOMPARE(e.log, events);
    QCOMPARE(text(e.editor->get_Text()), result);
    // Each applied change (a caret event right after an edit event) modified the document; the
    // content's page was rewritten for each.
    int changes = 0;
    for (int i = 1; i < events.size(); ++i)
        changes += events[i].startsWith(QLatin1Char('6')) && !events[i - 1].startsWith(QLatin1Char('6'));
    const int modified = docEvents.types.count(SX::doc_event_mod_doc);
    QVERIFY2(changes ? modified >= changes : modified == 0, qPrintable(QString::number(modified)));
    if (kind == ContentText)
        QVERIFY(docEvents.types.count(SX::doc_event_upd_rc_page) >= changes);
    if (kind == FreeText) {
        // Typing leaves the rectangle to the program.
        SX::sx_rect rectAfter;
        e.annot->get_Rect(&rectAfter);
        QCOMPARE(QRectF(rectAfter.x, rectAfter.y, rectAfter.width, rectAfter.height),
                 QRectF(rectBefore.x, rectBefore.y, rectBefore.width, rectBefore.height));
    }
    if (kind == ContentText && !result.contains(QLatin1Char('\r'))) {
        // The rewritten content reads back as the edited line.
        const QString saved = e.dir.filePath(QStringLiteral("saved.pdf"));
        saveChecked(e.f.doc.get(), saved);
        QCOMPARE(savedLines(saved), QStringList({result}));
    }
    if (kind == FreeText)   // and raised 41
        QCOMPARE(int(e.tools.count(SX::sx_tool_free_text_change_text)), changes);
}

void TextEditorsTest::upDownByLayoutLines_data()
{
    pressPlacesCaret_data();
}

void TextEditorsTest::upDownByLayoutLines()
{
    QFETCH(int, kind);
    Editing e(Kind(kind), QStringLiteral("ab\rcdef"));
    if (kind == ContentText)
        e.editMadeText(L"ab\rcdef");   // of two lines
    QCOMPARE(e.editor->get_Caret(), 7u);
    for (const char* k : {"UP", "DOWN", "HOME", "END", "S+UP"})
        e.act(QString::fromLatin1(k));
    QCOMPARE(e.log, QStringList({"6|ab^cdef|2|2-2", "6|ab^cdef|7|7-7", "6|ab^cdef|3|3-3", "6|ab^cdef|7|7-7", "6|ab^cdef|2|2-7"}));
}

// A new typewriter: the handler selects its placeholder at the second caret report after the
// start, so the first key replaces it.
void TextEditorsTest::placeholderSelectedAfterTheStart()
{
    Editing e(FreeText, QStringLiteral("Type text here"));
    auto* ft = static_cast<IToolStateFreeText*>(e.f.viewer->get_ToolState());
    ft->set_FreeText(nullptr);
    int carets = 0;
    e.f.events.handler = [&](IViewerEvent* ev) {
        if (ev->get_Type() != SX::viewer_event_text_editor ||
            static_cast<IViewerEvent_TextEditor*>(ev)->get_EditorEvent() != SX::viewer_text_editor_caret || ++carets != 2)
            return;
        QTimer::singleShot(0, [ft] {
            IRichTextEditor* ed = ft->get_TextEditor();
            ed->SetSelection(0, ed->get_Length());
        });
    };
    ft->set_FreeText(static_cast<SX::PDF::IFreeText*>(e.annot.get()));
    QTRY_COMPARE(ft->get_TextEditor()->get_SelStart(), 0u);
    QCOMPARE(ft->get_TextEditor()->get_SelEnd(), 14u);
    e.f.send(WM_CHAR, 'a', 1);
    QCOMPARE(e.stored(), QStringLiteral("a"));
}

void TextEditorsTest::focusAndEnd()
{
    {
        Editing e(FreeText);
        auto* ft = static_cast<IToolStateFreeText*>(e.f.viewer->get_ToolState());
        QCOMPARE(e.editor->get_Caret(), 11u);
        e.f.send(WM_KILLFOCUS, 0, 0);
        e.f.send(WM_SETFOCUS, 0, 0);
        QCOMPARE(e.focus, QList<int>({2, 1}));
        ft->set_FreeText(nullptr);
        QCOMPARE(e.focus, QList<int>({2, 1, 2}));
        QVERIFY(!ft->get_TextEditor());
        QCOMPARE(thrownCode([&] { e.editor->set_Caret(0); }), int(SX::SxErrorInvalidUse));
        // A mode change ends editing too.
        ft->set_FreeText(static_cast<SX::PDF::IFreeText*>(e.annot.get()));
        e.f.viewer->set_ToolMode(tool_mode_annot);
        QCOMPARE(e.focus, QList<int>({2, 1, 2, 1, 2}));
    }
    Editing e(ContentText);
    e.focus.clear();
    e.tools.clear();
    e.pc->set_Mode(tool_pc_mode_select);
    QCOMPARE(e.focus, QList<int>({2}));
    QCOMPARE(e.tools, QList<int>({SX::sx_tool_pc_deact_text}));
    QVERIFY(!e.pc->get_TextEditor());
    e.tools.clear();
    e.pc->set_Mode(tool_pc_mode_edit_text);
    QCOMPARE(e.tools, QList<int>({SX::sx_tool_pc_act_text}));
    QCOMPARE(e.focus, QList<int>({2, 1}));
    e.tools.clear();
    e.pc->ClearSelection(false);
    QCOMPARE(e.tools.mid(0, 1), QList<int>({SX::sx_tool_pc_deact_text}));
    QCOMPARE(thrownCode([&] { e.pc->set_Mode(tool_pc_mode_edit_text); }), int(SX::SxErrorInvalidUse));
    e.pc->SetObjectSel(e.trunk.get(), true, true);
    e.pc->set_Mode(tool_pc_mode_edit_text);
    e.tools.clear();
    e.pc->ResetTool();
    QCOMPARE(e.tools.mid(0, 1), QList<int>({SX::sx_tool_pc_deact_text}));
    // Detaching the document ends editing as well.
    e.pc->SetObjectSel(e.trunk.get(), true, true);
    e.pc->set_Mode(tool_pc_mode_edit_text);
    e.focus.clear();
    e.f.viewer->DetachDocument();
    QCOMPARE(e.focus, QList<int>({2}));
    QVERIFY(!e.pc->get_TextEditor());
}

void TextEditorsTest::programChangesRaiseNoEdits()
{
    for (Kind kind : {FreeText, ContentText}) {
        Editing e(kind);
        e.editor->set_Caret(3);
        e.editor->SetSelection(1, 4);
        QCOMPARE(e.editor->get_SelStart(), 1u);
        QCOMPARE(e.editor->get_Caret(), 4u);
        e.editor->SetCaretAndSelection(2, 2, 5);
        QCOMPARE(e.editor->get_Caret(), 2u);
        QCOMPARE(e.editor->get_SelEnd(), 5u);
        e.editor->set_Caret(99);
        QCOMPARE(e.editor->get_Caret(), 11u);
        // The program changes the text itself (an undo): the editor follows it.
        if (kind == FreeText)
            e.annot->set_Description(L"Undone");
        else
            e.rich->RemoveText(0, 6);
        e.editor->Refresh();
        QCOMPARE(text(e.editor->get_Text()), e.stored());
        if (kind == FreeText)
            QCOMPARE(text(Ref<SX::XHTML::IRichText>(e.editor->get_RichText())->get_Text()), QStringLiteral("Undone"));
        QVERIFY(e.editor->get_Caret() <= e.editor->get_Length());
        for (const QString& s : e.log)
            QVERIFY2(s.startsWith(QLatin1Char('6')), qPrintable(s));
        QCOMPARE(e.log.size(), 4);
    }
}

// The font-substitution path: the program cancels the insert, inserts with a style of its own,
// then brings the editor up to date.
void TextEditorsTest::programInsertsInsteadOfTheEditor()
{
    Editing e(ContentText);
    e.act(QStringLiteral("HOME"));
    auto inner = e.f.events.handler;
    e.f.events.handler = [&](IViewerEvent* ev) {
        inner(ev);
        if (ev->get_Type() != SX::viewer_event_text_editor ||
            static_cast<IViewerEvent_TextEditor*>(ev)->get_EditorEvent() != SX::viewer_text_editor_insert)
            return;
        ev->Cancel();
        auto* te = static_cast<IViewerEvent_TextEditor*>(ev);
        const unsigned at = te->get_Editor()->get_SelStart();
        const std::wstring s = te->get_InsertedText();
        e.rich->InsertStyledText(s.c_str(), e.rich->GetStyle(0), at);
        te->get_Editor()->Refresh();
        const unsigned to = at + unsigned(s.size());
        te->get_Editor()->SetCaretAndSelection(to, to, to);
    };
    e.type(QStringLiteral("ab"));
    QCOMPARE(e.stored(), QStringLiteral("abHello world"));
    QCOMPARE(e.log, QStringList({"6|Hello world|0|0-0", "3+a|Hello world|0|0-0", "6|aHello world|1|1-1",
                                 "3+b|aHello world|1|1-1", "6|abHello world|2|2-2"}));
    e.f.events.handler = inner;
}

// The program records an edit while it is announced and writes its own idea of the result into the
// free text (for a new typewriter the placeholder still in it): the announced change is made once,
// to the text it was announced on.
void TextEditorsTest::handlerWritesDuringTheAnnouncement_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("result");
    QTest::newRow("typing: the same result") << QStringList{"END", "c:!"} << "same" << "Hello world!";
    QTest::newRow("typing over a selection, placeholder left in") << QStringList{"C+A", "c:x"} << "insert only" << "x";
    // The handler writes the whole replacement: the change still covers the selection announced.
    QTest::newRow("typing over all") << QStringList{"C+A", "c:x"} << "same" << "x";
    QTest::newRow("typing over the end") << QStringList{"END", "S+LEFT", "S+LEFT", "c:x"} << "same" << "Hello worx";
    QTest::newRow("typing over the start") << QStringList{"HOME", "S+RIGHT", "c:x"} << "same" << "xello world";
    QTest::newRow("backspace") << QStringList{"END", "BACK"} << "same" << "Hello worl";
    QTest::newRow("backspace over a selection") << QStringList{"END", "S+LEFT", "S+LEFT", "BACK"} << "same" << "Hello wor";
    QTest::newRow("delete") << QStringList{"HOME", "DEL"} << "same" << "ello world";
}

void TextEditorsTest::handlerWritesDuringTheAnnouncement()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, written);
    QFETCH(QString, result);
    Editing e(FreeText);
    auto inner = e.f.events.handler;
    e.f.events.handler = [&](IViewerEvent* ev) {
        inner(ev);
        if (ev->get_Type() != SX::viewer_event_text_editor)
            return;
        auto* te = static_cast<IViewerEvent_TextEditor*>(ev);
        IRichTextEditor* ed = te->get_Editor();
        QString now = text(ed->get_Text());
        const int a = int(ed->get_SelStart()), b = int(ed->get_SelEnd()), caret = int(ed->get_Caret());
        switch (te->get_EditorEvent()) {
        case SX::viewer_text_editor_insert:
            if (written == QLatin1String("insert only"))
                now.insert(a, QString::fromWCharArray(te->get_InsertedText()));
            else
                now.replace(a, b - a, QString::fromWCharArray(te->get_InsertedText()));
            break;
        case SX::viewer_text_editor_remove: now.remove(a, a != b ? b - a : 1); break;
        case SX::viewer_text_editor_remove_back: now.remove(caret - 1, 1); break;
        default: return;
        }
        e.annot->set_Description(now.toStdWString().c_str());
    };
    for (const QString& a : actions)
        e.act(a);
    QCOMPARE(e.stored(), result);
    QCOMPARE(text(e.editor->get_Text()), result);
    e.f.events.handler = inner;
}

void TextEditorsTest::caretFollowsRotatedAppearance_data()
{
    QTest::addColumn<int>("rotate");
    for (int r : {0, 90, 180, 270})
        QTest::newRow(qPrintable(QString::number(r))) << r;
}

// Each caret stop lies on the leading edge of its glyph as the appearance draws it.
void TextEditorsTest::caretFollowsRotatedAppearance()
{
    QFETCH(int, rotate);
    Editing e(FreeText, QStringLiteral("Hello WAV"), rotate);
    const QVector<QLineF> stops = e.stops();
    QCOMPARE(stops.size(), 10);
    QVector<double> quads(4 * 64);
    QVector<wchar_t> chars(64);
    const int n = pdfcoreTestEditorPageChars(e.editor, quads.data(), chars.data(), 64);
    // The page's own line comes after or before the free text's; find "Hello WAV".
    int at = -1;
    for (int i = 0; i + 9 <= n; ++i)
        if (QString::fromWCharArray(chars.data() + i, 9) == QLatin1String("Hello WAV"))
            at = i;
    QVERIFY(at >= 0);
    for (int i = 0; i < 9; ++i) {
        const QLineF caret = stops[i];
        const QPointF ul(quads[4 * (at + i)], quads[4 * (at + i) + 1]), ll(quads[4 * (at + i) + 2], quads[4 * (at + i) + 3]);
        // Distance of both quad corners from the caret's line.
        const QPointF d = caret.p2() - caret.p1();
        const double len = std::hypot(d.x(), d.y());
        QVERIFY(len > 5);
        for (QPointF q : {ul, ll}) {
            const double dist = std::abs((q.x() - caret.x1()) * d.y() - (q.y() - caret.y1()) * d.x()) / len;
            QVERIFY2(dist < 0.6, qPrintable(QStringLiteral("char %1 off by %2").arg(i).arg(dist)));
        }
        // The caret runs along the glyph's up direction.
        const QPointF g = ul - ll;
        QVERIFY(std::abs(g.x() * d.y() - g.y() * d.x()) / (std::hypot(g.x(), g.y()) * len) < 0.05);
    }
}

void TextEditorsTest::pressPlacesCaret_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("free text") << int(FreeText);
    QTest::newRow("content") << int(ContentText);
}

void TextEditorsTest::pressPlacesCaret()
{
    QFETCH(int, kind);
    Editing e{Kind(kind)};
    const QVector<QLineF> s = e.stops();
    QCOMPARE(s.size(), 12);
    // Just right of the stop before 'o' (position 4), half way down the caret.
    const QPointF target = s[4].center() + (s[5].center() - s[4].center()) * 0.2;
    e.click(e.viewPoint(target));
    QCOMPARE(e.editor->get_Caret(), 4u);
    QCOMPARE(e.log, QStringList({"6|Hello world|4|4-4"}));
    QVERIFY(e.editor == (kind == FreeText ? static_cast<IToolStateFreeText*>(e.f.viewer->get_ToolState())->get_TextEditor()
                                          : e.pc->get_TextEditor()));
}

// Outside the edited free text a press is the program's: editing goes on until it ends it.
void TextEditorsTest::freeTextPressOutsideKeepsEditing()
{
    Editing e(FreeText);
    auto* ft = static_cast<IToolStateFreeText*>(e.f.viewer->get_ToolState());
    ft->set_CreateOnClick(false);
    e.click(e.viewPoint(QPointF(280, 190)));
    QCOMPARE(e.tools, QList<int>({SX::sx_tool_start}));
    QVERIFY(e.focus.isEmpty());
    QVERIFY(ft->get_TextEditor() == e.editor);
    e.type(QStringLiteral("!"));
    QCOMPARE(e.stored(), QStringLiteral("Hello world!"));
}

void TextEditorsTest::contentPressOutsideEndsEditing()
{
    Editing e(ContentText);
    e.pc->set_HitTest(SX::ht_sel_objects | SX::ht_sel_in_composite);
    e.click(e.viewPoint(QPointF(250, 180)));
    QCOMPARE(e.focus, QList<int>({2}));
    QCOMPARE(e.tools.mid(0, 1), QList<int>({SX::sx_tool_pc_deact_text}));
    QCOMPARE(e.pc->get_Mode(), int(tool_pc_mode_select));
    // Handled as in select mode: the empty press cleared the selection.
    QCOMPARE(e.pc->get_SelectionCount(), 0u);
}

void TextEditorsTest::clipboardCutAndPaste_data()
{
    pressPlacesCaret_data();
}

void TextEditorsTest::clipboardCutAndPaste()
{
    QFETCH(int, kind);
    Editing e{Kind(kind)};
    ISystemClipboard* clip = e.f.win->get_SystemClipboard();
    QVERIFY(!clip->get_CanCut());
    e.editor->SetSelection(0, 6);
    e.log.clear();
    QVERIFY(clip->get_CanCut());
    QVERIFY(clip->Cut());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello "));
    QCOMPARE(e.log, QStringList({"4|Hello world|6|0-6", "6|world|0|0-0"}));
    QCOMPARE(e.stored(), QStringLiteral("world"));
    e.log.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo "));
    QVERIFY(clip->get_CanPaste());
    QVERIFY(clip->Paste());
    QCOMPARE(e.log, QStringList({"3+one^two |world|0|0-0", "6|one^two world|8|8-8"}));
    QCOMPARE(e.stored(), QStringLiteral("one\rtwo world"));
    // Copy-only (full screen): neither cut nor paste.
    clip->set_Restrictions(SX::clipboard_copy_only);
    e.editor->SetSelection(0, 7);
    QVERIFY(!clip->get_CanCut() && !clip->Cut() && !clip->get_CanPaste() && !clip->Paste());
    QVERIFY(clip->get_CanCopy() && clip->Copy());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    QCOMPARE(e.stored(), QStringLiteral("one\rtwo world"));
}

void TextEditorsTest::createOnClick()
{
    QTemporaryDir dir;
    PdfBuild::Page p;
    p.mediaBox = "0 0 300 200";
    Fixture f(writeFile(dir, QStringLiteral("c.pdf"), PdfBuild::document({p})), 600, 500);
    QList<int> tools, editorEvents;
    f.events.handler = [&](IViewerEvent* ev) {
        if (ev->get_Type() == SX::viewer_event_tool_activity)
            tools << static_cast<IViewerEvent_ToolActivity*>(ev)->get_ToolState()->get_Activity();
        if (ev->get_Type() == SX::viewer_event_text_editor)
            editorEvents << static_cast<IViewerEvent_TextEditor*>(ev)->get_EditorEvent();
    };
    f.viewer->set_ToolMode(tool_mode_free_text);
    auto* ft = static_cast<IToolStateFreeText*>(f.viewer->get_ToolState());
    QVERIFY(ft->get_CreateOnClick());
    tools.clear();
    SX::sx_point at{60, 50};
    f.canvas()->PageToCanvas(0, &at);
    const int x = int(at.x) - f.canvas()->get_HorzOffset(), y = int(at.y) - f.canvas()->get_VertOffset();
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    f.send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    QCOMPARE(tools, QList<int>({SX::sx_tool_change_page, SX::sx_tool_free_text_create}));
    QCOMPARE(editorEvents, QList<int>({SX::viewer_text_editor_get_focus, SX::viewer_text_editor_caret,
                                       SX::viewer_text_editor_caret}));
    Ref<SX::PDF::IFreeText> made(ft->get_FreeText());
    QVERIFY(made);
    f.send(WM_CHAR, 'H', 1);
    f.send(WM_CHAR, 'i', 1);
    QCOMPARE(text(made->get_Description()), QStringLiteral("Hi"));
    QCOMPARE(tools.count(SX::sx_tool_free_text_change_text), 2);
    // Switched off, a press on the page only starts (the program decides).
    ft->set_CreateOnClick(false);
    ft->set_FreeText(nullptr);
    tools.clear();
    f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x + 200, y + 200));
    f.send(WM_LBUTTONUP, 0, MAKELPARAM(x + 200, y + 200));
    QCOMPARE(tools, QList<int>({SX::sx_tool_start}));
    Ref<SX::PDF::IPage> page(f.doc->get_Pages()->Item(0));
    QCOMPARE(page->get_Annots()->get_Count(), 1u);
    f.events.handler = nullptr;
}

void TextEditorsTest::trackerMovesFreeText()
{
    Editing e(FreeText);
    SX::sx_rect before;
    e.annot->get_Rect(&before);
    // The frame's left edge, half way down: page x 20, y 80.
    const QPoint from = e.viewPoint(QPointF(20, 80));
    const double s = e.f.canvas()->get_Zoom() * 96 / 72;
    e.f.send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x(), from.y()));
    e.f.send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x() + 15, from.y() + 10));
    e.f.send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x() + 30, from.y() + 20));
    e.f.send(WM_LBUTTONUP, 0, MAKELPARAM(from.x() + 30, from.y() + 20));
    QCOMPARE(e.tools, QList<int>({SX::sx_tool_free_text_change_shape}));
    SX::sx_rect after;
    e.annot->get_Rect(&after);
    QVERIFY(std::abs(after.x - before.x - 30 / s) < 0.01);
    QVERIFY(std::abs(after.y - before.y + 20 / s) < 0.01);
    QVERIFY(e.log.isEmpty());
    QCOMPARE(text(e.editor->get_Text()), QStringLiteral("Hello world"));
}

void TextEditorsTest::richTextStyleShowsAtOnce()
{
    Editing e(FreeText);
    Ref<SX::XHTML::IRichText> rich(e.editor->get_RichText());
    QVERIFY(rich);
    QCOMPARE(text(rich->get_Text()), QStringLiteral("Hello world"));
    Ref<SX::XHTML::IRichTextStyle> style(rich->get_DefaultStyle());
    style->set_FontSize(20);
    QCOMPARE(static_cast<SX::PDF::IFreeText*>(e.annot.get())->get_TextSize(), 20u);
    // Typing keeps the style and the editor's rich text follows the text.
    e.type(QStringLiteral("!"));
    QCOMPARE(static_cast<SX::PDF::IFreeText*>(e.annot.get())->get_TextSize(), 20u);
    QCOMPARE(text(rich->get_Text()), QStringLiteral("Hello world!"));
    // Caret stops come from the new size: the line is taller.
    const QVector<QLineF> stops = e.stops();
    QVERIFY(stops.first().length() > 20);
    QVERIFY(Ref<SX::PDF::IAnnot>(e.editor->get_ContainerAnnot()).get() == e.annot.get());
}

void TextEditorsTest::cancelledKeyDropsItsCharacter()
{
    Editing e(ContentText);
    auto inner = e.f.events.handler;
    e.f.events.handler = [&](IViewerEvent* ev) {
        if (ev->get_Type() == SX::viewer_event_keyboard_activity &&
            static_cast<IViewerEvent_KeyboardActivity*>(ev)->get_KeyCode() == 'X') {
            ev->set_Handled(true);
            ev->Cancel();
        }
        inner(ev);
    };
    e.f.send(WM_KEYDOWN, 'X', 1);
    e.f.send(WM_CHAR, 'x', 1);
    e.f.send(WM_KEYDOWN, 'Y', 1);
    e.f.send(WM_CHAR, 'y', 1);
    QCOMPARE(e.stored(), QStringLiteral("Hello worldy"));
    // Keys the editor uses do not scroll the viewer.
    e.f.events.seen.clear();
    e.key(VK_LEFT);
    e.key(VK_DOWN);
    QVERIFY(!e.f.events.types().contains(SX::viewer_event_scroll_canvas));
    // Ctrl+Enter: the program cancels it and ends editing from its handler; no line break.
    e.f.events.handler = [&](IViewerEvent* ev) {
        inner(ev);
        if (ev->get_Type() != SX::viewer_event_keyboard_activity)
            return;
        auto* k = static_cast<IViewerEvent_KeyboardActivity*>(ev);
        if (k->get_KeyCode() == VK_RETURN && k->get_Pressed() && k->get_Ctrl()) {
            ev->Cancel();
            e.pc->set_Mode(tool_pc_mode_select);
        }
    };
    e.focus.clear();
    e.log.clear();
    e.key(VK_RETURN, Qt::ControlModifier);
    e.f.send(WM_CHAR, 0x0A, 1);
    QCOMPARE(e.focus, QList<int>({2}));
    QVERIFY(e.log.isEmpty());
    QVERIFY(!e.pc->get_TextEditor());
    QCOMPARE(e.stored(), QStringLiteral("Hello worldy"));
    e.f.events.handler = inner;
}

// Right after a change the window shows it, before any tile of the new state is rendered.
void TextEditorsTest::editedObjectShownBeforeTiles()
{
    Editing e(FreeText);
    e.f.settled();
    e.act(QStringLiteral("C+A"));
    e.type(QStringLiteral("WWWW"));
    const QImage now = e.f.grab();
    const QImage done = e.f.settled();
    if (qEnvironmentVariableIsSet("EDITOR_DUMP")) {
        now.save(QStringLiteral("/tmp/edtmp/now.png"));
        done.save(QStringLiteral("/tmp/edtmp/done.png"));
    }
    const QRect area(e.viewPoint(QPointF(20, 40)), e.viewPoint(QPointF(240, 120)));
    int differ = 0, dark = 0;
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) {
            const QRgb a = now.pixel(x, y), b = done.pixel(x, y);
            differ += std::abs(qGray(a) - qGray(b)) > 64;
            dark += qGray(a) < 128;
        }
    QVERIFY2(differ < area.width() * area.height() / 100, qPrintable(QString::number(differ)));
    QVERIFY(dark > 50);
}

void TextEditorsTest::unicodeTyping_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    for (int kind : {FreeText, ContentText}) {
        const char* k = kind == FreeText ? "free text" : "content";
        QTest::newRow(qPrintable(QStringLiteral("%1, Polish").arg(k))) << kind << QStringLiteral("Zażółć gęślą jaźń");
        QTest::newRow(qPrintable(QStringLiteral("%1, CJK").arg(k))) << kind << QStringLiteral("漢字テスト");
    }
}

// Typed characters beyond the fonts of the object render (the page's text has them) and survive
// a save and a new reading of the file.
void TextEditorsTest::unicodeTyping()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QString saved;
    QTemporaryDir out;
    {
        Editing e{Kind(kind)};
        e.act(QStringLiteral("C+A"));
        e.type(typed);
        QCOMPARE(e.stored(), typed);
        QVector<double> quads(4 * 128);
        QVector<wchar_t> chars(128);
        const int n = pdfcoreTestEditorPageChars(e.editor, quads.data(), chars.data(), 128);
        saved = out.filePath(QStringLiteral("saved.pdf"));
        saveChecked(e.f.doc.get(), saved);
        QVERIFY2(QString::fromWCharArray(chars.data(), std::min(n, 128)).remove(QLatin1Char(' ')).contains(QString(typed).remove(QLatin1Char(' '))),
                 qPrintable(QString::fromWCharArray(chars.data(), std::min(n, 128))));
    }
    if (kind == FreeText) {
        Ref<SX::PDF::IDocument> doc(open(saved));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        Ref<SX::PDF::IAnnot> a(page->get_Annots()->Item(0));
        QCOMPARE(text(a->get_Description()), typed);
        return;
    }
    const QStringList lines = savedLines(saved);
    QVERIFY2(lines.join(QString()).remove(QLatin1Char(' ')) == QString(typed).remove(QLatin1Char(' ')), qPrintable(lines.join('|')));
}

void TextEditorsTest::rightToLeftCarets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("made"); // content: a text object made by the program, else the page's line
    QTest::addColumn<QString>("typed");
    // From each caret stop to the next: '>' right, '<' left.
    QTest::addColumn<QString>("moves");
    QTest::addColumn<bool>("saved"); // content: the line typed, saved and read again before the stops are taken
    const struct {
        int kind;
        bool made, saved;
        const char* name;
    } targets[] = {{FreeText, false, false, "free text, "},
                   {ContentText, false, false, "page line, "},
                   {ContentText, true, false, "made text, "},
                   {ContentText, false, true, "saved line, "}};
    for (const auto& t : targets) {
        const QString k = QString::fromLatin1(t.name);
        QTest::newRow(qPrintable(k + "arabic")) << t.kind << t.made << QStringLiteral("سلام") << QStringLiteral("<<<<")
                                               << t.saved;
        QTest::newRow(qPrintable(k + "hebrew between latin words"))
            << t.kind << t.made << QStringLiteral("ab שלום cd") << QStringLiteral(">>><<<>>>>") << t.saved;
        QTest::newRow(qPrintable(k + "arabic with digits"))
            << t.kind << t.made << QStringLiteral("باب 12") << QStringLiteral("<<<<>>") << t.saved;
    }
}

// The caret stops of right-to-left text run right to left, each at its character's edge.
void TextEditorsTest::rightToLeftCarets()
{
    QFETCH(int, kind);
    QFETCH(bool, made);
    QFETCH(QString, typed);
    QFETCH(QString, moves);
    QFETCH(bool, saved);
    Editing typing{Kind(kind)};
    if (made)
        typing.editMadeText(L"");
    else
        typing.act(QStringLiteral("C+A"));
    typing.type(typed);
    QCOMPARE(typing.stored(), typed);
    std::unique_ptr<Editing> reread;
    if (saved) {
        const QString file = typing.dir.filePath(QStringLiteral("saved.pdf"));
        saveChecked(typing.f.doc.get(), file);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        reread = std::make_unique<Editing>(Kind(kind), in.readAll());
        QCOMPARE(reread->stored(), typed);
    }
    Editing& e = reread ? *reread : typing;
    const QVector<QLineF> s = e.stops();
    QCOMPARE(s.size(), typed.size() + 1);
    QString seen;
    for (int i = 0; i + 1 < s.size(); ++i)
        seen += s[i + 1].x1() > s[i].x1() + 0.5 ? QLatin1Char('>') : s[i + 1].x1() < s[i].x1() - 0.5 ? QLatin1Char('<') : QLatin1Char('=');
    QCOMPARE(seen, moves);
}

void TextEditorsTest::pageTextScripts_data()
{
    // A text object made by the program, else the page's own line with its text replaced.
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("typed");
    // An installed family to draw with (made objects): the line is then compared with another
    // shaping program's.
    QTest::addColumn<QString>("family");
    const struct {
        const char* name;
        const wchar_t* typed;
        const char* family;
    } rows[] = {
        {"arabic", L"مرحبا بالعالم", "Noto Sans Arabic"},
        {"arabic ligature and marks", L"لا السَّلامُ عليكم", "Noto Sans Arabic"},
        {"hebrew", L"שלום עולם", "Noto Sans Hebrew"},
        {"hebrew with digits", L"שנת 2026 טובה", ""},
        {"devanagari", L"नमस्ते दुनिया", "Noto Sans Devanagari"},
        {"thai", L"สวัสดีชาวโลก", "Noto Sans Thai"},
        {"arabic in a latin sentence", L"The word سلام means peace 42", ""},
    };
    for (const auto& r : rows)
        QTest::newRow(qPrintable(QStringLiteral("made, %1").arg(r.name)))
            << true << QString::fromWCharArray(r.typed) << QString::fromLatin1(r.family);
    for (int k : {0, 1, 6})
        QTest::newRow(qPrintable(QStringLiteral("page line, %1").arg(rows[k].name)))
            << false << QString::fromWCharArray(rows[k].typed) << QString();
}

// Page text typed in any script is drawn shaped, by embedded subsets, extracts as typed and reads
// back as typed.
void TextEditorsTest::pageTextScripts()
{
    QFETCH(bool, made);
    QFETCH(QString, typed);
    QFETCH(QString, family);
    if (!haveTool(QStringLiteral("pdffonts")) || !haveTool(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils missing");
    QTemporaryDir out;
    const QString saved = out.filePath(QStringLiteral("saved.pdf"));
    {
        // The page holds only the typed text: the reader takes the page's main direction from
        // the letters it finds there.
        Editing e(ContentText);
        Ref<SX::PDF::IAnnot> note(e.page->get_Annots()->Item(0));
        e.page->get_Annots()->Remove(note.get());
        if (made) {
            SX::Content::IRichObjectCollection* objects = e.page->GetRichContent(0)->get_Objects();
            for (unsigned i = objects->get_Count(); i-- > 0;)
                if (objects->Item(i)->get_RichType() == SX::rich_type_text)
                    objects->Remove(i);
            e.editMadeText(L"");
            const double size = 12;
            if (!family.isEmpty())
                e.rich->get_DefaultStyle()->SetFont(wide(family).c_str(), &size, 400, false, 5);
        } else {
            e.act(QStringLiteral("C+A"));
        }
        e.type(typed);
        QCOMPARE(e.stored(), typed);
        saveChecked(e.f.doc.get(), saved);
    }
    using PdfTools::letters;
    QCOMPARE(letters(PdfTools::pageTexts(saved).value(0)), letters(typed));
    const QMap<QString, QString> fonts = PdfTools::pageFonts(saved, 1);
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it) {
        bool subset = false;
        if (!it.key().startsWith(QLatin1String("Helvetica")))
            QVERIFY2(PdfTools::embeddedSubset(it.value(), &subset) && subset, qPrintable(it.value()));
    }
    QCOMPARE(savedLines(saved), QStringList{typed});
    {
        // Our own search finds every word as typed: clusters of several glyphs (letters with their
        // marks, a vowel drawn before its consonant) included.
        Ref<SX::PDF::IDocument> doc(open(saved));
        Ref<SX::ISearchProvider> search(doc->CreateSearchProvider());
        for (const QString& word : typed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            search->Reset(wide(word).c_str(), 0, 0);
            QVERIFY2(search->FindNext(nullptr), qPrintable(word));
        }
    }
    // Moved after a new reading, the line is written again from the operators read: still as typed.
    const QString moved = out.filePath(QStringLiteral("moved.pdf"));
    {
        Ref<SX::PDF::IDocument> doc(open(saved));
        Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
        SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
        for (unsigned i = 0; i < objects->get_Count(); ++i) {
            SX::sx_matrix m;
            objects->Item(i)->get_Matrix(&m);
            m.dy += 20;
            objects->Item(i)->set_Matrix(m);
        }
        saveChecked(doc.get(), moved);
    }
    QCOMPARE(letters(PdfTools::pageTexts(moved).value(0)), letters(typed));
    QCOMPARE(savedLines(moved), QStringList{typed});
    if (family.isEmpty())
        return;
    if (!haveTool(QStringLiteral("mutool")) || !haveTool(QStringLiteral("hb-view")) || !haveTool(QStringLiteral("fc-match")))
        QSKIP("mutool, hb-view or fc-match missing");
    // The line (baseline at y 120 of the 300 x 200 page) as mutool draws it at 144 dpi, and as
    // hb-view shapes it in the same face at the same size: the same ink.
    const QString drawn = out.filePath(QStringLiteral("page.png")), reference = out.filePath(QStringLiteral("reference.png"));
    run(QStringLiteral("mutool"), {"draw", "-r", "144", "-o", drawn, saved, "1"});
    const QString file = QString::fromUtf8(run(QStringLiteral("fc-match"), {"-f", "%{file}", family}));
    run(QStringLiteral("hb-view"), {"--font-size=24", "--margin=4", "--output-format=png", "-o", reference, file, typed});
    const QString differs = inkDifference(QImage(drawn).copy(40, 2 * 90, 520, 2 * 45), QImage(reference));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TextEditorsTest::readLineEditedDrawsAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("at"); // where a letter goes in after the text is saved and read again
    QTest::addColumn<QString>("letter");
    QTest::newRow("lam-alef broken") << QStringLiteral("لا السَّلامُ عليكم") << 1 << QStringLiteral("م");
    QTest::newRow("marks kept") << QStringLiteral("لا السَّلامُ عليكم") << 18 << QStringLiteral("ة");
    QTest::newRow("in a latin sentence") << QStringLiteral("The word سلام means peace 42") << 10 << QStringLiteral("ب");
    QTest::newRow("hebrew with digits") << QStringLiteral("שנת 2026 טובה") << 0 << QStringLiteral("ב");
}

// A page line typed, saved, read again and edited draws as the edited text typed at once: its
// letters come back in their order and every glyph of the read line draws again.
void TextEditorsTest::readLineEditedDrawsAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, at);
    QFETCH(QString, letter);
    const auto typedPage = [](const QString& s, QByteArray* saved) {
        Editing e(ContentText);
        e.act(QStringLiteral("C+A"));
        e.type(s);
        const QString file = e.dir.filePath(QStringLiteral("typed.pdf"));
        saveChecked(e.f.doc.get(), file);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        *saved = in.readAll();
    };
    QByteArray first, direct;
    typedPage(typed, &first);
    typedPage(QString(typed).insert(at, letter), &direct);
    Editing again(ContentText, first);
    QCOMPARE(again.stored(), typed);
    again.editor->set_Caret(unsigned(at));
    again.type(letter);
    QCOMPARE(again.stored(), QString(typed).insert(at, letter));
    Editing fresh(ContentText, direct);
    QVERIFY(pixels(again.page.get()) == pixels(fresh.page.get()));
}

void TextEditorsTest::upDownKeepTheColumn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("carets");
    // "abcdef^x^abcdef": the short middle line (7-8) lies between two long ones (0-6, 9-15).
    const struct {
        const char* name;
        const char* keys;
        QList<int> carets;
    } rows[] = {
        {"up and back down", "UP UP DOWN DOWN", {8, 6, 8, 15}},
        {"shift keeps it too", "S+UP S+UP", {8, 6}},
        {"another move forgets it", "UP LEFT UP", {8, 7, 0}},
        {"a move between forgets it", "UP HOME END UP", {8, 7, 8, 1}},
    };
    for (int kind : {FreeText, ContentText})
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind == FreeText ? "free text" : "content", r.name)))
                << kind << QString::fromLatin1(r.keys) << r.carets;
}

void TextEditorsTest::upDownKeepTheColumn()
{
    QFETCH(int, kind);
    QFETCH(QString, keys);
    QFETCH(QList<int>, carets);
    const wchar_t* t = L"abcdef\rx\rabcdef";
    Editing e(Kind(kind), QString::fromWCharArray(t));
    if (kind == ContentText)
        e.editMadeText(t);
    QCOMPARE(e.editor->get_Caret(), 15u);
    QList<int> seen;
    for (const QString& k : keys.split(QLatin1Char(' '))) {
        e.act(k);
        seen << int(e.editor->get_Caret());
    }
    QCOMPARE(seen, carets);
}

void TextEditorsTest::clicksSelectWordAndLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("at");      // the character clicked
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("event");
    for (int kind : {FreeText, ContentText}) {
        const QString k = kind == FreeText ? QStringLiteral("free text") : QStringLiteral("content");
        QTest::newRow(qPrintable(k + ", double on a word")) << kind << 7 << 2 << "6|Hello world|11|6-11";
        QTest::newRow(qPrintable(k + ", double on the first word")) << kind << 1 << 2 << "6|Hello world|5|0-5";
        QTest::newRow(qPrintable(k + ", double on the space")) << kind << 5 << 2 << "6|Hello world|6|5-6";
        QTest::newRow(qPrintable(k + ", triple")) << kind << 7 << 3 << "6|Hello world|11|0-11";
    }
}

// Each click raises one caret event; the last shows the word or the line selected.
void TextEditorsTest::clicksSelectWordAndLine()
{
    QFETCH(int, kind);
    QFETCH(int, at);
    QFETCH(int, clicks);
    QFETCH(QString, event);
    Editing e{Kind(kind)};
    const QVector<QLineF> s = e.stops();
    QCOMPARE(s.size(), 12);
    const QPoint v = e.viewPoint((s[at].center() + s[at + 1].center()) / 2);
    e.clicks(v, clicks - 1);
    // The last click ends in a drag away from the word, which keeps the word or the line.
    const QPoint away = e.viewPoint(s[0].center());
    e.f.send(clicks == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.x(), v.y()));
    e.f.send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(away.x() + 1, away.y()));
    e.f.send(WM_LBUTTONUP, 0, MAKELPARAM(away.x() + 1, away.y()));
    QCOMPARE(e.log.size(), clicks);
    QCOMPARE(e.log.last(), event);
}

// A wrapped word: the band of a selected first line reaches over its last glyph, although the
// next caret place is on the next line.
void TextEditorsTest::selectionCoversWrappedLineEnd()
{
    Editing e(FreeText, QString(40, QLatin1Char('W')));
    QVector<int> lines;
    const QVector<QLineF> s = e.stops(&lines);
    QCOMPARE(s.size(), 41);
    int last = 0;   // the last character of the first line
    while (lines[last + 1] == 0)
        ++last;
    QVERIFY(last > 5 && last < 39);
    const double w = s[last].x1() - s[last - 1].x1();   // all glyphs are as wide
    QVERIFY(w > 5);
    e.editor->set_Caret(40);
    e.f.settled();
    const QImage plain = e.f.grab();
    e.editor->SetSelection(0, 40);
    const QImage selected = e.f.grab();
    // The right half of the last glyph of the first line, away from its edges.
    const QPoint a = e.viewPoint(QPointF(s[last].x1() + 0.55 * w, s[last].y1() + 0.3 * (s[last].y2() - s[last].y1())));
    const QPoint b = e.viewPoint(QPointF(s[last].x1() + 0.85 * w, s[last].y1() + 0.7 * (s[last].y2() - s[last].y1())));
    int tinted = 0, all = 0;
    for (int y = std::min(a.y(), b.y()); y <= std::max(a.y(), b.y()); ++y)
        for (int x = std::min(a.x(), b.x()); x <= std::max(a.x(), b.x()); ++x, ++all) {
            const QRgb p = plain.pixel(x, y), q = selected.pixel(x, y);
            tinted += qBlue(q) - qRed(q) > qBlue(p) - qRed(p) + 20;
        }
    QVERIFY(all > 4);
    QVERIFY2(tinted * 10 >= all * 9, qPrintable(QStringLiteral("%1 of %2").arg(tinted).arg(all)));
    // A triple click selects that laid-out line with its last character.
    e.editor->set_Caret(40);
    e.clicks(e.viewPoint((s[2].center() + s[3].center()) / 2), 3);
    QCOMPARE(e.editor->get_SelStart(), 0u);
    QCOMPARE(e.editor->get_SelEnd(), unsigned(last + 1));
}

// The caret blinks at 530 ms while the editor has the focus; a caret change shows it again.
// Driven here with a short interval so that a few toggles take no time.
void TextEditorsTest::caretBlinks()
{
    Editing e(ContentText);
    int shown = 0;
    QCOMPARE(pdfcoreTestEditorBlink(e.editor, 0, &shown), 530);
    QCOMPARE(shown, 1);
    pdfcoreTestEditorBlink(e.editor, 15, nullptr);
    QSet<int> states;
    QElapsedTimer t;
    t.start();
    while (states.size() < 2 && t.elapsed() < 500) {
        QTest::qWait(5);
        pdfcoreTestEditorBlink(e.editor, 0, &shown);
        states << shown;
    }
    QCOMPARE(states.size(), 2);
    while (shown && t.elapsed() < 500) {
        QTest::qWait(2);
        pdfcoreTestEditorBlink(e.editor, 0, &shown);
    }
    QCOMPARE(shown, 0);
    e.editor->set_Caret(2);
    pdfcoreTestEditorBlink(e.editor, 0, &shown);
    QCOMPARE(shown, 1);
    // Without the focus the caret neither blinks nor shows.
    e.f.send(WM_KILLFOCUS, 0, 0);
    QCOMPARE(pdfcoreTestEditorBlink(e.editor, 0, &shown), 0);
    QCOMPARE(shown, 0);
    e.f.send(WM_SETFOCUS, 0, 0);
    QCOMPARE(pdfcoreTestEditorBlink(e.editor, 530, &shown), 15);
    QCOMPARE(shown, 1);
}

// The window loses the keyboard focus to another window and gets it back while editing.
void TextEditorsTest::focusReturnsWithTheWindow()
{
    Editing e(FreeText);
    e.f.host.activateWindow();
    wynwin::SetFocus(e.f.hwnd());
    QTRY_VERIFY(e.f.host.hasFocus());
    e.focus.clear();
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    other.setFocus();
    QTRY_COMPARE(e.focus, QList<int>({2}));
    e.f.host.activateWindow();
    e.f.host.setFocus();
    QTRY_COMPARE(e.focus, QList<int>({2, 1}));
}

// The program's undo changes the annotation while it is edited: its text through set_Description,
// its style through the rich text. Typing goes on from there and writes both as they are now.
void TextEditorsTest::programUndoWhileEditing()
{
    Editing e(FreeText);
    auto* ft = static_cast<SX::PDF::IFreeText*>(e.annot.get());
    e.type(QStringLiteral("!"));
    e.annot->set_Description(L"Undone");
    QCOMPARE(text(e.editor->get_Text()), QStringLiteral("Undone"));
    e.editor->set_Caret(6);
    e.type(QStringLiteral("?"));
    QCOMPARE(e.stored(), QStringLiteral("Undone?"));
    QCOMPARE(text(e.editor->get_Text()), e.stored());
    // A style written back through the annotation's rich text.
    Ref<SX::XHTML::IRichText> other(ft->get_FormattedDescription()->GetRT());
    Ref<SX::XHTML::IRichTextStyle>(other->get_DefaultStyle())->set_FontSize(18);
    ft->get_FormattedDescription()->SetRT(other.get());
    QCOMPARE(ft->get_TextSize(), 18u);
    e.type(QStringLiteral("."));
    QCOMPARE(e.stored(), QStringLiteral("Undone?."));
    QCOMPARE(ft->get_TextSize(), 18u);
    // Refresh shows it in the editor's own rich text.
    e.editor->Refresh();
    QCOMPARE(Ref<SX::XHTML::IRichTextStyle>(Ref<SX::XHTML::IRichText>(e.editor->get_RichText())->get_DefaultStyle())->get_FontSize(),
             18.0);
    QCOMPARE(text(e.editor->get_Text()), e.stored());
}

} // namespace

QTEST_MAIN(TextEditorsTest)
#include "tst_texteditors.moc"
