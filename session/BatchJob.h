#pragma once
// One batch export as the commands collect it: the images in export order, each with the edit
// state to apply (or none), the output format and the folder that receives the files.
#include "state/EditSettings.h"

#include <string>
#include <vector>

namespace lumivant {

struct BatchJob {
    std::string path;            // the source image, UTF-8
    bool withEdits = false;      // false: exported without the film process
    EditSettings editSettings{}; // default when the image has no edit
};

struct BatchRequest {
    std::vector<BatchJob> jobs;
    std::string exportFormat;   // "jpeg" or "tiff"; anything else means JPEG
    std::string destinationDir; // UTF-8
    std::string projectName;    // shown by the settings dialog only; empty without a project
};

} // namespace lumivant
