/*
 * Checks the conversions between engine values and Qt values: colours, strings, dates, geometry,
 * alignments, brushes and pens. Many tests are table-driven: a function ending in _data fills the
 * rows, and Qt Test runs the function of the same name once per row, which fetches the columns by
 * name. Fake engine objects count references and releases, so the string tests can check ownership
 * as well as text. The tests share no state and can run in any order. The last one paints with a
 * converted pen and reads the pixels back, which ties the dash numbers to what is drawn.
 */
#include "sx/sxconvert.h"
#include "sxfakes.h"

#include <QtTest>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>

// Lets these types travel through QVariant, which the test tables use for their columns. The macro
// has to stand at global scope and ahead of the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(SX::sx_color)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

using Fakes::byteColor;
using Fakes::floatColor;

// NaN compares unequal to everything, itself included, so it shows how the containment and
// equality checks treat a value that has no order.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Engine values to Qt values and back, by the fixed rules the rest of the program relies on.
class TestSxConvert : public QObject {
    Q_OBJECT

private slots:
    void colorToQt_data();
    void colorToQt();
    void colorNullPointerIsInvalid();
    void colorFromQt();
    void strings();
    void stringReleasedWhenReadingThrows();
    void dateFromTheSixteenByteLayout();
    void currentDate();
    void geometry();
    void geometryFromQt();
    void quadAndRectFromPoints();
    void rectContains_data();
    void rectContains();
    void equality();
    void alignments_data();
    void alignments();
    void brushes();
    void penStyles_data();
    void penStyles();
    void penDashes_data();
    void penDashes();
    void nullPen();
    void dashedPenDrawsTheEnginePattern();
};

// An invalid QColor() in the expected column means that the conversion has to refuse the value.
// The valid rows also fix the colour model of the result, so CMYK input has to stay CMYK.
void TestSxConvert::colorToQt_data()
{
    using namespace SX;
    QTest::addColumn<sx_color>("color");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("grey byte") << byteColor(color_i_g, {128}) << QColor(128, 128, 128, 255);
    QTest::newRow("rgb bytes") << byteColor(color_ti_rgb, {255, 10, 0}) << QColor(255, 10, 0, 255);
    QTest::newRow("rgba bytes") << byteColor(color_ti_rgba, {1, 2, 3, 4}) << QColor(1, 2, 3, 4);
    QTest::newRow("cmyk bytes") << byteColor(color_ti_cmyk, {0, 255, 255, 0}) << QColor::fromCmyk(0, 255, 255, 0, 255);
    QTest::newRow("grey float") << floatColor(color_tf_g, {0.5f}) << QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);
    QTest::newRow("rgb floats") << floatColor(color_tf_rgb, {1.0f, 0.25f, 0.0f}) << QColor::fromRgbF(1.0, 0.25, 0.0, 1.0);
    QTest::newRow("rgba floats") << floatColor(color_tf_rgba, {0.0f, 0.0f, 1.0f, 0.5f})
                                 << QColor::fromRgbF(0.0, 0.0, 1.0, 0.5);
    QTest::newRow("cmyk floats") << floatColor(color_f_cmyk, {0.1f, 0.2f, 0.3f, 0.4f})
                                 << QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f, 1.0);
    // The tag decides here: the data bytes are filled in and still give no colour.
    QTest::newRow("no colour") << byteColor(color_none, {1, 2, 3}) << QColor();
    QTest::newRow("unknown tag 5") << byteColor(5, {1, 2, 3}) << QColor();
    // One NaN among the channels that are read makes the whole colour invalid; it is not replaced
    // by 0.
    QTest::newRow("nan float") << floatColor(color_tf_rgb, {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f})
                               << QColor();
    // The fourth float of an RGB colour is not read.
    QTest::newRow("rgb ignores fourth float")
        << floatColor(color_tf_rgb, {1.0f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
        << QColor::fromRgbF(1.0, 0.0, 0.0, 1.0);
    QTest::newRow("unknown tag 37") << floatColor(37, {0.5f, 0.5f, 0.5f}) << QColor();
}

void TestSxConvert::colorToQt()
{
    QFETCH(SX::sx_color, color);
    QFETCH(QColor, expected);
    const QColor result = SX::toQColor(color);
    QCOMPARE(result.isValid(), expected.isValid());
    // Invalid colours have no components to compare. Valid ones need spec() beside rgba64(),
    // because rgba64() converts to RGB first: CMYK (0, 255, 255, 0) and plain red would look the
    // same there.
    if (expected.isValid()) {
        QCOMPARE(result.spec(), expected.spec());
        QCOMPARE(result.rgba64(), expected.rgba64());
    }
    // The pointer overload has to agree with the value overload, for the invalid rows too.
    QCOMPARE(SX::toQColor(&color), result);
}

void TestSxConvert::colorNullPointerIsInvalid()
{
    // The cast gives the null a type, so that the pointer overload is the one called.
    QVERIFY(!SX::toQColor(static_cast<const SX::sx_color*>(nullptr)).isValid());
}

void TestSxConvert::colorFromQt()
{
    const QColor translucent(200, 100, 50, 10);

    const SX::sx_color rgb = SX::fromQColor(translucent);
    QCOMPARE(int(rgb.tag), int(SX::color_ti_rgb));
    QCOMPARE(int(rgb.data[0]), 200);
    QCOMPARE(int(rgb.data[1]), 100);
    QCOMPARE(int(rgb.data[2]), 50);
    QCOMPARE(SX::toQColor(rgb), QColor(200, 100, 50, 255)); // the alpha is dropped

    const SX::sx_color rgba = SX::fromQColorRgba(translucent);
    QCOMPARE(int(rgba.tag), int(SX::color_ti_rgba));
    QCOMPARE(SX::toQColor(rgba), translucent);

    // Colours of other colour models are written as their RGB values.
    const QColor cmyk = QColor::fromCmyk(0, 255, 255, 0);
    // Full magenta and yellow without cyan or black is pure red, hence (255, 0, 0).
    QCOMPARE(SX::toQColor(SX::fromQColor(cmyk)), QColor(255, 0, 0));
}

void TestSxConvert::strings()
{
    // The last character lies above U+FFFF, so where wchar_t has 16 bits it is stored as a
    // surrogate pair that the conversion has to keep together.
    Fakes::String text(L"Gr\u00fc\u00dfe \u20ac \U0001F600");
    text.refs = 2; // the caller keeps one of its own
    // The conversion takes over one reference: a single release brings the count from 2 to 1, and
    // the reference left is the caller's own.
    QCOMPARE(SX::toQString(&text), QString::fromUtf8("Grüße € 😀"));
    QCOMPARE(text.releases, 1);
    QCOMPARE(text.refs, 1ul);

    Fakes::String empty(L"");
    // QString compares null and empty as equal, so this line accepts either.
    QCOMPARE(SX::toQString(&empty), QString());
    QCOMPARE(empty.releases, 1); // released even though the text is empty

    QCOMPARE(SX::toQString(nullptr), QString());

    QCOMPARE(SX::fromWChars(L"path/\u00e4.pdf"), QString::fromUtf8("path/ä.pdf"));
    QCOMPARE(SX::fromWChars(nullptr), QString());
    QVERIFY(SX::fromWChars(L"").isEmpty());
}

void TestSxConvert::stringReleasedWhenReadingThrows()
{
    Fakes::String text(L"x");
    text.throwOnRead = true;
    bool thrown = false;
    try {
        SX::toQString(&text);
    } catch (SX::IException* e) {
        // An exception with another code leaves this false, so the test pins the code as well as
        // the throw.
        thrown = e->get_Code() == SX::SxErrorInvalidUse;
    }
    QVERIFY(thrown);
    // The reference is taken over even when reading fails. A conversion that released only after
    // copying the text would leak on this path.
    QCOMPARE(text.releases, 1);
}

void TestSxConvert::dateFromTheSixteenByteLayout()
{
    // Eight 16-bit fields in the order year, month, day of week, day, hour, minute, second, ms.
    const uint16_t raw[8] = {2024, 2, 4, 29, 12, 0, 0, 999};
    SX::sx_date date;
    // The copy below reads sizeof(date) bytes out of raw, so the sizes have to match. This proves
    // the size alone; the order of the fields is proved by the values checked afterwards.
    static_assert(sizeof(raw) == sizeof(date), "date layout");
    std::memcpy(&date, raw, sizeof(date));

    const QDateTime result = SX::toQDateTime(date);
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    // Month, day of week and day are 2, 4 and 29, all different, so a swapped pair shows up:
    // reading day of week as the day would give 4 February.
    QCOMPARE(result.date(), QDate(2024, 2, 29));
    QCOMPARE(result.time(), QTime(12, 0, 0, 0)); // milliseconds dropped

    // The day of week is not checked against the date.
    date.dayOfWeek = 6;
    date.hour = 23;
    date.minute = 59;
    date.second = 58;
    // The milliseconds field still holds 999 from the copy and is dropped again here.
    QCOMPARE(SX::toQDateTime(date), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::LocalTime));

    // A month outside the calendar gives an invalid QDateTime instead of rolling over into the
    // next year.
    date.month = 13;
    QVERIFY(!SX::toQDateTime(date).isValid());
}

void TestSxConvert::currentDate()
{
    // A second of slack on both sides allows for small differences between the clock readings.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const SX::sx_date now = SX::currentDateTime();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QDate day(now.year, now.month, now.day);
    QVERIFY(day.isValid());
    // Qt counts Monday as 1 to Sunday as 7, so the remainder turns 7 into 0 and leaves the other
    // days alone.
    QCOMPARE(int(now.dayOfWeek), day.dayOfWeek() % 7); // 0 is Sunday
    QVERIFY(now.milliseconds < 1000);
    // Put together by hand because toQDateTime drops the milliseconds, which take part in the
    // comparison here.
    const QDateTime back(day, QTime(now.hour, now.minute, now.second, now.milliseconds), Qt::LocalTime);
    QVERIFY(before <= back && back <= after);
}

void TestSxConvert::geometry()
{
    QCOMPARE(SX::toQPointF(SX::sx_point{0.5, -0.5}), QPointF(0.5, -0.5));
    QCOMPARE(SX::toQPoint(SX::sx_point{0.5, -0.5}), QPoint(1, 0)); // halves go up
    // Rounding follows floor(v + 0.5) for negative values too: -1.5 becomes -1 and not -2, and
    // 2.49 becomes 2.
    QCOMPARE(SX::toQPoint(SX::sx_point{-1.5, 2.49}), QPoint(-1, 2));

    QCOMPARE(SX::toQRectF(SX::sx_rect{1, 2, 3, 4}), QRectF(1, 2, 3, 4));
    QCOMPARE(SX::toQRect(SX::sx_rect{0.5, 0.5, 1, 1}), QRect(0, 0, 2, 2)); // the rectangle that contains it
    // The edges are widened, not the size: x runs from -0.25 to 1.75 and grows to -1 to 2, width
    // 3; y runs from 1 to 1.5 and grows to 1 to 2, height 1.
    QCOMPARE(SX::toQRect(SX::sx_rect{-0.25, 1, 2, 0.5}), QRect(-1, 1, 3, 1));

    QCOMPARE(SX::toQSizeF(SX::sx_size{2.5, 3}), QSizeF(2.5, 3));
    // Sizes are rounded like points, not widened like rectangles: 2.5 gives 3, but 3.4 gives 3 as
    // well.
    QCOMPARE(SX::toQSize(SX::sx_size{2.5, 3.4}), QSize(3, 3));
}

void TestSxConvert::geometryFromQt()
{
    // The parentheses around the braced values are needed because the preprocessor would otherwise
    // take their commas as separators between macro arguments.
    QVERIFY(SX::fromQPoint(QPoint(-3, 4)) == (SX::sx_point{-3, 4}));
    QVERIFY(SX::fromQPointF(QPointF(0.25, 4)) == (SX::sx_point{0.25, 4}));
    // A QRect's width and height as Qt reports them (right - left + 1).
    QVERIFY(SX::fromQRect(QRect(QPoint(1, 2), QPoint(10, 20))) == (SX::sx_rect{1, 2, 10, 19}));
    // A negative width is passed through as it is, without normalising the rectangle.
    QVERIFY(SX::fromQRectF(QRectF(0.5, 1, -2, 3)) == (SX::sx_rect{0.5, 1, -2, 3}));
    QVERIFY(SX::fromQSize(QSize(7, 8)) == (SX::sx_size{7, 8}));
    QVERIFY(SX::fromQSizeF(QSizeF(0.5, 1.5)) == (SX::sx_size{0.5, 1.5}));
}

void TestSxConvert::quadAndRectFromPoints()
{
    // The arguments are x, y, width and height, so the far edges are 10 + 30 = 40 and 20 + 40 =
    // 60. The corners go row by row, first the two with the larger y, left before right, and not
    // around the outline.
    const SX::sx_quad q = SX::quadFromRect(10, 20, 30, 40);
    QVERIFY(q.p1 == (SX::sx_point{10, 60}));
    QVERIFY(q.p2 == (SX::sx_point{40, 60}));
    QVERIFY(q.p3 == (SX::sx_point{10, 20}));
    QVERIFY(q.p4 == (SX::sx_point{40, 20}));

    // Any two opposite corners give the same rectangle: the smaller coordinates, 2 and 5, become
    // the origin and the differences, 8 and 4, the size.
    QVERIFY(SX::rectFromPoints({10, 5}, {2, 9}) == (SX::sx_rect{2, 5, 8, 4}));
    QVERIFY(SX::rectFromPoints({2, 9}, {10, 5}) == (SX::sx_rect{2, 5, 8, 4}));
    QVERIFY(SX::rectFromPoints({1, 1}, {1, 1}) == (SX::sx_rect{1, 1, 0, 0}));
}

void TestSxConvert::rectContains_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<bool>("inside");
    // The rectangle is (10, 20) to (40, 60).
    QTest::newRow("centre") << 25.0 << 40.0 << false << true;
    QTest::newRow("left edge inclusive") << 10.0 << 40.0 << true << true;
    QTest::newRow("left edge strict") << 10.0 << 40.0 << false << false;
    QTest::newRow("far corner inclusive") << 40.0 << 60.0 << true << true;
    QTest::newRow("far corner strict") << 40.0 << 60.0 << false << false;
    QTest::newRow("outside") << 41.0 << 40.0 << true << false;
    QTest::newRow("above") << 25.0 << 19.0 << true << false;
    // No comparison with NaN is true, so the point is outside even when the edges count as inside.
    QTest::newRow("kNaN") << kNaN << 40.0 << true << false;
}

void TestSxConvert::rectContains()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, inclusive);
    QFETCH(bool, inside);
    QCOMPARE(SX::rectContains(SX::sx_rect{10, 20, 30, 40}, SX::sx_point{x, y}, inclusive), inside);
}

void TestSxConvert::equality()
{
    using SX::sx_matrix;
    QVERIFY((SX::sx_point{1, 2}) == (SX::sx_point{1, 2}));
    // Equality is exact, with no tolerance, so a difference of 0.0000001 is enough.
    QVERIFY((SX::sx_point{1, 2}) != (SX::sx_point{1, 2.0000001}));
    QVERIFY((SX::sx_point{kNaN, 2}) != (SX::sx_point{kNaN, 2}));
    QVERIFY((SX::sx_size{1, 2}) == (SX::sx_size{1, 2}));
    QVERIFY((SX::sx_size{1, kNaN}) != (SX::sx_size{1, kNaN}));
    QVERIFY((SX::sx_rect{1, 2, 3, 4}) == (SX::sx_rect{1, 2, 3, 4}));
    QVERIFY((SX::sx_rect{1, 2, 3, 4}) != (SX::sx_rect{1, 2, 3, 5}));
    QVERIFY((sx_matrix{1, 0, 0, 1, 5, 6}) == (sx_matrix{1, 0, 0, 1, 5, 6}));
    QVERIFY((sx_matrix{1, 0, 0, 1, 5, 6}) != (sx_matrix{1, 0, 0, 1, 5, 7}));
    QVERIFY((sx_matrix{1, 0, 0, 1, 5, 6}) != (sx_matrix{1, 0, 0, 1, 5, kNaN}));
    QVERIFY((sx_matrix{1, 0, 0, 1, 5, 6}) != (sx_matrix{1, 0.5, 0, 1, 5, 6}));
}

// The two engine numberings differ by one: content alignment counts from 0 and XHTML alignment
// from 1, both starting with left.
void TestSxConvert::alignments_data()
{
    QTest::addColumn<int>("qt");
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("xhtml");
    QTest::newRow("left") << int(Qt::AlignLeft) << 0 << 1;
    QTest::newRow("centre") << int(Qt::AlignHCenter) << 1 << 2;
    QTest::newRow("right") << int(Qt::AlignRight) << 2 << 3;
    // Only the exact values match: combined flags count as left.
    QTest::newRow("right and vcenter") << int(Qt::AlignRight | Qt::AlignVCenter) << 0 << 1;
    QTest::newRow("centre both ways") << int(Qt::AlignCenter) << 0 << 1;
    QTest::newRow("justify") << int(Qt::AlignJustify) << 0 << 1;
}

void TestSxConvert::alignments()
{
    QFETCH(int, qt);
    QFETCH(int, content);
    QFETCH(int, xhtml);
    const Qt::Alignment alignment(qt);
    QCOMPARE(SX::fromQtAlignment(alignment), content);
    QCOMPARE(SX::fromQtAlignmentXhtml(alignment), xhtml);
    // The way back cannot restore what the engine numbers do not hold. Rows with a vertical flag,
    // and justify, went out as left and so come back as AlignLeft; the plain ones survive the
    // round trip.
    const Qt::Alignment back = (alignment & Qt::AlignVertical_Mask) || alignment == Qt::AlignJustify
                                   ? Qt::Alignment(Qt::AlignLeft)
                                   : alignment;
    QCOMPARE(SX::toQtAlignment(content), back);
    QCOMPARE(SX::xhtmlAlignmentToQt(xhtml), back);
}

void TestSxConvert::brushes()
{
    using namespace SX;
    QCOMPARE(toQBrush(nullptr).style(), Qt::NoBrush);

    const sx_color green = byteColor(color_ti_rgb, {0, 128, 0});
    // The 0.5 leaves no trace in the result: the expected colour below is fully opaque.
    Fakes::Brush solid(brush_type_solid, 0.5, &green);
    const QBrush brush = toQBrush(&solid);
    QCOMPARE(brush.style(), Qt::SolidPattern);
    QCOMPARE(brush.color(), QColor(0, 128, 0));

    // A solid brush without a colour stays solid and carries an invalid colour, so callers have to
    // check the colour and not just the style.
    Fakes::Brush solidNoColour(brush_type_solid, 1.0);
    QCOMPARE(toQBrush(&solidNoColour).style(), Qt::SolidPattern);
    QVERIFY(!toQBrush(&solidNoColour).color().isValid());

    // Types other than solid give a default brush, and the green they carry is not taken over. The
    // 0 stands beside the named types as one more value.
    for (int type : {int(brush_type_lgradient), int(brush_type_rgradient), int(brush_type_image),
                     int(brush_type_pattern), 0}) {
        Fakes::Brush other(type, 1.0, &green);
        QCOMPARE(toQBrush(&other), QBrush());
    }
}

void TestSxConvert::penStyles_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("join");
    QTest::addColumn<int>("qtCap");
    QTest::addColumn<int>("qtJoin");
    QTest::newRow("butt miter") << 0 << 0 << int(Qt::FlatCap) << int(Qt::MiterJoin);
    QTest::newRow("round round") << 1 << 1 << int(Qt::RoundCap) << int(Qt::RoundJoin);
    QTest::newRow("square bevel") << 2 << 2 << int(Qt::SquareCap) << int(Qt::BevelJoin);
    // Values outside the tables leave Qt's defaults.
    QTest::newRow("unknown") << 3 << -1 << int(QPen().capStyle()) << int(QPen().joinStyle());
}

void TestSxConvert::penStyles()
{
    QFETCH(int, cap);
    QFETCH(int, join);
    QFETCH(int, qtCap);
    QFETCH(int, qtJoin);
    Fakes::Pen pen(2.5, cap, join, 7);
    const QPen result = SX::toQPen(&pen);
    QCOMPARE(result.widthF(), 2.5);
    QCOMPARE(result.miterLimit(), 7.0);
    QCOMPARE(int(result.capStyle()), qtCap);
    QCOMPARE(int(result.joinStyle()), qtJoin);
    QCOMPARE(result.style(), Qt::SolidLine);
}

// An empty pattern column stands for a solid line. Qt measures dashes in pen widths, so engine
// lengths and phase are divided by the width: at width 2, lengths 3 and 1 become 1.5 and 0.5, and
// phase 2 becomes 1.
void TestSxConvert::penDashes_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<std::vector<double>>("dashes");
    QTest::addColumn<double>("phase");
    QTest::addColumn<QVector<qreal>>("pattern");
    QTest::addColumn<double>("offset");
    // The lengths alternate on and off; the phase is the offset into them, both in pen widths.
    QTest::newRow("3 on 1 off") << 1.0 << std::vector<double>{3, 1} << 0.0 << QVector<qreal>{3, 1} << 0.0;
    QTest::newRow("scaled by width") << 2.0 << std::vector<double>{3, 1} << 2.0 << QVector<qreal>{1.5, 0.5} << 1.0;
    // Qt wants an even number of entries, so an odd list is written twice, which keeps the on and
    // off lengths alternating as before.
    QTest::newRow("odd count repeats") << 1.0 << std::vector<double>{3} << 0.0 << QVector<qreal>{3, 3} << 0.0;
    QTest::newRow("three lengths") << 1.0 << std::vector<double>{2, 1, 4} << 1.0
                                   << QVector<qreal>{2, 1, 4, 2, 1, 4} << 1.0;
    // A width of 0 cannot be divided by, so lengths and phase are taken unchanged.
    QTest::newRow("hairline") << 0.0 << std::vector<double>{4, 2} << 1.0 << QVector<qreal>{4, 2} << 1.0;
    // A zero length is allowed as long as another one is not zero; compare the all-zero row below.
    QTest::newRow("dots") << 1.0 << std::vector<double>{0, 2} << 0.0 << QVector<qreal>{0, 2} << 0.0;
    // Patterns that cannot be drawn as dashes give a solid line.
    QTest::newRow("no dashes") << 1.0 << std::vector<double>{} << 3.0 << QVector<qreal>{} << 0.0;
    QTest::newRow("all zero") << 1.0 << std::vector<double>{0, 0} << 0.0 << QVector<qreal>{} << 0.0;
    QTest::newRow("negative") << 1.0 << std::vector<double>{3, -1} << 0.0 << QVector<qreal>{} << 0.0;
    QTest::newRow("infinite") << 1.0 << std::vector<double>{qInf(), 1} << 0.0 << QVector<qreal>{} << 0.0;
}

void TestSxConvert::penDashes()
{
    QFETCH(double, width);
    QFETCH(std::vector<double>, dashes);
    QFETCH(double, phase);
    QFETCH(QVector<qreal>, pattern);
    QFETCH(double, offset);
    Fakes::DashStyle dashStyle(dashes, phase);
    Fakes::Pen pen(width, SX::line_cap_butt, SX::line_join_miter, 10, &dashStyle);
    const QPen result = SX::toQPen(&pen);
    // The offset is not compared for solid lines, where it has no effect.
    if (pattern.isEmpty()) {
        QCOMPARE(result.style(), Qt::SolidLine);
    } else {
        QCOMPARE(result.style(), Qt::CustomDashLine);
        QCOMPARE(result.dashPattern(), pattern);
        QCOMPARE(result.dashOffset(), offset);
    }
}

void TestSxConvert::nullPen()
{
    const QPen pen = SX::toQPen(nullptr);
    // The width sets this pen apart from a default QPen, which is 1 wide.
    QCOMPARE(pen.widthF(), 0.0);
    QCOMPARE(pen.style(), Qt::SolidLine);
    QCOMPARE(pen.color(), QPen().color());
}

void TestSxConvert::dashedPenDrawsTheEnginePattern()
{
    // 6 units on, 2 off, starting 1 unit into the pattern, with a pen 2 units wide.
    Fakes::DashStyle dashStyle({6, 2}, 1);
    Fakes::Pen pen(2, SX::line_cap_butt, SX::line_join_miter, 10, &dashStyle);
    QImage image(40, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter has to end with this block, before the pixels are read. Antialiasing is off
        // by default, so a pixel is either painted or left white.
        QPainter painter(&image);
        painter.setPen(SX::toQPen(&pen));
        painter.drawLine(QPointF(0, 5), QPointF(40, 5));
    }
    QString runs;
    for (int x = 0; x < 40; ++x)
        runs += image.pixelColor(x, 5) == Qt::white ? QLatin1Char('.') : QLatin1Char('#');
    // One unit is one pixel. The phase of 1 shortens the first dash to 5 pixels, then 2 off and 6
    // on repeat: 5 + 2 + 4 * 8 = 39, which leaves one pixel of the next dash.
    QCOMPARE(runs, QStringLiteral("#####..######..######..######..######..#"));
}

// No application object is created; painting lines into a QImage does not need one. The moc file
// is included because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestSxConvert)
#include "tst_sxconvert.moc"
