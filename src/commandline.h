#pragma once
// What the program reads from its command line.

#include <QString>
#include <QStringList>

// Separates the paths of a hand-over message and of the joined command line.
extern const QString PathSeparator;

// The existing PDF paths among the arguments after the program's own, in their order, made absolute
// (the running instance that may receive them has its own working folder) and joined with ":::".
QString collectCommandLinePdfFiles(const QStringList& arguments);
QString collectCommandLinePdfFiles();
// True for "--inst" or "-inst", written exactly so.
bool isInstallerLaunch(const QStringList& arguments);
bool isInstallerLaunch();
