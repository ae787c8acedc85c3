// The product defaults: which stages are on, the default profiles, the pass-through input space
// and the repository's damage patches; nothing else differs from the plain constructors.
#include "state/AssetDefaults.h"
#include "state/Json.h"
#include "state/ProfileContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumivant;
using Json = nlohmann::ordered_json;

namespace {

// Going through the written document limits comparisons to what is saved; a member that the
// archive does not write cannot make two states differ. Member order counts too, since
// ordered_json compares objects in sequence.
Json stateJson(const State& state) { return Json::parse(states::toJsonDocument("state", state))["state"]; }

// A catalogue whose film store is empty and whose registry holds only the built-ins.
class EmptyStoreContext : public ProfileContext {
public:
    std::string userDataFolder() const override { return "/data"; }
    std::string filmLutCacheFolder() const override { return "/data/LUTs/film/cache"; }
    std::string printLutCacheFolder() const override { return "/data/LUTs/print/cache"; }
    // Every id fails, so setting the default film profile has to cope with an error from the
    // store.
    std::expected<FilmProfileRecord, Error> filmProfile(const std::string&) const override {
        return std::unexpected(Error(error_code::not_found, "Film profile has not been found..."));
    }
    // The default paper is in the list, so its id can be found. Its third flag is false where that
    // of "linear" is true, which lets a test tell which of the two entries supplied the switches.
    std::vector<PrintTransformEntry> printTransforms() const override {
        return {{"linear", "Linear", "", true, false, true, false, true},
                {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "", true, false, false, false, true}};
    }
};

// State::defaults() takes no context argument; installing this catalogue is how a test puts its
// own store behind it.
class EmptyStoreCatalogue : public ProfileCatalogue {
public:
    std::string filmCaptionById(const std::string&) const override { return {}; }
    std::string printCaptionById(const std::string&) const override { return {}; }
    std::string filmIdByCaption(const std::string&) const override { return {}; }
    std::string printIdByCaption(const std::string&) const override { return {}; }
    std::shared_ptr<const ProfileContext> profileContext() const override {
        return std::make_shared<EmptyStoreContext>();
    }
};

} // namespace

TEST(ProductDefaults, SwitchesProfilesSpaceAndPatches) {
    // The installed catalogue outlives a test, so each test sets the one it needs first; null
    // means that none is installed.
    installProfileCatalogue(nullptr);
    const Json json = stateJson(State::defaults());
    EXPECT_EQ(json["enabled"], true);
    EXPECT_EQ(json["input"]["enabled"], true);
    for (const char* section : {"film", "expand", "print_options", "grain_options", "bloom_options",
                                "halation_options", "film_damage", "film_breath", "gate_weave"})
        EXPECT_EQ(json[section]["enabled"], false) << section;
    EXPECT_EQ(json["input"]["space.id"], "by_pass");
    EXPECT_EQ(json["film"]["profile"]["id"], "adox-color-implosion-100");
    EXPECT_EQ(json["print_options"]["print_media"]["profile"]["id"], "kodak:endura-glossy:paper");
    EXPECT_EQ(json["film_damage"]["damage_types"].size(), 3u);
    // Two separate calls must give the same text, so the defaults may hold nothing that changes
    // from call to call.
    EXPECT_EQ(states::toJsonDocument("state", State::defaults()), states::toJsonDocument("state", State::defaults()));
}

TEST(ProductDefaults, DifferFromThePlainStateOnlyWhereIntended) {
    installProfileCatalogue(nullptr);
    const State defaults = State::defaults();
    EXPECT_TRUE(defaults.input.include && defaults.film.include && defaults.print_options.include);
    EXPECT_FALSE(defaults.film_breath.include);
    EXPECT_FALSE(defaults.gate_weave.include);
    EXPECT_EQ(defaults.input.space.name, "By Pass");
    EXPECT_EQ(defaults.input.space.transform_func.is_identity, 1);

    // Starts from the plain constructors and names each intended difference. A new product default
    // has to be added here, or the comparison at the end fails.
    State expected;
    expected.input.enabled = true;
    expected.film.enabled = false;
    expected.expand.enabled = false;
    expected.print_options.enabled = false;
    expected.grain_options.enabled = false;
    expected.film.profile.id = "adox-color-implosion-100";
    expected.print_options.print_media.profile.id = "kodak:endura-glossy:paper";
    // The space is copied from the object under test, so the final comparison cannot find a
    // difference in it. The checks of its name and identity flag above cover it instead.
    expected.input.space = defaults.input.space;
    for (const auto& patch : states::builtinPatchDefaults()) expected.film_damage.setPatch(patch);
    EXPECT_EQ(stateJson(defaults), stateJson(expected));
}

TEST(ProductDefaults, EmptyFilmStoreKeepsTheIdWithoutPaths) {
    installProfileCatalogue(std::make_shared<EmptyStoreCatalogue>());
    State defaults;
    EXPECT_NO_THROW(defaults = State::defaults());
    // Uninstalled before the checks, so later tests do not meet this store. EXPECT_NO_THROW
    // catches an exception from the call above, so this line is reached in that case as well.
    installProfileCatalogue(nullptr);
    EXPECT_EQ(defaults.film.profile.id, "adox-color-implosion-100");
    EXPECT_TRUE(defaults.film.profile.local_path.empty());
    EXPECT_FALSE(defaults.film.profile.is_exist);
    // The disabled print section took the "linear" switches.
    EXPECT_FALSE(defaults.film.compensate_paper);
    // This is the check that tells the entries apart: the default paper's own entry would have
    // given false, and only "linear" gives true.
    EXPECT_TRUE(defaults.film.profile.normalize);
    EXPECT_FALSE(defaults.print_options.cineon_print_space);
}
