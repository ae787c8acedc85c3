#pragma once
// Version texts such as "1.0.0-beta3": dotted number parts, optionally followed by "-" and a
// pre-release tag whose digits form the beta number.
#include <QString>
#include <QStringList>

namespace lumivant {

struct ParsedVersion {
    QStringList numbers; // the dotted parts before the first "-", empty parts kept
    int beta = -1;       // -1 for a release; the digits after "-" otherwise (0 when none or too large)
};

ParsedVersion parseVersion(const QString& text);

// -1, 0 or 1; missing, empty or non-numeric parts count 0, so "1.0" equals "1.0.0".
int compareVersionNumbers(const QStringList& a, const QStringList& b);

// True when version a is older than version b. With equal numbers a release is never older and
// a beta is older than the release or than a higher beta.
bool compareVersions(const QString& a, const QString& b);

} // namespace lumivant
