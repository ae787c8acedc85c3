/*
 * Measures how far apart two images are and where a picture lies on a flat background. The block
 * measures average each channel over a square before comparing, so pixel noise cancels out, and
 * they differ in whether they take the mean or the worst of the blocks. The search for an
 * unprocessed crop builds on these: it finds the picture's bounds, redraws candidate parts of the
 * file at that size and keeps the smallest difference. Distances are in 8-bit levels, and 1000,
 * beyond any real difference, means that no comparison was possible.
 */
#include "Pictures.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumivant::program {

namespace {

// The limit is inclusive and applies to each channel alone; alpha is ignored. With a tolerance of
// 6, red 100 matches 106 but not 107.
bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

QRect pictureBounds(const QImage& area, int tolerance) {
    if (area.isNull()) return {};
    return pictureBounds(area, area.pixel(0, 0), tolerance);
}

QRect pictureBounds(const QImage& area, QRgb background, int tolerance) {
    if (area.isNull()) return {};
    int left = area.width(), right = -1, top = area.height(), bottom = -1;
    for (int y = 0; y < area.height(); ++y) {
        // Rows are read directly as QRgb without a conversion, so the area must be in a 32-bit
        // format.
        const auto* line = reinterpret_cast<const QRgb*>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            if (nearColour(line[x], background, tolerance)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The extremes start inverted, so right is still -1 when no pixel differed from the
    // background.
    if (right < 0) return {};
    // Both corners belong to the rectangle: left 10 and right 19 give a width of 10.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

namespace {

// Each block's largest channel difference of the block means, in reading order.
std::vector<double> blockDifferences(const QImage& a, const QImage& b, int block) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::vector<double> differences;
    // Only whole blocks count: at a width of 100 and a block of 32, the last 4 columns are left
    // out. The block must be above zero or the loops never advance.
    for (int by = 0; by + block <= x.height(); by += block) {
        for (int bx = 0; bx + block <= x.width(); bx += block) {
            double sum[2][3] = {};
            for (int j = by; j < by + block; ++j) {
                const auto* lx = reinterpret_cast<const QRgb*>(x.constScanLine(j));
                const auto* ly = reinterpret_cast<const QRgb*>(y.constScanLine(j));
                for (int i = bx; i < bx + block; ++i) {
                    sum[0][0] += qRed(lx[i]), sum[0][1] += qGreen(lx[i]), sum[0][2] += qBlue(lx[i]);
                    sum[1][0] += qRed(ly[i]), sum[1][1] += qGreen(ly[i]), sum[1][2] += qBlue(ly[i]);
                }
            }
            double worst = 0.0;
            // The sums are subtracted before the absolute value is taken, so opposite deviations
            // within a block cancel. Red sums of 6400 and 7040 in an 8-pixel block differ by 640 /
            // 64 = 10 levels.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (block * block));
            differences.push_back(worst);
        }
    }
    return differences;
}

} // namespace

double pictureDifference(const QImage& a, const QImage& b, int block) {
    if (a.size() != b.size() || a.isNull()) return 1000.0;
    const std::vector<double> differences = blockDifferences(a, b, block);
    // Pictures smaller than one block give no blocks, and the mean would divide by zero.
    if (differences.empty()) return 1000.0;
    double sum = 0.0;
    for (double d : differences) sum += d;
    return sum / static_cast<double>(differences.size());
}

// Keeps the worst block instead of the mean, so a small local change is not diluted: one block of
// 100 that is off by 50 gives 50 here, but 0.5 as a mean over the blocks.
double blockDifference(const QImage& a, const QImage& b, int block) {
    if (a.size() != b.size() || a.isNull()) return 1000.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double worst = 0.0;
    for (int by = 0; by + block <= x.height(); by += block) {
        for (int bx = 0; bx + block <= x.width(); bx += block) {
            double sum[2][3] = {};
            for (int j = by; j < by + block; ++j) {
                const auto* lx = reinterpret_cast<const QRgb*>(x.constScanLine(j));
                const auto* ly = reinterpret_cast<const QRgb*>(y.constScanLine(j));
                for (int i = bx; i < bx + block; ++i) {
                    sum[0][0] += qRed(lx[i]), sum[0][1] += qGreen(lx[i]), sum[0][2] += qBlue(lx[i]);
                    sum[1][0] += qRed(ly[i]), sum[1][1] += qGreen(ly[i]), sum[1][2] += qBlue(ly[i]);
                }
            }
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (block * block));
        }
    }
    return worst;
}

double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1000.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int j = 0; j < x.height(); ++j) {
        const auto* lx = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const auto* ly = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i) {
            // The absolute value is taken per pixel, so noise adds up here instead of cancelling
            // as it does in the block means.
            sum += std::abs(qRed(lx[i]) - qRed(ly[i])) + std::abs(qGreen(lx[i]) - qGreen(ly[i])) +
                   std::abs(qBlue(lx[i]) - qBlue(ly[i]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

double differenceFromUnprocessed(const QImage& area, const QImage& file, bool croppedFromTopLeft) {
    const QRect bounds = pictureBounds(area);
    if (bounds.isEmpty() || file.isNull()) return 1000.0;
    const QImage shown = area.copy(bounds);
    if (!croppedFromTopLeft) {
        return pictureDifference(shown, file.scaled(bounds.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The crops are compared at half size (blocks of half the side: the same areas), many times.
    const QImage half = shown.scaled(shown.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage source = file.scaled(file.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A crop of `width` (in the file's pixels) whose bottom-right corner lies `inset` inside the file's.
    const auto cropOff = [&](double width, QPointF inset) {
        // The crop takes its height from the shown picture's aspect. For a width of 1200 and
        // bounds of 800x600 it is 600x450 in the halved source.
        const QSizeF crop(width / 2, width / 2 * bounds.height() / bounds.width());
        const QPointF corner = QPointF(source.width(), source.height()) - inset / 2;
        const QRectF kept(corner - QPointF(crop.width(), crop.height()), crop);
        // A crop reaching past the file's left or top edge scores 1000, so the search may try
        // widths that are too large.
        if (kept.left() < 0 || kept.top() < 0) return 1000.0;
        const QImage drawn = source.copy(kept.toRect()).scaled(half.size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation);
        return pictureDifference(half, drawn, 16);
    };
    // The width from half the file's to all of it in coarse steps, then the corner's inset (the
    // editor's handle does not keep it to the pixel) and the width in fine steps, twice.
    const double coarse = file.width() / 50.0, fine = file.width() / 500.0;
    double best = 1000.0, width = file.width();
    QPointF inset;
    for (double w = file.width() / 2.0; w <= file.width(); w += coarse) {
        if (const double off = cropOff(w, inset); off < best) best = off, width = w;
    }
    for (int pass = 0; pass < 2; ++pass) {
        // The grid's centre is held fixed, because inset changes inside the loops whenever a
        // better corner is found. The second pass starts from the first one's best corner and
        // width.
        const QPointF around = inset;
        for (int x = -6; x <= 6; ++x) {
            for (int y = -6; y <= 6; ++y) {
                const QPointF at = around + QPointF(x, y) * fine;
                // A negative inset would put the crop's corner outside the file.
                if (at.x() < 0 || at.y() < 0) continue;
                if (const double off = cropOff(width, at); off < best) best = off, inset = at;
            }
        }
        // Held for the same reason: width is updated while the loop still steps around the old
        // value.
        const double from = width;
        for (int w = -12; w <= 12; ++w) {
            if (const double off = cropOff(from + w * fine, inset); off < best) best = off, width = from + w * fine;
        }
    }
    return best;
}

int distinctColours(const QImage& image, int step) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step) {
        // Exact values are counted, so shades one level apart are separate colours. A null image
        // gives 0, and the step must be above zero.
        for (int x = 0; x < image.width(); x += step) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

} // namespace lumivant::program
