/*
 * Maps each action type to its widgets and leads clicks, activated links and shortcut keys to
 * triggerAction, which tests the enabled state, updates the checkable buttons and emits triggered.
 * Enabled and checked states live in the widgets themselves and are read back from there;
 * visibility is also kept in the map entry. A shortcut takes a longer way: its handler runs first,
 * then a zero-delay timer calls triggerAction. Widgets are not owned, so their destroyed signal
 * has to clear them from the lists before anything walks over them again.
 */
#include "shared/actionsprovider.h"

#include "shared/logging.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QLabel>
#include <QDebug>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const char UserDataProp[] = "_UserDataProp";

// Becomes null by itself when the provider is destroyed, so the destructor has nothing to reset.
QPointer<ActionsProvider> theInstance;

// The action travels in the signal and the tool values in user data, which is matched by equality.
template <class T>
void registerActionType(const char* name)
{
    qRegisterMetaType<T>(name);
    // Without an equals comparator, two QVariants with the same enum value need not compare equal,
    // and hasUserData would miss its widget. The test keeps a second provider from registering the
    // comparator again.
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

// A widget without the property yields an invalid QVariant, which equals QVariant(); a query
// without user data therefore finds the widgets registered without any.
bool hasUserData(const QWidget* widget, const QVariant& userData)
{
    return widget->property(UserDataProp) == userData;
}

// The commands that get a shortcut on the main window. Select-all and delete are left to the page
// list, which installs its own.
const Enums::ActionType WindowShortcutActions[] = {
    Enums::File_Create,
    Enums::File_Open,
    Enums::File_Save,
    Enums::File_SaveAs,
    Enums::File_Print,
    Enums::File_Quit,
    Enums::Edit_Undo,
    Enums::Edit_Redo,
    Enums::Edit_Cut,
    Enums::Edit_Copy,
    Enums::Edit_Paste,
    Enums::Edit_Find,
    Enums::Pages_ShowInsertPageDialog,
    Enums::Pages_RotateSelectedCW,
    Enums::Pages_RotateSelectedCCW,
    Enums::Tools_EscapeKey,
    Enums::Viewer_Fullscreen,
    Enums::Viewer_ZoomIn,
    Enums::Viewer_ZoomOut,
};

// Actions whose keys one key press can give together, the page action first: on a US keyboard
// Ctrl+Shift+= is Ctrl++.
const std::pair<Enums::ActionType, Enums::ActionType> SharedKeyActions[] = {
    {Enums::Pages_RotateSelectedCCW, Enums::Viewer_ZoomIn},
};

} // namespace

QKeySequence shortcutForAction(Enums::ActionType actionType)
{
    // A standard key follows the platform's bindings; a text is read in native form.
    struct Key {
        Enums::ActionType actionType;
        QKeySequence::StandardKey standard;
        // When set, this text decides and the standard key is ignored; null selects the standard
        // key.
        const char* text;
    };
    static const Key keys[] = {
        {Enums::File_Create, QKeySequence::New, nullptr},
        {Enums::File_Open, QKeySequence::Open, nullptr},
        {Enums::File_Save, QKeySequence::Save, nullptr},
        {Enums::File_SaveAs, QKeySequence::SaveAs, nullptr},
        {Enums::File_Print, QKeySequence::Print, nullptr},
        {Enums::File_Quit, QKeySequence::UnknownKey, "Ctrl+Q"},
        {Enums::Edit_Undo, QKeySequence::Undo, nullptr},
        {Enums::Edit_Redo, QKeySequence::Redo, nullptr},
        {Enums::Edit_Cut, QKeySequence::Cut, nullptr},
        {Enums::Edit_Copy, QKeySequence::Copy, nullptr},
        {Enums::Edit_Paste, QKeySequence::Paste, nullptr},
        {Enums::Edit_Find, QKeySequence::Find, nullptr},
        {Enums::Pages_ShowInsertPageDialog, QKeySequence::UnknownKey, "Ctrl+Shift+N"},
        {Enums::Pages_SelectAll, QKeySequence::SelectAll, nullptr},
        {Enums::Pages_RemoveSelected, QKeySequence::Delete, nullptr},
        {Enums::Pages_RotateSelectedCW, QKeySequence::UnknownKey, "Ctrl+="},
        {Enums::Pages_RotateSelectedCCW, QKeySequence::UnknownKey, "Ctrl+Shift+="},
        {Enums::Tools_EscapeKey, QKeySequence::Cancel, nullptr},
        {Enums::Viewer_ZoomIn, QKeySequence::ZoomIn, nullptr},
        {Enums::Viewer_ZoomOut, QKeySequence::ZoomOut, nullptr},
        {Enums::Viewer_Fullscreen, QKeySequence::UnknownKey, "F11"},
    };
    for (const Key& key : keys) {
        if (key.actionType != actionType)
            continue;
        // A sequence built from a standard key holds only the first of the platform's bindings,
        // and is empty if the platform has none.
        return key.text ? QKeySequence(QString::fromLatin1(key.text), QKeySequence::NativeText)
                        : QKeySequence(key.standard);
    }
    return QKeySequence();
}

QString shortcutTextForAction(Enums::ActionType actionType)
{
    return shortcutForAction(actionType).toString(QKeySequence::NativeText);
}

ActionsProvider::ActionsProvider(QObject* parent)
    : QObject(parent)
{
    // The first provider stays the instance. A further one works with its own map, but instance()
    // does not return it.
    if (!theInstance)
        theInstance = this;
    registerActionType<Enums::ActionType>("Enums::ActionType");
    registerActionType<Enums::ToolMode>("Enums::ToolMode");
    registerActionType<Enums::ToolType>("Enums::ToolType");
    registerActionType<Enums::NavBarTab>("Enums::NavBarTab");
}

ActionsProvider::~ActionsProvider() = default;

ActionsProvider* ActionsProvider::instance()
{
    return theInstance.data();
}

bool ActionsProvider::registerWidget(Enums::ActionType actionType, QWidget* widget, const QVariant& userData)
{
    if (!widget)
        return false;
    // An invalid value removes the property, so the widget then matches queries without user data.
    widget->setProperty(UserDataProp, userData);
    // Asked before a new widget joins the list, so the answer comes from earlier registrations.
    // With no match it is true, and the widget is enabled even if its owner had disabled it.
    widget->setEnabled(isEnabled(actionType, userData));
    // Only hiding is applied. For a visible type the widget keeps the state its owner gave it, so
    // registering does not show a widget too early.
    if (!isVisible(actionType))
        widget->hide();

    auto entry = m_entries.find(actionType);
    if (entry == m_entries.end()) {
        ActionEntry created;
        created.widgets.append(widget);
        m_entries.insert(actionType, created);
    } else if (entry->widgets.contains(widget)) {
        // Registering again has refreshed the user data and states above; the place in the list
        // stays the same.
        return true;
    } else {
        entry->widgets.append(widget);
    }
    // One connection is enough for a widget registered under several types, because
    // onWidgetDestroyed goes through all entries.
    connect(widget, &QObject::destroyed, this, &ActionsProvider::onWidgetDestroyed, Qt::UniqueConnection);
    return true;
}

bool ActionsProvider::registerButton(Enums::ActionType actionType, WynButton* button, const QVariant& userData)
{
    if (!button)
        return false;
    // A second registration under the same type must not trigger twice.
    const bool wired = m_entries.value(actionType).widgets.contains(button);
    registerWidget(actionType, button, userData);
    if (wired)
        return true;
    // The choice is made once, at the first registration: a button made checkable afterwards still
    // triggers on click.
    if (button->isCheckable()) {
        connect(button, &WynButton::toggled, this, [this, button, actionType](bool checked) {
            // Unchecking must not start the action, since setChecked unchecks the other buttons of
            // the type while one is being triggered. The user data is read at this moment, so
            // registering the button again with another value takes effect without a new
            // connection.
            if (checked)
                triggerAction(actionType, button->property(UserDataProp));
        });
    } else {
        connect(button, &WynButton::clicked, this,
                [this, button, actionType] { triggerAction(actionType, button->property(UserDataProp)); });
    }
    return true;
}

bool ActionsProvider::registerLinkLabel(Enums::ActionType actionType, QLabel* label, const QVariant& userData)
{
    if (!label)
        return false;
    // Tested before registerWidget adds the label, because afterwards the list would always
    // contain it and the link would never be connected.
    const bool wired = m_entries.value(actionType).widgets.contains(label);
    registerWidget(actionType, label, userData);
    if (!wired) {
        connect(label, &QLabel::linkActivated, this,
                [this, label, actionType] { triggerAction(actionType, label->property(UserDataProp)); });
    }
    return true;
}

bool ActionsProvider::isEnabled(Enums::ActionType actionType, const QVariant& userData) const
{
    const auto entry = m_entries.constFind(actionType);
    // An action without widgets counts as enabled, so one that has only a shortcut can still be
    // triggered.
    if (entry == m_entries.constEnd())
        return true;
    for (const QWidget* widget : entry->widgets) {
        // A widget's isEnabled is also false while one of its parents is disabled, so a button on
        // a disabled panel answers false here.
        if (hasUserData(widget, userData))
            return widget->isEnabled();
    }
    return true;
}

bool ActionsProvider::isVisible(Enums::ActionType actionType) const
{
    const auto entry = m_entries.constFind(actionType);
    return entry == m_entries.constEnd() || entry->visible;
}

void ActionsProvider::setEnabled(Enums::ActionType actionType, bool enabled)
{
    // Only widgets registered by now are switched. For an unknown type value() gives an empty
    // entry, and nothing is remembered for later ones.
    for (QWidget* widget : m_entries.value(actionType).widgets)
        widget->setEnabled(enabled);
}

void ActionsProvider::setEnabled(Enums::ActionType actionType, const QVariant& userData, bool enabled)
{
    for (QWidget* widget : m_entries.value(actionType).widgets) {
        if (hasUserData(widget, userData))
            widget->setEnabled(enabled);
    }
}

void ActionsProvider::setVisible(Enums::ActionType actionType, bool visible)
{
    // Creates the entry for an unknown type, so the flag is there when registerWidget asks
    // isVisible for the type's first widget.
    ActionEntry& entry = m_entries[actionType];
    entry.visible = visible;
    for (QWidget* widget : qAsConst(entry.widgets))
        widget->setVisible(visible);
}

// With three checkable buttons registered under 1, 2 and 3, a userData of 2 checks the second and
// unchecks the other two; a value that none of them holds unchecks all three.
void ActionsProvider::setChecked(Enums::ActionType actionType, const QVariant& userData)
{
    // The loop runs over a copy of the list, so a registration made in reaction to a toggle does
    // not disturb it.
    for (QWidget* widget : m_entries.value(actionType).widgets) {
        auto* button = qobject_cast<WynButton*>(widget);
        if (button && button->isCheckable())
            button->setChecked(hasUserData(button, userData));
    }
}

QList<QWidget*> ActionsProvider::widgets(Enums::ActionType actionType, const QVariant& userData) const
{
    const QList<QWidget*> all = m_entries.value(actionType).widgets;
    // A typed null, such as a QVariant holding a null QString, also counts as no filter here,
    // while isEnabled compares it like any other value.
    if (userData.isNull())
        return all;
    QList<QWidget*> matching;
    for (QWidget* widget : all) {
        if (hasUserData(widget, userData))
            matching.append(widget);
    }
    return matching;
}

QList<QObject*> ActionsProvider::registeredObjects(Enums::ActionType actionType, const QVariant& userData) const
{
    QList<QObject*> objects;
    for (QWidget* widget : widgets(actionType, userData))
        objects.append(widget);
    return objects;
}

void ActionsProvider::triggerAction(Enums::ActionType actionType, const QVariant& userData)
{
    // The signal would be dropped anyway; returning this early also leaves the checked buttons as
    // they are.
    if (signalsBlocked())
        return;
    // Only the registrations without user data can refuse: a tool is started by its user data even
    // when its button is off, so whoever switches tools checks the permissions again.
    if (!isEnabled(actionType, QVariant()))
        return;
    qCInfo(lcActionsProvider) << "Trigger action:" << actionType << ", userData:" << userData;
    // Switched before the signal goes out, so receivers already find the new checked state.
    setChecked(actionType, userData);
    emit triggered(actionType, userData);
}

void ActionsProvider::asyncTriggerAction(Enums::ActionType actionType, const QVariant& userData, int delay)
{
    if (signalsBlocked())
        return;
    qCDebug(lcActionsProvider) << "Init async trigger action:" << actionType << ", userData:" << userData;
    // The enabled state is tested only when the timer fires, so an action disabled in the meantime
    // is dropped. With this as context, a pending call is cancelled when the provider is
    // destroyed.
    QTimer::singleShot(delay, this, [this, actionType, userData] { triggerAction(actionType, userData); });
}

// Call it once per window: a second set of shortcuts with the same keys would make every press
// ambiguous.
void ActionsProvider::registerShotcutsForWindow(QWidget* window)
{
    if (!window)
        return;
    for (const Enums::ActionType actionType : WindowShortcutActions) {
        const QKeySequence key = shortcutForAction(actionType);
        // A standard key without a binding on this platform gets no shortcut.
        if (key.isEmpty())
            continue;
        // The window owns its shortcuts and deletes them. Several windows can each have a set,
        // because a window shortcut fires only in the active window.
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key, actionType] { onShortcutActivated(key, actionType); });
        // Qt emits this signal instead of activated when a press matches several shortcuts;
        // without the connection such a press would do nothing.
        connect(shortcut, &QShortcut::activatedAmbiguously, this,
                [this, key, actionType] { onShortcutAmbiguous(key, actionType); });
    }
}

void ActionsProvider::setShortcutActivatedHandler(std::function<void()> handler)
{
    m_shortcutActivatedHandler = std::move(handler);
}

void ActionsProvider::setPagesHaveKeysHandler(std::function<bool()> handler)
{
    m_pagesHaveKeys = std::move(handler);
}

// Both actions of a pair give the same answer, so it does not matter which shortcut Qt reported.
// For Pages_RotateSelectedCCW or Viewer_ZoomIn the result is the rotation while the handler
// returns true, and the zoom when it returns false or is not set.
Enums::ActionType ActionsProvider::actionForAmbiguousKey(Enums::ActionType actionType) const
{
    for (const auto& shared : SharedKeyActions) {
        if (actionType == shared.first || actionType == shared.second)
            return m_pagesHaveKeys && m_pagesHaveKeys() ? shared.first : shared.second;
    }
    return Enums::Empty_Action;
}

void ActionsProvider::onShortcutAmbiguous(const QKeySequence& key, Enums::ActionType actionType)
{
    // Qt offers such a press to one of the shortcuts, and to the next one at the next press.
    const Enums::ActionType chosen = actionForAmbiguousKey(actionType);
    qCDebug(lcViewerKeyboard) << key << "is also another shortcut's key; chosen:" << chosen;
    // The chosen action goes on like a plain press, with the handler and the delay. An action
    // outside the shared pairs gives Empty_Action and ends here.
    if (chosen != Enums::Empty_Action)
        onShortcutActivated(shortcutForAction(chosen), chosen);
}

void ActionsProvider::onShortcutActivated(const QKeySequence& key, Enums::ActionType actionType)
{
    qDebug() << key << "activated";
    qCDebug(lcViewerKeyboard) << key << "activated for action" << actionType;
    if (m_shortcutActivatedHandler)
        m_shortcutActivatedHandler();
    // The action runs once the key event has been handled.
    asyncTriggerAction(actionType, QVariant(), 0);
}

// An entry stays in the map even when its last widget goes, so the type's visibility is kept for
// widgets registered later.
void ActionsProvider::onWidgetDestroyed(QObject* object)
{
    // Compared as addresses only: the widget part is already gone.
    for (ActionEntry& entry : m_entries) {
        entry.widgets.erase(std::remove_if(entry.widgets.begin(), entry.widgets.end(),
                                           [object](QWidget* widget) { return static_cast<QObject*>(widget) == object; }),
                            entry.widgets.end());
    }
}
