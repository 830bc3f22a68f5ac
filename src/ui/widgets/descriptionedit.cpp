/*
 * Decides, key by key, whether undo and redo belong to this editor or to the program. Two flags
 * follow the text document's undoAvailable and redoAvailable signals, and event consults them when
 * Qt asks whether the editor claims a shortcut.
 */
#include "ui/widgets/descriptionedit.h"

#include "shared/style.h"

#include <wyndesktopapp/animators/wynstylelookup.h>

#include <QKeyEvent>
#include <QScrollBar>

namespace {

constexpr int DescriptionEditType = 27;

} // namespace

DescriptionEdit::DescriptionEdit(QWidget* parent)
    : WynPlainTextEdit(parent)
{
    WynStyleLookup::theme().polishPlainTextEdit(this, DescriptionEditType);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Without a registered Style the scroll bars keep their default look.
    if (const Style* style = Style::instance()) {
        const QString sheet = style->scrollBarStyleSheet();
        horizontalScrollBar()->setStyleSheet(sheet);
        verticalScrollBar()->setStyleSheet(sheet);
    }
    connect(this, &QPlainTextEdit::undoAvailable, this, [this](bool available) { m_undoAvailable = available; });
    connect(this, &QPlainTextEdit::redoAvailable, this, [this](bool available) { m_redoAvailable = available; });
}

DescriptionEdit::~DescriptionEdit() = default;

bool DescriptionEdit::event(QEvent* event)
{
    // Qt sends ShortcutOverride before it tries shortcuts; accepting it would turn the key into
    // ordinary input for the editor. Returning here keeps the base class from accepting it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Left unaccepted, so that the key goes on to the program's Undo or Redo.
        if ((key->matches(QKeySequence::Undo) && !m_undoAvailable) ||
            (key->matches(QKeySequence::Redo) && !m_redoAvailable)) {
            key->ignore();
            return true;
        }
    }
    return WynPlainTextEdit::event(event);
}
