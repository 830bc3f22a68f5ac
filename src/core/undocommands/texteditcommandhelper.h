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
    TextEditCommandHelper(EditTextType type, unsigned int position, const QString& text);
    virtual ~TextEditCommandHelper();

    EditTextType type() const { return m_type; }
    unsigned int position() const { return m_position; }
    // Line feeds are kept as carriage returns, as the engine's editors write them.
    QString text() const { return m_text; }
    bool isObjectRemoved() const { return m_objectRemoved; }

    // Where the caret stands after the edit; -1 for RemoveObject.
    qint64 endPosition() const;

    // Called on the older step; true when newer was absorbed into it.
    bool mergeWith(const TextEditCommandHelper& newer);

    // The label text: format's %1 is the edited text on one line, %2 the position.
    QString label(const QString& format) const;
    // Carriage returns as "\r" and line feeds as "\n".
    static QString singleLineText(const QString& text);

private:
    EditTextType m_type;
    unsigned int m_position;
    QString m_text;
    bool m_objectRemoved = false;
};
