#pragma once
// The multi-line editor of an annotation's description. Undo and Redo keys that find nothing to undo
// or redo here are left to the program's own shortcuts, so that they reach the document.

#include <wyndesktopapp/widgets/wynplaintextedit.h>

class DescriptionEdit : public WynPlainTextEdit {
public:
    explicit DescriptionEdit(QWidget* parent = nullptr);
    ~DescriptionEdit() override;

protected:
    bool event(QEvent* event) override;

private:
    bool m_undoAvailable = false;
    bool m_redoAvailable = false;
};
