/*
 * Sends cut, copy and paste to the object that serves the widget with the keyboard focus. On a
 * focus change the provider takes the widget itself if it implements AbstractClipboardAwareObject,
 * or makes a ClipboardAwareQWidgetWrapper for a Qt line, spin or text editor. Such an object
 * stores its three flags through setClipboardState, which announces a change on the one provider
 * instance. The provider does not own focused widgets: their base destructor calls forget, so
 * m_current does not outlive its target.
 */
#include "shared/clipboardprovider.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

QPointer<ClipboardProvider> s_instance;

struct Flags {
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool operator!=(const Flags& o) const { return cut != o.cut || copy != o.copy || paste != o.paste; }
};

// Null counts as all three off, so gaining or losing a target is compared in the same way as a
// change of flags.
Flags flagsOf(const AbstractClipboardAwareObject* object)
{
    if (!object)
        return Flags();
    return Flags{object->canCut(), object->canCopy(), object->canPaste()};
}

QLineEdit* lineEditOf(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit;
    // A spin box is edited through an inner line edit, so commands and selection signals are taken
    // from that child.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// Runs f on the served editor of the widget, in the order of test; nothing for other widgets.
template <class F>
void forEditor(QWidget* widget, F f)
{
    if (QLineEdit* edit = lineEditOf(widget))
        f(edit);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        f(plain);
    else if (auto* text = qobject_cast<QTextEdit*>(widget))
        f(text);
}

} // namespace

AbstractClipboardAwareObject::~AbstractClipboardAwareObject()
{
    // The derived part is already destroyed here. forget compares the pointer and reads the flags,
    // but calls none of the commands.
    if (ClipboardProvider* provider = s_instance.data())
        provider->forget(this);
}

void AbstractClipboardAwareObject::setClipboardState(bool canCut, bool canCopy, bool canPaste)
{
    // Compared before the members are overwritten and announced after it, so listeners read the
    // new flags. An unchanged state stays silent.
    const bool changed = m_canCut != canCut || m_canCopy != canCopy || m_canPaste != canPaste;
    m_canCut = canCut;
    m_canCopy = canCopy;
    m_canPaste = canPaste;
    if (changed && s_instance)
        emit s_instance->stateChanged();
}

ClipboardProvider::ClipboardProvider(QObject* parent) : QObject(parent)
{
    if (!s_instance)
        s_instance = this;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &ClipboardProvider::onClipboardDataChanged);
    if (qApp)
        connect(qApp, &QApplication::focusChanged, this, &ClipboardProvider::onFocusChanged);
}

ClipboardProvider::~ClipboardProvider()
{
    // A current wrapper is a child of the provider and is deleted after this body. With the
    // instance reset by then, its destructor does not call forget on a provider that is half
    // destroyed.
    m_current = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
}

ClipboardProvider* ClipboardProvider::instance()
{
    return s_instance.data();
}

bool ClipboardProvider::canCut() const
{
    return m_current && m_current->canCut();
}

bool ClipboardProvider::canCopy() const
{
    return m_current && m_current->canCopy();
}

bool ClipboardProvider::canPaste() const
{
    return m_current && m_current->canPaste();
}

void ClipboardProvider::cut()
{
    // The test covers a missing target too, so the call below cannot meet a null pointer.
    if (canCut())
        m_current->cut();
}

void ClipboardProvider::copy()
{
    if (canCopy())
        m_current->copy();
}

void ClipboardProvider::paste()
{
    if (canPaste())
        m_current->paste();
}

void ClipboardProvider::onFocusChanged(QWidget* /*old*/, QWidget* now)
{
    // A menu opened over the focused widget works on it: the clipboard stays with that widget,
    // unless the popup's own field takes the keyboard.
    if (now && now->window()->windowType() == Qt::Popup && !dynamic_cast<AbstractClipboardAwareObject*>(now)
        && !ClipboardAwareQWidgetWrapper::serves(now))
        return;
    const Flags before = flagsOf(m_current);
    if (auto* wrapper = dynamic_cast<ClipboardAwareQWidgetWrapper*>(m_current)) {
        // deleteLater keeps the wrapper alive until control returns to the event loop. Detached,
        // it no longer reacts to its editor and cannot announce flags of a target that was left.
        wrapper->detach();
        wrapper->deleteLater();
    }
    m_current = nullptr;

    // A widget's own implementation goes before the wrapper, even when the widget derives from a
    // Qt editor.
    if (auto* aware = dynamic_cast<AbstractClipboardAwareObject*>(now))
        m_current = aware;
    else if (ClipboardAwareQWidgetWrapper::serves(now))
        m_current = new ClipboardAwareQWidgetWrapper(now, this);

    // The new target computes its flags first, since those it stored earlier may be out of date.
    if (m_current)
        m_current->updateClipboardActions();
    // Catches a change that setClipboardState cannot see: going from an editor with only copy on
    // to no target turns copy off, although no object changed its flags.
    if (flagsOf(m_current) != before)
        emit stateChanged();
}

void ClipboardProvider::onClipboardDataChanged()
{
    if (m_current)
        m_current->updateClipboardActions();
}

void ClipboardProvider::forget(AbstractClipboardAwareObject* object)
{
    // A replaced wrapper is deleted later than the switch and arrives here when it is no longer
    // current; it must not clear the new target.
    if (!object || object != m_current)
        return;
    const Flags before = flagsOf(m_current);
    m_current = nullptr;
    // If all three flags were off, losing the target changes none of the provider's answers.
    if (before != Flags())
        emit stateChanged();
}

ClipboardAwareQWidgetWrapper::ClipboardAwareQWidgetWrapper(QWidget* widget, QObject* parent)
    : QObject(parent), m_widget(widget)
{
    if (!widget)
        return;
    // When the widget goes first, the update finds no editor and turns all three flags off.
    connect(widget, &QObject::destroyed, this, &ClipboardAwareQWidgetWrapper::updateClipboardActions);
    // A line edit reports each selection change; the two text editors emit copyAvailable when a
    // selection appears or goes.
    if (QLineEdit* edit = lineEditOf(widget))
        connect(edit, &QLineEdit::selectionChanged, this, &ClipboardAwareQWidgetWrapper::updateClipboardActions);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        connect(plain, &QPlainTextEdit::copyAvailable, this, &ClipboardAwareQWidgetWrapper::updateClipboardActions);
    else if (auto* text = qobject_cast<QTextEdit*>(widget))
        connect(text, &QTextEdit::copyAvailable, this, &ClipboardAwareQWidgetWrapper::updateClipboardActions);
}

void ClipboardAwareQWidgetWrapper::detach()
{
    QWidget* widget = m_widget.data();
    if (!widget)
        return;
    QObject::disconnect(widget, nullptr, this, nullptr);
    // For a spin box the selection signal comes from the inner line edit, which the disconnect
    // above does not reach.
    if (QLineEdit* edit = lineEditOf(widget))
        QObject::disconnect(edit, nullptr, this, nullptr);
}

// False for null as well, because the casts give null; onFocusChanged relies on this when no
// widget has the focus.
bool ClipboardAwareQWidgetWrapper::serves(QWidget* widget)
{
    return lineEditOf(widget) || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
}

void ClipboardAwareQWidgetWrapper::cut()
{
    // The lambda is generic because the three editor classes each have cut but no common base that
    // declares it.
    forEditor(m_widget.data(), [](auto* editor) { editor->cut(); });
}

void ClipboardAwareQWidgetWrapper::copy() const
{
    forEditor(m_widget.data(), [](auto* editor) { editor->copy(); });
}

void ClipboardAwareQWidgetWrapper::paste()
{
    forEditor(m_widget.data(), [](auto* editor) { editor->paste(); });
}

void ClipboardAwareQWidgetWrapper::updateClipboardActions()
{
    bool cut = false;
    bool copy = false;
    bool paste = false;
    QWidget* widget = m_widget.data();
    if (QLineEdit* edit = lineEditOf(widget)) {
        // Cut needs a selection and a writable field, copy only the selection: selected text in a
        // read-only field gives copy without cut.
        const bool selected = edit->hasSelectedText();
        cut = selected && !edit->isReadOnly();
        copy = selected;
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        paste = data && data->hasText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        const bool selected = plain->textCursor().hasSelection();
        cut = selected && !plain->isReadOnly();
        copy = selected;
        paste = plain->canPaste();
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        const bool selected = text->textCursor().hasSelection();
        cut = selected && !text->isReadOnly();
        copy = selected;
        paste = text->canPaste();
    }
    // For any other widget, and after the editor is gone, the three values are still false.
    setClipboardState(cut, copy, paste);
}

QString ClipboardAwareQWidgetWrapper::clipboardContextText() const
{
    QWidget* widget = m_widget.data();
    if (!widget)
        return QStringLiteral("ClipboardAwareQWidgetWrapper{nullptr}");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    QString text;
    // The temporary QDebug is destroyed at the end of the statement, which completes the text
    // before it is returned.
    QDebug(&text).nospace() << widget;
    return text;
}
