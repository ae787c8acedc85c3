#pragma once
// The small display image of one file that the browser's thumbnails and previews show when the
// catalog holds no stored preview. Raw files show the raw tone of their stored edit; nothing
// else of the edit (crop, colour profile, film look) is applied.
//
//   PreviewImage preview = loadPreviewImage(path, 800, 800, false, itemEdit /* may be null */);
//   if (!preview.image.empty()) ...
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

struct EditSettings;

namespace lumivant {

struct PreviewImage {
    cv::Mat image;          // CV_8UC3 BGR; empty on failure
    std::int32_t width = 0; // the file's pixel size from its metadata; 0 when unknown
    std::int32_t height = 0;
    bool loadFailed = false;  // no preview could be made
    bool fileMissing = false; // the file does not exist (loadFailed is set too)
};

// Decodes the file at half size in 8 bits and fits it into boxWidth × boxHeight keeping its
// proportions (enlarging small images; every side at least one pixel), or with `cover` fills the
// box exactly, cut from the middle. The edit decoded with is a private copy of `edit`, else of
// the file's stored edit (lookUpStoredEdit, StoredEditLookup.h), else a default one.
//
// Reported in the result with one "[Thumbuilder]" warning: a missing file; a path the file
// system cannot test (permission denied, a name too long, a link loop), as a failed load; a
// failed decode. A file of unknown pixel size gives an empty result with no flag set (the
// metadata reader logs why).
// Thrown: exceptions of the loaders and of the stored-edit lookup; std::invalid_argument of the
// cover crop for a box that is not positive; cv::Exception for a non-positive box without cover;
// std::bad_alloc.
// Reentrant: concurrent calls share only what the loaders and the lookup share.
PreviewImage loadPreviewImage(const std::string& path, int boxWidth, int boxHeight, bool cover,
                              const EditSettings* edit);

} // namespace lumivant
