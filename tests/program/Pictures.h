#pragma once
// Comparing what the screen shows: pictures are compared by the mean of small blocks, so that film
// grain and the last pixel of a resampling do not count while a changed look, crop or exposure does.
#include <QColor>
#include <QImage>
#include <QRect>

namespace lumivant::program {

// The rectangle of the picture that differs from the flat background colour (its corner pixel);
// empty when everything is background.
QRect pictureBounds(const QImage& area, int tolerance = 6);
// The same against a given background colour.
QRect pictureBounds(const QImage& area, QRgb background, int tolerance);

// The largest difference, in 8-bit levels of one channel, between the means of corresponding
// blocks of two pictures of one size; a large number for pictures of different sizes.
double blockDifference(const QImage& a, const QImage& b, int block = 8);

// The mean, over blocks, of the largest channel difference between corresponding block means (in
// levels): two renders of one state with fresh film grain stay within a level or two, a picture of
// another state (a crop, a look, an exposure step) lies far off nearly everywhere. A large number
// for pictures of different sizes.
double pictureDifference(const QImage& a, const QImage& b, int block = 32);

// The mean absolute difference of all channels of all pixels, in levels (same sizes only).
double meanDifference(const QImage& a, const QImage& b);

// How far the picture an area shows lies from an image file drawn into the picture's bounds as it
// is, unprocessed (smoothly scaled, as a canvas draws the source before its first film run), in
// the levels of pictureDifference; a large number when the area shows no picture. With
// `croppedFromTopLeft` the file is taken cropped as a crop dragged from its top-left corner leaves
// it (its bottom-right corner kept within a few pixels, the picture's aspect): the nearest such
// crop counts.
double differenceFromUnprocessed(const QImage& area, const QImage& file, bool croppedFromTopLeft = false);

// How many colours a coarse grid of the picture shows.
int distinctColours(const QImage& image, int step = 4);

} // namespace lumivant::program
