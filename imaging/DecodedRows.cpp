/*
 * Collects decoded rows directly in the image or, for a reduction above 1, as running sums that
 * become block averages. The decoder writes through row(), then commit() adds that row to the
 * sums; the first row of another block writes the finished block out, and take() writes the last
 * one. Rows must therefore come in ascending order, with take() once at the end.
 */
#include "imaging/DecodedRows.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

namespace lumivant {

namespace {

template <class Sample> void addRow(const cv::Mat& scratch, int reduction, int columns, std::vector<double>& sums) {
    const int channels = scratch.channels();
    const Sample* in = scratch.ptr<Sample>(0);
    // Columns past the last whole block are left out: 10 wide at reduction 4 gives 2 columns, so x
    // stops at 8.
    for (int x = 0; x < columns * reduction; ++x) {
        double* into = sums.data() + static_cast<std::size_t>(x / reduction) * channels;
        for (int c = 0; c < channels; ++c) into[c] += static_cast<double>(in[x * channels + c]);
    }
}

// `row` is a header on the image's own pixels, so writing through it fills the image;
// saturate_cast rounds and clamps integer samples.
template <class Sample> void averageInto(const std::vector<double>& sums, double count, cv::Mat row) {
    Sample* out = row.ptr<Sample>(0);
    for (std::size_t i = 0; i < sums.size(); ++i) out[i] = cv::saturate_cast<Sample>(sums[i] / count);
}

} // namespace

DecodedRows::DecodedRows(int width, int height, int type, int reduction)
    : width_(width), reduction_(std::max(1, reduction)) {
    if (reduction_ == 1) {
        image_.create(height, width, type);
        return;
    }
    image_ = cv::Mat::zeros(reducedSide(height, reduction_), reducedSide(width, reduction_), type);
    scratch_.create(1, width, type);
    sums_.assign(static_cast<std::size_t>(image_.cols) * image_.channels(), 0.0);
}

void* DecodedRows::row(int y) { return reduction_ == 1 ? image_.ptr(y) : scratch_.data; }

void DecodedRows::commit(int y) {
    if (reduction_ == 1) return;
    const int blockRow = y / reduction_;
    if (blockRow >= image_.rows) return; // the rows past the last whole block
    if (blockRow != sumsBlockRow_) {
        emitBlockRow(sumsBlockRow_);
        sumsBlockRow_ = blockRow;
    }
    // A side shorter than the reduction still gives its one pixel from what there is.
    const int columns = image_.cols;
    // 3 wide at reduction 4 gives one column and used = min(4, 3 / 1) = 3, so reading stays inside
    // the row.
    const int used = std::min(reduction_, width_ / columns);
    switch (scratch_.depth()) {
    case CV_8U: addRow<std::uint8_t>(scratch_, used, columns, sums_); break;
    case CV_16U: addRow<std::uint16_t>(scratch_, used, columns, sums_); break;
    default: addRow<float>(scratch_, used, columns, sums_); break;
    }
    ++rowsInSums_;
}

void DecodedRows::emitBlockRow(int blockRow) {
    // With no rows summed there is nothing to write, and the divisor below would be 0.
    if (rowsInSums_ == 0) return;
    const double count = static_cast<double>(rowsInSums_) * std::min(reduction_, width_ / image_.cols);
    const cv::Mat out = image_.row(blockRow);
    switch (image_.depth()) {
    case CV_8U: averageInto<std::uint8_t>(sums_, count, out); break;
    case CV_16U: averageInto<std::uint16_t>(sums_, count, out); break;
    default: averageInto<float>(sums_, count, out); break;
    }
    std::fill(sums_.begin(), sums_.end(), 0.0);
    rowsInSums_ = 0;
}

cv::Mat DecodedRows::take() {
    if (reduction_ > 1) {
        emitBlockRow(sumsBlockRow_);
    }
    return std::move(image_);
}

} // namespace lumivant
