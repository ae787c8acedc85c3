#include "session/FilmedPreview.h"

#include "imaging/ImageConversions.h"
#include "session/EditSections.h"
#include "session/Renderer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumivant::filmed_preview {

std::optional<FilmedPreview> kept(const Renderer& renderer, const EditSettings& edit) {
    const Renderer::TaggedPicture picture = renderer.currentWholeFilmPicture();
    if (picture.image.isNull()) return std::nullopt;
    return FilmedPreview{picture.image, edit};
}

QImage showing(const std::optional<FilmedPreview>& preview, const EditSettings& edit) {
    if (!preview || edit_sections::differingInputs(preview->edit, edit) != 0) return {};
    return preview->picture;
}

cv::Mat toStored(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                          static_cast<std::size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    const int longer = std::max(bgr.cols, bgr.rows);
    if (longer <= storedSide) return bgr;
    const double factor = static_cast<double>(storedSide) / longer;
    cv::Mat scaled;
    cv::resize(bgr, scaled, cv::Size(), factor, factor, cv::INTER_AREA);
    return scaled;
}

QImage fromStored(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3) return {};
    return matToQImage(bgr);
}

} // namespace lumivant::filmed_preview
