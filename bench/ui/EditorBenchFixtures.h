#pragma once
// What the editor widgets' benchmarks list and open: a small photo and user presets (UserPresets.h).
// Made once, kept for later runs.
#include "UserPresets.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

// A 450 x 300 JPEG with edges and ramps in the temporary folder, under `name` + ".jpg".
inline std::string smallPhoto(const std::string& name) {
    const std::string file = (std::filesystem::temp_directory_path() / (name + ".jpg")).string();
    if (!std::filesystem::exists(file)) {
        cv::Mat image(300, 450, CV_8UC3);
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x)
                image.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(static_cast<uchar>(20 + x / 3), static_cast<uchar>((x / 15 + y / 15) % 2 ? 200 : 60),
                              static_cast<uchar>(30 + y / 2));
        if (!cv::imwrite(file, image)) throw std::runtime_error("no JPEG");
    }
    return file;
}

} // namespace lumivant::bench
