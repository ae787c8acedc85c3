#include "processor/CineonPrintSpace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivant::processor {

namespace {

// Monotone cubic (Fritsch-Carlson) through points at 0, 0.25, 0.5, 0.75 and 1: never overshoots,
// so each cube's grey axis rises steadily between its fixed points.
class GreyCurve {
public:
    explicit GreyCurve(const std::array<double, 5>& y) : y_(y) {
        constexpr double h = 0.25;
        std::array<double, 4> delta{};
        for (int i = 0; i < 4; ++i)
            delta[i] = (y_[i + 1] - y_[i]) / h;
        m_[0] = delta[0];
        m_[4] = delta[3];
        for (int i = 1; i < 4; ++i)
            m_[i] = delta[i - 1] * delta[i] <= 0.0 ? 0.0 : (delta[i - 1] + delta[i]) / 2.0;
        for (int i = 0; i < 4; ++i) {
            if (delta[i] == 0.0) {
                m_[i] = m_[i + 1] = 0.0;
                continue;
            }
            const double a = m_[i] / delta[i];
            const double b = m_[i + 1] / delta[i];
            const double s = a * a + b * b;
            if (s > 9.0) {
                const double t = 3.0 / std::sqrt(s);
                m_[i] = t * a * delta[i];
                m_[i + 1] = t * b * delta[i];
            }
        }
    }

    double value(double x) const { return eval(x, false); }
    double slope(double x) const { return eval(x, true); }

private:
    double eval(double x, bool derivative) const {
        constexpr double h = 0.25;
        x = std::clamp(x, 0.0, 1.0);
        const int i = std::min(3, static_cast<int>(x / h));
        const double t = (x - i * h) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;
        if (derivative) {
            const double d00 = 6 * t2 - 6 * t, d10 = 3 * t2 - 4 * t + 1, d01 = -6 * t2 + 6 * t, d11 = 3 * t2 - 2 * t;
            return (d00 * y_[i] + d10 * h * m_[i] + d01 * y_[i + 1] + d11 * h * m_[i + 1]) / h;
        }
        const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        return h00 * y_[i] + h10 * h * m_[i] + h01 * y_[i + 1] + h11 * h * m_[i + 1];
    }

    std::array<double, 5> y_;
    std::array<double, 5> m_{};
};

// The curve acts on luma; each channel keeps its distance from luma, scaled by the curve's local
// slope (a first-order stand-in for the per-dye curves). Grey stays on the curve exactly, and a
// channel's output depends on all three inputs.
std::shared_ptr<const std::vector<float>> make_table(const std::array<double, 5>& grey) {
    const GreyCurve curve(grey);
    constexpr std::uint32_t n = cineon_lut_size;
    auto table = std::make_shared<std::vector<float>>(std::size_t{n} * n * n * 4);
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                const double rgb[3] = {r / double(n - 1), g / double(n - 1), b / double(n - 1)};
                const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
                const double base = curve.value(luma);
                const double gain = std::clamp(curve.slope(luma), 0.35, 2.5);
                float* cell = table->data() + ((std::size_t{b} * n + g) * n + r) * 4;
                for (int c = 0; c < 3; ++c)
                    cell[c] = static_cast<float>(std::clamp(base + gain * (rgb[c] - luma), 0.0, 1.0));
                cell[3] = 1.0f;
            }
    return table;
}

LutParameters descriptor(std::shared_ptr<const std::vector<float>> table) {
    LutParameters lut;
    lut.enabled = 1;
    lut.size = cineon_lut_size;
    lut.channels = 4;
    lut.data = std::move(table);
    return lut;
}

} // namespace

const ColorSpace& cineon_print_space() {
    static const ColorSpace space = [] {
        ColorSpace s;
        s.type = 0;
        s.expandable = 0;
        s.transform_func.is_identity = 1;
        s.transform_lut.is_identity = 0;
        s.transform_lut.forward = descriptor(make_table(cineon_forward_grey));
        s.transform_lut.inverse = descriptor(make_table(cineon_inverse_grey));
        s.id = "cineon_print_log";
        s.name = "Cineon Film Log";
        return s;
    }();
    return space;
}

} // namespace lumivant::processor
