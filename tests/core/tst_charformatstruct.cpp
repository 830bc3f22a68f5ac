/*
 * Checks how a character format record behaves when written to and read from a stream, compared,
 * updated, merged, filled from font information and printed for debugging. Small builders make the
 * records: one with every flag set, one with a size alone, one with bold alone, and one that
 * writes the stream bytes by hand. Most checks are table-driven: Qt Test runs the function ending
 * in _data first, then its partner once per row. The central rule is that a value counts when its
 * has-flag is set. The family has no such flag, and an empty name stands for none.
 */
#include "core/structures/charformatstruct.h"

#include <QtTest>

namespace {

CharFormatStruct_v2 full()
{
    CharFormatStruct_v2 f;
    f.family = QStringLiteral("Liberation Sans");
    f.hasBold = f.bold = true;
    f.hasItalic = true;
    // Italic is known and off, which is not the same as a cleared flag. This lets the tests tell
    // "not italic" from "not stated".
    f.italic = false;
    f.hasUnderline = f.underline = true;
    f.hasPointSize = true;
    f.pointSize = 12.25;
    f.hasColor = true;
    f.color = QColor(1, 2, 3, 4);
    f.hasAlignment = true;
    f.alignment = CharFormatStruct_v2::AlignRight;
    return f;
}

CharFormatStruct_v2 onlySize(double size)
{
    CharFormatStruct_v2 f;
    f.hasPointSize = true;
    f.pointSize = size;
    return f;
}

// onlyBold(false) still sets the flag, so it states "not bold" and differs from a default record.
CharFormatStruct_v2 onlyBold(bool bold)
{
    CharFormatStruct_v2 f;
    f.hasBold = true;
    f.bold = bold;
    return f;
}

// Builds the expected bytes without the record's own stream operator, so a change to that operator
// cannot alter both sides of the comparison. The version is a parameter so that rows can also
// carry a foreign one.
QByteArray streamed(qint32 version, const CharFormatStruct_v2& f)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << version << f.family << f.hasBold << f.bold << f.hasItalic << f.italic << f.hasUnderline << f.underline
      << f.hasPointSize << f.pointSize << f.hasColor << f.color << f.hasAlignment << f.alignment;
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(CharFormatStruct_v2::MergeMode)

// The character format record: its stream form, comparison, update and merge of has-flags.
class TestCharFormatStruct : public QObject {
    Q_OBJECT

private slots:
    void streamRoundTrip_data();
    void streamRoundTrip();
    void otherVersionsLeaveTarget_data();
    void otherVersionsLeaveTarget();
    void compare_data();
    void compare();
    void update_data();
    void update();
    void merge_data();
    void merge();
    void setFontInfo();
    void debugText_data();
    void debugText();
};

void TestCharFormatStruct::streamRoundTrip_data()
{
    QTest::addColumn<CharFormatStruct_v2>("format");
    QTest::newRow("default") << CharFormatStruct_v2();
    QTest::newRow("everything set") << full();
    QTest::newRow("only size") << onlySize(9.5);
}

void TestCharFormatStruct::streamRoundTrip()
{
    QFETCH(CharFormatStruct_v2, format);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << format;
    }
    QCOMPARE(bytes, streamed(2, format)); // the documented field order
    // The target starts with other values, so a field that the reader skips shows up as a
    // leftover. For the default row, alignment would stay AlignRight and the colour would stay (1,
    // 2, 3, 4).
    CharFormatStruct_v2 back = full();
    back.family.clear();
    QDataStream in(bytes);
    in >> back;
    QCOMPARE(back, format);
    // Equality ignores values behind cleared flags, so alignment and colour are also compared
    // directly.
    QCOMPARE(back.alignment, format.alignment);
    QCOMPARE(back.color, format.color);
    // Bytes left over here would be misread as the start of whatever follows the record in a
    // longer stream.
    QVERIFY(in.atEnd());
}

void TestCharFormatStruct::otherVersionsLeaveTarget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("warns");
    // The data after the version is well formed and holds size 20, while the target has 12.25, so
    // a value that slips through is noticed.
    QTest::newRow("version 1") << streamed(1, onlySize(20)) << true;
    QTest::newRow("version 3") << streamed(3, onlySize(20)) << true;
    // The version and the length of the empty family take four bytes each, which leaves four for
    // the first flags. The size never arrives, yet the version is valid, so no warning is due.
    QTest::newRow("cut short") << streamed(2, onlySize(20)).left(12) << false;
    // Reading an integer from an empty QDataStream gives 0, which is not version 2, hence the
    // warning.
    QTest::newRow("empty") << QByteArray() << true;
}

void TestCharFormatStruct::otherVersionsLeaveTarget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, warns);
    // A message announced this way must arrive, otherwise Qt Test fails the row.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, "Invalid version when deserializing CharFormatStruct");
    CharFormatStruct_v2 target = full();
    QDataStream in(bytes);
    in >> target;
    QCOMPARE(target, full());
    QCOMPARE(target.pointSize, full().pointSize);
}

void TestCharFormatStruct::compare_data()
{
    QTest::addColumn<CharFormatStruct_v2>("a");
    QTest::addColumn<CharFormatStruct_v2>("b");
    QTest::addColumn<bool>("equal");

    // No flag is set here, only the values behind them, so the record must equal a default one.
    CharFormatStruct_v2 hiddenValues = CharFormatStruct_v2();
    hiddenValues.bold = true;
    hiddenValues.pointSize = 99;
    hiddenValues.color = Qt::green;
    hiddenValues.alignment = CharFormatStruct_v2::AlignCenter;
    CharFormatStruct_v2 otherFamily = full();
    otherFamily.family = QStringLiteral("Liberation Serif");
    CharFormatStruct_v2 noFamily = full();
    noFamily.family.clear();
    CharFormatStruct_v2 noColorFlag = full();
    noColorFlag.hasColor = false;
    CharFormatStruct_v2 otherColor = full();
    otherColor.color = Qt::blue;

    QTest::newRow("values behind cleared flags are ignored") << CharFormatStruct_v2() << hiddenValues << true;
    // The sizes differ by 1e-13, about 8e-15 of their value. Equality accepts that, while merge
    // treats the same pair as different.
    QTest::newRow("fuzzy equal sizes") << onlySize(12.0) << onlySize(12.0 + 1e-13) << true;
    QTest::newRow("different sizes") << onlySize(12.0) << onlySize(12.5) << false;
    QTest::newRow("different family") << full() << otherFamily << false;
    QTest::newRow("one family empty") << full() << noFamily << false;
    QTest::newRow("different flag") << full() << noColorFlag << false;
    QTest::newRow("different colour") << full() << otherColor << false;
    QTest::newRow("same") << full() << full() << true;
}

void TestCharFormatStruct::compare()
{
    QFETCH(CharFormatStruct_v2, a);
    QFETCH(CharFormatStruct_v2, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TestCharFormatStruct::update_data()
{
    QTest::addColumn<CharFormatStruct_v2>("target");
    QTest::addColumn<CharFormatStruct_v2>("other");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<CharFormatStruct_v2>("result");

    CharFormatStruct_v2 boldArial = onlyBold(true);
    boldArial.family = QStringLiteral("Arial");
    CharFormatStruct_v2 boldOther = onlyBold(true);
    boldOther.family = QStringLiteral("Other");
    QTest::newRow("new family, same bold") << boldArial << boldOther << true << boldOther;
    QTest::newRow("same bold") << onlyBold(true) << onlyBold(true) << false << onlyBold(true);
    // For bold, gaining the flag is itself a change, even with the value off. Underline behaves
    // otherwise in a row below.
    QTest::newRow("bold flag gained") << CharFormatStruct_v2() << onlyBold(false) << true << onlyBold(false);

    // Alignment is reported as changed whenever the other record sets it, even left onto left. A
    // true result from update is therefore no proof that the records differed.
    CharFormatStruct_v2 aligned;
    aligned.hasAlignment = true;
    aligned.alignment = CharFormatStruct_v2::AlignLeft;
    QTest::newRow("equal alignment still changes") << aligned << aligned << true << aligned;

    // An equal size or underline value does not set the flag.
    CharFormatStruct_v2 unflaggedSize;
    unflaggedSize.pointSize = 10;
    QTest::newRow("equal size keeps flag clear") << unflaggedSize << onlySize(10) << false << unflaggedSize;
    CharFormatStruct_v2 notUnderlined;
    notUnderlined.hasUnderline = true;
    QTest::newRow("equal underline keeps flag clear") << CharFormatStruct_v2() << notUnderlined << false
                                                      << CharFormatStruct_v2();
    QTest::newRow("nothing set changes nothing") << full() << CharFormatStruct_v2() << false << full();
    // Only the size is flagged in the other record, so 12.25 becomes 30 and the rest of the full
    // record stays.
    CharFormatStruct_v2 merged = full();
    merged.pointSize = 30;
    QTest::newRow("size taken over") << full() << onlySize(30) << true << merged;
}

void TestCharFormatStruct::update()
{
    QFETCH(CharFormatStruct_v2, target);
    QFETCH(CharFormatStruct_v2, other);
    QFETCH(bool, changed);
    QFETCH(CharFormatStruct_v2, result);
    QCOMPARE(target.update(other), changed);
    QCOMPARE(target, result);
}

// Mode 0 keeps what both records share, and mode 1 keeps what differs between them.
void TestCharFormatStruct::merge_data()
{
    QTest::addColumn<CharFormatStruct_v2>("target");
    QTest::addColumn<CharFormatStruct_v2>("other");
    QTest::addColumn<int>("mode");
    QTest::addColumn<CharFormatStruct_v2>("result");

    const CharFormatStruct_v2 none;
    QTest::newRow("common: bold against non-bold") << onlyBold(true) << onlyBold(false) << 0 << none;
    QTest::newRow("different: bold against non-bold") << onlyBold(true) << onlyBold(false) << 1 << onlyBold(true);
    QTest::newRow("common: same bold") << onlyBold(true) << onlyBold(true) << 0 << onlyBold(true);
    QTest::newRow("different: same bold") << onlyBold(true) << onlyBold(true) << 1 << none;
    QTest::newRow("other lacks the flag") << onlyBold(true) << none << 0 << none;
    // Bold survives although true meets false, because mode 7 compares no values. The other flags
    // go, and so does the family, since the other record names none.
    QTest::newRow("unknown mode clears only what the other lacks") << full() << onlyBold(false) << 7
                                                                   << onlyBold(true);
    // Sizes compare exactly here.
    QTest::newRow("common: nearly equal sizes") << onlySize(12.0) << onlySize(12.0 + 1e-13) << 0 << none;

    CharFormatStruct_v2 withFamily = full();
    CharFormatStruct_v2 otherFamily = full();
    otherFamily.family = QStringLiteral("Other");
    CharFormatStruct_v2 familyGone = full();
    familyGone.family.clear();
    QTest::newRow("common: families differ") << withFamily << otherFamily << 0 << familyGone;
    // Everything but the family is equal in both records, so mode 1 clears all flags and leaves
    // the name alone.
    CharFormatStruct_v2 onlyFamily;
    onlyFamily.family = withFamily.family;
    QTest::newRow("different: only the family differs") << withFamily << otherFamily << 1 << onlyFamily;
}

void TestCharFormatStruct::merge()
{
    QFETCH(CharFormatStruct_v2, target);
    QFETCH(CharFormatStruct_v2, other);
    QFETCH(int, mode);
    QFETCH(CharFormatStruct_v2, result);
    // merge works in place, so the old values are saved first. The family is left out of the
    // checks below because merge empties the name itself.
    const CharFormatStruct_v2 before = target;
    target.merge(other, mode);
    QCOMPARE(target, result);
    // Only flags change, never the values behind them.
    QCOMPARE(target.bold, before.bold);
    QCOMPARE(target.pointSize, before.pointSize);
    QCOMPARE(target.color, before.color);
}

void TestCharFormatStruct::setFontInfo()
{
    CharFormatStruct_v2 f = full();
    // An empty font info clears the flags as well as the values, so bold and italic become unknown
    // rather than off.
    f.setFontInfo(SX::FontsHelper::FontInfo());
    QVERIFY(f.family.isEmpty());
    QVERIFY(!f.hasBold && !f.bold && !f.hasItalic && !f.italic);

    SX::FontsHelper::FontInfo info;
    info.psName = QStringLiteral("Serif-BoldItalic");
    info.flags = SX::FontsHelper::FontFlags::pack(700, 2, 5);
    f.setFontInfo(info);
    QCOMPARE(f.family, info.psName); // no display name: the PostScript name
    QVERIFY(f.hasBold && f.bold && f.hasItalic && f.italic);
    // psName is still set, so this also shows that the display name takes precedence.
    info.displayName = QStringLiteral("Serif");
    info.flags = SX::FontsHelper::FontFlags::pack(400, 0, 5);
    f.setFontInfo(info);
    QCOMPARE(f.family, QStringLiteral("Serif"));
    // Both flags stay set with their values off: the font is known to be neither bold nor italic.
    QVERIFY(f.hasBold && !f.bold && f.hasItalic && !f.italic);
}

void TestCharFormatStruct::debugText_data()
{
    QTest::addColumn<CharFormatStruct_v2>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("only size") << onlySize(12) << "CharFormat{canToggle(bold, italic), Sz: 12, OnlyPointSize: true}";
    CharFormatStruct_v2 left;
    left.hasAlignment = true;
    left.alignment = CharFormatStruct_v2::AlignLeft;
    left.hasColor = true;
    left.color = QColor(255, 0, 0);
    // The underline value keeps its default, so a set flag with the value off prints as
    // "non-underlined".
    left.hasUnderline = true;
    QTest::newRow("colour and alignment") << left
                                          << "CharFormat{non-underlined, canToggle(bold, italic), #ff0000, Align-Left}";
    CharFormatStruct_v2 odd;
    odd.hasAlignment = true;
    // The field accepts numbers outside the named alignments, and printing must still give a
    // readable text.
    odd.alignment = 5;
    QTest::newRow("odd alignment") << odd << "CharFormat{canToggle(bold, italic), Align-INVALID}";
}

void TestCharFormatStruct::debugText()
{
    QFETCH(CharFormatStruct_v2, format);
    QFETCH(QString, text);
    QString out;
    // The temporary QDebug is destroyed at the end of this statement, which flushes its text, so
    // the string is complete before the comparison.
    QDebug(&out) << format;
    QCOMPARE(out.trimmed(), text); // the stream adds its separator after the item
}

// No GUI application is needed, as QColor works as a plain value without one.
QTEST_GUILESS_MAIN(TestCharFormatStruct)
#include "tst_charformatstruct.moc"
