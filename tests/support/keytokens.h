#pragma once
// Keys written as the text-editing tests write them: a name ("LEFT", "HOME", "BACK", "DEL", "RET",
// "A", ...) with "S+" for Shift and "C+" for Ctrl in front, as in "S+C+LEFT".

#include <wynwin/wynwin.h>

#include <QMap>
#include <QString>

namespace KeyTokens {

// The virtual key of token, 0 for a name it does not know; mods gets the modifiers held.
inline int parse(const QString& token, Qt::KeyboardModifiers* mods)
{
    QString name = token;
    *mods = Qt::NoModifier;
    while (name.size() > 2 && name[1] == QLatin1Char('+')) {
        *mods |= name[0] == QLatin1Char('S') ? Qt::ShiftModifier : Qt::ControlModifier;
        name = name.mid(2);
    }
    static const QMap<QString, int> keys = {{"LEFT", wynwin::VK_LEFT}, {"RIGHT", wynwin::VK_RIGHT}, {"UP", wynwin::VK_UP},
                                            {"DOWN", wynwin::VK_DOWN}, {"HOME", wynwin::VK_HOME},   {"END", wynwin::VK_END},
                                            {"BACK", wynwin::VK_BACK}, {"DEL", wynwin::VK_DELETE},  {"RET", wynwin::VK_RETURN},
                                            {"A", 'A'}};
    return keys.value(name, 0);
}

} // namespace KeyTokens
