#pragma once
// The per-user autostart entry: the desktop file "<config>/autostart/wynpdfeditor.desktop".

#include <QString>

namespace WynAutostart {

QString entryPath();
// The file exists and its [Desktop Entry] is not Hidden=true.
bool isEnabled();
// Writes the entry (name and program), or removes that file only; false when it could not.
bool setEnabled(bool enabled, const QString& applicationName, const QString& programPath);
// A program path as an Exec key wants it: quoted, with ", `, $ and \ escaped, when it has a blank
// or a reserved character.
QString quotedExec(const QString& programPath);

} // namespace WynAutostart
