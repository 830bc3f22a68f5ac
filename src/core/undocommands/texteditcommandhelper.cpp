#include "texteditcommandhelper.h"

TextEditCommandHelper::TextEditCommandHelper(EditTextType type, unsigned int position, const QString& text)
    : m_type(type), m_position(position), m_text(text)
{
    m_text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

TextEditCommandHelper::~TextEditCommandHelper() = default;

qint64 TextEditCommandHelper::endPosition() const
{
    switch (m_type) {
    case Insert: return qint64(m_position) + m_text.length();
    case RemoveForward: return m_position;
    case RemoveBackward: return qint64(m_position) - m_text.length();
    case RemoveObject: break;
    }
    return -1;
}

bool TextEditCommandHelper::mergeWith(const TextEditCommandHelper& newer)
{
    if (newer.m_type == RemoveObject && (m_type == RemoveForward || m_type == RemoveBackward)) {
        m_objectRemoved = true;
        return true;
    }
    // Nothing follows the removal of the object.
    if (newer.m_type != m_type || m_objectRemoved)
        return false;
    // Only single typed characters join; a blank starts the next word's step.
    if (newer.m_text.length() != 1 || newer.m_text.at(0).isSpace())
        return false;
    const qint64 end = endPosition();
    if (end < 0 || qint64(newer.m_position) != end)
        return false;
    if (m_type == RemoveBackward)
        m_text.prepend(newer.m_text);
    else
        m_text.append(newer.m_text);
    return true;
}

QString TextEditCommandHelper::label(const QString& format) const
{
    return format.arg(singleLineText(m_text), QString::number(m_position));
}

QString TextEditCommandHelper::singleLineText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}
