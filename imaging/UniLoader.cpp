#include "imaging/UniLoader.h"

#include <utility>

namespace lumivant {

UniLoader::UniLoader(std::string path_, EditSettings* settings_)
    : path(std::move(path_)), settings(settings_) {}

UniLoader::~UniLoader() = default;

void UniLoader::load() {}

void UniLoader::decode() {}

bool UniLoader::isReduced() const {
    return false;
}

cv::Mat UniLoader::image() const {
    return decodedImage;
}

} // namespace lumivant
