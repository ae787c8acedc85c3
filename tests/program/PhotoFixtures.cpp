/*
 * Paints a synthetic landscape in a floating-point BGR image and saves it as a JPEG, and puts a
 * colour profile into a JPEG through an external tool. The scene is built back to front, so later
 * shapes cover earlier ones, and values may pass 1.0 until the final conversion clips them. The
 * profile step works on a file already on disk.
 */
#include "PhotoFixtures.h"

#include <QProcess>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant::program {

bool writePhotoJpeg(const std::filesystem::path& path, int width, int height, int seed) {
    cv::Mat image(height, width, CV_32FC3);
    // The horizon lies between 0.47 and 0.63 of the height; hills, house and sun are all placed
    // from it, so they move together when the seed changes.
    const double horizon = 0.55 + 0.08 * std::sin(seed * 1.3);
    const cv::Point2d sun(width * (0.25 + 0.5 * std::fmod(seed * 0.37, 1.0)), height * (horizon - 0.18));
    for (int y = 0; y < height; ++y) {
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            // Sky: deep blue above, warm near the horizon (BGR).
            const double t = std::clamp(v / horizon, 0.0, 1.0);
            cv::Vec3f pixel(static_cast<float>(0.75 - 0.45 * t), static_cast<float>(0.35 + 0.25 * t),
                            static_cast<float>(0.15 + 0.75 * t));
            // Hills: a dark green band whose edge waves.
            const double ridge = horizon + 0.05 * std::sin(u * 9.0 + seed) + 0.02 * std::sin(u * 31.0);
            if (v > ridge) {
                // Shade stays between 0.10 and 0.40, which gives the hills texture while keeping
                // them dark.
                const double shade = 0.25 + 0.15 * std::sin(u * 40.0 + v * 25.0) * std::cos(v * 60.0 - seed);
                pixel = cv::Vec3f(static_cast<float>(0.08 * shade), static_cast<float>(0.55 * shade + 0.1 * (1.0 - v)),
                                  static_cast<float>(0.25 * shade));
            }
            image.at<cv::Vec3f>(y, x) = pixel;
        }
    }
    // A house: flat walls with hard edges and lit windows.
    const int hx = width * (0.55 - 0.2 * std::cos(seed)), hy = static_cast<int>(height * (horizon + 0.05));
    const int hw = width / 5, hh = height / 6;
    cv::rectangle(image, cv::Rect(hx, hy, hw, hh), cv::Scalar(0.55, 0.62, 0.78), cv::FILLED);
    const std::vector<cv::Point> roof{{hx - hw / 10, hy}, {hx + hw / 2, hy - hh / 2}, {hx + hw + hw / 10, hy}};
    cv::fillConvexPoly(image, roof, cv::Scalar(0.12, 0.14, 0.45));
    for (int i = 0; i < 3; ++i) {
        cv::rectangle(image, cv::Rect(hx + hw / 8 + i * hw / 3, hy + hh / 4, hw / 8, hh / 4), cv::Scalar(0.35, 0.85, 1.0),
                      cv::FILLED);
    }
    // The sun: a clipped disc in a soft glow.
    cv::Mat glow(height, width, CV_32FC3, cv::Scalar(0, 0, 0));
    cv::circle(glow, sun, std::max(4, height / 14), cv::Scalar(0.6, 0.9, 1.2), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(glow, glow, cv::Size(0, 0), std::max(2.0, height / 25.0));
    image += glow;
    // Drawn after the glow is added, so it replaces the glow: 1.3 * 255 is about 331, which still
    // clips to 255 under the noise.
    cv::circle(image, sun, std::max(2, height / 30), cv::Scalar(1.3, 1.3, 1.3), cv::FILLED, cv::LINE_AA);
    // Sensor noise, fixed by the seed.
    cv::Mat noise(height, width, CV_32FC3);
    // One seed repeats the same noise; a deviation of 0.012 is about 3 of 255 levels.
    cv::RNG rng(static_cast<std::uint64_t>(seed) * 7919u + 17u);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.012);
    image += noise;
    cv::Mat eight;
    image.convertTo(eight, CV_8UC3, 255.0);
    return cv::imwrite(path.string(), eight, {cv::IMWRITE_JPEG_QUALITY, 92});
}

bool embedIccProfile(const std::filesystem::path& jpeg, const std::filesystem::path& icc) {
    // exiv2 -iC takes the profile from <stem>.icc beside the image.
    std::filesystem::path beside = jpeg;
    beside.replace_extension(".icc");
    std::error_code ec;
    // An .icc file already under that name is overwritten here and removed below.
    std::filesystem::copy_file(icc, beside, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-iC"), QString::fromStdString(jpeg.string())});
    // The wait also returns false when the tool cannot be started. The result is taken before the
    // clean-up, so a failed removal does not change it.
    const bool done = exiv2.waitForFinished(60000) && exiv2.exitStatus() == QProcess::NormalExit && exiv2.exitCode() == 0;
    std::filesystem::remove(beside, ec);
    return done;
}

} // namespace lumivant::program
