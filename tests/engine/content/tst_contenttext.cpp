// Text of the page-content model: styles per run, editing, fonts for new characters, layout,
// underlines, new text objects, and what the edited text looks like once written and saved.

#include "enginetest.h"

#include "../../support/pdfbuild.h"
#include "../../support/pdftools.h"

#include <QFileInfo>
#include <QImage>
#include <QRawFont>
#include <QTemporaryDir>

using namespace EngineTest;

// Test entry points of the engine (built with its test hooks): they stand in for the content
// writer and the content factory.
extern "C" size_t pdfcoreTestCutFace(const char* file, int index, int* glyphs);

namespace {

// "Hello" in black and "World" in red on one baseline at PDF (10, 60) in Helvetica 10.
const QByteArray kContent = "BT /F1 10 Tf 10 60 Td (Hello) Tj 1 0 0 rg (World) Tj ET\n";

// Helvetica advances at 12 points.
const double kA = 6.672, kB = 6.672, kC = 6.0, kSpace = 3.336;

// Runs of equal style: "0-5 5-10".
QString runs(SX::Content::IRichText* t)
{
    QStringList out;
    unsigned i = 0;
    const unsigned n = t->get_Length();
    while (i < n) {
        unsigned k = i + 1;
        while (k < n && t->GetStyle(k)->IsEqual(t->GetStyle(i)))
            ++k;
        out << QStringLiteral("%1-%2").arg(i).arg(k);
        i = k;
    }
    return out.join(QLatin1Char(' '));
}

SX::sx_rect objectBox(SX::Content::IRichObject* o)
{
    SX::sx_rect r;
    o->GetBBox(SX::sx_matrix{1, 0, 0, 1, 0, 0}, &r);
    return r;
}

SX::sx_rect pageBox(SX::Content::IRichObject* o)
{
    SX::sx_matrix t;
    o->get_Transform(&t);
    SX::sx_rect r;
    o->GetBBox(t, &r);
    return r;
}

// Lines of a made text object from its box: one line's height plus the leading per line.
int lineCount(SX::Content::IRichText* t, double oneLine, double leading)
{
    return qRound((objectBox(t).height - oneLine) / leading) + 1;
}

QString fontName(SX::Content::ITextStyle* s)
{
    return text(s->get_FontName());
}

SX::Content::IRichText* lastText(SX::Content::IRichContent* c)
{
    SX::Content::IRichObjectCollection* objects = c->get_Objects();
    for (unsigned i = objects->get_Count(); i-- > 0;)
        if (objects->Item(i)->get_RichType() == SX::rich_type_text)
            return static_cast<SX::Content::IRichText*>(objects->Item(i));
    return nullptr;
}

int darkPixels(SX::PDF::IPage* page, const SX::sx_rect& area)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 2.0), 0, 0));
    int n = 0;
    for (int y = qMax(0, int(area.y * 2)); y < qMin(int(bmp->get_Height()), int((area.y + area.height) * 2)); ++y)
        for (int x = qMax(0, int(area.x * 2)); x < qMin(int(bmp->get_Width()), int((area.x + area.width) * 2)); ++x) {
            const unsigned char* p = bmp->get_Bits() + size_t(y) * bmp->get_Stride() + size_t(x) * 4;
            n += p[0] < 128 && p[1] < 128 && p[2] < 128;
        }
    return n;
}

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

class TestContentText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stylesAndRuns();
    void defaultPaintOpacity();
    void editing_data();
    void editing();
    void fontsForNewCharacters_data();
    void fontsForNewCharacters();
    void substitutesRenderAndSave();
    void createAndType();
    void layout_data();
    void layout();
    void underline();
    void setFont_data();
    void setFont();
    void fontLackingAGlyph_data();
    void fontLackingAGlyph();
    void substituteOfTheRunsFamily_data();
    void substituteOfTheRunsFamily();
    void identityFontGetsToUnicode();
    void textStamp();
    void faceOfCollection();
    void writtenLineLooksTheSame_data();
    void writtenLineLooksTheSame();
    void facesOfTypedCharacters_data();
    void facesOfTypedCharacters();
    void typedOneByOneAsAtOnce();
    void standInFromNameAndDescriptor_data();
    void standInFromNameAndDescriptor();
    void rightToLeftReadInOrder_data();
    void rightToLeftReadInOrder();
    void justifiedLineKeepsNextWord_data();
    void justifiedLineKeepsNextWord();
    void rightToLeftLineKeepsItsEnd_data();
    void rightToLeftLineKeepsItsEnd();
    void editedLineKeepsItsAlignedEnd_data();
    void editedLineKeepsItsAlignedEnd();

private:
    SX::Content::IRichText* line(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page);
    SX::Content::IRichText* made(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page, Ref<SX::Content::IRichText>& t,
                                 double x = 20, double y = 50);
    qint64 saveChecked(SX::PDF::IDocument* doc, const QString& name);
    SX::Content::IRichText* writeAndReopen(SX::PDF::IDocument* doc, SX::PDF::IPage* page, SX::Content::IRichText* t,
                                           const QString& name, Ref<SX::PDF::IDocument>& again, Ref<SX::PDF::IPage>& p);
    QTemporaryDir m_dir;
    QString m_file;
};

void TestContentText::initTestCase()
{
    QVERIFY(root());
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("text.pdf"));
    PdfBuild::Page p;
    p.content = kContent;
    QVERIFY(PdfBuild::write(m_file, PdfBuild::document({p})));
}

SX::Content::IRichText* TestContentText::line(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page)
{
    doc.reset(open(m_file));
    page.reset(doc->get_Pages()->Item(0));
    return static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
}

SX::Content::IRichText* TestContentText::made(Ref<SX::PDF::IDocument>& doc, Ref<SX::PDF::IPage>& page,
                                              Ref<SX::Content::IRichText>& t, double x, double y)
{
    doc.reset(open(m_file));
    page.reset(doc->get_Pages()->Item(0));
    t.reset(page->GetRichContent(0)->get_ObjectFactory()->CreateText());
    t->set_Matrix({1, 0, 0, 1, x, y});
    return t.get();
}

// Saves, checks the file with qpdf when it is installed, and returns its size.
qint64 TestContentText::saveChecked(SX::PDF::IDocument* doc, const QString& name)
{
    return EngineTest::saveChecked(doc, m_dir.filePath(name));
}

// Saves t's page, reopens it; the last text object read back.
SX::Content::IRichText* TestContentText::writeAndReopen(SX::PDF::IDocument* doc, SX::PDF::IPage* page,
                                                        SX::Content::IRichText* t, const QString& name,
                                                        Ref<SX::PDF::IDocument>& again, Ref<SX::PDF::IPage>& p)
{
    const qint64 size = saveChecked(doc, name);
    // A face embedded whole at most, CJK fonts not embedded: far below a font collection.
    [&] { QVERIFY2(size < 1500000, qPrintable(QString::number(size))); }();
    again.reset(open(m_dir.filePath(name)));
    p.reset(again->get_Pages()->Item(0));
    return lastText(p->GetRichContent(0));
}

// The paint of a text's default style carries the opacity of the whole text, into the file.
void TestContentText::defaultPaintOpacity()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichText* t = line(doc, page);
    SX::Content::IBrush* paint = t->get_DefaultStyle()->get_FillBrush();
    QVERIFY(paint);
    paint->set_Opacity(0.5);
    QCOMPARE(t->get_Opacity(), 0.5);
    QCOMPARE(text(t->get_Text()), QStringLiteral("HelloWorld"));
    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    SX::Content::IRichText* back = writeAndReopen(doc.get(), page.get(), t, QStringLiteral("opacity.pdf"), again, p);
    QVERIFY(back);
    QVERIFY(qAbs(back->get_DefaultStyle()->get_FillBrush()->get_Opacity() - 0.5) < 0.005);
    QCOMPARE(runs(back), QStringLiteral("0-5 5-10"));

    // An empty text only keeps it for what is typed later.
    Ref<SX::Content::IRichText> made;
    SX::Content::IRichText* empty = this->made(doc, page, made);
    empty->get_DefaultStyle()->get_FillBrush()->set_Opacity(0.25);
    QCOMPARE(empty->get_Opacity(), 1.0);
    QCOMPARE(empty->get_DefaultStyle()->get_FillBrush()->get_Opacity(), 0.25);
}

void TestContentText::stylesAndRuns()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichText* t = line(doc, page);
    QCOMPARE(text(t->get_Text()), QStringLiteral("HelloWorld"));
    QCOMPARE(runs(t), QStringLiteral("0-5 5-10"));
    SX::Content::ITextStyle* black = t->GetStyle(0);
    SX::Content::ITextStyle* red = t->GetStyle(5);
    QCOMPARE(fontName(black), QStringLiteral("Helvetica"));
    QCOMPARE(black->get_FontSize(), 10.0);
    const SX::sx_color* c = red->get_Color();
    QCOMPARE(int(c->tag), int(SX::color_ti_rgb));
    QCOMPARE(int(c->data[0]), 255);
    QCOMPARE(int(c->data[1]), 0);
    QVERIFY(red->get_FillBrush());
    QCOMPARE(red->get_FillBrush()->get_Opacity(), 1.0);
    SX::Content::IFontDescription* fd = black->get_FontDescription();
    QCOMPARE(text(fd->get_PSName()), QStringLiteral("Helvetica"));
    QCOMPARE(text(fd->get_FamilyName()), QStringLiteral("Liberation Sans"));
    QCOMPARE(fd->get_Weight(), 400u);
    QVERIFY(!fd->get_Italic());
    QCOMPARE(thrownCode([&] { t->GetStyle(10); }), int(SX::SxErrorOutOfRange));

    // A clone is detached: changing it leaves the text alone until it is set.
    Ref<SX::Content::ITextStyle> big(black->Clone());
    QVERIFY(big->IsEqual(black));
    big->set_FontSize(14);
    QVERIFY(!big->IsEqual(black));
    QCOMPARE(black->get_FontSize(), 10.0);
    const double before = objectBox(t).width;
    t->SetStyle(0, 2, big.get());
    QCOMPARE(runs(t), QStringLiteral("0-2 2-5 5-10"));
    QCOMPARE(t->GetStyle(1)->get_FontSize(), 14.0);
    QVERIFY(objectBox(t).width > before);
    // A style of the text changed in place re-lays the characters that share it.
    t->GetStyle(5)->set_FontSize(20);
    QCOMPARE(t->GetStyle(9)->get_FontSize(), 20.0);
    QCOMPARE(runs(t), QStringLiteral("0-2 2-5 5-10"));

    // A style of another document: its font is not taken over, the text gets a face of its family.
    Ref<SX::PDF::IDocument> other;
    Ref<SX::PDF::IPage> otherPage;
    SX::Content::IRichText* foreign = line(other, otherPage);
    foreign->SetStyle(0, 1, t->GetStyle(9));
    QCOMPARE(foreign->GetStyle(0)->get_FontSize(), 20.0);
    QCOMPARE(fontName(foreign->GetStyle(0)), QStringLiteral("LiberationSans"));
}

void TestContentText::editing_data()
{
    QTest::addColumn<unsigned>("pos");
    QTest::addColumn<QString>("insert"); // empty: remove `count`
    QTest::addColumn<unsigned>("count");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedRuns");

    QTest::newRow("insert in a run") << 5u << "XY" << 0u << "HelloXYWorld" << "0-7 7-12";
    QTest::newRow("insert at the start") << 0u << "A" << 0u << "AHelloWorld" << "0-6 6-11";
    QTest::newRow("insert at the end") << 10u << "!" << 0u << "HelloWorld!" << "0-5 5-11";
    QTest::newRow("remove across runs") << 3u << "" << 4u << "Helrld" << "0-3 3-6";
    QTest::newRow("remove all") << 0u << "" << 10u << "" << "";
    QTest::newRow("line break") << 5u << "\r" << 0u << "Hello\rWorld" << "0-6 6-11";
    QTest::newRow("newline becomes a break") << 5u << "\n" << 0u << "Hello\rWorld" << "0-6 6-11";
}

void TestContentText::editing()
{
    QFETCH(unsigned, pos);
    QFETCH(QString, insert);
    QFETCH(unsigned, count);
    QFETCH(QString, expected);
    QFETCH(QString, expectedRuns);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichText* t = line(doc, page);
    const SX::sx_rect before = objectBox(t);
    if (insert.isEmpty())
        t->RemoveText(pos, count);
    else
        t->InsertText(pos, wide(insert).c_str(), 0);
    QCOMPARE(text(t->get_Text()), expected);
    QCOMPARE(t->get_Length(), unsigned(expected.size()));
    QCOMPARE(t->get_PositionCount(), t->get_Length());
    QCOMPARE(runs(t), expectedRuns);
    const SX::sx_rect after = objectBox(t);
    if (expected.contains(QLatin1Char('\r'))) {
        // The second line sits one leading (1.2 x 10) below the first.
        QVERIFY2(qAbs(after.height - before.height - 12) < 0.01, qPrintable(QString::number(after.height)));
    } else if (!insert.isEmpty()) {
        QVERIFY(after.width > before.width);
    }
    QCOMPARE(thrownCode([&] { t->InsertText(t->get_Length() + 1, L"x", 0); }), int(SX::SxErrorOutOfRange));
    QCOMPARE(thrownCode([&] { t->RemoveText(0, t->get_Length() + 1); }), int(SX::SxErrorOutOfRange));
}

void TestContentText::fontsForNewCharacters_data()
{
    QTest::addColumn<QString>("chars");
    QTest::addColumn<bool>("keepsFont");
    QTest::addColumn<QString>("family"); // of the substitute; empty: not checked
    QTest::addColumn<bool>("rtl");

    QTest::newRow("in the encoding") << QStringLiteral("\u00e9\u20ac") << true << QString() << false;
    QTest::newRow("not in the encoding") << QStringLiteral("\u0142") << false << QStringLiteral("Liberation Sans")
                                         << false;
    QTest::newRow("CJK") << QStringLiteral("\u65e5\u672c") << false << QString() << false;
    QTest::newRow("right to left") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd") << false << QString() << true;
}

void TestContentText::fontsForNewCharacters()
{
    QFETCH(QString, chars);
    QFETCH(bool, keepsFont);
    QFETCH(QString, family);
    QFETCH(bool, rtl);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichText* t = line(doc, page);
    t->InsertText(5, wide(chars).c_str(), 0);
    QCOMPARE(t->GetStyle(5)->get_RightToLeft(), rtl);
    QVERIFY(!t->GetStyle(0)->get_RightToLeft());
    SX::Content::ITextStyle* run = t->GetStyle(4);
    for (int i = 0; i < chars.size(); ++i) {
        SX::Content::ITextStyle* s = t->GetStyle(5 + unsigned(i));
        QCOMPARE(s->IsEqual(run), keepsFont);
        QCOMPARE(fontName(s) == QLatin1String("Helvetica"), keepsFont);
        // Only the font differs from the run's style.
        QCOMPARE(s->get_FontSize(), 10.0);
    }
    if (!family.isEmpty())
        QCOMPARE(text(t->GetStyle(5)->get_FontDescription()->get_FamilyName()), family);
    QCOMPARE(text(t->get_Text()), QStringLiteral("Hello") + chars + QStringLiteral("World"));
}

void TestContentText::substitutesRenderAndSave()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    SX::Content::IRichText* t = line(doc, page);
    const QString edited = QStringLiteral("Hel\u0142o\u65e5\u672cWorld");
    t->RemoveText(3, 2);
    t->InsertText(3, L"\u0142o\u65e5\u672c", 0);
    QCOMPARE(text(t->get_Text()), edited);
    const QString latin = fontName(t->GetStyle(3));
    const QString cjk = fontName(t->GetStyle(5));
    QVERIFY(latin != cjk && latin != QLatin1String("Helvetica") && cjk != QLatin1String("Helvetica"));

    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    SX::Content::IRichText* back = writeAndReopen(doc.get(), page.get(), t, QStringLiteral("substitutes.pdf"), again, p);
    QVERIFY(back);
    QCOMPARE(text(back->get_Text()), edited);
    // The written line sits where the read line was.
    const SX::sx_rect a = pageBox(t), b = pageBox(back);
    QVERIFY2(qAbs(a.x - b.x) < 0.01 && qAbs(a.x + a.width - b.x - b.width) < 0.05,
             qPrintable(QStringLiteral("%1 %2 / %3 %4").arg(a.x).arg(a.width).arg(b.x).arg(b.width)));
    QCOMPARE(fontName(back->GetStyle(3)), latin);
}

void TestContentText::createAndType()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    Ref<SX::Content::IRichText> made;
    SX::Content::IRichText* t = this->made(doc, page, made);
    // Held by its content and by this caller only: nothing outlives the page.
    QCOMPARE(t->AddRef(), 3ul);
    QCOMPARE(t->Release(), 2ul);
    QVERIFY(!t->get_HasText());
    QCOMPARE(page->GetRichContent(0)->get_Objects()->Item(1), static_cast<SX::Content::IRichObject*>(t));
    // The box of the empty object: the default line at the origin, ascent above the baseline.
    const SX::sx_rect empty = objectBox(t);
    QCOMPARE(empty.x, 0.0);
    QCOMPARE(empty.width, 0.0);
    QVERIFY2(empty.y < -8 && empty.y > -14, qPrintable(QString::number(empty.y)));
    QVERIFY2(empty.height > 10 && empty.height < 17, qPrintable(QString::number(empty.height)));
    SX::Content::ITextStyle* def = t->get_DefaultStyle();
    QCOMPARE(fontName(def), QStringLiteral("Helvetica"));
    QCOMPARE(def->get_FontSize(), 12.0);
    QCOMPARE(t->get_GraphicState()->get_FillBrush()->get_Opacity(), 1.0);

    // Typed one character at a time.
    const QString typed = QStringLiteral("Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144");
    for (QChar ch : typed) {
        const wchar_t s[2] = {static_cast<wchar_t>(ch.unicode()), 0};
        t->InsertText(t->get_Length(), s, 0);
    }
    QCOMPARE(text(t->get_Text()), typed);
    // The origin stays the start of the first baseline.
    const SX::sx_rect box = objectBox(t);
    QCOMPARE(box.x, 0.0);
    QVERIFY(box.y < 0 && box.y + box.height > 0);

    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    SX::Content::IRichText* back = writeAndReopen(doc.get(), page.get(), t, QStringLiteral("typed.pdf"), again, p);
    const SX::sx_rect where = pageBox(t);
    QVERIFY2(darkPixels(page.get(), where) > 150, qPrintable(QString::number(darkPixels(page.get(), where))));
    QVERIFY(back);
    QCOMPARE(text(back->get_Text()), typed);
    const SX::sx_rect b = pageBox(back);
    QVERIFY(qAbs(b.x - where.x) < 0.05 && qAbs(b.width - where.width) < 0.1);
    QVERIFY(darkPixels(p.get(), where) > 150);

    // The text's opacity is that of its graphic state's paint.
    t->get_GraphicState()->get_FillBrush()->set_Opacity(0.5);
    QCOMPARE(t->get_GraphicState()->get_FillBrush()->get_Opacity(), 0.5);
    QCOMPARE(t->get_Opacity(), 0.5);
}

void TestContentText::layout_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");

    const double first = 3 * kA + kSpace + 3 * kB; // "aaa bbb"
    const double all = first + kSpace + 3 * kC;
    QTest::newRow("no wrapping") << 0.0 << 1 << 1 << 0.0 << all;
    QTest::newRow("wrapped, left") << 50.0 << 1 << 2 << 0.0 << first;
    QTest::newRow("wrapped, centre") << 50.0 << 2 << 2 << (50 - first) / 2 << (50 + first) / 2;
    QTest::newRow("wrapped, right") << 50.0 << 3 << 2 << 50 - first << 50.0;
    QTest::newRow("a word a line") << 25.0 << 1 << 3 << 0.0 << 3 * kA;
    QTest::newRow("word wider than the line") << 10.0 << 1 << 9 << 0.0 << 1 * kA;
}

void TestContentText::layout()
{
    QFETCH(double, width);
    QFETCH(int, alignment);
    QFETCH(int, lines);
    QFETCH(double, x0);
    QFETCH(double, x1);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    Ref<SX::Content::IRichText> made;
    SX::Content::IRichText* t = this->made(doc, page, made);
    t->InsertText(0, L"aaa bbb ccc", 0);
    const double oneLine = objectBox(t).height;
    t->Layout(width, SX::text_layout_alignment, alignment);
    QCOMPARE(lineCount(t, oneLine, 14.4), lines);
    const SX::sx_rect box = objectBox(t);
    QVERIFY2(qAbs(box.x - x0) < 0.01, qPrintable(QString::number(box.x)));
    QVERIFY2(qAbs(box.x + box.width - x1) < 0.01, qPrintable(QString::number(box.x + box.width)));
    // Edits keep the layout.
    t->InsertText(t->get_Length(), L"\rc", 0);
    QCOMPARE(lineCount(t, oneLine, 14.4), lines + 1);
    QCOMPARE(thrownCode([&] { t->Layout(-1, 0, 1); }), int(SX::SxErrorInvalidParam));
}

void TestContentText::underline()
{
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    Ref<SX::Content::IRichText> made;
    SX::Content::IRichText* t = this->made(doc, page, made);
    t->InsertText(0, L"abc\rdef", 0);
    Ref<SX::Content::IPath> one(page->GetRichContent(0)->get_ObjectFactory()->CreatePath({1, 0, 0, 1, 0, 0}));
    t->BuildUnderlinePath(0, 3, one.get());
    QCOMPARE(one->get_FigureCount(), 1u);
    SX::sx_rect r;
    one->GetBBox(&r);
    QCOMPARE(r.x, 0.0);
    QVERIFY(qAbs(r.width - (kA + kB + kC)) < 0.01);
    // Below the baseline (y down in a made object), a thin bar.
    QVERIFY2(r.y > 0 && r.y < 3 && r.height > 0.2 && r.height < 1.2,
             qPrintable(QStringLiteral("%1 %2").arg(r.y).arg(r.height)));

    Ref<SX::Content::IPath> two(page->GetRichContent(0)->get_ObjectFactory()->CreatePath({1, 0, 0, 1, 0, 0}));
    t->BuildUnderlinePath(1, 7, two.get());
    QCOMPARE(two->get_FigureCount(), 2u);
    two->GetBBox(&r);
    QCOMPARE(r.x, 0.0); // the second line starts at the origin
    QVERIFY(r.y + r.height > 14.4);
    QCOMPARE(thrownCode([&] { t->BuildUnderlinePath(2, 2, one.get()); }), int(SX::SxErrorInvalidUse));
    QCOMPARE(thrownCode([&] { t->BuildUnderlinePath(0, 99, one.get()); }), int(SX::SxErrorOutOfRange));

    // A line read from the content: object space is y up, the bar goes below 0.
    made.reset();
    SX::Content::IRichText* read = line(doc, page);
    Ref<SX::Content::IPath> bar(page->GetRichContent(0)->get_ObjectFactory()->CreatePath({1, 0, 0, 1, 0, 0}));
    read->BuildUnderlinePath(0, 5, bar.get());
    bar->GetBBox(&r);
    QVERIFY(r.y + r.height < 0);
}

void TestContentText::setFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("code"); // thrown, or -1
    QTest::addColumn<QString>("psName");

    QTest::newRow("installed family") << QStringLiteral("DejaVu Sans") << 700 << -1 << QStringLiteral("DejaVuSans-Bold");
    QTest::newRow("metric alias") << QStringLiteral("Arial") << 400 << -1 << QStringLiteral("LiberationSans");
    // A face of a collection: not embedded as the whole collection.
    QTest::newRow("face of a collection") << QStringLiteral("Noto Sans CJK JP") << 400 << -1 << QString();
    QTest::newRow("unknown family") << QStringLiteral("No Such Family 42") << 400 << int(SX::SxErrorInvalidParam)
                                    << QString();
}

void TestContentText::setFont()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    QFETCH(int, code);
    QFETCH(QString, psName);
    Ref<SX::PDF::IDocument> doc;
    Ref<SX::PDF::IPage> page;
    Ref<SX::Content::IRichText> made;
    SX::Content::IRichText* t = this->made(doc, page, made);
    SX::Content::ITextStyle* def = t->get_DefaultStyle();
    const double size = 16;
    QCOMPARE(thrownCode([&] { def->SetFont(wide(family).c_str(), &size, weight, false, 5); }), code);
    if (code != -1) {
        QCOMPARE(fontName(def), QStringLiteral("Helvetica"));
        return;
    }
    QCOMPARE(def->get_FontSize(), 16.0);
    if (!psName.isEmpty())
        QCOMPARE(fontName(def), psName);
    t->InsertText(0, L"Text \u65e5\u672c", 0);
    QVERIFY(t->GetStyle(0)->IsEqual(def));
    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    SX::Content::IRichText* back = writeAndReopen(doc.get(), page.get(), t, QStringLiteral("setfont.pdf"), again, p);
    QVERIFY(darkPixels(page.get(), pageBox(t)) > 100);
    QVERIFY(back);
    QCOMPARE(text(back->get_Text()), QStringLiteral("Text \u65e5\u672c"));
    // The font read back from the file shows further characters itself.
    back->InsertText(1, L"ex", 0);
    QCOMPARE(text(back->get_Text()), QStringLiteral("Texext \u65e5\u672c"));
    QVERIFY(back->GetStyle(1)->IsEqual(back->GetStyle(0)));
    QVERIFY(back->GetStyle(2)->IsEqual(back->GetStyle(0)));
}

namespace {

// A TrueType program whose glyph gid is left empty, as a subset leaves the glyphs it drops.
QByteArray withEmptyGlyph(QByteArray program, quint16 gid)
{
    auto u16 = [&](int at) { return quint16((uchar(program[at]) << 8) | uchar(program[at + 1])); };
    auto u32 = [&](int at) { return (quint32(u16(at)) << 16) | u16(at + 2); };
    int head = -1, loca = -1;
    for (int i = 0; i < u16(4); ++i) {
        const int rec = 12 + 16 * i;
        const QByteArray tag = program.mid(rec, 4);
        if (tag == "head")
            head = int(u32(rec + 8));
        else if (tag == "loca")
            loca = int(u32(rec + 8));
    }
    if (head < 0 || loca < 0)
        return QByteArray();
    // The glyph's start moved to its end: zero bytes long, the glyphs after it untouched.
    const int size = u16(head + 50) ? 4 : 2;
    program.replace(loca + size * gid, size, program.mid(loca + size * (gid + 1), size));
    return program;
}

} // namespace

void TestContentText::fontLackingAGlyph_data()
{
    QTest::addColumn<int>("lastChar"); // of the widths
    QTest::addColumn<bool>("emptied"); // the glyph of "z" left empty in the program
    // As in a subset: "e" is shown by the font, "z" is not.
    QTest::newRow("widths stop at o") << 111 << false;
    QTest::newRow("glyph slot empty") << 126 << true;
}

void TestContentText::fontLackingAGlyph()
{
    QFETCH(int, lastChar);
    QFETCH(bool, emptied);
    QFile face(QString::fromLatin1(kDejaVu));
    if (!face.open(QIODevice::ReadOnly))
        QSKIP("DejaVu Sans is not installed");
    QByteArray program = face.readAll();
    if (emptied) {
        const QVector<quint32> gids = QRawFont(program, 12).glyphIndexesForString(QStringLiteral("z"));
        QCOMPARE(gids.size(), 1);
        program = withEmptyGlyph(program, quint16(gids.at(0)));
        QVERIFY(!program.isEmpty());
    }
    QByteArray widths;
    for (int c = 32; c <= lastChar; ++c)
        widths += "600 ";
    const QString path = m_dir.filePath(QStringLiteral("subset.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::embeddedFontPage(program,
                                                   "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans"
                                                   " /FirstChar 32 /LastChar " + QByteArray::number(lastChar) +
                                                       " /Widths [" + widths +
                                                       "] /Encoding /WinAnsiEncoding /FontDescriptor DESCRIPTOR >>",
                                                   "BT /F1 10 Tf 10 60 Td (Hello) Tj ET")));

    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    QCOMPARE(fontName(t->GetStyle(0)), QStringLiteral("DejaVuSans"));
    t->InsertText(5, L"ez", 0);
    QVERIFY(t->GetStyle(5)->IsEqual(t->GetStyle(0)));
    QVERIFY(!t->GetStyle(6)->IsEqual(t->GetStyle(0)));
    // The substitute is the face of the run's own family.
    QCOMPARE(text(t->GetStyle(6)->get_FontDescription()->get_FamilyName()), QStringLiteral("DejaVu Sans"));
}

void TestContentText::identityFontGetsToUnicode()
{
    // A two-byte Identity-H font whose ToUnicode map lacks "e" and whose widths lack "z".
    QFile face(QString::fromLatin1(kDejaVu));
    if (!face.open(QIODevice::ReadOnly))
        QSKIP("DejaVu Sans is not installed");
    QRawFont raw(QString::fromLatin1(kDejaVu), 2048, QFont::PreferNoHinting);
    QVERIFY(raw.isValid());
    const QVector<quint32> gids = raw.glyphIndexesForString(QStringLiteral("Helo"));
    const QVector<QPointF> adv = raw.advancesForGlyphIndexes(gids, QRawFont::UseDesignMetrics);
    auto hex = [](quint32 v) { return QByteArray::number(v, 16).rightJustified(4, '0').toUpper(); };
    QByteArray widths, map;
    for (int i = 0; i < gids.size(); ++i)
        widths += QByteArray::number(gids[i]) + " [" +
                  QByteArray::number(qRound(adv[i].x() * 1000 / raw.unitsPerEm())) + "] ";
    for (int i : {0, 2, 3})
        map += "<" + hex(gids[i]) + "> <" + hex(QStringLiteral("Helo").at(i).unicode()) + ">\n";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n3 beginbfchar\n" +
                            map + "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop end end\n";
    const QByteArray shown = "<" + hex(gids[0]) + hex(gids[2]) + hex(gids[3]) + ">";
    const QString path = m_dir.filePath(QStringLiteral("identity.pdf"));
    QVERIFY(PdfBuild::write(
        path, PdfBuild::embeddedFontPage(face.readAll(),
                               "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H"
                               " /ToUnicode TOUNICODE /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2"
                               " /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
                               " /Supplement 0 >> /FontDescriptor DESCRIPTOR /CIDToGIDMap /Identity /W [" +
                                   widths + "] >>] >>",
                               "BT /F1 10 Tf 10 60 Td " + shown + " Tj ET", cmap)));

    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    QCOMPARE(text(t->get_Text()), QStringLiteral("Hlo"));
    t->InsertText(1, L"e", 0);
    t->InsertText(4, L"z", 0);
    QVERIFY(t->GetStyle(1)->IsEqual(t->GetStyle(0)));
    QVERIFY(!t->GetStyle(4)->IsEqual(t->GetStyle(0)));
    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    SX::Content::IRichText* back = writeAndReopen(doc.get(), page.get(), t, QStringLiteral("identity2.pdf"), again, p);
    QVERIFY(back);
    // "e" reads back through the ToUnicode entry added for it.
    QCOMPARE(text(back->get_Text()), QStringLiteral("Heloz"));
}

void TestContentText::textStamp()
{
    Ref<SX::PDF::IDocument> doc(open(m_file));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::PDF::IObjectFactory* of = doc->get_ObjectFactory();
    Ref<SX::PDF::IImageResource> canvas(of->CreateImageResource(100, 40, SX::PixelFormat_BlackWhite, nullptr, 4, 50));
    Ref<SX::PDF::IAppearanceForm> form(of->CreateForm(canvas.get(), false));
    SX::Content::IRichContent* content = form->get_Content();
    QVERIFY(content);
    QCOMPARE(form->get_Content(), content);
    QCOMPARE(content->get_UPI(), 0u);
    // The form's space: pixels, y down; the text's first baseline 25 pixels from the top.
    const SX::sx_matrix at{1, 0, 0, 1, 10, 25};
    Ref<SX::Content::IRichText> t(content->get_ObjectFactory()->CreateText());
    t->set_Matrix(at);
    t->get_DefaultStyle()->set_FontSize(16);
    t->InsertText(0, L"DRAFT", 0);
    t->Layout(80, SX::text_layout_alignment, 2);
    // The stamp's frame: a rounded rectangle stroked round the form.
    SX::Content::IContentFactory* f = content->get_ObjectFactory();
    Ref<SX::Content::IRichGroup> frame(f->CreateShape(SX::shape_type_rounded_rect));
    frame->get_Shape()->SetOffset({50, 20});
    frame->get_Shape()->SetScale(96, 36);
    Ref<SX::Content::IBrush> ink(f->CreateSolidBrush(EngineTest::rgb(0, 0, 0)));
    Ref<SX::Content::IPen> pen(f->CreatePen(3));
    auto* outline = static_cast<SX::Content::IRichVector*>(frame->get_Shape()->get_Items()->Item(0));
    outline->put_StrokeBrush(ink.get());
    outline->put_Pen(pen.get());
    frame->get_Shape()->Update();
    Ref<SX::PDF::IAnnot> a(page->get_Annots()->Insert(SX::PDF::annot_type_stamp, 0));
    a->set_Rect({10, 10, 100, 40});
    static_cast<SX::PDF::IStamp*>(a.get())->SetAppearance(form.get());
    // Page space: the stamp covers (10, 50)-(110, 90).
    QVERIFY2(darkPixels(page.get(), {10, 50, 100, 40}) > 100, qPrintable(QString::number(darkPixels(page.get(), {10, 50, 100, 40}))));
    saveChecked(doc.get(), QStringLiteral("stamp.pdf"));
    Ref<SX::PDF::IDocument> again(open(m_dir.filePath(QStringLiteral("stamp.pdf"))));
    Ref<SX::PDF::IPage> p(again->get_Pages()->Item(0));
    QVERIFY(darkPixels(p.get(), {10, 50, 100, 40}) > 100);
    // The frame's left edge: form x 2..3 is page x 12..13, away from the centred text.
    QVERIFY2(darkPixels(p.get(), {11, 60, 3, 20}) > 20, qPrintable(QString::number(darkPixels(p.get(), {11, 60, 3, 20}))));
}

void TestContentText::faceOfCollection()
{
    const QString collection = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    if (!QFileInfo::exists(collection))
        QSKIP("no font collection installed");
    const QByteArray path = QFile::encodeName(collection);
    int glyphs = 0;
    // A face cut out of the collection is a font of its own with all its glyphs.
    const size_t face = pdfcoreTestCutFace(path.constData(), 1, &glyphs);
    QVERIFY(face > 0 && qint64(face) < QFileInfo(collection).size());
    QVERIFY2(glyphs > 60000, qPrintable(QString::number(glyphs)));
    QCOMPARE(pdfcoreTestCutFace(path.constData(), 99, &glyphs), size_t(0));
    // A plain font file is used as it is.
    const QString plain = QString::fromLatin1(kDejaVu);
    if (QFileInfo::exists(plain))
        QCOMPARE(qint64(pdfcoreTestCutFace(QFile::encodeName(plain).constData(), 0, &glyphs)), QFileInfo(plain).size());
}

namespace {

// One page drawing text; hidden: inside an optional-content section that is off.
QByteArray linePage(const QByteArray& text, bool hidden)
{
    PdfBuild::Builder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int ocg = b.add("<< /Type /OCG /Name (hidden) >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // q/Q: no text state of the hidden text carries over to what is written after it.
    const QByteArray body = hidden ? "q /OC /oc1 BDC " + text + " EMC Q" : text;
    const int content = b.addStream(QByteArray(), body);
    const int pageObj = b.add("<< /Type /Page /Parent " + PdfBuild::ref(tree) + " /MediaBox [0 0 200 100] /Contents " +
                              PdfBuild::ref(content) + " /Resources << /Font << /F1 " + PdfBuild::ref(font) +
                              " >> /Properties << /oc1 " + PdfBuild::ref(ocg) + " >> >> >>");
    b.set(tree, "<< /Type /Pages /Kids [" + PdfBuild::ref(pageObj) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + PdfBuild::ref(tree) + " /OCProperties << /OCGs [" + PdfBuild::ref(ocg) +
                       "] /D << /OFF [" + PdfBuild::ref(ocg) + "] >> >> >>");
    return b.build(catalog);
}

QImage rendered(SX::PDF::IPage* page)
{
    Ref<SX::Graphics::IBitmapData> bmp(page->CopyToBitmap(rgb(255, 255, 255), scaleMatrix(page, 2.0), 0, 0));
    QImage img(bmp->get_Bits(), int(bmp->get_Width()), int(bmp->get_Height()), int(bmp->get_Stride()),
               QImage::Format_RGBA8888);
    return img.copy();
}

} // namespace

void TestContentText::writtenLineLooksTheSame_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("penWidth"); // of stroked text; 0: filled
    QTest::newRow("kerning, spacing, scaling, rise, colours")
        << QByteArray("BT /F1 9 Tf 1.5 0 0 1.5 10 40 Tm 120 Tz 0.4 Tc 2 Tw [(Hel) -400 (lo) 250 (W)] TJ 2 Ts (or) Tj "
                      "0 Ts 0 0 1 rg (ld a b) Tj ET")
        << 0.0;
    QTest::newRow("rotated, stroked") << QByteArray("BT /F1 14 Tf 0 1 -1 0 150 10 Tm 1 Tr 0.5 w 1 0 0 RG (Up) Tj ET")
                                      << 0.5;
    QTest::newRow("two lines") << QByteArray("BT /F1 12 Tf 14 TL 10 80 Td (First) Tj T* (Second) ' ET") << 0.0;
}

void TestContentText::writtenLineLooksTheSame()
{
    QFETCH(QByteArray, text);
    QFETCH(double, penWidth);
    const QString shown = m_dir.filePath(QStringLiteral("shown.pdf")), hidden = m_dir.filePath(QStringLiteral("hidden.pdf"));
    QVERIFY(PdfBuild::write(shown, linePage(text, false)));
    QVERIFY(PdfBuild::write(hidden, linePage(text, true)));
    Ref<SX::PDF::IDocument> a(open(shown));
    Ref<SX::PDF::IPage> pa(a->get_Pages()->Item(0));
    const QImage expected = rendered(pa.get());
    Ref<SX::PDF::IDocument> b(open(hidden));
    Ref<SX::PDF::IPage> pb(b->get_Pages()->Item(0));
    SX::Content::IRichObjectCollection* top = pb->GetRichContent(0)->get_Objects();
    auto* group = static_cast<SX::Content::IRichGroup*>(top->Item(0));
    QCOMPARE(group->get_Flags() & SX::dyn_props_hidden, unsigned(SX::dyn_props_hidden));
    // Each hidden line copied out of its section is written on its own and must look the same.
    const unsigned lines = group->get_Children()->get_Count();
    for (unsigned i = 0; i < lines; ++i) {
        auto* line = static_cast<SX::Content::IRichText*>(group->get_Children()->Item(i));
        SX::Content::ITextStyle* style = line->GetStyle(0);
        QCOMPARE(style->get_Pen() ? style->get_Pen()->get_Width() : 0.0, penWidth);
        QCOMPARE(!style->get_FillBrush(), penWidth > 0);
        Ref<SX::Content::IObjectTrunk> trunk(line->GetTrunk());
        Ref<SX::Content::IObjectTrunk> copy(top->InsertCopy(trunk.get()));
        QVERIFY(copy && copy->Exists());
    }
    const QImage actual = rendered(pb.get());
    int inked = 0, differ = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y), g = actual.pixel(x, y);
            inked += qGray(e) < 128;
            differ += qAbs(qGray(e) - qGray(g)) > 96;
        }
    QVERIFY(inked > 50);
    QVERIFY2(differ * 50 < inked, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(inked)));
}

namespace {

// Made with groff -Tps and ps2pdf, the fonts then renamed as pdfTeX names them: a bold sans line
// (CMSSBX10), an italic serif line (CMTI10) and a monospaced line (LMMono10-Regular), each font a
// Type 1C subset with the glyphs of its line only.
const char* const kTexStyle = TEST_DATA_DIR "/tex-style-subset-fonts.pdf";

SX::Content::IRichText* textWith(SX::PDF::IPage* page, const QString& part)
{
    SX::Content::IRichObjectCollection* objects = page->GetRichContent(0)->get_Objects();
    for (unsigned i = 0; i < objects->get_Count(); ++i) {
        SX::Content::IRichObject* o = objects->Item(i);
        if (o->get_RichType() == SX::rich_type_text &&
            text(static_cast<SX::Content::IRichText*>(o)->get_Text()).contains(part))
            return static_cast<SX::Content::IRichText*>(o);
    }
    return nullptr;
}

// The fonts pdffonts lists for the first page, without subset prefixes.
QStringList pdffontsNames(const QString& path)
{
    QStringList names;
    const QByteArray out = run(QStringLiteral("pdffonts"), {QStringLiteral("-l"), QStringLiteral("1"), path});
    const QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i) {
        const QString name = lines.at(i).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty())
            names << name.mid(name.indexOf(QLatin1Char('+')) + 1);
    }
    names.sort();
    return names;
}

} // namespace

void TestContentText::facesOfTypedCharacters_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("typed"); // at the line's start
    QTest::addColumn<QString>("font");  // the typed character's; empty: the line's own
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");

    QTest::newRow("bold sans, a glyph it has") << "Your guide" << "u" << QString() << 0 << false;
    QTest::newRow("bold sans, a glyph it lacks") << "Your guide" << "Z" << "LiberationSans-Bold" << 700 << false;
    QTest::newRow("italic serif, a glyph it has") << "some quiet notes" << "q" << QString() << 0 << false;
    QTest::newRow("italic serif, a glyph it lacks") << "some quiet notes" << "x" << "LiberationSerif-Italic" << 400
                                                    << true;
    QTest::newRow("mono, a glyph it lacks") << "plain code" << "Z" << "LiberationMono" << 400 << false;
}

// A typed character takes the line's own font when its subset has the glyph, else an installed
// face of the line's class, weight and slant; the file says the same.
void TestContentText::facesOfTypedCharacters()
{
    QFETCH(QString, line);
    QFETCH(QString, typed);
    QFETCH(QString, font);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    Ref<SX::PDF::IDocument> doc(open(QString::fromLatin1(kTexStyle)));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichText* t = textWith(page.get(), line);
    QVERIFY(t);
    const QString runFont = fontName(t->GetStyle(0));
    t->InsertText(0, wide(typed).c_str(), 0);
    QCOMPARE(text(t->get_Text()), typed + line);
    SX::Content::ITextStyle* s = t->GetStyle(0);
    if (font.isEmpty()) {
        QVERIFY(s->IsEqual(t->GetStyle(1)));
        QCOMPARE(fontName(s), runFont);
    } else {
        QCOMPARE(fontName(s), font);
        QCOMPARE(int(s->get_FontDescription()->get_Weight()), weight);
        QCOMPARE(s->get_FontDescription()->get_Italic(), italic);
        // Only the font differs from the line's style; the rest of the line keeps its font.
        QCOMPARE(s->get_FontSize(), t->GetStyle(1)->get_FontSize());
        QCOMPARE(fontName(t->GetStyle(1)), runFont);
    }
    const QString saved = m_dir.filePath(QStringLiteral("typed-face.pdf"));
    saveChecked(doc.get(), QFileInfo(saved).fileName());
    if (haveTool(QStringLiteral("pdftotext"))) {
        const QByteArray extracted = run(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
        QVERIFY2(QString::fromUtf8(extracted).contains(typed + line), extracted.constData());
    }
    if (haveTool(QStringLiteral("pdffonts"))) {
        QStringList expected{QStringLiteral("CMSSBX10"), QStringLiteral("CMTI10"), QStringLiteral("LMMono10-Regular")};
        if (!font.isEmpty())
            expected << font;
        expected.sort();
        QCOMPARE(pdffontsNames(saved), expected);
    }
}

void TestContentText::substituteOfTheRunsFamily_data()
{
    QTest::addColumn<QString>("program"); // the installed face embedded, widths to "o" only
    QTest::addColumn<QByteArray>("name"); // its /BaseFont
    QTest::addColumn<QString>("face");    // the stand-in for "z"
    const QString noto = QStringLiteral("/usr/share/fonts/truetype/noto/");
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QTest::newRow("a family known by the font's name") << noto + "NotoSans-Regular.ttf" << QByteArray("ABCDEF+NotoSans")
                                                       << "NotoSans-Regular";
    QTest::newRow("the bold face of that family") << noto + "NotoSans-Bold.ttf" << QByteArray("ABCDEF+NotoSans,Bold")
                                                  << "NotoSans-Bold";
    QTest::newRow("of the family's faces, the one of the line's widths")
        << dejavu + "DejaVuSansCondensed.ttf" << QByteArray("ABCDEF+DejaVuSans") << "DejaVuSansCondensed";
}

// A character the embedded subset lacks is drawn in the installed face of the subset's family:
// of several faces of its style, the one whose widths the line has.
void TestContentText::substituteOfTheRunsFamily()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, name);
    QFETCH(QString, face);
    QFile file(program);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(program));
    const QByteArray bytes = file.readAll();
    QRawFont raw(bytes, 1000, QFont::PreferNoHinting);
    QVERIFY(raw.isValid());
    QByteArray widths;
    for (int c = 32; c <= 111; ++c) {
        const QVector<quint32> gids = raw.glyphIndexesForString(QString(QChar(c)));
        const QVector<QPointF> adv = raw.advancesForGlyphIndexes(gids, QRawFont::UseDesignMetrics);
        widths += QByteArray::number(adv.isEmpty() ? 0 : qRound(adv.first().x())) + " ";
    }
    const QString path = m_dir.filePath(QStringLiteral("family.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::embeddedFontPage(bytes,
                                                             "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                                                                 " /FirstChar 32 /LastChar 111 /Widths [" + widths +
                                                                 "] /Encoding /WinAnsiEncoding /FontDescriptor DESCRIPTOR >>",
                                                             "BT /F1 10 Tf 10 60 Td (Hello) Tj ET")));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    t->InsertText(5, L"z", 0);
    QCOMPARE(fontName(t->GetStyle(5)), face);
    QCOMPARE(fontName(t->GetStyle(4)), fontName(t->GetStyle(0)));
    saveChecked(doc.get(), QStringLiteral("family-typed.pdf"));
    const QString saved = m_dir.filePath(QStringLiteral("family-typed.pdf"));
    QVERIFY(pdffontsNames(saved).contains(face));
    QVERIFY(QString::fromUtf8(run(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")})).contains(QLatin1String("Helloz")));
}

// Characters typed one by one next to a stand-in face take the same fonts as the same characters
// inserted at once (as redo does); a stand-in written by a save holds only the glyphs used.
void TestContentText::typedOneByOneAsAtOnce()
{
    Ref<SX::PDF::IDocument> doc(open(QString::fromLatin1(kTexStyle)));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichText* t = textWith(page.get(), QStringLiteral("Your guide"));
    QVERIFY(t);
    const QString typed = QStringLiteral("Zug ");
    for (int i = 0; i < typed.size(); ++i)
        t->InsertText(unsigned(i), wide(typed.mid(i, 1)).c_str(), 0);
    QStringList oneByOne;
    for (unsigned i = 0; i < t->get_Length(); ++i)
        oneByOne << fontName(t->GetStyle(i));
    const QString runs1 = runs(t);
    t->RemoveText(0, unsigned(typed.size()));
    t->InsertText(0, wide(typed).c_str(), 0);
    QStringList atOnce;
    for (unsigned i = 0; i < t->get_Length(); ++i)
        atOnce << fontName(t->GetStyle(i));
    QCOMPARE(atOnce, oneByOne);
    QCOMPARE(runs(t), runs1);
    QCOMPARE(oneByOne.mid(0, 2), (QStringList{QStringLiteral("LiberationSans-Bold"), QStringLiteral("CMSSBX10")}));

    // "Q" typed after the written stand-in's "Z" takes the installed face again, not the subset.
    Ref<SX::PDF::IDocument> again;
    Ref<SX::PDF::IPage> p;
    writeAndReopen(doc.get(), page.get(), t, QStringLiteral("one-by-one.pdf"), again, p);
    SX::Content::IRichText* back = textWith(p.get(), QStringLiteral("Zug Your"));
    QVERIFY(back);
    const QString written = fontName(back->GetStyle(0));
    QCOMPARE(written, QStringLiteral("LiberationSans-Bold"));
    back->InsertText(1, L"Q", 0);
    QCOMPARE(text(back->get_Text()).left(3), QStringLiteral("ZQu"));
    QVERIFY(!back->GetStyle(1)->IsEqual(back->GetStyle(0)));
    QCOMPARE(fontName(back->GetStyle(1)), written);
}

void TestContentText::standInFromNameAndDescriptor_data()
{
    QTest::addColumn<QByteArray>("name");       // /BaseFont of a font that is not embedded
    QTest::addColumn<QByteArray>("descriptor"); // entries of its font descriptor
    QTest::addColumn<QString>("face");          // the stand-in for a character its encoding lacks

    QTest::newRow("TeX bold extended") << QByteArray("CMBX12") << QByteArray("/Flags 4") << "LiberationSerif-Bold";
    QTest::newRow("TeX slanted typewriter") << QByteArray("CMSLTT10") << QByteArray("/Flags 4")
                                            << "LiberationMono-Italic";
    QTest::newRow("TeX sans") << QByteArray("CMSS10") << QByteArray("/Flags 4") << "LiberationSans";
    QTest::newRow("descriptor weight, serif flag") << QByteArray("Quux") << QByteArray("/Flags 2 /FontWeight 700")
                                                   << "LiberationSerif-Bold";
    QTest::newRow("italic angle") << QByteArray("Quux") << QByteArray("/Flags 32 /ItalicAngle -12")
                                  << "LiberationSans-Italic";
    QTest::newRow("fixed pitch, force bold") << QByteArray("Quux") << QByteArray("/Flags 262145")
                                             << "LiberationMono-Bold";
    QTest::newRow("wide stem") << QByteArray("Quux") << QByteArray("/Flags 32 /StemV 160") << "LiberationSans-Bold";
    QTest::newRow("name words") << QByteArray("QuuxSerif-BoldOblique") << QByteArray("/Flags 32")
                                << "LiberationSerif-BoldItalic";
    QTest::newRow("regular") << QByteArray("Quux") << QByteArray("/Flags 32 /StemV 80") << "LiberationSans";
}

// The face that stands in for a font lacking a character follows the font's name and descriptor.
void TestContentText::standInFromNameAndDescriptor()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, descriptor);
    QFETCH(QString, face);
    const auto resources = [&](PdfBuild::Builder& b) {
        const int fd = b.add("<< /Type /FontDescriptor /FontName /" + name + " " + descriptor +
                             " /FontBBox [0 -200 1000 900] /Ascent 900 /Descent -200 /CapHeight 700 >>");
        return "/Font << /F1 " +
               PdfBuild::ref(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                                   " /Encoding /WinAnsiEncoding /FontDescriptor " + PdfBuild::ref(fd) + " >>")) +
               " >>";
    };
    const QByteArray bytes =
        PdfBuild::pageWith("0 0 200 100", QByteArray(), "BT /F1 10 Tf 10 60 Td (Hello) Tj ET", resources);
    const QString path = m_dir.filePath(QStringLiteral("named.pdf"));
    QVERIFY(PdfBuild::write(path, bytes));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    t->InsertText(5, L"\u0142", 0);
    QCOMPARE(fontName(t->GetStyle(5)), face);
}

QTEST_MAIN(TestContentText)
namespace {

// A page 200 x 100 showing content in Helvetica /F1 whose ToUnicode map reads each code as the
// character paired with it.
QByteArray mappedLetterPage(const QByteArray& content, const QList<QPair<char, ushort>>& codes)
{
    QByteArray map;
    for (const auto& c : codes)
        map += "<" + QByteArray::number(uchar(c.first), 16).rightJustified(2, '0') + "> <" +
               QByteArray::number(c.second, 16).rightJustified(4, '0') + ">\n";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                            "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                            QByteArray::number(codes.size()) + " beginbfchar\n" + map +
                            "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop end end\n";
    return PdfBuild::pageWith("0 0 200 100", QByteArray(), content, [&](PdfBuild::Builder& b) {
        const int toUnicode = b.addStream(QByteArray(), cmap);
        return "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + PdfBuild::ref(toUnicode) +
               " >> >>";
    });
}

} // namespace

void TestContentText::rightToLeftReadInOrder_data()
{
    // Shown in Helvetica, whose ToUnicode map reads A to E as Arabic letters (alef, beh, hah, reh,
    // meem); the drawn order and positions, and the text in the order it is read.
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QString>("read");
    QTest::newRow("a word drawn left to right") << QByteArray("10 40 Td (ABCDE) Tj") << QStringLiteral("مرحبا");
    QTest::newRow("two words") << QByteArray("10 40 Td (ABC DE) Tj") << QStringLiteral("مر حبا");
    QTest::newRow("digits between") << QByteArray("10 40 Td (AB 12 CD) Tj") << QStringLiteral("رح 12 با");
    QTest::newRow("in a latin line") << QByteArray("10 40 Td (xy ABC zw) Tj") << QStringLiteral("xy حبا zw");
    QTest::newRow("latin at the left end") << QByteArray("10 40 Td (xy ABCDE) Tj") << QStringLiteral("مرحبا xy");
    // As this engine writes it: each letter placed, in the order read.
    QTest::newRow("drawn right to left in order")
        << QByteArray("100 40 Td (E) Tj -20 0 Td (D) Tj -20 0 Td (C) Tj") << QStringLiteral("مرح");
}

// Right-to-left text drawn by other writers in visual order reads in its logical order.
void TestContentText::rightToLeftReadInOrder()
{
    QFETCH(QByteArray, shown);
    QFETCH(QString, read);
    const QString path = m_dir.filePath(QStringLiteral("visual.pdf"));
    QVERIFY(PdfBuild::write(path, mappedLetterPage("BT /F1 12 Tf " + shown + " ET",
                                                   {{'A', 0x627}, {'B', 0x628}, {'C', 0x62D}, {'D', 0x631}, {'E', 0x645},
                                                    {' ', 0x20}, {'1', 0x31}, {'2', 0x32}, {'x', 0x78}, {'y', 0x79},
                                                    {'z', 0x7A}, {'w', 0x77}})));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    SX::Content::IRichText* t = lastText(page->GetRichContent(0));
    QVERIFY(t);
    QCOMPARE(text(t->get_Text()), read);
    // Edited, it is shaped in that order: a reader extracts it as read, with the new letter.
    if (!haveTool(QStringLiteral("pdftotext")))
        QSKIP("pdftotext is not installed");
    t->InsertText(t->get_Length(), L"\u0644", 0);
    saveChecked(doc.get(), QStringLiteral("visual-edited.pdf"));
    const QString edited = m_dir.filePath(QStringLiteral("visual-edited.pdf"));
    QCOMPARE(PdfTools::letters(PdfTools::pageTexts(edited).value(0)), PdfTools::letters(read + QChar(0x644)));
}

void TestContentText::justifiedLineKeepsNextWord_data()
{
    QTest::addColumn<QByteArray>("text");
    // "aaa bbb ccc" in Helvetica 12 from x 10; "ccc" starts near x 73 either way.
    QTest::newRow("word spacing") << QByteArray("BT /F1 12 Tf 10 60 Td 8 Tw (aaa bbb ccc) Tj ET");
    QTest::newRow("spacing in the array") << QByteArray("BT /F1 12 Tf 10 60 Td [(aaa ) -700 (bbb ) -700 (ccc)] TJ ET");
}

// The middle word of a justified line typed over: the word after it stays where it was, drawn
// exactly as before; the new word takes the place of the old one.
void TestContentText::justifiedLineKeepsNextWord()
{
    QFETCH(QByteArray, text);
    const QString path = m_dir.filePath(QStringLiteral("justified.pdf"));
    QVERIFY(PdfBuild::write(path, linePage(text, false)));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const QImage before = rendered(page.get());
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    QCOMPARE(::text(t->get_Text()), QStringLiteral("aaa bbb ccc"));
    t->RemoveText(4, 3);
    t->InsertText(4, L"xy", 0);
    QCOMPARE(::text(t->get_Text()), QStringLiteral("aaa xy ccc"));
    const QImage after = rendered(page.get());
    QCOMPARE(after.size(), before.size());
    // At 2 pixels a point: "bbb" (x 41 to 62) changed, everything from x 66 on is as it was.
    int changed = 0, moved = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const bool differs = before.pixel(x, y) != after.pixel(x, y);
            changed += differs && x >= 80 && x < 126;
            moved += differs && x >= 132;
        }
    QVERIFY(changed > 20);
    QCOMPARE(moved, 0);
}

namespace {

// The rightmost column with ink, -1 for none.
int rightInk(const QImage& image)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 160)
                return x;
    return -1;
}

} // namespace

void TestContentText::rightToLeftLineKeepsItsEnd_data()
{
    QTest::addColumn<int>("at");     // where letters are typed, in the order the line reads
    QTest::addColumn<int>("removed"); // letters taken there first
    QTest::newRow("letters typed at its start") << 0 << 0;
    QTest::newRow("a word typed over") << 4 << 2;
    QTest::newRow("letters typed at its end") << 6 << 0;
}

// A Hebrew line set to the right margin, edited: it still ends at the margin.
void TestContentText::rightToLeftLineKeepsItsEnd()
{
    QFETCH(int, at);
    QFETCH(int, removed);
    // A to E read as Hebrew letters, drawn in visual order.
    const QString path = m_dir.filePath(QStringLiteral("rtl.pdf"));
    QVERIFY(PdfBuild::write(path, mappedLetterPage("BT /F1 12 Tf 120 40 Td (ABC DE) Tj ET",
                                                   {{'A', 0x5D0}, {'B', 0x5D1}, {'C', 0x5D2}, {'D', 0x5D3}, {'E', 0x5D4},
                                                    {' ', 0x20}})));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    const QImage original = rendered(page.get());
    const int end = rightInk(original);
    QVERIFY(end > 300);
    SX::Content::IRichText* t = lastText(page->GetRichContent(0));
    QVERIFY(t);
    const QString read = text(t->get_Text());
    QCOMPARE(read.length(), 6);
    // Undone as the undo commands undo it: the page as it was, pixel for pixel.
    Ref<SX::Content::ITextStyle> style(t->GetStyle(unsigned(at < 6 ? at : 5))->Clone());
    if (removed)
        t->RemoveText(unsigned(at), unsigned(removed));
    t->InsertText(unsigned(at), L"\u05D5\u05D5\u05D5", 0);
    t->RemoveText(unsigned(at), 3);
    if (removed)
        t->InsertStyledText(read.mid(at, removed).toStdWString().c_str(), style.get(), unsigned(at));
    QCOMPARE(text(t->get_Text()), read);
    QVERIFY(rendered(page.get()) == original);
    if (removed)
        t->RemoveText(unsigned(at), unsigned(removed));
    t->InsertText(unsigned(at), L"\u05D5\u05D5\u05D5", 0);
    const int now = rightInk(rendered(page.get()));
    QVERIFY2(std::abs(now - end) <= 2, qPrintable(QStringLiteral("the line ends at %1, was %2").arg(now).arg(end)));
    // Saved and read by another program, too.
    saveChecked(doc.get(), QStringLiteral("rtl-edited.pdf"));
    const QString png = m_dir.filePath(QStringLiteral("rtl-edited"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     m_dir.filePath(QStringLiteral("rtl-edited.pdf")), png});
    const int drawn = rightInk(QImage(png + QStringLiteral(".png")));
    QVERIFY2(std::abs(drawn - end) <= 2, qPrintable(QStringLiteral("pdftoppm: the line ends at %1, was %2").arg(drawn).arg(end)));
}

namespace {

// The leftmost and rightmost columns with ink between two rows, -1 for none.
QPair<int, int> inkColumns(const QImage& image, int top, int bottom)
{
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
            if (qGray(image.pixel(x, y)) < 160) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

} // namespace

void TestContentText::editedLineKeepsItsAlignedEnd_data()
{
    // Lines of Courier 10 (6 points a glyph) on a page 300 x 200; the first is edited.
    QTest::addColumn<QByteArray>("lines"); // operators of the lines after the font is set
    QTest::addColumn<int>("at");           // where the typed word goes
    QTest::addColumn<int>("removed");      // characters it replaces
    QTest::addColumn<bool>("rightEnd");    // the right end stays; else the left one
    QTest::newRow("right-aligned block") << QByteArray("208 150 Td (aaaa bb) Tj -30 -12 Td (cc dddd eeee) Tj") << 5 << 2
                                         << true;
    QTest::newRow("left-aligned lines ending together over a shorter one")
        << QByteArray("20 150 Td (abcd efgh) Tj 0 -12 Td (ijkl mnop) Tj 0 -12 Td (qr) Tj") << 5 << 4 << false;
    QTest::newRow("left-aligned line ending where a line below it ends")
        << QByteArray("20 150 Td (abcd efgh) Tj 0 -12 Td (ij) Tj 30 -12 Td (mnop) Tj") << 5 << 4 << false;
    QTest::newRow("centred lines") << QByteArray("141 150 Td (abc) Tj -12 -12 Td (abcdefg) Tj") << 0 << 3 << false;
    QTest::newRow("justified lines, the first indented")
        << QByteArray("1 Tw 40 150 Td (aaaa bbbb cccc dddd eeee ffff gggg) Tj 4.333333 Tw -20 -12 Td "
                      "(hhhh iiii jjjj kkkk llll mmmm nnnn) Tj 0 Tw 0 -12 Td (oo pp) Tj")
        << 5 << 4 << false;
    QTest::newRow("justified lines set word by word, the first indented")
        << QByteArray("40 150 Td [(aaaa) -6900 (bbbb) -6900 (cccc)] TJ -20 -12 Td [(dddd) -7900 (eeee) -7900 (ffff)] TJ "
                      "0 -12 Td [(gggg) -7900 (hhhh) -7900 (iiii)] TJ 0 -12 Td (jj kk) Tj")
        << 5 << 4 << false;
}

// A line edited in place grows or shrinks at its left when it was set right-aligned, at its
// right otherwise: the page's other lines tell which.
void TestContentText::editedLineKeepsItsAlignedEnd()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(bool, rightEnd);
    const QString path = m_dir.filePath(QStringLiteral("aligned.pdf"));
    QVERIFY(PdfBuild::write(path, PdfBuild::pageWith("0 0 300 200", QByteArray(), "BT /F1 10 Tf " + lines + " ET",
                                                     [](PdfBuild::Builder&) {
                                                         return QByteArray("/Font << /F1 << /Type /Font /Subtype /Type1"
                                                                           " /BaseFont /Courier >> >>");
                                                     })));
    Ref<SX::PDF::IDocument> doc(open(path));
    Ref<SX::PDF::IPage> page(doc->get_Pages()->Item(0));
    // The first line's band: baseline at page y 50, drawn at 2 pixels a point.
    const QPair<int, int> was = inkColumns(rendered(page.get()), 2 * 40, 2 * 53);
    QVERIFY(was.first >= 0);
    auto* t = static_cast<SX::Content::IRichText*>(page->GetRichContent(0)->get_Objects()->Item(0));
    QVERIFY(t);
    if (removed)
        t->RemoveText(unsigned(at), unsigned(removed));
    t->InsertText(unsigned(at), L"extraordinarily", 0);
    const QPair<int, int> now = inkColumns(rendered(page.get()), 2 * 40, 2 * 53);
    const int kept = rightEnd ? now.second : now.first, wasKept = rightEnd ? was.second : was.first;
    const int other = rightEnd ? now.first : now.second, wasOther = rightEnd ? was.first : was.second;
    QVERIFY2(std::abs(kept - wasKept) <= 1, qPrintable(QStringLiteral("the kept end is at %1, was %2").arg(kept).arg(wasKept)));
    QVERIFY2(std::abs(other - wasOther) > 10, qPrintable(QStringLiteral("the other end is at %1, was %2").arg(other).arg(wasOther)));
}

#include "tst_contenttext.moc"
