/*
 * Checks three layers of the profile tooling: the square LUT images, the built-in looks, and the
 * installation of a whole profile set. The helpers decode nothing themselves: a test decodes a PNG
 * into a cv::Mat, and lookUp() then reads it through sample() as a renderer would. The
 * installation tests write into temporary folders, one through the updater process and the others
 * through installProfileSet(), and read the result back through the profile stores.
 * builtinProfiles() is the reference for the expected ids and counts.
 */
#include "app/Paths.h"
#include "state/LutFolders.h"
#include "profiles/MLutXmpFile.h"
#include "profiles/PayloadCodec.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"
#include "support/TestEnvironment.h"
#include "tools/profile_tool/BuiltinProfiles.h"
#include "tools/profile_tool/FilmLook.h"
#include "tools/profile_tool/ProfileSet.h"
#include "tools/profile_tool/SquareLut.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

using tools::builtinProfiles;
using tools::ProfileKind;

// The catalogue's category of a film by its tags (first rule that holds).
std::string category(const std::string& tags) {
    // Words are found as substrings, so the order of the rules decides when several match.
    // "negative bw" fails the first rule because of bw and ends as Black & White, while "movie bw"
    // is already taken as Motion Picture before the bw rule is reached.
    auto has = [&](const char* word) { return tags.find(word) != std::string::npos; };
    if (has("negative") && !has("bw")) return "Color Negative";
    if (has("movie")) return "Motion Picture";
    if (!has("bw") && has("slide")) return "Color Positive";
    if (has("bw")) return "Black & White";
    if (has("instant")) return "Instant";
    if (has("exotic")) return "Exotic";
    if (has("cross")) return "Cross";
    return "Unsorted";
}

// Bilinear read of a decoded square LUT image at pixel coordinates, in [0, 1] RGB.
tools::Rgb sample(const cv::Mat& image, float x, float y) {
    // Expects coordinates from 0 to the last pixel. Only the upper neighbours are clamped: at x =
    // 63 in an image 64 wide, x0 and x1 are both 63 and fx is 0, so the border is read without
    // leaving the image.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const int x1 = std::min(x0 + 1, image.cols - 1), y1 = std::min(y0 + 1, image.rows - 1);
    const float fx = x - x0, fy = y - y0;
    tools::Rgb out{};
    for (int c = 0; c < 3; ++c) {
        // OpenCV keeps the channels as blue, green, red, so 2 - c turns them into RGB, and at()
        // takes the row before the column. Vec3w fits 16-bit three-channel images only, which is
        // why tests check the type before they sample.
        auto at = [&](int px, int py) { return image.at<cv::Vec3w>(py, px)[2 - c] / 65535.0f; };
        out[c] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    }
    return out;
}

// The 2D lookup of the GPU library: blue picks two tiles, red and green a point inside them.
tools::Rgb lookUp(const cv::Mat& image, const tools::Rgb& in) {
    // The image's side is c cubed: c by c tiles, each n = c * c pixels wide. A side of 64 gives c
    // = 4 and n = 16; 512 gives 8 and 64. Rounding matters because a cube root that came out just
    // below 4 would be cut to 3.
    const int c = static_cast<int>(std::lround(std::cbrt(static_cast<double>(image.cols))));
    const int n = c * c;
    // With n = 16, a blue of 0.1 gives b = 1.5: tiles 1 and 2, mixed half and half. For a whole b,
    // floor and ceil name the same tile, so blue 1 reads tile 15 twice and never asks for a tile
    // 16.
    const float b = in[2] * static_cast<float>(n - 1);
    const int t1 = static_cast<int>(std::floor(b)), t2 = static_cast<int>(std::ceil(b));
    auto at = [&](int t) {
        // Tiles run left to right, then down: with c = 4 and n = 16, tile 6 starts at pixel (32,
        // 16). Red and green are scaled by n - 1, not n, so an input of 1 lands on the tile's last
        // pixel and nothing of the next tile is mixed in.
        return sample(image, static_cast<float>((t % c) * n) + (n - 1) * in[0],
                      static_cast<float>((t / c) * n) + (n - 1) * in[1]);
    };
    const auto a = at(t1), z = at(t2);
    const float f = b - static_cast<float>(t1);
    return {a[0] + (z[0] - a[0]) * f, a[1] + (z[1] - a[1]) * f, a[2] + (z[2] - a[2]) * f};
}

TEST(SquareLut, IdentityImageReadsBackTheInputThroughTheTwoDimensionalLookup) {
    // A grid of 4 gives the side of 64 asserted below. The identity is linear in each channel, so
    // interpolation adds no error of its own; a 16-bit step is about 1.5e-5, which leaves the
    // tolerance of 1e-4 room for rounding.
    const ByteVector png = tools::makeSquareLutPng([](const tools::Rgb& in) { return in; }, 4);
    // IMREAD_UNCHANGED keeps the 16 bits per channel; the default flag would reduce the image to
    // 8.
    const cv::Mat image = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.cols, 64);
    ASSERT_EQ(image.rows, 64);
    ASSERT_EQ(image.type(), CV_16UC3);
    for (const tools::Rgb in : {tools::Rgb{0, 0, 0}, tools::Rgb{1, 1, 1}, tools::Rgb{0.3f, 0.7f, 0.1f},
                                tools::Rgb{0.95f, 0.05f, 0.52f}, tools::Rgb{0.5f, 0.5f, 0.5f}}) {
        const auto out = lookUp(image, in);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], in[c], 1e-4) << c;
        }
    }
}

// The shipped set's files hold these images: they are the bytes OpenCV's encoder made of the same
// pixels when the set was first made, so a set made again installs the same files.
TEST(SquareLut, TheImageIsTheBytesOpenCvsEncoderMakes) {
    const auto look = builtinProfiles().front().look;
    const ByteVector png = tools::makeSquareLutPng([&](const tools::Rgb& in) { return tools::filmResponse(look, in, 1); });
    const cv::Mat image = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.type(), CV_16UC3);
    std::vector<std::uint8_t> encoded;
    // PNG is lossless, so encoding the decoded pixels again starts from the same image. The level
    // is part of the check, since another compression level can give other bytes for equal pixels.
    ASSERT_TRUE(cv::imencode(".png", image, encoded, {cv::IMWRITE_PNG_COMPRESSION, 6}));
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than both files'
    // bytes.
    EXPECT_TRUE(png == encoded) << png.size() << " bytes, OpenCV's " << encoded.size();
}

TEST(BuiltinProfiles, LooksKeepTonesInOrderAndCoverEveryCategory) {
    std::vector<std::string> categories;
    bool hasDefault = false;
    for (const auto& profile : builtinProfiles()) {
        hasDefault = hasDefault || profile.id == "adox-color-implosion-100";
        if (profile.kind == ProfileKind::film) {
            categories.push_back(category(profile.tags));
        }
        for (int exposure = -1; exposure <= 1; ++exposure) {
            // Starts below any luma expected of a look, so the first step of each ramp has nothing
            // darker to be compared with and the count begins anew for each exposure.
            float previous = -1.0f;
            for (int i = 0; i <= 32; ++i) {
                const float v = static_cast<float>(i) / 32.0f;
                const auto out = tools::filmResponse(profile.look, {v, v, v}, exposure);
                // Only the weighted sum must not fall along the grey ramp; a single channel of a
                // tinted look may dip as long as the others make up for it.
                const float luma = 0.2126f * out[0] + 0.7152f * out[1] + 0.0722f * out[2];
                EXPECT_GE(luma, previous - 1e-5f) << profile.id << " exposure " << exposure << " at " << v;
                previous = luma;
            }
        }
        // A print of an over-exposed negative is lighter than one of an under-exposed negative.
        const auto under = tools::filmResponse(profile.look, {0.46f, 0.46f, 0.46f}, -1);
        const auto over = tools::filmResponse(profile.look, {0.46f, 0.46f, 0.46f}, 1);
        // Green alone stands for lightness here. The comparison allows equality, so a look that
        // gives the same result at both exposures passes too.
        EXPECT_LE(under[1], over[1] + 1e-4f) << profile.id;
    }
    EXPECT_TRUE(hasDefault);
    // These names must match the strings category() returns, letter for letter. Only films were
    // collected, so a print cannot fill a category, and "Unsorted" needs a film whose tags meet
    // none of the rules.
    for (const char* name : {"Color Negative", "Motion Picture", "Color Positive", "Black & White", "Instant",
                             "Exotic", "Cross", "Unsorted"}) {
        EXPECT_NE(std::find(categories.begin(), categories.end(), name), categories.end()) << name;
    }
}

TEST(ProfileTool, UpdaterArgumentsInstallTheBuiltinSet) {
    const std::string tool = LUMIVANT_PROFILE_UPDATER;
    ASSERT_TRUE(fs::exists(tool));

    const fs::path data = test::makeTempDir("tool-data");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The user data folder is derived from XDG_DATA_HOME, so the variable has to be set before
    // this User is made. The object is a temporary: only its path is kept, and its stores are gone
    // before the updater writes there.
    const std::string folder = platform::User(paths::bundleIdV7(), 14).userDataFolder();
    EXPECT_FALSE(fs::exists(folder)); // read-only stores create nothing

    for (int run = 0; run < 2; ++run) { // installing again over an installed set works too
        QProcess updater;
        updater.start(QString::fromStdString(tool),
                      {"-c", QString::fromStdString(folder), "-l", "Lumivant Film Desktop", "-t", "Lumivant Desktop", "-p"});
        // The wait is longer than Qt's default of 30 s. The exit status is checked before the exit
        // code, because the code means nothing after a crash.
        ASSERT_TRUE(updater.waitForFinished(120000));
        ASSERT_EQ(updater.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().toStdString();
    }
    for (const char* store : {"film_profiles_1_4.db", "print_profiles_1_4.db", "camera_profile_1_4.db"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / store)) << store;
    }

    // Made after the installation, so its read-only stores open databases that now exist.
    auto user = std::make_shared<platform::User>(paths::bundleIdV7(), 14);
    std::vector<std::string> films, prints;
    for (const auto& profile : builtinProfiles()) {
        (profile.kind == ProfileKind::film ? films : prints).push_back(profile.id);
        const char* lutFolder = profile.kind == ProfileKind::film ? platform::lut_folders::film : platform::lut_folders::print;
        EXPECT_TRUE(fs::is_regular_file(folder + lutFolder + "/" + profile.id + ".xmp")) << profile.id;
    }
    // list() is expected in ascending id order, so the reference is sorted to match. Comparing
    // whole lists also catches an id listed twice after the second run.
    std::sort(films.begin(), films.end());
    std::sort(prints.begin(), prints.end());
    EXPECT_EQ(user->filmProfileStorage().list(), films);
    EXPECT_EQ(user->printProfileStorage().list(), prints);

    const auto adox = user->filmProfileStorage().getProfile("adox-color-implosion-100", -1);
    ASSERT_TRUE(adox) << adox.error().message();
    // The stored path is relative to the user data folder and begins with a slash, so the full
    // path is made by plain concatenation.
    EXPECT_EQ(adox->local_path, "/LUTs/film/adox-color-implosion-100.xmp");
    EXPECT_EQ(adox->expand_mode, 0); // filled in from the file by the writable store
    EXPECT_FLOAT_EQ(adox->expand_impact, 0.8f);
    EXPECT_EQ(adox->file_size, fs::file_size(folder + adox->local_path));

    const auto file = MLutXmpFile::open(user->userDataFolder() + adox->local_path, profilePayloadKey(),
                                        user->filmLutCacheFolder(), false);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->getId(), "adox-color-implosion-100");
    ASSERT_EQ(file->luts.size(), 3u);
    for (const auto& lut : file->luts) {
        const cv::Mat image = cv::imdecode(lut, cv::IMREAD_UNCHANGED);
        // A side of 512 is 8 cubed: 8 by 8 tiles of 64 pixels.
        EXPECT_EQ(image.cols, 512);
        EXPECT_EQ(image.rows, 512);
        EXPECT_EQ(image.type(), CV_16UC3);
    }
    EXPECT_TRUE(fs::exists(file->metaPath()));

    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

// The installation fills the stores' expand data from the texts the set's manifest lists for each
// file; a set whose manifest lists none has the stores parse every file. Both give the same records.
TEST(ProfileTool, TheManifestsExpandTextsFillTheStoresAsTheFilesDo) {
    const fs::path set = fs::path(LUMIVANT_APPLICATION_DIR) / "Contents/Resources/film_profiles";
    const fs::path bare = test::makeTempDir("set-without-expand");
    // Linked rather than copied: both sets hold the very same profile files and differ in their
    // manifests alone.
    for (const char* kind : {"film", "print"}) {
        fs::create_directory_symlink(set / kind, bare / kind);
    }
    {
        std::ifstream in(set / tools::kManifestName);
        nlohmann::json manifest = nlohmann::json::parse(in);
        std::size_t listed = 0;
        for (const char* kind : {"film", "print"}) {
            for (auto& entry : manifest.at(kind)) {
                // erase() returns how many keys it removed, 0 or 1 for an entry. The total shows
                // that the manifest really listed the texts; without them both installations would
                // take the same path and their agreement would prove nothing.
                listed += entry.erase("expand_attributes");
            }
        }
        ASSERT_EQ(listed, builtinProfiles().size());
        // The unnamed stream is closed at the end of this statement, so the manifest is fully
        // written before the installation reads it.
        std::ofstream(bare / tools::kManifestName) << manifest.dump();
    }
    const fs::path fromTexts = test::makeTempDir("installed-from-texts");
    const fs::path fromFiles = test::makeTempDir("installed-from-files");
    ASSERT_TRUE(tools::installProfileSet(set, fromTexts.string()).ok());
    ASSERT_TRUE(tools::installProfileSet(bare, fromFiles.string()).ok());

    const auto records = [](platform::detail::MLutProfileStorage&& store) {
        std::vector<ProfileMetadata> all;
        for (const std::string& id : store.list()) {
            const auto record = store.getProfile(id, -1);
            // EXPECT with an if, not ASSERT: a fatal assertion returns without a value, which a
            // lambda returning a vector does not allow.
            EXPECT_TRUE(record) << id;
            if (record) {
                // Checked per record because two installations that both left the mode negative
                // would still compare equal.
                EXPECT_GE(record->expand_mode, 0) << id;
                all.push_back(*record);
            }
        }
        return all;
    };
    const auto films = records(platform::film::ProfileStorage(fromTexts.string(), true));
    const auto prints = records(platform::print::ProfileStorage(fromTexts.string(), true));
    // Guards the comparisons below, which two empty lists would pass.
    EXPECT_EQ(films.size() + prints.size(), builtinProfiles().size());
    EXPECT_EQ(films, records(platform::film::ProfileStorage(fromFiles.string(), true)));
    EXPECT_EQ(prints, records(platform::print::ProfileStorage(fromFiles.string(), true)));
}

// Entries may share a file (a set extended with copies of its profiles under new ids): the file is
// installed once and every entry recorded with its size.
TEST(ProfileTool, EntriesThatShareAFileAreEachRecorded) {
    const fs::path set = fs::path(LUMIVANT_APPLICATION_DIR) / "Contents/Resources/film_profiles";
    const fs::path extended = test::makeTempDir("set-with-copies");
    for (const char* kind : {"film", "print"}) {
        fs::create_directory_symlink(set / kind, extended / kind);
    }
    std::vector<std::string> copies;
    {
        std::ifstream in(set / tools::kManifestName);
        nlohmann::json manifest = nlohmann::json::parse(in);
        // Iterates over a copy of the array, since the loop appends to the manifest's own one and
        // would otherwise invalidate its iterators.
        const nlohmann::json films = manifest.at("film");
        for (const auto& film : films) {
            nlohmann::json copy = film;
            copy["id"] = film.at("id").get<std::string>() + "-copy";
            copies.push_back(copy["id"]);
            manifest["film"].push_back(copy);
        }
        std::ofstream(extended / tools::kManifestName) << manifest.dump();
    }
    const fs::path folder = test::makeTempDir("installed-with-copies");
    const Error installed = tools::installProfileSet(extended, folder.string());
    ASSERT_TRUE(installed.ok()) << installed.message();
    platform::film::ProfileStorage store(folder.string(), true);
    for (const std::string& id : copies) {
        const auto copy = store.getProfile(id, -1);
        ASSERT_TRUE(copy) << id;
        // Cuts the five characters of "-copy" to get back the id the entry was copied from.
        const auto original = store.getProfile(id.substr(0, id.size() - 5), -1);
        ASSERT_TRUE(original) << id;
        EXPECT_EQ(copy->local_path, original->local_path);
        EXPECT_EQ(copy->file_size, fs::file_size(folder.string() + copy->local_path)) << id;
        EXPECT_EQ(copy->expand_mode, original->expand_mode) << id;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path(); // no temporary left
    }
}

} // namespace
} // namespace lumivant
