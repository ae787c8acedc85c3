// lumivant-profile-updater: installs the built-in film and print profiles into a user data
// folder, the way the application's "Update Film Profiles" expects of its profile updater.
//
//   lumivant-profile-updater -c <user data folder> [-l <product>] [-t <title>] [-p] [--set <folder>]
//   lumivant-profile-updater --generate <folder>     (build time: writes the profile set)
//
// The set is read from <bundle>/Contents/Resources/film_profiles beside this program unless
// --set names another; when none is there it is generated on the spot.
#include "tools/profile_tool/ProfileSet.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: lumivant-profile-updater -c <user data folder> [-l <product>] [-t <title>] [-p]"
                 " [--set <profile set folder>]\n"
                 "       lumivant-profile-updater --generate <folder>\n";
    return 2;
}

fs::path bundledSetFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : self.parent_path().parent_path() / "Resources" / "film_profiles";
}

void report(const std::string& line) {
    std::cout << line << '\n';
}

} // namespace

int main(int argc, char** argv) {
    std::string userFolder;
    std::string generateFolder;
    std::string setFolder;
    std::string product;
    std::string title;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                return false;
            }
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "-c") {
            ok = value(userFolder);
        } else if (arg == "-l") {
            ok = value(product);
        } else if (arg == "-t") {
            ok = value(title);
        } else if (arg == "-p") {
            // Photo profiles: the only kind this updater installs.
        } else if (arg == "--set") {
            ok = value(setFolder);
        } else if (arg == "--generate") {
            ok = value(generateFolder);
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }

    try {
        if (!generateFolder.empty()) {
            lumivant::tools::generateProfileSet(generateFolder, report);
            return 0;
        }
        if (userFolder.empty()) {
            return usage();
        }
        if (!title.empty() || !product.empty()) {
            report("Updating profiles of " + (title.empty() ? product : title) + " in " + userFolder);
        }
        fs::path set = setFolder.empty() ? bundledSetFolder() : fs::path(setFolder);
        fs::path generated;
        if (!fs::exists(set / lumivant::tools::kManifestName)) {
            generated = fs::temp_directory_path() / ("lumivant-profile-set-" + std::to_string(::getpid()));
            lumivant::tools::generateProfileSet(generated, report);
            set = generated;
        }
        const lumivant::Error error = lumivant::tools::installProfileSet(set, userFolder, report);
        if (!generated.empty()) {
            std::error_code ignored;
            fs::remove_all(generated, ignored);
        }
        if (!error.ok()) {
            std::cerr << "Profile update failed: " << error.message() << '\n';
            return 1;
        }
        report("Profiles are up to date.");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Profile update failed: " << e.what() << '\n';
        return 1;
    }
}
