/*
 * Turns a device label into one number, so that devices can be compared by it. gpuDeviceScore
 * tries family names from top to bottom and the first match returns, so a name must be tested
 * before any shorter name it contains. Outside the Apple branch a family's base usually has the
 * model number added, which numberAfterKeyword reads from the same label. Matching is case
 * sensitive.
 */
#include "session/DeviceScore.h"

#include <limits>

namespace lumivant {

namespace {
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
} // namespace

int numberAfterKeyword(std::string_view text, std::string_view keyword) {
    const std::size_t found = text.find(keyword);
    if (found == std::string_view::npos) {
        return 0;
    }
    // Whatever stands between keyword and digits is skipped, so "RTX" finds 4000 in "RTX A4000" as
    // well as in "RTX 4000".
    std::size_t i = found + keyword.size();
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) {
        ++i;
    }
    // Wider than int: the value is checked after each digit, so the next multiplication by ten
    // still fits.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // A label with an absurd digit run must not overflow the score.
        if (value > std::numeric_limits<int>::max() / 2) {
            return std::numeric_limits<int>::max() / 2;
        }
    }
    return static_cast<int>(value);
}

int gpuDeviceScore(std::string_view label) {
    auto n = [label](std::string_view keyword) { return numberAfterKeyword(label, keyword); };
    if (contains(label, "Apple")) {
        int base = 10000;
        if (contains(label, "M4")) {
            base = 10400;
        } else if (contains(label, "M3")) {
            base = 10300;
        } else if (contains(label, "M2")) {
            base = 10200;
        } else if (contains(label, "M1")) {
            base = 10100;
        }
        // Tiers stay below the 100 between generations: an M1 Ultra gets 10140, still under a
        // plain M2 with 10200.
        int tier = 0;
        if (contains(label, "Ultra")) {
            tier = 40;
        } else if (contains(label, "Max")) {
            tier = 30;
        } else if (contains(label, "Pro")) {
            tier = 20;
        }
        return base + tier;
    }
    if (contains(label, "Titan")) {
        return 9000 + n("Titan");
    }
    // Must come before the plain RTX test, which would catch these labels with the lower base.
    // "Quadro RTX 4000" gives 11000; "Quadro P2000" has no RTX number and gives 7000 + 2000.
    if (contains(label, "Quadro") || contains(label, "RTX A")) {
        return n("RTX") != 0 ? 7000 + n("RTX") : 7000 + n("Quadro");
    }
    if (contains(label, "RTX")) {
        return 6000 + n("RTX");
    }
    // Before GeForce, because "GeForce GTX 1080" holds both names; it gets 5000 + 1080.
    if (contains(label, "GTX")) {
        return 5000 + n("GTX");
    }
    if (contains(label, "GeForce")) {
        return 4000 + n("GeForce");
    }
    if (contains(label, "Radeon RX")) {
        return 6000 + n("RX");
    }
    if (contains(label, "Radeon Pro")) {
        return 5000 + n("Pro");
    }
    if (contains(label, "FirePro")) {
        return 4000 + n("FirePro");
    }
    if (contains(label, "Radeon")) {
        return 3000 + n("Radeon");
    }
    // Tested before the general Iris case, which would score it as an integrated device.
    if (contains(label, "Iris Xe Max")) {
        return 2000;
    }
    if (contains(label, "Intel") || contains(label, "UHD") || contains(label, "Iris")) {
        // "UHD Graphics 630" gives 730; a label with neither number keeps the base of 100.
        return n("UHD") != 0 ? 100 + n("UHD") : 100 + n("Iris");
    }
    return 1;
}

} // namespace lumivant
