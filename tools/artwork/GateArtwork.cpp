#include "GateArtwork.h"

#include "RunPngWriter.h"
#include "overscan/GateFormats.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace lumivant::artwork {

namespace {

using gate_formats::GateFormat;
using gate_formats::kFormats;
using gate_formats::PerforationStyle;

constexpr char kXmp[] =
    "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmp:CreatorTool=\"Lumivant artwork generator\"/></rdf:RDF></x:xmpmeta>"
    "<?xpacket end=\"r\"?>";

std::uint64_t gate_seed(std::size_t format, std::size_t kind, std::size_t take) {
    return 0x9e3779b97f4a7c15ULL * (format + 1) ^ (0xbf58476d1ce4e5b9ULL * (kind + 11)) ^
           (0x94d049bb133111ebULL * (take + 101));
}

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The displacement of one window edge along its length: a small inward set-back, a slight tilt, a
// slow waviness of filed metal and a few shallow nicks. Positive values move the edge into the window.
class EdgeProfile {
public:
    EdgeProfile(std::mt19937_64& rng, double length) : length_(length) {
        inset_ = uniform(rng, 0.5, 4.5);
        tilt_ = uniform(rng, -0.8, 0.8);
        for (auto& wave : waves_) {
            wave.period = uniform(rng, 60.0, 1400.0);
            wave.amplitude = uniform(rng, 0.05, 0.35);
            wave.phase = uniform(rng, 0.0, 2.0 * std::numbers::pi);
        }
        // Fine roughness of a filed edge, a fraction of a pixel every few pixels.
        grit_spacing_ = uniform(rng, 3.0, 9.0);
        const double grit = uniform(rng, 0.12, 0.35);
        for (double s = 0; s <= length + 2 * grit_spacing_; s += grit_spacing_) {
            grit_.push_back(uniform(rng, -grit, grit));
        }
        nick_count_ = static_cast<int>(uniform(rng, 0.0, 3.0));
        for (int i = 0; i < nick_count_; ++i) {
            nicks_[i].centre = uniform(rng, 0.05, 0.95) * length;
            nicks_[i].sigma = uniform(rng, 4.0, 40.0);
            nicks_[i].depth = uniform(rng, -0.5, 1.6);
        }
    }

    double at(double s) const {
        double value = inset_ + tilt_ * (s / length_ - 0.5);
        for (const auto& wave : waves_) {
            value += wave.amplitude * std::sin(2.0 * std::numbers::pi * s / wave.period + wave.phase);
        }
        const double g = std::max(0.0, s) / grit_spacing_;
        const auto k = std::min(static_cast<std::size_t>(g), grit_.size() - 2);
        const double t = g - static_cast<double>(k);
        value += grit_[k] + (grit_[k + 1] - grit_[k]) * t * t * (3.0 - 2.0 * t);
        for (int i = 0; i < nick_count_; ++i) {
            const double u = (s - nicks_[i].centre) / nicks_[i].sigma;
            if (std::abs(u) < 4.0) {
                value += nicks_[i].depth * std::exp(-0.5 * u * u);
            }
        }
        return value;
    }

private:
    struct Wave {
        double period, amplitude, phase;
    };
    struct Nick {
        double centre, sigma, depth;
    };
    double length_;
    double inset_;
    double tilt_;
    Wave waves_[4];
    double grit_spacing_;
    std::vector<double> grit_;
    Nick nicks_[3];
    int nick_count_;
};

// Euclidean length; std::hypot's extra care over overflow is not needed here and costs much.
double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Signed distance to a rounded box given the distances outside each pair of edges (positive outside).
double rounded_box_distance(double dx, double dy, double radius) {
    const double qx = dx + radius, qy = dy + radius;
    return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Coverage of a pixel by a shape from the signed distance of its centre (positive outside), with a
// slightly soft edge like a photographed metal edge.
double coverage(double distance, double softness) {
    return std::clamp(0.5 - distance / softness, 0.0, 1.0);
}

double corner_radius(std::size_t shape, int frame_height) {
    switch (shape) {
    case 0: return 0.0095 * frame_height; // Neat Normal: slightly rounded
    case 1: return 1.2;                   // Neat Sharp: square
    default: return 0.055 * frame_height; // Neat Rounded: strongly rounded
    }
}

} // namespace

std::vector<std::uint8_t> draw_gate_frame(std::size_t format, std::size_t shape, std::size_t take) {
    const GateFormat& f = kFormats[format];
    const int width = f.frame_width, height = f.frame_height;
    // The edges depend on the take only, so the three shapes of a take differ only in the corners.
    std::mt19937_64 rng(gate_seed(format, 0, take));
    const EdgeProfile left(rng, height), right(rng, height), top(rng, width), bottom(rng, width);
    const double radius = corner_radius(shape, height);
    constexpr double softness = 1.3;

    std::vector<double> lx(height), rx(height), ty(width), by(width);
    for (int y = 0; y < height; ++y) {
        lx[y] = f.window_left + left.at(y + 0.5);
        rx[y] = f.window_right - right.at(y + 0.5);
    }
    for (int x = 0; x < width; ++x) {
        ty[x] = f.window_top + top.at(x + 0.5);
        by[x] = f.window_bottom - bottom.at(x + 0.5);
    }
    const auto [tmin, tmax] = std::minmax_element(ty.begin(), ty.end());
    const auto [bmin, bmax] = std::minmax_element(by.begin(), by.end());
    const double top_min = *tmin, top_max = *tmax, bottom_min = *bmin, bottom_max = *bmax;

    auto alpha_at = [&](int x, int y) -> std::uint8_t {
        const double px = x + 0.5, py = y + 0.5;
        const double dx = std::max(lx[y] - px, px - rx[y]);
        const double dy = std::max(ty[x] - py, py - by[x]);
        // Far from every edge the answer is known without the distance.
        if (dx > softness || dy > softness) {
            return 255;
        }
        if (dx < -radius - softness && dy < -radius - softness) {
            return 0;
        }
        return to_byte(255.0 * (1.0 - coverage(rounded_box_distance(dx, dy, radius), softness)));
    };
    auto pixel = [](std::uint8_t alpha) { return rgba(0, 0, 0, alpha); };

    RunPngWriter png(width, height, kXmp);
    std::vector<PixelRun> runs;
    std::vector<std::uint32_t> row(width);
    constexpr double margin = 3.0;
    for (int y = 0; y < height; ++y) {
        runs.clear();
        const double py = y + 0.5;
        if (py < top_min - margin || py > bottom_max + margin) {
            append_run(runs, pixel(255), width);
        } else if (py > top_max + margin && py < bottom_min - margin) {
            // A row between the top and bottom edges: only the side edges and the corners need work.
            const bool corner = py < top_max + radius + margin || py > bottom_min - radius - margin;
            const double reach = corner ? radius + margin : margin;
            const int x0 = std::clamp(static_cast<int>(std::floor(lx[y] - margin)), 0, width);
            const int x1 = std::clamp(static_cast<int>(std::ceil(lx[y] + reach)), x0, width);
            const int x2 = std::clamp(static_cast<int>(std::floor(rx[y] - reach)), x1, width);
            const int x3 = std::clamp(static_cast<int>(std::ceil(rx[y] + margin)), x2, width);
            append_run(runs, pixel(255), x0);
            for (int x = x0; x < x1; ++x) {
                append_run(runs, pixel(alpha_at(x, y)), 1);
            }
            append_run(runs, pixel(0), x2 - x1);
            for (int x = x2; x < x3; ++x) {
                append_run(runs, pixel(alpha_at(x, y)), 1);
            }
            append_run(runs, pixel(255), width - x3);
        } else {
            for (int x = 0; x < width; ++x) {
                row[x] = pixel(alpha_at(x, y));
            }
            append_runs(runs, row);
        }
        png.add_row(runs);
    }
    return png.finish();
}

std::vector<std::uint8_t> draw_empty_frame(std::size_t format) {
    const GateFormat& f = kFormats[format];
    RunPngWriter png(f.frame_width, f.frame_height, kXmp);
    const PixelRun run{rgba(0, 0, 0, 0), static_cast<std::uint32_t>(f.frame_width)};
    for (int y = 0; y < f.frame_height; ++y) {
        png.add_row({&run, 1});
    }
    return png.finish();
}

namespace {

// One perforation hole in strip pixels: a rounded rectangle, or (Bell & Howell) a circle cut flat
// at top and bottom.
struct Hole {
    double cx, cy;          // centre
    double half_w, half_h;  // half extents
    double radius;          // corner radius of a rounded rectangle
    bool barrel;            // Bell & Howell shape
    double wobble_phase;    // tiny irregularity of the punched edge
    double wobble_amplitude;

    // Distance without the edge irregularity: cheap, and within its amplitude of the true one.
    double coarse_distance(double px, double py) const {
        const double x = px - cx, y = py - cy;
        if (barrel) {
            return std::max(length(x, y) - half_w, std::abs(y) - half_h);
        }
        return rounded_box_distance(std::abs(x) - half_w, std::abs(y) - half_h, radius);
    }

    double distance(double px, double py) const {
        const double x = px - cx, y = py - cy;
        double d;
        if (barrel) {
            const double circle = length(x, y) - half_w;
            const double slab = std::abs(y) - half_h;
            d = std::max(circle, slab);
        } else {
            d = rounded_box_distance(std::abs(x) - half_w, std::abs(y) - half_h, radius);
        }
        return d + wobble_amplitude * std::sin(std::atan2(y, x) * 7.0 + wobble_phase);
    }
};

struct StripLook {
    double inner;      // colour inside the hole
    double rim;        // colour at its edge
    double rim_width;  // pixels over which the edge colour fades into the inner colour
};

} // namespace

std::vector<std::uint8_t> draw_perforation_strip(std::size_t format, bool positive, std::size_t take) {
    const GateFormat& f = kFormats[format];
    const int width = f.strip_width, height = f.frame_height;
    const int count = f.perforations_per_strip;

    // Bell & Howell negative holes differ from the Kodak Standard positive ones; every other format
    // uses the same holes for both, so their alpha is identical.
    const bool distinct_positive = f.perforation_style == PerforationStyle::ThirtyFive && positive;
    std::mt19937_64 rng(gate_seed(format, distinct_positive ? 2 : 1, take));
    const double shift_x = uniform(rng, -2.0, 2.0);
    const double shift_y = uniform(rng, -4.0, 4.0);

    // Hole sizes follow the film standards, scaled by the frame pitch in pixels per millimetre.
    double mm = 0, left_mm = 0, w_mm = 0, h_mm = 0, r_mm = 0, first_cy = 0;
    bool barrel = false;
    const double pitch = static_cast<double>(height) / count;
    switch (f.perforation_style) {
    case PerforationStyle::Super8:
        mm = pitch / 4.234;
        left_mm = 0.51, w_mm = 0.914, h_mm = 1.143, r_mm = 0.13;
        first_cy = 0.5 * height;
        break;
    case PerforationStyle::Sixteen:
        mm = pitch / 7.62;
        left_mm = 0.35, w_mm = 1.6, h_mm = 1.27, r_mm = 0.25;
        first_cy = 0.0; // split across the top and bottom edges
        break;
    case PerforationStyle::ThirtyFive:
        mm = pitch / 4.75;
        if (positive) {
            left_mm = 2.03, w_mm = 2.794, h_mm = 1.981, r_mm = 0.5;
        } else {
            left_mm = 2.01, w_mm = 2.794, h_mm = 1.854, barrel = true;
        }
        first_cy = 0.5 * pitch;
        break;
    case PerforationStyle::SixtyFive:
        mm = pitch / 4.75;
        left_mm = 2.01, w_mm = 2.794, h_mm = 1.981, r_mm = 0.5;
        first_cy = 0.5 * pitch;
        break;
    }

    std::vector<Hole> holes;
    const int copies = f.perforation_style == PerforationStyle::Sixteen ? count + 1 : count;
    for (int i = 0; i < copies; ++i) {
        Hole hole;
        hole.half_w = 0.5 * w_mm * mm;
        hole.half_h = 0.5 * h_mm * mm;
        hole.radius = r_mm * mm;
        hole.barrel = barrel;
        hole.cx = left_mm * mm + hole.half_w + shift_x + uniform(rng, -0.6, 0.6);
        hole.cy = first_cy + i * pitch + shift_y + uniform(rng, -0.6, 0.6);
        hole.wobble_phase = uniform(rng, 0.0, 2.0 * std::numbers::pi);
        hole.wobble_amplitude = uniform(rng, 0.05, 0.25);
        holes.push_back(hole);
    }

    const StripLook look = positive ? StripLook{254.0, 236.0, 2.5} : StripLook{1.0, 6.0, 2.5};
    const std::uint8_t inner = to_byte(look.inner);
    const std::uint32_t clear = rgba(inner, inner, inner, 0);
    const std::uint32_t solid = rgba(inner, inner, inner, 255);
    constexpr double softness = 1.1;
    constexpr double margin = 3.0;

    RunPngWriter png(width, height, kXmp);
    std::vector<PixelRun> runs;
    for (int y = 0; y < height; ++y) {
        runs.clear();
        const double py = y + 0.5;
        const Hole* hole = nullptr;
        for (const auto& h : holes) {
            if (std::abs(py - h.cy) <= h.half_h + margin) {
                hole = &h;
            }
        }
        if (!hole) {
            append_run(runs, clear, width);
            png.add_row(runs);
            continue;
        }
        // The last column stays transparent so that the edge clamp of the compositing repeats
        // nothing of a hole.
        const int x0 = std::clamp(static_cast<int>(std::floor(hole->cx - hole->half_w - margin)), 0, width - 1);
        const int x1 = std::clamp(static_cast<int>(std::ceil(hole->cx + hole->half_w + margin)), x0, width - 1);
        append_run(runs, clear, x0);
        for (int x = x0; x < x1; ++x) {
            const double coarse = hole->coarse_distance(x + 0.5, py);
            if (coarse > 2.0) {
                append_run(runs, clear, 1);
                continue;
            }
            if (coarse < -6.0 * look.rim_width) {
                append_run(runs, solid, 1);
                continue;
            }
            // The punched edge's irregularity matters only where the edge is drawn.
            const double d = std::abs(coarse) < 2.0 ? hole->distance(x + 0.5, py) : coarse;
            const auto alpha = to_byte(255.0 * coverage(d, softness));
            if (alpha == 0) {
                append_run(runs, clear, 1);
                continue;
            }
            const double depth = std::max(0.0, -d); // pixels inside the edge
            const auto colour = to_byte(look.inner + (look.rim - look.inner) * std::exp(-depth / look.rim_width));
            append_run(runs, rgba(colour, colour, colour, alpha), 1);
        }
        append_run(runs, clear, width - x1);
        png.add_row(runs);
    }
    return png.finish();
}

} // namespace lumivant::artwork
