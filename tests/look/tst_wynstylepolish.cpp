// The theme's widget types: the button reset and looks per type, label sizes, line-edit types,
// the edit-field look shared by spin boxes, date-time and plain text edits, the factories, and the
// font helpers.

#include "looktest.h"
#include "style/wynstyle.h"
#include "widgets/wynanimatedslider.h"
#include "widgets/wynbutton.h"
#include "widgets/wynlabel.h"
#include "widgets/wynlineedit.h"
#include "widgets/wynmenu.h"
#include "widgets/wynplaintextedit.h"
#include "widgets/wynslider.h"
#include "widgets/wynspinbox.h"

#include <QApplication>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

// Creates or polishes widgets through WynStyle and compares their look with the sets and metrics
// the same style reports, so most expectations name a role and only sizes and flags are literals.
// The button table is the core: rows describe colours as short texts, setNamed() turns these into
// state colours, and buttonTypes() compares them with a freshly created button. The other tests
// cover re-polishing, the remaining factories and the font helpers. Created widgets have no
// parent, so each test holds them in a smart pointer.
Q_DECLARE_METATYPE(QMargins)

namespace {

using LookTest::names;
using WynPainting::StateColors;

// Background, text and border colours of a button type, named by the sets the type takes them from.
struct Look {
    QString background; // "set N", "transparent"
    QString text;       // "set N", "for background", "text colour", "dark"
    QString border;     // "set N", "transparent"
};

// An application theme that turns the framed tool button's corners square.
class SquareToolButtons : public WynStyle {
public:
    // Starts from the same Fusion base as the shared style, so the results can differ only through
    // the one changed metric.
    SquareToolButtons() : WynStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // Metric 20 is 2 in the framework and is the corner radius of button type 8. Other roles pass
    // through unchanged.
    int metric(MetricRole role) const override { return role == 20 ? 0 : WynStyle::metric(role); }
};

// Copies of the enum values as plain int, because the table columns are declared as int and the
// streamed type has to match the column exactly.
const int Fixed = QSizePolicy::Fixed;
const int Minimum = QSizePolicy::Minimum;
const int LeftVCenter = int(Qt::AlignLeft | Qt::AlignVCenter);
const int Center = int(Qt::AlignCenter);

} // namespace

class TestWynStylePolish : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and only queried or used to polish widgets, so the order of the tests
    // does not matter. SquareToolButtons is built separately for the one test that needs another
    // metric.
    std::unique_ptr<WynStyle> m_style;

    // Turns a text from the button table into the eight state colours it stands for. The
    // background argument matters only for "for background", where the text is chosen by the
    // brightness of each background state; callers can pass an empty set otherwise.
    StateColors setNamed(const QString& name, const StateColors& background) const
    {
        using WynPainting::disabledColor;
        // The number starts after the four characters of "set ", so "set 12" asks for state set
        // 12. A text that is not a number converts to 0 and would silently mean set 0.
        if (name.startsWith(QLatin1String("set ")))
            return m_style->stateColors(name.mid(4).toInt());
        // The disabled state goes through disabledColor() even for transparent, because the
        // comparison is by exact colour and the widgets' sets are built the same way.
        if (name == QLatin1String("transparent"))
            return StateColors(Qt::transparent, Qt::transparent, Qt::transparent, disabledColor(Qt::transparent));
        if (name == QLatin1String("for background"))
            return m_style->textColorsFor(background);
        // "dark" is always colour role 20, whereas "text colour" follows the theme and would turn
        // light in a dark one. Any text not recognised above ends up here as well, so a typing
        // mistake in a row is compared as the text colour.
        const QColor t = name == QLatin1String("dark") ? m_style->color(20) : m_style->textColor();
        return StateColors(t, t, t, disabledColor(t));
    }

private slots:
    void initTestCase() { m_style.reset(new WynStyle(QStyleFactory::create(QStringLiteral("Fusion")))); }

    void buttonTypes_data()
    {
        // Values are streamed in the order of these columns, fifteen per row, and each must have
        // the declared type. A new column therefore needs a value at the same place in every row.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("border");
        QTest::addColumn<QMargins>("borderWidths");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<QSize>("minimumSize");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("keepChecked");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("hPolicy");
        QTest::addColumn<int>("arrowRole");
        QTest::addColumn<bool>("tinted");

        const QMargins none(0, 0, 0, 0);
        const QMargins ones(1, 1, 1, 1);
        // No minimum in either direction. It is 0 by 0 because that is what a widget reports when
        // no minimum was set.
        const QSize free(0, 0);
        // padding values here are the framework's margins roles 8 to 12.
        QTest::newRow("0 plain") << 0 << "transparent" << "dark" << "transparent" << none << 0 << none << free
                                 << false << false << 7 << Center << Fixed << -1 << false;
        // For these four the type number is also the number of the background set, so type 3 takes
        // set 3, the green one. The text then follows the brightness of that background, and the
        // minimum of 90 by 35 is size role 2.
        for (int type = 1; type <= 4; ++type)
            QTest::addRow("%d filled", type) << type << QString("set %1").arg(type) << "for background"
                                             << "transparent" << none << 0 << QMargins(15, 3, 15, 3)
                                             << QSize(90, 35) << false << false << 7 << Center << Fixed << -1
                                             << false;
        // The only type whose icon is tinted, so the colours of set 0 are meant to reach the icon
        // too.
        QTest::newRow("5 icon button") << 5 << "transparent" << "set 0" << "transparent" << none << 0 << none << free
                                       << false << false << 7 << Center << Fixed << -1 << true;
        // The toggles differ from push buttons in layout as well: content is aligned left, the
        // spacing is 6 instead of 7, and the width may grow beyond the hint.
        QTest::newRow("6 check box") << 6 << "transparent" << "text colour" << "transparent" << none << 0 << none
                                     << free << true << false << 6 << LeftVCenter << Minimum << -1 << false;
        QTest::newRow("7 radio") << 7 << "transparent" << "text colour" << "transparent" << none << 0 << none << free
                                 << true << true << 6 << LeftVCenter << Minimum << -1 << false;
        QTest::newRow("8 tool button") << 8 << "set 5" << "set 7" << "set 6" << ones << 2 << QMargins(6, 3, 6, 3)
                                       << free << false << false << 7 << Center << Fixed << -1 << false;
        // Not checkable, yet keepChecked is on. The two flags are independent, and type 12 below
        // has both.
        QTest::newRow("9 list button") << 9 << "set 12" << "for background" << "transparent" << none << 0
                                       << QMargins(6, 3, 6, 3) << free << false << true << 7 << LeftVCenter
                                       << Minimum << -1 << false;
        // Same look as type 9 plus arrow role 1, the one pointing right. It is also the type that
        // discards its icon, as checked at the end of buttonTypes().
        QTest::newRow("10 list button with arrow") << 10 << "set 12" << "for background" << "transparent" << none << 0
                                                   << QMargins(6, 3, 6, 3) << free << false << true << 7
                                                   << LeftVCenter << Minimum << 1 << false;
        // Has a minimum height of 23 but no minimum width, the same height that line edits and
        // spin boxes get, so they line up in a row.
        QTest::newRow("11 framed combo button") << 11 << "set 8" << "for background" << "set 9" << ones << 0
                                                << QMargins(6, 0, 6, 0) << QSize(0, 23) << false << false << 7
                                                << LeftVCenter << Fixed << 0 << false;
        // Margins 12 grown by metric 21 - metric 8 = 0 in the framework.
        QTest::newRow("12 flat combo button") << 12 << "set 11" << "for background" << "transparent" << none << 0
                                              << QMargins(6, 0, 6, 0) << free << true << true << 7 << LeftVCenter
                                              << Minimum << 0 << false;
        for (int type = 13; type <= 16; ++type)
            QTest::addRow("%d title-bar button", type) << type << "transparent" << "dark" << "transparent" << none << 0
                                                       << none << free << false << false << 7 << Center << Fixed << -1
                                                       << false;
        // A type the style does not know is not an error: the button keeps the values of the
        // reset, which are the same as those of type 0.
        QTest::newRow("40 unknown keeps the reset") << 40 << "transparent" << "dark" << "transparent" << none << 0
                                                    << none << free << false << false << 7 << Center << Fixed << -1
                                                    << false;
    }

    void buttonTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(QString, border);
        QFETCH(int, arrowRole);

        std::unique_ptr<WynButton> button(m_style->createButton(type, QStringLiteral(":/wynui/subcontrols/close-10.svg")));
        // Worked out first because the text colours may depend on it. For type 3 this is set 3,
        // and "for background" then yields the text colours the style picks for set 3. The border
        // never uses that form and is given an empty set.
        const StateColors expectedBackground = setNamed(background, StateColors());
        QCOMPARE(names(button->backgroundColors()), names(expectedBackground));
        QCOMPARE(names(button->textColors()), names(setNamed(text, expectedBackground)));
        QCOMPARE(names(button->borderColors()), names(setNamed(border, StateColors())));
        QTEST(button->borderWidths(), "borderWidths");
        QTEST(button->borderRadius(), "radius");
        QTEST(button->padding(), "padding");
        QTEST(button->minimumSize(), "minimumSize");
        QTEST(button->isCheckable(), "checkable");
        QTEST(button->keepChecked(), "keepChecked");
        QTEST(button->spacingH(), "spacing");
        QTEST(int(button->textAlignment()), "alignment");
        QTEST(int(button->sizePolicy().horizontalPolicy()), "hPolicy");
        // Not in the table because it holds for all types: buttons may stretch sideways, depending
        // on the type, but not in height.
        QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QTEST(button->isIconColorized(), "tinted");
        // -1 in the table means that the type has no arrow. Arrow role 0 is a real role, so 0
        // could not be used for this.
        if (arrowRole < 0) {
            QVERIFY(button->arrow().isNull());
        } else {
            QVERIFY(button->arrow() == m_style->arrow(arrowRole));
            // Type 10 draws its arrow in the text colours, type 11 in state set 10; type 12 keeps the
            // reset's transparent arrow colours, for its user to choose.
            const StateColors arrowColors = type == 10   ? button->textColors()
                                            : type == 11 ? m_style->stateColors(10)
                                                         : setNamed(QStringLiteral("transparent"), StateColors());
            QCOMPARE(names(button->arrowColors()), names(arrowColors));
        }
        // Only type 10 drops the icon it was given.
        QCOMPARE(button->hasIcon(), type != 10);
        if (type == 9 || type == 10) {
            QCOMPARE(button->secondaryTextOpacity(), 0.3);
            QCOMPARE(button->secondaryPlacement(), 1);
        }
    }

    void polishResetsAnEarlierType()
    {
        // A child: a window keeps its cursor attribute when the cursor is unset.
        QWidget parent;
        WynButton button(&parent);
        // Type 12 is used first because it changes much of what the reset has to undo: it is
        // checkable, keeps its checked state, has an arrow and an icon, and is aligned left.
        // Polishing as type 0 must leave no trace of these.
        m_style->polishButton(&button, 12, QStringLiteral(":/wynui/subcontrols/close-10.svg"));
        // The cursor is set by the caller, not by a type. It is removed as well, so a cursor has
        // to be set after polishing, not before.
        button.setCursor(Qt::PointingHandCursor);
        m_style->polishButton(&button, 0);
        QVERIFY(!button.isCheckable());
        QVERIFY(!button.keepChecked());
        QVERIFY(button.arrow().isNull());
        QVERIFY(!button.hasIcon());
        QCOMPARE(button.iconPosition(), 1);
        QCOMPARE(int(button.textAlignment()), Center);
        QVERIFY(!button.testAttribute(Qt::WA_SetCursor));
        QCOMPARE(button.minimumSize(), QSize(0, 0));
    }

    void toggleIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<QString>("shown");
        // Without an icon name, each toggle type falls back to its own framework icon. A given
        // name takes precedence, and the last two rows use the same file to show this for both
        // types.
        QTest::newRow("check box, framework icon") << 6 << QString() << ":/wynui/subcontrols/checkbox.svg";
        QTest::newRow("radio, framework icon") << 7 << QString() << ":/wynui/subcontrols/radio.svg";
        QTest::newRow("check box, own icon") << 6 << ":/wynui/subcontrols/close-10.svg"
                                             << ":/wynui/subcontrols/close-10.svg";
        QTest::newRow("radio, own icon") << 7 << ":/wynui/subcontrols/close-10.svg"
                                         << ":/wynui/subcontrols/close-10.svg";
    }

    void toggleIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, iconName);
        std::unique_ptr<WynButton> button(m_style->createButton(type, iconName));
        QTEST(button->icon().path(), "shown");
    }

    void squareToolButtonHasNoBorder()
    {
        // The radius metric decides about the border too: type 8 has a 1 px border with the
        // framework's radius of 2, and none at all once the radius is 0. An application that
        // squares the corners therefore also loses the frame.
        SquareToolButtons square;
        std::unique_ptr<WynButton> button(square.createButton(8));
        QCOMPARE(button->borderRadius(), 0);
        QCOMPARE(button->borderWidths(), QMargins(0, 0, 0, 0));
    }

    void labelTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("pixelSize"); // -1: unchanged
        QTest::addColumn<bool>("wordWrap");
        QTest::newRow("17") << 17 << 12 << false;
        QTest::newRow("18") << 18 << 14 << false;
        QTest::newRow("19 wraps") << 19 << 14 << true;
        QTest::newRow("20") << 20 << 15 << false;
        QTest::newRow("21 is no label type") << 21 << -1 << false;
    }

    void labelTypes()
    {
        QFETCH(int, type);
        QFETCH(int, pixelSize);
        // An unpolished label gives the size to expect for a type that is not a label type. The
        // default font depends on the system, and QFont reports -1 as the pixel size when the font
        // was set in points, so no literal would do.
        WynLabel plain;
        std::unique_ptr<WynLabel> label(m_style->createLabel(type));
        QCOMPARE(label->font().pixelSize(), pixelSize < 0 ? plain.font().pixelSize() : pixelSize);
        QTEST(label->wordWrap(), "wordWrap");
    }

    void lineEditTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("clearButton");
        QTest::addColumn<bool>("escapeClears");
        QTest::addColumn<int>("echoMode");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("bare");
        QTest::newRow("21 plain") << 21 << false << false << int(QLineEdit::Normal) << false << false;
        QTest::newRow("22 bare") << 22 << false << false << int(QLineEdit::Normal) << false << true;
        QTest::newRow("23 clear button") << 23 << true << false << int(QLineEdit::Normal) << false << false;
        // Clearing with Escape comes on top of the clear button. Type 23 has only the button, so
        // its text has to survive the key.
        QTest::newRow("24 escape clears") << 24 << true << true << int(QLineEdit::Normal) << false << false;
        QTest::newRow("25 password") << 25 << false << false << int(QLineEdit::Password) << false << false;
        // Masked: the field has no focus here.
        QTest::newRow("26 masked unless focused") << 26 << false << false << int(QLineEdit::Password) << true << false;
    }

    void lineEditTypes()
    {
        QFETCH(int, type);
        QFETCH(bool, clearButton);
        QFETCH(bool, escapeClears);
        QFETCH(bool, bare);

        // The second argument is the maximum length. The size, padding and border checks that
        // follow apply to all six types, including the bare one, which keeps its 1 px border
        // widths and hides the border by colour alone.
        std::unique_ptr<WynLineEdit> edit(m_style->createLineEdit(type, 40));
        QCOMPARE(edit->maxLength(), 40);
        QCOMPARE(edit->minimumHeight(), 23);
        QCOMPARE(edit->contentPadding(), QMargins(6, 0, 0, 0));
        QCOMPARE(edit->buttonsSpacing(), 1);
        QCOMPARE(edit->borderWidths(), QMargins(1, 1, 1, 1));
        QCOMPARE(bool(edit->clearButton()), clearButton);
        QTEST(int(edit->echoMode()), "echoMode");
        QTEST(edit->isMaskedWhenUnfocused(), "masked");
        if (bare) {
            // The bare type has no background at all, an invalid colour, while its border is a
            // valid but transparent colour. The two cases are not interchangeable in a comparison.
            QVERIFY(!edit->backgroundColors().color(WynPainting::Normal).isValid());
            QCOMPARE(edit->borderColors().color(WynPainting::Hover), QColor(Qt::transparent));
        } else {
            QCOMPARE(names(edit->backgroundColors()), names(m_style->stateColors(8)));
            QCOMPARE(names(edit->borderColors()), names(m_style->stateColors(9)));
        }
        // The clear button is the theme's icon button.
        if (WynButton* clear = edit->clearButton()) {
            // Whether the button exists was settled above by comparing it with the table, so this
            // block is simply passed over for types without one. Its width is metric 25, which is
            // 22 in the framework.
            QCOMPARE(names(clear->textColors()), names(m_style->stateColors(0)));
            QVERIFY(clear->isIconColorized());
            QCOMPARE(clear->width(), m_style->metric(25));
        }
        edit->setText(QStringLiteral("abc"));
        // The key event is sent straight to the widget, so the edit needs neither to be shown nor
        // to have the focus. The text must be empty afterwards for type 24 and still be "abc" for
        // the others.
        QTest::keyClick(edit.get(), Qt::Key_Escape);
        QCOMPARE(edit->text().isEmpty(), escapeClears);
    }

    void editFields_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("spin box") << "spin";
        QTest::newRow("double spin box") << "double";
        QTest::newRow("date-time edit") << "datetime";
    }

    void editFields()
    {
        QFETCH(QString, kind);
        // The two pointers are views of the same object: one as the Qt widget, which owns it, and
        // one as the painter base that holds the colours. The painter pointer must not be deleted
        // and is valid only as long as the widget.
        std::unique_ptr<QAbstractSpinBox> widget;
        WynSpinBoxPainter* painter = nullptr;
        // Any type: the edit fields have one look.
        if (kind == "spin") {
            auto* box = m_style->createSpinBox(77);
            painter = box;
            widget.reset(box);
        } else if (kind == "double") {
            auto* box = m_style->createDoubleSpinBox(29);
            painter = box;
            widget.reset(box);
        } else {
            auto* box = m_style->createDateTimeEdit(0);
            painter = box;
            widget.reset(box);
        }
        QCOMPARE(names(painter->arrowColors()), names(m_style->stateColors(10)));
        QCOMPARE(names(painter->backgroundColors()), names(m_style->stateColors(8)));
        QCOMPARE(names(painter->borderColors()), names(m_style->stateColors(9)));
        QCOMPARE(painter->borderWidths(), QMargins(1, 1, 1, 1));
        // The text margins are set on the line edit inside the spin box, found as its child,
        // because that is the widget that lays out the text.
        QCOMPARE(widget->findChild<QLineEdit*>()->contentsMargins(), QMargins(6, 0, 6, 0));
        QCOMPARE(widget->minimumHeight(), 23);
    }

    void plainTextEdit()
    {
        // Shares the colours and border of the single-line fields but not their height: no minimum
        // is set, since the 23 px are meant for one line. The padding is 6 on both sides, whereas
        // a line edit has it only on the left.
        std::unique_ptr<WynPlainTextEdit> edit(m_style->createPlainTextEdit(27));
        QCOMPARE(names(edit->backgroundColors()), names(m_style->stateColors(8)));
        QCOMPARE(names(edit->borderColors()), names(m_style->stateColors(9)));
        QCOMPARE(edit->borderWidths(), QMargins(1, 1, 1, 1));
        QCOMPARE(edit->padding(), QMargins(6, 0, 6, 0));
        QCOMPARE(edit->minimumHeight(), 0);
    }

    void sliderOrientation_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("orientation");
        // The vertical type is 32 for integer sliders and 34 for double sliders. Each number is
        // also passed to the other factory, where it has to give a horizontal slider, as does any
        // number that is not a slider type.
        QTest::newRow("31 horizontal") << false << 31 << int(Qt::Horizontal);
        QTest::newRow("32 vertical") << false << 32 << int(Qt::Vertical);
        QTest::newRow("5 horizontal") << false << 5 << int(Qt::Horizontal);
        QTest::newRow("34 is not a slider type") << false << 34 << int(Qt::Horizontal);
        QTest::newRow("double 33 horizontal") << true << 33 << int(Qt::Horizontal);
        QTest::newRow("double 34 vertical") << true << 34 << int(Qt::Vertical);
        QTest::newRow("double 32 horizontal") << true << 32 << int(Qt::Horizontal);
    }

    void sliderOrientation()
    {
        QFETCH(bool, isDouble);
        QFETCH(int, type);
        // Both factories hand the slider to the caller, and both results can be held as a
        // WynSlider, so one body covers the two kinds.
        std::unique_ptr<WynSlider> slider(isDouble ? m_style->createDoubleSlider(type) : m_style->createSlider(type));
        QTEST(int(slider->orientation()), "orientation");
        QCOMPARE(slider->styleSheet(), m_style->sliderStyleSheet(type));
    }

    void animatedSliderTakesItsOrientation()
    {
        // Type 31 gives a horizontal slider in createSlider(). Here the orientation is an argument
        // of its own and the type has no say in it.
        std::unique_ptr<WynAnimatedSlider> slider(m_style->createAnimatedSlider(31, nullptr, Qt::Vertical));
        QCOMPARE(slider->orientation(), Qt::Vertical);
    }

    void menuSheets()
    {
        std::unique_ptr<WynMenu> menu(m_style->createMenu(35));
        QCOMPARE(menu->styleSheet(), m_style->menuStyleSheet(35));
        QVERIFY(!menu->styleSheet().isEmpty());
        // Type 34 has no sheet, and polishing with it must remove the one set by type 35 and not
        // leave the menu as it was.
        m_style->polishMenu(menu.get(), 34);
        QVERIFY(menu->styleSheet().isEmpty());
    }

    void fontSizeGoesToTheButtonPainter()
    {
        WynButton button;
        // A WynButton has two fonts, one from QWidget and one from its painter base, so the calls
        // have to name the class. applyFontSize() changes only the painter's, here to 32 px for
        // the 24 points of role 6, and leaves the widget's font alone.
        const QFont widgetFont = button.QWidget::font();
        m_style->applyFontSize(&button, 6);
        QCOMPARE(button.WynButtonPainter::font().pixelSize(), 32);
        QCOMPARE(button.QWidget::font(), widgetFont);

        QWidget plain;
        // A widget that is not a button gets the size on its own font: role 2 is 11.5 points,
        // which rounds to 15 px. A null widget is accepted and ignored.
        m_style->applyFontSize(&plain, 2);
        QCOMPARE(plain.font().pixelSize(), 15);
        m_style->applyFontSize(nullptr, 2);
    }

    void fontFlags()
    {
        QWidget widget;
        WynStyle::setBold(&widget, true);
        WynStyle::setUnderline(&widget, true);
        QVERIFY(widget.font().bold());
        QVERIFY(widget.font().underline());
        // Each helper changes its own flag only, so the underline set before must still be there
        // once bold is switched off.
        WynStyle::setBold(&widget, false);
        QVERIFY(!widget.font().bold());
        QVERIFY(widget.font().underline());
        WynStyle::setBold(nullptr, true);
        WynStyle::setUnderline(nullptr, true);

        // Sets family, weight, size and italics together and should end with what font() returns
        // for the same arguments. Role 4 is 12.5 points, hence 17 px. The weight is read from the
        // expected font because it depends on which substitute family is installed.
        m_style->applyFont(&widget, WynStyle::Semibold, 4, true);
        const QFont expected = m_style->font(WynStyle::Semibold, 4, true);
        QCOMPARE(widget.font().family(), expected.family());
        QCOMPARE(widget.font().pixelSize(), 17);
        QCOMPARE(widget.font().weight(), expected.weight());
        QVERIFY(widget.font().italic());
    }
};

QTEST_MAIN(TestWynStylePolish)
#include "tst_wynstylepolish.moc"
