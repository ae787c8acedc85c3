/*
 * Checks how a profile manager fills and searches three lists: built-in profiles read from a
 * folder, temporary ones taken from image bytes, and display profiles handed over as records. The
 * built-in and display lists are filled during construction, so tests that look at messages
 * construct the manager inside captureLog. Temporary entries arrive later through profileFromBytes
 * and are then found under the name it answered. Tests that need a damaged bundle copy the folder
 * and change the copy before constructing the manager, since a later change would come after the
 * loading.
 */
#include "imaging/IccManager.h"

#include "IccTestSupport.h"
#include "ImagingFixtures.h"
#include "support/TestEnvironment.h"
#include "imaging/IccTransform.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <opencv2/core.hpp>

#include <fstream>
#include <set>
#include <thread>

namespace lumivant {
namespace {

using test::captureLog;

// Order counts here: the name lists are compared element by element, and sRGB has to come first as
// the default.
const std::vector<std::string> kTableNames{"sRGB IEC61966-2.1", "Adobe RGB (1998)", "ProPhoto RGB", "Display P3",
                                           "Beta RGB"};

std::vector<std::string> namesOf(const std::vector<IccProfileEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

// Asks the profile itself for its name, so a test can compare it with the manager's entry. The
// buffer starts zeroed, so a failed query gives an empty string; 512 bytes hold up to 511
// characters and the terminator.
std::string descriptionOf(IccProfileHandle handle) {
    char text[512] = {};
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

// QByteArray copies the bytes here, so the record stays valid once a temporary vector such as {1,
// 2, 3} is gone.
platform::DisplayProfileRecord displayRecord(const QString& name, const std::vector<std::uint8_t>& bytes) {
    return {name, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))};
}

TEST(IccManager, BuiltinProfilesLoadInTableOrderWithTheirDescriptions) {
    std::unique_ptr<IccManager> icc;
    // The pointer is declared outside the lambda so that the manager outlives the capture and can
    // be examined afterwards.
    const std::string log = captureLog([&] { icc = std::make_unique<IccManager>(test::builtinIccDir(), QList<platform::DisplayProfileRecord>{}); });

    EXPECT_EQ(namesOf(icc->builtinProfiles()), kTableNames);
    EXPECT_EQ(icc->profileNames(), kTableNames);
    EXPECT_EQ(IccManager::defaultProfileName(), "sRGB IEC61966-2.1");
    // The default is the very handle that a lookup by name gives, not a second parse of the same
    // file.
    EXPECT_EQ(icc->defaultProfile(), icc->findProfile("sRGB IEC61966-2.1"));
    EXPECT_NE(log.find("INFO [ICC] Loaded bundled ICC profile: Beta RGB \n"), std::string::npos) << log;
    for (const IccProfileEntry& entry : icc->builtinProfiles()) {
        // The generated files describe themselves with the names they are listed under.
        EXPECT_EQ(descriptionOf(entry.handle), entry.name);
        // The entry keeps the file's bytes unchanged beside the parsed handle.
        EXPECT_EQ(entry.bytes, test::readBytes(entry.path));
        EXPECT_EQ(cmsGetColorSpace(entry.handle), cmsSigRgbData);
    }
    EXPECT_EQ(icc->findProfile("srgb iec61966-2.1"), nullptr); // exact names only
}

TEST(IccManager, UnusableBuiltinFilesAreLoggedAndLeftOut) {
    struct Case {
        const char* file;
        std::string content; // empty: the file is removed; "<dir>": replaced by a folder
        std::string expectedLine;
        std::string missingName;
    };
    // The size in a parse message is the length of the content: "not an icc profile" has 18
    // characters, and "<empty>" leaves a file of 0 bytes. A missing file fails at opening, a
    // folder only at reading, hence their different lines.
    const std::vector<Case> cases{
        {"AdobeRGB1998.icc", "", "*ERROR* [ICC] Cannot open ICC profile: ", "Adobe RGB (1998)"},
        {"ROMM RGB.icc", "not an icc profile", "*ERROR* [ICC] Failed to parse ICC profile from memory, size: 18 \n",
         "ProPhoto RGB"},
        {"BetaRGB.icc", "<empty>", "*ERROR* [ICC] Failed to parse ICC profile from memory, size: 0 \n", "Beta RGB"},
        {"Display P3.icc", "<dir>", "*ERROR* [ICC] Failed to read ICC profile data from: ", "Display P3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto dir = test::copyOfBuiltinIccDir();
        // Removing the file first is the whole of the missing-file case, and it frees the name for
        // the folder in the "<dir>" case.
        std::filesystem::remove(dir / c.file);
        if (c.content == "<dir>")
            std::filesystem::create_directory(dir / c.file);
        else if (!c.content.empty())
            std::ofstream(dir / c.file, std::ios::binary) << (c.content == "<empty>" ? "" : c.content);

        std::unique_ptr<IccManager> icc;
        const std::string log = captureLog([&] { icc = std::make_unique<IccManager>(dir.string(), QList<platform::DisplayProfileRecord>{}); });
        EXPECT_NE(log.find(c.expectedLine), std::string::npos) << log;
        // Only the missing-file case has empty content. Its expected text stops just before the
        // path, so the complete line can be put together here.
        if (c.content.empty()) {
            EXPECT_NE(log.find(c.expectedLine + (dir / c.file).string() + " \n"), std::string::npos) << log;
        }
        // One of the five built-in files is unusable, and the other four must still load.
        EXPECT_EQ(icc->builtinProfiles().size(), 4u);
        EXPECT_EQ(icc->findProfile(c.missingName), nullptr);
        EXPECT_EQ(icc->profileNames().front(), "sRGB IEC61966-2.1");
    }
}

// A manager must have a default profile even without its sRGB file, so Little CMS's own sRGB takes
// the first place under the same name.
TEST(IccManager, WorkingSpaceFallsBackToLittleCmsSrgb) {
    for (bool emptyFolder : {false, true}) {
        SCOPED_TRACE(emptyFolder ? "no profile at all" : "sRGB file missing");
        const auto dir = emptyFolder ? test::makeTempDir("lumivant-icc-empty") : test::copyOfBuiltinIccDir();
        // In the empty folder this removes nothing and does not throw. Either way there is no sRGB
        // file by the time the manager is constructed.
        std::filesystem::remove(dir / "sRGB Profile.icc");
        std::unique_ptr<IccManager> icc;
        const std::string log = captureLog([&] { icc = std::make_unique<IccManager>(dir.string(), QList<platform::DisplayProfileRecord>{}); });

        EXPECT_NE(log.find("*ERROR* [ICC] Cannot open ICC profile: "), std::string::npos);
        EXPECT_NE(log.find("*ERROR* [ICC] Bundled sRGB profile unavailable"), std::string::npos) << log;
        ASSERT_NE(icc->defaultProfile(), nullptr);
        EXPECT_EQ(icc->profileNames().front(), "sRGB IEC61966-2.1");
        EXPECT_EQ(icc->builtinProfiles().size(), emptyFolder ? 1u : 5u);
        EXPECT_FALSE(icc->builtinProfiles().front().bytes.empty());

        // The stand-in converts like the bundled sRGB.
        const IccManager reference(test::builtinIccDir().string(), {});
        // OpenCV keeps channels as B, G, R, so (0, 0, 255) is pure red.
        cv::Mat red(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)), viaStandIn, viaBundled;
        const IccProfileHandle p3 = reference.findProfile("Display P3");
        ASSERT_TRUE(iccTransformLinear(red, icc->defaultProfile(), viaStandIn, p3));
        ASSERT_TRUE(iccTransformLinear(red, reference.defaultProfile(), viaBundled, p3));
        EXPECT_LE(cv::norm(viaStandIn, viaBundled, cv::NORM_INF), 1.0);
    }
}

TEST(IccManager, EmbeddedProfilesRegisterOncePerDescription) {
    // Without "Display P3.icc" the bundle has no built-in of that name, so an image's Display P3
    // profile becomes a temporary entry.
    const auto dir = test::copyOfBuiltinIccDir();
    // The bytes have to be read before the file is removed: they play the part of the profile
    // embedded in an image.
    const auto p3Bytes = test::readBytes(dir / "Display P3.icc");
    std::filesystem::remove(dir / "Display P3.icc");
    IccManager icc(dir.string(), {});

    std::string name;
    const std::string log = captureLog([&] { name = icc.profileFromBytes(p3Bytes, true); });
    EXPECT_EQ(name, "Display P3");
    EXPECT_NE(log.find("INFO [ICC] Parsed temporary ICC Profile from image: Display P3 \n"), std::string::npos);
    const IccProfileHandle registered = icc.findProfile("Display P3");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(icc.findTemporaryProfile("Display P3"), registered);

    // The same bytes again still answer the name, but the list keeps its single entry.
    EXPECT_EQ(icc.profileFromBytes(p3Bytes, true), "Display P3");
    ASSERT_EQ(icc.temporaryProfiles().size(), 1u);
    EXPECT_EQ(icc.temporaryProfiles().front().bytes, p3Bytes);
    EXPECT_EQ(icc.findProfile("Display P3"), registered); // the first registration stays
    // Temporary names are listed ahead of the built-in ones, so sRGB is second here.
    EXPECT_EQ(icc.profileNames(), (std::vector<std::string>{"Display P3", "sRGB IEC61966-2.1", "Adobe RGB (1998)",
                                                            "ProPhoto RGB", "Beta RGB"}));
}

// One manager serves these cases in turn, so their order matters: the check for an empty temporary
// list must come before the long name, which does register an entry.
TEST(IccManager, EmbeddedProfileNamingCases) {
    IccManager icc(test::builtinIccDir().string(), {});

    // A built-in name is answered but never registered again.
    EXPECT_EQ(icc.profileFromBytes(test::readBytes(test::builtinIccDir() / "sRGB Profile.icc"), true),
              "sRGB IEC61966-2.1");
    EXPECT_EQ(icc.profileFromBytes(test::readBytes(test::builtinIccDir() / "Display P3.icc"), true), "Display P3");
    EXPECT_TRUE(icc.temporaryProfiles().empty());

    // Without the register flag nothing is kept.
    EXPECT_EQ(icc.profileFromBytes(test::profileWithDescription("Camera Space"), false), "Camera Space");
    EXPECT_EQ(icc.findProfile("Camera Space"), nullptr);

    // Bytes Little CMS refuses.
    std::string log = captureLog([&] { EXPECT_EQ(icc.profileFromBytes({1, 2, 3, 4, 5}, true), ""); });
    EXPECT_NE(log.find("*ERROR* [ICC] Failed to parse temporary ICC profile from memory, size: 5 \n"),
              std::string::npos) << log;

    // Descriptions are cut to 511 characters.
    const std::string longName(600, 'x');
    // The answered name is also the lookup key: of 600 characters 511 remain, and the profile is
    // found under those 511.
    EXPECT_EQ(icc.profileFromBytes(test::profileWithDescription(longName), true), std::string(511, 'x'));
    EXPECT_NE(icc.findProfile(std::string(511, 'x')), nullptr);

    // An empty description names nothing: the caller falls back to the default profile.
    EXPECT_EQ(icc.profileFromBytes(test::profileWithDescription(""), true), "");

    // Only RGB profiles name the space of an RGB image: grey and Lab profiles are neither
    // answered nor registered, so no source choice offers them.
    for (const auto& other : {test::makeGreyProfile(2.2, "Grey Gamma 2.2"), test::makeLabProfile("Lab Space")}) {
        const std::string description = test::iccDescription(other);
        // The register flag is set, so it is the colour space alone that keeps these profiles out
        // of the list.
        log = captureLog([&] { EXPECT_EQ(icc.profileFromBytes(other, true), ""); });
        EXPECT_NE(log.find("WARNING [ICC] ICC profile is not an RGB profile: " + description), std::string::npos)
            << log;
        EXPECT_EQ(icc.findProfile(description), nullptr);
    }
}

TEST(IccManager, TemporaryListIsSafeUnderConcurrentRegistrationAndLookup) {
    IccManager icc(test::builtinIccDir().string(), {});
    std::vector<std::vector<std::uint8_t>> profiles;
    for (int i = 0; i < 16; ++i)
        profiles.push_back(test::profileWithDescription("Embedded " + std::to_string(i)));

    // Registered before the threads start, so that this handle is older than the growth of the
    // list and can be checked again at the end.
    icc.profileFromBytes(profiles[0], true);
    const IccProfileHandle first = icc.findProfile("Embedded 0");
    ASSERT_NE(first, nullptr);

    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // The offset t makes threads collide on the same profile: thread 0 in round 1 and
                // thread 1 in round 0 both register number 1. With 50 rounds each thread passes
                // through all 16 profiles.
                icc.profileFromBytes(profiles[(t + round) % profiles.size()], true);
                (void)icc.profileNames();
                (void)icc.findProfile("Embedded " + std::to_string(round % 16));
            }
        });
    }
    // Destroying a jthread joins it, so registration has finished before the list is counted.
    threads.clear();

    std::set<std::string> names;
    for (const auto& entry : icc.temporaryProfiles())
        names.insert(entry.name);
    // 16 entries with 16 distinct names mean that no profile was lost and none was registered
    // twice.
    EXPECT_EQ(icc.temporaryProfiles().size(), 16u);
    EXPECT_EQ(names.size(), 16u);
    EXPECT_EQ(icc.findProfile("Embedded 0"), first); // handed-out handles stay valid
    EXPECT_EQ(descriptionOf(first), "Embedded 0");
}

TEST(IccManager, DisplayProfilesAreLoadedAndChosenByScreenName) {
    const auto srgb = test::readBytes(test::builtinIccDir() / "sRGB Profile.icc");
    const auto p3 = test::readBytes(test::builtinIccDir() / "Display P3.icc");
    const auto adobe = test::readBytes(test::builtinIccDir() / "AdobeRGB1998.icc");
    std::unique_ptr<IccManager> icc;
    const std::string log = captureLog([&] {
        icc = std::make_unique<IccManager>(
            test::builtinIccDir().string(),
            QList<platform::DisplayProfileRecord>{displayRecord("HDMI-10", srgb), displayRecord("broken", {1, 2, 3}),
                                                  displayRecord("HDMI-1", p3), displayRecord("DP-2 wide", adobe)});
    });
    EXPECT_NE(log.find("INFO [ICC] Loaded display ICC profile: HDMI-10 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("*ERROR* [ICC] Failed to parse display ICC profile from memory, mem size: 3 \n"),
              std::string::npos) << log;
    ASSERT_EQ(namesOf(icc->displayProfiles()), (std::vector<std::string>{"HDMI-10", "HDMI-1", "DP-2 wide"}));
    // The broken record leaves no gap, so the indices are 0 for HDMI-10, 1 for HDMI-1 and 2 for
    // DP-2 wide.
    const auto displays = icc->displayProfiles();

    // Display profiles are not among the named profiles.
    EXPECT_EQ(icc->findProfile("HDMI-1"), nullptr);
    EXPECT_EQ(icc->profileNames(), kTableNames);

    // Exact name before containment: "HDMI-1" is also contained in "HDMI-10", listed first.
    EXPECT_EQ(icc->findDisplayProfile("HDMI-1"), displays[1].handle);
    // No display is called exactly "DP-2", so the one whose name contains it, "DP-2 wide", is
    // chosen.
    EXPECT_EQ(icc->findDisplayProfile("DP-2"), displays[2].handle);
    EXPECT_EQ(icc->findDisplayProfile("eDP-1"), displays[0].handle); // no match: the first display

    // The first name decides when it is not empty; otherwise the second is looked up, with the
    // first display as the last resort.
    EXPECT_EQ(icc->displayProfileFor("DP-2", "HDMI-1"), displays[2].handle);
    EXPECT_EQ(icc->displayProfileFor("", "HDMI-1"), displays[1].handle);
    EXPECT_EQ(icc->displayProfileFor("", "Unknown Display"), displays[0].handle);

    const IccManager noDisplays(test::builtinIccDir().string(), {});
    // Without displays the plain search gives null, while the other two calls fall back to the
    // default profile.
    EXPECT_EQ(noDisplays.findDisplayProfile("HDMI-1"), nullptr);
    EXPECT_EQ(noDisplays.displayProfileFor("HDMI-1", "HDMI-1"), noDisplays.defaultProfile());
    EXPECT_EQ(noDisplays.displayProfile(), noDisplays.defaultProfile());
}

} // namespace
} // namespace lumivant
