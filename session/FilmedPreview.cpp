/*
 * Shrinks a renderer's whole-film picture to a bounded pixel count and pairs it with its edit,
 * then hands the picture back only while that edit still matches the one asked about. Separate
 * conversions turn a picture into a smaller BGR matrix for storage and back. A missing result is
 * an empty optional or a null image.
 */
#include "session/FilmedPreview.h"

#include "imaging/ImageConversions.h"
#include "session/EditSections.h"
#include "session/Renderer.h"
#include "state/EditSettingsDocument.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant::filmed_preview {

std::optional<FilmedPreview> kept(const Renderer& renderer, const EditSettings& edit) {
    const Renderer::TaggedPicture picture = renderer.currentWholeFilmPicture();
    if (picture.image.isNull()) return std::nullopt;
    return FilmedPreview{withinKeptPixels(picture.image), edit};
}

QImage withinKeptPixels(const QImage& picture) {
    const double pixels = static_cast<double>(picture.width()) * picture.height();
    if (pixels <= static_cast<double>(keptPixels)) return picture;
    // The root, since the factor applies to both sides: 6000 x 4000 gives 0.408, so 2449 x 1632;
    // cutting off the fractions keeps the product under the limit.
    const double factor = std::sqrt(static_cast<double>(keptPixels) / pixels);
    const cv::Size size(std::max(1, static_cast<int>(picture.width() * factor)),
                        std::max(1, static_cast<int>(picture.height() * factor)));
    // On the GUI thread as a document is left: OpenCV's area average on every core, where the
    // picture's pixels are 8-bit of three or four channels (as the renderer makes them).
    const int channels = picture.format() == QImage::Format_RGB888 ? 3 : picture.depth() == 32 ? 4 : 0;
    if (channels == 0) return picture.scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const cv::Mat wrapped(picture.height(), picture.width(), CV_8UC(channels), const_cast<uchar*>(picture.constBits()),
                          static_cast<std::size_t>(picture.bytesPerLine()));
    QImage scaled(size.width, size.height, picture.format());
    // Size and type already match what resize produces, so it writes straight into the pixels of
    // scaled; a mismatch would make it allocate elsewhere and leave scaled unfilled.
    cv::Mat into(scaled.height(), scaled.width(), CV_8UC(channels), scaled.bits(),
                 static_cast<std::size_t>(scaled.bytesPerLine()));
    cv::resize(wrapped, into, size, 0.0, 0.0, cv::INTER_AREA);
    return scaled;
}

QImage showing(const std::optional<FilmedPreview>& preview, const EditSettings& edit) {
    if (!preview || edit_sections::differingInputs(preview->edit, edit) != 0) return {};
    return preview->picture;
}

EditSettings asStored(const EditSettings& edit) {
    // An edit that cannot be read back is returned unchanged.
    return tryReadEditSettingsDocument(writeEditSettingsDocument(edit)).value_or(edit);
}

cv::Mat toStored(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // QImage pads its rows to four bytes, so the stride must be passed; rgb has to outlive this
    // view of its pixels.
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                          static_cast<std::size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    const int longer = std::max(bgr.cols, bgr.rows);
    if (longer <= storedSide) return bgr;
    // For example, 2449 x 1632 gives 0.653, so 1600 x 1066.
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
