// The program's theme: its role tables over the framework's, the roles that follow others, its
// button, label and line-edit types, and its style-sheet texts.

#include "looktest.h"
#include "shared/style.h"

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/platform/linux/fontsubstitution.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>
#include <wyndesktopapp/widgets/wynslider.h>

#include <QApplication>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

// Lets QMargins and StateColors be used as column types of the test tables. The macro has to stand
// at global scope and before the first use of the type in QFETCH or addColumn().
Q_DECLARE_METATYPE(QMargins)
Q_DECLARE_METATYPE(WynPainting::StateColors)

namespace {

using namespace LookTest;
using WynPainting::StateColors;

// Works on a copy, so the named constants below can be passed in and stay opaque.
QColor alpha(const QColor& c, qreal a)
{
    QColor d(c);
    d.setAlphaF(a);
    return d;
}

// Normal, hover, pressed; the disabled colour of the normal one; checked alike.
StateColors three(const QColor& n, const QColor& h, const QColor& p)
{
    return eight(n, h, p, D(n), n, h, p, D(n));
}

// The expected colours are spelled out here and not read from the style, so a changed entry in the
// theme's tables fails a test.
const QColor Accent(0xE2, 0x29, 0x4B);
const QColor White(Qt::white);
const QColor Transparent(Qt::transparent);
const QColor Grey(0x65, 0x65, 0x65);      // colour 24
// Has the same value as Grey but stands for another role. Keeping two names shows which role a set
// draws on, should one of them change.
const QColor Secondary(0x65, 0x65, 0x65); // colour 21
const QColor Dark(0x2C, 0x2B, 0x30);      // colour 20
const QColor Light(0xF9, 0xFA, 0xF3);     // colour 22

} // namespace

class TestStyle : public QObject {
    Q_OBJECT

private:
    // Shared by the test functions and never installed as the application's style; the last test
    // relies on that when it expects no instance at its start.
    std::unique_ptr<Style> m_style;

private slots:
    // Naming the base style keeps the results from depending on the default style of the desktop.
    // The framework runs this before it calls the data functions, so those can use m_style too.
    void initTestCase() { m_style.reset(new Style(QStyleFactory::create(QStringLiteral("Fusion")))); }

    // Rows from 1000 up are the program's own metrics. The rows below them check which framework
    // values are replaced, which are kept, and which follow another role.
    void metrics_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("value");
        // The position gives the role: entry 0 is role 1000, entry 7 (36) is role 1007, and the
        // last of the 41 entries (286) is role 1040. A number inserted in the middle moves the
        // roles after it, so new metrics belong at the end.
        const int own[] = {440, 1400, 22, 370, 354, 650, 50, 36, 1,   5,   40, 30, 20, 100,
                           32,  240,  500, 3,  5,   7,   7,  7,  17,  4,   6,  198, 118, 31,
                           54,  200,  200, 6,  17,  4,   14, 6,  16,  3,   16, 279, 286};
        for (int i = 0; i < int(sizeof(own) / sizeof(own[0])); ++i)
            QTest::addRow("%d", 1000 + i) << 1000 + i << own[i];
        QTest::newRow("8 menus have no border") << 8 << 0;
        QTest::newRow("35 scroll-bar extent") << 35 << 17;
        QTest::newRow("36 square handles") << 36 << 0;
        QTest::newRow("0 framework") << 0 << 1;
        // No value of its own is expected: it has to give the same 1 as role 0.
        QTest::newRow("2 follows 0") << 2 << 1;
        QTest::newRow("15 framework") << 15 << 7;
        // The first number past the table. An unknown role gives 0, so this row must move on when
        // a metric is added.
        QTest::newRow("1041 unlisted") << 1041 << 0;
    }
    void metrics()
    {
        QFETCH(int, role);
        QTEST(m_style->metric(role), "value");
    }

    void colors_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("color");
        // A local row type keeps role and colour side by side, since the listed roles have gaps
        // and a position could not stand for the role as it does for the metrics.
        const struct {
            int role;
            QColor color;
        } table[] = {
            {0, Accent},           {1, QColor("#E6E6E6")},    {2, White},
            {3, QColor("#A6A6A6")}, {4, QColor("#A6A6A6")},    {5, QColor("#F4F4F4")},
            {6, QColor("#A6A6A6")}, {7, QColor("#A6A6A6")},    {9, White},
            {10, QColor("#A6A6A6")}, {11, QColor("#808080")},  {12, QColor("#E6E6E6")},
            {18, alpha(QColor("#DDDDDD"), 0.4)},                {19, alpha(QColor("#DDDDDD"), 0.65)},
            {23, QColor("#0047FF")}, {27, White},               {28, QColor("#F4F4F4")},
            {29, QColor("#E2E2E2")}, {30, QColor("#E8837E")},   {32, QColor("#505050")},
            {33, QColor("#FF373A")}, {34, QColor("#F5F5F5")},   {35, QColor("#EDECEC")},
            {1000, QColor("#656565")}, {1001, QColor("#757575")}, {1002, QColor("#F4F4F4")},
            {1003, QColor("#F4F4F4")}, {1004, QColor("#19A170")}, {1005, QColor("#FFE7AD")},
            {1006, QColor("#111111")}, {1007, alpha(Dark, 0.65)}, {1008, QColor("#EFCECE")},
            {1009, QColor("#C75050")}, {1010, QColor("#FFF8DE")}, {1011, QColor("#E28B2E")},
            {1012, QColor("#EEF7E6")}, {1013, QColor("#8CC654")}, {1014, QColor("#C5CCEC")},
            {1015, QColor("#2F49BB")}, {1016, QColor("#D9D7D4")}, {1017, QColor("#767063")},
            {1018, QColor("#E6E6E6")}, {1019, White},             {1020, QColor("#FF004F")},
            {1021, Accent},          {1022, QColor("#999999")},   {1023, QColor("#00A2E8")},
            {1024, QColor("#B4B4B4")}, {1025, QColor("#E6E6E6")}, {1026, QColor("#EEEEEE")},
            {1027, QColor("#A7A7A7")}, {1028, Dark},              {1029, QColor("#AAAAAA")},
            {1030, Accent},          {1031, Accent},              {1032, White},
            // Inherited from the framework.
            {8, QColor("#DAD8D5")},  {20, Dark},                  {24, Grey},
            {31, D(QColor("#E2E2E2"))},
        };
        // Names each row by its role number, so a failure tells directly which entry of the table
        // is off.
        for (const auto& row : table)
            QTest::addRow("%d", row.role) << row.role << row.color;
        // An unknown role gives an invalid colour, not black; like the metric row, this one sits
        // just past the last listed role.
        QTest::newRow("1033 unlisted") << 1033 << QColor();
    }
    void colors()
    {
        QFETCH(int, role);
        QFETCH(QColor, color);
        // Compares the colours as text, so a failure prints values that can be read.
        QCOMPARE(name(m_style->color(role)), name(color));
    }

    // A set has eight colours: normal, hover, pressed and disabled, first unchecked and then
    // checked. The rows spell them out where the two halves differ and use three() where they are
    // alike.
    void stateColors_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<StateColors>("expected");
        // The arrow set is derived from this border colour. darker(130) divides the brightness by
        // 1.3, so 226 becomes about 174, while Grey.lighter(120) takes 101 to about 121.
        const QColor border(0xE2, 0xE2, 0xE2);
        const QColor disabledBorder = D(border);
        const QColor c1002(0xF4, 0xF4, 0xF4);
        QTest::newRow("10 arrows") << 10
                                   << eight(border.darker(130), Grey.lighter(120), Grey, disabledBorder, Grey, Grey,
                                            Grey, disabledBorder);
        // Works together with set 1001: the button tables below use 1000 as background and 1001 as
        // text. A checked button thus has a grey background with white text in each state but the
        // disabled one, which has colours of its own.
        QTest::newRow("1000") << 1000
                              << eight(Transparent, alpha(Grey, 0.2), Grey, D(Transparent), Grey, Grey, Grey, D(Grey));
        QTest::newRow("1001") << 1001
                              << eight(Secondary, Dark, White, D(Secondary), White, White, White, D(White));
        // Background and text again form a pair with 1003, used by button type 1008: once checked,
        // the background is the light grey and the text the accent colour.
        QTest::newRow("1002") << 1002
                              << eight(Transparent, alpha(c1002, 0.2), alpha(c1002, 0.9), D(Transparent), c1002,
                                       c1002, c1002, D(c1002));
        QTest::newRow("1003") << 1003 << eight(White, White, Accent, D(White), Accent, Accent, Accent, D(Accent));
        QTest::newRow("1004") << 1004 << eight(Dark, Dark, White, D(Dark), Dark, Dark, White, D(Dark));
        // The framework's sets see the program's colours.
        QTest::newRow("2 accent buttons") << 2 << three(Accent, H(Accent), P(Accent));
        // Just the disabled state differs here, so a set that ignored the state would be caught by
        // the fourth and eighth colours.
        QTest::newRow("8 edit background")
            << 8 << eight(White, White, White, QColor(0xF4, 0xF4, 0xF4), White, White, White, QColor(0xF4, 0xF4, 0xF4));
    }
    void stateColors()
    {
        QFETCH(int, role);
        QFETCH(StateColors, expected);
        QCOMPARE(names(m_style->stateColors(role)), names(expected));
    }

    // Mixes the program's own roles, from 1000 up, with low numbers that belong to the framework,
    // to check that overriding some entries leaves lookups of the others working.
    void sizesMarginsFonts()
    {
        QCOMPARE(m_style->size(1), QSize(100, 42));
        QCOMPARE(m_style->size(1000), QSize(36, 36));
        QCOMPARE(m_style->size(2), QSize(90, 35));
        QCOMPARE(m_style->margins(0), QMargins(8, 0, 0, 0));
        QCOMPARE(m_style->margins(4), QMargins(12, 10, 12, 10));
        QCOMPARE(m_style->margins(5), QMargins(17, 14, 17, 16));
        QCOMPARE(m_style->margins(11), QMargins(11, 4, 11, 4));
        QCOMPARE(m_style->margins(1000), QMargins(11, 11, 11, 11));
        QCOMPARE(m_style->margins(1001), QMargins(6, 10, 6, 10));
        QCOMPARE(m_style->margins(8), QMargins(15, 3, 15, 3));
        QCOMPARE(m_style->fontPointSize(1000), 15.0);
        QCOMPARE(m_style->fontPointSize(1001), 10.5);
        QCOMPARE(m_style->fontPointSize(1002), 15.0);
        QCOMPARE(m_style->fontPointSize(6), 24.0);
        // The pixel sizes match the point sizes above at 96 dots per inch: 15 × 96 / 72 = 20 and
        // 10.5 × 96 / 72 = 14.
        QCOMPARE(m_style->font(WynStyle::Regular, 1000).pixelSize(), 20);
        QCOMPARE(m_style->font(WynStyle::Regular, 1001).pixelSize(), 14);
    }

    void animations()
    {
        const WynAnimationParams toolBar = m_style->animation(1000);
        QCOMPARE(toolBar.forwardEasing, QEasingCurve::OutCubic);
        QCOMPARE(toolBar.forwardDuration, 250);
        QCOMPARE(toolBar.backwardEasing, QEasingCurve::InCubic);
        QCOMPARE(toolBar.backwardDuration, 250);
        // The end points are held as QVariant, so they are converted before they are compared with
        // a number.
        QCOMPARE(toolBar.startValue.toDouble(), 0.0);
        QCOMPARE(toolBar.endValue.toDouble(), 1.0);
        const WynAnimationParams disable = m_style->animation(1001);
        QCOMPARE(disable.forwardDuration, 500);
        QCOMPARE(disable.backwardDuration, 500);
        // Runs downwards, from 1.0 to 0.2, unlike animation 1000, which goes from 0 to 1.
        QCOMPARE(disable.startValue.toDouble(), 1.0);
        QCOMPARE(disable.endValue.toDouble(), 0.2);
        QCOMPARE(m_style->animation(0).endValue.toDouble(), 0.6);
        // A role without an entry gives an animation that reports itself as invalid, so callers
        // can ask before they use it.
        QVERIFY(!m_style->animation(1002).isValid());
    }

    void menuSheetUsesTheProgramColours()
    {
        const QString sheet = m_style->menuStyleSheet(35);
        // Looks for pieces of the sheet with their exact spacing, so reformatting the sheet breaks
        // the test as well as a wrong colour does. The colours are in lower case, as
        // QColor::name() writes them.
        QVERIFY(sheet.contains(QLatin1String("border: 1px solid #a6a6a6;")));
        QVERIFY(sheet.contains(QLatin1String("QMenu::item:disabled {    color: #e6e6e6;}")));
        QVERIFY(sheet.contains(QLatin1String("margin-bottom: 2px;    background: #e6e6e6;}")));
    }

    // One row for each button type under test, with the whole look it must have after
    // createButton(). The widget types in these tests share one run of numbers: 1011, 1015 and
    // 1016 are used for labels, and 1002, 1003, 1018 and 1026 for line edits.
    void buttonTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<StateColors>("background");
        QTest::addColumn<StateColors>("text");
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("keepChecked");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QString>("icon");

        // Handed to createButton() for each row, so the icon column shows what a type does with
        // it: keep it, put its own in its place, or drop it. buttonTypes() repeats this path, and
        // the two must stay the same.
        const QString given = QStringLiteral(":/svg/bookmark-11.svg");
        const QColor titleText(0x22, 0x22, 0x22);
        const QColor gray(Qt::darkGray);
        // Shared by the minimise, maximise and restore buttons; the close button has a background
        // set of its own with red for hover and pressed.
        const StateColors titleBackground = three(Transparent, alpha(gray, 0.15), alpha(gray, 0.1));
        const QMargins none(0, 0, 0, 0);
        // Spelled out again and not asked from the style, so these rows check the colours as well
        // as the choice of set.
        const StateColors set1000 =
            eight(Transparent, alpha(Grey, 0.2), Grey, D(Transparent), Grey, Grey, Grey, D(Grey));
        const StateColors set1001 = eight(Secondary, Dark, White, D(Secondary), White, White, White, D(White));
        // Read from the style, so a row that uses it checks which set the type takes, not the
        // colours in it.
        const StateColors set0 = m_style->stateColors(0);
        const StateColors set5 = m_style->stateColors(5);
        const QColor c7D(0x7D, 0x7D, 0x7D);
        const QColor hoverTab(0xDD, 0xDD, 0xDD);

        // StateColors made from a single colour uses it for the states alike, so the text does not
        // change on hover.
        QTest::newRow("13 minimise") << 13 << titleBackground << StateColors(titleText) << none << 0 << false << false
                                     << true << ":/svg/titlebar-minimize.svg";
        QTest::newRow("14 maximise") << 14 << titleBackground << StateColors(titleText) << none << 0 << false << false
                                     << true << ":/svg/titlebar-maximize.svg";
        QTest::newRow("15 restore") << 15 << titleBackground << StateColors(titleText) << none << 0 << false << false
                                    << true << ":/svg/titlebar-restore.svg";
        // The text, which also tints the icon, turns white on hover and press to stay visible on
        // the red.
        QTest::newRow("16 close") << 16 << three(Transparent, QColor(0xE8, 0x11, 0x23), QColor(0xA9, 0x28, 0x31))
                                  << three(titleText, White, White) << none << 0 << false << false << true
                                  << ":/svg/titlebar-close.svg";
        QTest::newRow("1000") << 1000 << set1000 << set1001 << QMargins(2, 2, 2, 2) << 2 << false << false << true
                              << given;
        // Differs from type 1000 just in being checkable; the same holds for 1007 against 1006.
        QTest::newRow("1001 checkable") << 1001 << set1000 << set1001 << QMargins(2, 2, 2, 2) << 2 << true << false
                                        << true << given;
        QTest::newRow("1005") << 1005 << set1000 << set1001 << QMargins(6, 5, 6, 5) << 2 << true << true << true
                              << given;
        // A default-made StateColors stands for a button that sets no background colours.
        QTest::newRow("1006") << 1006 << StateColors() << set0 << QMargins(3, 3, 3, 3) << 0 << false << false << true
                              << given;
        QTest::newRow("1007 checkable") << 1007 << StateColors() << set0 << QMargins(3, 3, 3, 3) << 0 << true << false
                                        << true << given;
        QTest::newRow("1008") << 1008 << m_style->stateColors(1002) << m_style->stateColors(1003)
                              << QMargins(4, 4, 4, 4) << 0 << true << true << true << given;
        QTest::newRow("1009") << 1009 << three(Transparent, c7D, P(c7D)) << three(White, H(White), P(White)) << none
                              << 0 << false << false << true << given;
        QTest::newRow("1010") << 1010 << set5 << set0 << QMargins(13, 5, 13, 5) << 0 << false << true << true << given;
        QTest::newRow("1012 closes with its own icon")
            << 1012 << StateColors() << three(QColor(0xAA, 0xAA, 0xAA), Accent, P(Accent)) << none << 0 << false
            << false << true << ":/wynui/subcontrols/close-10.svg";
        QTest::newRow("1013") << 1013 << set5 << set0 << QMargins(8, 8, 8, 8) << 0 << false << false << true << given;
        // Hover and pressed are derived from #C93752, a darker red than the normal #FB4567, so
        // neither can be worked out from the normal colour.
        QTest::newRow("1014") << 1014 << three(QColor(0xFB, 0x45, 0x67), H(QColor(0xC9, 0x37, 0x52)),
                                               P(QColor(0xC9, 0x37, 0x52)))
                              << m_style->textColorsFor(m_style->stateColors(1)) << QMargins(15, 3, 15, 3) << 0
                              << false << false << false << given;
        QTest::newRow("1017") << 1017 << set1000 << m_style->stateColors(1004) << QMargins(6, 5, 6, 5) << 2 << false
                              << false << true << given;
        QTest::newRow("1019") << 1019 << three(Transparent, Grey, P(Grey)) << three(Grey, White, White)
                              << QMargins(5, 5, 5, 5) << 0 << false << true << true << given;
        QTest::newRow("1022") << 1022 << three(Transparent, H(Grey), P(Grey)) << three(Dark, Light, Light)
                              << QMargins(8, 2, 8, 2) << 0 << true << true << false << given;
        // The tab types drop the icon they are given, hence the empty path, which also makes
        // buttonTypes() expect hasIcon() to be false.
        QTest::newRow("1027 tab") << 1027 << three(Transparent, hoverTab, hoverTab.darker(110)) << StateColors(Dark)
                                  << QMargins(24, 0, 24, 0) << 0 << false << false << false << QString();
        // The states of the current tab are steps down from the accent colour, by factors of 1.1
        // and 1.2, while an ordinary tab has no background until the pointer is over it.
        QTest::newRow("1028 current tab") << 1028 << three(Accent, Accent.darker(110), Accent.darker(120))
                                          << StateColors(Light) << QMargins(24, 0, 24, 0) << 0 << false << false
                                          << false << QString();
        // Unknown to the program: the framework's reset look.
        QTest::newRow("1011 framework only") << 1011 << StateColors() << three(Dark, Dark, Dark)
                                             << none << 0 << false << false << false << given;
    }

    void buttonTypes()
    {
        QFETCH(int, type);
        QFETCH(StateColors, background);
        QFETCH(StateColors, text);
        const QString given = QStringLiteral(":/svg/bookmark-11.svg");
        // createButton() hands over the button, and without a parent nobody else would delete it,
        // so a unique_ptr holds it.
        std::unique_ptr<WynButton> button(m_style->createButton(type, given));
        QCOMPARE(names(button->backgroundColors()), names(background));
        QCOMPARE(names(button->textColors()), names(text));
        QTEST(button->padding(), "padding");
        QTEST(button->borderRadius(), "radius");
        QTEST(button->isCheckable(), "checkable");
        QTEST(button->keepChecked(), "keepChecked");
        QTEST(button->isIconColorized(), "tinted");
        QFETCH(QString, icon);
        // The path alone does not prove that the icon exists, since a path can be set for a
        // resource that is not linked in. The check of hasIcon() below covers that.
        QCOMPARE(button->icon().path(), icon);
        // The program's icons are linked in with the theme.
        QCOMPARE(button->hasIcon(), !icon.isEmpty());
    }

    // Covers what the table of looks leaves out: sizes, size policies, spacing, icon position and
    // the font used for painting.
    void buttonGeometry()
    {
        std::unique_ptr<WynButton> close(m_style->createButton(16));
        // Equal minimum and maximum sizes mean that a layout cannot stretch or squeeze the button.
        QCOMPARE(close->minimumSize(), QSize(45, 29));
        QCOMPARE(close->maximumSize(), QSize(45, 29));
        std::unique_ptr<WynButton> side(m_style->createButton(1008));
        QCOMPARE(side->minimumWidth(), 36);
        QCOMPARE(side->maximumWidth(), 36);
        QCOMPARE(side->maximumHeight(), 36);
        // The width is fixed at 36, but the height has an upper limit of 36 with an expanding
        // policy, so the button takes the height it is offered up to that limit.
        QCOMPARE(side->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        std::unique_ptr<WynButton> tabClose(m_style->createButton(1012));
        QCOMPARE(tabClose->maximumSize(), QSize(16, 16));
        std::unique_ptr<WynButton> welcome(m_style->createButton(1013));
        QCOMPARE(welcome->minimumWidth(), 255);
        // The button has two fonts, the widget's and the painter's. The qualified call picks the
        // painter's; a plain font() would give the one of the widget.
        QCOMPARE(welcome->WynButtonPainter::font().pixelSize(), 18);
        std::unique_ptr<WynButton> action(m_style->createButton(1017));
        // Compared with what the style returns and not with a fixed family name, as the family may
        // depend on the fonts of the machine.
        QCOMPARE(action->WynButtonPainter::font().family(), m_style->font(WynStyle::Light, 3).family());
        QCOMPARE(action->WynButtonPainter::font().pixelSize(), 16);
        QCOMPARE(action->spacingH(), 10);
        std::unique_ptr<WynButton> above(m_style->createButton(1022));
        QCOMPARE(above->iconPosition(), 2);
        QCOMPARE(above->spacingH(), 0);
        std::unique_ptr<WynButton> right(m_style->createButton(1020));
        // Flags and enum values are cast to int so that both sides of QCOMPARE have one type.
        QCOMPARE(int(right->textAlignment()), int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(right->isCheckable());
        std::unique_ptr<WynButton> check(m_style->createButton(1021));
        QCOMPARE(check->minimumHeight(), 23);
        // No icon was given here, so the path must come from the type itself.
        QCOMPARE(check->icon().path(), QStringLiteral(":/wynui/subcontrols/checkbox.svg"));
        std::unique_ptr<WynButton> red(m_style->createButton(1014));
        QCOMPARE(red->minimumHeight(), 37);
        std::unique_ptr<WynButton> list(m_style->createButton(1010));
        QCOMPARE(list->minimumHeight(), 36);
        QCOMPARE(list->spacingH(), 8);
        std::unique_ptr<WynButton> tall(m_style->createButton(1007));
        QCOMPARE(tall->sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
        std::unique_ptr<WynButton> dark(m_style->createButton(1009));
        QCOMPARE(dark->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    }

    void tabButtonFonts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("bold");
        QTest::newRow("1027 regular") << 1027 << false;
        QTest::newRow("1028 bold") << 1028 << true;
        QTest::newRow("1029 bold") << 1029 << true;
    }
    // Polishes a button that already has a font, unlike the other tests, which let createButton()
    // do the work. The family set by the caller must survive, while size and weight are replaced.
    void tabButtonFonts()
    {
        QFETCH(int, type);
        WynButton button;
        // font().family() returns the name that was asked for, so the test does not need this font
        // to be installed.
        QFont own(QStringLiteral("DejaVu Serif"));
        button.setFont(own);
        m_style->polishButton(&button, type);
        QCOMPARE(button.font().family(), own.family());
        QCOMPARE(button.font().pixelSize(), 15);
        QTEST(button.font().bold(), "bold");
        // The painter's font has to follow the widget's, or the button would be measured with one
        // size and painted with another.
        QCOMPARE(button.WynButtonPainter::font().pixelSize(), 15);
        QCOMPARE(button.maximumHeight(), 40);
        QCOMPARE(button.minimumHeight(), 40);
    }

    // The types borrow family and weight from a font role of the style and then set a pixel size
    // of their own, so the family is compared with that role and the size with a number.
    void labelTypes()
    {
        std::unique_ptr<WynLabel> status(m_style->createLabel(1011));
        QCOMPARE(status->font().pixelSize(), 15);
        QCOMPARE(int(status->alignment()), int(Qt::AlignCenter));
        QCOMPARE(status->contentsMargins(), QMargins(9, 0, 9, 0));
        std::unique_ptr<WynLabel> heading(m_style->createLabel(1015));
        QCOMPARE(heading->font().family(), m_style->font(WynStyle::Semibold, 4).family());
        QCOMPARE(heading->font().weight(), m_style->font(WynStyle::Semibold, 4).weight());
        QCOMPARE(heading->font().pixelSize(), 17);
        std::unique_ptr<WynLabel> big(m_style->createLabel(1016));
        QCOMPARE(big->font().family(), m_style->font(WynStyle::Regular, 6).family());
        QCOMPARE(big->font().pixelSize(), 32);
        QCOMPARE(big->color(), White);
        // A number below 1000 must still reach the framework's own label types.
        std::unique_ptr<WynLabel> framework(m_style->createLabel(20));
        QCOMPARE(framework->font().pixelSize(), 15);
    }

    void lineEditTypes()
    {
        // 32767 is the length limit that QLineEdit has by default, so these types are made without
        // a tighter one; the bookmark type further down passes 100 to show that the limit is
        // applied.
        std::unique_ptr<WynLineEdit> search(m_style->createLineEdit(1002, 32767));
        QVERIFY(search->clearButton());
        QCOMPARE(search->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(search->font().pixelSize(), 12);
        search->setText(QStringLiteral("x"));
        // Escape has to empty the field. The key goes straight to the widget, so the window need
        // not be shown.
        QTest::keyClick(search.get(), Qt::Key_Escape);
        QVERIFY(search->text().isEmpty());

        std::unique_ptr<WynLineEdit> underlined(m_style->createLineEdit(1003, 32767));
        QVERIFY(underlined->clearButton());
        // A single line at the bottom; the widths are in the order left, top, right, bottom.
        QCOMPARE(underlined->borderWidths(), QMargins(0, 0, 0, 1));
        // The same four numbers as margins role 11 in sizesMarginsFonts(), written out here, so a
        // change to that role may need both places updated.
        QCOMPARE(underlined->contentPadding(), QMargins(11, 4, 11, 4));

        std::unique_ptr<WynLineEdit> bookmark(m_style->createLineEdit(1018, 100));
        QCOMPARE(bookmark->maxLength(), 100);
        QCOMPARE(bookmark->iconName(), QStringLiteral(":/svg/bookmark-11.svg"));
        QCOMPARE(bookmark->iconAreaWidth(), 17);
        QCOMPARE(bookmark->contentPadding(), QMargins(-1, 0, 0, 0));
        QCOMPARE(bookmark->font().pixelSize(), 12);

        std::unique_ptr<WynLineEdit> code(m_style->createLineEdit(1026, 32767));
        QCOMPARE(code->font().pixelSize(), 20);
        // The requested family name stays on the font even where another font is drawn in its
        // place. The weight is therefore asked from the substitution table and not fixed here.
        QCOMPARE(code->font().family(), QStringLiteral("Segoe UI Mono"));
        QCOMPARE(code->font().weight(), WynFontSubstitution::weight(QStringLiteral("Segoe UI Mono")));
        QCOMPARE(int(code->alignment()), int(Qt::AlignCenter));
        const QColor border(0x33, 0x33, 0x33);
        // The second half repeats the first, as a line edit's border is not meant to change with a
        // checked state.
        QCOMPARE(names(code->borderColors()), names(eight(border, Qt::black, QColor(0x22, 0x22, 0x22), D(border),
                                                           border, Qt::black, QColor(0x22, 0x22, 0x22), D(border))));
        QCOMPARE(code->textMargins(), QMargins(17, 10, 17, 10));

        // Shows that a framework type still gets through the program's style with its own
        // behaviour, here the hidden input.
        std::unique_ptr<WynLineEdit> framework(m_style->createLineEdit(25, 32767));
        QCOMPARE(framework->echoMode(), QLineEdit::Password);
    }

    // The program restyles the horizontal sliders and leaves the vertical ones with an empty
    // sheet.
    void sliderSheets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("styled");
        QTest::newRow("31 horizontal slider") << 31 << true;
        QTest::newRow("33 horizontal double slider") << 33 << true;
        QTest::newRow("32 vertical") << 32 << false;
        QTest::newRow("34 vertical double") << 34 << false;
    }
    void sliderSheets()
    {
        QFETCH(int, type);
        QFETCH(bool, styled);
        // The sizes depend on each other. The slider is 11 high, and the groove's margins of 4
        // above and below leave a bar 3 thick. The handle is 7 plus a border of 2 on each side,
        // again 11, and its margins of -4 let it reach beyond the bar to the full height. Changing
        // one number means working out the others again.
        const QString expected = QStringLiteral(
            "QSlider:horizontal{    padding: 0px;    height: 11px;}"
            "QSlider::sub-page:horizontal {    margin: 4px 0px;    padding: 0px 0px;    background: #757575;}"
            "QSlider::sub-page:disabled {    background: #757575;}"
            "QSlider::groove:horizontal {    margin: 4px -4px;    padding: 0px 0px;    background: #d7d7d7;}"
            "QSlider::groove:disabled {    background: #d7d7d7;}"
            "QSlider::handle:horizontal {    width: 7px;    height: 7px;    margin: -4px 4px -4px 4px;"
            "    border-radius: 5px;    border: 2px solid #757575;    background: #f4f4f4;}"
            "QSlider::handle:disabled {    border: 2px solid #757575;    background: #f4f4f4;}"
            "QSlider::handle:hover {    background: %1;}"
            "QSlider::handle:pressed {    background: %2;}")
            .arg(H(QColor(0xF4, 0xF4, 0xF4)).name(), P(QColor(0xF4, 0xF4, 0xF4)).name());
        QCOMPARE(m_style->sliderStyleSheet(type), styled ? expected : QString());
        std::unique_ptr<WynSlider> slider(m_style->createSlider(type));
        // Besides the text, checks that createSlider() really puts it on the widget.
        QCOMPARE(slider->styleSheet(), styled ? expected : QString());
    }

    void scrollBarAndProgressSheets()
    {
        const QString sheet = m_style->scrollBarStyleSheet();
        // Compares the start and the end in full and samples the middle. The 17 here is the
        // scroll-bar extent of metric role 35.
        QVERIFY(sheet.startsWith(QLatin1String("QScrollBar {    border: 0px solid red;    background: #f1f1f1;}"
                                               "QScrollBar:horizontal {    height: 17px;    padding: 0px 17px;}"
                                               "QScrollBar:vertical {    width: 17px;    padding: 17px 0px;}")));
        QVERIFY(sheet.contains(QLatin1String("QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal {"
                                             "    width: 17px;}")));
        QVERIFY(sheet.endsWith(QLatin1String("QScrollBar::down-arrow {    image: url(:/_/scroll-arrow-down.png);}")));
        // Four of the six are in the opening rules above and a fifth in the rule for the
        // horizontal line buttons, so the count notices an extent that was left out or filled in
        // elsewhere.
        QCOMPARE(sheet.count(QLatin1String("17px")), 6);
        // A leftover percent sign would mean a placeholder that never got its value.
        QVERIFY(!sheet.contains(QLatin1Char('%')));
        // Called on the class, so no style object is needed. The bar is #e2294c, one step of blue
        // away from the Accent constant, so that constant cannot stand in for the text here.
        QCOMPARE(Style::progressBarStyleSheet(),
                 QStringLiteral("QProgressBar {    background-color: #dbd9d5;    border: none;}"
                                "QProgressBar::chunk {    background-color: #e2294c;}"));
    }

    // instance() must follow the application's current style: nothing while a plain style is set,
    // the program's style once it is installed, and nothing again after it is replaced.
    void instanceIsTheApplicationStyle()
    {
        // m_style exists at this point but was never installed, so creating a Style must not be
        // enough to become the instance.
        QVERIFY(!Style::instance());
        auto* style = new Style(QStyleFactory::create(QStringLiteral("Fusion")));
        // The application takes ownership, so this style must not be deleted here.
        QApplication::setStyle(style);
        QCOMPARE(Style::instance(), style);
        QCOMPARE(WynStyle::instance(), static_cast<WynStyle*>(style));
        // Deletes the style installed above, so the local pointer may not be used after this line.
        // It also leaves a plain style behind for whatever runs next.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(!Style::instance());
    }
};

// Creates the QApplication before the test object, which the widgets, fonts and styles made in
// these tests need.
QTEST_MAIN(TestStyle)
#include "tst_style.moc"
