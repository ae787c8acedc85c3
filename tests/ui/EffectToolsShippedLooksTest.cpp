// The grain, halation and bloom tools over the index files the build installs with the program
// (tools/effect_profiles, copied beside this test program), on the tests' private Xvfb: every
// installed look is listed, replaces the whole section, is found again by the match (also from a
// stored edit), and the reset applies the list's default. Screenshots of the tools on named looks
// and on "Custom" are kept in <build>/test-output/ui_effect_tools_shipped.
#include "state/Equality.h"
#include "tools/effect_profiles/EffectLooks.h"

#include "EffectToolsTestSupport.h"
#include "XvfbScreens.h"
#include "session/StartedSessionProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Tall enough for the three tools on "Custom" one above the other.
const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment("1280x2400x24"));
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-effect-tools-shipped-test"));

// The fields the grain match leaves out are replaced by a look all the same.
void expectWholeSection(const states::Grain& stored, const states::Grain& look) {
    EXPECT_TRUE(stored == look);
    EXPECT_EQ(stored.scale.value, look.scale.value);
    EXPECT_EQ(stored.cluster_size, look.cluster_size);
    EXPECT_EQ(stored.rotation, look.rotation);
    EXPECT_EQ(stored.enabled, look.enabled);
}
template <class Section> void expectWholeSection(const Section& stored, const Section& look) {
    EXPECT_TRUE(stored == look);
    EXPECT_EQ(stored.enabled, look.enabled);
    EXPECT_EQ(stored.mask_view.mode, look.mask_view.mode);
}

class ShippedLooks : public EffectTools {
protected:
    // One effect's tool against the looks the build wrote for it.
    template <class EffectTool, class List, class Section>
    void checkLooks(EffectTool& tool, const List& looks, Section State::*member) {
        SCOPED_TRACE(tool.toolName());
        ComboBox& combo = *tool.profileCombo();
        ASSERT_GE(looks.profiles.size(), 2u);
        QStringList names{"Custom"};
        for (const auto& look : looks.profiles) names << QString::fromStdString(look.name);
        EXPECT_EQ(itemTexts(combo), names);
        for (std::size_t i = 0; i < looks.profiles.size(); ++i)
            EXPECT_EQ(ComboBox::itemValue(combo, static_cast<int>(i) + 1), looks.profiles[i].id);

        // Chosen one after another: each replaces the section, commits once and is the one the
        // match finds afterwards (no look equals an earlier one).
        openPlain();
        for (const auto& look : looks.profiles) {
            SCOPED_TRACE(look.name);
            published.clear();
            choose(combo, QString::fromStdString(look.name));
            EXPECT_EQ(published.size(), 1u);
            expectWholeSection(stored().*member, look.profile);
            EXPECT_EQ(combo.currentText().toStdString(), look.name);
            EXPECT_FALSE(tool.isCustom());
            expectValueControlsShown(tool, false);
        }

        // A stored edit holding a look, read back from the catalog, selects it.
        for (const auto& look : looks.profiles) {
            SCOPED_TRACE(look.name);
            openWithEdit("stored-" + look.id + ".jpg", withState([&](State& s) { s.*member = look.profile; }));
            EXPECT_EQ(combo.currentText().toStdString(), look.name);
            expectValueControlsShown(tool, false);
        }

        // The reset from "Custom" applies the default look.
        choose(combo, "Custom");
        tool.header()->resetButton->click();
        const auto isDefault = [&](const auto& look) { return look.id == looks.default_id; };
        const auto found = std::find_if(looks.profiles.begin(), looks.profiles.end(), isDefault);
        ASSERT_NE(found, looks.profiles.end()) << "the default id names a look";
        expectWholeSection(stored().*member, found->profile);
    }
};

TEST_F(ShippedLooks, EveryInstalledLookIsListedAppliedWholeAndFoundAgain) {
    checkLooks(*column->grain, tools::grainLooks(), &State::grain_options);
    checkLooks(*column->halation, tools::halationLooks(), &State::halation_options);
    checkLooks(*column->bloom, tools::bloomLooks(), &State::bloom_options);
    EXPECT_EQ(column->halation->profileCombo()->width(), 200);
}

// The rectangle of `widget` in its window's coordinates, which are the screenshot's.
QRect inWindow(const QWidget& widget) { return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()); }

bool samePixels(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
    return inA.size() == inB.size() && a.copy(inA) == b.copy(inB);
}

int coloursIn(const QImage& image, const QRect& rect) {
    std::set<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST_F(ShippedLooks, ScreenshotsOnNamedLooksShowHeaderAndComboOnlyAndOnCustomTheValues) {
    openPlain();
    const std::vector<std::pair<ComboBox*, QString>> looks = {{column->grain->profileCombo(), "Medium"},
                                                              {column->halation->profileCombo(), "Classic"},
                                                              {column->bloom->profileCombo(), "Classic"}};
    for (const auto& [combo, name] : looks) choose(*combo, name);
    column->window.adjustSize();
    struct Geometry {
        QRect tool, header, combo;
    };
    const auto geometries = [&] {
        std::vector<Geometry> all;
        for (const auto& [combo, name] : looks) {
            const Tool& tool = *column->tools[all.size()];
            all.push_back({inWindow(tool), inWindow(*tool.header()), inWindow(*combo)});
        }
        return all;
    };
    const QImage named = screenshot(column->window, "ui_effect_tools_shipped", "named-looks");
    const std::vector<Geometry> onNamed = geometries();

    for (const auto& [combo, name] : looks) choose(*combo, "Custom");
    column->window.adjustSize();
    const QImage custom = screenshot(column->window, "ui_effect_tools_shipped", "custom");
    const std::vector<Geometry> onCustom = geometries();

    ASSERT_EQ(onNamed.size(), 3u);
    for (std::size_t i = 0; i < onNamed.size(); ++i) {
        SCOPED_TRACE(column->tools[i]->toolName());
        const Geometry& n = onNamed[i];
        const Geometry& c = onCustom[i];
        // On a named look only the spacing and margins follow the combo; on "Custom" the values.
        EXPECT_LE(n.tool.bottom() - n.combo.bottom(), 60);
        EXPECT_GT(c.tool.height(), n.tool.height() + 100);
        EXPECT_TRUE(samePixels(named, n.header, custom, c.header)) << "the header does not change";
        EXPECT_FALSE(samePixels(named, n.combo, custom, c.combo)) << "the combo shows the look's name";
        const QRect values(c.tool.left(), c.combo.bottom() + 1, c.tool.width(), c.tool.bottom() - c.combo.bottom());
        EXPECT_GT(coloursIn(custom, values), 20) << "sliders are drawn below the combo";
    }
}

} // namespace
