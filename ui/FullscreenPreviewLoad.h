#pragma once
// What the full-screen preview shows of one file, made on any thread from copies of what the GUI
// thread read: the file loaded at full size in 8 bits, a raster file's source profile converted
// into the working space, the stored edit (catalog entry or project entry) developed while the
// browser's film preview is on (raw tone, crop, the film process on a device queue of its own),
// then converted for the display and made a widget image.
//
//   FullscreenPreviewRequest request{path, projectEntryId, filmPreview, icc.displayProfile()};
//   std::optional<FullscreenPreviewPicture> picture = loadFullscreenPreview(request, isStale);
#include "imaging/IccProfileHandle.h"

#include <QImage>

#include <functional>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

struct FullscreenPreviewRequest {
    std::string path;
    std::string projectEntryId; // the project entry whose edit is developed; empty: the file's entry
    bool filmPreview = true;
    IccProfileHandle display = nullptr; // the display's profile, read on the GUI thread
};

struct FullscreenPreviewPicture {
    enum class Outcome { LoadFailed, TransformFailed, Shown };
    Outcome outcome = Outcome::LoadFailed;
    cv::Mat displayImage; // 8-bit BGR in the display's profile (Shown only)
    QImage picture;       // the widget image of displayImage (Shown only)
};

// Empty when `stale` answered true between two steps (the result is no longer wanted). A film
// process that fails or finds no queue is logged with "[Browser]" and the image is shown without it.
std::optional<FullscreenPreviewPicture> loadFullscreenPreview(const FullscreenPreviewRequest& request,
                                                              const std::function<bool()>& stale);

} // namespace lumivant
