#pragma once
// Tracks what can be cut, copied and pasted. For now it tracks nothing and never reports a change.

#include <QObject>

class ClipboardProvider : public QObject {
    Q_OBJECT
public:
    explicit ClipboardProvider(QObject* parent = nullptr);
    ~ClipboardProvider() override;

signals:
    void stateChanged();
};
