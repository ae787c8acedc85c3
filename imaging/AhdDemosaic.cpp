#include "imaging/AhdDemosaic.h"

#include "imaging/Avx2Clones.h"

#include "app/ParallelLoop.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace lumivant {
namespace {

using Pixel = std::uint16_t[4];

// Rows kept of each step: a row's green is last read three rows later, its Lab values and its
// homogeneity two rows later.
constexpr int kRing = 4;
constexpr int kEdge = 5; // the rows and columns next to the edges are the border interpolation's

int clipSample(int value) {
    return std::clamp(value, 0, 65535);
}

// The library's ULIM: value limited to the range of the two neighbours, whichever is larger.
// Without a branch on their order, which noise makes unpredictable.
int between(int value, int a, int b) {
    return std::max(std::min(a, b), std::min(value, std::max(a, b)));
}

// One band's rows of every step, for both directions (0 horizontal, 1 vertical).
class BandRows {
public:
    BandRows(const AhdMosaic& mosaic)
        : m(mosaic), w(static_cast<std::size_t>(mosaic.width)), rgb(2 * kRing * 3 * w), labValues(2 * kRing * 3 * w),
          homogeneity(2 * kRing * w), columnSum(2 * w) {}

    // Both directions' green of `row` over columns 2 … width - 3: interpolated at red and blue sites,
    // the sample at green ones.
    void green(int row) {
        const Pixel* line = pixels(row);
        const Pixel* up = pixels(row - 1);
        const Pixel* down = pixels(row + 1);
        const Pixel* up2 = pixels(row - 2);
        const Pixel* down2 = pixels(row + 2);
        std::uint16_t* horizontal = rgbRow(0, row, 1);
        std::uint16_t* vertical = rgbRow(1, row, 1);
        for (int parity = 0; parity < 2; ++parity) {
            const int f = colour(row, parity);
            const int end = m.width - 2;
            if (f == 1) {
                for (int col = 2 + parity; col < end; col += 2)
                    horizontal[col] = vertical[col] = line[col][1];
                continue;
            }
            for (int col = 2 + parity; col < end; col += 2) {
                const int h = ((line[col - 1][1] + line[col][f] + line[col + 1][1]) * 2 - line[col - 2][f] -
                               line[col + 2][f]) >>
                              2;
                horizontal[col] = static_cast<std::uint16_t>(between(h, line[col - 1][1], line[col + 1][1]));
                const int v =
                    ((up[col][1] + line[col][f] + down[col][1]) * 2 - up2[col][f] - down2[col][f]) >> 2;
                vertical[col] = static_cast<std::uint16_t>(between(v, up[col][1], down[col][1]));
            }
        }
    }

    // Red and blue of `row` in both directions over columns 3 … width - 4, and their Lab values.
    void redBlueAndLab(int row) {
        const Pixel* line = pixels(row);
        const Pixel* up = pixels(row - 1);
        const Pixel* down = pixels(row + 1);
        const int end = m.width - 3;
        for (int d = 0; d < 2; ++d) {
            const std::uint16_t* gUp = rgbRow(d, row - 1, 1);
            const std::uint16_t* g = rgbRow(d, row, 1);
            const std::uint16_t* gDown = rgbRow(d, row + 1, 1);
            std::uint16_t* planes[3] = {rgbRow(d, row, 0), rgbRow(d, row, 1), rgbRow(d, row, 2)};
            std::int16_t* labs[3] = {labRow(d, row, 0), labRow(d, row, 1), labRow(d, row, 2)};
            for (int parity = 0; parity < 2; ++parity) {
                const int start = 3 + parity;
                const int f = colour(row, start);
                if (f == 1) {
                    const int y = colour(row + 1, start); // the colour above and below
                    const int x = 2 - y;                  // the colour beside
                    for (int col = start; col < end; col += 2) {
                        const int green = line[col][1];
                        planes[x][col] = static_cast<std::uint16_t>(
                            clipSample(green + ((line[col - 1][x] + line[col + 1][x] - g[col - 1] - g[col + 1]) >> 1)));
                        planes[y][col] = static_cast<std::uint16_t>(
                            clipSample(green + ((up[col][y] + down[col][y] - gUp[col] - gDown[col]) >> 1)));
                    }
                } else {
                    const int c = 2 - f; // the other colour, on the diagonals
                    for (int col = start; col < end; col += 2) {
                        planes[c][col] = static_cast<std::uint16_t>(
                            clipSample(g[col] + ((up[col - 1][c] + up[col + 1][c] + down[col - 1][c] + down[col + 1][c] -
                                              gUp[col - 1] - gUp[col + 1] - gDown[col - 1] - gDown[col + 1] + 1) >>
                                             2)));
                        planes[f][col] = line[col][f];
                    }
                }
            }
            writeLab(planes, labs, 3, end);
        }
    }

    // Each direction's homogeneity of `row` over columns 4 … width - 5.
    void homogeneityOf(int row) {
        const std::int16_t* l[2][3];     // [direction][row - 1, row, row + 1] lightness
        const std::int16_t* a[2][3];
        const std::int16_t* b[2][3];
        for (int d = 0; d < 2; ++d)
            for (int r = 0; r < 3; ++r) {
                l[d][r] = labRow(d, row - 1 + r, 0);
                a[d][r] = labRow(d, row - 1 + r, 1);
                b[d][r] = labRow(d, row - 1 + r, 2);
            }
        std::uint8_t* out[2] = {homogeneityRow(0, row), homogeneityRow(1, row)};
        const int end = m.width - 4;
        for (int col = 4; col < end; ++col) {
            unsigned lightness[2][4], chroma[2][4];
            for (int d = 0; d < 2; ++d) {
                // Left, right, above, below, as the library's order.
                const int at[4][2] = {{1, col - 1}, {1, col + 1}, {0, col}, {2, col}};
                for (int i = 0; i < 4; ++i) {
                    const int r = at[i][0], c = at[i][1];
                    lightness[d][i] = static_cast<unsigned>(std::abs(l[d][1][col] - l[d][r][c]));
                    const unsigned da = static_cast<unsigned>(a[d][1][col] - a[d][r][c]);
                    const unsigned db = static_cast<unsigned>(b[d][1][col] - b[d][r][c]);
                    chroma[d][i] = da * da + db * db; // wraps as the library's int squares do
                }
            }
            const unsigned lightnessLimit =
                std::min(std::max(lightness[0][0], lightness[0][1]), std::max(lightness[1][2], lightness[1][3]));
            const unsigned chromaLimit =
                std::min(std::max(chroma[0][0], chroma[0][1]), std::max(chroma[1][2], chroma[1][3]));
            for (int d = 0; d < 2; ++d) {
                int count = 0;
                for (int i = 0; i < 4; ++i)
                    count += lightness[d][i] <= lightnessLimit && chroma[d][i] <= chromaLimit;
                out[d][col] = static_cast<std::uint8_t>(count);
            }
        }
    }

    // The pixels of `row` over columns 5 … width - 6 from the more homogeneous direction, or both
    // averaged. The filter colour's sample is the same in both and stays as it is.
    void combine(int row) {
        Pixel* line = m.image + static_cast<std::size_t>(row) * w;
        const int end = m.width - kEdge;
        // Each direction's homogeneity summed down its three rows, over the columns the 3 x 3 sums
        // read (4 … width - 5): each such sum is then three of these.
        std::uint8_t* columnSums[2] = {columnSum.data(), columnSum.data() + w};
        for (int d = 0; d < 2; ++d) {
            const std::uint8_t* above = homogeneityRow(d, row - 1);
            const std::uint8_t* here = homogeneityRow(d, row);
            const std::uint8_t* below = homogeneityRow(d, row + 1);
            std::uint8_t* sums = columnSums[d];
            for (int col = kEdge - 1; col <= end; ++col)
                sums[col] = static_cast<std::uint8_t>(above[col] + here[col] + below[col]);
        }
        const std::uint16_t* planes[2][3];
        for (int d = 0; d < 2; ++d)
            for (int c = 0; c < 3; ++c)
                planes[d][c] = rgbRow(d, row, c);
        for (int parity = 0; parity < 2; ++parity) {
            const int start = kEdge + parity;
            const int f = colour(row, start);
            // The two colours other than the filter's.
            const int first = f == 0 ? 1 : 0;
            const int second = f == 2 ? 1 : 2;
            for (int col = start; col < end; col += 2) {
                const int horizontal = columnSums[0][col - 1] + columnSums[0][col] + columnSums[0][col + 1];
                const int vertical = columnSums[1][col - 1] + columnSums[1][col] + columnSums[1][col + 1];
                if (horizontal != vertical) {
                    const int d = vertical > horizontal ? 1 : 0;
                    line[col][first] = planes[d][first][col];
                    line[col][second] = planes[d][second][col];
                } else {
                    line[col][first] = static_cast<std::uint16_t>((planes[0][first][col] + planes[1][first][col]) >> 1);
                    line[col][second] =
                        static_cast<std::uint16_t>((planes[0][second][col] + planes[1][second][col]) >> 1);
                }
            }
        }
    }

private:
    int colour(int row, int col) const {
        return static_cast<int>(m.filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3);
    }
    const Pixel* pixels(int row) const { return m.image + static_cast<std::size_t>(row) * w; }
    std::size_t slot(int d, int row) const { return static_cast<std::size_t>(d) * kRing + (row & (kRing - 1)); }
    std::uint16_t* rgbRow(int d, int row, int c) { return rgb.data() + (slot(d, row) * 3 + c) * w; }
    std::int16_t* labRow(int d, int row, int c) { return labValues.data() + (slot(d, row) * 3 + c) * w; }
    std::uint8_t* homogeneityRow(int d, int row) { return homogeneity.data() + slot(d, row) * w; }

    // The library's cielab of each pixel's red, green and blue, over columns [first, end).
    void writeLab(std::uint16_t* const (&planes)[3], std::int16_t* const (&labs)[3], int first, int end) const {
        const float(*x)[4] = m.xyzCam;
        const float* root = m.cubeRoot;
        for (int col = first; col < end; ++col) {
            const float r = planes[0][col], g = planes[1][col], b = planes[2][col];
            float xyz[3];
            for (int i = 0; i < 3; ++i) {
                float sum = 0.5f;
                sum += x[i][0] * r;
                sum += x[i][1] * g;
                sum += x[i][2] * b;
                xyz[i] = root[clipSample(static_cast<int>(sum))];
            }
            labs[0][col] = static_cast<std::int16_t>(64 * (116 * xyz[1] - 16));
            labs[1][col] = static_cast<std::int16_t>(64 * 500 * (xyz[0] - xyz[1]));
            labs[2][col] = static_cast<std::int16_t>(64 * 200 * (xyz[1] - xyz[2]));
        }
    }

    const AhdMosaic& m;
    std::size_t w;
    std::vector<std::uint16_t> rgb;
    std::vector<std::int16_t> labValues;
    std::vector<std::uint8_t> homogeneity;
    std::vector<std::uint8_t> columnSum; // combine's, one row of each direction
};

// The rows [first, end) of one band, every step inlined (flatten) so that the clone for processors
// with AVX2 runs all of them on its wider vectors; the default clone serves the rest. AVX2 alone, not
// FMA: a fused multiply-add rounds the Lab sums otherwise than the library does.
[[gnu::flatten, LUMIVANT_AVX2_CLONES]] void demosaicBand(const AhdMosaic& mosaic, int first,
                                                                         int end) {
    BandRows band(mosaic);
    for (int row = first - 3; row <= end + 2; ++row) {
        band.green(row);
        if (row - 1 >= first - 2)
            band.redBlueAndLab(row - 1);
        if (row - 2 >= first - 1)
            band.homogeneityOf(row - 2);
        if (row - 3 >= first)
            band.combine(row - 3);
    }
}

} // namespace

void ahdDemosaic(const AhdMosaic& mosaic) {
    const int first = kEdge, end = mosaic.height - kEdge;
    if (end <= first || mosaic.width <= 2 * kEdge)
        return;
    // Each band reads three rows beyond it on either side: a few bands per core, each tall enough
    // that those rows cost little.
    constexpr int kShortestBand = 48;
    const int rows = end - first;
    const int bands = std::clamp(rows / kShortestBand, 1, 4 * parallel_loop_threads());
    parallel_for(
        first, end, [&](int bandFirst, int bandEnd) { demosaicBand(mosaic, bandFirst, bandEnd); }, bands);
}

} // namespace lumivant
