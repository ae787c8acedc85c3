// Preset files: the written form, reading every file version, refusing bad input and never
// losing an existing preset when a write fails.
#include "state/EditSettingsDocument.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetImpl.h"

#include "PresetTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sys/resource.h>

using namespace lumivant;
using Json = nlohmann::ordered_json;

namespace {

// Gives each test its own temporary folder and a fake profile catalogue holding two films and one
// print medium. The catalogue is installed through a free function, while the fixture keeps a
// shared pointer to the same object, so a test can still change it after SetUp, as the profile
// path test does by setting its context.
class PresetFiles : public ::testing::Test {
protected:
    // The ids and captions here have to match those in sample() and in the tests. The film caption
    // in a written preset and the id filled in from an old file's caption are both looked up in
    // these lists.
    void SetUp() override {
        folder = test::makeTempDir("preset-files").string();
        catalogue = std::make_shared<test::FakeCatalogue>();
        catalogue->films = {{"portra-400", "Portra 400"}, {"ektar-100", "Ektar 100"}};
        catalogue->prints = {{"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper"}};
        installProfileCatalogue(catalogue);
    }
    void TearDown() override { installProfileCatalogue(nullptr); }

    // The values are picked so that tests can recognise them later. The two film folders share the
    // prefix "/home/ana", so a single search finds either one in the written text, and the grain
    // amount of 35 lies inside its range of 0 to 100, so clamping leaves it alone.
    PresetEntry sample() const {
        PresetEntry record = preset_file::makeEmpty();
        record.caption = "Golden Hour";
        record.creator = "Ana";
        record.time = "1765540000";
        record.state.film.profile.id = "portra-400";
        record.state.film.profile.local_path = "/LUTs/film/portra.xmp";
        record.state.film.profile.storage_dir_path = "/home/ana/data";
        record.state.film.profile.cache_dir_path = "/home/ana/data/LUTs/film/cache";
        record.state.input.camera.profile.storage_dir_path = "/cam";
        record.state.print_options.print_media.profile.id = "kodak:endura-glossy:paper";
        record.state.grain_options.amount.value = 35.0f;
        return record;
    }

    // A version-3 document of the sample, rewritten by `change`.
    std::string writeVariant(const std::function<void(Json&)>& change, const char* name) {
        const std::string path = folder + "/" + name;
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(preset_file::write(sample(), path));
        // Json is ordered_json, so parsing and dumping keep the key order of the written file, and
        // the variant differs from a genuine preset only where `change` touched it. The write uses
        // the default mode, so calling this again with the same name replaces the earlier variant.
        Json document = Json::parse(test::fileText(path));
        change(document);
        test::writeText(path, document.dump(4));
        return path;
    }

    std::string folder;
    std::shared_ptr<test::FakeCatalogue> catalogue;
};

// Pins the exact layout of a version 3 file, then reads it back. The folder paths belong to one
// machine and must not travel with a preset, while the local path below the user's folder is kept.
TEST_F(PresetFiles, WrittenFormKeyOrderAndClearedFolders) {
    const std::string path = folder + "/a.lvpreset";
    ASSERT_TRUE(preset_file::write(sample(), path));
    const Json document = Json::parse(test::fileText(path));
    ASSERT_EQ(document.size(), 1u);
    const Json& preset = document.at("preset");
    std::vector<std::string> keys;
    for (const auto& item : preset.items()) keys.push_back(item.key());
    // This comparison checks order as well as presence, which works only because ordered_json
    // iterates in file order. The default nlohmann type would list the keys alphabetically.
    EXPECT_EQ(keys, (std::vector<std::string>{"cereal_class_version", "caption", "creator", "time", "state", "image",
                                              "film", "print"}));
    EXPECT_EQ(preset["cereal_class_version"], 3);
    EXPECT_EQ(preset["image"], "");
    // The sample never sets this caption. The writer gets it from the catalogue by id, so
    // "portra-400" becomes "Portra 400". The film object carries a version member and the print
    // object does not, and the two expectations keep that difference fixed.
    EXPECT_EQ(preset["film"], Json::parse(R"({"cereal_class_version": 1, "caption": "Portra 400"})"));
    EXPECT_EQ(preset["print"], Json::parse(R"({"caption": "Kodak Endura Glossy Paper"})"));
    const std::string text = test::fileText(path);
    EXPECT_EQ(text.find("/home/ana"), std::string::npos);
    // The quotes are part of the search so that only a complete value "/cam" matches, not a longer
    // path that happens to start the same way.
    EXPECT_EQ(text.find("\"/cam\""), std::string::npos);
    EXPECT_NE(text.find("/LUTs/film/portra.xmp"), std::string::npos);
    EXPECT_NE(text.find("\n    \"preset\""), std::string::npos); // four-blank indentation

    PresetEntry back = preset_file::makeEmpty();
    ASSERT_TRUE(preset_file::read(back, path));
    EXPECT_EQ(back.caption, "Golden Hour");
    EXPECT_EQ(back.creator, "Ana");
    EXPECT_EQ(back.time, "1765540000");
    EXPECT_EQ(back.state.grain_options.amount.value, 35.0f);
    EXPECT_EQ(back.state.film.profile.local_path, "/LUTs/film/portra.xmp");
    EXPECT_TRUE(back.state.film.profile.storage_dir_path.empty());
}

// One record is reused for several reads, and the expected ids alternate so that a leftover value
// cannot pass. The version 1 file must turn "portra-400" into "ektar-100", and the next file must
// turn it back into "portra-400".
TEST_F(PresetFiles, OlderVersionsAndOtherRootKeys) {
    // Root key other than "preset".
    const std::string renamed = writeVariant(
        [](Json& d) {
            Json preset = d["preset"];
            d = Json::object({{"anything", preset}});
        },
        "renamed.lvpreset");
    PresetEntry record;
    ASSERT_TRUE(preset_file::read(record, renamed));
    EXPECT_EQ(record.caption, "Golden Hour");

    // Version 1: captions as strings; an empty film id is filled from the caption.
    const std::string v1 = writeVariant(
        [](Json& d) {
            Json& p = d["preset"];
            p["cereal_class_version"] = 1;
            p.erase("image");
            p.erase("film");
            p.erase("print");
            p["film profile caption"] = "Ektar 100";
            p["print profile caption"] = "Kodak Endura Glossy Paper";
            // The id has to be emptied for the caption to count. With "" stored, the reader looks
            // up "Ektar 100" in the installed catalogue and gets "ektar-100"; the sample's own
            // "portra-400" would have been kept.
            p["state"]["film"]["profile"]["id"] = "";
        },
        "v1.lvpreset");
    ASSERT_TRUE(preset_file::read(record, v1));
    EXPECT_EQ(record.state.film.profile.id, "ektar-100");

    // A set id is kept even when the caption names another installed film.
    const std::string kept = writeVariant(
        [](Json& d) { d["preset"]["film"]["caption"] = "Ektar 100"; }, "kept.lvpreset");
    ASSERT_TRUE(preset_file::read(record, kept));
    EXPECT_EQ(record.state.film.profile.id, "portra-400");

    // Version 0: no captions at all.
    const std::string v0 = writeVariant(
        [](Json& d) {
            Json& p = d["preset"];
            // The version decides which members are required. Without "film" this file still reads
            // as version 0, while the same omission in a version 3 file is an error, as the next
            // test shows.
            p["cereal_class_version"] = 0;
            p.erase("image");
            p.erase("film");
            p.erase("print");
        },
        "v0.lvpreset");
    EXPECT_TRUE(preset_file::read(record, v0));

    // "print" with a version member of its own reads like one without.
    const std::string printVersion = writeVariant(
        [](Json& d) { d["preset"]["print"]["cereal_class_version"] = 1; }, "print.lvpreset");
    EXPECT_TRUE(impl::PresetImpl::read(printVersion).has_value());
}

// Separates the two kinds of failure: code 400 when the file cannot be opened, and code 604 when
// it opens but its content is refused. PresetImpl::read returns the error itself, whereas
// preset_file::read reports only success or failure and fills the caller's record.
TEST_F(PresetFiles, ReadFailures) {
    const std::string noFilm = writeVariant([](Json& d) { d["preset"].erase("film"); }, "nofilm.lvpreset");
    auto result = impl::PresetImpl::read(noFilm);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 604);
    EXPECT_EQ(result.error().message(), "JSON Parsing failed - provided NVP (film) not found");

    result = impl::PresetImpl::read(folder + "/missing.lvpreset");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value(), 400);
    EXPECT_EQ(result.error().message(), "Lumivant error: Preset file " + folder + "/missing.lvpreset could not be opened");

    struct Case {
        const char* name;
        std::string text;
    };
    // Each text has its own reason to fail. The nested one opens about two million arrays, which
    // would take a recursive parser equally deep, so it must end in an error and not in an
    // exhausted stack. The large one is well-formed JSON, but its wrapper adds 14 characters to a
    // string that already has maxFileSize of them. NaN is not a JSON value, and the last one has a
    // number where the caption's string belongs.
    const Case cases[] = {
        {"not-json", "not json at all"},
        {"nested", std::string(2 * 1024 * 1024, '[')},
        {"too-large", "{\"preset\": \"" + std::string(impl::PresetImpl::maxFileSize, 'x') + "\"}"},
        {"nan", R"({"preset": {"cereal_class_version": 0, "caption": "x", "creator": "", "time": "", "state": NaN}})"},
        {"wrong-type", R"({"preset": {"cereal_class_version": 3, "caption": 5}})"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        test::writeText(path, c.text);
        PresetEntry record;
        // A failed read must leave the caller's record as it was, so a marker is set beforehand
        // and checked after the refusal.
        record.caption = "untouched";
        const auto read = impl::PresetImpl::read(path);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().value(), 604) << c.name;
        EXPECT_FALSE(preset_file::read(record, path));
        EXPECT_EQ(record.caption, "untouched");
    }
}

TEST_F(PresetFiles, ImportedValuesAreClampedIntoTheirRanges) {
    const std::string path = writeVariant(
        [](Json& d) {
            Json& amount = d["preset"]["state"]["grain_options"]["amount"];
            // The file raises its own maximum along with the value. A clamp that relied on the
            // stored maximum of 1e31 would let 1e30 through, so getting 100 for both shows that
            // the limits come from the program and not from the file.
            amount["value"] = 1e30;
            amount["max"] = 1e31;
            d["preset"]["state"]["film"]["profile"]["local_path"] = "/../../../etc/passwd";
        },
        "wild.lvpreset");
    PresetEntry record;
    ASSERT_TRUE(preset_file::read(record, path));
    EXPECT_EQ(record.state.grain_options.amount.value, 100.0f);
    EXPECT_EQ(record.state.grain_options.amount.max, 100.0f);
    EXPECT_TRUE(record.state.film.profile.local_path.empty());

    const std::string overflow = writeVariant(
        [](Json& d) { d["preset"]["state"]["grain_options"]["amount"]["value"] = 1e300; }, "overflow.lvpreset");
    // 1e300 is a valid JSON number but exceeds the largest float, about 3.4e38. Such a value makes
    // the whole read fail, unlike 1e30, which fits a float and is clamped.
    EXPECT_FALSE(preset_file::read(record, overflow)); // not finite as a float
}

// A preset and the catalog's edit document carry the same state form: one clamp serves both, so a
// value the preset reader corrects never reaches the pipeline through a stored edit.
TEST_F(PresetFiles, PresetsAndEditDocumentsClampTheirStatesAlike) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change; // on the state's JSON
        std::function<float(const State&)> read;
        float expected; // NaN: both readers refuse the document
    };
    // NaN marks the rows where both readers must refuse. It compares unequal to everything, itself
    // included, so the loop has to test for it with isnan before reaching the equality checks.
    const float refused = std::numeric_limits<float>::quiet_NaN();
    const auto grainAmount = [](const State& s) { return s.grain_options.amount.value; };
    // The first two rows sit just inside the float range, so they are finite and must be clamped
    // to 100 and 0. The value 35.5 must come through unchanged, which shows that values in range
    // are not rounded or reset. The last row lies beyond the float range and is refused.
    const Case cases[] = {
        {"grain amount 3e38", [](Json& s) { s["grain_options"]["amount"]["value"] = 3e38; }, grainAmount, 100.0f},
        {"grain amount -3e38", [](Json& s) { s["grain_options"]["amount"]["value"] = -3e38; }, grainAmount, 0.0f},
        {"grain amount in range", [](Json& s) { s["grain_options"]["amount"]["value"] = 35.5; }, grainAmount, 35.5f},
        {"a widened range", [](Json& s) { s["grain_options"]["amount"]["max"] = 1e31; },
         [](const State& s) { return s.grain_options.amount.max; }, 100.0f},
        {"halation opacity 250", [](Json& s) { s["halation_options"]["opacity"]["value"] = 250; },
         [](const State& s) { return s.halation_options.opacity.value; }, 100.0f},
        {"damage length -7", [](Json& s) { s["film_damage"]["length"] = -7; },
         [](const State& s) { return static_cast<float>(s.film_damage.length); }, 1.0f},
        {"not finite as a float", [](Json& s) { s["grain_options"]["amount"]["value"] = 1e300; }, grainAmount,
         refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeVariant([&](Json& d) { c.change(d["preset"]["state"]); }, "alike.lvpreset");
        PresetEntry preset;
        const bool presetRead = preset_file::read(preset, path);

        EditSettings edit;
        // Both documents start from the sample's state and receive the same change. They differ
        // only in the container, "preset" in one and editSettingsDocumentKey in the other, so a
        // different result can only come from the readers.
        edit.state = sample().state;
        Json document = Json::parse(writeEditSettingsDocument(edit));
        c.change(document[editSettingsDocumentKey]["state"]);
        const std::optional<EditSettings> stored = tryReadEditSettingsDocument(document.dump(4));

        if (std::isnan(c.expected)) {
            EXPECT_FALSE(presetRead);
            EXPECT_FALSE(stored.has_value());
            continue;
        }
        ASSERT_TRUE(presetRead);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(c.read(preset.state), c.expected);
        EXPECT_EQ(c.read(stored->state), c.expected);
    }
}

// Some editors save a UTF-8 byte-order mark before the text.
TEST_F(PresetFiles, AByteOrderMarkBeforeAPresetOrAnEditDocumentIsAccepted) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string path = folder + "/marked.lvpreset";
    ASSERT_TRUE(preset_file::write(sample(), path));
    // The argument is evaluated before the call, so the old text is read in full before the same
    // file is overwritten.
    test::writeText(path, mark + test::fileText(path));
    PresetEntry preset;
    ASSERT_TRUE(preset_file::read(preset, path));
    EXPECT_EQ(preset.caption, "Golden Hour");
    EXPECT_EQ(preset.state.grain_options.amount.value, 35.0f);

    EditSettings edit;
    edit.state.grain_options.amount.value = 35.0f;
    const std::optional<EditSettings> stored = tryReadEditSettingsDocument(mark + writeEditSettingsDocument(edit));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->state.grain_options.amount.value, 35.0f);
}

// The user's folders with one film and one camera profile file, and a print LUT in the registry.
class InstalledProfiles : public ProfileContext {
public:
    // The parameter has been moved into folder_ by the time the body runs, so the body must use
    // the member. The three files hold only placeholder text, since the path tests need them to
    // exist, not to be usable profiles.
    explicit InstalledProfiles(std::string folder) : folder_(std::move(folder)) {
        for (const char* file : {"/LUTs/film/known.xmp", "/LUTs/camera/cam.xmp", "/LUTs/print/warm.xmp"}) {
            std::filesystem::create_directories(std::filesystem::path(folder_ + file).parent_path());
            test::writeText(folder_ + file, "profile");
        }
        // A file of the camera folder that is a link to a file outside it.
        std::filesystem::create_symlink("/etc/passwd", folder_ + "/LUTs/camera/link.xmp");
    }
    std::string userDataFolder() const override { return folder_; }
    std::string filmLutCacheFolder() const override { return folder_ + "/LUTs/film/cache"; }
    std::string printLutCacheFolder() const override { return folder_ + "/LUTs/print/cache"; }
    // Knows one id and answers not_found for the rest, including the sample's "portra-400". A
    // preset read with this context therefore cannot keep that film's stored path.
    std::expected<FilmProfileRecord, Error> filmProfile(const std::string& id) const override {
        if (id != "known-film") return std::unexpected(Error(error_code::not_found, "Film profile has not been found"));
        return FilmProfileRecord{id, "/LUTs/film/known.xmp"};
    }
    std::vector<PrintTransformEntry> printTransforms() const override {
        return {{"linear", "Linear", "", true, false, true, false, true},
                {"print:warm", "Warm Print", "/LUTs/print/warm.xmp", false, true, false, true, true}};
    }

private:
    std::string folder_;
};

// The three kinds of profile are resolved by different rules. A camera profile is accepted by its
// stored path if that really lies in the camera folder. A film is looked up by id, and its stored
// path is replaced by the registered one. A print is looked up the same way, but only while
// printing is enabled.
TEST_F(PresetFiles, ImportedProfilePathsResolveOnlyInsideTheirLutFolders) {
    const std::string user = folder + "/user";
    catalogue->context = std::make_shared<InstalledProfiles>(user);
    struct Reference {
        const char* kind; // its key path in the state and its LUT folder
        std::function<Json&(Json&)> at;
        std::function<const states::CLutFile&(const State&)> read;
    };
    // The explicit return types matter: a lambda without them would return a copy, while the test
    // has to edit the element inside the document and look at the member inside the record.
    const Reference camera{"camera", [](Json& s) -> Json& { return s["input"]["camera"]["profile"]; },
                           [](const State& s) -> const states::CLutFile& { return s.input.camera.profile; }};
    const Reference film{"film", [](Json& s) -> Json& { return s["film"]["profile"]; },
                         [](const State& s) -> const states::CLutFile& { return s.film.profile; }};
    const Reference print{
        "print", [](Json& s) -> Json& { return s["print_options"]["print_media"]["profile"]; },
        [](const State& s) -> const states::CLutFile& { return s.print_options.print_media.profile; }};
    struct Case {
        const char* what;
        const Reference& reference;
        const char* id;
        const char* localPath;
        bool printEnabled;
        const char* expectedLocalPath;
    };
    // The climbing path starts with the right folder name, and the link lies in the right folder
    // by name, so comparing path text alone would accept both. The film file used as a camera
    // profile does exist, but in the wrong folder. For the known film and the enabled known print,
    // the stored "/etc/passwd" gives way to the registered path.
    const Case cases[] = {
        {"camera outside", camera, "cam", "/etc/passwd", false, ""},
        {"camera climbing out", camera, "cam", "/LUTs/camera/../../../etc/passwd", false, ""},
        {"camera in another LUT folder", camera, "cam", "/LUTs/film/known.xmp", false, ""},
        {"camera link leading out", camera, "cam", "/LUTs/camera/link.xmp", false, ""},
        {"camera inside", camera, "cam", "/LUTs/camera/cam.xmp", false, "/LUTs/camera/cam.xmp"},
        {"unknown film", film, "nobody", "/etc/passwd", false, ""},
        {"known film", film, "known-film", "/etc/passwd", false, "/LUTs/film/known.xmp"},
        {"disabled unknown print", print, "nobody", "/etc/passwd", false, ""},
        {"disabled known print", print, "print:warm", "/etc/passwd", false, ""},
        {"enabled unknown print", print, "nobody", "/etc/passwd", true, ""},
        {"enabled known print", print, "print:warm", "/etc/passwd", true, "/LUTs/print/warm.xmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeVariant(
            [&](Json& d) {
                Json& state = d["preset"]["state"];
                Json& reference = c.reference.at(state);
                reference["id"] = c.id;
                reference["local_path"] = c.localPath;
                state["print_options"]["enabled"] = c.printEnabled;
            },
            "paths.lvpreset");
        PresetEntry record;
        ASSERT_TRUE(preset_file::read(record, path));
        const states::CLutFile& read = c.reference.read(record.state);
        EXPECT_EQ(read.local_path, c.expectedLocalPath);
        // No reference of the state names a file outside the user's LUT folders.
        for (const Reference* r : {&camera, &film, &print}) {
            const states::CLutFile& reference = r->read(record.state);
            if (reference.local_path.empty()) continue;
            // The slash after the kind keeps a folder whose name merely begins with "film" or
            // "print" from matching. All three references are checked in every case, including the
            // two that the case did not edit.
            EXPECT_TRUE(reference.full_path().starts_with(user + "/LUTs/" + r->kind + "/"))
                << r->kind << ": " << reference.full_path();
        }
    }
    // The camera file found in its folder is resolved like a film profile.
    const std::string inside = writeVariant(
        [](Json& d) { d["preset"]["state"]["input"]["camera"]["profile"]["local_path"] = "/LUTs/camera/cam.xmp"; },
        "camera.lvpreset");
    PresetEntry record;
    ASSERT_TRUE(preset_file::read(record, inside));
    // The sample's "/cam" folder is cleared on writing, so the reader has to fill in the storage
    // and cache folders from the installed context.
    EXPECT_EQ(record.state.input.camera.profile.full_path(), user + "/LUTs/camera/cam.xmp");
    EXPECT_EQ(record.state.input.camera.profile.cache_dir_path, user + "/LUTs/camera/cache");
    EXPECT_TRUE(record.state.input.camera.profile.is_exist);
}

TEST_F(PresetFiles, ImportedCountsAndChoicesAreBroughtIntoTheirRanges) {
    struct Case {
        const char* section;
        const char* key;
        std::int64_t stored;
        std::int32_t expected;
    };
    // Lengths and periods are held between 1 and 100,000, so 0 and negative counts become 1, and
    // the largest 32-bit integer becomes 100,000. The two overscan choices go to the nearest valid
    // index: 9 becomes 2 and -1 becomes 0. The rows with 48 and 2 check that valid values stay as
    // they are.
    const Case cases[] = {
        {"film_damage", "length", -7, 1},       {"film_damage", "period", 0, 1},
        {"film_breath", "period", -3, 1},       {"film_breath", "length", 5'000'000, 100'000},
        {"gate_weave", "length", 48, 48},       {"gate_weave", "period", 2'147'483'647, 100'000},
        {"overscan", "perforation_mode", 9, 2}, {"overscan", "film_orientation", -1, 0},
        {"overscan", "perforation_mode", 2, 2},
    };
    // Maps the JSON names of a row to the struct member. A section that is not named here falls
    // through to overscan, so a row for a new section needs its own branch, or it would compare
    // the wrong member.
    const auto member = [](const State& s, const std::string& section, const std::string& key) -> std::int32_t {
        if (section == "film_damage") return key == "length" ? s.film_damage.length : s.film_damage.period;
        if (section == "film_breath") return key == "length" ? s.film_breath.length : s.film_breath.period;
        if (section == "gate_weave") return key == "length" ? s.gate_weave.length : s.gate_weave.period;
        return key == "perforation_mode" ? s.overscan.perforation_mode : s.overscan.film_orientation;
    };
    for (const Case& c : cases) {
        const std::string path =
            writeVariant([&](Json& d) { d["preset"]["state"][c.section][c.key] = c.stored; }, "counts.lvpreset");
        PresetEntry record;
        ASSERT_TRUE(preset_file::read(record, path)) << c.section << "." << c.key;
        EXPECT_EQ(member(record.state, c.section, c.key), c.expected) << c.section << "." << c.key;
    }
}

TEST_F(PresetFiles, WriteFailuresKeepTheOldFile) {
    auto preset = std::make_shared<impl::PresetImpl>();
    preset->caption = "x";

    // The writer does not create missing parent folders; it reports that the file could not be
    // created.
    Error error = impl::PresetImpl::write(preset, folder + "/no/such/folder/a.lvpreset");
    EXPECT_EQ(error.value(), 400);
    EXPECT_EQ(error.message(), "Lumivant error: Preset file " + folder + "/no/such/folder/a.lvpreset could not be created");
    EXPECT_FALSE(preset_file::write(sample(), folder + "/no/such/folder/a.lvpreset"));

    // A device that is always full: reported, and the device is not replaced by a file.
    error = impl::PresetImpl::write(preset, "/dev/full");
    EXPECT_EQ(error.value(), 400);
    EXPECT_FALSE(std::filesystem::is_regular_file("/dev/full"));

    // A disk that fills up while the preset is written (a file-size limit stands in for it).
    const std::string path = folder + "/kept.lvpreset";
    ASSERT_TRUE(preset_file::write(sample(), path));
    const std::string before = test::fileText(path);
    // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an ordinary error that the writer can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, to fewer bytes than a preset needs. The hard limit is copied
    // unchanged, because a process without privileges could not raise it again afterwards.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    error = impl::PresetImpl::write(preset, path);
    // The limit applies to the whole process, so it is lifted right after the write, before other
    // output can run into it. The signal handler is restored second; the other way round, a write
    // in between could still end the process.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error.value(), 400);
    EXPECT_EQ(test::fileText(path), before);
    // Looks for leftovers named after the target with a leading dot. A failed write has to remove
    // its temporary file as well as keep the old preset.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".kept.lvpreset."), std::string::npos) << "temporary left";
}

// The first write succeeds because the path is free. The second must fail and leave the bytes
// unchanged, unlike the default mode, which replaces an existing file.
TEST_F(PresetFiles, CreateNewNeverReplaces) {
    const std::string path = folder + "/once.lvpreset";
    ASSERT_TRUE(preset_file::write(sample(), path, impl::PresetImpl::WriteMode::createNew));
    const std::string before = test::fileText(path);
    PresetEntry other = sample();
    other.caption = "Other";
    EXPECT_FALSE(preset_file::write(other, path, impl::PresetImpl::WriteMode::createNew));
    EXPECT_EQ(test::fileText(path), before);
}

} // namespace
