#pragma once
// Decides which user commands are enabled. For now it holds no rules: init and the clipboard state
// are accepted and change nothing.

#include <QObject>

class ActionsEnabler : public QObject {
    Q_OBJECT
public:
    explicit ActionsEnabler(QObject* parent = nullptr);
    ~ActionsEnabler() override;

    void init();

public slots:
    void onClipboardStateChanged();
};
