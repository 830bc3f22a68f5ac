#include "shared/actionsprovider.h"

#include "shared/logging.h"

#include <wyndesktopapp/widgets/wynbutton.h>

#include <QLabel>
#include <QDebug>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace {

const char UserDataProp[] = "_UserDataProp";

QPointer<ActionsProvider> theInstance;

// The action travels in the signal and the tool values in user data, which is matched by equality.
template <class T>
void registerActionType(const char* name)
{
    qRegisterMetaType<T>(name);
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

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

} // namespace

QKeySequence shortcutForAction(Enums::ActionType actionType)
{
    switch (actionType) {
    case Enums::File_Create:
        return QKeySequence(QKeySequence::New);
    case Enums::File_Open:
        return QKeySequence(QKeySequence::Open);
    case Enums::File_Save:
        return QKeySequence(QKeySequence::Save);
    case Enums::File_SaveAs:
        return QKeySequence(QKeySequence::SaveAs);
    case Enums::File_Print:
        return QKeySequence(QKeySequence::Print);
    case Enums::File_Quit:
        return QKeySequence(QStringLiteral("Ctrl+Q"), QKeySequence::NativeText);
    case Enums::Edit_Undo:
        return QKeySequence(QKeySequence::Undo);
    case Enums::Edit_Redo:
        return QKeySequence(QKeySequence::Redo);
    case Enums::Edit_Cut:
        return QKeySequence(QKeySequence::Cut);
    case Enums::Edit_Copy:
        return QKeySequence(QKeySequence::Copy);
    case Enums::Edit_Paste:
        return QKeySequence(QKeySequence::Paste);
    case Enums::Edit_Find:
        return QKeySequence(QKeySequence::Find);
    case Enums::Pages_ShowInsertPageDialog:
        return QKeySequence(QStringLiteral("Ctrl+Shift+N"), QKeySequence::NativeText);
    case Enums::Pages_SelectAll:
        return QKeySequence(QKeySequence::SelectAll);
    case Enums::Pages_RemoveSelected:
        return QKeySequence(QKeySequence::Delete);
    case Enums::Pages_RotateSelectedCW:
        return QKeySequence(QStringLiteral("Ctrl+="), QKeySequence::NativeText);
    case Enums::Pages_RotateSelectedCCW:
        return QKeySequence(QStringLiteral("Ctrl+Shift+="), QKeySequence::NativeText);
    case Enums::Tools_EscapeKey:
        return QKeySequence(QKeySequence::Cancel);
    case Enums::Viewer_ZoomIn:
        return QKeySequence(QKeySequence::ZoomIn);
    case Enums::Viewer_ZoomOut:
        return QKeySequence(QKeySequence::ZoomOut);
    case Enums::Viewer_Fullscreen:
        return QKeySequence(QStringLiteral("F11"), QKeySequence::NativeText);
    default:
        return QKeySequence();
    }
}

ActionsProvider::ActionsProvider(QObject* parent)
    : QObject(parent)
{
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
    widget->setEnabled(isEnabled(actionType, userData));
    if (!isVisible(actionType))
        widget->hide();

    auto entry = m_entries.find(actionType);
    if (entry == m_entries.end()) {
        ActionEntry created;
        created.widgets.append(widget);
        m_entries.insert(actionType, created);
    } else if (entry->widgets.contains(widget)) {
        return true;
    } else {
        entry->widgets.append(widget);
    }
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
    if (button->isCheckable()) {
        connect(button, &WynButton::toggled, this, [this, button, actionType](bool checked) {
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
    if (entry == m_entries.constEnd())
        return true;
    for (const QWidget* widget : entry->widgets) {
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
    ActionEntry& entry = m_entries[actionType];
    entry.visible = visible;
    for (QWidget* widget : qAsConst(entry.widgets))
        widget->setVisible(visible);
}

void ActionsProvider::setChecked(Enums::ActionType actionType, const QVariant& userData)
{
    for (QWidget* widget : m_entries.value(actionType).widgets) {
        auto* button = qobject_cast<WynButton*>(widget);
        if (button && button->isCheckable())
            button->setChecked(hasUserData(button, userData));
    }
}

QList<QWidget*> ActionsProvider::widgets(Enums::ActionType actionType, const QVariant& userData) const
{
    const QList<QWidget*> all = m_entries.value(actionType).widgets;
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
    if (signalsBlocked())
        return;
    // Only the registrations without user data can refuse: a tool is started by its user data even
    // when its button is off, so whoever switches tools checks the permissions again.
    if (!isEnabled(actionType, QVariant()))
        return;
    qCInfo(lcActionsProvider) << "Trigger action:" << actionType << ", userData:" << userData;
    setChecked(actionType, userData);
    emit triggered(actionType, userData);
}

void ActionsProvider::asyncTriggerAction(Enums::ActionType actionType, const QVariant& userData, int delay)
{
    if (signalsBlocked())
        return;
    qCDebug(lcActionsProvider) << "Init async trigger action:" << actionType << ", userData:" << userData;
    QTimer::singleShot(delay, this, [this, actionType, userData] { triggerAction(actionType, userData); });
}

void ActionsProvider::registerShotcutsForWindow(QWidget* window)
{
    if (!window)
        return;
    for (const Enums::ActionType actionType : WindowShortcutActions) {
        const QKeySequence key = shortcutForAction(actionType);
        if (key.isEmpty())
            continue;
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key, actionType] { onShortcutActivated(key, actionType); });
    }
}

void ActionsProvider::setShortcutActivatedHandler(std::function<void()> handler)
{
    m_shortcutActivatedHandler = std::move(handler);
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

void ActionsProvider::onWidgetDestroyed(QObject* object)
{
    // Compared as addresses only: the widget part is already gone.
    for (ActionEntry& entry : m_entries) {
        entry.widgets.erase(std::remove_if(entry.widgets.begin(), entry.widgets.end(),
                                           [object](QWidget* widget) { return static_cast<QObject*>(widget) == object; }),
                            entry.widgets.end());
    }
}
