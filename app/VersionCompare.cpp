/*
 * Splits version texts into number parts and a beta number, then orders them by the parts, with
 * the beta number deciding only a tie.
 */
#include "app/VersionCompare.h"

namespace lumivant {

ParsedVersion parseVersion(const QString& text) {
    ParsedVersion parsed;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    parsed.numbers = (dash < 0 ? text : text.left(dash)).split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (dash < 0) {
        return parsed;
    }
    // Digits are joined across whatever separates them: "beta3" gives 3, "beta1.2" gives 12.
    QString digits;
    for (const QChar c : text.mid(dash + 1)) {
        if (c.isDigit()) {
            digits.append(QString::number(c.digitValue()));
        }
    }
    bool ok = false;
    const int beta = digits.toInt(&ok, 10);
    parsed.beta = ok ? beta : 0;
    return parsed;
}

int compareVersionNumbers(const QStringList& a, const QStringList& b) {
    const qsizetype n = std::max(a.size(), b.size());
    // Parts compare as numbers, not text: "1.10" is above "1.9" because 10 > 9.
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        const qlonglong va = i < a.size() ? a[i].toLongLong(&ok, 10) : 0;
        const qlonglong vb = i < b.size() ? b[i].toLongLong(&ok, 10) : 0;
        // A part that is not a number reads 0 (toLongLong gives 0 then).
        if (va != vb) {
            return va < vb ? -1 : 1;
        }
    }
    return 0;
}

bool compareVersions(const QString& a, const QString& b) {
    const ParsedVersion pa = parseVersion(a);
    const ParsedVersion pb = parseVersion(b);
    const int numbers = compareVersionNumbers(pa.numbers, pb.numbers);
    if (numbers != 0) {
        return numbers < 0;
    }
    // A release is settled before the beta numbers are compared, since its -1 would otherwise rank
    // below each beta.
    if (pa.beta == -1) {
        return false;
    }
    return pb.beta == -1 || pb.beta > pa.beta;
}

} // namespace lumivant
