// Every persisted type has exactly one class-version registration in the source tree, with its
// number; the types written with version 0 have none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Type (as written in the registration) -> every version registered for it, with the file.
std::multimap<std::string, std::pair<int, std::string>> registrations() {
    // Anchored to the start of the line, so a registration commented out with slashes does not
    // count. The greedy first group runs to the last comma that is followed by digits and a
    // closing bracket, so template arguments stay whole. "CEREAL_CLASS_VERSION(lumivant::State,
    // 7)" gives "lumivant::State" and "7". A registration is found only if it stands on one line
    // with its version as a decimal literal.
    static const std::regex macro(R"(^\s*CEREAL_CLASS_VERSION\((.*),\s*(\d+)\s*\))");
    // A multimap, because a plain map would drop the second registration of a type, which is just
    // what the test has to see.
    std::multimap<std::string, std::pair<int, std::string>> found;
    const fs::path root(LUMIVANT_SOURCE_DIR);
    // The loop keeps the iterator itself at hand, since skipping a directory is a call on the
    // iterator and a range-based for would not expose it. A root that cannot be opened throws,
    // which fails the test instead of passing on an empty result.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Prefixes are compared for "." and "build", so "build-debug" is skipped too, while
        // "tests" must match exactly. Sources put in a directory with such a name are not scanned,
        // and their registrations would be reported as missing.
        if (it->is_directory() && (name.starts_with(".") || name.starts_with("build") || name == "tests")) {
            // Needed besides the continue, which only passes over the directory's own entry: the
            // next increment would still descend into it.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        // The extensions are compared exactly, so a registration in a ".hpp" or ".cc" file would
        // go unseen.
        if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (std::regex_search(line, match, macro)) {
                // The match points into the line buffer, so its pieces are copied out before the
                // next getline overwrites it.
                found.emplace(match[1].str(),
                              std::make_pair(std::stoi(match[2].str()), fs::relative(it->path(), root).string()));
            }
        }
    }
    return found;
}

} // namespace

TEST(ClassVersions, OneRegistrationPerTypeWithItsNumber) {
    // Keys are compared as text with what the macro was given, so the qualification has to agree:
    // "EditSettings" is written without a namespace, "lumivant::State" with one. Raising a version
    // in the sources, or adding a registered type, needs the same change in this table.
    const std::map<std::string, int> expected{
        // settings.json, lifecycle.json, favorites.json
        {"lumivant::SettingsRecord", 1},
        {"lumivant::UIState", 1},
        {"lumivant::UIState::Browser", 1},
        {"lumivant::UIState::Browser::Directory", 1},
        {"lumivant::UIState::Browser::Panels", 1},
        {"lumivant::UIState::Browser::Projects", 1},
        {"lumivant::UIState::Browser::Sorting", 1},
        {"lumivant::UIState::Browser::Filter", 1},
        {"lumivant::UIState::Browser::Grid", 1},
        {"lumivant::UIState::Editor", 1},
        {"lumivant::UIState::Editor::Selection", 1},
        {"lumivant::UIState::Editor::Panels", 1},
        {"lumivant::UIState::Editor::Tools", 1},
        {"lumivant::UIState::Settings", 1},
        {"lumivant::UIState::Window", 1},
        {"lumivant::BatchSettings", 1},
        {"lumivant::SystemSettings", 1},
        {"lumivant::LastOperations", 1},
        {"lumivant::Lifecycle", 1},
        {"lumivant::Favorites", 1},
        // the edit state
        {"EditSettings", 1},
        {"lumivant::State", 7},
        {"lumivant::states::Input", 8},
        {"lumivant::states::Camera", 2},
        {"lumivant::states::CAReduction", 1},
        {"lumivant::states::WhiteBalance", 1},
        {"lumivant::states::Developer", 2},
        {"lumivant::states::FilmProfile", 3},
        {"lumivant::states::FilmCompression", 1},
        {"lumivant::states::Expand", 2},
        {"lumivant::states::Cut", 1},
        {"lumivant::states::Print", 5},
        {"lumivant::states::ColorHead", 2},
        {"lumivant::states::SplitToning", 2},
        {"lumivant::states::Grain", 5},
        {"lumivant::states::Bloom", 2},
        {"lumivant::states::Halation", 3},
        {"lumivant::states::Vignette", 2},
        {"lumivant::states::FilmBreath", 2},
        {"lumivant::states::GateWeave", 2},
        {"lumivant::states::Output", 4},
        {"lumivant::states::FalseColors", 3},
        {"lumivant::states::ClippingColors", 1},
        {"lumivant::states::Export", 4},
        {"lumivant::states::FilmDamage", 3},
        {"lumivant::states::PatchState", 2},
        {"lumivant::states::Overscan", 2},
        {"AppleRawSettings", 1},
        {"ToneSettings", 1},
        {"LumRawSettings", 1},
        {"SourceSettings", 1},
        {"CropSettings", 2},
        {"CropParams", 1},
        {"PerspectiveParams", 1},
        {"lumivant::states::CLutFile", 3},
        // preset files
        {"lumivant::impl::PresetImpl", 3},
        {"lumivant::Preset::Profile", 1},
        // effect repositories
        {"lumivant::states::detail::ProfileItem<lumivant::states::Halation>", 1},
        {"lumivant::states::detail::ProfileItem<lumivant::states::Bloom>", 1},
        {"lumivant::states::detail::ProfileItem<lumivant::states::Grain>", 1},
        {"lumivant::states::detail::ProfileItem<lumivant::states::FilmBreath>", 1},
        {"lumivant::states::detail::ProfileItem<lumivant::states::GateWeave>", 1},
        {"lumivant::states::detail::ProfileItem<lumivant::states::FilmDamage>", 3},
        {"lumivant::states::detail::HalationProfileList", 1},
        {"lumivant::states::detail::BloomProfileList", 1},
        {"lumivant::states::detail::GrainProfileList", 1},
        {"lumivant::states::detail::FilmDamageProfileList", 3},
    };
    const auto found = registrations();
    std::map<std::string, int> once;
    for (const auto& [type, where] : found) {
        // A type registered twice fails twice, once for each place, so the messages name both
        // files. The map below then keeps the version met last.
        EXPECT_EQ(found.count(type), 1u) << type << " registered again in " << where.second;
        once[type] = where.first;
    }
    for (const auto& [type, version] : expected) {
        const auto it = once.find(type);
        // Failures here do not stop the loop, so one run lists every missing or differing type.
        if (it == once.end()) {
            ADD_FAILURE() << "no registration of " << type;
        } else {
            EXPECT_EQ(it->second, version) << type;
        }
    }
    // The opposite direction: a registration in the sources that the table does not list fails as
    // well, so the two sets must be equal.
    for (const auto& [type, version] : once) {
        EXPECT_TRUE(expected.contains(type)) << "unexpected registration of " << type;
        // Written with version 0, so never registered.
        EXPECT_EQ(type.find("Exposure"), std::string::npos);
        // The search is for a part of the name, so a type with this word anywhere in it fails here
        // even when the table lists it.
        EXPECT_EQ(type.find("Blending"), std::string::npos);
        EXPECT_EQ(type.find("TimeCurve"), std::string::npos);
    }
}
