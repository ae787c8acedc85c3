#include "imaging/ExifText.h"

#include <limits>
#include <sstream>

namespace lumivant {

namespace {

// A text stream's default floating-point form: six significant digits, no trailing zeros.
std::string defaultFormatted(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

std::string fNumberText(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return {};
    }
    return "f/" + defaultFormatted(static_cast<double>(numerator) / denominator);
}

std::string exposureTimeText(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0 || numerator == 0) {
        return {};
    }
    if (numerator < denominator) {
        // numerator < denominator rules out the one overflowing quotient, INT32_MIN / -1.
        return "1/" + std::to_string(denominator / numerator);
    }
    return defaultFormatted(static_cast<double>(numerator) / denominator) + "s";
}

std::int32_t focalLengthMillimetres(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0 || (numerator == std::numeric_limits<std::int32_t>::min() && denominator == -1)) {
        return 0;
    }
    return numerator / denominator;
}

} // namespace lumivant
