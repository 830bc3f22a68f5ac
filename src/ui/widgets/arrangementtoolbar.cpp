/*
 * Turns button clicks and window-wide shortcuts into requests to move the selected object one
 * place within a counted list. Buttons and shortcuts meet in the same step methods, which change
 * the stored index and emit currentStateChanged with the result. State comes in through setState,
 * which stores index and count and decides which buttons are enabled. The step methods leave the
 * enabled flags alone, so the receiver has to hand the accepted state back through setState.
 */
#include "ui/widgets/arrangementtoolbar.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/widgets/wynbutton.h>

#include <QCoreApplication>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int PlainIconButtonType = 1000;

const QKeySequence BackwardsKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_B);
const QKeySequence ForwardsKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_F);

WynButton* makeButton(const char* iconName, QWidget* parent)
{
    WynButton* button = WynStyleLookup::theme().createButton(PlainIconButtonType, QLatin1String(iconName), parent);
    button->setIconColorized(false);
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    button->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return button;
}

} // namespace

ArrangementToolBar::ArrangementToolBar(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_backwards = makeButton(":/svg/arrange-move-backwards.svg", this);
    m_forwards = makeButton(":/svg/arrange-move-forwards.svg", this);
    layout->addWidget(m_backwards);
    layout->addWidget(m_forwards);

    m_backwardsShortcut = new QShortcut(BackwardsKeys, this);
    m_backwardsShortcut->setContext(Qt::WindowShortcut);
    // The shortcut emits the button's clicked signal directly, without asking whether the button
    // is enabled, so the bounds checks in the step methods have to stand on their own.
    connect(m_backwardsShortcut, &QShortcut::activated, m_backwards, &WynButton::clicked);
    m_forwardsShortcut = new QShortcut(ForwardsKeys, this);
    m_forwardsShortcut->setContext(Qt::WindowShortcut);
    connect(m_forwardsShortcut, &QShortcut::activated, m_forwards, &WynButton::clicked);

    connect(m_backwards, &WynButton::clicked, this, &ArrangementToolBar::stepBackwards);
    connect(m_forwards, &WynButton::clicked, this, &ArrangementToolBar::stepForwards);

    setState(ArrangementStruct());
    translateUi();
}

ArrangementToolBar::~ArrangementToolBar() = default;

void ArrangementToolBar::setState(const ArrangementStruct& state)
{
    m_position = state.index;
    m_count = state.count;
    // The index counts from zero. With index 2 of 3, 2 + 1 < 3 fails and forwards is off, while 2
    // > 0 keeps backwards on; a list of one turns both off.
    m_forwards->setEnabled(m_count > 1 && m_position + 1 < m_count);
    m_backwards->setEnabled(m_count > 1 && m_position > 0);
}

ArrangementStruct ArrangementToolBar::state() const
{
    ArrangementStruct state;
    state.index = m_position;
    state.count = m_count;
    return state;
}

void ArrangementToolBar::translateUi()
{
    // Sets each text anew, so a further call after a language change is enough. The tooltips spell
    // the keys from the same constants that build the shortcuts, in the platform's notation.
    m_forwards->setText(QCoreApplication::translate("MainWindow_ObjectProperties", "Move forwards"));
    m_backwards->setText(QCoreApplication::translate("MainWindow_ObjectProperties", "Move backwards"));
    m_forwards->setToolTip(QCoreApplication::translate("MainWindow_ObjectProperties", "Move selected object forwards") +
                           QStringLiteral(" (%1)").arg(ForwardsKeys.toString(QKeySequence::NativeText)));
    m_backwards->setToolTip(QCoreApplication::translate("MainWindow_ObjectProperties", "Move selected object backwards") +
                            QStringLiteral(" (%1)").arg(BackwardsKeys.toString(QKeySequence::NativeText)));
}

void ArrangementToolBar::stepBackwards()
{
    // The index is unsigned: decrementing 0 would wrap around to 4294967295.
    if (m_position == 0)
        return;
    --m_position;
    emit currentStateChanged(state());
}

void ArrangementToolBar::stepForwards()
{
    // Written without count - 1: with an empty list that would wrap around.
    if (m_position + 1 >= m_count)
        return;
    ++m_position;
    emit currentStateChanged(state());
}
