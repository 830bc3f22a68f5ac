#pragma once
// An opaque, stable identifier of this machine: 32 lower-case hexadecimal characters. Only digests of
// it leave the program; the identifier itself is never logged or sent.

#include <QString>
#include <QStringList>

// The first valid id of /etc/machine-id and /var/lib/dbus/machine-id, else one made once and kept in
// <AppDataLocation>/machine-id, else a random id for the run. Worked out once per process.
QString machineIdentifier();

// The same rules over the given sources and keeping file, for tests.
QString machineIdentifierFrom(const QStringList& sources, const QString& keptFile);
