#pragma once
// Installed stand-ins for the font families the look names ("Segoe UI" and its weights, the
// monospaced families). The first installed candidate of a row wins.

#include <QString>
#include <QVector>

namespace WynFontSubstitution {

struct Candidate {
    QString family;
    int weight; // QFont::Weight
};

struct Row {
    QString family;
    QVector<Candidate> candidates;
};

const QVector<Row>& table();

// Registers every row with QFont::insertSubstitutions, so that a QFont of a named family finds a face.
void install();
// install() once per process.
void ensureInstalled();

// The first installed candidate of the family; the family itself when it is installed; empty when
// neither is (or the family is not in the table).
QString installedFamily(const QString& family);
// The weight a QFont of the family needs, since a substitute family cannot carry "Light" or
// "Semibold" in its name: the first installed candidate's weight, else QFont::Normal.
int weight(const QString& family);

} // namespace WynFontSubstitution
