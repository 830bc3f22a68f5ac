#pragma once
// The registry of the program's user commands. For now it only announces triggered commands: there
// are no registered actions, shortcuts or enabling rules yet.

#include "shared/enums.h"

#include <QObject>
#include <QVariant>

class ActionsProvider : public QObject {
    Q_OBJECT
public:
    explicit ActionsProvider(QObject* parent = nullptr);
    ~ActionsProvider() override;

    void triggerAction(Enums::ActionType actionType, const QVariant& userData = QVariant());

signals:
    void triggered(Enums::ActionType actionType, QVariant userData);
};
