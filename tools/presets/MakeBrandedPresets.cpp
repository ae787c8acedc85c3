// Writes the branded presets into the bundle's branded_presets folder:
//   lumivant_make_branded_presets <folder>
// Their time texts are fixed, so every build writes the same files.
#include "state/presets/PresetImpl.h"
#include "tools/presets/BrandedLooks.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <branded presets folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int written = 0;
    long long time = 1765497600; // the looks' release, seconds; later looks one minute apart
    for (const auto& look : lumivant::tools::brandedLooks()) {
        auto preset = std::make_shared<lumivant::impl::PresetImpl>();
        preset->caption = look.caption;
        preset->creator = "Lumivant";
        preset->time = std::to_string(time);
        preset->film.caption = look.filmCaption;
        preset->print.caption = look.printCaption;
        preset->state = look.state;
        time += 60;
        const auto error = lumivant::impl::PresetImpl::write(preset, folder + "/" + look.fileName + ".lvpreset");
        if (error) {
            std::cerr << error.message() << '\n';
            return 1;
        }
        ++written;
    }
    std::cout << "Wrote " << written << " branded presets to " << folder << '\n';
    return 0;
}
