#pragma once
// Where a row-by-row decoder puts its rows: straight into the image, or, for a reduced read,
// into one scratch row whose pixels are summed into blocks of `reduction` × `reduction` and
// averaged, so a thumbnail of a large file never holds the file's full pixels.
//
//   DecodedRows rows(width, height, CV_8UC3, 4);
//   for (int y = 0; y < height; ++y) { decodeRowInto(rows.row(y)); rows.commit(y); }
//   cv::Mat image = rows.take();
#include <opencv2/core/mat.hpp>

#include <vector>

namespace lumivant {

class DecodedRows {
public:
    // `type` is the decoded layout (8 or 16 unsigned bits or 32-bit float, 1 to 4 channels);
    // the result has the width and height divided by `reduction` (at least one pixel).
    DecodedRows(int width, int height, int type, int reduction);

    // The buffer for source row `y`: the image's row, or the scratch row of a reduced read.
    void* row(int y);
    // Row `y` is written: a reduced read adds it to its block.
    void commit(int y);
    // The image; rows never committed stay zero.
    cv::Mat take();

    static int reducedSide(int side, int reduction) { return side / reduction > 0 ? side / reduction : 1; }

private:
    void emitBlockRow(int blockRow);

    int width_;
    int reduction_;
    cv::Mat image_;
    cv::Mat scratch_;
    std::vector<double> sums_; // one block row of the reduced image, channel by channel
    int rowsInSums_ = 0;
    int sumsBlockRow_ = 0;
};

} // namespace lumivant
