// Content creation and text editing through the content tool mode over the real engine: images,
// drawn shapes and new text objects, each through the undo harness; typing, Delete and Backspace
// inside a text as the engine's editor reports them; and typed text that survives a save, in a
// file another program made with a subset font and in CJK. Typing as users type, in page text and
// in a typewriter: selections made by keys or the mouse typed over as one undo step, the caret
// keys, and undo and redo through every earlier text. The typewriter's box follows its text and
// its format, and the properties panel reads the format of the selection in an open editor. Pages in
// the shapes other producers write: every object selected, edits saved as made and undone pixel for
// pixel; another program's ink annotation moved as it is drawn; a letter's right-aligned and
// clipped lines edited and moved.

#include "core/currentdefaults.h"
#include "core/docsecurity.h"
#include "core/docwrapper.h"
#include "core/mapper.h"
#include "core/structures/charformatstruct.h"
#include "core/toolmodes/annotstoolmode.h"
#include "core/toolmodes/contenttoolmode.h"
#include "core/toolmodesprovider.h"
#include "core/undostack.h"
#include "core/viewerhostwidget.h"
#include "shared/defaultsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxobjecttypes.h"
#include "sx/sxutils.h"

#include "../support/undoharness.h"
#include "appfixture.h"
#include "keytokens.h"
#include "pdfbuild.h"
#include "pdftools.h"
#include "producerpages.h"
#include "testprompts.h"
#include "wynuitest.h"

#include <sx/sxcontent.h>
#include <sx/sxenums.h>
#include <sx/sxgraphics.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace wynwin;

// One page 400 x 500 with the line "RedBlue" near its top: a red run, then a blue one.
QByteArray pageBytes()
{
    PdfBuild::Page p;
    p.mediaBox = "0 0 400 500";
    p.content = "BT /F1 12 Tf 100 420 Td 1 0 0 rg (Red) Tj 0 0 1 rg (Blue) Tj ET\n";
    return PdfBuild::document({p});
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

SX::Content::IRichObject* richOf(SX::IRefObject* trunk)
{
    auto* t = static_cast<SX::Content::IObjectTrunk*>(trunk);
    return t && t->Exists() ? t->GetTargetObject() : nullptr;
}

SX::sx_rect pageBox(SX::IRefObject* trunk)
{
    SX::Content::IRichObject* object = richOf(trunk);
    SX::sx_rect r{0, 0, 0, 0};
    if (!object)
        return r;
    SX::sx_matrix m{1, 0, 0, 1, 0, 0};
    object->get_Transform(&m);
    object->GetBBox(m, &r);
    return r;
}

// The colour of each character of a text object.
QStringList coloursOf(SX::IRefObject* trunk)
{
    QStringList out;
    SX::Content::IRichObject* object = richOf(trunk);
    if (!object || object->get_RichType() != SX::rich_type_text)
        return out;
    auto* rich = static_cast<SX::Content::IRichText*>(object);
    for (unsigned i = 0; i < rich->get_Length(); ++i)
        out << SX::toQColor(rich->GetStyle(i)->get_Color()).name();
    return out;
}

QString textOf(SX::IRefObject* trunk)
{
    SX::Content::IRichObject* object = richOf(trunk);
    return object && object->get_RichType() == SX::rich_type_text
               ? SX::toQString(static_cast<SX::Content::IRichText*>(object)->get_Text())
               : QString();
}

// The page's text objects as one string each, in content order.
QStringList pageTexts(SX::PDF::IDocument* doc)
{
    QStringList out;
    SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(doc, 0, "test");
    if (!content)
        return out;
    SX::Content::IRichObjectCollection* objects = content->get_Objects();
    for (unsigned i = 0; i < objects->get_Count(); ++i) {
        SX::Content::IRichObject* object = objects->Item(i);
        if (object->get_RichType() == SX::rich_type_text && !(object->get_Flags() & SX::dyn_props_locked))
            out << SX::toQString(static_cast<SX::Content::IRichText*>(object)->get_Text());
    }
    content.release();
    return out;
}

enum Editor { Typewriter, PageText };

const QString original = QStringLiteral("Hello world");

// One page 400 x 500 with the line "Hello world" near its top.
QByteArray typingPageBytes()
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

// Dark pixels of the page drawn at 2 pixels per point.
int inkOf(SX::PDF::IDocument* doc)
{
    const QImage image = pageImage(doc);
    if (image.isNull())
        return -1;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

// The first page of a file as mutool draws it at 96 dots per inch; null when it cannot.
QImage drawnFile(const QString& path)
{
    const QString png = path + QStringLiteral(".png");
    QString errors;
    PdfTools::toolOutput(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("96"),
                                                    QStringLiteral("-o"), png, path, QStringLiteral("1")},
                         &errors);
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The pixels in which two drawings differ, in page points (96 dpi: 0.75 point a pixel), as one
// box each; empty when they agree.
QList<QRectF> differences(const QImage& a, const QImage& b)
{
    QList<QRectF> out;
    if (a.size() != b.size())
        return {QRectF(0, 0, 1e6, 1e6)};
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (la[x] != lb[x])
                out << QRectF(x * 0.75, y * 0.75, 0.75, 0.75);
    }
    return out;
}

// The first page of a file as pdftoppm draws it, by default at 144 dots per inch (2 pixels a
// point); null when it cannot.
QImage popplerDrawn(const QString& path, int dpi = 144)
{
    const QString base = path + QStringLiteral("-poppler%1").arg(dpi);
    PdfTools::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), path, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The dark pixels of a drawing at 2 pixels a point inside a box of page points: how many, and
// the page x of the leftmost and rightmost.
struct Ink {
    int count = 0;
    double left = 1e9, right = -1e9;
};

Ink inkIn(const QImage& image, const QRectF& box)
{
    Ink ink;
    const QRect pixels = QRect(int(box.left() * 2), int(box.top() * 2), int(box.width() * 2), int(box.height() * 2))
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.count;
                ink.left = std::min(ink.left, x / 2.0);
                ink.right = std::max(ink.right, x / 2.0);
            }
    return ink;
}

} // namespace

class TestContentEditing : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    QTemporaryDir m_dir;
    std::unique_ptr<TestPrompts> m_prompts;
    std::unique_ptr<DocWrapper> m_doc;
    // Held while the document is open: the page's model lives as long as someone holds it.
    SX::ObjPtr<SX::Content::IRichContent> m_content;
    SX::ObjPtr<SX::IRefObject> m_edited;   // the typewriter or the text object typed into
    int m_files = 0;

    QString newPath(const QString& name) { return m_dir.filePath(QStringLiteral("%1-%2").arg(++m_files).arg(name)); }
    QString newPage()
    {
        const QString path = newPath(QStringLiteral("page.pdf"));
        return PdfBuild::write(path, pageBytes()) ? path : QString();
    }
    // Empty when the file is open in a shown viewer with every right and the content mode current.
    QString open(const QString& path)
    {
        close();
        m_doc.reset(new DocWrapper(path, nullptr));
        if (!m_doc->isValid())
            return QStringLiteral("the document does not open");
        m_content = m_doc->sxRichContent(0, "test");
        m_doc->docSecurity()->setStateForTest(SX::doc_perm_modify_content | SX::doc_perm_modify_annots, true, true);
        m_doc->viewerHostWidget()->resize(900, 700);
        m_doc->viewerHostWidget()->show();
        settle();
        useTool(Enums::ToolType::ContentSelectTool);
        if (!mode())
            return QStringLiteral("no content tool mode");
        mode()->ensureSxToolPage(0);
        return QString();
    }
    void close()
    {
        m_edited = nullptr;
        m_content = nullptr;
        m_doc.reset();
    }
    void useTool(Enums::ToolType type)
    {
        m_doc->toolModesProvider()->setCurrentToolType(type);
        settle();
    }
    AbstractToolMode* tool() const { return m_doc->toolModesProvider()->currentTool(); }
    ContentToolMode* mode() const { return dynamic_cast<ContentToolMode*>(m_doc->toolModesProvider()->currentTool()); }
    SX::Viewer::IToolStatePageContent* pc() const { return mode()->sxToolStatePageContent(); }
    UndoStack* stack() const { return m_doc->undoStack(); }
    SX::PDF::IDocument* sxDoc() const { return m_doc->sxPdfDocument(); }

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
    void drag(const QPoint& from, const QPoint& to)
    {
        mouse(WM_MOUSEMOVE, 0, from);
        mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
        mouse(WM_MOUSEMOVE, MK_LBUTTON, (from + to) / 2);
        mouse(WM_MOUSEMOVE, MK_LBUTTON, to);
        mouse(WM_LBUTTONUP, 0, to);
    }
    void click(const QPoint& at)
    {
        mouse(WM_MOUSEMOVE, 0, at);
        mouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
        mouse(WM_LBUTTONUP, 0, at);
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            send(WM_CHAR, WPARAM(c.unicode()), 1);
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
    SX::ObjPtr<SX::IRefObject> selected(int index = 0) const
    {
        const ToolSelection s = mode()->toolSelection();
        if (index >= s.items.size())
            return {};
        SX::IRefObject* object = s.items.at(index).object();
        if (object)
            object->AddRef();
        return SX::ObjPtr<SX::IRefObject>(object);
    }
    // The page's first text object whose text contains part.
    SX::ObjPtr<SX::IRefObject> textObject(const QString& part) const
    {
        SX::SafePtr<SX::Content::IRichContent> content = SX::Utils::getSxRichContent(sxDoc(), 0, "test");
        SX::ObjPtr<SX::IRefObject> found;
        SX::Content::IRichObjectCollection* objects = content->get_Objects();
        for (unsigned i = 0; i < objects->get_Count() && !found; ++i) {
            SX::Content::IRichObject* object = objects->Item(i);
            if (object->get_RichType() == SX::rich_type_text &&
                SX::toQString(static_cast<SX::Content::IRichText*>(object)->get_Text()).contains(part))
                found = object->GetTrunk();
        }
        content.release();
        return found;
    }
    QStringList labelsFrom(int index) const
    {
        QStringList out;
        for (int i = index; i < stack()->index(); ++i)
            out << stack()->text(i);
        return out;
    }
    // A picture file of that size, named with the suffix given.
    QString imageFile(const QString& name, const QSize& size)
    {
        const QString path = newPath(name);
        if (name.endsWith(QLatin1String(".svg"))) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return QString();
            f.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                   "<rect width='100%' height='100%' fill='#3060c0'/></svg>")
                        .arg(size.width())
                        .arg(size.height())
                        .toUtf8());
            return path;
        }
        if (name.endsWith(QLatin1String(".bad.png"))) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("not an image") > 0 ? path : QString();
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        QPainter(&image).fillRect(QRect(QPoint(), size / 2), Qt::white);
        const QByteArray format = QFileInfo(name).suffix().toUpper() == "JPG" ? "JPEG" : "PNG";
        return image.save(path, format.constData()) ? path : QString();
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
        Qt::KeyboardModifiers mods;
        const int vk = KeyTokens::parse(token, &mods);
        QVERIFY2(vk, qPrintable(token));
        key(vk, mods);
    }
    void acts(const QString& tokens)
    {
        for (const QString& t : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            act(t);
    }
    // What the document holds as the edited text; empty when the typewriter is off the page.
    QString editedText() const
    {
        if (auto* annot = dynamic_cast<SX::PDF::IFreeText*>(m_edited.get()))
            return m_doc->sxAnnots(0)->IndexOf(annot) < 0 ? QString() : SX::toQString(annot->get_Description());
        auto* trunk = static_cast<SX::Content::IObjectTrunk*>(m_edited.get());
        SX::Content::IRichObject* object = trunk && trunk->Exists() ? trunk->GetTargetObject() : nullptr;
        return object && object->get_RichType() == SX::rich_type_text ? SX::toQString(static_cast<SX::Content::IRichText*>(object)->get_Text())
                                                                      : QString();
    }
    QString producerPage(ProducerPages::Producer producer)
    {
        const QString path = newPath(QStringLiteral("producer.pdf"));
        return PdfBuild::write(path, ProducerPages::document(producer)) ? path : QString();
    }
    QString newTypingPage()
    {
        const QString path = newPath(QStringLiteral("typing.pdf"));
        return PdfBuild::write(path, typingPageBytes()) ? path : QString();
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
        return editedText() == original ? QString() : QStringLiteral("the text is \"%1\"").arg(editedText());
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
        UndoHarness::Options o;
        if (editor == PageText)
            o.dump = UndoHarness::visibleDump;
        return o;
    }
    // A change as the properties panel makes it: only the fields named are set.
    void setFormat(const CharFormatStruct_v2& format)
    {
        tool()->setProperty(Enums::CharFormat, QVariant::fromValue(format));
        settle();
    }
    SX::sx_rect editedBox() const
    {
        SX::sx_rect r{0, 0, 0, 0};
        if (auto* annot = dynamic_cast<SX::PDF::IFreeText*>(m_edited.get()))
            annot->get_Rect(&r);
        return r;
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

    void images_data()
    {
        QTest::addColumn<QStringList>("files"); // name:width:height
        QTest::addColumn<QString>("label");     // empty: nothing inserted
        QTest::addColumn<int>("messages");
        QTest::newRow("small png keeps its size") << QStringList{"small.png:40:30"} << "Content: Create image object" << 0;
        QTest::newRow("large jpeg, capital suffix, fitted") << QStringList{"large.JPG:1600:1200"} << "Content: Create image object" << 0;
        QTest::newRow("svg drawing") << QStringList{"drawing.svg:80:40"} << "Content: Create image object" << 0;
        QTest::newRow("three cascaded, one step") << QStringList{"a.png:40:30", "b.png:40:30", "c.png:40:30"}
                                                  << "Content: Create image objects" << 0;
        QTest::newRow("an unreadable file does not stop the others")
            << QStringList{"broken.bad.png:1:1", "fine.png:40:30"} << "Content: Create image object" << 1;
    }
    // Each image is fitted into the visible page, shrunk but never enlarged, the next one 10 units
    // right of and below the last; all of them one undo step, the last one the primary selection.
    void images()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, label);
        QFETCH(int, messages);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        QStringList paths;
        QList<QSize> sizes;
        for (const QString& f : files) {
            const QStringList parts = f.split(':');
            sizes << QSize(parts.at(1).toInt(), parts.at(2).toInt());
            paths << imageFile(parts.at(0), sizes.last());
            QVERIFY(!paths.last().isEmpty());
        }
        BoxAnswers boxes;
        QList<SX::ObjPtr<SX::Content::IObjectTrunk>> made;
        UndoHarness::Options options;
        options.dump = UndoHarness::visibleDump;
        const UndoHarness::Result r = UndoHarness::roundTrip(sxDoc(), stack(), [&] { made = mode()->createImage(paths); }, options);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(stack()->text(stack()->index() - 1), label);
        QCOMPARE(boxes.boxes.size(), messages);
        for (const ShownBox& box : boxes.boxes)
            QVERIFY2(box.text.startsWith(QLatin1String("Open image file failed (errcode: ")) &&
                         box.text.endsWith(QLatin1String(", context: can't create bitmap from stream).")),
                     qPrintable(box.text));
        const int good = files.size() - messages;
        QCOMPARE(made.size(), good);

        const Mapper::VisiblePageInfo target = m_doc->mapper()->idealPageForPaste();
        Mapper* mapper = m_doc->mapper();
        const QRectF visible = mapper->mapViewToPage(0, mapper->mapViewportToCanvas(mapper->mapToSxViewer(target.visibleRect)));
        for (int i = 0; i < made.size(); ++i) {
            const SX::sx_rect box = pageBox(made.at(i).get());
            const QSize pixels = sizes.at(i + messages);
            const double natural = pixels.width() * 72.0 / 96.0;
            QVERIFY2(visible.contains(QRectF(box.x, box.y, box.width, box.height).adjusted(1, 1, -1, -1)), "inside the visible page");
            if (pixels.width() * 0.75 < visible.width() / 2 && pixels.height() * 0.75 < visible.height() / 2)
                QCOMPARE(qRound(box.width * 100), qRound(natural * 100));
            else
                QVERIFY(box.width < natural);
            QCOMPARE(box.height / box.width, double(pixels.height()) / pixels.width());
            if (i > 0) {
                const SX::sx_rect previous = pageBox(made.at(i - 1).get());
                QCOMPARE(qRound(box.x - previous.x), 10);
                QCOMPARE(qRound(box.y - previous.y), 10);
            }
        }

        // A JPEG goes into the file as its own data, anything else decoded.
        const QString saved = newPath(QStringLiteral("images.pdf"));
        QCOMPARE(m_doc->saveAs(saved), DocWrapper::SaveResult::Saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().contains("/DCTDecode"), files.first().contains(".JPG"));
        QVERIFY(PdfTools::qpdfChecks(saved, QString()));
    }

    // The image tool asks for files, inserts them and returns to the select tool with the images
    // selected; a cancelled dialog inserts nothing.
    void imageTool_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("two chosen") << 2;
        QTest::newRow("cancelled") << 0;
    }
    void imageTool()
    {
        QFETCH(int, chosen);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        m_prompts->imageDialogs.clear();
        m_prompts->imageFiles.clear();
        for (int i = 0; i < chosen; ++i)
            m_prompts->imageFiles << imageFile(QStringLiteral("pick%1.png").arg(i), QSize(40, 30));
        const int top = stack()->index();
        useTool(Enums::ToolType::ContentAddImageTool);
        settle();
        QCOMPARE(m_prompts->imageDialogs, QStringList{"Add image...|Image Files (*.png *.jpg *.jpeg *.svg *.bmp *.tif *.tiff)"});
        QCOMPARE(m_doc->toolModesProvider()->currentToolType(), Enums::ToolType::ContentSelectTool);
        QCOMPARE(stack()->index(), top + (chosen ? 1 : 0));
        QCOMPARE(mode()->selectedObjectsCount(), chosen);
        m_prompts->imageFiles.clear();
    }

    void shapes_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPoint>("extent"); // view pixels from the press
        QTest::addColumn<quint64>("kind");  // 0: nothing is made
        QTest::addColumn<int>("pcMode");    // the sub-mode right after
        QTest::newRow("rectangle") << int(Enums::ToolType::ContentDrawRectTool) << QPoint(80, 50) << quint64(SX::ObjectTypes::ContentRect)
                                   << int(SX::Viewer::tool_pc_mode_edit_shape);
        QTest::newRow("ellipse") << int(Enums::ToolType::ContentDrawCircleTool) << QPoint(60, 60)
                                 << quint64(SX::ObjectTypes::ContentCircle) << int(SX::Viewer::tool_pc_mode_edit_shape);
        QTest::newRow("line drawn right to left") << int(Enums::ToolType::ContentDrawLineTool) << QPoint(-90, 30)
                                                  << quint64(SX::ObjectTypes::ContentLine) << int(SX::Viewer::tool_pc_mode_select);
        QTest::newRow("arrow") << int(Enums::ToolType::ContentDrawArrowTool) << QPoint(70, -40) << quint64(SX::ObjectTypes::ContentArrow)
                               << int(SX::Viewer::tool_pc_mode_select);
        QTest::newRow("too short a drag") << int(Enums::ToolType::ContentDrawRectTool) << QPoint(2, 1) << quint64(0)
                                          << int(SX::Viewer::tool_pc_mode_add_rect);
    }
    // A drawn shape is recorded, selected and put into the editing its kind has.
    void shapes()
    {
        QFETCH(int, tool);
        QFETCH(QPoint, extent);
        QFETCH(quint64, kind);
        QFETCH(int, pcMode);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        useTool(Enums::ToolType(tool));
        const QPoint from = viewAt(200, 250);
        if (!kind) {
            const int top = stack()->index();
            drag(from, from + extent);
            QCOMPARE(stack()->index(), top);
            QCOMPARE(mode()->selectedObjectsCount(), 0);
            return;
        }
        UndoHarness::Options options;
        options.dump = UndoHarness::visibleDump;
        const UndoHarness::Result r = UndoHarness::roundTrip(sxDoc(), stack(), [&] { drag(from, from + extent); }, options);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(stack()->text(stack()->index() - 1), QStringLiteral("Content: Create shape object"));
        // The redo selects the shape again; the drawing selected it right away.
        settle();
        QCOMPARE(mode()->selectedObjectsCount(), 1);
        QCOMPARE(mode()->selectedObjectTypes(), kind);
        stack()->undo();
        stack()->redo();
        settle();
        QCOMPARE(pc()->get_Mode(), pcMode);
        if (kind == SX::ObjectTypes::ContentLine || kind == SX::ObjectTypes::ContentArrow)
            QCOMPARE(pc()->get_HitTest(), unsigned(SX::ht_sel_objects | SX::ht_sel_in_composite));
        auto* group = static_cast<SX::Content::IRichGroup*>(richOf(selected().get()));
        QVERIFY(group);
        double w = 0, h = 0;
        group->get_Shape()->GetScale(&w, &h);
        QCOMPARE(w < 0, extent.x() < 0 && kind == SX::ObjectTypes::ContentLine);
    }

    // Dragging a handle of the rectangle just drawn changes its geometry as one recorded step.
    void shapeHandleDrag()
    {
        QVERIFY2(open(newPage()).isEmpty(), "document");
        useTool(Enums::ToolType::ContentDrawRectTool);
        const QPoint from = viewAt(200, 250);
        drag(from, from + QPoint(80, 50));
        settle();
        QCOMPARE(pc()->get_Mode(), int(SX::Viewer::tool_pc_mode_edit_shape));
        SX::ObjPtr<SX::IRefObject> shape = selected();
        const SX::sx_rect drawn = pageBox(shape.get());
        const QRect frame = mode()->contentObjectViewRect(shape.get(), 0);
        UndoHarness::Options options;
        options.dump = UndoHarness::visibleDump;
        const UndoHarness::Result r =
            UndoHarness::roundTrip(sxDoc(), stack(), [&] { drag(frame.bottomRight(), frame.bottomRight() + QPoint(30, 20)); }, options);
        UNDO_VERIFY_ROUND_TRIP(r);
        QVERIFY2(stack()->text(stack()->index() - 1).startsWith(QLatin1String("Content: Transform object from")),
                 qPrintable(stack()->text(stack()->index() - 1)));
        QVERIFY(pageBox(shape.get()).width > drawn.width + 5);
    }

    // A press of the text tool on empty space adds an empty text object with the caret in it and
    // no undo entry; typing records the text, leaving it untyped removes it without a trace.
    void newText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("left without typing") << QString();
        QTest::newRow("two letters, one step") << "Hi";
    }
    void newText()
    {
        QFETCH(QString, typed);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        useTool(Enums::ToolType::ContentEditTextTool);
        const QStringList before = pageTexts(sxDoc());
        const int top = stack()->index();
        SX::ObjPtr<SX::IRefObject> made;
        const auto press = [&] {
            click(viewAt(150, 250));
            QCOMPARE(stack()->index(), top);
            QCOMPARE(pc()->get_Mode(), int(SX::Viewer::tool_pc_mode_edit_text));
            made = selected();
            QVERIFY(made);
            QCOMPARE(textOf(made.get()), QString());
        };
        if (typed.isEmpty()) {
            press();
            mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
            settle();
            QCOMPARE(stack()->index(), top);
            QCOMPARE(pageTexts(sxDoc()), before);
            return;
        }
        // Undone, the typing takes the new object with it: the page is as before the press.
        UndoHarness::Options options;
        options.dump = UndoHarness::visibleDump;
        const UndoHarness::Result r = UndoHarness::roundTrip(sxDoc(), stack(), [&] {
            press();
            type(typed);
        }, options);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(stack()->text(stack()->index() - 1), QStringLiteral("Content: Edit text (insert Hi at 0)"));
        mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
        QCOMPARE(pageTexts(sxDoc()), before + QStringList{typed});
        // Near the press: the line's middle is where the click was.
        const SX::sx_rect box = pageBox(made.get());
        const SX::sx_point at = mode()->mapViewToPage(SX::fromQPoint(viewAt(150, 250)), 0);
        QVERIFY2(std::fabs(box.x - at.x) < 2 && std::fabs(box.y + box.height / 2 - at.y) < 3,
                 qPrintable(QStringLiteral("%1 %2 %3 %4 / %5 %6").arg(box.x).arg(box.y).arg(box.width).arg(box.height).arg(at.x).arg(at.y)));
    }

    void edits_data()
    {
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");   // equal: a caret
        QTest::addColumn<QString>("keys"); // letters typed; "<" Backspace, ">" Delete
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("typing over a selection") << 0 << 3 << "X" << "XBlue"
                                                 << QStringList{"Content: Edit text (replace Red at 3 with X)"};
        QTest::newRow("backspace over a selection") << 2 << 5 << "<" << "Reue"
                                                    << QStringList{"Content: Edit text (remove backward dBl at 5)"};
        QTest::newRow("delete inside the text") << 3 << 3 << ">" << "Redlue"
                                                << QStringList{"Content: Edit text (remove forward B at 3)"};
        QTest::newRow("backspaces across the style boundary") << 4 << 4 << "<<" << "Relue"
                                                              << QStringList{"Content: Edit text (remove backward dB at 4)"};
        QTest::newRow("backspace at the start") << 0 << 0 << "<" << "RedBlue" << QStringList{};
    }
    // What the editor changes is recorded as it reports it; undo gives every character back in its
    // own style, redo makes the edit again.
    void edits()
    {
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QStringList, labels);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        SX::ObjPtr<SX::IRefObject> text = textObject(QStringLiteral("RedBlue"));
        QVERIFY(text);
        const auto colours = [&text] { return coloursOf(text.get()); };
        const QStringList before = colours();
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(text.get()));
        settle();
        SX::Viewer::IRichTextEditor* editor = pc()->get_TextEditor();
        QVERIFY(editor);
        if (selStart == selEnd)
            editor->set_Caret(unsigned(selStart));
        else
            editor->SetSelection(unsigned(selStart), unsigned(selEnd));
        const int top = stack()->index();
        for (const QChar c : keys) {
            if (c == '<')
                key(VK_BACK);
            else if (c == '>')
                key(VK_DELETE);
            else
                type(c);
        }
        QCOMPARE(textOf(text.get()), after);
        QCOMPARE(labelsFrom(top), labels);
        while (stack()->index() > top)
            stack()->undo();
        QCOMPARE(textOf(text.get()), QStringLiteral("RedBlue"));
        QCOMPARE(colours(), before);
        while (stack()->index() < top + labels.size())
            stack()->redo();
        QCOMPARE(textOf(text.get()), after);
    }

    // An existing text emptied and left goes as one recorded step that undo brings back.
    void emptiedTextRemovedOnLeaving()
    {
        QVERIFY2(open(newPage()).isEmpty(), "document");
        SX::ObjPtr<SX::IRefObject> text = textObject(QStringLiteral("RedBlue"));
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(text.get()));
        settle();
        pc()->get_TextEditor()->SetSelection(0, 7);
        const int top = stack()->index();
        key(VK_BACK);
        mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
        QCOMPARE(labelsFrom(top), QStringList{"Content: Edit text (remove backward RedBlue at 7)"});
        QVERIFY(pageTexts(sxDoc()).isEmpty());
        stack()->undo();
        QCOMPARE(pageTexts(sxDoc()), QStringList{"RedBlue"});
    }

    void typedTextSurvivesSave_data()
    {
        QTest::addColumn<QString>("file"); // empty: the generated page
        QTest::addColumn<QString>("part"); // of the text object typed into
        QTest::addColumn<QString>("typed");
        // Made with groff -Tps and ps2pdf: Times-Roman as a Type 1C subset holding only the
        // glyphs of "Hello world".
        QTest::newRow("subset font of another program") << QStringLiteral(TEST_DATA_DIR "/groff-subset-font.pdf") << "Hello"
                                                        << "Zq!";
        QTest::newRow("cjk into page text") << QString() << "RedBlue" << QStringLiteral("\u65e5\u672c\u8a9e");
    }
    // Typed at the end of an existing line: the other characters stay, the new ones show, and the
    // file written holds exactly what was typed.
    void typedTextSurvivesSave()
    {
        QFETCH(QString, file);
        QFETCH(QString, part);
        QFETCH(QString, typed);
        QString path = newPath(QStringLiteral("typed.pdf"));
        if (file.isEmpty())
            QVERIFY(PdfBuild::write(path, pageBytes()));
        else
            QVERIFY(QFile::copy(file, path));
        QVERIFY2(open(path).isEmpty(), "document");
        SX::ObjPtr<SX::IRefObject> text = textObject(part);
        QVERIFY(text);
        const QString original = textOf(text.get());
        const int inkBefore = inkOf(sxDoc());
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(text.get()));
        settle();
        pc()->get_TextEditor()->set_Caret(unsigned(original.length()));
        type(typed);
        QCOMPARE(textOf(text.get()), original + typed);
        mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
        QVERIFY2(inkOf(sxDoc()) > inkBefore + 20, "the typed characters are drawn");
        const QString saved = newPath(QStringLiteral("saved.pdf"));
        QCOMPARE(m_doc->saveAs(saved), DocWrapper::SaveResult::Saved);
        close();
        QVERIFY(PdfTools::qpdfChecks(saved, QString()));
        SX::ObjPtr<SX::PDF::IDocument> reopened(AppFixture::Fixture::openFile(saved));
        QVERIFY(reopened);
        QVERIFY2(pageTexts(reopened).contains(original + typed), qPrintable(pageTexts(reopened).join('|')));
        if (!file.isEmpty())
            QVERIFY2(PdfTools::pageTexts(saved).value(0).contains(original + typed), qPrintable(PdfTools::pageTexts(saved).join('|')));
    }

    // A word of a subset font changed into letters the subset lacks, then undone: the page comes
    // back as it was read, pixel for pixel and in the font it had; redone, the edited page.
    void wordOfSubsetUndone_data()
    {
        QTest::addColumn<int>("removed"); // characters before the end of "world" taken by Backspace
        QTest::newRow("the last word") << 5;
        QTest::newRow("the whole line") << 11;
        QTest::newRow("the last word selected and typed over") << -5;
    }
    void wordOfSubsetUndone()
    {
        QFETCH(int, removed);
        const QString path = newPath(QStringLiteral("subset.pdf"));
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/groff-subset-font.pdf"), path));
        QVERIFY2(open(path).isEmpty(), "document");
        const QImage original = drawnFile(path);
        const QStringList fonts = PdfTools::pageFonts(path, 1).keys();
        SX::ObjPtr<SX::IRefObject> line = textObject(QStringLiteral("world"));
        QVERIFY(line);
        const QString before = textOf(line.get());
        const int start = stack()->index();
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(line.get()));
        settle();
        pc()->get_TextEditor()->set_Caret(unsigned(before.indexOf(QLatin1String("world")) + 5));
        for (int i = 0; i < removed; ++i)
            key(VK_BACK);
        if (removed < 0)
            key(VK_LEFT, Qt::ShiftModifier | Qt::ControlModifier);
        type(QStringLiteral("Kopf2"));
        removed = std::abs(removed);
        mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
        const int end = before.indexOf(QLatin1String("world")) + 5;
        QCOMPARE(textOf(line.get()), before.left(end - removed) + QStringLiteral("Kopf2") + before.mid(end));
        mode()->clearSelection();
        settle();
        const QString edited = newPath(QStringLiteral("edited.pdf"));
        QCOMPARE(m_doc->saveAs(edited), DocWrapper::SaveResult::Saved);
        const QImage drawnEdited = drawnFile(edited);
        QVERIFY(!differences(original, drawnEdited).isEmpty());
        while (stack()->index() > start) {
            stack()->undo();
            settle();
        }
        mode()->clearSelection();
        settle();
        const QString undone = newPath(QStringLiteral("undone.pdf"));
        QCOMPARE(m_doc->saveAs(undone), DocWrapper::SaveResult::Saved);
        const QList<QRectF> off = differences(original, drawnFile(undone));
        QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1 pixels differ, the first at %2, %3")
                                               .arg(off.size()).arg(off.value(0).x()).arg(off.value(0).y())));
        QCOMPARE(PdfTools::pageFonts(undone, 1).keys(), fonts);
        while (stack()->canRedo()) {
            stack()->redo();
            settle();
        }
        mode()->clearSelection();
        settle();
        const QString redone = newPath(QStringLiteral("redone.pdf"));
        QCOMPARE(m_doc->saveAs(redone), DocWrapper::SaveResult::Saved);
        QVERIFY(differences(drawnEdited, drawnFile(redone)).isEmpty());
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
        QVERIFY2(open(newTypingPage()).isEmpty(), "document");
        const QString error = startEditing(Editor(editor));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        acts(moves);
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            act(edit);
            QCOMPARE(editedText(), result);
            // What is emptied goes when editing ends.
            if (result.isEmpty())
                leaveEditing(Editor(editor));
        }, dumpOf(Editor(editor)));
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(editedText(), result);
        stack()->undo();
        settle();
        QCOMPARE(editedText(), original);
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
        QVERIFY2(open(newTypingPage()).isEmpty(), "document");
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
            texts << editedText();
        };
        step("C+A c:X");        // the whole text typed over
        acts("c:yz");           // joins the replacement
        texts.last() = editedText();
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
        QStringList undone = {editedText()};
        while (stack()->canUndo()) {
            stack()->undo();
            settle();
            undone.prepend(editedText());
        }
        QCOMPARE(undone, texts);
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(before, ignored),
                                         UndoHarness::comparableLines(options.dump(m_doc->sxPdfDocument()), ignored)),
                 QString());
        QVERIFY2(pageImage(m_doc->sxPdfDocument()) == drawnBefore, "drawn as before the edit");
        QStringList redone = {editedText()};
        while (stack()->canRedo()) {
            stack()->redo();
            settle();
            redone << editedText();
        }
        QCOMPARE(redone, texts);
        QCOMPARE(UndoHarness::difference(UndoHarness::comparableLines(after, ignored),
                                         UndoHarness::comparableLines(options.dump(m_doc->sxPdfDocument()), ignored)),
                 QString());
        QVERIFY2(pageImage(m_doc->sxPdfDocument()) == drawnAfter, "drawn as after the edit");
    }
    // The typewriter's box is the size its text needs in its format, after typing, deleting or a
    // new point size from the panel, with its top edge kept; each change is one undo step that
    // gives back the box and the text.
    void typewriterBox_data()
    {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QString>("edit");   // "size:N" sets the point size N as the panel does
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("wider");      // 1 grows, -1 shrinks, 0 stays
        QTest::addColumn<int>("taller");
        QTest::newRow("typing grows it") << "HOME" << "c:Oh" << "OhHello world" << 1 << 0;
        QTest::newRow("backspace shrinks it") << "" << "BACK BACK BACK BACK BACK" << "Hello " << -1 << 0;
        QTest::newRow("delete shrinks it") << "HOME" << "DEL DEL DEL DEL DEL" << " world" << -1 << 0;
        QTest::newRow("typing over all shrinks it") << "C+A" << "c:X" << "X" << -1 << 0;
        QTest::newRow("36 points grow it") << "C+A" << "size:36" << original << 1 << 1;
        QTest::newRow("8 points shrink it") << "" << "size:8" << original << -1 << -1;
    }
    void typewriterBox()
    {
        QFETCH(QString, moves);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        QFETCH(int, wider);
        QFETCH(int, taller);
        // A size set in the panel stays the tool's default: each row starts at 12 points.
        DefaultsProvider* values = currentDefaults();
        QVERIFY(values);
        CharFormatStruct_v2 defaults = values->annotCharFormat();
        defaults.hasPointSize = true;
        defaults.pointSize = 12;
        values->setAnnotCharFormat(defaults);
        QVERIFY2(open(newTypingPage()).isEmpty(), "document");
        const QString error = startEditing(Typewriter);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto* annot = dynamic_cast<SX::PDF::IFreeText*>(m_edited.get());
        QVERIFY(annot);
        const double size = CharFormatStruct_v2(annot).pointSize;
        QCOMPARE(size, 12.0);
        acts(moves);
        const SX::sx_rect before = editedBox();
        const auto fitted = [&] {
            const QSizeF want = AnnotsToolMode::preferredTypewriterSize(CharFormatStruct_v2(annot), editedText());
            const SX::sx_rect now = editedBox();
            return std::fabs(now.width - want.width()) < 0.01 && std::fabs(now.height - want.height()) < 0.01
                   && std::fabs(now.y + now.height - (before.y + before.height)) < 0.01;
        };
        QVERIFY2(fitted(), "fitted before the change");
        const auto sign = [](double d) { return d > 0.01 ? 1 : d < -0.01 ? -1 : 0; };
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            if (edit.startsWith(QLatin1String("size:"))) {
                CharFormatStruct_v2 format;
                format.hasPointSize = true;
                format.pointSize = edit.mid(5).toDouble();
                setFormat(format);
                QCOMPARE(CharFormatStruct_v2(annot).pointSize, format.pointSize);
            } else {
                acts(edit);
            }
            QCOMPARE(editedText(), result);
            const SX::sx_rect now = editedBox();
            QVERIFY2(fitted(), qPrintable(QStringLiteral("box %1 x %2").arg(now.width).arg(now.height)));
            QCOMPARE(sign(now.width - before.width), wider);
            QCOMPARE(sign(now.height - before.height), taller);
        });
        UNDO_VERIFY_ROUND_TRIP(r);
        if (edit.startsWith(QLatin1String("size:"))) {
            // Typed on, the text keeps the new size and the box follows it.
            acts("END c:!");
            QCOMPARE(editedText(), result + QLatin1Char('!'));
            QCOMPARE(CharFormatStruct_v2(annot).pointSize, edit.mid(5).toDouble());
            QVERIFY2(fitted(), "fitted after typing on");
            stack()->undo();
            settle();
        }
        stack()->undo();
        settle();
        QCOMPARE(editedText(), original);
        QCOMPARE(CharFormatStruct_v2(annot).pointSize, size);
        const SX::sx_rect undone = editedBox();
        QVERIFY(undone.width == before.width && undone.height == before.height && undone.y == before.y);
    }

    // A program behind its input handles the last characters and the switch that ends the
    // editing in one go, before the box is fitted: the box still fits all of the text.
    void typewriterBoxFitsTextTypedJustBeforeLeaving()
    {
        QVERIFY2(open(newTypingPage()).isEmpty(), "document");
        const QString error = startEditing(Typewriter);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto* annot = dynamic_cast<SX::PDF::IFreeText*>(m_edited.get());
        QVERIFY(annot);
        const SX::sx_rect before = editedBox();
        const HWND hwnd = m_doc->viewerHostWidget()->sxHwnd();
        for (const QChar c : QStringLiteral(" and more"))
            SendMessageW(hwnd, WM_CHAR, WPARAM(c.unicode()), 1);
        m_doc->toolModesProvider()->setCurrentToolType(Enums::ToolType::AnnotsSelectTool);
        settle();
        QCOMPARE(editedText(), original + QStringLiteral(" and more"));
        const QSizeF want = AnnotsToolMode::preferredTypewriterSize(CharFormatStruct_v2(annot), editedText());
        const SX::sx_rect now = editedBox();
        QVERIFY2(std::fabs(now.width - want.width()) < 0.01 && std::fabs(now.height - want.height()) < 0.01,
                 qPrintable(QStringLiteral("box %1 x %2, text needs %3 x %4").arg(now.width).arg(now.height)
                                .arg(want.width()).arg(want.height())));
        QVERIFY(now.width > before.width);
    }

    // While page text is edited the panel shows the format of its selection, and a colour set
    // there goes to the selection, or to the word around the caret, as one undo step.
    void selectionFormat_data()
    {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QString>("shown");   // the colour the panel shows; empty when the runs differ
        QTest::addColumn<int>("from");        // the characters a new colour goes to
        QTest::addColumn<int>("to");
        QTest::newRow("Red selected") << "HOME S+RIGHT S+RIGHT S+RIGHT" << "#ff0000" << 0 << 3;
        QTest::newRow("Blue selected") << "END S+LEFT S+LEFT S+LEFT S+LEFT" << "#0000ff" << 3 << 7;
        QTest::newRow("dB selected") << "HOME RIGHT RIGHT S+RIGHT S+RIGHT" << "" << 2 << 4;
        QTest::newRow("all selected") << "C+A" << "" << 0 << 7;
        QTest::newRow("caret in Blue") << "HOME RIGHT RIGHT RIGHT RIGHT RIGHT" << "#0000ff" << 0 << 7;
    }
    void selectionFormat()
    {
        QFETCH(QString, moves);
        QFETCH(QString, shown);
        QFETCH(int, from);
        QFETCH(int, to);
        QVERIFY2(open(newPage()).isEmpty(), "document");
        m_edited = textObject(QStringLiteral("RedBlue"));
        QVERIFY(m_edited);
        const auto colours = [this] { return coloursOf(m_edited.get()); };
        const QStringList before = colours();
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(m_edited.get()));
        settle();
        acts(moves);
        const CharFormatStruct_v2 read = tool()->property(Enums::CharFormat).value<CharFormatStruct_v2>();
        QCOMPARE(read.hasColor, !shown.isEmpty());
        if (read.hasColor)
            QCOMPARE(read.color.name(), shown);
        QStringList painted = before;
        for (int i = from; i < to; ++i)
            painted[i] = QStringLiteral("#008000");
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            CharFormatStruct_v2 colour;
            colour.hasColor = true;
            colour.color = QColor(0, 128, 0);
            setFormat(colour);
            QCOMPARE(colours(), painted);
        }, dumpOf(PageText));
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(colours(), painted);
        stack()->undo();
        settle();
        QCOMPARE(colours(), before);
        QCOMPARE(textOf(m_edited.get()), QStringLiteral("RedBlue"));
    }

    // Characters typed at the start of a bold line whose subset lacks "Z": "Z" in a bold stand-in,
    // "u" in the line's own font; undoing everything and redoing it gives the same faces back.
    void typedFacesSurviveUndoRedo()
    {
        const QString path = newPath(QStringLiteral("faces.pdf"));
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/tex-style-subset-fonts.pdf"), path));
        QVERIFY2(open(path).isEmpty(), "document");
        SX::ObjPtr<SX::IRefObject> text = textObject(QStringLiteral("Your guide"));
        QVERIFY(text);
        const auto fonts = [&] {
            QStringList out;
            auto* rich = static_cast<SX::Content::IRichText*>(richOf(text.get()));
            for (unsigned i = 0; rich && i < rich->get_Length(); ++i)
                out << SX::toQString(rich->GetStyle(i)->get_FontName());
            return out;
        };
        const QStringList before = fonts();
        const int top = stack()->index();
        mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(text.get()));
        settle();
        pc()->get_TextEditor()->set_Caret(0);
        type(QStringLiteral("Zu"));
        mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
        settle();
        QCOMPARE(textOf(text.get()), QStringLiteral("ZuYour guide"));
        const QStringList typed = fonts();
        QCOMPARE(typed.mid(0, 3), (QStringList{"LiberationSans-Bold", "CMSSBX10", "CMSSBX10"}));
        const int ink = inkOf(sxDoc());
        while (stack()->index() > top)
            stack()->undo();
        QCOMPARE(textOf(text.get()), QStringLiteral("Your guide"));
        QCOMPARE(fonts(), before);
        while (stack()->canRedo())
            stack()->redo();
        QCOMPARE(textOf(text.get()), QStringLiteral("ZuYour guide"));
        QCOMPARE(fonts(), typed);
        QCOMPARE(inkOf(sxDoc()), ink);
    }

    // Pages in the shapes other producers write: a click selects the object drawn where it is,
    // also over a page-sized background another object painted first.
    void producerObjects_data()
    {
        QTest::addColumn<int>("producer");
        for (const ProducerPages::Shape& shape : ProducerPages::all())
            QTest::newRow(shape.name) << int(shape.producer);
    }
    void producerObjects()
    {
        QFETCH(int, producer);
        using P = ProducerPages::Places;
        QVERIFY2(open(producerPage(ProducerPages::Producer(producer))).isEmpty(), "document");
        const struct {
            double x, y;
            quint64 kind;
            QString text;
        } places[] = {{P::helloX, P::helloY, SX::ObjectTypes::ContentText, "Hel"},
                      {P::secondX, P::secondY, SX::ObjectTypes::ContentText, "Second"},
                      {P::imageX, P::imageY, SX::ObjectTypes::ContentRaster, QString()},
                      {P::shapeX, P::shapeY, SX::ObjectTypes::ContentVector, QString()}};
        for (const auto& place : places) {
            click(viewAt(place.x, place.y));
            QCOMPARE(mode()->selectedObjectsCount(), 1);
            QCOMPARE(mode()->selectedObjectTypes(), place.kind);
            QVERIFY2(textOf(selected().get()).startsWith(place.text), qPrintable(textOf(selected().get())));
        }
        // Empty page: only where a producer painted a background is there an object to select.
        click(viewAt(P::emptyX, P::emptyY));
        const bool background = ProducerPages::Producer(producer) == ProducerPages::Producer::FlippedNoSave;
        QCOMPARE(mode()->selectedObjectsCount(), background ? 1 : 0);
        // A rectangle drawn there, then clicked on its edge once nothing is selected.
        useTool(Enums::ToolType::ContentDrawRectTool);
        drag(viewAt(P::emptyX, P::emptyY), viewAt(P::emptyX + 100, P::emptyY + 60));
        useTool(Enums::ToolType::ContentSelectTool);
        mode()->clearSelection();
        settle();
        QCOMPARE(mode()->selectedObjectsCount(), 0);
        click(viewAt(P::emptyX, P::emptyY + 30));
        QCOMPARE(mode()->selectedObjectsCount(), 1);
        QCOMPARE(mode()->selectedObjectTypes(), quint64(SX::ObjectTypes::ContentRect));
    }

    // Edits on those pages: the saved page shows the edit and nothing else changed; undoing every
    // step gives the page back pixel for pixel, redoing them the edited page.
    void producerEdits_data()
    {
        QTest::addColumn<int>("producer");
        QTest::addColumn<QString>("steps");
        const QStringList steps = {"move:image", "move:hello", "move:shape", "delete:image", "delete:shape", "delete:second",
                                   "word", "text", "rect", "word text rect delete:second"};
        for (const ProducerPages::Shape& shape : ProducerPages::all())
            for (const QString& s : steps)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(shape.name, s))) << int(shape.producer) << s;
    }
    void producerEdits()
    {
        QFETCH(int, producer);
        QFETCH(QString, steps);
        using P = ProducerPages::Places;
        const QString file = producerPage(ProducerPages::Producer(producer));
        QVERIFY2(open(file).isEmpty(), "document");
        const QImage original = drawnFile(file);
        QVERIFY(!original.isNull());
        const QString originalText = PdfTools::pageTexts(file).value(0);
        QVERIFY(originalText.contains(QLatin1String("Hello")));

        // The parts of the page each step may change, in page points.
        QList<QRectF> allowed;
        const QRectF image(72, 170, 120, 80), hello(70, 85, 100, 22), second(70, 115, 100, 22), shape(72, 300, 100, 50);
        const QRectF free(290, 150, 300, 250); // where new objects go
        const QPoint by(150, 0);               // view pixels a move goes
        // The image moved: where it was, in page points, and by how much.
        QRectF imageWas;
        QPointF imageBy;
        const int start = stack()->index();
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QString what = step.section(QLatin1Char(':'), 1);
            const QPointF at = what == "image" ? image.center() : what == "hello" ? QPointF(P::helloX, P::helloY)
                             : what == "second" ? QPointF(P::secondX, P::secondY) : shape.center();
            const int before = stack()->index();
            if (step.startsWith(QLatin1String("move:"))) {
                click(viewAt(at.x(), at.y()));
                QCOMPARE(mode()->selectedObjectsCount(), 1);
                const QPoint from = viewAt(at.x(), at.y());
                const SX::sx_rect box = pageBox(selected().get());
                drag(from, from + by);
                const SX::sx_point moved = mode()->mapViewToPage(SX::fromQPoint(from + by), 0);
                const QRectF was = what == "image" ? image : what == "hello" ? hello : shape;
                if (what == "image") {
                    imageWas = QRectF(box.x, box.y, box.width, box.height);
                    imageBy = QPointF(moved.x - at.x(), moved.y - at.y());
                }
                allowed << was << was.translated(moved.x - at.x(), moved.y - at.y());
            } else if (step.startsWith(QLatin1String("delete:"))) {
                click(viewAt(at.x(), at.y()));
                QCOMPARE(mode()->selectedObjectsCount(), 1);
                key(VK_DELETE);
                allowed << (what == "second" ? second : what == "image" ? image : shape);
            } else if (step == "word") {
                // The last word of the first line, typed over.
                click(viewAt(120, P::helloY));
                SX::ObjPtr<SX::IRefObject> line = selected();
                QVERIFY(textOf(line.get()).endsWith(QLatin1String("world")));
                mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(line.get()));
                settle();
                key(VK_END);
                for (int i = 0; i < 5; ++i)
                    key(VK_BACK);
                type(QStringLiteral("there"));
                mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
                settle();
                allowed << hello.adjusted(0, 0, 30, 0);
            } else if (step == "text") {
                mode()->clearSelection();
                useTool(Enums::ToolType::ContentEditTextTool);
                click(viewAt(320, 200));
                type(QStringLiteral("Added"));
                useTool(Enums::ToolType::ContentSelectTool);
                allowed << free;
            } else if (step == "rect") {
                useTool(Enums::ToolType::ContentDrawRectTool);
                drag(viewAt(320, 260), viewAt(420, 320));
                useTool(Enums::ToolType::ContentSelectTool);
                allowed << free;
            }
            QVERIFY2(stack()->index() > before, qPrintable(step));
        }
        mode()->clearSelection();
        settle();

        const QString edited = newPath(QStringLiteral("edited.pdf"));
        QCOMPARE(m_doc->saveAs(edited), DocWrapper::SaveResult::Saved);
        const QImage drawnEdited = drawnFile(edited);
        const QList<QRectF> changed = differences(original, drawnEdited);
        QVERIFY2(!changed.isEmpty(), "the edit shows");
        // Nothing stays where the moved image was: the page is white there, as mutool draws it and
        // as poppler draws it at 300 dpi (no seam of its edge, its border or its mask).
        if (!imageWas.isEmpty()) {
            const QRectF now = imageWas.translated(imageBy).adjusted(-2, -2, 2, 2);
            const auto leftOver = [&](const QImage& drawn, double dot) {
                QStringList seen;
                for (int y = int(std::ceil(imageWas.top() / dot)); y < int(imageWas.bottom() / dot); ++y)
                    for (int x = int(std::ceil(imageWas.left() / dot)); x < int(imageWas.right() / dot); ++x)
                        if (!now.contains(QPointF(x * dot, y * dot)) && drawn.pixel(x, y) != qRgb(255, 255, 255) && seen.size() < 4)
                            seen << QStringLiteral("%1 at %2, %3").arg(drawn.pixelColor(x, y).name()).arg(x * dot).arg(y * dot);
                return seen;
            };
            const QStringList seen = leftOver(drawnEdited, 0.75);
            QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1String("; "))));
            const QImage fine = popplerDrawn(edited, 300);
            QVERIFY(!fine.isNull());
            const QStringList seenFine = leftOver(fine, 72.0 / 300);
            QVERIFY2(seenFine.isEmpty(), qPrintable(QStringLiteral("at 300 dpi: ") + seenFine.join(QLatin1String("; "))));
        }
        // A moved image is drawn whole at its new place: each of its 4 x 2 pixels as it was.
        for (int i = 0; i < 8 && !imageWas.isEmpty(); ++i) {
            const QPointF at(imageWas.left() + imageWas.width() * ((i % 4) + 0.5) / 4,
                             imageWas.top() + imageWas.height() * ((i / 4) + 0.5) / 2);
            const QPointF there = at + imageBy;
            const QColor was = original.pixelColor(int(at.x() / 0.75), int(at.y() / 0.75));
            const QColor now = drawnEdited.pixelColor(int(there.x() / 0.75), int(there.y() / 0.75));
            QVERIFY2(std::abs(was.red() - now.red()) + std::abs(was.green() - now.green()) + std::abs(was.blue() - now.blue()) < 24,
                     qPrintable(QStringLiteral("the image's pixel %1 is %2 at %3, %4, was %5")
                                    .arg(i).arg(now.name()).arg(there.x()).arg(there.y()).arg(was.name())));
        }
        for (const QRectF& pixel : changed) {
            bool inside = false;
            for (const QRectF& r : allowed)
                inside = inside || r.adjusted(-2, -2, 2, 2).contains(pixel);
            QVERIFY2(inside, qPrintable(QStringLiteral("a pixel at %1, %2 changed").arg(pixel.x()).arg(pixel.y())));
        }
        const QString text = PdfTools::pageTexts(edited).value(0);
        QCOMPARE(text.contains(QLatin1String("Second line")), !steps.contains(QLatin1String("delete:second")));
        QCOMPARE(text.contains(QLatin1String("Added")), steps.contains(QLatin1String("text")));
        QCOMPARE(text.contains(QLatin1String("there")), steps.contains(QLatin1String("word")));
        QCOMPARE(text.contains(QLatin1String("world")), !steps.contains(QLatin1String("word")));

        // Saved again: empty when mutool draws it as expected and pdftotext reads the text expected.
        const auto savedAs = [&](const QString& name, const QImage& expected, const QString& expectedText) {
            const QString path = newPath(name);
            if (m_doc->saveAs(path) != DocWrapper::SaveResult::Saved)
                return QStringLiteral("not saved");
            const QList<QRectF> off = differences(expected, drawnFile(path));
            if (!off.isEmpty())
                return QStringLiteral("%1 pixels differ, the first at %2, %3").arg(off.size()).arg(off.first().x()).arg(off.first().y());
            const QString read = PdfTools::pageTexts(path).value(0);
            return read == expectedText ? QString() : QStringLiteral("the text reads \"%1\"").arg(read);
        };
        while (stack()->index() > start) {
            stack()->undo();
            settle();
        }
        QString error = savedAs(QStringLiteral("undone.pdf"), original, originalText);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("undone: ") + error));
        while (stack()->canRedo()) {
            stack()->redo();
            settle();
        }
        error = savedAs(QStringLiteral("redone.pdf"), drawnEdited, text);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("redone: ") + error));
    }

    // Lines of a letter typed over or moved, saved: a right-aligned line keeps its right end, a
    // left-aligned one its left end; a line inside a clip of its own takes the clip along, one
    // inside a clip shared with another line leaves it, and each is drawn whole at its new place.
    // Undoing everything gives the page back pixel for pixel, redoing it the edited page.
    void letterEdits_data()
    {
        QTest::addColumn<QString>("line");   // the line edited or moved
        QTest::addColumn<int>("fromEnd");    // the caret's steps back from the line's end
        QTest::addColumn<int>("removed");    // characters taken before the caret
        QTest::addColumn<QString>("typed");  // empty: the line is moved instead
        QTest::addColumn<QPoint>("by");      // view pixels it is moved
        QTest::addColumn<QString>("reads");  // what pdftotext reads of it afterwards
        QTest::addColumn<int>("keeps");      // 1: its left end stays, 2: its right end, 0: moved whole, -1: deleted
        const QPoint still;
        QTest::newRow("right-aligned line, a word made longer")
            << "Example Street 12" << 3 << 6 << "Boulevard" << still << "Example Boulevard 12" << 2;
        QTest::newRow("right-aligned line, a word made shorter")
            << "Example Street 12" << 3 << 6 << "Rd" << still << "Example Rd 12" << 2;
        QTest::newRow("right-aligned line, letters typed at its start")
            << "Germany" << 7 << 0 << "East " << still << "East Germany" << 2;
        QTest::newRow("line ending at the text's right edge") << "Page 1" << 0 << 1 << "12" << still << "Page 12" << 2;
        QTest::newRow("left-aligned line beside them") << "Dear reader, this letter" << 0 << 6 << "page" << still
                                                      << "Dear reader, this page" << 1;
        QTest::newRow("line in a clip of its own, moved") << "Clipped alone" << 0 << 0 << QString() << QPoint(150, 0)
                                                         << "Clipped alone" << 0;
        QTest::newRow("line in a clip shared with another, moved out of it")
            << "Shared one" << 0 << 0 << QString() << QPoint(0, 150) << "Shared one" << 0;
        // Deleted, it takes its own clip along; a shared clip stays for the other line.
        QTest::newRow("line in a clip of its own, deleted") << "Clipped alone" << 0 << 0 << QString() << QPoint() << QString()
                                                           << -1;
        QTest::newRow("line in a clip shared with another, deleted") << "Shared one" << 0 << 0 << QString() << QPoint()
                                                                    << QString() << -1;
    }
    void letterEdits()
    {
        QFETCH(QString, line);
        QFETCH(int, fromEnd);
        QFETCH(int, removed);
        QFETCH(QString, typed);
        QFETCH(QPoint, by);
        QFETCH(QString, reads);
        QFETCH(int, keeps);
        const QString file = newPath(QStringLiteral("letter.pdf"));
        QVERIFY(PdfBuild::write(file, ProducerPages::letterDocument()));
        QVERIFY2(open(file).isEmpty(), "document");
        const QImage original = popplerDrawn(file);
        QVERIFY(!original.isNull());
        ProducerPages::LetterLine l{};
        for (const ProducerPages::LetterLine& each : ProducerPages::letterLines())
            if (line == QLatin1String(each.text))
                l = each;
        QVERIFY(l.text);
        const QRectF box(l.x - 2, l.baseline - 11, 7.2 * line.size() + 4, 15); // the line's glyphs, page points
        const Ink was = inkIn(original, box);
        QVERIFY(was.count > 50);

        const int start = stack()->index();
        const QPoint at = viewAt(l.x + 7.2 * line.size() / 2, l.baseline - 4);
        click(at);
        QCOMPARE(mode()->selectedObjectsCount(), 1);
        QCOMPARE(textOf(selected().get()), line);
        QPointF moved;
        if (keeps < 0) {
            key(VK_DELETE);
        } else if (typed.isEmpty()) {
            drag(at, at + by);
            const SX::sx_point to = mode()->mapViewToPage(SX::fromQPoint(at + by), 0);
            const SX::sx_point from = mode()->mapViewToPage(SX::fromQPoint(at), 0);
            moved = QPointF(to.x - from.x, to.y - from.y);
        } else {
            mode()->startEditText(static_cast<SX::Content::IObjectTrunk*>(selected().get()));
            settle();
            key(VK_END);
            for (int i = 0; i < fromEnd; ++i)
                key(VK_LEFT);
            for (int i = 0; i < removed; ++i)
                key(VK_BACK);
            type(typed);
            mode()->setPcMode(SX::Viewer::tool_pc_mode_select);
            settle();
        }
        QVERIFY(stack()->index() > start);
        mode()->clearSelection();
        settle();

        const QString edited = newPath(QStringLiteral("edited.pdf"));
        QCOMPARE(m_doc->saveAs(edited), DocWrapper::SaveResult::Saved);
        const QImage drawn = popplerDrawn(edited);
        QVERIFY(!drawn.isNull());
        const QString readBack = PdfTools::pageTexts(edited).value(0);
        QVERIFY2(keeps < 0 ? !readBack.contains(line) : readBack.contains(reads), qPrintable(readBack));
        if (keeps < 0) {
            QCOMPARE(inkIn(drawn, box).count, 0);
            const QByteArray written = PdfTools::uncompressed(edited);
            QCOMPARE(written.contains("70 558 110 20 re"), line != QLatin1String("Clipped alone"));
            QVERIFY(written.contains("70 500 300 30 re"));
        } else if (keeps == 0) {
            // Drawn whole at its new place, nothing left at the old one.
            const Ink there = inkIn(drawn, box.translated(moved));
            QVERIFY2(std::abs(there.count - was.count) <= was.count / 10,
                     qPrintable(QStringLiteral("%1 dark pixels at its new place, %2 before").arg(there.count).arg(was.count)));
            QCOMPARE(inkIn(drawn, box).count, 0);
        } else {
            // The band of its baseline, clear of the other line on it.
            const QRectF band = keeps == 2 ? QRectF(l.x - 150, box.top(), 595 - (l.x - 150), box.height())
                                           : QRectF(0, box.top(), box.right() + 150, box.height());
            const Ink now = inkIn(drawn, band);
            QVERIFY(now.count > 50);
            const double end = keeps == 2 ? now.right : now.left, wasEnd = keeps == 2 ? was.right : was.left;
            QVERIFY2(std::fabs(end - wasEnd) <= 0.5,
                     qPrintable(QStringLiteral("the line's %1 end is at %2, was at %3")
                                    .arg(keeps == 2 ? QStringLiteral("right") : QStringLiteral("left")).arg(end).arg(wasEnd)));
        }
        // The other lines stay as they were.
        for (const ProducerPages::LetterLine& other : ProducerPages::letterLines()) {
            if (other.baseline == l.baseline)
                continue;
            const QRectF otherBox(other.x - 2, other.baseline - 11, 7.2 * int(std::strlen(other.text)) + 4, 15);
            if (otherBox.intersects(box.translated(moved)))
                continue;
            QCOMPARE(inkIn(drawn, otherBox).count, inkIn(original, otherBox).count);
        }

        // Saved and drawn by pdftoppm: empty when it draws expected.
        const auto differsFrom = [&](const QImage& expected, const QString& name) {
            const QString path = newPath(name);
            if (m_doc->saveAs(path) != DocWrapper::SaveResult::Saved)
                return QStringLiteral("not saved");
            const QList<QRectF> off = differences(expected, popplerDrawn(path));
            return off.isEmpty() ? QString() : QStringLiteral("%1 pixels differ").arg(off.size());
        };
        while (stack()->index() > start) {
            stack()->undo();
            settle();
        }
        QString error = differsFrom(original, QStringLiteral("undone.pdf"));
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("undone: ") + error));
        while (stack()->canRedo()) {
            stack()->redo();
            settle();
        }
        error = differsFrom(drawn, QStringLiteral("redone.pdf"));
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("redone: ") + error));
    }

    // Another program's ink annotation dragged with the mouse moves as it is drawn, curves and
    // all, in undo and redo too; the annotation beside it is written back as it was.
    void foreignInkMoved()
    {
        const QString file = newPath(QStringLiteral("ink.pdf"));
        QVERIFY(PdfBuild::write(file, ProducerPages::inkDocument()));
        QVERIFY2(open(file).isEmpty(), "document");
        const QString plain = newPath(QStringLiteral("plain.pdf"));
        QCOMPARE(m_doc->saveAs(plain), DocWrapper::SaveResult::Saved);
        const QImage original = drawnFile(plain);
        useTool(Enums::ToolType::AnnotsSelectTool);
        // A point of the red stroke: PDF (150.5, 690.75).
        const QPoint from = viewAt(150.5, 842 - 690.75);
        click(from);
        QCOMPARE(tool()->toolSelection().items.size(), 1);
        const int start = stack()->index();
        drag(from, from + QPoint(60, 40));
        QCOMPARE(stack()->index(), start + 1);
        QVERIFY2(stack()->text(start).startsWith(QLatin1String("Annots: Transform object from")), qPrintable(stack()->text(start)));
        const auto show = [](const QString& path, const QString& object, bool stream) {
            QStringList args{QStringLiteral("show")};
            if (stream)
                args << QStringLiteral("-b");
            return PdfTools::toolOutput(QStringLiteral("mutool"), args << path << object);
        };
        const auto saved = [&](const QString& name) {
            const QString path = newPath(name);
            return m_doc->saveAs(path) == DocWrapper::SaveResult::Saved ? path : QString();
        };
        const QString moved = saved(QStringLiteral("moved.pdf"));
        QVERIFY(!moved.isEmpty());
        QCOMPARE(show(moved, "7", true).trimmed(), ProducerPages::inkCurves);
        QVERIFY(show(moved, "5", false).contains("/N 7 0 R"));
        // The blue one as the file had it, to the last digit (qpdf shows a number as written).
        const auto untouched = [](const QString& path) {
            return PdfTools::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--show-object=6"), path})
                .contains("/InkList [ [ 310.25 526.750031 350.5 630.125 390.5 526.750031 ] ]");
        };
        QVERIFY(untouched(moved));
        const QImage drawnMoved = drawnFile(moved);
        QVERIFY(differences(original, drawnMoved).size() > 100);

        stack()->undo();
        settle();
        const QString undone = saved(QStringLiteral("undone.pdf"));
        QCOMPARE(show(undone, "7", true).trimmed(), ProducerPages::inkCurves);
        QVERIFY(differences(original, drawnFile(undone)).isEmpty());
        stack()->redo();
        settle();
        const QString redone = saved(QStringLiteral("redone.pdf"));
        QCOMPARE(show(redone, "7", true).trimmed(), ProducerPages::inkCurves);
        QVERIFY(differences(drawnMoved, drawnFile(redone)).isEmpty());
        QVERIFY(untouched(redone));
    }
};

APPFIXTURE_MAIN(TestContentEditing)
#include "tst_contentediting.moc"
