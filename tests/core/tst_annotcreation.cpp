// Annotations the annotation tool mode creates: each kind with its tool's default style and the
// user as author, recorded (or not) as the kind asks, through the undo harness; and typewriters:
// the placeholder replaced by the first key, typing and deleting recorded so that undo and redo give
// every earlier text back exactly, the box following the text, and typed text that survives saving.

#include "core/currentdefaults.h"
#include "core/properties/abstractobjectproperty.h"
#include "core/properties/objectstroke.h"
#include "core/structures/charformatstruct.h"
#include "core/structures/stamp.h"
#include "shared/defaultsprovider.h"
#include "shared/settingsprovider.h"
#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "sx/sxobjecttypes.h"

#include "pdftools.h"
#include "tst_annots_fixture.h"
#include "undoharness.h"

#include <sx/sxenums.h>
#include <sx/sxpdf.h>
#include <sx/sxroot.h>
#include <sx/sxviewer.h>
#include <wynwin/qtbridge.h>

#include <QImage>
#include <QtTest>

using namespace ToolModesTest;
using namespace wynwin;

namespace {

using T = Enums::ToolType;

const QColor penColour(0x20, 0x40, 0xA0);
const QColor brushColour(0x10, 0xC0, 0x30);
constexpr double toolOpacity = 0.5;

QString contentsOf(SX::PDF::IAnnot* a)
{
    return a ? SX::toQString(a->get_Description()) : QString();
}

} // namespace

class TestAnnotCreation : public QObject, AnnotsFixture {
    Q_OBJECT

    unsigned count() const { return annotCount(); }
    SX::ObjPtr<SX::PDF::IAnnot> last() const { return lastAnnot(); }
    QPoint view(const QPointF& pdf) const { return viewOfPdf(pdf); }
    void click(const QPoint& at)
    {
        sendMouse(WM_MOUSEMOVE, 0, at);
        sendMouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
        sendMouse(WM_LBUTTONUP, 0, at);
    }
    void type(const QString& text)
    {
        for (const uint c : text.toUcs4()) {
            SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), WM_CHAR, WPARAM(c), 0);
            settle();
        }
    }
    void key(unsigned vk)
    {
        SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), WM_KEYDOWN, WPARAM(vk), 1);
        SendMessageW(m_doc->viewerHostWidget()->sxHwnd(), WM_KEYUP, WPARAM(vk), 1);
        settle();
    }
    SX::Viewer::IRichTextEditor* editor() const
    {
        SX::Viewer::IToolStateFreeText* freeText = tool()->sxToolStateFreeText();
        return freeText ? freeText->get_TextEditor() : nullptr;
    }
    SX::ObjPtr<SX::PDF::IAnnot> edited() const
    {
        SX::Viewer::IToolStateFreeText* freeText = tool()->sxToolStateFreeText();
        return freeText ? SX::ObjPtr<SX::PDF::IAnnot>(freeText->get_FreeText()) : nullptr;
    }
    // A new typewriter by a click of the typewriter tool on empty page area.
    SX::ObjPtr<SX::PDF::IAnnot> newTypewriter(const QPointF& pdf = QPointF(250, 150))
    {
        tools()->setCurrentToolType(T::AnnotsTypewriterTool);
        settle();
        click(view(pdf));
        return edited();
    }
    QString imageStamp(const char* format)
    {
        const QString source = m_file.dir.filePath(QStringLiteral("stamp.%1").arg(format));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        if (!image.save(source, format))
            return QString();
        return Stamp::saveImageToCache(source);
    }
    // The document saved to a new file that qpdf finds sound; empty when that failed.
    QString savedCopy()
    {
        const QString path = m_file.savedPath();
        // An unprotected file: both passwords count as given.
        m_doc->docSecurity()->setStateForTest(AllRights, true, true);
        const bool written = m_doc->saveTemporaryFile(path, false);
        m_doc->docSecurity()->setStateForTest(AllRights, true, false);
        return written && PdfTools::qpdfChecks(path, QString()) ? path : QString();
    }
    // Empty when the saved text stamp of a 200 x 60 view-pixel target at scale 1 (annotation
    // rectangle rect) reads back as its text and shows, on its 210 x 70 canvas, a 200 x 60 box at
    // (6, 6) filled with the first colour and outlined and written in the second; else what is wrong.
    QString textStampFault(const SX::sx_rect& rect, const Stamp& stamp)
    {
        const QString path = savedCopy();
        if (path.isEmpty())
            return QStringLiteral("not saved");
        const QString text = PdfTools::pageTexts(path).value(0);
        if (!text.contains(stamp.text))
            return QStringLiteral("the page text is: ") + text;
        SX::ObjPtr<SX::PDF::IDocument> saved(AppFixture::Fixture::openFile(path));
        SX::ObjPtr<SX::PDF::IPage> page(saved ? saved->get_Pages()->Item(0) : nullptr);
        if (!page)
            return QStringLiteral("the saved file does not open");
        // About 3 pixels a canvas pixel.
        SX::sx_matrix m;
        page->GetPageMatrix(3 * 210 / rect.width, 0, SX::sx_point{0, 0}, 72, &m);
        SX::sx_rect px = rect;
        SX::sdkMatrix()->TransformRect(m, &px);
        SX::ObjPtr<SX::Graphics::IBitmapData> bitmap(page->CopyToBitmap(SX::fromQColor(Qt::white), m, 0, 0));
        const QImage image = QImage(bitmap->get_Bits(), int(bitmap->get_Width()), int(bitmap->get_Height()),
                                    int(bitmap->get_Stride()), QImage::Format_RGBA8888).copy();
        auto near = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) <= 60 && qAbs(a.green() - b.green()) <= 60 && qAbs(a.blue() - b.blue()) <= 60;
        };
        auto at = [&](double x, double y) {
            return image.pixelColor(int(px.x + x * px.width / 210), int(px.y + y * px.height / 70));
        };
        const struct {
            double x, y;
            QColor colour;
            const char* where;
        } probes[] = {
            {3, 35, Qt::white, "left of the box"},        {6, 35, stamp.foregroundColor, "on its left edge"},
            {8.5, 35, stamp.backgroundColor, "inside its left edge"}, {204.5, 35, stamp.backgroundColor, "inside its right edge"},
            {208.5, 35, Qt::white, "right of the box"},   {100, 3, Qt::white, "above the box"},
            {100, 8.5, stamp.backgroundColor, "inside its top edge"}, {100, 63.5, stamp.backgroundColor, "inside its bottom edge"},
            {100, 68.5, Qt::white, "below the box"},
            // The corners of the stamp's own painting: a radius of 5, no round ends.
            {6.6, 6.6, Qt::white, "outside its rounded corner"}, {8.5, 12, stamp.backgroundColor, "inside its corner"},
            {204.5, 60, stamp.backgroundColor, "inside its bottom right corner"},
        };
        for (const auto& p : probes)
            if (!near(at(p.x, p.y), p.colour))
                return QStringLiteral("%1: %2, not %3").arg(p.where, at(p.x, p.y).name(), p.colour.name());
        // Between the border and the content area (10, 10)-(202, 62) no text is drawn.
        for (double y = 7.3; y < 9.7; y += 0.25)
            for (double x = 12; x < 200; x += 0.25)
                if (!near(at(x, y), stamp.backgroundColor) || !near(at(x, 72 - y), stamp.backgroundColor))
                    return QStringLiteral("text touches the border at (%1, %2)").arg(x).arg(y);
        for (double x = 7.3; x < 9.7; x += 0.25)
            for (double y = 12; y < 60; y += 0.25)
                if (!near(at(x, y), stamp.backgroundColor) || !near(at(212 - x, y), stamp.backgroundColor))
                    return QStringLiteral("text touches the border at (%1, %2)").arg(x).arg(y);
        // The text, drawn over the fill, inside the content area.
        int written = 0;
        for (double y = 10; y < 62; y += 0.25)
            for (double x = 10; x < 202; x += 0.25)
                written += near(at(x, y), stamp.foregroundColor);
        return written > 5000 ? QString() : QStringLiteral("%1 text pixels").arg(written);
    }

private slots:
    void initTestCase()
    {
        const QString error = openAnnotsDocument();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(SettingsProvider::instance());
        SettingsProvider::instance()->set_userName(QStringLiteral("Dana Author"));
        DefaultsProvider* values = currentDefaults();
        for (int t = int(T::AnnotsStickyNoteTool); t <= int(T::AnnotsPencilTool); ++t) {
            values->setPen(T(t), QPen(penColour, 3));
            values->setBrush(T(t), QBrush(brushColour));
            values->setOpacity(T(t), toolOpacity);
        }
    }
    void cleanupTestCase() { closeDocument(); }
    void cleanup() { backToSelectTool(); }

    // (tool) -> the kind made, with the tool's style and the user as author; kinds recorded at once
    // undo and redo through the harness, shapes and inks are recorded when the engine applies them.
    void createsWithDefaults_data()
    {
        QTest::addColumn<int>("toolType");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("endEnding");
        QTest::addColumn<bool>("recordedAtOnce");
        QTest::newRow("sticky note") << int(T::AnnotsStickyNoteTool) << int(SX::PDF::annot_type_text) << toolOpacity << 0 << true;
        QTest::newRow("rectangle") << int(T::AnnotsDrawRectTool) << int(SX::PDF::annot_type_square) << toolOpacity << 0 << false;
        QTest::newRow("circle") << int(T::AnnotsDrawCircleTool) << int(SX::PDF::annot_type_circle) << toolOpacity << 0 << false;
        QTest::newRow("line: the tool's opacity") << int(T::AnnotsDrawLineTool) << int(SX::PDF::annot_type_line) << toolOpacity << 0 << false;
        QTest::newRow("arrow: an end, full opacity") << int(T::AnnotsDrawArrowTool) << int(SX::PDF::annot_type_line) << 1.0
                                                     << int(SX::line_ending_closed_arrow) << false;
        QTest::newRow("pencil") << int(T::AnnotsPencilTool) << int(SX::PDF::annot_type_ink) << toolOpacity << 0 << false;
    }
    void createsWithDefaults()
    {
        QFETCH(int, toolType);
        QFETCH(int, type);
        QFETCH(double, opacity);
        QFETCH(int, endEnding);
        QFETCH(bool, recordedAtOnce);
        tools()->setCurrentToolType(T(toolType));
        settle();
        tool()->ensureSxToolPage(0);
        AnnotsToolMode* mode = annotsMode();
        const unsigned before = count();
        const QPoint at = view(QPointF(250, 150));
        SX::ObjPtr<SX::PDF::IAnnot> made;
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            switch (T(toolType)) {
            case T::AnnotsStickyNoteTool: {
                SX::ObjPtr<SX::PDF::IStickyNote> note = mode->createStickyNoteAnnot(0, at);
                note->AddRef();
                made = note.get();
                break;
            }
            case T::AnnotsPencilTool: {
                SX::ObjPtr<SX::PDF::IInk> ink = mode->createInkAnnot(0);
                ink->AddRef();
                made = ink.get();
                break;
            }
            default: made = mode->createShapeAnnot(); break;
            }
            if (!recordedAtOnce && made)
                stack()->pushAnnotCreateObjectCommand(0, made.get());
        });
        QVERIFY(made);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(count(), before + 1);
        QCOMPARE(made->get_Type(), type);
        QCOMPARE(SX::toQString(static_cast<SX::PDF::IMarkupAnnot*>(made.get())->get_Author()), QStringLiteral("Dana Author"));
        QCOMPARE(made->get_Opacity(), opacity);
        if (type == SX::PDF::annot_type_line)
            QCOMPARE(made->get_EndEnding(), endEnding);
        if (type == SX::PDF::annot_type_text) {
            QCOMPARE(SX::toQColor(made->get_Color()), brushColour);
            // The engine draws the note's icon at its own size inside the square centred on the click.
            SX::sx_rect rect;
            made->get_Rect(&rect);
            QVERIFY(QRectF(235, 135, 30, 30).adjusted(-0.5, -0.5, 0.5, 0.5).contains(QRectF(rect.x, rect.y, rect.width, rect.height)));
        } else {
            QCOMPARE(SX::toQColor(made->get_Color()), penColour);
            QCOMPARE(made->get_BorderWidth(), 3.0);
        }
        stack()->undo();
        QCOMPARE(count(), before);
    }

    // (stamp) -> a stamp over the view rectangle, one undo step; the image of a name that leaves the
    // cache is never read, and nothing stays behind.
    void createsStamps_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("made");
        QTest::newRow("text stamp") << "text" << true;
        QTest::newRow("text stamp with its date") << "dated" << true;
        QTest::newRow("png image stamp") << "png" << true;
        QTest::newRow("jpeg image stamp") << "jpg" << true;
        QTest::newRow("image name outside the cache") << "outside" << false;
    }
    void createsStamps()
    {
        QFETCH(QString, kind);
        QFETCH(bool, made);
        tools()->setCurrentToolType(T::AnnotsManageStampsTool);
        settle();
        Stamp stamp;
        if (kind == "text" || kind == "dated") {
            stamp.addDate = kind == "dated";
            stamp.text = QStringLiteral("APPROVED");
            stamp.backgroundColor = QColor(255, 220, 0);
            stamp.foregroundColor = Qt::darkGreen;
        } else if (kind == "outside") {
            stamp.imageName = QStringLiteral("../stamp.png");
            stamp.pixmap = QPixmap(10, 10);
        } else {
            stamp.imageName = imageStamp(kind.toLatin1().constData());
            QVERIFY(!stamp.imageName.isEmpty());
            stamp.pixmap = Stamp::loadImageFromCache(stamp.imageName);
        }
        const unsigned before = count();
        const int steps = stack()->count();
        const QRect target(view(QPointF(200, 150)), QSize(200, 60));
        SX::ObjPtr<SX::PDF::IStamp> annot;
        if (!made) {
            annot = annotsMode()->createStamp(0, target, stamp);
            QVERIFY(!annot);
            QCOMPARE(count(), before);
            QCOMPARE(stack()->count(), steps);
            return;
        }
        const UndoHarness::Result r = UndoHarness::roundTrip(m_doc->sxPdfDocument(), stack(), [&] {
            annot = annotsMode()->createStamp(0, target, stamp);
        });
        QVERIFY(annot);
        UNDO_VERIFY_ROUND_TRIP(r);
        QCOMPARE(annot->get_Type(), int(SX::PDF::annot_type_stamp));
        SX::ObjPtr<SX::PDF::ICompositeImage> image(annot->get_Image());
        QVERIFY(image);
        // A text stamp's box is grown by its margin of 5 view pixels on every side.
        const bool text = stamp.isTextStamp();
        const int b = text ? 5 : 0;
        SX::sx_rect r2;
        annot->get_Rect(&r2);
        const SX::sx_rect expected = tool()->mapViewRectToPage(SX::fromQRect(target.adjusted(-b, -b, b, b)), 0);
        QCOMPARE(qRound(r2.width), qRound(expected.width));
        QCOMPARE(qRound(r2.height), qRound(expected.height));
        // A text stamp is vector content, not a picture of itself.
        QCOMPARE(image->get_IsRaster(), !text);
        if (text) {
            const QString fault = textStampFault(r2, stamp);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        stack()->undo();
        QCOMPARE(count(), before);
    }

    // A new typewriter is as wide as its placeholder plus 20 points and 1.2 times as tall,
    // centred on the click; the box then follows the text with its top edge fixed, and a free text
    // turned by 90 degrees swaps the two.
    void typewriterBoxFollowsText()
    {
        AnnotsToolMode* mode = annotsMode();
        const QPointF at(250, 150);
        SX::ObjPtr<SX::PDF::IFreeText> annot = mode->createTypewriterAnnot(0, view(at));
        QVERIFY(annot);
        QCOMPARE(contentsOf(annot), QStringLiteral("Type text here"));
        QVERIFY(SX::ObjectTypes::isTypewriter(annot.get()));
        const QSizeF placeholder = AnnotsToolMode::preferredTypewriterSize(CharFormatStruct_v2(annot.get()), QStringLiteral("Type text here"));
        SX::sx_rect r;
        annot->get_Rect(&r);
        QCOMPARE(qRound(r.width), qRound(placeholder.width()));
        QCOMPARE(qRound(r.height), qRound(placeholder.height()));
        QCOMPARE(qRound(r.y + r.height / 2), qRound(at.y()));
        QCOMPARE(qRound(r.x), qRound(at.x()));

        const double top = r.y + r.height;
        annot->set_Description(L"one\rtwo lines");
        mode->updateTypewriterSize(annot.get());
        SX::sx_rect two;
        annot->get_Rect(&two);
        const QSizeF size = AnnotsToolMode::preferredTypewriterSize(CharFormatStruct_v2(annot.get()), QStringLiteral("one\ntwo lines"));
        QCOMPARE(qRound(two.height), qRound(size.height()));
        QVERIFY(two.height > r.height * 1.5);
        QCOMPARE(qRound(two.y + two.height), qRound(top));

        annot->set_Rotation(90);
        mode->updateTypewriterSize(annot.get());
        SX::sx_rect turned;
        annot->get_Rect(&turned);
        QCOMPARE(qRound(turned.width), qRound(size.height()));
        QCOMPARE(qRound(turned.height), qRound(size.width()));
        QCOMPARE(qRound(turned.y + turned.height), qRound(top));
        mode->removeAnnot(0, annot.get(), false);
    }

    // The placeholder is selected once editing settles, so the first key replaces it; typing and
    // deleting, also a Backspace over a selection, are recorded so that every undo gives the text
    // before it back exactly, and redo the text after it. Deletes at the ends record nothing.
    void typingUndoesExactly()
    {
        const unsigned before = count();
        const int steps = stack()->count();
        SX::ObjPtr<SX::PDF::IAnnot> annot = newTypewriter();
        QVERIFY(annot);
        QCOMPARE(count(), before + 1);
        QCOMPARE(contentsOf(annot), QStringLiteral("Type text here"));
        QCOMPARE(stack()->count(), steps);
        QVERIFY(editor());
        QCOMPARE(editor()->get_SelStart(), 0u);
        QCOMPARE(editor()->get_SelEnd(), 14u);

        QStringList history{QString()};
        auto step = [&] { history << contentsOf(annot); };
        type(QStringLiteral("ab"));
        QCOMPARE(contentsOf(annot), QStringLiteral("ab"));
        QVERIFY(!SX::ObjectTypes::isTypewriter(annot.get()));
        QCOMPARE(stack()->count(), steps + 1);
        step();
        type(QStringLiteral(" cd"));
        QCOMPARE(contentsOf(annot), QStringLiteral("ab cd"));
        // Words are undo steps: the second word is a step of its own.
        QCOMPARE(stack()->count(), steps + 2);
        step();

        // Backspace over "b c": the whole selection is one removal.
        editor()->SetSelection(1, 4);
        const int beforeBackspace = stack()->count();
        key(VK_BACK);
        QCOMPARE(contentsOf(annot), QStringLiteral("ad"));
        QCOMPARE(stack()->count(), beforeBackspace + 1);
        QVERIFY2(stack()->text(stack()->count() - 1).contains(QStringLiteral("b c")), qPrintable(stack()->text(stack()->count() - 1)));
        step();

        // Nothing to remove at either end.
        editor()->set_Caret(0);
        key(VK_BACK);
        editor()->set_Caret(2);
        key(VK_DELETE);
        QCOMPARE(contentsOf(annot), QStringLiteral("ad"));
        QCOMPARE(stack()->count(), beforeBackspace + 1);

        // Typing over a selection (caret at its start): the replaced text and the new one are one
        // step.
        editor()->SetCaretAndSelection(0, 0, 1);
        type(QStringLiteral("X"));
        QCOMPARE(contentsOf(annot), QStringLiteral("Xd"));
        history << QStringLiteral("Xd");

        // Back through every step, then forward again: each gives the text of its step exactly.
        auto current = [&] { return count() == before ? QString() : contentsOf(annot); };
        const int top = stack()->index();
        QStringList undone{current()};
        while (stack()->index() > 0) {
            stack()->undo();
            settle();
            undone.prepend(current());
        }
        QCOMPARE(undone.join(" | "), history.join(" | "));
        QCOMPARE(count(), before);
        QStringList redone{current()};
        while (stack()->index() < top) {
            stack()->redo();
            settle();
            redone << current();
        }
        QCOMPARE(redone.join(" | "), history.join(" | "));
        QCOMPARE(count(), before + 1);
    }

    // An untouched new typewriter goes away without an undo step when the tool changes, and a
    // click elsewhere with the typewriter tool removes it instead of making a second one.
    void untouchedTypewriterLeavesNothing()
    {
        const unsigned before = count();
        const int steps = stack()->count();
        QVERIFY(newTypewriter(QPointF(320, 200)));
        QCOMPARE(count(), before + 1);
        click(view(QPointF(320, 240)));
        QCOMPARE(count(), before);
        click(view(QPointF(320, 240)));
        QCOMPARE(count(), before + 1);
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        QCOMPARE(count(), before);
        QCOMPARE(stack()->count(), steps);
    }

    // Latin-extended and CJK text typed into a typewriter is what the saved file holds.
    void typedTextIsSaved()
    {
        SX::ObjPtr<SX::PDF::IAnnot> annot = newTypewriter(QPointF(250, 100));
        QVERIFY(annot);
        const QString typed = QString::fromUtf8("Grüße ŁĄŻ 日本語");
        type(typed);
        QCOMPARE(contentsOf(annot), typed);
        tools()->setCurrentToolType(T::AnnotsSelectTool);
        settle();
        const QString path = savedCopy();
        QVERIFY(!path.isEmpty());
        SX::ObjPtr<SX::PDF::IDocument> reopened(AppFixture::Fixture::openFile(path));
        QVERIFY(reopened);
        SX::ObjPtr<SX::PDF::IPage> page(reopened->get_Pages()->Item(0));
        QStringList found;
        for (unsigned i = 0; i < page->get_Annots()->get_Count(); ++i) {
            SX::ObjPtr<SX::PDF::IAnnot> a(page->get_Annots()->Item(i));
            if (a->get_Type() == SX::PDF::annot_type_freetext)
                found << contentsOf(a);
        }
        QVERIFY2(found.contains(typed), qPrintable(found.join(" | ")));
    }
};

APPFIXTURE_MAIN(TestAnnotCreation)
#include "tst_annotcreation.moc"
