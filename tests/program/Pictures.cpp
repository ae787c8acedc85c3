#include "Pictures.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumivant::program {

namespace {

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
        const auto* line = reinterpret_cast<const QRgb*>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            if (nearColour(line[x], background, tolerance)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

namespace {

// Each block's largest channel difference of the block means, in reading order.
std::vector<double> blockDifferences(const QImage& a, const QImage& b, int block) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    std::vector<double> differences;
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
    if (differences.empty()) return 1000.0;
    double sum = 0.0;
    for (double d : differences) sum += d;
    return sum / static_cast<double>(differences.size());
}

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
    const auto offBy = [&](double width) {
        const QSizeF crop(width, width * bounds.height() / bounds.width());
        const QRectF kept(QPointF(file.width() - crop.width(), file.height() - crop.height()), crop);
        if (kept.top() < 0) return 1000.0;
        const QImage drawn = file.copy(kept.toRect()).scaled(bounds.size(), Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation);
        return pictureDifference(shown, drawn);
    };
    if (!croppedFromTopLeft) return pictureDifference(shown, file.scaled(bounds.size(), Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation));
    // The crop's width from half the file's to all of it: coarse steps, then fine ones around the best.
    double best = 1000.0, bestWidth = file.width();
    for (double width = file.width() / 2.0; width <= file.width(); width += file.width() / 50.0) {
        if (const double off = offBy(width); off < best) best = off, bestWidth = width;
    }
    const double step = file.width() / 1000.0;
    for (double width = bestWidth - 20 * step; width <= std::min<double>(file.width(), bestWidth + 20 * step);
         width += step) {
        best = std::min(best, offBy(width));
    }
    return best;
}

int distinctColours(const QImage& image, int step) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

} // namespace lumivant::program
