/*
 * Samples two grey curves into four-channel lookup cubes the first time the colour space is asked
 * for, then hands out that same object on later calls. GreyCurve turns five grey-axis points into
 * a smooth curve with a slope, fill_blue_plane uses both to write one blue slice of a cube, and
 * make_tables spreads the slices of both cubes over parallel work. The finished cubes are then
 * attached to the colour space as its forward and inverse tables.
 */
#include "processor/CineonPrintSpace.h"

#include "app/ParallelLoop.h"

#include <algorithm>
#include <cmath>
#include <memory>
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
        // An interior tangent is the mean of the two neighbouring secants, or zero where they
        // change sign or one is flat. For the forward points the secants around 0.25 are 0.4872
        // and 1.3488, which gives 0.918.
        for (int i = 1; i < 4; ++i)
            m_[i] = delta[i - 1] * delta[i] <= 0.0 ? 0.0 : (delta[i - 1] + delta[i]) / 2.0;
        for (int i = 0; i < 4; ++i) {
            // A flat segment stays flat only with both tangents at zero, and leaving here also
            // avoids the divisions by delta below.
            if (delta[i] == 0.0) {
                m_[i] = m_[i + 1] = 0.0;
                continue;
            }
            const double a = m_[i] / delta[i];
            const double b = m_[i + 1] / delta[i];
            const double s = a * a + b * b;
            // Holding the two tangent ratios within a circle of radius 3 keeps the segment
            // monotone. The forward curve's first segment has ratios 1 and about 1.88, so s is
            // about 4.55 and its tangents stay as they are.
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
        // At x = 1 the division gives 4, which is held to the last segment with t = 1. For x =
        // 0.6, i is 2 and t is 0.4.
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
void fill_blue_plane(const GreyCurve& curve, std::uint32_t b, float* table) {
    constexpr std::uint32_t n = cineon_lut_size;
    for (std::uint32_t g = 0; g < n; ++g)
        for (std::uint32_t r = 0; r < n; ++r) {
            const double rgb[3] = {r / double(n - 1), g / double(n - 1), b / double(n - 1)};
            const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            const double base = curve.value(luma);
            // At luma 0.5 the forward curve gives base 0.4590 and slope 1.4372, so a channel 0.1
            // above luma lands near 0.603. The limits stop flat parts from draining colour and
            // steep parts from exaggerating it.
            const double gain = std::clamp(curve.slope(luma), 0.35, 2.5);
            // Red varies fastest, then green, then blue, so each blue plane owns a separate run of
            // 65 * 65 * 4 floats and planes can be filled concurrently without a lock.
            float* cell = table + ((std::size_t{b} * n + g) * n + r) * 4;
            for (int c = 0; c < 3; ++c)
                cell[c] = static_cast<float>(std::clamp(base + gain * (rgb[c] - luma), 0.0, 1.0));
            cell[3] = 1.0f;
        }
}

// Both tables at once, blue planes shared out over the cores: made on first use, inside a film's
// construction.
std::array<std::shared_ptr<const std::vector<float>>, 2> make_tables() {
    constexpr std::uint32_t n = cineon_lut_size;
    const std::array<GreyCurve, 2> curves{GreyCurve(cineon_forward_grey), GreyCurve(cineon_inverse_grey)};
    std::array<std::vector<float>, 2> tables;
    for (auto& table : tables)
        table.resize(std::size_t{n} * n * n * 4);
    const int planes = static_cast<int>(2 * n);
    // Plane numbers run through both cubes: plane 70 is blue index 5 of the inverse one. The
    // tables are sized before this call and moved from after it, so all planes must be finished
    // when it returns.
    parallel_for(0, planes, [&](int first, int end) {
        for (int plane = first; plane < end; ++plane)
            fill_blue_plane(curves[plane / n], static_cast<std::uint32_t>(plane) % n, tables[plane / n].data());
    }, planes);
    return {std::make_shared<const std::vector<float>>(std::move(tables[0])),
            std::make_shared<const std::vector<float>>(std::move(tables[1]))};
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
    // A function-local static is initialised once even when threads race here, and the returned
    // reference stays valid until static destruction.
    static const ColorSpace space = [] {
        ColorSpace s;
        s.type = 0;
        s.expandable = 0;
        s.transform_func.is_identity = 1;
        s.transform_lut.is_identity = 0;
        auto tables = make_tables();
        s.transform_lut.forward = descriptor(std::move(tables[0]));
        s.transform_lut.inverse = descriptor(std::move(tables[1]));
        s.id = "cineon_print_log";
        s.name = "Cineon Film Log";
        return s;
    }();
    return space;
}

} // namespace lumivant::processor
