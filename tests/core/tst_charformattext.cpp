// Character formats against real page text: runs read back, sizes through the text's scale, colours
// that keep the paint's opacity; the character format property read from and applied to a text.

#include "core/docwrapper.h"
#include "core/properties/charformatproperty.h"
#include "shared/enums.h"
#include "core/structures/charformatstruct.h"

#include "../support/pdfbuild.h"
#include "appfixture.h"

#include "sx/sxconvert.h"
#include "sx/sxglobal.h"
#include "sx/sxptr.h"
#include <sx/sxcontent.h>
#include <sx/sxpdf.h>

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

// Twenty characters that the tests address by index: 0-6 and 6-12 each hold "bold, " and 12-20
// holds "non-bold". The ASCII letters have no brackets or backslashes, so the text can go into a
// PDF string without escaping.
const QString kText = QStringLiteral("bold, bold, non-bold");

// Only hasBold is switched on, so applying this format changes the weight and leaves size, colour
// and family as the text has them.
CharFormatStruct_v2 boldOnly(bool bold)
{
    CharFormatStruct_v2 f;
    f.hasBold = true;
    f.bold = bold;
    return f;
}

} // namespace

// Each test that needs page text starts with freshText, which replaces both members, so no test
// sees the formats an earlier one set. Text pointers are borrowed from the content and must not be
// kept across a second freshText call.
class TestCharFormatText : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // Declared before m_content because members are destroyed in reverse order: the content
    // reference goes first, then the document it came from.
    std::unique_ptr<DocWrapper> m_doc;
    // The reference freshText takes on the page's content, given back before its document goes.
    SX::ObjPtr<SX::Content::IRichContent> m_content;

    // The page's one text, restored to a single unscaled run of Helvetica 10.
    SX::Content::IRichText* freshText(const QByteArray& colour = "0 g")
    {
        // The document of the previous call is still open while this file is written; it is closed
        // further down.
        const QString path = QDir(m_app.newFolder(QStringLiteral("text"))).filePath(QStringLiteral("t.pdf"));
        PdfBuild::Page page;
        // Only propertyFreeText uses this annotation. Its /DA string is where the expected size 12
        // and black come from, distinct from the size 10 of the page text.
        page.annots = {"/Type /Annot /Subtype /FreeText /Rect [20 20 120 50] /DA (/Helv 12 Tf 0 g) /Contents (typed)"};
        page.content = "BT /F1 10 Tf " + colour + " 10 60 Td (" + kText.toLatin1() + ") Tj ET\n";
        if (!PdfBuild::write(path, PdfBuild::document({page})))
            return nullptr;
        // Must come before m_doc is replaced, otherwise the old content reference would outlive
        // its document.
        m_content = nullptr;
        m_doc = std::make_unique<DocWrapper>(path, nullptr);
        if (!m_doc->isValid())
            return nullptr;
        m_content = m_doc->sxRichContent(0, "test");
        // The content stream shows a single string, so item 0 is the text and the unchecked cast
        // holds. Drawing anything before it in the stream would break this.
        return m_content ? static_cast<SX::Content::IRichText*>(m_content->get_Objects()->Item(0)) : nullptr;
    }

    // Sets a format on [start, end) as one style change.
    static bool setFormat(SX::Content::IRichText* t, unsigned start, unsigned end, const CharFormatStruct_v2& f)
    {
        // The new style is built from the style of the first character alone and then laid over
        // the whole range, so a range of mixed styles ends up uniform. A null clone means the
        // format changes nothing at start, and the function then returns false without touching
        // the rest.
        bool sizeChanged = false;
        SX::ObjPtr<SX::Content::ITextStyle> style(
            f.applyToClonedContentStyle(t->GetStyle(start), textScale(t), sizeChanged));
        if (style.isNull())
            return false;
        // The engine takes a length, not an end: [6, 12) becomes start 6, length 6. Both are
        // unsigned, so end must not be below start.
        t->SetStyle(start, end - start, style);
        return true;
    }

private slots:
    void initTestCase()
    {
        // The fonts helper is checked once here because unknownFamily uses it without a null
        // check.
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QVERIFY(SX::sdkFontsHelper());
    }
    void cleanupTestCase()
    {
        // Same order as in freshText: content, then document, and the application last.
        m_content = nullptr;
        m_doc.reset();
        m_app.stop();
    }

    // Equal styles set apart read as one run; the merged format drops what the runs disagree on.
    void runsOfBoldBoldNonBold()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        QCOMPARE(SX::toQString(t->get_Text()), kText);
        // Two calls on neighbouring ranges give the text two separate style objects with equal
        // values. Reading must compare the values to join them into one run, 0-12.
        QVERIFY(setFormat(t, 0, 6, boldOnly(true)));
        QVERIFY(setFormat(t, 6, 12, boldOnly(true)));
        const QVector<CharFormatsListItem> runs = CharFormatsListItem::read(t, 0, t->get_Length());
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].start, 0u);
        QCOMPARE(runs[0].end, 12u);
        QCOMPARE(runs[1].start, 12u);
        QCOMPARE(runs[1].end, 20u);
        QVERIFY(runs[0].format.hasBold && runs[0].format.bold);
        QVERIFY(runs[1].format.hasBold && !runs[1].format.bold);
        QCOMPARE(runs[1].format.pointSize, 10.0);

        // Folding starts from the last run and goes backwards. Bold is false in one run and true
        // in the other, so its has flag is cleared; the size is 10 in both and survives.
        CharFormatStruct_v2 merged = runs.last().format;
        for (int i = runs.size() - 2; i >= 0; --i)
            merged.merge(runs[i].format, CharFormatStruct_v2::MergeCommon);
        QVERIFY(!merged.hasBold);
        QVERIFY(merged.hasPointSize);
        QCOMPARE(merged.pointSize, 10.0);
        // Bold again over the whole text changes only the last run.
        QVERIFY(!setFormat(t, 0, 12, boldOnly(true)));
        // Now every character is bold at size 10, so the boundary at 12 disappears and one run is
        // left.
        QVERIFY(setFormat(t, 12, 20, boldOnly(true)));
        QCOMPARE(CharFormatsListItem::read(t, 0, 20).size(), 1);
    }

    // The runs column lists each run as start-end, a space and the size, joined by semicolons, in
    // the form that selections builds.
    void selections_data()
    {
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("runs");
        QTest::newRow("caret at 0: default style") << 0u << 0u << false << "0-0 10";
        // A caret has no characters of its own, so it reports the style of the character before
        // it: position 13 looks at index 12, the first one of size 14.
        QTest::newRow("caret at 13: character 12") << 13u << 13u << false << "13-13 14";
        // The ends are put in order, giving 3-14, which the style change at 12 splits in two. Runs
        // are clipped to the selection, so the first starts at 3 and not at 0.
        QTest::newRow("swapped") << 14u << 3u << true << "3-12 10;12-14 14";
        // The end is cut to the text length of 20.
        QTest::newRow("past the end") << 15u << 99u << true << "15-20 14";
    }
    // Sizes of the runs read for a selection, over a text whose characters 12 on are size 14.
    void selections()
    {
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(bool, warns);
        QFETCH(QString, runs);
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        CharFormatStruct_v2 big;
        big.hasPointSize = true;
        big.pointSize = 14;
        QVERIFY(setFormat(t, 12, 20, big));
        // Has to be registered before the read. An expected message that never comes fails the
        // test, so this also proves that the warning is given.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Incoming selection is invalid")));
        QStringList got;
        for (const CharFormatsListItem& item : CharFormatsListItem::read(t, start, end))
            got << QStringLiteral("%1-%2 %3").arg(item.start).arg(item.end).arg(item.format.pointSize);
        QCOMPARE(got.join(QLatin1Char(';')), runs);
    }

    // A scaled text shows its sizes scaled; writing the shown size back changes nothing.
    void sizeThroughScale()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        // The stored font size stays 10; the matrix alone makes it show as 10 x 1.5 = 15.
        t->set_Matrix({1.5, 0, 0, 1.5, 10, 10});
        QCOMPARE(textScale(t), 1.5);
        const CharFormatStruct_v2 read = CharFormatsListItem::read(t, 0, 4).first().format;
        QCOMPARE(read.pointSize, 15.0);
        bool sizeChanged = false;
        // The format read back carries every attribute, so the null clone shows that none of them
        // counts as a change. The size is compared after division: 15 / 1.5 = 10, which the style
        // already has.
        QVERIFY(!SX::ObjPtr<SX::Content::ITextStyle>(read.applyToClonedContentStyle(t->GetStyle(0), 1.5, sizeChanged)));
        QVERIFY(!sizeChanged);
        CharFormatStruct_v2 bigger;
        bigger.hasPointSize = true;
        bigger.pointSize = 30;
        // The shown size 30 is stored as 30 / 1.5 = 20.
        SX::ObjPtr<SX::Content::ITextStyle> style(bigger.applyToClonedContentStyle(t->GetStyle(0), 1.5, sizeChanged));
        QVERIFY(style);
        QVERIFY(sizeChanged);
        QCOMPARE(style->get_FontSize(), 20.0);
        QCOMPARE(t->GetStyle(0)->get_FontSize(), 10.0); // a clone: the text is untouched
    }

    // A new colour keeps the opacity of the text's paint, in clones and in the default style.
    void colourKeepsOpacity()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        // Opacity sits on the fill brush, so a colour change that put in a fresh brush would lose
        // it. The value 0.5 differs from full opacity to make such a loss visible.
        t->GetStyle(0)->get_FillBrush()->set_Opacity(0.5);
        CharFormatStruct_v2 red;
        red.hasColor = true;
        red.color = QColor(255, 0, 0);
        bool sizeChanged = false;
        SX::ObjPtr<SX::Content::ITextStyle> style(red.applyToClonedContentStyle(t->GetStyle(0), 1, sizeChanged));
        QVERIFY(style);
        QCOMPARE(SX::toQColor(style->get_Color()), QColor(255, 0, 0));
        QVERIFY(qAbs(style->get_FillBrush()->get_Opacity() - 0.5) < 1e-6);
        QCOMPARE(CharFormatStruct_v2(style, 1).color, QColor(255, 0, 0));

        // A different opacity from the one above, so a value carried over from the character style
        // would not pass. The second call returns false because the default style is red by then.
        t->get_DefaultStyle()->get_FillBrush()->set_Opacity(0.25);
        QVERIFY(red.applyToDefContentStyle(t));
        QVERIFY(!red.applyToDefContentStyle(t));
        QVERIFY(qAbs(t->get_DefaultStyle()->get_FillBrush()->get_Opacity() - 0.25) < 1e-6);
        QVERIFY(!red.applyToDefContentStyle(nullptr));
    }

    // A family the catalogue lacks is logged and left alone; the size is still written.
    void unknownFamily()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        CharFormatStruct_v2 f;
        f.family = QStringLiteral("No Such Family 123");
        f.hasPointSize = true;
        f.pointSize = 12;
        // All four messages are expected, and the test fails if one stays away. The last three are
        // matched only by their start, as the rest depends on the fonts.
        QTest::ignoreMessage(QtWarningMsg, "Cant prepare applyable font!");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^  - this:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^  - content fi:")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^  - new fi:")));
        bool sizeChanged = false;
        SX::ObjPtr<SX::Content::ITextStyle> style(f.applyToClonedContentStyle(t->GetStyle(0), 1, sizeChanged));
        QVERIFY(style);
        QCOMPARE(style->get_FontSize(), 12.0);
        // The clone must still describe the same font as the untouched text, although its size
        // went from 10 to 12.
        QCOMPARE(SX::FontsHelper::FontInfo(SX::sdkFontsHelper()->fontInfoFromTextStyle(style)),
                 SX::sdkFontsHelper()->fontInfoFromTextStyle(t->GetStyle(0)));
    }

    void propertyFactory()
    {
        const ObjectPropertyPtr made = createObjectProperty(Enums::CharFormat, nullptr);
        QVERIFY(made);
        QCOMPARE(int(made->type()), int(Enums::CharFormat));
        auto* p = static_cast<ObjectCharFormat*>(made.get());
        // A new property starts without a range, shown as -1 for both ends.
        QCOMPARE(p->range(), qMakePair(-1, -1));
        p->setRange(2, 5);
        p->format = boldOnly(true);
        const ObjectPropertyPtr copy = cloneObjectProperty(made);
        QVERIFY(copy->equals(*made));
        QCOMPARE(static_cast<ObjectCharFormat*>(copy.get())->range(), qMakePair(2, 5));
        // The prefix fixes the order of the output: range first, then the format with its weight
        // at the front.
        QVERIFY2(made->toString().startsWith(QStringLiteral("ObjectCharFormat{start: 2, end: 5, CharFormat{bold, ")),
                 qPrintable(made->toString()));
        // The range does not travel with the value.
        ObjectCharFormat other;
        // The variant holds the format alone, so other keeps its initial range. equals compares
        // the range too, which is why equal formats still give unequal properties.
        other.fromVariant(made->toVariant());
        QCOMPARE(other.format, p->format);
        QVERIFY(!other.equals(*made));
        QVERIFY(!p->isApplicableTo(nullptr));
    }

    // Read from a text no editor is open on: the whole text, what all its runs share.
    void propertyReadsWholeText()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        QVERIFY(setFormat(t, 0, 12, boldOnly(true)));
        // GetTrunk hands over a reference, which ObjPtr takes and releases. Properties work on
        // this trunk and not on the text pointer.
        SX::ObjPtr<SX::IRefObject> trunk(t->GetTrunk());
        const ObjectPropertyPtr p = createObjectPropertyFromObject(Enums::CharFormat, nullptr, trunk);
        QVERIFY(p && p->isSet());
        const auto* f = static_cast<ObjectCharFormat*>(p.get());
        // With no selection to go by, the range becomes the full length of 20. Characters 0-12 are
        // bold and the others are not, so bold is left unset while the shared size and colour
        // stay.
        QCOMPARE(f->range(), qMakePair(0, 20));
        QVERIFY(!f->format.hasBold);
        QVERIFY(f->format.hasPointSize);
        QCOMPARE(f->format.pointSize, 10.0);
        QCOMPARE(f->format.color, QColor(Qt::black));
    }

    // Each row passes a caret position and the word range expected around it, with last being one
    // past the final letter.
    void expandToWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // Index 7 is the g of fghij, which covers 6-10; the comma at 11 ends the word.
        QTest::newRow("inside a word before a comma") << "abcde fghij, xyz" << 7 << 6 << 11;
        QTest::newRow("start of text") << "abc def" << 0 << 0 << 3;
        // Position 7 is past the last character, so the search must look left without reading at
        // the caret.
        QTest::newRow("end of text") << "abc def" << 7 << 4 << 7;
        // Neither neighbour of position 3 is a letter, so the range stays empty.
        QTest::newRow("between blanks") << "ab  cd" << 3 << 3 << 3;
        // Letters outside ASCII count as word characters, while the full stop at index 4 does not.
        QTest::newRow("non-Latin letters") << QStringLiteral("x \u65e5\u672c.") << 3 << 2 << 4;
    }
    void expandToWord()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, first);
        QFETCH(int, last);
        // Both ends are passed in as the caret and changed in place.
        int s = at, e = at;
        ObjectCharFormat::expandToWord(text, s, e);
        QCOMPARE(qMakePair(s, e), qMakePair(first, last));
    }

    // An empty range makes the word around it bold; a size on a scaled text is written divided by the scale.
    void propertyApplies()
    {
        SX::Content::IRichText* t = freshText();
        QVERIFY(t);
        SX::ObjPtr<SX::IRefObject> trunk(t->GetTrunk());
        ObjectCharFormat p;
        p.format = boldOnly(true);
        // Position 8 lies inside the second "bold", so the range grows to 6-10 and the comma at 10
        // stays plain.
        p.setRange(8, 8);
        QVERIFY(p.applyTo(trunk));
        QStringList got;
        for (const CharFormatsListItem& item : CharFormatsListItem::read(t, 0, 20))
            got << QStringLiteral("%1-%2%3").arg(item.start).arg(item.end).arg(item.format.bold ? " bold" : "");
        QCOMPARE(got.join(QLatin1Char(';')), QStringLiteral("0-6;6-10 bold;10-20"));
        QVERIFY(!p.applyTo(trunk)); // nothing left to change

        // The shown size 30 is stored as 30 / 2 = 15. The first and last characters are checked
        // because the range now spans three runs, one of them bold.
        t->set_Matrix({2, 0, 0, 2, 10, 10});
        ObjectCharFormat size;
        size.format.hasPointSize = true;
        size.format.pointSize = 30;
        size.setRange(0, 20);
        QVERIFY(size.applyTo(trunk));
        QCOMPARE(t->GetStyle(0)->get_FontSize(), 15.0);
        QCOMPARE(t->GetStyle(19)->get_FontSize(), 15.0);
    }

    // Underline adds a path in the text's colour only when it is switched on.
    void propertyUnderline_data()
    {
        QTest::addColumn<bool>("underline");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void propertyUnderline()
    {
        QFETCH(bool, underline);
        // Blue text, so that a line drawn in a default black would be noticed.
        SX::Content::IRichText* t = freshText("0 0 1 rg");
        QVERIFY(t);
        SX::Content::IRichContent* content = t->get_ContainingContent();
        QVERIFY(content);
        const unsigned before = content->get_Objects()->get_Count();
        SX::ObjPtr<SX::IRefObject> trunk(t->GetTrunk());
        ObjectCharFormat p;
        p.format.hasUnderline = true;
        p.format.underline = underline;
        p.setRange(0, 4);
        // Nothing was underlined before, so switching underline off reports no change and must add
        // no object.
        QCOMPARE(p.applyTo(trunk), underline);
        QCOMPARE(content->get_Objects()->get_Count(), before + (underline ? 1 : 0));
        if (!underline)
            return;
        // The page content began with a text only, so a vector found here can only be the
        // underline.
        SX::Content::IRichVector* line = nullptr;
        for (unsigned i = 0; i < content->get_Objects()->get_Count(); ++i)
            if (content->get_Objects()->Item(i)->get_RichType() == SX::rich_type_vector)
                line = static_cast<SX::Content::IRichVector*>(content->get_Objects()->Item(i));
        QVERIFY(line);
        QVERIFY(line->get_StrokeBrush() && line->get_FillBrush());
        QCOMPARE(SX::toQColor(line->get_FillBrush()->get_Color()), QColor(Qt::blue));
        QCOMPARE(SX::toQColor(line->get_StrokeBrush()->get_Color()), QColor(Qt::blue));
    }

    // A free text is read and written as a whole, through its rich text.
    void propertyFreeText()
    {
        // Called only to open the document; the free text is reached through the page's
        // annotations.
        QVERIFY(freshText());
        SX::ObjPtr<SX::PDF::IPage> page(m_doc->sxPdfDocument()->get_Pages()->Item(0));
        SX::ObjPtr<SX::PDF::IAnnot> annot(page->get_Annots()->Item(0));
        QVERIFY(annot);
        ObjectCharFormat p(annot, m_doc.get());
        QVERIFY(p.isSet());
        QVERIFY(p.format.hasPointSize && p.format.hasColor && p.format.hasUnderline && p.format.hasAlignment);
        QCOMPARE(p.format.pointSize, 12.0);
        QCOMPARE(p.format.color, QColor(Qt::black));
        QVERIFY(!p.format.underline);
        // Writing back just what was read must not count as a change, which also shows that
        // reading and writing agree on the values.
        QVERIFY(!p.applyTo(annot)); // unchanged

        p.format.pointSize = 20;
        p.format.color = Qt::red;
        p.format.alignment = CharFormatStruct_v2::AlignRight;
        QVERIFY(p.applyTo(annot));
        // Read afresh from the annotation, so the check does not rest on values held in p.
        const CharFormatStruct_v2 back(annot);
        QCOMPARE(back.pointSize, 20.0);
        QCOMPARE(back.color, QColor(Qt::red));
        QCOMPARE(back.alignment, qint32(CharFormatStruct_v2::AlignRight));
        QVERIFY(!p.applyTo(annot));
        // Size 8 differs from the 20 now in the annotation, so false can only come from the absent
        // document and not from an unchanged format.
        ObjectCharFormat detached(nullptr);
        detached.format = p.format;
        detached.format.pointSize = 8;
        QVERIFY(!detached.applyTo(annot)); // no document to write into
    }

    void nullText()
    {
        // The warning belongs to the read call; the style constructor and textScale take null
        // quietly and give a default format and a scale of 1.
        QTest::ignoreMessage(QtWarningMsg, "Null sxRichText");
        QVERIFY(CharFormatsListItem::read(nullptr, 0, 1).isEmpty());
        QCOMPARE(CharFormatStruct_v2(nullptr, 2), CharFormatStruct_v2());
        QCOMPARE(textScale(nullptr), 1.0);
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
APPFIXTURE_MAIN(TestCharFormatText)
#include "tst_charformattext.moc"
