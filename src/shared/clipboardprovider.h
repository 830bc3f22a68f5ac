#pragma once
// Tracks what can be cut, copied and pasted. For now it tracks nothing, answers false for all three
// and never reports a change.

#include <QObject>

class ClipboardProvider : public QObject {
    Q_OBJECT
public:
    explicit ClipboardProvider(QObject* parent = nullptr);
    ~ClipboardProvider() override;

    // What the focused clipboard-aware widget can do; false without one.
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;

signals:
    void stateChanged();
};
