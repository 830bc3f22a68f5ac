/*
 * Keeps the positions and texts of one text edit, works out where it starts and ends, and joins
 * later edits that carry straight on from it. Line breaks are stored as carriage returns, one
 * character for one, so lengths and positions still agree. mergeWith compares the newer edit's
 * position with endPosition and then extends the stored text, which moves the end on for the next
 * edit.
 */
#include "texteditcommandhelper.h"

TextEditCommandHelper::TextEditCommandHelper(EditTextType type, unsigned int position, const QString& text, const QString& inserted)
    : m_type(type), m_position(position), m_text(text)
{
    m_text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (type == RemoveForward || type == RemoveBackward) {
        m_inserted = inserted;
        m_inserted.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    }
}

// A backward removal stores the caret behind the removed text: position 5 with 3 characters starts
// at 2. qMin stops the unsigned subtraction at 0.
unsigned int TextEditCommandHelper::editStart() const
{
    const unsigned length = unsigned(m_text.size());
    return m_type == RemoveBackward ? m_position - qMin(m_position, length) : m_position;
}

TextEditCommandHelper::~TextEditCommandHelper() = default;

// Where the caret stands after the edit: inserting 3 characters at 5 gives 8, removing them
// backward gives 2, and removing them forward leaves 5. Signed, so that -1 can mean no position.
qint64 TextEditCommandHelper::endPosition() const
{
    if (isReplacement())
        return qint64(editStart()) + m_inserted.length();
    switch (m_type) {
    case Insert: return qint64(m_position) + m_text.length();
    case RemoveForward: return m_position;
    case RemoveBackward: return qint64(m_position) - m_text.length();
    case RemoveObject: break;
    }
    return -1;
}

// False leaves this edit unchanged, and the newer one stays a step of its own.
bool TextEditCommandHelper::mergeWith(const TextEditCommandHelper& newer)
{
    if (newer.m_type == RemoveObject && (m_type == RemoveForward || m_type == RemoveBackward)) {
        m_objectRemoved = true;
        return true;
    }
    // Nothing follows the removal of the object; a replacement starts a step of its own.
    if (m_objectRemoved || newer.isReplacement())
        return false;
    // Typing goes on behind the text that replaced a selection.
    if (newer.m_type != (isReplacement() ? Insert : m_type))
        return false;
    // Only single typed characters join; a blank starts the next word's step.
    if (newer.m_text.length() != 1 || newer.m_text.at(0).isSpace())
        return false;
    const qint64 end = endPosition();
    if (end < 0 || qint64(newer.m_position) != end)
        return false;
    // Backspacing runs towards the start, so each newer character goes in front: "c" removed at 3,
    // then "b" at 2, gives "bc", with m_position still 3.
    if (isReplacement())
        m_inserted.append(newer.m_text);
    else if (m_type == RemoveBackward)
        m_text.prepend(newer.m_text);
    else
        m_text.append(newer.m_text);
    return true;
}

QString TextEditCommandHelper::label(const QString& format) const
{
    // Both values go into one arg call, so a "%2" inside the user's text is not taken for a
    // placeholder.
    return format.arg(singleLineText(m_text), QString::number(m_position));
}

QString TextEditCommandHelper::replacementLabel(const QString& format) const
{
    return format.arg(singleLineText(m_text), QString::number(m_position), singleLineText(m_inserted));
}

QString TextEditCommandHelper::singleLineText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}
