#pragma once
// The one registry of the program's user commands. Widgets that start a command are registered
// under its action type and a user-data value (kept on the widget as "_UserDataProp"); their
// enabled, visible and checked states are switched here, and every command reaches the program as
// the one signal triggered. It also holds the key sequences of the commands and installs the
// window shortcuts.

#include "shared/enums.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

#include <functional>

class QLabel;
class QWidget;
class WynButton;

// Empty for a type that has no key.
QKeySequence shortcutForAction(Enums::ActionType actionType);
// The action's keys as menus show them, in the interface's language ("Strg+Q" in German); empty
// without keys.
QString shortcutTextForAction(Enums::ActionType actionType);

class ActionsProvider : public QObject {
    Q_OBJECT
public:
    struct ActionEntry {
        // Not owned; each at most once, in registration order.
        QList<QWidget*> widgets;
        bool visible = true;
    };

    explicit ActionsProvider(QObject* parent = nullptr);
    ~ActionsProvider() override;

    // The application's provider; null before it is made and after it is gone.
    static ActionsProvider* instance();

    // False only for a null widget. The widget takes the state of those registered before it with
    // the same type and user data, and leaves every list when it is destroyed.
    bool registerWidget(Enums::ActionType actionType, QWidget* widget, const QVariant& userData = QVariant());
    // A checkable button triggers when it becomes checked, any other button on click.
    bool registerButton(Enums::ActionType actionType, WynButton* button, const QVariant& userData = QVariant());
    // Any link of the label triggers; the link text is not used.
    bool registerLinkLabel(Enums::ActionType actionType, QLabel* label, const QVariant& userData = QVariant());

    // The first widget with this user data decides; true when there is none.
    bool isEnabled(Enums::ActionType actionType, const QVariant& userData = QVariant()) const;
    bool isVisible(Enums::ActionType actionType) const;
    void setEnabled(Enums::ActionType actionType, bool enabled);
    void setEnabled(Enums::ActionType actionType, const QVariant& userData, bool enabled);
    // Remembered for widgets registered later.
    void setVisible(Enums::ActionType actionType, bool visible);
    // Checkable buttons of the type: checked exactly when their user data equals userData.
    void setChecked(Enums::ActionType actionType, const QVariant& userData);

    // A null userData gives every widget of the type.
    QList<QWidget*> widgets(Enums::ActionType actionType, const QVariant& userData = QVariant()) const;
    QList<QObject*> registeredObjects(Enums::ActionType actionType, const QVariant& userData = QVariant()) const;

    // Dropped while the signals are blocked or while the registrations without user data are disabled.
    void triggerAction(Enums::ActionType actionType, const QVariant& userData = QVariant());
    void asyncTriggerAction(Enums::ActionType actionType, const QVariant& userData = QVariant(), int delay = 0);

    void registerShotcutsForWindow(QWidget* window);
    // Runs when a window shortcut fires, before its action is scheduled. The document side sets it so
    // that the engine's viewer of the current document leaves the same key alone.
    void setShortcutActivatedHandler(std::function<void()> handler);
    // True while keys act on selected pages: the page grid, or the page thumbnails with the focus.
    // One key press can give two window shortcuts (Ctrl+Shift+= is also Ctrl++ on a US keyboard);
    // it then does the page action there and the view action elsewhere.
    void setPagesHaveKeysHandler(std::function<bool()> handler);
    // Of the two actions of one such key press, the one done now.
    Enums::ActionType actionForAmbiguousKey(Enums::ActionType actionType) const;

signals:
    void triggered(Enums::ActionType actionType, QVariant userData);

private slots:
    void onWidgetDestroyed(QObject* object);

private:
    void onShortcutActivated(const QKeySequence& key, Enums::ActionType actionType);
    void onShortcutAmbiguous(const QKeySequence& key, Enums::ActionType actionType);

    QMap<Enums::ActionType, ActionEntry> m_entries;
    std::function<void()> m_shortcutActivatedHandler;
    std::function<bool()> m_pagesHaveKeys;
};
