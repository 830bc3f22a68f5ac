#pragma once
// One text edit of a text-edit command, and the rule that joins typed characters into word-sized
// undo steps.

#include <QString>

class TextEditCommandHelper {
public:
    enum EditTextType {
        Insert = 0,
        RemoveForward = 1,
        RemoveBackward = 2,
        // The emptied text object itself was deleted.
        RemoveObject = 3,
    };

    // For RemoveBackward, position is the caret before the deletion, just behind the deleted text.
    // A removal with inserted text is a selection typed over: the text put in its place.
    TextEditCommandHelper(EditTextType type, unsigned int position, const QString& text, const QString& inserted = QString());
    virtual ~TextEditCommandHelper();

    EditTextType type() const { return m_type; }
    unsigned int position() const { return m_position; }
    // Line feeds are kept as carriage returns, as the engine's editors write them.
    QString text() const { return m_text; }
    bool isObjectRemoved() const { return m_objectRemoved; }
    // What was typed in place of a removed selection; empty for every other step.
    QString inserted() const { return m_inserted; }
    bool isReplacement() const { return !m_inserted.isEmpty(); }
    // Where the edited text starts: a backward removal ends at its position.
    unsigned int editStart() const;

    // Where the caret stands after the edit; -1 for RemoveObject.
    qint64 endPosition() const;

    // Called on the older step; true when newer was absorbed into it.
    bool mergeWith(const TextEditCommandHelper& newer);

    // The label text: format's %1 is the edited text on one line, %2 the position.
    QString label(const QString& format) const;
    // A replacement's label: %1 the removed text, %2 the position, %3 the inserted text.
    QString replacementLabel(const QString& format) const;
    // Carriage returns as "\r" and line feeds as "\n".
    static QString singleLineText(const QString& text);

private:
    EditTextType m_type;
    unsigned int m_position;
    QString m_text;
    QString m_inserted;
    bool m_objectRemoved = false;
};
