#pragma once
// The ICC profiles of the attached monitors, read once by the ICC registry at start.
#include <QByteArray>
#include <QList>
#include <QString>

namespace lumivant::platform {

// One monitor with a readable profile.
struct DisplayProfileRecord {
    QString name;     // contains the monitor's QScreen::name
    QByteArray bytes; // the complete ICC profile, 1 … kMaxDisplayProfileBytes bytes
};

inline constexpr qsizetype kMaxDisplayProfileBytes = 19'999'999;

// The attached monitors that carry a profile, in the desktop's monitor order. Safe on any
// thread (no Qt GUI calls); an empty list when there is no display or no profile is set,
// and display conversions then target sRGB.
QList<DisplayProfileRecord> platformDisplayProfiles();

} // namespace lumivant::platform
