#pragma once
// What the batch export tests share: small image files written by the test, a request over them,
// the files a folder holds, and a processor that watches or steers its worker image by image.
#include "session/BatchProcessor.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lumivant::test {

// A BGR picture with a different colour in each pixel (so crops and shifts show).
inline cv::Mat patternImage(int width, int height, int seed = 0) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>((x * 5 + seed * 31) % 256), static_cast<uchar>((y * 7 + seed * 17) % 256),
                          static_cast<uchar>((x * y + seed) % 256));
        }
    }
    return image;
}

inline std::filesystem::path writePattern(const std::filesystem::path& path, int seed = 0, int width = 64,
                                          int height = 48) {
    std::filesystem::create_directories(path.parent_path());
    cv::imwrite(path.string(), patternImage(width, height, seed));
    return path;
}

inline BatchRequest requestOf(const std::vector<std::filesystem::path>& files, const std::filesystem::path& destination,
                              const std::string& format = "tiff") {
    BatchRequest request;
    for (const auto& file : files) {
        request.jobs.push_back(BatchJob{file.string(), false, {}});
    }
    request.exportFormat = format;
    request.destinationDir = destination.string();
    return request;
}

// The names of the files in a folder (none when it is missing).
inline std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Runs `before(call)` on the worker before each image's work (call counts from 0), then the real work.
class WatchedBatch : public BatchProcessor {
public:
    ~WatchedBatch() override { waitForWorker(); } // the worker calls this class's override
    std::function<void(int call)> before;
    std::function<bool(BatchJob&)> instead; // replaces the work when set

protected:
    bool processImage(BatchJob& job, const std::string& destinationDir, const std::string& exportFormat,
                      const void* commandQueue) override {
        if (before) {
            before(calls_++);
        }
        if (instead) {
            return instead(job);
        }
        return BatchProcessor::processImage(job, destinationDir, exportFormat, commandQueue);
    }

private:
    int calls_ = 0;
};

// A processor whose images end only when the test lets them: each image waits for one release.
class GatedBatch : public BatchProcessor {
public:
    ~GatedBatch() override {
        releaseAll();
        waitForWorker();
    }
    void release(int images = 1) {
        std::lock_guard lock(mutex_);
        released_ += images;
        changed_.notify_all();
    }
    void releaseAll() { release(1 << 20); }
    // Images whose work has begun.
    int begun() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }

protected:
    bool processImage(BatchJob&, const std::string&, const std::string&, const void*) override {
        std::unique_lock lock(mutex_);
        ++begun_;
        changed_.wait(lock, [this] { return released_ > 0; });
        --released_;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int released_ = 0;
    int begun_ = 0;
};

} // namespace lumivant::test
