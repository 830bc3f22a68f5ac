#pragma once
// Keeps the enabled, checked and visible states of the actions in line with the application: the
// current document, its permissions, modified mark, undo stack and page selection, the clipboard
// state of the focused widget, the current tool mode and tool, and the maintenance mode. It keeps no
// state of its own and acts only through the action registry.

#include "core/docwrapperdependent.h"

#include <QObject>

class ActionsEnabler : public QObject, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit ActionsEnabler(QObject* parent = nullptr);
    ~ActionsEnabler() override;

    // Once, after the first pass without a document.
    void init();
    void onClipboardStateChanged();
    void updateSaveActions();
    void updatePagesActions();

protected:
    void onDocWrapperChanged() override;
    void onLockStateChanged(DocSecurity* security) override;
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onCurrentToolChanged(Enums::ToolType type) override;
};
