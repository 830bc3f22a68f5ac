// Frame, button and spin-box painters: frame sizes from the layout rules, hooks only on real changes,
// text splitting, and painting per state checked on decisive pixels of test widgets drawn into
// images, with a pinned, unantialiased font so that glyph pixels carry the exact text colour.

#include "painting/wynbuttonpainter.h"
#include "painting/wynframepainter.h"
#include "painting/wyniconsprovider.h"
#include "painting/wynspinboxpainter.h"

#include "logcapture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <functional>

using namespace WynPainting;

// Lets addColumn and QFETCH carry these types. The macro specialises a template of Qt, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WynPainting::WidgetState)
Q_DECLARE_METATYPE(QMargins)

namespace {

// Hook calls a test widget saw.
struct Hooks {
    int sizeHint = 0;
    int geometry = 0;
    int appearance = 0;
    QStringList texts;
};

// QWidget is listed first, so it is fully constructed before the painter base receives this, and
// it is destroyed after the painter. Swapping the bases would hand the painter a widget that does
// not exist yet.
class FrameWidget : public QWidget, public WynFramePainter {
public:
    FrameWidget()
        : WynFramePainter(this)
    {
    }
    using WynFramePainter::frameSize;
    // Counts start at zero after construction: a hook called from the painter's constructor could
    // not reach the overrides below.
    Hooks hooks;

protected:
    void sizeHintChanged() override { ++hooks.sizeHint; }
    void geometryChanged() override { ++hooks.geometry; }
    void appearanceChanged() override { ++hooks.appearance; }
};

class ButtonWidget : public QWidget, public WynButtonPainter {
public:
    ButtonWidget()
        : WynButtonPainter(this)
    {
    }
    using WynButtonPainter::font;
    using WynButtonPainter::frameSize;
    using WynButtonPainter::setFont;
    Hooks hooks;

protected:
    void sizeHintChanged() override { ++hooks.sizeHint; }
    void geometryChanged() override { ++hooks.geometry; }
    void appearanceChanged() override { ++hooks.appearance; }
    void textChanged(const QString& text) override { hooks.texts << text; }
};

class SpinBox : public QSpinBox, public WynSpinBoxPainter {
public:
    SpinBox()
        : WynSpinBoxPainter(this)
    {
    }
    // initStyleOption is protected in QSpinBox, so the test gets a filled option through this
    // method and then changes the mouse state in it by hand.
    QStyleOptionSpinBox option() const
    {
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        return opt;
    }
};

QFont pinnedFont(int pixelSize = 14)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    // Without antialiasing a glyph pixel has either the full pen colour or none of it. The exact
    // colour comparisons in inkHasColor and the image comparison in buttonElides depend on this.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage canvas(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Starting from transparent also lets the tests
    // compare with 0 where nothing may be painted.
    image.fill(Qt::transparent);
    return image;
}

template<typename Painter>
QImage paintImage(Painter& painter, const QSize& size, WidgetState state)
{
    QImage image = canvas(size);
    // The state is passed as the widget's own, so a forced state set on the painter beforehand
    // must override it. The painter is ended before the image is returned, so no painter is still
    // active on it.
    QPainter p(&image);
    painter.paintFrame(&p, state);
    p.end();
    return image;
}

// Pixels inside area whose colour is far from the given background.
QRect inkBounds(const QImage& image, const QRect& area, QRgb background)
{
    // The comparison is exact: a pixel that differs from the background by a single step counts as
    // ink. Without any ink the result stays a null rectangle, which callers compare with QRect().
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The most opaque pixel of an area: inside a filled shape, not on its antialiased rim.
QColor solidColor(const QImage& image, const QRect& area)
{
    // Starts fully transparent, so an area with nothing in it gives a colour with alpha 0. Of
    // equally opaque pixels the first one found is kept.
    QRgb best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

// Every state painted as the widget's own, then one forced over Normal.
void addStateRows(WidgetState forcedState)
{
    QTest::addColumn<WidgetState>("state");
    QTest::addColumn<bool>("forced");
    // These rows leave forced false; the test then passes the state to the painting call. The row
    // after the loop passes Normal instead and sets its state through setForcedState, so both rows
    // expect the same colours by different routes.
    for (WidgetState state : AllStates)
        QTest::newRow(qPrintable(widgetStateText(state))) << state << false;
    QTest::newRow(qPrintable(QStringLiteral("forced %1 over normal").arg(widgetStateText(forcedState))))
        << forcedState << true;
}

// A pixel well inside the triangle drawArrow places in box: off the antialiased edges.
QPoint arrowPixel(const QRect& box, const WynPainting::ArrowParams& arrow)
{
    // For an arrow of 8x5 with side margins of 2, the box is 12x5 and the triangle's area starts 2
    // from its left. A down arrow is sampled in its second row, at x 5 of the box. An up arrow is
    // sampled in the fourth of five rows, because its wide side is at the bottom.
    const QRect area = alignedRect(Qt::AlignCenter, box, arrow.size.grownBy(arrow.margins)).marginsRemoved(arrow.margins);
    const int y = arrow.direction == Qt::UpArrow ? area.y() + arrow.size.height() - 2 : area.y() + 1;
    return QPoint(area.x() + arrow.size.width() / 2 - 1, y);
}

// Every pixel of area that is not the background has exactly the colour; true when there is one.
bool inkHasColor(const QImage& image, const QRect& area, QRgb background, QRgb color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == background)
                continue;
            if (pixel != color)
                return false;
            ++count;
        }
    // Requiring at least one pixel keeps a test from passing when no text was drawn at all.
    return count > 0;
}

WynIcon solidIcon(const QColor& color, int side = 16)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return WynIcon(QIcon(pixmap));
}

// One colour for each of the eight states. No two in a table are equal, so painting with the
// colour of a wrong state fails the comparison.
const StateColors Backgrounds(QColor(Qt::white), QColor(0xE0, 0xE0, 0xE0), QColor(0xC0, 0xC0, 0xC0),
                              QColor(0xF0, 0xF0, 0xF0), QColor(0, 0, 0xFF), QColor(0, 0, 0xE0),
                              QColor(0, 0, 0xC0), QColor(0, 0, 0x80));
const StateColors Borders(QColor(Qt::black), QColor(0x40, 0, 0), QColor(0x80, 0, 0), QColor(0x90, 0x90, 0x90),
                          QColor(0, 0x40, 0), QColor(0, 0x80, 0), QColor(0, 0xC0, 0), QColor(0, 0x50, 0x50));
const StateColors Texts(QColor(0x10, 0x10, 0x10), QColor(0x20, 0, 0x20), QColor(0x30, 0x30, 0),
                        QColor(0x70, 0x70, 0x70), QColor(0xFF, 0xFF, 0), QColor(0xFF, 0xF0, 0),
                        QColor(0xFF, 0xE0, 0), QColor(0x80, 0x80, 0));
// The blue here ends in 0xFE and so differs by one from the pure blue in Backgrounds; exact
// comparison can still tell arrow from background.
const StateColors Arrows(QColor(0xFF, 0, 0), QColor(0, 0xFF, 0), QColor(0, 0, 0xFE), QColor(0x99, 0x99, 0x99),
                         QColor(0xFF, 0, 0xFF), QColor(0, 0xFF, 0xFF), QColor(0x11, 0x22, 0x33),
                         QColor(0x44, 0x44, 0x44));

// With its side margins this arrow occupies 12x5, the figures the layout tests use for the arrow's
// place.
WynPainting::ArrowParams smallArrow()
{
    WynPainting::ArrowParams arrow;
    arrow.size = QSize(8, 5);
    arrow.margins = QMargins(2, 0, 2, 0);
    arrow.direction = Qt::DownArrow;
    return arrow;
}

} // namespace


class TestWynPainters : public QObject {
    Q_OBJECT

    WynIconsProvider* m_provider = nullptr;

private slots:
    // Runs once before the first test, so unlike in TestWynIcon one provider serves them all. The
    // test object is its parent and deletes it.
    void initTestCase()
    {
        // Icons keep their renderings in the provider's pixmap cache.
        m_provider = new WynIconsProvider(this);
        // Qt silently substitutes another family when the requested one is absent. QFontInfo
        // reports the font really used, so the run stops here instead of failing later on odd
        // glyph shapes.
        QVERIFY(QFontInfo(pinnedFont()).family().contains(QStringLiteral("DejaVu")));
    }

    // ---- frame painter ----

    void frameSize_data()
    {
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QMargins>("borders");
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("nothing") << QMargins() << QMargins() << QMargins() << QSize(0, 0);
        QTest::newRow("margins only") << QMargins(1, 2, 3, 4) << QMargins() << QMargins() << QSize(4, 6);
        // Each direction adds up its two sides: the width is 1+3 of margins, 1+2 of borders and
        // 5+7 of padding, 19 in all; the height is 2+4, 0+0 and 6+8, which makes 20.
        QTest::newRow("all three, per side") << QMargins(1, 2, 3, 4) << QMargins(1, 0, 2, 0)
                                             << QMargins(5, 6, 7, 8) << QSize(19, 20);
        QTest::newRow("borders and padding") << QMargins() << QMargins(1, 1, 1, 1) << QMargins(4, 2, 4, 2)
                                             << QSize(10, 6);
    }
    void frameSize()
    {
        QFETCH(QMargins, margins);
        QFETCH(QMargins, borders);
        QFETCH(QMargins, padding);
        QFETCH(QSize, expected);
        FrameWidget w;
        w.setMargins(margins);
        w.setBorderWidths(borders.left(), borders.top(), borders.right(), borders.bottom());
        w.setPadding(padding);
        // Immediately, before any paint.
        QCOMPARE(w.frameSize(), expected);
        QCOMPARE(w.minimumFrameSize(), expected);

        // The rectangles follow at the next paint.
        w.setRect(QRect(0, 0, 40, 40));
        // setRect only marks the layout as out of date. The content rectangle stays invalid until
        // ensureGeometryIsValid works it out.
        QVERIFY(!w.contentRect().isValid());
        w.ensureGeometryIsValid();
        // For the row with all three, the content starts at x 1+1+5 = 7 and y 2+0+6 = 8 and
        // measures 40-19 = 21 by 40-20 = 20.
        QCOMPARE(w.contentRect(), QRect(0, 0, 40, 40).marginsRemoved(margins).marginsRemoved(borders)
                                      .marginsRemoved(padding));
    }

    // Setters report real changes only, through the hooks their kind of change calls for.
    void frameHooks_data()
    {
        // The name selects a function in the test, and the three numbers are the hook calls
        // expected after one real change. Whatever alters the frame's size needs both sizeHint and
        // geometry; a new rectangle only moves things inside, and colours only need a repaint.
        QTest::addColumn<QString>("setter");
        QTest::addColumn<int>("sizeHint");
        QTest::addColumn<int>("geometry");
        QTest::addColumn<int>("appearance");
        QTest::newRow("background colours") << "background" << 0 << 0 << 1;
        QTest::newRow("border colours") << "borderColors" << 0 << 0 << 1;
        QTest::newRow("radius") << "radius" << 1 << 1 << 0;
        QTest::newRow("border widths") << "borderWidths" << 1 << 1 << 0;
        QTest::newRow("margins") << "margins" << 1 << 1 << 0;
        QTest::newRow("padding") << "padding" << 1 << 1 << 0;
        QTest::newRow("rect") << "rect" << 0 << 1 << 0;
        QTest::newRow("size") << "size" << 0 << 1 << 0;
        QTest::newRow("icon size") << "iconSize" << 0 << 0 << 1;
    }
    void frameHooks()
    {
        QFETCH(QString, setter);
        QFETCH(int, sizeHint);
        QFETCH(int, geometry);
        QFETCH(int, appearance);
        const QMap<QString, std::function<void(FrameWidget&)>> setters = {
            {"background", [](FrameWidget& w) { w.setBackgroundColors(Backgrounds); }},
            {"borderColors", [](FrameWidget& w) { w.setBorderColors(Borders); }},
            {"radius", [](FrameWidget& w) { w.setBorderRadius(4); }},
            {"borderWidths", [](FrameWidget& w) { w.setBorderWidths(1, 1, 1, 1); }},
            {"margins", [](FrameWidget& w) { w.setMargins(QMargins(2, 2, 2, 2)); }},
            {"padding", [](FrameWidget& w) { w.setPadding(QMargins(3, 3, 3, 3)); }},
            {"rect", [](FrameWidget& w) { w.setRect(QRect(1, 1, 20, 20)); }},
            {"size", [](FrameWidget& w) { w.setSize(QSize(20, 20)); }},
            {"iconSize", [](FrameWidget& w) { w.setIconSize(QSize(8, 8)); }},
        };
        FrameWidget w;
        // The names in the rows must match the keys of this map: a missing key gives an empty
        // function, and calling that throws.
        setters[setter](w);
        QCOMPARE(w.hooks.sizeHint, sizeHint);
        QCOMPARE(w.hooks.geometry, geometry);
        QCOMPARE(w.hooks.appearance, appearance);
        // The same value a second time must leave all three counts as they were, not double them.
        setters[setter](w);
        QCOMPARE(w.hooks.sizeHint, sizeHint);
        QCOMPARE(w.hooks.geometry, geometry);
        QCOMPARE(w.hooks.appearance, appearance);
    }

    void frameValues()
    {
        FrameWidget w;
        // Opacity is clamped to the range 0 to 1 rather than refused.
        w.setOpacity(1.5);
        QCOMPARE(w.opacity(), 1.0);
        w.setOpacity(-1);
        QCOMPARE(w.opacity(), 0.0);

        QVERIFY(!w.hasFrameIcon());
        QVERIFY(w.frameIcon().isNull());
        w.setIconColors(StateColors(Qt::red));
        QVERIFY(w.isFrameIconTinted());
        // The first colour decides whether the icon counts as tinted: here it is invalid, and the
        // three valid ones after it do not help.
        w.setIconColors(StateColors(QColor(), Qt::red, Qt::red, Qt::red));
        QVERIFY(!w.isFrameIconTinted());

        w.setForcedState(Hover);
        QVERIFY(w.isStateForced());
        QCOMPARE(w.forcedState(), Hover);
        w.clearForcedState();
        QVERIFY(!w.isStateForced());
    }

    // Without a valid rect every paint logs and draws nothing; the button painter logs once per paint too.
    void invalidRect()
    {
        LogCapture log;
        FrameWidget frame;
        frame.setBackgroundColors(Backgrounds);
        QImage image = paintImage(frame, QSize(10, 10), Normal);
        // The second paint must log again, since the missing rectangle is reported per paint and
        // not just once. Together with the button below that makes three messages.
        image = paintImage(frame, QSize(10, 10), Normal);
        QCOMPARE(inkBounds(image, image.rect(), 0), QRect());

        ButtonWidget button;
        button.setBackgroundColors(Backgrounds);
        button.setText(QStringLiteral("Open"));
        // The button has a background and a text to draw, yet adds one message only. Its own
        // layout and that of its frame must not both report the same missing rectangle.
        paintImage(button, QSize(10, 10), Normal);

        const QStringList texts = log.warnings();
        QCOMPARE(texts.size(), 3);
        for (const QString& text : texts) {
            QVERIFY2(text.contains(QLatin1String("WynFramePainter::ensureGeometryIsValid")), qPrintable(text));
            QVERIFY2(text.endsWith(QLatin1String("Frame rect is not valid!")), qPrintable(text));
        }
        QVERIFY(button.textRect().isNull());
    }

    // Square frame: bands of the border colour, background inside, margins untouched; all per state.
    void squareFrame_data() { addStateRows(Hover); }
    void squareFrame()
    {
        QFETCH(WidgetState, state);
        QFETCH(bool, forced);
        FrameWidget w;
        w.setRect(QRect(0, 0, 30, 20));
        w.setMargins(QMargins(2, 2, 2, 2));
        w.setBorderWidths(1, 2, 3, 4);
        // The margins leave x 2 to 27 and y 2 to 17 for the frame. The bands take x 2 on the left,
        // y 2 and 3 at the top, x 25 to 27 on the right and y 14 to 17 at the bottom, so the
        // background fills x 3 to 24 and y 4 to 13. The pixels below sit on both sides of each
        // edge.
        w.setBorderColors(Borders);
        w.setBackgroundColors(Backgrounds);
        if (forced)
            w.setForcedState(state);
        // In the forced row the painter is told Normal while the expected colours are those of the
        // forced state.
        const QImage image = paintImage(w, QSize(30, 20), forced ? Normal : state);

        const QRgb border = Borders.color(state).rgba();
        const QRgb background = Backgrounds.color(state).rgba();
        QCOMPARE(image.pixel(1, 10), 0u);     // margin
        QCOMPARE(image.pixel(2, 10), border); // left band
        QCOMPARE(image.pixel(3, 10), background);
        QCOMPARE(image.pixel(15, 3), border); // top band, two wide
        QCOMPARE(image.pixel(15, 4), background);
        QCOMPARE(image.pixel(25, 10), border); // right band, three wide
        QCOMPARE(image.pixel(24, 10), background);
        QCOMPARE(image.pixel(15, 14), border); // bottom band, four wide
        QCOMPARE(image.pixel(15, 13), background);
        QCOMPARE(image.pixel(28, 17), 0u);
    }

    void squareFrameWithoutBorderWidths()
    {
        FrameWidget w;
        w.setRect(QRect(0, 0, 10, 10));
        // Border colours alone draw nothing: with no widths set there is no band to fill.
        w.setBorderColors(StateColors(Qt::red));
        const QImage image = paintImage(w, QSize(10, 10), Normal);
        QCOMPARE(inkBounds(image, image.rect(), 0), QRect());
    }

    void roundedFrame()
    {
        FrameWidget w;
        w.setRect(QRect(0, 0, 40, 30));
        w.setBorderRadius(3);
        w.setBackgroundColors(StateColors(Qt::blue));

        // A transparent border keeps its width: the fill is inset by half of it.
        w.setBorderWidths(4, 4, 4, 4);
        w.setBorderColors(StateColors(Qt::transparent));
        QImage image = paintImage(w, QSize(40, 30), Normal);
        // Half of the width 4 is 2, so the fill starts at x 2: x 1 is empty and x 3 is filled. Row
        // 15 is halfway down, well away from the rounded corners.
        QCOMPARE(qAlpha(image.pixel(1, 15)), 0);
        QCOMPARE(image.pixel(3, 15), QColor(Qt::blue).rgba());
        QCOMPARE(image.pixel(20, 15), QColor(Qt::blue).rgba());

        // A visible border is stroked over that inset.
        w.setBorderColors(StateColors(Qt::red));
        image = paintImage(w, QSize(40, 30), Normal);
        // The stroke of width 4 is centred on the inset edge at x 2 and so covers x 0 to 3, which
        // turns the pixel that was empty before red.
        QCOMPARE(image.pixel(1, 15), QColor(Qt::red).rgba());
        QCOMPARE(image.pixel(20, 15), QColor(Qt::blue).rgba());

        // Unequal widths: logged, painted without border and without inset.
        LogCapture log;
        w.setBorderWidths(1, 2, 1, 1);
        image = paintImage(w, QSize(40, 30), Normal);
        QCOMPARE(log.warnings(), QStringList{QStringLiteral("Rounded button can't have various border widths")});
        // The red border colour is still set, but the fill now reaches the outermost column.
        QCOMPARE(image.pixel(0, 15), QColor(Qt::blue).rgba());
    }

    // The frame icon follows the forced state and its tint, not the widget's own state.
    void frameIcon()
    {
        QPixmap red(6, 6), green(6, 6);
        red.fill(Qt::red);
        green.fill(Qt::green);
        const WynIcon icon(QMap<WidgetState, QIcon>{{Normal, QIcon(red)}, {Hover, QIcon(green)}});
        FrameWidget w;
        w.setRect(QRect(0, 0, 20, 20));
        w.setBorderWidths(1, 1, 1, 1);
        w.setIcon(icon);
        QVERIFY(w.hasFrameIcon());
        // The border of 1 leaves x and y from 1 to 18. The 6x6 icon at the bottom right then
        // covers 13 to 18, so pixel 18 is red and pixel 12 stays empty.
        w.setIconAlignment(Qt::AlignRight | Qt::AlignBottom);

        QImage image = paintImage(w, QSize(20, 20), Normal);
        QCOMPARE(image.pixel(18, 18), QColor(Qt::red).rgba());
        QCOMPARE(image.pixel(12, 12), 0u);

        w.setForcedState(Hover);
        // Normal is still the state passed in; green shows that the icon was chosen by the forced
        // one.
        image = paintImage(w, QSize(20, 20), Normal);
        QCOMPARE(image.pixel(18, 18), QColor(Qt::green).rgba());

        w.clearForcedState();
        // At 3x3 the icon covers 16 to 18 only, which is why pixel 15 must now be empty. The
        // forced state has to be cleared first, so that Normal and its red picture are in play
        // again for the tint to recolour.
        w.setIconSize(QSize(3, 3));
        w.setIconColors(StateColors(Qt::blue));
        image = paintImage(w, QSize(20, 20), Normal);
        QCOMPARE(image.pixel(18, 18), QColor(Qt::blue).rgba());
        QCOMPARE(image.pixel(15, 15), 0u);
    }

    // ---- button painter ----

    void buttonSize_data()
    {
        // Position 1 puts the icon left of the text and 2 above it; placement 1 puts the secondary
        // text beside the main one and 2 below it.
        QTest::addColumn<int>("iconPosition");
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QSize>("minimum");

        const QFontMetrics fm(pinnedFont());
        const QString open = QStringLiteral("Open"), key = QStringLiteral("Ctrl+O");
        // Texts are measured with the same font the button gets. E is the width kept for an elided
        // text: in the minimum size each text present shrinks to "..." while icon, arrow and gaps
        // keep their full size.
        const QSize T = fm.size(0, open), S = fm.size(0, key), E = fm.size(0, QStringLiteral("..."));
        // The arrow box is the 8x5 of smallArrow plus its side margins, 8+2+2 = 12 wide. H and V
        // are the horizontal and vertical spacing given to setSpacing in the test.
        const int I = 16, H = 4, V = 3, Aw = 12, Ah = 5; // icon side, spacings, arrow box
        const QSize F(4, 6);                               // padding (1, 2, 3, 4)
        // Adds the padding to the preferred and the minimum size, so the rows below state bare
        // content: an icon alone, 16x16, becomes 20x22.
        auto both = [&](int w, int h, int mw, int mh) { return QList<QSize>{QSize(w, h) + F, QSize(mw, mh) + F}; };

        auto row = [](const char* name, int pos, int placement, bool icon, const QString& text,
                      const QString& secondary, bool arrow, const QList<QSize>& sizes) {
            QTest::newRow(name) << pos << placement << icon << text << secondary << arrow << sizes[0] << sizes[1];
        };
        // With no content at all the size is just the padding, 4x6, and no spacing is added.
        row("nothing", 1, 2, false, {}, {}, false, both(0, 0, 0, 0));
        row("icon alone", 1, 2, true, {}, {}, false, both(I, I, I, I));
        row("text alone", 1, 2, false, open, {}, false, both(T.width(), T.height(), E.width(), E.height()));
        row("icon left of text", 1, 2, true, open, {}, false,
            both(I + T.width() + H, qMax(I, T.height()), I + E.width() + H, qMax(I, E.height())));
        // Three items in a row have two gaps, hence 2 * H; the tallest item gives the height.
        row("icon, text and arrow", 1, 2, true, open, {}, true,
            both(I + T.width() + Aw + 2 * H, qMax(I, T.height()), I + E.width() + Aw + 2 * H, qMax(I, E.height())));
        row("arrow alone", 1, 2, false, {}, {}, true, both(Aw, Ah, Aw, Ah));
        row("texts side by side", 1, 1, false, open, key, false,
            both(T.width() + S.width() + H, qMax(T.height(), S.height()), 2 * E.width() + H, E.height()));
        // An absent secondary text still reserves the gap, less its invalid width of one.
        row("main text alone, side-by-side placement", 1, 1, false, open, {}, false,
            both(T.width() - 1 + H, T.height(), E.width() - 1 + H, E.height()));
        // Stacked texts without an icon follow each other with no vertical gap. Once an icon is
        // above them, as in the row with stacked texts and arrow, two vertical gaps are counted.
        row("texts stacked", 1, 2, false, open, key, false,
            both(qMax(T.width(), S.width()), T.height() + S.height(), E.width(), 2 * E.height()));
        row("secondary text alone", 1, 2, false, {}, key, false, both(S.width(), S.height(), E.width(), E.height()));
        row("icon above text", 2, 2, true, open, {}, false,
            both(qMax(I, T.width()), I + T.height() + V, qMax(I, E.width()), I + E.height() + V));
        // The column of icon and texts is as wide as its widest part, and the arrow stands beside
        // it with one horizontal gap.
        row("icon above stacked texts, arrow", 2, 2, true, open, key, true,
            both(qMax(I, qMax(T.width(), S.width())) + H + Aw, I + T.height() + S.height() + 2 * V,
                 qMax(I, E.width()) + H + Aw, I + 2 * E.height() + 2 * V));
        row("icon above texts side by side", 2, 1, true, open, key, false,
            both(qMax(I, T.width() + S.width() + H), I + qMax(T.height(), S.height()) + V,
                 qMax(I, 2 * E.width() + H), I + E.height() + V));
    }
    void buttonSize()
    {
        QFETCH(int, iconPosition);
        QFETCH(int, placement);
        QFETCH(bool, icon);
        QFETCH(QString, text);
        QFETCH(QString, secondary);
        QFETCH(bool, arrow);
        QFETCH(QSize, preferred);
        QFETCH(QSize, minimum);
        ButtonWidget b;
        // Both fonts have to match the one the rows were measured with, or the expected widths do
        // not apply.
        b.setFont(pinnedFont());
        b.setSecondaryFont(pinnedFont());
        b.setPadding(QMargins(1, 2, 3, 4));
        b.setSpacing(4, 3);
        b.setIconPosition(iconPosition);
        b.setSecondaryPlacement(placement);
        if (icon)
            b.setIcon(solidIcon(Qt::red, 16));
        b.setText(text);
        b.setSecondaryText(secondary);
        if (arrow)
            b.setArrow(smallArrow());
        // The size is read without a rectangle or a paint: it depends on the content and settings
        // alone.
        QCOMPARE(b.frameSize(), preferred);
        QCOMPARE(b.minimumFrameSize(), minimum);
    }

    void buttonTextSplitting()
    {
        ButtonWidget b;
        b.setText(QStringLiteral("Open|Ctrl+O"));
        QCOMPARE(b.text(), QStringLiteral("Open|Ctrl+O"));
        // No separator is set yet, so the bar is an ordinary character of the text.
        QVERIFY(!b.hasSecondaryText());

        // A new separator splits the current text.
        b.setTextSeparator(QLatin1Char('|'));
        QCOMPARE(b.text(), QStringLiteral("Open"));
        QCOMPARE(b.secondaryText(), QStringLiteral("Ctrl+O"));
        // A text without the separator clears the secondary text, even with the same main text.
        b.setText(QStringLiteral("Open"));
        QCOMPARE(b.text(), QStringLiteral("Open"));
        QVERIFY(!b.hasSecondaryText());
        // Only the first separator splits.
        b.setText(QStringLiteral("A|B|C"));
        QCOMPARE(b.text(), QStringLiteral("A"));
        QCOMPARE(b.secondaryText(), QStringLiteral("B|C"));
        // A separator the text does not contain leaves it alone.
        b.setTextSeparator(QLatin1Char('#'));
        QCOMPARE(b.text(), QStringLiteral("A"));
        QCOMPARE(b.secondaryText(), QStringLiteral("B|C"));
        // Without a separator the secondary text stays.
        b.setTextSeparator(QChar());
        b.setText(QStringLiteral("Save"));
        QCOMPARE(b.secondaryText(), QStringLiteral("B|C"));
        // The hook receives the main text only. The second "Open" comes from dropping the
        // secondary text while the main one stayed the same. The separators '#' and none changed
        // no text, so they add no entry.
        QCOMPARE(b.hooks.texts, (QStringList{"Open|Ctrl+O", "Open", "Open", "A", "Save"}));
    }

    void buttonHooks()
    {
        ButtonWidget b;
        const WynIcon icon = solidIcon(Qt::red);
        b.setIcon(icon);
        // A copy, so the checks below measure only what is added after this point.
        Hooks before = b.hooks;
        // The same icon still relayouts.
        b.setIcon(icon);
        QCOMPARE(b.hooks.sizeHint, before.sizeHint + 1);
        QCOMPARE(b.hooks.geometry, before.geometry + 1);

        before = b.hooks;
        b.setTextColors(Texts);
        b.setArrowColors(Arrows);
        b.setSecondaryTextOpacity(0.5);
        // One appearance call per setter, and no new layout for any of them.
        QCOMPARE(b.hooks.appearance, before.appearance + 3);
        QCOMPARE(b.hooks.geometry, before.geometry);
        b.setTextColors(Texts);
        b.setSecondaryTextOpacity(0.5);
        // These three calls repeat values the button already has, which also pins the initial
        // spacing of 0 and the centred alignment. Nothing may be reported for them.
        b.setSpacing(0);
        b.setTextAlignment(Qt::AlignCenter);
        b.setArrow(b.arrow());
        QCOMPARE(b.hooks.appearance, before.appearance + 3);
        QCOMPARE(b.hooks.geometry, before.geometry);

        // A stroke change alone is kept.
        WynPainting::ArrowParams outlined = smallArrow();
        b.setArrow(smallArrow());
        outlined.stroke = 2;
        // The two arrows differ in nothing but the stroke. If the setter's check for a real change
        // left the stroke out, this call would be dropped as a repeat.
        b.setArrow(outlined);
        QCOMPARE(b.arrow().stroke, 2);
    }

    void buttonLayout()
    {
        ButtonWidget b;
        b.setFont(pinnedFont());
        b.setSecondaryFont(pinnedFont());
        b.setRect(QRect(0, 0, 200, 40));
        b.setPadding(QMargins(2, 2, 2, 2));
        b.setSpacing(4);
        b.setIcon(solidIcon(Qt::red, 16));
        b.ensureGeometryIsValid();
        // Alone, the icon is centred.
        QCOMPARE(b.iconRect(), QRect(92, 12, 16, 16));

        b.setText(QStringLiteral("Open"));
        // Needed after each change: setters only invalidate the layout, and without this call the
        // old rectangles would be read.
        b.ensureGeometryIsValid();
        QCOMPARE(b.iconRect(), QRect(2, 12, 16, 16));
        b.setIconPosition(2);
        b.ensureGeometryIsValid();
        // Above the text, the icon stays centred across the width but moves to the top edge of the
        // content.
        QCOMPARE(b.iconRect(), QRect(92, 2, 16, 16));

        // Side by side the texts go to the two ends, whatever the alignment says.
        const QFontMetrics fm(pinnedFont());
        b.setIconPosition(1);
        b.setTextAlignment(Qt::AlignCenter);
        b.setSecondaryPlacement(1);
        b.setSecondaryText(QStringLiteral("Ctrl+O"));
        b.setArrow(smallArrow());
        b.ensureGeometryIsValid();
        // The arrow box ends at the content's right edge, 198 - 12 = 186. Centring a height of 5
        // in 36 gives 17.5, and whole pixels make it 18.
        QCOMPARE(b.arrowRect(), QRect(186, 18, 12, 5));
        QCOMPARE(b.textRect().left(), 2.0 + 16 + 4);
        // The text rectangles are floating-point, so right() is the true edge, left plus width.
        // The secondary text therefore ends exactly one spacing of 4 before the arrow.
        QCOMPARE(b.secondaryTextRect().right(), 186.0 - 4);
        QCOMPARE(b.secondaryTextRect().width(), qreal(fm.size(0, QStringLiteral("Ctrl+O")).width()));
    }

    // Painting per state: background, text colour of the glyphs, arrow; forced state wins.
    void buttonPaint_data() { addStateRows(Pressed); }
    void buttonPaint()
    {
        QFETCH(WidgetState, state);
        QFETCH(bool, forced);
        ButtonWidget b;
        b.setFont(pinnedFont(20));
        b.setRect(QRect(0, 0, 120, 40));
        b.setPadding(QMargins(4, 0, 4, 0));
        b.setBackgroundColors(Backgrounds);
        b.setTextColors(Texts);
        b.setArrowColors(Arrows);
        b.setArrow(smallArrow());
        b.setSpacing(4);
        b.setText(QStringLiteral("X"));
        if (forced)
            b.setForcedState(state);
        const QImage image = paintImage(b, QSize(120, 40), forced ? Normal : state);

        const QRgb background = Backgrounds.color(state).rgba();
        // The pixel lies in the left padding of 4, where neither glyphs nor the arrow can cover
        // the background.
        QCOMPARE(image.pixel(1, 1), background);
        // The area is widened by 2 for glyph pixels that reach past the text rectangle. It still
        // misses the arrow's triangle, which is a spacing of 4 and a margin of 2 away.
        QVERIFY(inkHasColor(image, b.textRect().toAlignedRect().adjusted(-2, -2, 2, 2), background,
                            Texts.color(state).rgba()));
        QCOMPARE(image.pixel(arrowPixel(b.arrowRect(), b.arrow())), Arrows.color(state).rgba());
    }

    // The baseline is half a capital below the rectangle's centre: a capital sits centred on it.
    void buttonBaseline_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("14") << 14;
        QTest::newRow("30") << 30;
    }
    void buttonBaseline()
    {
        QFETCH(int, pixelSize);
        ButtonWidget b;
        b.setFont(pinnedFont(pixelSize));
        b.setTextColors(StateColors(Qt::black));
        b.setRect(QRect(0, 0, 100, 60));
        b.setText(QStringLiteral("H"));
        const QImage image = paintImage(b, QSize(100, 60), Normal);
        // No background colours are set, so all that is not 0 belongs to the letter.
        const QRect ink = inkBounds(image, image.rect(), 0);
        // bottom() is the last ink row itself, so 1 is added to get the edge below it: rows 20 to
        // 29 have their centre at 25. The check then allows one pixel for rounding the baseline.
        const qreal inkCentre = (ink.top() + ink.bottom() + 1) / 2.0;
        QVERIFY2(qAbs(inkCentre - b.textRect().center().y()) <= 1.0,
                 qPrintable(QStringLiteral("ink %1..%2, rect centre %3")
                                .arg(ink.top()).arg(ink.bottom()).arg(b.textRect().center().y())));
    }

    // A text wider than its place is elided with "..." and stays inside its rectangle.
    void buttonElides()
    {
        const QFont font = pinnedFont();
        const QString text = QStringLiteral("A rather long button text");
        ButtonWidget b;
        b.setFont(font);
        b.setTextColors(StateColors(Qt::black));
        // The elided text is narrower than the 80 pixels it was cut for. Left alignment puts it at
        // x 0, where the expected image draws it.
        b.setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        b.setRect(QRect(0, 0, 80, 30));
        b.setText(text);
        const QImage image = paintImage(b, QSize(80, 30), Normal);
        QCOMPARE(b.textRect().width(), 80.0);

        const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, 80);
        // Depending on the font, the ellipsis is the single character U+2026 or three dots.
        QVERIFY(elided.endsWith(QChar(0x2026)) || elided.endsWith(QLatin1String("...")));
        QImage expected = canvas(QSize(80, 30));
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(Qt::black);
        // The baseline is set half the height of a capital X below the centre, the same rule the
        // painter follows. The images are compared whole, so font, colour and start position must
        // match to the pixel.
        p.drawText(QPointF(0, b.textRect().center().y() + QFontMetrics(font).boundingRect(QLatin1Char('X')).height() * 0.5),
                   elided);
        p.end();
        QCOMPARE(image, expected);
    }

    void buttonSecondaryAndIcon()
    {
        ButtonWidget b;
        b.setFont(pinnedFont(20));
        b.setSecondaryFont(pinnedFont(20));
        b.setTextColors(StateColors(Qt::black, Qt::black, Qt::black, Qt::black));
        b.setSecondaryTextOpacity(0.5);
        b.setRect(QRect(0, 0, 140, 40));
        b.setSecondaryPlacement(1);
        b.setSpacing(6);
        b.setIcon(solidIcon(Qt::red, 10));
        b.setText(QStringLiteral("X"));
        b.setSecondaryText(QStringLiteral("H"));
        QImage image = paintImage(b, QSize(140, 40), Normal);
        QCOMPARE(image.pixel(b.iconRect().center()), QColor(Qt::red).rgba());
        // Half opacity of opaque black gives alpha 128 after rounding. No background is set, so
        // the image keeps that alpha instead of a blended colour.
        QCOMPARE(solidColor(image, b.secondaryTextRect().toAlignedRect()).alpha(), 128);

        // Without icon colours of its own, the colourised icon takes the text colour, and the red
        // picture turns black.
        b.setIconColorized(true);
        image = paintImage(b, QSize(140, 40), Normal);
        QCOMPARE(image.pixel(b.iconRect().center()), QColor(Qt::black).rgba());
    }

    // ---- spin-box painter ----

    void spinBoxConstruction()
    {
        SpinBox spin;
        // A plain QSpinBox has its frame on; the painter's constructor switches it off, as it
        // draws the frame itself.
        QVERIFY(!spin.hasFrame());
        QCOMPARE(spin.upArrow().direction, int(Qt::UpArrow));
        // The up arrow has 3 extra pixels above it, so centring arrow and margin together moves
        // the triangle down in its button.
        QCOMPARE(spin.upArrow().margins, QMargins(0, 3, 0, 0));
        QCOMPARE(spin.downArrow().direction, int(Qt::DownArrow));
        QCOMPARE(spin.downArrow().size, QSize(8, 5));
    }

    // Each step button is coloured by its own state.
    void spinBoxArrows_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("sunken");
        QTest::addColumn<WidgetState>("up");
        QTest::addColumn<WidgetState>("down");
        // The range is 0 to 10, so at 10 the up button is Disabled and at 0 the down button is.
        // Being unable to step wins over hovering, and only the button under the mouse is Hover or
        // Pressed.
        QTest::newRow("middle, no mouse") << 5 << true << int(QStyle::SC_None) << false << Normal << Normal;
        QTest::newRow("at maximum, hovering down") << 10 << true << int(QStyle::SC_SpinBoxDown) << false
                                                   << Disabled << Hover;
        QTest::newRow("at minimum, hovering down") << 0 << true << int(QStyle::SC_SpinBoxDown) << false
                                                   << Normal << Disabled;
        QTest::newRow("pressing up") << 5 << true << int(QStyle::SC_SpinBoxUp) << true << Pressed << Normal;
        QTest::newRow("disabled") << 5 << false << int(QStyle::SC_SpinBoxUp) << false << Disabled << Disabled;
    }
    void spinBoxArrows()
    {
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(int, active);
        QFETCH(bool, sunken);
        QFETCH(WidgetState, up);
        QFETCH(WidgetState, down);
        SpinBox spin;
        spin.setRange(0, 10);
        spin.setValue(value);
        spin.setEnabled(enabled);
        spin.resize(80, 30);
        // The painter does not follow the widget's size by itself, so it gets the rectangle after
        // the resize.
        spin.setRect(spin.QWidget::rect());
        spin.setBorderWidths(1, 1, 1, 1);
        spin.setBorderColors(Borders);
        spin.setArrowColors(Arrows);
        QStyleOptionSpinBox opt = spin.option();
        // The active button and the state flags are written into the option directly, so no real
        // mouse or shown window is needed.
        opt.activeSubControls = QStyle::SubControl(active);
        // Set for every row, including the one without an active button. There both arrows stay
        // Normal although the frame is hovered.
        opt.state |= QStyle::State_MouseOver;
        if (sunken)
            opt.state |= QStyle::State_Sunken;
        QImage image = canvas(spin.size());
        QPainter p(&image);
        spin.draw(&p, &opt);
        p.end();

        // The step buttons are found through the style with the same option that was drawn, so the
        // sampled pixels fit whichever style is running.
        const QRect upRect = spin.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, &spin);
        const QRect downRect = spin.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, &spin);
        QCOMPARE(image.pixel(arrowPixel(upRect, spin.upArrow())), Arrows.color(up).rgba());
        QCOMPARE(image.pixel(arrowPixel(downRect, spin.downArrow())), Arrows.color(down).rgba());
        // The left border is one pixel wide, and row 15 is half of the height 30. The frame shows
        // Hover in each enabled row, even while a button is pressed, since a press concerns that
        // button alone.
        QCOMPARE(image.pixel(0, 15), Borders.color(enabled ? Hover : Disabled).rgba());
    }

    void spinBoxDrawFailures()
    {
        LogCapture log;
        QImage image = canvas(QSize(10, 10));
        QPainter p(&image);
        // On the heap so that it can be deleted while the painter that points to it lives on.
        auto* spin = new QSpinBox;
        WynSpinBoxPainter painter(spin);
        painter.draw(&p, nullptr);
        QStyleOptionSpinBox opt;
        // The option is filled while the spin box still exists; the second draw then fails only
        // for the missing widget and not for a missing option.
        opt.initFrom(spin);
        delete spin;
        // The painter must notice that its widget is gone and log instead of using the old
        // pointer.
        painter.draw(&p, &opt);
        p.end();
        const QStringList texts = log.texts(QStringLiteral("wyn.ui"));
        QCOMPARE(texts.size(), 2);
        for (const QString& text : texts)
            QVERIFY2(text.startsWith(QLatin1String("WynSpinBoxPainter paint failed, base:")), qPrintable(text));
        // Only the second failure had an option to describe, so the check is made on that message.
        QVERIFY(texts[1].contains(QLatin1String(", opt:")));
    }
};

// Defines main and creates the application object that the widgets and pixmaps need, so this
// source makes a test program of its own.
QTEST_MAIN(TestWynPainters)
#include "tst_wynpainters.moc"
