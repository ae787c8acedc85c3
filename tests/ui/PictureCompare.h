#pragma once
// Pixel checks on screenshots: a drawn area against a picture file (the picture, pixel for pixel,
// an @2x file too, centred over the area's background — the colour of its top-left pixel, where
// no icon draws), and how near a rectangle comes to a colour.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace lumivant::test {

// The largest channel difference; 0 when the area shows exactly the picture.
inline int differenceFromPicture(const QImage& area, const QString& picture) {
    const QImage drawn = area.convertToFormat(QImage::Format_RGB32);
    QImage image(picture);
    image.setDevicePixelRatio(1);
    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.fill(drawn.pixel(0, 0));
    {
        QPainter painter(&expected);
        painter.drawImage((expected.width() - image.width()) / 2, (expected.height() - image.height()) / 2, image);
    }
    int worst = image.isNull() ? 255 : 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a(drawn.pixel(x, y)), b(expected.pixel(x, y));
            worst = std::max(
                {worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        }
    return worst;
}

// The largest channel distance from `wanted` of the rectangle's pixel nearest to it.
inline int nearest(const QImage& image, const QRect& rect, QColor wanted) {
    int best = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c(image.pixel(x, y));
            best = std::min(best, std::max({std::abs(c.red() - wanted.red()), std::abs(c.green() - wanted.green()),
                                            std::abs(c.blue() - wanted.blue())}));
        }
    return best;
}

} // namespace lumivant::test
