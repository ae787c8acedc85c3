// The embedded artwork: every gate and damage set with its counts, sizes, pixel format and content
// conventions. Also writes one contact sheet per kind to <build>/contact-sheets for a person to look at.
#include "overscan/DamageImages.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateImages.h"
#include "gpu/PngHeader.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace lumivant {
namespace {

// Decodes one embedded PNG with its channels as stored, in OpenCV's order blue, green, red, alpha.
// Bytes that cannot be decoded give an empty image, whose type is CV_8UC1, so the callers' type
// checks catch it before a pixel is read.
cv::Mat decode(ImageSet::Bytes bytes) {
    // A one-row view of the bytes, not a copy. The cast is needed because cv::Mat takes a
    // non-const pointer; imdecode only reads through it.
    const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8U, const_cast<std::uint8_t*>(bytes.data()));
    return cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
}

std::filesystem::path sheet_dir() {
    const char* build = std::getenv("LUMIVANT_BUILD_DIR");
    // An unset and an empty variable are treated alike: the sheets then go below the system's
    // temporary folder.
    std::filesystem::path dir = build && *build ? std::filesystem::path(build) : std::filesystem::temp_directory_path();
    dir /= "contact-sheets";
    std::filesystem::create_directories(dir);
    return dir;
}

// Images side by side on a grey and light-blue check board, so that alpha shows.
void write_sheet(const std::string& name, const std::vector<cv::Mat>& images, int cell, int columns) {
    // Rounded up, so a last row that is not full still gets its space: 28 images in 4 columns give
    // (28 + 3) / 4 = 7 rows, and 29 would give 8.
    const int rows = (static_cast<int>(images.size()) + columns - 1) / columns;
    // Each cell has a gap of 8 pixels before it, and 8 more close the sheet: 4 columns of 420 make
    // 4 * 428 + 8 = 1720 pixels.
    cv::Mat sheet(rows * (cell + 8) + 8, columns * (cell + 8) + 8, CV_8UC3, cv::Scalar(40, 40, 40));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const cv::Mat& image = images[i];
        // The smaller ratio makes both sides fit the cell: 256 x 1024 in a cell of 256 gives
        // min(1, 0.25), so 64 x 256.
        const double k = std::min(static_cast<double>(cell) / image.cols, static_cast<double>(cell) / image.rows);
        cv::Mat scaled;
        // Enlarging repeats pixels, so small marks stay sharp; shrinking averages them, so thin
        // marks are not skipped.
        cv::resize(image, scaled, cv::Size(), k, k, k >= 1 ? cv::INTER_NEAREST : cv::INTER_AREA);
        cv::Mat bgr(scaled.size(), CV_8UC3);
        for (int y = 0; y < scaled.rows; ++y) {
            for (int x = 0; x < scaled.cols; ++x) {
                const cv::Vec3b board = ((x / 16 + y / 16) % 2) ? cv::Vec3b(150, 150, 150) : cv::Vec3b(210, 180, 140);
                if (scaled.channels() == 4) {
                    const auto p = scaled.at<cv::Vec4b>(y, x);
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) {
                        // Colour is weighted by alpha over the board: black at alpha 128 over a
                        // board value of 210 gives 210 * (1 - 128 / 255), rounded to 105.
                        bgr.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(p[c] * a + board[c] * (1 - a));
                    }
                } else {
                    bgr.at<cv::Vec3b>(y, x) = scaled.at<cv::Vec3b>(y, x);
                }
            }
        }
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // The target rectangle has exactly the size of the scaled image, so copyTo writes into the
        // sheet's own pixels instead of allocating a new image.
        bgr.copyTo(sheet(cv::Rect(8 + col * (cell + 8), 8 + row * (cell + 8), bgr.cols, bgr.rows)));
    }
    const auto path = sheet_dir() / (name + ".png");
    // A fatal assertion leaves only this function; the calling test is marked failed but goes on.
    ASSERT_TRUE(cv::imwrite(path.string(), sheet));
    std::printf("Contact sheet: %s\n", path.c_str());
}

// Counts of pixels breaking a rule, reported together.
int count_if(const cv::Mat& image, const cv::Rect& area, auto&& broken) {
    int count = 0;
    // Callers pass rectangles that run past the image, such as one starting at r + 4 with the full
    // width. Without the clipping the loops would read outside it. An empty overlap counts 0.
    const cv::Rect clipped = area & cv::Rect(0, 0, image.cols, image.rows);
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
            count += broken(image.at<cv::Vec4b>(y, x), x, y) ? 1 : 0;
        }
    }
    return count;
}

struct FrameExpectation {
    cv::Rect window;
    float corner_reach;
};

// Opaque black 4 pixels outside the window and beyond; transparent 12 pixels inside it, away from
// the corners, whose rounding differs by shape.
void check_frame(const cv::Mat& frame, const GateGeometry& geometry) {
    const int l = static_cast<int>(float(geometry.top_left.x)), t = static_cast<int>(float(geometry.top_left.y));
    const int r = static_cast<int>(float(geometry.bottom_right.x)), b = static_cast<int>(float(geometry.bottom_right.y));
    // Must come before the counts, which read each pixel as four bytes.
    ASSERT_EQ(frame.type(), CV_8UC4);
    // True for a pixel that breaks the rule, that is, one that is not opaque black, since count_if
    // counts offenders.
    auto opaque_black = [](const cv::Vec4b& p, int, int) { return p[3] != 255 || p[0] || p[1] || p[2]; };
    const cv::Rect whole(0, 0, frame.cols, frame.rows);
    EXPECT_EQ(count_if(frame, cv::Rect(0, 0, frame.cols, t - 4), opaque_black), 0);
    EXPECT_EQ(count_if(frame, cv::Rect(0, b + 4, frame.cols, frame.rows), opaque_black), 0);
    EXPECT_EQ(count_if(frame, cv::Rect(0, 0, l - 4, frame.rows), opaque_black), 0);
    EXPECT_EQ(count_if(frame, cv::Rect(r + 4, 0, frame.cols, frame.rows), opaque_black), 0);
    // Room left for the rounded corners, growing with the frame: a height of 1000 gives 60 + 12 =
    // 72 pixels.
    const int corner = static_cast<int>(0.06 * frame.rows) + 12;
    auto visible = [](const cv::Vec4b& p, int, int) { return p[3] != 0; };
    // This rectangle and the next form a cross: nearly the full width without the corner rows,
    // then nearly the full height without the corner columns. Only the four corner squares go
    // unchecked.
    EXPECT_EQ(count_if(frame, cv::Rect(l + 12, t + corner, r - l - 24, b - t - 2 * corner), visible), 0);
    EXPECT_EQ(count_if(frame, cv::Rect(l + corner, t + 12, r - l - 2 * corner, b - t - 24), visible), 0);
    // The edge is anti-aliased: some pixels between fully opaque and fully clear.
    auto partial = [](const cv::Vec4b& p, int, int) { return p[3] != 0 && p[3] != 255; };
    // More than one such pixel, on average, for each row of the window at its left and at its
    // right edge.
    EXPECT_GT(count_if(frame, whole, partial), 2 * (b - t));
}

// Checks the header and the bytes of each take, but the pixels of only the first and last of each
// set. Layers are numbered 0 to 5 within a bundle, and set 6 * b + r of the flat numbering is
// layer r of bundle b.
TEST(Artwork, GateSetsFollowTheCatalogue) {
    // Widths of the perforation strips, indexed like the catalogue, so the two orders must change
    // together.
    const int strip_widths[] = {1077, 663, 663, 663, 791, 790, 790};
    std::vector<cv::Mat> sheet;
    std::mutex sheet_lock;
    std::size_t total = 0;
    for (std::size_t b = 0; b < 7; ++b) {
        const auto& bundle = gate_catalogue()[b];
        SCOPED_TRACE(bundle.id);
        const int frame_w = static_cast<int>(float(bundle.geometry.size.x));
        const int frame_h = static_cast<int>(float(bundle.geometry.size.y));
        std::vector<const OverscanLayerDefinition*> layers;
        for (const auto& shape : bundle.shapes) {
            layers.push_back(&shape);
        }
        // The strips follow the shapes, the negative one first. The checks below count on four
        // shapes before them: layer 4 is the negative strip and layer 5 the positive.
        layers.push_back(&bundle.negative_perforation);
        layers.push_back(&bundle.positive_perforation);
        std::vector<cv::Mat> first_takes(6);
        for (std::size_t r = 0; r < 6; ++r) {
            const auto& set = layers[r]->images();
            // Compares addresses: both ways must lead to the same object, not to equal copies. The
            // negative strip of bundle 2 is set 6 * 2 + 4 = 16.
            EXPECT_EQ(&set, &gate_image_set(6 * b + r));
            ASSERT_EQ(set.size(), r == 3 ? 1u : 10u);
            total += set.size();
            const bool strip = r >= 4;
            std::set<std::string> distinct;
            for (const auto bytes : set) {
                // Reads size and format without decoding, cheap enough for each take.
                const auto header = read_png_header(bytes);
                ASSERT_TRUE(header);
                EXPECT_EQ(header->width, static_cast<std::uint32_t>(strip ? strip_widths[b] : frame_w));
                EXPECT_EQ(header->height, static_cast<std::uint32_t>(frame_h));
                EXPECT_EQ(header->colour_type, 6); // RGBA
                EXPECT_EQ(header->bit_depth, 8);
                EXPECT_EQ(header->interlace, 0);
                distinct.emplace(bytes.begin(), bytes.end()); // compared as text
            }
            EXPECT_EQ(distinct.size(), set.size()); // ten different takes
        }
        // Decode the first and the last take of every set (on all cores: a frame is 37 MB decoded).
        std::vector<std::pair<std::size_t, std::size_t>> jobs;
        for (std::size_t r = 0; r < 6; ++r) {
            jobs.emplace_back(r, 0);
            // Layer 3 has a single image, so there is no index 9 to decode.
            if (r != 3) {
                jobs.emplace_back(r, 9);
            }
        }
        // Sized before the workers start: each writes only its own element, so they need no lock.
        std::vector<cv::Mat> decoded(jobs.size());
        cv::parallel_for_(cv::Range(0, static_cast<int>(jobs.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) {
                decoded[i] = decode(layers[jobs[i].first]->images()[jobs[i].second]);
            }
        });
        // The checks run here on the test's own thread, because SCOPED_TRACE labels only failures
        // of the thread that set it.
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const auto [r, take] = jobs[i];
            const cv::Mat& image = decoded[i];
            SCOPED_TRACE(testing::Message() << "layer " << r << " take " << take);
            ASSERT_EQ(image.type(), CV_8UC4);
            if (r < 3) {
                check_frame(image, bundle.geometry);
            } else if (r == 3) {
                // countNonZero takes one channel only, so the four are laid out as a row four
                // times as wide, which covers alpha and colour together.
                EXPECT_EQ(cv::countNonZero(image.reshape(1).colRange(0, image.cols * 4)), 0); // alpha and colour 0
            } else {
                std::vector<cv::Mat> channels;
                cv::split(image, channels);
                const cv::Mat& alpha = channels[3];
                EXPECT_EQ(cv::countNonZero(alpha.col(alpha.cols - 1)), 0) << "last column must be transparent";
                // Holes are the fully opaque pixels; the softened edges are left out, so they do
                // not shift the mean colour below.
                const cv::Mat holes = alpha == 255;
                // On average more than 40 opaque pixels in each row.
                EXPECT_GT(cv::countNonZero(holes), frame_h * 40);
                // Channel 2 is red. It is near black in the holes of the negative strip and near
                // white in those of the positive one.
                const double mean = cv::mean(channels[2], holes)[0];
                if (r == 4) {
                    EXPECT_LT(mean, 4.0);
                } else {
                    EXPECT_GT(mean, 250.0);
                }
            }
            if (take == 0) {
                first_takes[r] = image;
            }
        }
        // Negative and positive strips differ in colour; they share their holes except for the two
        // 35 mm formats.
        EXPECT_GT(cv::countNonZero(first_takes[4].reshape(1) != first_takes[5].reshape(1)), 0);
        std::vector<cv::Mat> negative, positive;
        cv::split(first_takes[4], negative);
        cv::split(first_takes[5], positive);
        // Compares alpha alone, byte by byte, so a single differing edge pixel already makes the
        // holes count as different.
        const bool same_holes = cv::countNonZero(negative[3] != positive[3]) == 0;
        // Holds in both directions: bundles 4 and 5 must differ, and the others must not.
        EXPECT_EQ(same_holes, b != 4 && b != 5);
        std::lock_guard lock(sheet_lock);
        // Four images for each bundle fill exactly one row of the four-column sheet.
        for (std::size_t r : {0u, 2u, 4u, 5u}) {
            sheet.push_back(first_takes[r]);
        }
    }
    // Seven bundles of five sets of ten and one set of one: 7 * 51.
    EXPECT_EQ(total, 357u);
    // Shared artwork: Super 35mm's shapes are Standard 16mm's; the 16 mm formats share strips.
    auto same_bytes = [](std::size_t a, std::size_t b) {
        const auto &x = gate_image_set(a), &y = gate_image_set(b);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!std::ranges::equal(x[i], y[i])) {
                return false;
            }
        }
        return x.size() == y.size();
    };
    // Numbers are 6 * bundle + layer: 24 and 6 are layer 0 of bundles 4 and 1, while 16 and 10 are
    // the negative strips of bundles 2 and 1.
    for (auto [a, b] : {std::pair{24, 6}, {25, 7}, {26, 8}, {16, 10}, {17, 11}, {22, 10}, {23, 11}}) {
        EXPECT_TRUE(same_bytes(a, b)) << a << " " << b;
    }
    // Shows that the comparison can fail: the first shapes of bundles 0 and 1 are different
    // artwork.
    EXPECT_FALSE(same_bytes(0, 6));
    write_sheet("gates", sheet, 420, 4);
}

// What one kind of damage must hold: for each entry of `sizes`, in that order, a run of `per_size`
// images.
struct DamageExpectation {
    const PatchImageSet& (*set)();
    const char* name;
    std::vector<std::pair<int, int>> sizes; // stored order
    int per_size;
};

TEST(Artwork, DamageSetsAreLightMarksOnBlack) {
    const DamageExpectation kinds[] = {
        {&dustPatchImages, "dust", {{128, 128}, {16, 16}, {32, 32}, {64, 64}}, 200},
        {&hairsPatchImages, "hairs", {{128, 128}, {256, 256}, {64, 64}}, 200},
        {&scratchesPatchImages, "scratches", {{256, 1024}, {64, 128}, {128, 256}, {128, 512}}, 50},
    };
    // Declared outside the loop, so an image repeated in another kind is noticed too.
    std::set<std::string> distinct;
    std::size_t total = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto& set = kind.set();
        ASSERT_EQ(set.size(), kind.sizes.size() * kind.per_size);
        total += set.size();
        std::vector<cv::Mat> images(set.size());
        cv::parallel_for_(cv::Range(0, static_cast<int>(set.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) {
                images[i] = decode(set[i]);
            }
        });
        int tinted = 0;
        std::vector<cv::Mat> sheet;
        for (std::size_t i = 0; i < set.size(); ++i) {
            // The index picks the run: dust image 250 is in run 250 / 200 = 1, so it must be 16 x
            // 16.
            const auto [w, h] = kind.sizes[i / kind.per_size];
            const auto header = read_png_header(set[i]);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->colour_type, 2); // RGB, no alpha
            EXPECT_EQ(header->bit_depth, 8);
            const cv::Mat& image = images[i];
            ASSERT_EQ(image.type(), CV_8UC3) << i;
            ASSERT_EQ(image.cols, w);
            ASSERT_EQ(image.rows, h);
            distinct.emplace(set[i].begin(), set[i].end());
            // Black corners: the mark must not reach them.
            for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
                EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(0, 0, 0)) << i;
            }
            double peak;
            cv::minMaxLoc(image.reshape(1), nullptr, &peak);
            EXPECT_GT(peak, 60) << "a visible light mark " << i;
            // The widest gap between the channels of any one pixel: 0 for pure grey, and 20 for a
            // pixel of 100, 110 and 90.
            int spread = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const auto p = image.at<cv::Vec3b>(y, x);
                    spread = std::max(spread, std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
                }
            }
            EXPECT_LE(spread, 34) << i;
            // A gap of up to 2 still counts as grey, so a tinted image has one of 3 to 34.
            tinted += spread > 2;
            // The first twelve of each size, which fill one row of the twelve-column sheet.
            if (i % kind.per_size < 12) {
                sheet.push_back(image);
            }
        }
        EXPECT_GT(tinted, 0);
        EXPECT_LT(tinted, static_cast<int>(set.size()) / 2); // most marks are neutral grey
        // The cell follows the first size listed: 256 for scratches and 128 for the rest, so hairs
        // of 256 are shown at half size.
        write_sheet(kind.name, sheet, kind.sizes[0].first == 256 ? 256 : 128, 12);
    }
    // 800 dust, 600 hair and 200 scratch images.
    EXPECT_EQ(total, 1600u);
    EXPECT_EQ(distinct.size(), 1600u); // no two images alike
}

} // namespace
} // namespace lumivant
