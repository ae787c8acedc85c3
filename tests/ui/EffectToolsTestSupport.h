/*
 * Keeps the order of construction that the tests rely on: the session fixture comes up first, then
 * the column of tools, and the column is destroyed before the session goes down. A test usually
 * opens an image with an edit built by withState() or withGrain(), acts through choose() or a
 * control, and then reads the stored section and the controls. The column is a protected pointer,
 * so a derived fixture can build it in its own way and still have it released here.
 */
#pragma once
// The grain, halation and bloom tools in a column over the real editing session, and the steps
// their tests share.
#include "ui/ToolHeader.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/NamedComboBox.h"

#include "AdjustmentToolTestSupport.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lumivant::test {

// The three tools as the tools panel stands them, until that panel exists.
struct EffectToolColumn : ToolColumnWindow {
    EffectToolColumn() {
        grain = add<FilmGrainTool>(StylingCode::Middle);
        halation = add<HalationTool>(StylingCode::Middle);
        bloom = add<BloomTool>(StylingCode::Middle);
        show();
    }
    FilmGrainTool* grain;
    HalationTool* halation;
    BloomTool* bloom;
};

class EffectTools : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<EffectToolColumn>();
    }
    void TearDown() override {
        column.reset();
        AdjustmentToolSessionTest::TearDown();
    }
    // Starts from the application's default state, so a test names only the fields it cares about.
    static EditSettings withState(const std::function<void(State&)>& change) {
        EditSettings edit;
        edit.state = State::defaults();
        change(edit.state);
        return edit;
    }
    static EditSettings withGrain(const states::Grain& g) {
        return withState([&](State& s) { s.grain_options = g; });
    }
    FilmGrainTool& grainTool() { return *column->grain; }
    ComboBox& grainCombo() { return *column->grain->profileCombo(); }
    static void choose(ComboBox& combo, const QString& text) { chooseText(combo, text); }
    void choose(const QString& text) { choose(grainCombo(), text); }
    // The value controls show exactly while "Custom" is active; the profile combo always.
    static void expectValueControlsShown(const Tool& tool, bool shown) {
        SCOPED_TRACE(tool.toolName());
        int controls = 0;
        for (QWidget* control : tool.body()->findChildren<QWidget*>()) {
            if (!qobject_cast<SliderTextInput*>(control) && !qobject_cast<NamedComboBox*>(control) &&
                !qobject_cast<QCheckBox*>(control))
                continue;
            ++controls;
            // isHidden() tells whether the control itself was hidden, whatever the state of its
            // parents; isVisible() would depend on the window too.
            EXPECT_EQ(!control->isHidden(), shown) << control->metaObject()->className();
        }
        // Without a lower bound the check would pass when no control was found at all.
        EXPECT_GE(controls, 8);
        for (auto* combo : tool.body()->findChildren<ComboBox*>()) {
            // A combo inside a named one is a value control and was covered by its parent above.
            // What remains is the profile combo.
            if (qobject_cast<NamedComboBox*>(combo->parentWidget())) continue;
            EXPECT_FALSE(combo->isHidden());
        }
    }
    void expectValueControlsShown(bool shown) { expectValueControlsShown(grainTool(), shown); }

    std::unique_ptr<EffectToolColumn> column;
};

} // namespace lumivant::test
