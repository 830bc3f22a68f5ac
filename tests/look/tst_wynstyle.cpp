// The theme's role tables, the roles that follow others, fonts, and its few drawing decisions.

#include "looktest.h"
#include "style/wynstyle.h"
#include "platform/linux/fontsubstitution.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest>

// Compares the answers of a plain WynStyle over Fusion with literal tables, role number by role
// number, then checks through AppStyle that overriding one role also changes the roles defined by
// it. Each table test is a pair: the _data slot streams rows into typed columns, and Qt Test runs
// the slot of the same name once per row, fetching values by column name. The remaining tests
// query single answers or draw into an image and inspect pixels. The two macros let state colours
// and margins travel through those columns, which hold their values as QVariant.
Q_DECLARE_METATYPE(WynPainting::StateColors)
Q_DECLARE_METATYPE(QMargins)

namespace {

using namespace LookTest;

// Keeps red, green and blue and replaces the alpha with 230, so C8 C1 B6 is named #e6c8c1b6 in
// HexArgb form. An alpha already in the input is dropped.
QColor light(const QColor& c) { return QColor(c.red(), c.green(), c.blue(), 230); }
WynPainting::StateColors four(const QColor& n, const QColor& h, const QColor& p, const QColor& d)
{
    // The same four colours fill both halves of the set: first the unchecked normal, hover,
    // pressed and disabled states, then the checked ones in the same order. Use it only for roles
    // where being checked makes no difference.
    return eight(n, h, p, d, n, h, p, d);
}

// What an application theme does: a few roles changed, the rest inherited.
class AppStyle : public WynStyle {
public:
    // Fusion is built into Qt Widgets, so the base style does not depend on the desktop the test
    // runs on.
    AppStyle() : WynStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int metric(MetricRole role) const override
    {
        // Roles 0, 1 and 4 are the ones other metrics are defined by. The new values differ from
        // the framework's 1, 20 and 9, so a follower that kept its own literal would be noticed in
        // rolesFollowOverrides.
        switch (role) {
        case 0: return 5;
        case 1: return 30;
        case 4: return 11;
        default: return WynStyle::metric(role);
        }
    }
    QColor color(ColorRole role) const override
    {
        // Again only roles that others refer to. Role 0 is the accent, which the plain framework
        // style leaves invalid, so accent-dependent results can only be compared with real colours
        // through this class.
        switch (role) {
        case 0: return QColor(0x20, 0x60, 0xA0);
        case 1: return QColor(0x11, 0x22, 0x33);
        case 3: return QColor(0x44, 0x55, 0x66);
        case 6: return QColor(0x77, 0x88, 0x99);
        case 10: return QColor(0xAA, 0xBB, 0xCC);
        default: return WynStyle::color(role);
        }
    }
    QSize size(SizeRole role) const override { return role == 2 ? QSize(120, 40) : WynStyle::size(role); }
    WynPainting::StateColors stateColors(StateColorsRole role) const override
    {
        return role == 9 ? WynPainting::StateColors(Qt::magenta) : WynStyle::stateColors(role);
    }
    // This and fontScale() read a public field at the time of the call, so a test can change the
    // field on a live style and the next query sees it.
    bool isDark() const override { return dark; }
    qreal fontScale() const override { return scale; }
    bool dark = false;
    qreal scale = 1.0;
};

} // namespace

// The slots share one framework style and only query it. Tests that need other values build their
// own AppStyle on the stack, so no slot depends on what an earlier one did.
class TestWynStyle : public QObject {
    Q_OBJECT

    WynStyle* m_style = nullptr;

private slots:
    void initTestCase() { m_style = new WynStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void cleanupTestCase() { delete m_style; }

    void metrics_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("value");
        // The position in the array is the role number: entry 3 is 132, entry 23 is 23 and the
        // last entry, 38, is 3. Inserting a value in the middle would move all later ones to the
        // wrong role, so new roles go at the end.
        const int values[] = {1, 20, 1, 132, 9, 9, 9, 9, 1, 20, 3, 150, 200, 100, 150, 7, 0, 0, 6, 6,
                              2, 1, 1, 23, 24, 22, 3, 0, 0, 500, 500, 327, 1, 8, 1, 14, 4, 4, 3};
        for (int role = 0; role < int(sizeof(values) / sizeof(values[0])); ++role)
            QTest::addRow("%d", role) << role << values[role];
        // Role 39 is the first number past the table. It, a negative number and a number from the
        // range an application might use must all give 0 rather than fail, so when a role is added
        // here this row has to move up by one.
        QTest::newRow("39 unlisted") << 39 << 0;
        QTest::newRow("-1 unlisted") << -1 << 0;
        QTest::newRow("1000 application") << 1000 << 0;
    }
    void metrics()
    {
        QFETCH(int, role);
        QFETCH(int, value);
        QCOMPARE(m_style->metric(role), value);
    }

    void colors_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("color");
        // Indexed by role, like the metrics. A nullptr marks roles 0, 31 and 35, whose colour is
        // either invalid or needs an alpha, and which get named rows of their own after the loop.
        const char* table[] = {nullptr, "#EBE6DF", "#F4EBDA", "#B7B3A9", "#B7B3A9", "#F2EFEA", "#B7B3A9",
                               "#B7B3A9", "#DAD8D5", "#FFFFFF", "#ACACAC", "#ACACAC", "#EBE6DF", "#DDDDDD",
                               "#DDDDDD", "transparent", "#DDDDDD", "#DDDDDD", "#DDDDDD", "#DDDDDD",
                               "#2C2B30", "#656565", "#F9FAF3", "#458BCF", "#656565", "#8DC756", "#C75050",
                               "#FFFFFF", "#F9F5ED", "#C8C1B6", "#E8837E", nullptr, "#534C3C", "#FF373A",
                               "#DED2C0", nullptr};
        for (int role = 0; role < int(sizeof(table) / sizeof(table[0])); ++role) {
            if (table[role])
                QTest::addRow("%d", role) << role << QColor(QString::fromLatin1(table[role]));
        }
        QTest::newRow("0 accent is the application's") << 0 << QColor();
        QTest::newRow("31 disabled edit border") << 31 << light(QColor(0xC8, 0xC1, 0xB6));
        // With no accent set, role 35 is as invalid as role 0. That it takes a real accent when
        // there is one is checked in rolesFollowOverrides.
        QTest::newRow("35 follows the accent") << 35 << QColor();
        QTest::newRow("36 unlisted") << 36 << QColor();
    }
    void colors()
    {
        QFETCH(int, role);
        QFETCH(QColor, color);
        const QColor actual = m_style->color(role);
        // Validity is compared first because an invalid QColor still gives a name, that of opaque
        // black, and names alone would not tell the two apart. HexArgb brings the alpha into the
        // comparison, which matters for the transparent role 15 and for role 31.
        QCOMPARE(actual.isValid(), color.isValid());
        if (color.isValid())
            QCOMPARE(actual.name(QColor::HexArgb), color.name(QColor::HexArgb));
    }

    void stateColors_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<WynPainting::StateColors>("expected");
        // The second colour is default-constructed and so invalid, which is different from
        // transparent: it stands for the accent the framework style does not have.
        const QColor t(Qt::transparent), invalid;
        const QColor grey(0x65, 0x65, 0x65), green(0x8D, 0xC7, 0x56), red(0xC7, 0x50, 0x50);
        const QColor text(0x2C, 0x2B, 0x30), dd(0xDD, 0xDD, 0xDD), edit(0xC8, 0xC1, 0xB6);
        const QColor ec(0xEC, 0xEC, 0xEC), df(0xDF, 0xDF, 0xDF);
        // Hover, the second value, is the accent itself, and the other invalid entries are
        // computed from it, so without an accent only the normal and disabled states hold a
        // colour. Role 2 is built wholly from the accent and is compared in rolesFollowOverrides
        // instead.
        QTest::newRow("0 icon button text, no accent")
            << 0 << eight(grey, invalid, P(invalid), D(grey), invalid, H(invalid), P(invalid), D(invalid));
        QTest::newRow("1 grey") << 1 << four(grey, H(grey), P(grey), D(grey));
        QTest::newRow("3 green") << 3 << four(green, H(green), P(green), D(green));
        QTest::newRow("4 red") << 4 << four(red, H(red), P(red), D(red));
        // Unchecked, the background goes from transparent to EC and then to its pressed variant.
        // Checked, the normal, hover and pressed states share one colour, so a checked tool button
        // does not react to the mouse. Role 6 follows the same pattern with DF, which keeps border
        // and background in step.
        QTest::newRow("5 tool background") << 5 << eight(t, ec, H(ec), D(t), H(ec), H(ec), H(ec), D(H(ec)));
        QTest::newRow("6 tool border") << 6 << eight(t, df, H(df), D(t), H(df), H(df), H(df), D(H(df)));
        QTest::newRow("7 tool text") << 7 << four(text, text, text, D(text));
        // Only the disabled state differs here, and it is a fixed colour, the same as colour role
        // 28, not one computed from white.
        QTest::newRow("8 edit background")
            << 8 << four(Qt::white, Qt::white, Qt::white, QColor(0xF9, 0xF5, 0xED));
        // All checked states except the disabled one take the pressed border colour, so a checked
        // field looks held down.
        QTest::newRow("9 edit border")
            << 9 << eight(edit, H(edit), P(edit), D(edit), P(edit), P(edit), P(edit), D(edit));
        QTest::newRow("10 as 9")
            << 10 << eight(edit, H(edit), P(edit), D(edit), P(edit), P(edit), P(edit), D(edit));
        QTest::newRow("11") << 11 << eight(t, dd, dd, D(t), dd, dd, dd, D(dd));
        QTest::newRow("12 menu buttons") << 12 << eight(t, dd, dd, D(t), dd, dd, dd, D(dd));
        // Differs from role 12 only in the disabled states, which are plainly transparent here,
        // also when checked. A disabled row therefore shows no background even if it is selected.
        QTest::newRow("13 item rows") << 13 << eight(t, dd, dd, t, dd, dd, dd, t);
        // An unlisted role gives a set of eight invalid colours, not transparent ones, so a caller
        // can still tell that nothing was defined.
        QTest::newRow("14 unlisted")
            << 14 << eight(invalid, invalid, invalid, invalid, invalid, invalid, invalid, invalid);
    }
    void stateColors()
    {
        QFETCH(int, role);
        QFETCH(WynPainting::StateColors, expected);
        // Both sides are turned into names first, so a failure prints readable colours.
        QCOMPARE(names(m_style->stateColors(role)), names(expected));
    }

    void margins_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QMargins>("margins");
        // Left, top, right, bottom, with the position as the role number. Entries 8 to 12 are the
        // button paddings that the widget tests compare against, so a change here has to be
        // carried over there.
        const QMargins table[] = {{8, 0, 0, 3},   {0, 0, 0, 0},    {8, 0, 0, 3},     {0, 0, 0, 0},  {15, 9, 15, 9},
                                  {15, 12, 15, 18}, {16, 16, 16, 16}, {10, 2, 11, 5}, {15, 3, 15, 3}, {0, 0, 0, 0},
                                  {6, 3, 6, 3},   {6, 3, 6, 3},    {6, 0, 6, 0}};
        for (int role = 0; role < int(sizeof(table) / sizeof(table[0])); ++role)
            QTest::addRow("%d", role) << role << table[role];
        QTest::newRow("13 unlisted") << 13 << QMargins();
    }
    void margins()
    {
        QFETCH(int, role);
        QFETCH(QMargins, margins);
        QCOMPARE(m_style->margins(role), margins);
    }

    void sizes_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QSize>("size");
        // Role 0 and the unlisted role give a real 0 by 0 size. A default QSize() is -1 by -1 and
        // would not compare equal to it.
        QTest::newRow("0 dialog") << 0 << QSize(0, 0);
        // Role 1 has no size of its own. An application that changes role 2 changes this one too,
        // which rolesFollowOverrides checks with 120 by 40.
        QTest::newRow("1 footer button as 2") << 1 << QSize(90, 35);
        QTest::newRow("2 filled button") << 2 << QSize(90, 35);
        QTest::newRow("3 unlisted") << 3 << QSize(0, 0);
    }
    void sizes()
    {
        QFETCH(int, role);
        QFETCH(QSize, size);
        QCOMPARE(m_style->size(role), size);
    }

    void arrows_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("absent");
        QTest::newRow("0 combo") << 0 << QSize(8, 5) << QMargins(0, 1, 0, 0) << int(Qt::DownArrow) << false;
        // The arrow that points sideways has width and height swapped: 5 by 8 instead of 8 by 5.
        QTest::newRow("1 menu") << 1 << QSize(5, 8) << QMargins(0, 1, 0, 0) << int(Qt::RightArrow) << false;
        // The two spin arrows are pushed towards each other by unequal margins, 3 above the upper
        // one and 2 below the lower one. The values are left, top, right, bottom.
        QTest::newRow("2 spin up") << 2 << QSize(8, 5) << QMargins(0, 3, 0, 0) << int(Qt::UpArrow) << false;
        QTest::newRow("3 spin down") << 3 << QSize(8, 5) << QMargins(0, 0, 0, 2) << int(Qt::DownArrow) << false;
        // A role without an arrow still reports DownArrow as its direction, so callers have to ask
        // isNull() and not look at the direction.
        QTest::newRow("4 none") << 4 << QSize(0, 0) << QMargins() << int(Qt::DownArrow) << true;
    }
    void arrows()
    {
        QFETCH(int, role);
        QFETCH(QSize, size);
        QFETCH(QMargins, margins);
        QFETCH(int, direction);
        QFETCH(bool, absent);
        const WynPainting::ArrowParams a = m_style->arrow(role);
        QCOMPARE(a.size, size);
        QCOMPARE(a.margins, margins);
        QCOMPARE(a.direction, direction);
        QCOMPARE(a.stroke, 0);
        QCOMPARE(a.isNull(), absent);
    }

    void animations_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("forwardEasing");
        QTest::addColumn<int>("forwardDuration");
        QTest::addColumn<int>("backwardEasing");
        QTest::addColumn<int>("backwardDuration");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        // Runs from 1.0 down to 0.6, unlike hover and press, which run from 0 to 1. Code that uses
        // the value as a share of progress cannot treat the three alike.
        QTest::newRow("0 disable") << 0 << int(QEasingCurve::OutCubic) << 500 << int(QEasingCurve::InCubic) << 500
                                   << QVariant(1.0) << QVariant(0.6);
        QTest::newRow("1 hover") << 1 << int(QEasingCurve::OutCubic) << 200 << int(QEasingCurve::InCubic) << 500
                                 << QVariant(0.0) << QVariant(1.0);
        QTest::newRow("2 press") << 2 << int(QEasingCurve::OutCubic) << 200 << int(QEasingCurve::InCubic) << 500
                                 << QVariant(0.0) << QVariant(1.0);
    }
    void animations()
    {
        QFETCH(int, role);
        const WynAnimationParams a = m_style->animation(role);
        QTEST(int(a.forwardEasing), "forwardEasing");
        QTEST(a.forwardDuration, "forwardDuration");
        QTEST(int(a.backwardEasing), "backwardEasing");
        QTEST(a.backwardDuration, "backwardDuration");
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        // The values are compared as doubles, so the test does not depend on which numeric type
        // the variant holds.
        QCOMPARE(a.startValue.toDouble(), start.toDouble());
        QCOMPARE(a.endValue.toDouble(), end.toDouble());
        QVERIFY(a.isValid());
    }
    void unlistedAnimationHasInvalidValues()
    {
        // Role 3 is the first one past the table. Its start and end values are empty variants,
        // which is what makes isValid() false, so a caller can skip an animation that is not
        // defined.
        const WynAnimationParams a = m_style->animation(3);
        QVERIFY(!a.startValue.isValid());
        QVERIFY(!a.endValue.isValid());
        QVERIFY(!a.isValid());
    }

    void fontSizes_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("pixels");
        // Pixels are points times 4/3, rounded to the nearest whole number: 11.5 points is 15.33
        // and gives 15, while 12.5 points is 16.67 and gives 17. These two rows would catch
        // truncation or rounding up.
        const qreal points[] = {9, 10.5, 11.5, 12, 12.5, 13.5, 24, 9, 12, 10.5};
        const int pixels[] = {12, 14, 15, 16, 17, 18, 32, 12, 16, 14};
        for (int role = 0; role < 10; ++role)
            QTest::addRow("%d", role) << role << points[role] << pixels[role];
        QTest::newRow("10 unlisted") << 10 << qreal(0) << 0;
    }
    void fontSizes()
    {
        QFETCH(int, role);
        QFETCH(qreal, points);
        QFETCH(int, pixels);
        QCOMPARE(m_style->fontPointSize(role), points);
        QCOMPARE(WynStyle::pointsToPixels(m_style->fontPointSize(role)), pixels);
        // The unlisted role has size 0, and QFont accepts only pixel sizes above 0, so no font is
        // requested for it.
        if (pixels > 0)
            QCOMPARE(m_style->font(WynStyle::Regular, role).pixelSize(), pixels);
    }

    void fontScaleMultipliesSizes()
    {
        AppStyle style;
        // The scale acts on the points, before the conversion to pixels: role 1 goes from 10.5 to
        // 21 points, and 21 times 4/3 is 28 pixels.
        style.scale = 2.0;
        QCOMPARE(style.fontPointSize(1), 21.0);
        QCOMPARE(style.font(WynStyle::Regular, 1).pixelSize(), 28);
    }

    void fontFamilies_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("family");
        QTest::newRow("regular") << 0 << "Segoe UI";
        QTest::newRow("light") << 1 << "Segoe UI Light";
        QTest::newRow("semibold") << 2 << "Segoe UI Semibold";
        // Any weight number outside 0 to 2 should fall back to the regular family; 7 is tried for
        // all of them.
        QTest::newRow("other is regular") << 7 << "Segoe UI";
    }
    void fontFamilies()
    {
        QFETCH(int, weight);
        QFETCH(QString, family);
        // The third argument asks for italics. The font keeps the requested family name even where
        // that family is not installed, and only QFontInfo shows what it resolves to.
        const QFont f = m_style->font(weight, 0, true);
        QCOMPARE(f.family(), family);
        QVERIFY(f.italic());
        QCOMPARE(f.weight(), WynFontSubstitution::weight(family));
        // The named family resolves to an installed stand-in.
        const QString resolved = QFontInfo(f).family();
        QCOMPARE(resolved, WynFontSubstitution::installedFamily(family));
    }

    void substituteWeights()
    {
        // The weights below are expected for the case where the named families are replaced by
        // Noto Sans. On a machine that resolves them differently the test is skipped, not failed.
        if (WynFontSubstitution::installedFamily(QStringLiteral("Segoe UI Semibold")) != QLatin1String("Noto Sans"))
            QSKIP("Noto Sans is not installed");
        QCOMPARE(WynFontSubstitution::weight(QStringLiteral("Segoe UI Semibold")), int(QFont::DemiBold));
        QCOMPARE(WynFontSubstitution::weight(QStringLiteral("Segoe UI Light")), int(QFont::Light));
        QCOMPARE(WynFontSubstitution::weight(QStringLiteral("Segoe UI")), int(QFont::Normal));
        QCOMPARE(WynFontSubstitution::installedFamily(QStringLiteral("Consolas")), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(WynFontSubstitution::installedFamily(QStringLiteral("Unknown Family XYZ")), QString());
    }

    // Roles defined as "same as n" follow an application's override of n.
    void rolesFollowOverrides()
    {
        AppStyle app;
        // Role 2 is 1 in the framework, the same as role 0, so the plain tables cannot show
        // whether it is linked or a copied literal. Here role 0 is 5, and role 2 gives 5 only if
        // the base class asks the virtual metric() again. The same reasoning holds for the other
        // pairs.
        QCOMPARE(app.metric(2), 5);
        QCOMPARE(app.metric(8), 5);
        QCOMPARE(app.metric(6), 11);
        QCOMPARE(app.metric(7), 11);
        QCOMPARE(app.metric(9), 30);
        QCOMPARE(app.color(35), app.color(0));
        QCOMPARE(app.color(4), app.color(3));
        QCOMPARE(app.color(7), app.color(6));
        QCOMPARE(app.color(11), app.color(10));
        QCOMPARE(app.color(12), app.color(1));
        QCOMPARE(app.size(1), QSize(120, 40));
        // Role 9 is replaced by a single colour for all states, and role 10 has to give the same
        // set although AppStyle never mentions it.
        QCOMPARE(names(app.stateColors(10)), names(WynPainting::StateColors(Qt::magenta)));
        const QColor accent = app.color(0);
        QCOMPARE(names(app.stateColors(2)), names(four(accent, H(accent), P(accent), D(accent))));
        // With an accent present, the states that were invalid in the table of role 0 get their
        // colours: hover shows the accent as it is, and checked hover a variant of it.
        QCOMPARE(app.stateColors(0).color(WynPainting::Hover), accent);
        QCOMPARE(app.stateColors(0).color(WynPainting::CheckedHover), H(accent));
    }

    void textColors()
    {
        AppStyle app;
        QCOMPARE(app.textColor(), QColor(0x2C, 0x2B, 0x30));
        // Switching isDark() changes only which of the two text colours is chosen; neither colour
        // is overridden by AppStyle.
        app.dark = true;
        QCOMPARE(app.textColor(), QColor(0xF9, 0xFA, 0xF3));
        QCOMPARE(m_style->textColorFor(Qt::white), QColor(0x2C, 0x2B, 0x30));
        QCOMPARE(m_style->textColorFor(QColor(0x20, 0x20, 0x20)), QColor(0xF9, 0xFA, 0xF3));
        // An invalid background has no brightness to judge and gives the dark text, the same as a
        // white one.
        QCOMPARE(m_style->textColorFor(QColor()), QColor(0x2C, 0x2B, 0x30));

        // Dark normal background, light hover, dark disabled background.
        const QColor darkBg(0x30, 0x30, 0x30), lightBg(Qt::white);
        // Each state gets its text from its own background, so the light hover background has to
        // switch to dark text between two light ones. Disabled is judged the same way and gives
        // light text, and then has its opacity halved.
        const WynPainting::StateColors bg(darkBg, lightBg, darkBg, darkBg);
        const WynPainting::StateColors text = m_style->textColorsFor(bg);
        const QColor lightText(0xF9, 0xFA, 0xF3), darkText(0x2C, 0x2B, 0x30);
        QColor disabled(lightText);
        disabled.setAlphaF(0.5);
        QCOMPARE(names(text), names(four(lightText, darkText, lightText, disabled)));
    }

    void menuStyleSheet()
    {
        // The whole sheet is compared as one string, so spacing, order and lower-case colour names
        // count. The colours are those of the colour table above, written out.
        const QString expected = QStringLiteral(
            "QMenu {    border: 1px solid #acacac;    background-color: #ffffff;    color: #2c2b30;    padding: 0px;}"
            "QMenu::item {    padding: 3px 35px 3px 20px;    background-color: transparent;}"
            "QMenu::item:disabled {    color: #ebe6df;}"
            "QMenu::item:selected {    background-color: #dddddd;}"
            "QMenu::item:disabled:selected {    background-color: transparent;}"
            "QMenu::separator {    height: 1px;    margin-top: 2px;    margin-bottom: 2px;    background: #ebe6df;}");
        QCOMPARE(m_style->menuStyleSheet(35), expected);
        // Only menu type 35 has a sheet here. For other numbers an empty string is the normal
        // answer, not an error.
        QCOMPARE(m_style->menuStyleSheet(34), QString());
        QCOMPARE(m_style->sliderStyleSheet(1), QString());
    }

    void metricsAndHintsForScrollBars()
    {
        QScrollBar plain(Qt::Vertical);
        QScrollBar custom(Qt::Vertical);
        // The flags are stored on the bar as dynamic properties, and the style reads them back
        // when it is asked about that widget. A bar that was never flagged keeps the base style's
        // behaviour, which is why each custom value below is paired with a plain bar.
        WynStyle::setScrollBarPaintFlags(&custom, true, false);
        QCOMPARE(custom.property("__SB_CUSTOM_PAINT").toBool(), true);
        QCOMPARE(custom.property("__SB_OUTER_MARGIN").toBool(), false);
        QStyle* fusion = m_style->baseStyle();
        QCOMPARE(m_style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &custom), 14);
        QCOMPARE(m_style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain),
                 fusion->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain));
        // Styles are often queried without a widget. There are no properties to read then, so the
        // answer has to come from the base style.
        QCOMPARE(m_style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, nullptr),
                 fusion->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, nullptr));
        QCOMPARE(m_style->pixelMetric(QStyle::PM_SubMenuOverlap), 3);
        QCOMPARE(m_style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &custom), 1);
        QCOMPARE(m_style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &plain),
                 fusion->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &plain));
        QCOMPARE(m_style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1000);
        QCOMPARE(m_style->styleHint(QStyle::SH_LineEdit_PasswordMaskDelay), 0);
    }

    void setupScrollArea()
    {
        QScrollArea area;
        // One call flags both scroll bars and colours both the viewport and the area. The test
        // looks at one flag on each bar to cover the two.
        WynStyle::setupScrollArea(&area, true, true, QColor(0x12, 0x34, 0x56));
        QVERIFY(area.verticalScrollBar()->property("__SB_CUSTOM_PAINT").toBool());
        QVERIFY(area.horizontalScrollBar()->property("__SB_OUTER_MARGIN").toBool());
        QCOMPARE(area.viewport()->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
        QCOMPARE(area.palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
        // Called again with both flags off, it does not apply the colour it is given, and the
        // viewport goes back to the application's palette. This makes the call reversible.
        WynStyle::setupScrollArea(&area, false, false, QColor(0x12, 0x34, 0x56));
        QCOMPARE(area.viewport()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    }

    void suppressedPrimitives()
    {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it must be cleared before drawing, and the
        // expected image as well.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionFrame frame;
        frame.rect = image.rect();
        // Enabled and focused is the state in which a line-edit panel and a focus frame would
        // normally be drawn, so an untouched image shows that the style leaves both out.
        frame.state = QStyle::State_Enabled | QStyle::State_HasFocus;
        frame.lineWidth = 1;
        m_style->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, nullptr);
        m_style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, nullptr);
        painter.end();
        QCOMPARE(image, [] {
            QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }());
    }

    // The handle of a custom-painted bar: inset by the margins, in the handle colour by state.
    void customScrollBarHandle_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("handle");
        const QColor accent(0x20, 0x60, 0xA0);
        // The normal handle uses the fixed colour of role 34, while hover and pressed are derived
        // from the accent. This is why the test draws with AppStyle and not with the framework
        // style.
        QTest::newRow("normal") << int(QStyle::State_Enabled) << QColor(0xDE, 0xD2, 0xC0);
        QTest::newRow("hover") << int(QStyle::State_Enabled | QStyle::State_MouseOver) << accent;
        QTest::newRow("pressed") << int(QStyle::State_Enabled | QStyle::State_Sunken) << P(accent);
    }
    void customScrollBarHandle()
    {
        QFETCH(int, state);
        QFETCH(QColor, handle);
        AppStyle app;
        QScrollBar bar(Qt::Vertical);
        WynStyle::setScrollBarPaintFlags(&bar, true, false);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        // The rectangle covers the image exactly, so option and pixel coordinates agree. With the
        // insets noted below, the handle takes x 7 to 13 and y 3 to 36: pixel (10, 20) lies inside
        // it, (3, 20) in the left inset and (10, 1) in the top one.
        option.rect = QRect(0, 0, 14, 40);
        option.state = QStyle::State(state);
        option.palette.setColor(QPalette::Base, Qt::white);
        QImage image(14, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        app.drawControl(QStyle::CE_ScrollBarSlider, &option, &painter, &bar);
        painter.end();
        // Without the outer margin: 7 px inset on the left (outer) side, none on the right, 3 px at the ends.
        QCOMPARE(image.pixelColor(3, 20), QColor(Qt::white));
        // Comparing rgba() reduces both sides to 8 bits per channel. A computed colour can carry
        // finer values or another colour model than one read from an image, and QColor's own
        // comparison would then fail.
        QCOMPARE(image.pixelColor(10, 20).rgba(), handle.rgba());
        QCOMPARE(image.pixelColor(10, 1), QColor(Qt::white));
    }
};

// Supplies main() with a QApplication, so each test file is a program of its own. The generated
// moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestWynStyle)
#include "tst_wynstyle.moc"
