/*
 * Answers the framework's numbered theme questions with the program's own values and restyles
 * buttons, labels and line edits to match. Each lookup switches on a role number, returns what the
 * program defines and hands other numbers to WynStyle. The polish methods read those same lookups,
 * so changing a role's value also changes the widgets that use it. They mostly let WynStyle dress
 * the widget with a framework type first and then replace single properties, an order that keeps
 * the program's settings on top. The style sheets are built as text, partly from the same metrics
 * and colour helpers.
 */
#include "style.h"

#include <wyndesktopapp/platform/linux/fontsubstitution.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynlineedit.h>

#include <QApplication>

using WynPainting::StateColors;
using WynPainting::disabledColor;
using WynPainting::hoverShade;
using WynPainting::pressedShade;
using WynPainting::withAlpha;

// Resources of a static library are linked only when something names them.
static void initAppResources()
{
    // The macro declares the resource's initialiser at the point of use, so this function has to
    // stay outside the unnamed namespace below; inside a namespace the name would not match at
    // link time.
    Q_INIT_RESOURCE(app);
}

namespace {

const QColor White(0xFF, 0xFF, 0xFF);

// Normal, hover and pressed of a state colour set, ahead of the checked states it repeats.
StateColors eight(const QColor& n, const QColor& h, const QColor& p, const QColor& d, const QColor& checked,
                  const QColor& checkedDisabled)
{
    // The one checked colour fills three slots, so with such a set a checked button keeps its
    // colour while hovered or pressed. Sets that need those states to differ call the StateColors
    // constructor directly, as roles 10 and 1004 do.
    return StateColors(n, h, p, d, checked, checked, checked, checkedDisabled);
}

} // namespace

Style::Style(QStyle* baseStyle)
    : WynStyle(baseStyle)
{
    // Runs while the object is built, so the compiled-in resources are registered before a polish
    // method of this object can name one of them.
    initAppResources();
}

Style::~Style() = default;

Style* Style::instance()
{
    // Null has two causes, no application object yet or a current style of another class, so
    // callers have to test the result.
    return qApp ? qobject_cast<Style*>(QApplication::style()) : nullptr;
}

// ---- role tables ----

int Style::metric(MetricRole role) const
{
    // The position in the table is the role minus 1000: role 1000 reads 440, role 1038 reads 16
    // and the last entry, 286, belongs to role 1040. Inserting or removing a value in the middle
    // shifts the roles after it, so new values go at the end.
    static const int ownMetrics[] = {
        440, 1400, 22, 370, 354, 650, 50, 36, 1, 5, 40, 30, 20, 100, 32, 240, 500, 3, 5, 7, 7,
        7,   17,   4,  6,   198, 118, 31, 54, 200, 200, 6, 17, 4, 14, 6, 16, 3, 16, 279, 286,
    };
    switch (role) {
    case 8: return 0;   // menus and popup menus have no border
    case 35: return 17; // custom-painted scroll bars
    case 36: return 0;  // square scroll-bar handles
    default: break;
    }
    // The upper bound comes from the size of the table, so appending a value is enough to make its
    // role known. With 41 entries, 1040 is the last role answered here and 1041 goes on to the
    // framework.
    if (role >= 1000 && role < 1000 + int(sizeof(ownMetrics) / sizeof(ownMetrics[0])))
        return ownMetrics[role - 1000];
    return WynStyle::metric(role);
}

// The program's own sizes are multiplied by fontScale() here, so the numbers below are those at
// scale 1. At a scale of 1.2, role 1001 gives 10.5 * 1.2 = 12.6 points.
qreal Style::fontPointSize(FontSizeRole role) const
{
    switch (role) {
    case 1000:
    case 1002: return 15 * fontScale();
    case 1001: return 10.5 * fontScale();
    default: return WynStyle::fontPointSize(role);
    }
}

QSize Style::size(SizeRole role) const
{
    switch (role) {
    case 1: return QSize(100, 42);
    // Read by two button types: 1008 takes its fixed width and greatest height from it, 1010 its
    // least height. A change here resizes both.
    case 1000: return QSize(36, 36);
    default: return WynStyle::size(role);
    }
}

QMargins Style::margins(MarginsRole role) const
{
    // QMargins takes left, top, right, bottom. Role 0 therefore insets the left side alone, and
    // role 5 leaves 16 below against 14 above.
    switch (role) {
    case 0: return QMargins(8, 0, 0, 0);
    case 4: return QMargins(12, 10, 12, 10);
    case 5: return QMargins(17, 14, 17, 16);
    case 11: return QMargins(11, 4, 11, 4);
    case 1000: return QMargins(11, 11, 11, 11);
    case 1001: return QMargins(6, 10, 6, 10);
    default: return WynStyle::margins(role);
    }
}

QColor Style::color(ColorRole role) const
{
    switch (role) {
    case 0: return QColor(0xE2, 0x29, 0x4B);
    case 1: return QColor(0xE6, 0xE6, 0xE6);
    case 2: return White;
    case 3: return QColor(0xA6, 0xA6, 0xA6);
    // Some roles are aliases that call color() again: 4, 6, 7 and 10 follow role 3, 12 follows 1,
    // 1025 follows 1018, and 1021 and 1030 follow 0. Changing the target changes its aliases too.
    // An alias must not lead back to itself, directly or through another, or the call would
    // recurse without end.
    case 4:
    case 6:
    case 7:
    case 10: return color(3);
    case 5: return QColor(0xF4, 0xF4, 0xF4);
    case 9: return White;
    case 11: return QColor(0x80, 0x80, 0x80);
    case 12: return color(1);
    case 18: return withAlpha(QColor(0xDD, 0xDD, 0xDD), 0.4);
    case 19: return withAlpha(QColor(0xDD, 0xDD, 0xDD), 0.65);
    case 23: return QColor(0x00, 0x47, 0xFF);
    case 27: return White;
    case 28: return QColor(0xF4, 0xF4, 0xF4);
    case 29: return QColor(0xE2, 0xE2, 0xE2);
    case 30: return QColor(0xE8, 0x83, 0x7E);
    case 32: return QColor(0x50, 0x50, 0x50);
    case 33: return QColor(0xFF, 0x37, 0x3A);
    case 34: return QColor(0xF5, 0xF5, 0xF5);
    case 35: return QColor(0xED, 0xEC, 0xEC);
    case 1000: return QColor(0x65, 0x65, 0x65);
    case 1001: return QColor(0x75, 0x75, 0x75);
    case 1002:
    case 1003: return QColor(0xF4, 0xF4, 0xF4);
    case 1004: return QColor(0x19, 0xA1, 0x70);
    case 1005: return QColor(0xFF, 0xE7, 0xAD);
    case 1006: return QColor(0x11, 0x11, 0x11);
    // Role 20 has no case in this switch, so this and role 1028 take their colour from WynStyle
    // and change with the framework.
    case 1007: return withAlpha(color(20), 0.65);
    case 1008: return QColor(0xEF, 0xCE, 0xCE);
    case 1009: return QColor(0xC7, 0x50, 0x50);
    case 1010: return QColor(0xFF, 0xF8, 0xDE);
    case 1011: return QColor(0xE2, 0x8B, 0x2E);
    case 1012: return QColor(0xEE, 0xF7, 0xE6);
    case 1013: return QColor(0x8C, 0xC6, 0x54);
    case 1014: return QColor(0xC5, 0xCC, 0xEC);
    case 1015: return QColor(0x2F, 0x49, 0xBB);
    case 1016: return QColor(0xD9, 0xD7, 0xD4);
    case 1017: return QColor(0x76, 0x70, 0x63);
    case 1018: return QColor(0xE6, 0xE6, 0xE6);
    case 1019: return White;
    case 1020: return QColor(0xFF, 0x00, 0x4F);
    case 1021: return color(0);
    case 1022: return QColor(0x99, 0x99, 0x99);
    case 1023: return QColor(0x00, 0xA2, 0xE8);
    case 1024: return QColor(0xB4, 0xB4, 0xB4);
    case 1025: return color(1018);
    case 1026: return QColor(0xEE, 0xEE, 0xEE);
    case 1027: return QColor(0xA7, 0xA7, 0xA7);
    case 1028: return color(20);
    case 1029: return QColor(0xAA, 0xAA, 0xAA);
    case 1030: return color(0);
    // Equal to role 0 but written out, so unlike 1021 and 1030 it stays as it is when role 0
    // changes.
    case 1031: return QColor(0xE2, 0x29, 0x4B);
    case 1032: return White;
    default: return WynStyle::color(role);
    }
}

// The sets are put together from color() on each call, so they hold no colours of their own beyond
// white and transparent. Argument order matters: normal, hover, pressed, disabled, then the same
// four for the checked state.
StateColors Style::stateColors(StateColorsRole role) const
{
    const QColor transparent(Qt::transparent);
    switch (role) {
    case 10: {
        const QColor c24 = color(24);
        // darker(130) divides the brightness by 1.3, which takes role 29 from #E2E2E2 to about
        // #AEAEAE, and lighter(120) multiplies that of role 24 by 1.2. Disabled is role 31 whether
        // checked or not.
        return StateColors(color(29).darker(130), c24.lighter(120), c24, color(31), c24, c24, c24, color(31));
    }
    case 1000: {
        const QColor c24 = color(24);
        return eight(transparent, withAlpha(c24, 0.2), c24, disabledColor(transparent), c24, disabledColor(c24));
    }
    case 1001:
        return eight(color(21), color(20), White, disabledColor(color(21)), White, disabledColor(White));
    case 1002: {
        const QColor c = color(1002);
        return eight(transparent, withAlpha(c, 0.2), withAlpha(c, 0.9), disabledColor(transparent), c,
                     disabledColor(c));
    }
    // Text partner of set 1002 on button type 1008. That background turns nearly white when
    // pressed or checked, so the text changes from white to the accent in the same states; with
    // white text the label would vanish. Change the two sets together.
    case 1003: {
        const QColor accent = color(0);
        return eight(White, White, accent, disabledColor(White), accent, disabledColor(accent));
    }
    // Not made with eight(), because here a checked button still reacts: it keeps role 20 at rest
    // and under hover and turns white while pressed.
    case 1004: {
        const QColor c20 = color(20);
        return StateColors(c20, c20, White, disabledColor(c20), c20, c20, White, disabledColor(c20));
    }
    default: return WynStyle::stateColors(role);
    }
}

// The braces fill WynAnimationParams by position, so the order of the values has to match its
// declaration. Role 1001 is the disable animation of button type 1017.
WynAnimationParams Style::animation(AnimationRole role) const
{
    switch (role) {
    case 1000: return {QEasingCurve::OutCubic, 250, QEasingCurve::InCubic, 250, 0.0, 1.0};
    case 1001: return {QEasingCurve::OutCubic, 500, QEasingCurve::InCubic, 500, 1.0, 0.2};
    default: return WynStyle::animation(role);
    }
}

// ---- widget types ----

// Light-text buttons with an icon on a grey hover: the side-bar toggles and the action buttons.
void Style::polishActionButton(WynButton* button, const QString& iconName, int textSet,
                               QSizePolicy::Policy horizontal) const
{
    // textSet is a stateColors() role: type 1005 passes 1001 and type 1017 passes 1004. The
    // framework's type 0 goes on first, since the setters below are meant to have the last word.
    WynStyle::polishButton(button, 0, iconName);
    button->setBackgroundColors(stateColors(1000));
    button->setTextColors(stateColors(textSet));
    button->setBorderRadius(2);
    button->setPadding(QMargins(6, 5, 6, 5));
    button->setSpacing(10);
    button->setSizePolicy(horizontal, QSizePolicy::Fixed);
    button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The qualified name calls WynButtonPainter's own setFont, without virtual dispatch.
    button->WynButtonPainter::setFont(font(Light, 3));
    button->setIconColorized(true);
}

// The window's own title-bar buttons (13 to 16): minimize, maximize, restore, close.
void Style::polishTitleBarButton(WynButton* button, int type) const
{
    // The order follows the type numbers, because the type is used as the index.
    static const char* const icons[] = {":/svg/titlebar-minimize.svg", ":/svg/titlebar-maximize.svg",
                                        ":/svg/titlebar-restore.svg", ":/svg/titlebar-close.svg"};
    // Type 13 gives index 0 and type 16 gives index 3. Nothing here checks the range; polishButton
    // calls this method for 13 to 16 only, and another number would read outside the array.
    WynStyle::polishButton(button, 0, QString::fromLatin1(icons[type - 13]));
    button->setFixedSize(45, 29);
    button->setIconColorized(true);
    const QColor transparent(Qt::transparent);
    const QColor text(0x22, 0x22, 0x22);
    // Close alone turns red, with its dark glyph going white to stay readable on it. The other
    // three get a faint grey, a little stronger under hover (0.15) than when pressed (0.1), and
    // keep the dark glyph.
    if (type == 16) {
        button->setBackgroundColors(StateColors(transparent, QColor(0xE8, 0x11, 0x23), QColor(0xA9, 0x28, 0x31)));
        button->setTextColors(StateColors(text, White, White));
    } else {
        const QColor gray(Qt::darkGray);
        button->setBackgroundColors(StateColors(transparent, withAlpha(gray, 0.15), withAlpha(gray, 0.1)));
        button->setTextColors(StateColors(text));
    }
}

// Tool and side-bar buttons; false for a type this style leaves to the framework.
bool Style::polishToolButton(WynButton* button, int type, const QString& iconName) const
{
    // A false result has to mean that the button is untouched, since polishButton then offers it
    // to the next method. A new case must therefore return true once it has set anything.
    const QColor transparent(Qt::transparent);
    switch (type) {
    case 1000:
    case 1001:
        WynStyle::polishButton(button, 5, iconName);
        button->setBackgroundColors(stateColors(1000));
        button->setTextColors(stateColors(1001));
        // Types 1000 and 1001 share their look and differ just in whether the button can be
        // checked; 1006 and 1007 form the same kind of pair.
        button->setCheckable(type == 1001);
        button->setBorderRadius(2);
        button->setPadding(QMargins(2, 2, 2, 2));
        return true;
    case 1005:
        polishActionButton(button, iconName, 1001, QSizePolicy::Fixed);
        button->setKeepChecked(true);
        button->setCheckable(true);
        return true;
    case 1006:
    case 1007:
        // No colours are set for this pair, so those of framework type 5 remain.
        WynStyle::polishButton(button, 5, iconName);
        button->setPadding(QMargins(3, 3, 3, 3));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
        button->setCheckable(type == 1007);
        button->setIconColorized(true);
        return true;
    case 1008: {
        WynStyle::polishButton(button, 0, iconName);
        button->setKeepChecked(true);
        button->setCheckable(true);
        button->setBackgroundColors(stateColors(1002));
        button->setTextColors(stateColors(1003));
        button->setPadding(QMargins(4, 4, 4, 4));
        const QSize box = size(1000);
        // The width is held at 36, while the height is merely capped at 36: the Expanding policy
        // lets the button fill a lower bar without growing past a square.
        button->setFixedWidth(box.width());
        button->setMaximumHeight(box.height());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setIconColorized(true);
        return true;
    }
    case 1009: {
        WynStyle::polishButton(button, 0, iconName);
        const QColor hover(0x7D, 0x7D, 0x7D);
        button->setBackgroundColors(StateColors(transparent, hover, pressedShade(hover)));
        button->setTextColors(StateColors(White, hoverShade(White), pressedShade(White)));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setIconColorized(true);
        return true;
    }
    case 1010:
        WynStyle::polishButton(button, 9, iconName);
        button->setSpacing(8);
        button->setPadding(QMargins(13, 5, 13, 5));
        button->setBackgroundColors(stateColors(5));
        button->setTextColors(stateColors(0));
        button->setMinimumHeight(size(1000).height());
        button->setIconColorized(true);
        return true;
    case 1012: {
        // This type brings its own icon, so the caller's iconName is not used.
        WynStyle::polishButton(button, 0, QStringLiteral(":/wynui/subcontrols/close-10.svg"));
        // Role 1038 is 16 in the metric table, which makes the button 16 by 16. Its glyph goes
        // from the grey of role 1029 to the accent, which role 1030 takes from role 0.
        const int side = metric(1038);
        button->setFixedSize(side, side);
        button->setTextColors(StateColors(color(1029), color(1030), pressedShade(color(1030))));
        button->setIconColorized(true);
        return true;
    }
    default:
        return false;
    }
}

// Buttons of panels, dialogs and the toolbar; false for a type this style leaves to the framework.
bool Style::polishPanelButton(WynButton* button, int type, const QString& iconName) const
{
    // Asked after polishToolButton has declined the type, and bound by the same rule: false is
    // returned with the button unchanged.
    const QColor transparent(Qt::transparent);
    const QColor c24 = color(24);
    switch (type) {
    case 1013:
        WynStyle::polishButton(button, 0, iconName);
        button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button->setBackgroundColors(stateColors(5));
        button->setTextColors(stateColors(0));
        button->setSpacing(8);
        button->setPadding(QMargins(8, 8, 8, 8));
        button->WynButtonPainter::setFont(font(Regular, 5));
        button->setIconColorized(true);
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        // Role 1039 is 279, so the button is at least 279 - 24 = 255 wide. The MinimumExpanding
        // policy lets it take more room than that.
        button->setMinimumWidth(metric(1039) - 24);
        return true;
    case 1014: {
        WynStyle::polishButton(button, 1, iconName);
        // Hover and pressed are shaded from this darker red, not from the brighter one shown at
        // rest, so a change of the resting colour leaves them as they are.
        const QColor shaded(0xC9, 0x37, 0x52);
        button->setBackgroundColors(StateColors(QColor(0xFB, 0x45, 0x67), hoverShade(shaded), pressedShade(shaded)));
        button->WynButtonPainter::setFont(font(Regular, 5));
        button->setMinimumHeight(37);
        return true;
    }
    case 1017:
        // Differs from the side-bar toggle, type 1005, in its text set and in a Maximum width
        // policy, which lets the button shrink below its size hint where Fixed would not.
        polishActionButton(button, iconName, 1004, QSizePolicy::Maximum);
        button->setDisableAnimation(animation(1001));
        return true;
    case 1019:
        WynStyle::polishButton(button, 0, iconName);
        button->setBackgroundColors(StateColors(transparent, c24, pressedShade(c24)));
        button->setTextColors(StateColors(c24, White, White));
        button->setKeepChecked(true);
        button->setPadding(QMargins(5, 5, 5, 5));
        button->setIconColorized(true);
        return true;
    case 1020:
        WynStyle::polishButton(button, 12, iconName);
        button->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return true;
    case 1021:
        WynStyle::polishButton(button, 6, iconName);
        // Role 23 is below the program's own range and has no case in metric(), so the framework
        // decides this height.
        button->setMinimumHeight(metric(23));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return true;
    case 1022:
        WynStyle::polishButton(button, 0, iconName);
        button->setBackgroundColors(StateColors(transparent, hoverShade(c24), pressedShade(c24)));
        button->setKeepChecked(true);
        button->setCheckable(true);
        button->setTextColors(StateColors(color(20), color(22), color(22)));
        button->setIconPosition(2);
        button->setSpacing(0);
        button->setPadding(QMargins(8, 2, 8, 2));
        return true;
    default:
        return false;
    }
}

// Tab-bar buttons: no framework look underneath, and the widget's own font family.
void Style::polishTabBarButton(WynButton* button, int type) const
{
    button->setPadding(QMargins(24, 0, 24, 0));
    button->setFixedHeight(40);
    // Starts from the font the widget already has and changes just size and weight, so the family
    // is kept. The size is in pixels, so fontPointSize() and its scale have no part in it.
    QFont f = button->font();
    f.setPixelSize(15);
    f.setBold(type != 1027);
    button->setFont(f);
    // Type 1027 is the quiet button, transparent until hovered and in normal weight. Types 1028
    // and 1029 get the same bold look on the accent colour. darker(110) divides brightness by 1.1,
    // so the quiet one's #DDDDDD becomes about #C9C9C9 when pressed.
    if (type == 1027) {
        const QColor hover(0xDD, 0xDD, 0xDD);
        button->setBackgroundColors(StateColors(QColor(Qt::transparent), hover, hover.darker(110)));
        button->setTextColors(StateColors(color(20)));
    } else {
        const QColor accent = color(0);
        button->setBackgroundColors(StateColors(accent, accent.darker(110), accent.darker(120)));
        button->setTextColors(StateColors(color(22)));
    }
}

// Sends the type to the one method that knows it. Tool and panel buttons are tried in turn: 1013,
// for example, is declined by polishToolButton, accepted by polishPanelButton and never reaches
// the plain framework call, which would undo the look. Types that both decline get the framework's
// look. A null button is ignored.
void Style::polishButton(WynButton* button, int type, const QString& iconName) const
{
    if (!button)
        return;
    // This range is tested first because 13 to 16 are framework numbers that the program
    // overrides; left to the end of the chain, they would get the framework's look.
    if (type >= 13 && type <= 16)
        polishTitleBarButton(button, type);
    else if (type >= 1027 && type <= 1029)
        polishTabBarButton(button, type);
    else if (!polishToolButton(button, type, iconName) && !polishPanelButton(button, type, iconName))
        WynStyle::polishButton(button, type, iconName);
}

// Buttons, labels and line edits draw their types from one run of numbers without sharing any:
// labels own 1011, 1015 and 1016, line edits 1002, 1003, 1018 and 1026. A new type should take a
// number that none of the three switches uses.
void Style::polishLabel(WynLabel* label, int type) const
{
    if (!label)
        return;
    switch (type) {
    case 1011:
        applyFontSize(label, 2);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(9, 0, 9, 0);
        return;
    case 1015:
        applyFont(label, Semibold, 4);
        return;
    case 1016:
        applyFont(label, Regular, 6);
        label->setColor(White);
        // Qt keeps negative contents margins at 0, so the large text is not lifted by 4 px.
        label->setContentsMargins(0, -4, 0, 0);
        return;
    default:
        WynStyle::polishLabel(label, type);
        return;
    }
}

// Each case passes maxLength on through the framework's polish, so a new case that skips that call
// would drop the limit. A null edit is ignored.
void Style::polishLineEdit(WynLineEdit* edit, int type, int maxLength) const
{
    if (!edit)
        return;
    switch (type) {
    case 1002:
        WynStyle::polishLineEdit(edit, 24, maxLength);
        // Ignored makes the layout disregard the width hint, so the field takes whatever width is
        // left and cannot force its row wider.
        edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        applyFontSize(edit, 0);
        return;
    case 1003:
        WynStyle::polishLineEdit(edit, 24, maxLength);
        edit->setBorderWidths(0, 0, 0, 1);
        edit->setContentPadding(margins(11));
        return;
    case 1018: {
        WynStyle::polishLineEdit(edit, 21, maxLength);
        applyFontSize(edit, 0);
        edit->setIconName(QStringLiteral(":/svg/bookmark-11.svg"));
        edit->setIconAreaWidth(17);
        // Read back after the framework has polished the edit, so that just the left side is
        // replaced and the other three keep the values in force.
        QMargins padding = edit->contentPadding();
        padding.setLeft(-1);
        edit->setContentPadding(padding);
        return;
    }
    case 1026: {
        WynStyle::polishLineEdit(edit, 21, maxLength);
        QFont f = font(Regular, 1002);
        // One constant serves both the family and the weight lookup, so that the weight is the one
        // meant for this family; change the name here and both follow.
        const QString mono = QStringLiteral("Segoe UI Mono");
        f.setFamily(mono);
        f.setWeight(WynFontSubstitution::weight(mono));
        edit->setFont(f);
        edit->setTextMargins(17, 10, 17, 10);
        const QColor border(0x33, 0x33, 0x33);
        edit->setBorderColors(StateColors(border, QColor(Qt::black), QColor(0x22, 0x22, 0x22), disabledColor(border)));
        edit->setAlignment(Qt::AlignCenter);
        // Tells the layout to ask for the size hint again, since the font and the text margins it
        // depends on have just changed.
        edit->updateGeometry();
        return;
    }
    default:
        WynStyle::polishLineEdit(edit, type, maxLength);
        return;
    }
}

// ---- style sheets ----

QString Style::sliderStyleSheet(int type) const
{
    if (type != 31 && type != 33)
        return WynStyle::sliderStyleSheet(type);
    // The sizes below fit together: 11 px less two 4 px margins leaves a 3 px groove, and the -4
    // px handle margins reach back over the full 11 px. The handle's 7 px plus two 2 px borders
    // also make 11 px, which a 5 px radius rounds off.
    const QColor sub(0x75, 0x75, 0x75);
    const QColor groove(0xD7, 0xD7, 0xD7);
    const QColor handle(0xF4, 0xF4, 0xF4);
    // The arguments fill %1 to %8 in order, each colour followed by its disabled form. name()
    // yields #rrggbb without alpha, so the colours arrive opaque. The pressed rule stands after
    // the hover rule because a pressed handle is usually hovered too, and of equally specific
    // rules the last one wins.
    return QStringLiteral("QSlider:horizontal{    padding: 0px;    height: 11px;}"
                          "QSlider::sub-page:horizontal {    margin: 4px 0px;    padding: 0px 0px;    background: %1;}"
                          "QSlider::sub-page:disabled {    background: %2;}"
                          "QSlider::groove:horizontal {    margin: 4px -4px;    padding: 0px 0px;    background: %3;}"
                          "QSlider::groove:disabled {    background: %4;}"
                          "QSlider::handle:horizontal {    width: 7px;    height: 7px;    margin: -4px 4px -4px 4px;"
                          "    border-radius: 5px;    border: 2px solid %1;    background: %5;}"
                          "QSlider::handle:disabled {    border: 2px solid %2;    background: %6;}"
                          "QSlider::handle:hover {    background: %7;}"
                          "QSlider::handle:pressed {    background: %8;}")
        .arg(sub.name(), disabledColor(sub).name(), groove.name(), disabledColor(groove).name(), handle.name(),
             disabledColor(handle).name(), hoverShade(handle).name(), pressedShade(handle).name());
}

// The single argument replaces each %1, so metric(35), 17 here, sets the bar's thickness, the
// padding at its ends and the length of the arrow buttons. They have to agree, since the padding
// is the room the buttons stand in. With 2 px margins, the handle comes out 17 - 4 = 13 px thick,
// borders included.
QString Style::scrollBarStyleSheet() const
{
    return QStringLiteral(
               "QScrollBar {    border: 0px solid red;    background: #f1f1f1;}"
               "QScrollBar:horizontal {    height: %1px;    padding: 0px %1px;}"
               "QScrollBar:vertical {    width: %1px;    padding: %1px 0px;}"
               "QScrollBar::handle {    border: 1px solid #a8a8a8;    background: #bcbcbc;}"
               "QScrollBar::handle:hover {    border: 1px solid #a8a8a8;    background: #a8a8a8;}"
               "QScrollBar::handle:pressed {    border: 1px solid #727270;    background: #727270;}"
               "QScrollBar::handle:horizontal {    min-width: 20px;    margin: 2px 2px;}"
               "QScrollBar::handle:vertical {    min-height: 20px;    margin: 2px 2px;}"
               "QScrollBar::add-page,QScrollBar::sub-page {    background: transparent;}"
               "QScrollBar::add-line,QScrollBar::sub-line {    border: 0px solid transparent;    background: transparent;}"
               "QScrollBar::add-line:hover,QScrollBar::sub-line:hover {    background: #dddddd;}"
               "QScrollBar::add-line:pressed,QScrollBar::sub-line:pressed {    background: #bcbcbc;}"
               "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal {    width: %1px;}"
               "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical {    height: %1px;}"
               "QScrollBar::sub-line:horizontal {    subcontrol-position: left;}"
               "QScrollBar::left-arrow {    image: url(:/_/scroll-arrow-left.png);}"
               "QScrollBar::right-arrow {    image: url(:/_/scroll-arrow-right.png);}"
               "QScrollBar::up-arrow {    image: url(:/_/scroll-arrow-up.png);}"
               "QScrollBar::down-arrow {    image: url(:/_/scroll-arrow-down.png);}")
        .arg(metric(35));
}

// Static and made of fixed text, so it can be used without a Style object. It reads no roles, and
// a change of the accent in color() does not reach the bar.
QString Style::progressBarStyleSheet()
{
    return QStringLiteral("QProgressBar {    background-color: #dbd9d5;    border: none;}"
                          "QProgressBar::chunk {    background-color: #e2294c;}");
}
