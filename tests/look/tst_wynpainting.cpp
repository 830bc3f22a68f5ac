// Painting functions: colour helpers, state sets, placement, and pixel-exact drawing checked on a
// few decisive device pixels at ratios 1, 1.5 and 2.

#include "painting/wynpainting.h"

#include <QApplication>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QStyleOption>
#include <QtTest>

#include <cmath>

using namespace WynPainting;

namespace {

// A transparent image of a logical size at a ratio.
QImage canvas(int width, int height, qreal ratio)
{
    // Sizes round up so a fraction of a device pixel still gets a column: 3 logical pixels at 1.5
    // make 4.5, hence 5.
    QImage image(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)), QImage::Format_ARGB32_Premultiplied);
    // From here a painter on the image works in logical coordinates, while pixel() keeps counting
    // device pixels. The tests convert between the two through device() or by multiplying with the
    // ratio.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so without this fill the checks for alpha 0 and for
    // 0u would read garbage.
    image.fill(Qt::transparent);
    return image;
}

// Takes device coordinates, not logical ones, and they must lie inside the image.
int alphaAt(const QImage& image, int dx, int dy)
{
    return qAlpha(image.pixel(dx, dy));
}

// Shared row source for the drawing tests that vary just the ratio. The column name and type must
// match their QFETCH(qreal, ratio).
void addRatios()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

// Device pixel covering the centre of logical pixel (x, y).
QPoint device(int x, int y, qreal ratio)
{
    // Aiming at the centre avoids pixels that are half covered at 1.5. Logical column 5 spans
    // device 7.5 to 9 there, and 5.5 * 1.5 = 8.25 picks column 8, which lies wholly inside; 5 *
    // 1.5 would pick the shared column 7.
    return QPoint(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot once for each row of the slot with
// the same name plus _data. A slot such as drawLine hides the free function of that name inside
// the class, despite the using directive, so those calls must keep their WynPainting:: prefix;
// without it the test would refer to itself.
class TestWynPainting : public QObject {
    Q_OBJECT

private slots:
    void isLightColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << QColor(Qt::white) << true;
        // A grey has equal channels, so its brightness is that channel value under any weights
        // that add up to one. This row and the next pin the limit between 192 and 193.
        QTest::newRow("192 grey is not light") << QColor(0xC0, 0xC0, 0xC0) << false;
        QTest::newRow("193 grey is light") << QColor(0xC1, 0xC1, 0xC1) << true;
        // An invalid colour and a transparent one both have red, green and blue at 0, yet both
        // must count as light, so the channels alone can't decide the answer.
        QTest::newRow("invalid") << QColor() << true;
        QTest::newRow("transparent") << QColor(Qt::transparent) << true;
        QTest::newRow("dark blue") << QColor(0, 0, 139) << false;
        // The plain mean of the channels is (255 + 255 + 0) / 3 = 170, below the limit of 192, so
        // an unweighted average would fail this row.
        QTest::newRow("yellow weighs green") << QColor(255, 255, 0) << true;
    }
    void isLightColor()
    {
        QFETCH(QColor, color);
        QFETCH(bool, light);
        QCOMPARE(WynPainting::isLightColor(color), light);
    }

    void shades()
    {
        // Light and dark colours use different factors: white darkens by 110 and 120, dark blue by
        // the stronger 130 and 150, since the same step shows less on a dark colour.
        QCOMPARE(hoverShade(Qt::white), QColor(Qt::white).darker(110));
        QCOMPARE(pressedShade(Qt::white), QColor(Qt::white).darker(120));
        const QColor darkBlue(0, 0, 139);
        QCOMPARE(hoverShade(darkBlue), darkBlue.darker(130));
        QCOMPARE(pressedShade(darkBlue), darkBlue.darker(150));
        // QColor stores channels as integers, so 0.9 doesn't read back exactly. The expected value
        // goes through the same rounding by way of fromRgbF. The second argument matters: black
        // gets 0.9 against white and 0.5 against black, and leaving it out acts like white.
        QCOMPARE(disabledColor(Qt::black, Qt::white).alphaF(), QColor::fromRgbF(0, 0, 0, 0.9).alphaF());
        QCOMPARE(disabledColor(Qt::black, Qt::black).alphaF(), QColor::fromRgbF(0, 0, 0, 0.5).alphaF());
        QCOMPARE(disabledColor(Qt::black).alphaF(), QColor::fromRgbF(0, 0, 0, 0.9).alphaF());
        QCOMPARE(withAlpha(Qt::red, 0.25).alpha(), QColor::fromRgbF(1, 0, 0, 0.25).alpha());
        QCOMPARE(withAlpha(Qt::red, 0.25).red(), 255);
    }

    void stateColorsConstructors()
    {
        // Eight different colours, so two swapped arguments or states can't go unnoticed.
        const QColor n(Qt::red), h(Qt::green), p(Qt::blue), d(Qt::gray), cn(Qt::cyan), ch(Qt::magenta),
            cp(Qt::yellow), cd(Qt::darkRed);
        const StateColors all(n, h, p, d, cn, ch, cp, cd);
        const QColor expected[] = {n, h, p, d, cn, ch, cp, cd};
        // The argument order of the constructor must equal the order of AllStates, the four
        // unchecked states first and then their checked partners.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(all.color(AllStates[i]), expected[i]);

        // With six colours the fourth argument is already the checked normal colour, not the
        // disabled one. Both disabled colours are derived, each from the normal colour of its own
        // half.
        const StateColors six(n, h, p, cn, ch, cp);
        QCOMPARE(six.color(Disabled), disabledColor(n));
        QCOMPARE(six.color(CheckedDisabled), disabledColor(cn));
        QCOMPARE(six.color(CheckedPressed), cp);

        const StateColors fourColours(n, h, p, d);
        // Four colours fill the unchecked half and are repeated for the checked half. The next two
        // lines build on this: three colours add a derived disabled one, and a single colour also
        // serves as hover and pressed.
        QCOMPARE(fourColours, StateColors(n, h, p, d, n, h, p, d));
        QCOMPARE(StateColors(n, h, p), StateColors(n, h, p, disabledColor(n)));
        QCOMPARE(StateColors(n), StateColors(n, n, n, disabledColor(n)));
        // A QRgb, a Qt::GlobalColor and a QColor for the same red must give equal sets.
        QCOMPARE(StateColors(qRgb(255, 0, 0)), StateColors(n));
        QCOMPARE(StateColors(Qt::red), StateColors(n));
        QVERIFY(StateColors(n) != StateColors(h));

        const StateColors def;
        QCOMPARE(def.color(Normal), QColor(Qt::transparent));
        // The default normal colour has alpha 0, but its disabled colour is black at 0.9. The
        // alpha is therefore set and not multiplied, as 0 * 0.9 would stay 0.
        QCOMPARE(def.color(Disabled), QColor::fromRgbF(0, 0, 0, 0.9));
        QCOMPARE(def.color(CheckedDisabled), QColor::fromRgbF(0, 0, 0, 0.9));
    }

    void stateColorsOutsideValuesGiveNormal_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("0") << 0;
        // States are single bits from 1 to 128. 3 joins Normal and Hover, 256 is the first bit
        // past CheckedDisabled, and -1 has every bit set; none of them names a state, so each
        // falls back to Normal.
        QTest::newRow("3 (two bits)") << 3;
        QTest::newRow("256") << 256;
        QTest::newRow("-1") << -1;
    }
    void stateColorsOutsideValuesGiveNormal()
    {
        QFETCH(int, state);
        const StateColors set(Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::cyan, Qt::magenta, Qt::yellow, Qt::black);
        QCOMPARE(set.color(state), QColor(Qt::red));
        QCOMPARE(widgetStateText(state), QStringLiteral("WidgetState(Normal)"));
    }

    void widgetStateTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        // A checked state is its unchecked partner shifted left by four bits, as 1 becomes 16 and
        // 8 becomes 128, so values from 16 up are the checked ones.
        QTest::newRow("1") << 1 << "WidgetState(Normal)" << false;
        QTest::newRow("2") << 2 << "WidgetState(Hover)" << false;
        QTest::newRow("4") << 4 << "WidgetState(Pressed)" << false;
        QTest::newRow("8") << 8 << "WidgetState(Disabled)" << false;
        QTest::newRow("16") << 16 << "WidgetState(Checked)" << true;
        QTest::newRow("32") << 32 << "WidgetState(CheckedHover)" << true;
        QTest::newRow("64") << 64 << "WidgetState(CheckedPressed)" << true;
        QTest::newRow("128") << 128 << "WidgetState(CheckedDisabled)" << true;
    }
    void widgetStateTexts()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        QCOMPARE(widgetStateText(state), text);
        QCOMPARE(isCheckedState(state), checked);
        QString debug;
        // The temporary QDebug is destroyed at the end of this statement, which completes the text
        // in the string. It adds a space after the value, hence the trimmed() below.
        QDebug(&debug) << WidgetState(state);
        QCOMPARE(debug.trimmed(), text);
    }

    void widgetStateFromOption_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("state");
        // Held as an int so that joining it with style flags gives an int, the type of the column.
        const int e = QStyle::State_Enabled;
        // State_Enabled is missing here, and that outranks both the mouse and the on flag.
        QTest::newRow("disabled wins") << int(QStyle::State_MouseOver | QStyle::State_On) << int(Disabled);
        // Selected beats hover when both are set. Selected and on both map to Pressed, not to one
        // of the checked states.
        QTest::newRow("selected") << (e | QStyle::State_Selected | QStyle::State_MouseOver) << int(Pressed);
        QTest::newRow("on") << (e | QStyle::State_On) << int(Pressed);
        QTest::newRow("hover") << (e | QStyle::State_MouseOver) << int(Hover);
        QTest::newRow("normal") << e << int(Normal);
    }
    void widgetStateFromOption()
    {
        QFETCH(int, flags);
        QFETCH(int, state);
        QStyleOption option;
        option.state = QStyle::State(flags);
        QCOMPARE(int(widgetState(option)), state);
    }

    void numbers_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("offset");
        // The offset doesn't simply grow with the ratio: it is 0 up to 1.25, 0.5 at 1.5 and 2, and
        // 0 again at 3. A test such as "ratio above 1" would not do.
        QTest::newRow("1") << 1.0 << 0.0;
        QTest::newRow("1.25") << 1.25 << 0.0;
        QTest::newRow("1.5") << 1.5 << 0.5;
        QTest::newRow("2") << 2.0 << 0.5;
        QTest::newRow("3") << 3.0 << 0.0;
    }
    void numbers()
    {
        QFETCH(qreal, ratio);
        QFETCH(qreal, offset);
        QCOMPARE(halfPixelOffset(ratio), offset);
    }
    void pointConversions()
    {
        // One point is 4/3 pixel: 9 gives 12, and 12.5 gives 16.67, which rounds to 17. The way
        // back multiplies by 0.75, so 16 pixels are 12 points.
        QCOMPARE(pointsToPixels(9), 12);
        QCOMPARE(pointsToPixels(12.5), 17);
        QCOMPARE(pointsToPixels(0.375), 1);   // exactly half a pixel rounds away from zero
        QCOMPARE(pointsToPixels(-0.375), -1);
        QCOMPARE(pixelsToPoints(16), 12.0);
    }

    void alignedRect_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRect>("outer");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<QRect>("result");
        const QRect outer(10, 20, 4, 6);
        // An equal size returns the outer rectangle even without flags, whereas the row with size
        // 2 x 2 and no flags lands at (0, 0) and ignores the outer position.
        QTest::newRow("same size, no flags") << 0 << outer << QSize(4, 6) << false << outer;
        // The spare room is 1 by 3, so the exact corner would be (10.5, 21.5); both halves go up
        // to 11 and 22.
        QTest::newRow("centre rounds up") << int(Qt::AlignCenter) << outer << QSize(3, 3) << false
                                          << QRect(11, 22, 3, 3);
        QTest::newRow("no flags stays at 0") << 0 << outer << QSize(2, 2) << false << QRect(0, 0, 2, 2);
        QTest::newRow("right bottom") << int(Qt::AlignRight | Qt::AlignBottom) << outer << QSize(2, 2) << false
                                      << QRect(12, 24, 2, 2);
        QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop) << outer << QSize(2, 2) << false
                                  << QRect(10, 20, 2, 2);
        // Clipping first cuts 8 x 8 down to the outer 4 x 6, which leaves no room to shift.
        // Without clipping the rectangle overhangs evenly: x = 10 + (4 - 8) / 2 = 8 and y = 20 +
        // (6 - 8) / 2 = 19.
        QTest::newRow("bigger, clipped") << int(Qt::AlignCenter) << outer << QSize(8, 8) << true << outer;
        QTest::newRow("bigger, centred") << int(Qt::AlignCenter) << outer << QSize(8, 8) << false
                                         << QRect(8, 19, 8, 8);
    }
    void alignedRect()
    {
        QFETCH(int, alignment);
        QFETCH(QRect, outer);
        QFETCH(QSize, size);
        QFETCH(bool, clip);
        QFETCH(QRect, result);
        QCOMPARE(WynPainting::alignedRect(Qt::Alignment(alignment), outer, size, clip), result);
    }
    void alignedRectFCentresExactly()
    {
        // Unlike alignedRect, the floating-point version keeps the half: (4 - 3) / 2 stays 0.5.
        QCOMPARE(alignedRectF(Qt::AlignCenter, QRectF(0, 0, 4, 4), QSizeF(3, 3)), QRectF(0.5, 0.5, 3, 3));
        QCOMPARE(alignedRectF(Qt::AlignCenter, QRectF(0, 0, 4, 4), QSizeF(4, 4)), QRectF(0, 0, 4, 4));
    }

    // A vertical line at logical x = 2 covers exactly the device pixels of logical column 2.
    void drawLine_data() { addRatios(); }
    void drawLine()
    {
        QFETCH(qreal, ratio);
        QImage image = canvas(8, 8, ratio);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        painter.setRenderHint(QPainter::Antialiasing, true);
        WynPainting::drawLine(&painter, 2, 0, 2, 7);
        // The caller's antialiasing hint must still be on after the call, whatever drawLine uses
        // for itself.
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        // At ratio 1.5 logical column 2 spans device 3 to 4.5, so first is 3 and end is 5. Column
        // 4 is half covered and is left unchecked; the full second column is tested at ratio 2
        // alone, where the span is 4 to 6.
        const int first = int(2 * ratio);            // first device column of logical column 2
        const int end = int(std::ceil(3 * ratio));  // first device column past it
        const int row = int(4 * ratio);
        QCOMPARE(alphaAt(image, first - 1, row), 0);
        QVERIFY(alphaAt(image, first, row) >= 250);
        QCOMPARE(alphaAt(image, end, row), 0);
        if (ratio == 2.0)
            QCOMPARE(alphaAt(image, first + 1, row), 255);
    }

    void drawRect_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("outside");
        for (qreal r : {1.0, 1.5, 2.0}) {
            QTest::addRow("inside %g", r) << r << false;
            QTest::addRow("outside %g", r) << r << true;
        }
    }
    void drawRect()
    {
        QFETCH(qreal, ratio);
        QFETCH(bool, outside);
        QImage image = canvas(16, 16, ratio);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 2));
        painter.setBrush(Qt::blue);
        // The rectangle covers columns 4 to 11 and rows 4 to 9. Inside, the 2 px bands take
        // columns 4, 5, 10 and 11 and the fill shrinks to what is left. Outside, the bands take
        // columns 2, 3, 12 and 13, and the fill keeps the full rectangle.
        WynPainting::drawRect(&painter, QRect(4, 4, 8, 6), outside);
        painter.end();
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
        auto at = [&](int x, int y) { const QPoint p = device(x, y, ratio); return image.pixel(p); };
        if (!outside) {
            QCOMPARE(at(4, 4), red);   // top-left corner band
            QCOMPARE(at(5, 5), red);   // 2 px band
            QCOMPARE(at(6, 6), blue);  // fill inside the bands
            QCOMPARE(at(11, 9), red);  // bottom-right band inside
            QCOMPARE(at(12, 10), 0u);  // nothing outside
            QCOMPARE(at(3, 4), 0u);
        } else {
            QCOMPARE(at(2, 2), red);   // outer corner
            QCOMPARE(at(4, 4), blue);  // the rectangle itself is filled
            QCOMPARE(at(12, 9), red);  // right band
            QCOMPARE(at(13, 11), red); // bottom band corner
            QCOMPARE(at(14, 12), 0u);
        }
    }
    void drawRectPenOrBrushOnly()
    {
        QImage image = canvas(10, 10, 1);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::blue);
        WynPainting::drawRect(&painter, QRect(0, 0, 10, 10));
        // The painter has to let go of the image before it is replaced below. begin() then resets
        // the painter's settings, so pen and brush are set anew.
        painter.end();
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));

        image = canvas(10, 10, 1);
        painter.begin(&image);
        painter.setPen(QPen(Qt::red, 1));
        painter.setBrush(Qt::NoBrush);
        WynPainting::drawRect(&painter, QRect(0, 0, 10, 10));
        // A null rectangle must draw nothing and leave the frame drawn just before untouched.
        WynPainting::drawRect(&painter, QRect());
        painter.end();
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(9, 9), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(5, 5), 0u);
    }

    // The stroke stays inside the rectangle at every ratio.
    void drawRoundedRect_data() { addRatios(); }
    void drawRoundedRect()
    {
        QFETCH(qreal, ratio);
        QImage image = canvas(16, 16, ratio);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 2));
        painter.setBrush(Qt::NoBrush);
        // The rectangle spans logical 2 to 12 and the 2 px stroke fills columns 2, 3, 10 and 11.
        // Row 7 is used for the checks because it is clear of the corners with radius 3.
        WynPainting::drawRoundedRect(&painter, QRect(2, 2, 10, 10), 3);
        // The hint was off before the call and has to be off again, or later drawing with the same
        // painter would be smoothed.
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        const QPoint left = device(2, 7, ratio), right = device(11, 7, ratio);
        QCOMPARE(image.pixel(left), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(right), qRgb(255, 0, 0));
        // At ratio 1.5 the left edge is at device 3 and the right edge at 18, so columns 2 and 18
        // are the nearest ones outside and must stay empty.
        QCOMPARE(alphaAt(image, int(2 * ratio) - 1, left.y()), 0);
        QCOMPARE(alphaAt(image, int(std::ceil(12 * ratio)), right.y()), 0);
        QCOMPARE(alphaAt(image, device(7, 7, ratio).x(), device(7, 7, ratio).y()), 0);
    }

    // An 8 × 5 filled down arrow centred in (0, 0, 20, 20): its box starts at (6, 8).
    void drawArrow_data() { addRatios(); }
    void drawArrow()
    {
        QFETCH(qreal, ratio);
        QImage image = canvas(20, 20, ratio);
        QPainter painter(&image);
        ArrowParams arrow;
        arrow.size = QSize(8, 5);
        arrow.direction = Qt::DownArrow;
        // The exact top is (20 - 5) / 2 = 7.5, which goes up to 8 as in alignedRect. The box
        // therefore covers columns 6 to 13 and rows 8 to 12.
        WynPainting::drawArrow(&painter, QRect(0, 0, 20, 20), Qt::black, arrow);
        painter.end();
        auto alpha = [&](int x, int y) { const QPoint p = device(x, y, ratio); return alphaAt(image, p.x(), p.y()); };
        QCOMPARE(alpha(6, 8), 255);   // base line, left end
        QCOMPARE(alpha(13, 8), 255);  // base line, right end
        // A threshold instead of 255 leaves room for smoothing along the slanted sides.
        QVERIFY(alpha(9, 10) > 200);  // inside the triangle
        QCOMPARE(alpha(6, 12), 0);    // beside the tip
        QCOMPARE(alpha(13, 12), 0);
        QCOMPARE(alpha(10, 14), 0);   // below the tip
        QCOMPARE(alpha(10, 7), 0);    // above the base
    }
    void drawArrowStrokedAndAbsent()
    {
        QImage image = canvas(40, 40, 1);
        QPainter painter(&image);
        ArrowParams arrow;
        arrow.size = QSize(20, 12);
        arrow.direction = Qt::UpArrow;
        // Setting a stroke turns the filled triangle of drawArrow() into an outline, so the middle
        // must come out empty.
        arrow.stroke = 3;
        WynPainting::drawArrow(&painter, QRect(0, 0, 40, 40), Qt::black, arrow);
        ArrowParams none;
        none.direction = 7;
        none.size = QSize(5, 5);
        WynPainting::drawArrow(&painter, QRect(0, 0, 10, 10), Qt::black, none);
        painter.end();
        // Box (10, 14, 20, 12): the tip is at (20, 14); outline only, so the middle stays empty.
        QVERIFY(alphaAt(image, 20, 14) > 100);
        QCOMPARE(alphaAt(image, 20, 22), 0);
        QCOMPARE(alphaAt(image, 2, 2), 0);
    }

    void drawArrowLine_data() { addRatios(); }
    void drawArrowLine()
    {
        QFETCH(qreal, ratio);
        QImage image = canvas(60, 60, ratio);
        QPainter painter(&image);
        WynPainting::drawArrowLine(&painter, QLine(10, 20, 50, 20), Qt::black);
        WynPainting::drawArrowLine(&painter, QLine(5, 30, 15, 50), Qt::black); // slanted: nothing
        painter.end();
        auto alpha = [&](int x, int y) { const QPoint p = device(x, y, ratio); return alphaAt(image, p.x(), p.y()); };
        // The shaft is 3 px thick around y = 20. Column 30 is halfway along, clear of both heads.
        for (int y : {19, 20, 21})
            QCOMPARE(alpha(30, y), 255);
        QCOMPARE(alpha(30, 18), 0);
        QCOMPARE(alpha(30, 22), 0);
        // Heads: base lines at x = 10 and x = 50 from y = 16 to y = 25, pointing inwards.
        QCOMPARE(alpha(10, 16), 255);
        // The head narrows away from its base line, so four columns further in, the outermost row
        // is already empty. Column 46 is the mirror case for the other head.
        QCOMPARE(alpha(14, 16), 0);
        QCOMPARE(alpha(50, 16), 255);
        QCOMPARE(alpha(46, 16), 0);
        // (10, 40) is the midpoint of the slanted line from (5, 30) to (15, 50), where ink would
        // show if that line were drawn.
        QCOMPARE(alpha(10, 40), 0);
    }

    void fitFontToRect()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        const QString text = QStringLiteral("Fit me");
        const QFont bigger = WynPainting::fitFontToRect(font, QRectF(0, 0, 400, 200), text, false, 0.5);
        // The result must be sized in pixels: a font sized in points reports a pixelSize() of -1
        // and would fail here.
        QVERIFY(bigger.pixelSize() > 12);
        const QFont smaller = WynPainting::fitFontToRect(font, QRectF(0, 0, 20, 10), text, false, 0.5);
        QVERIFY(smaller.pixelSize() < 12);
        QFont check(font);
        // 0.75 turns pixels into points, as in pixelsToPoints. One point is taken off as
        // tolerance, so the bounds check accepts a result slightly too large. The size stays
        // positive because more than 12 px was verified above.
        check.setPointSizeF(bigger.pixelSize() * 0.75 - 1);
        const QRectF bounds = QFontMetricsF(check).boundingRect(QRectF(0, 0, 400, 200), 0, text);
        QVERIFY(bounds.width() <= 400 && bounds.height() <= 200);
    }

    void elidedLines()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        const int spacing = QFontMetrics(font).lineSpacing();
        const QString text = QStringLiteral("one two three four five six seven eight nine ten");
        // The height holds exactly one line, so the rest of the text has to give way to an
        // ellipsis at the end.
        const QStringList single = WynPainting::elidedLines(font, QSize(60, spacing), text);
        QCOMPARE(single.size(), 1);
        QVERIFY(single.first().endsWith(QChar(0x2026)));
        const QStringList all = WynPainting::elidedLines(font, QSize(60, spacing * 40), text);
        QVERIFY(all.size() > 2);
        // Joining without a separator must give back the text, so the spaces at the line breaks
        // stay in the lines and nothing is dropped when the height suffices.
        QCOMPARE(all.join(QString()), text);
        const QStringList two = WynPainting::elidedLines(font, QSize(60, spacing * 2), text);
        QCOMPARE(two.size(), 2);
        QVERIFY(two.last().endsWith(QChar(0x2026)));
    }

    void textPixmap()
    {
        QVERIFY(WynPainting::textPixmap(QString(), Qt::red, QFont(), 2).isNull());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        const QPixmap one = WynPainting::textPixmap(QStringLiteral("HHH"), Qt::red, font, 1);
        const QPixmap two = WynPainting::textPixmap(QStringLiteral("HHH"), Qt::red, font, 2);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // width() counts device pixels and so doubles with the ratio. One pixel of difference is
        // allowed, since each width is rounded to whole pixels on its own.
        QVERIFY(qAbs(two.width() - 2 * one.width()) <= 1);
        const QImage image = two.toImage();
        bool redFound = false;
        // Where the glyphs fall depends on the font, and their edges are blended, so the search
        // accepts one fully opaque red pixel anywhere.
        for (int y = 0; y < image.height() && !redFound; ++y)
            for (int x = 0; x < image.width() && !redFound; ++x)
                redFound = image.pixel(x, y) == qRgb(255, 0, 0);
        QVERIFY(redFound);
    }

    void grabWidget()
    {
        QVERIFY(WynPainting::grabWidget(nullptr).isNull());
        QWidget widget;
        widget.resize(40, 30);
        widget.setAutoFillBackground(true);
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, Qt::red);
        widget.setPalette(palette);
        const QImage sharp = WynPainting::grabWidget(&widget, 0).toImage();
        QCOMPARE(sharp.size(), QSize(40, 30));
        QCOMPARE(sharp.pixel(0, 0), qRgb(255, 0, 0));
        const QImage blurred = WynPainting::grabWidget(&widget, 6).toImage();
        QCOMPARE(blurred.size(), QSize(40, 30));
        // The blur spreads the edge into the transparent surroundings.
        QVERIFY(qAlpha(blurred.pixel(0, 0)) < 255);
        // The centre is at least 14 px from each edge, too far for a blur of 6 to thin it out.
        QCOMPARE(qAlpha(blurred.pixel(20, 15)), 255);
    }

    void colorizeImage_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("argb32") << int(QImage::Format_ARGB32);
        QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("rgb32 is converted") << int(QImage::Format_RGB32);
    }
    void colorizeImage()
    {
        QFETCH(int, format);
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(10, 20, 30, 128));
        image.setPixel(1, 0, qRgba(200, 100, 50, 255));
        // The pixels are set in plain ARGB32 first, so their values mean the same in each row.
        // Converting to RGB32 drops the alpha, which makes the first pixel opaque; the checks on
        // alpha 128 skip that row for this reason.
        image = image.convertToFormat(QImage::Format(format));
        WynPainting::colorizeImage(image, QColor(0, 255, 0, 10));
        // The image is changed in place and may come back in another format: one without alpha has
        // to be converted.
        QVERIFY(image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
        const QColor first = image.pixelColor(0, 0), second = image.pixelColor(1, 0);
        // The alpha of 10 in the given colour is ignored; each pixel keeps its own alpha and takes
        // over just the colour.
        QCOMPARE(second, QColor(0, 255, 0, 255));
        if (format != QImage::Format_RGB32) {
            QCOMPARE(first.alpha(), 128);
            QCOMPARE(first.red(), 0);
            // Premultiplied storage at alpha 128 rounds the green value, so reading it back may
            // lose one step.
            QVERIFY(first.green() >= 254);
        }
    }

    void createPixmap()
    {
        const QPixmap pixmap = WynPainting::createPixmap(QSize(3, 10), 1.5, Qt::blue);
        // 3 * 1.5 = 4.5 rounds up to 5 columns. The pixel (4, 14) checked below is the last one,
        // so the fill must also reach the column gained by rounding.
        QCOMPARE(pixmap.size(), QSize(5, 15));
        QCOMPARE(pixmap.devicePixelRatio(), 1.5);
        QCOMPARE(pixmap.toImage().pixel(4, 14), qRgb(0, 0, 255));
    }
};

// QTEST_MAIN creates the QApplication that the widget, pixmap and font tests need. The include
// after it brings in the meta-object code, which must be compiled here because the Q_OBJECT class
// is defined in a source file.
QTEST_MAIN(TestWynPainting)
#include "tst_wynpainting.moc"
