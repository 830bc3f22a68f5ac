#pragma once
// The registry of the program's user commands. For now it announces triggered commands and makes
// registered buttons trigger them: there are no shortcuts or enabling rules yet.

#include "shared/enums.h"

#include <QKeySequence>
#include <QObject>
#include <QVariant>

class WynButton;

// The action's key sequence; empty when it has none. For now no action has one.
QKeySequence shortcutForAction(Enums::ActionType actionType);

class ActionsProvider : public QObject {
    Q_OBJECT
public:
    explicit ActionsProvider(QObject* parent = nullptr);
    ~ActionsProvider() override;

    void triggerAction(Enums::ActionType actionType, const QVariant& userData = QVariant());
    // A click triggers the action with the user data; false for a null button. For now the
    // registry keeps no enabled state for it.
    bool registerButton(Enums::ActionType actionType, WynButton* button, const QVariant& userData = QVariant());

signals:
    void triggered(Enums::ActionType actionType, QVariant userData);
};
