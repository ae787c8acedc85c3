#pragma once
// What every adjustment tool of the editor does alike. The tool keeps a private copy of its
// section of the current image's State; it refreshes its controls from the copy whenever the
// session publishes an EditSettings that is not refresh-suppressed; every user action reads the
// controls back into the copy and hands the whole copy to the session's setter with (true, true),
// so the session records, renders and publishes it marked suppressed and no tool echoes it.
//
// A tool derives from AdjustmentTool<Section>, declares Q_OBJECT and its slots (handleReset,
// handleValueAction with two defaulted bools, and its own), builds its sliders with addSlider in
// addContents and lets the slots call the steps below. The sliders' ranges and defaults are read
// from State::defaults at run time. A section with an `enabled` flag has the header's on/off
// switch; the body is dimmed while it is off. GUI thread only.
#include "session/EditorSession.h"
#include "state/EditSettings.h"
#include "ui/Tool.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace lumivant {

// HasSwitch false: a tool whose section has an `enabled` flag that the tool neither shows nor writes.
template <class Section, bool HasSwitch = requires(Section section) { section.enabled; }>
class AdjustmentTool : public Tool {
public:
    using SectionOf = const Section& (*)(const State&);
    // Null for a tool that overrides commit (its session operation takes more than its section).
    using Setter = void (EditorSession::*)(const Section&, bool, bool);
    static constexpr bool kHasSwitch = HasSwitch;

    // The subscription ends while the tool's controls still exist.
    ~AdjustmentTool() override { disposables.dispose(); }

protected:
    AdjustmentTool(StylingCode styling, const QString& title, SectionOf sectionOf, Setter setter)
        : Tool(styling, true), sectionOf_(sectionOf), setter_(setter) {
        header()->titleLabel->setText(title);
        disposables += EditorSession::instance().editSettingsSubject().subscribe(
            [this](const EditSettings& edit) { onEditSettings(edit); });
    }

    // A slider for a record with value, min and max (a ranged, bounded or cut value). Its range
    // and default come from the same record of the defaults; the zero offset is the tool's (the
    // default when empty).
    template <class Record>
    SliderTextInput* addSlider(const QString& caption, Record Section::*member, std::optional<float> zeroOffset = 0.0f) {
        return addRecordSlider(caption, [member](Section& s) -> Record& { return s.*member; }, zeroOffset);
    }
    template <class Access>
    SliderTextInput* addRecordSlider(const QString& caption, Access record, std::optional<float> zeroOffset = 0.0f) {
        return addField({new SliderTextInput(caption), [record](Section& s) -> float& { return record(s).value; },
                         [record](Section& s) {
                             const auto& r = record(s);
                             return Limits{r.min, r.max, r.value};
                         },
                         zeroOffset});
    }
    // A slider for a plain number with a range that the tool fixes; its default comes from the
    // defaults' section.
    SliderTextInput* addFixedRangeSlider(const QString& caption, std::function<float&(Section&)> value, float minimum,
                                         float maximum, float zeroOffset = 0.0f) {
        return addField({new SliderTextInput(caption), value,
                         [value, minimum, maximum](Section& s) { return Limits{minimum, maximum, value(s)}; },
                         zeroOffset});
    }

    // The header's switch (where the section has one) runs handleValueAction(), the reset button
    // handleReset().
    void connectHeader() {
        if constexpr (kHasSwitch) {
            connect(header()->onOffSwitch, SIGNAL(clicked()), this, SLOT(handleValueAction()));
        }
        connect(header()->resetButton, SIGNAL(clicked()), this, SLOT(handleReset()));
    }

    // Ranges, defaults and zero offsets of the sliders; each then shows its default.
    void setupControls() override {
        State defaults = State::defaults();
        Section section = sectionOf_(defaults);
        for (const Field& field : fields_) {
            const Limits limits = field.limits(section);
            field.slider->setup(limits.minimum, limits.maximum, limits.defaultValue,
                                field.zeroOffset.value_or(limits.defaultValue));
            field.slider->setValue(limits.defaultValue);
        }
    }

    // Writes the copy into the controls; never commits (setting a value or a checked state
    // emits nothing the tool listens to).
    virtual void refreshControls() {
        for (const Field& field : fields_) field.slider->setValue(field.value(section_));
        if constexpr (kHasSwitch) {
            header()->onOffSwitch->setChecked(section_.enabled);
            setToolEnabled(section_.enabled);
        }
    }

    // Reads the controls into the copy; never commits (a tool's own read may also show the switch's
    // state or store unpublished). The commit of a value action is in the step orders below.
    virtual void readControls() {
        for (const Field& field : fields_) {
            float& stored = field.value(section_);
            const float shown = field.slider->value();
            // A stored value outside the slider's range shows at the bound; it stays as stored
            // until this slider itself moves.
            const Slider& slider = *field.slider->slider();
            if (!(shown == std::clamp(stored, slider.minimum(), slider.maximum()))) stored = shown;
        }
        if constexpr (kHasSwitch) section_.enabled = header()->onOffSwitch->isChecked();
    }

    // Whatever the control reported: every action is a change, and the tools skip its publication.
    virtual void commit() { (EditorSession::instance().*setter_)(section_, true, true); }
    // Only stores the copy in the current document: nothing is recorded, rendered or published.
    void store() { (EditorSession::instance().*setter_)(section_, false, true); }

    // The item at `index` chosen in an effect tool's profile combo (an EffectProfileSelection of
    // this section): "Custom" stores the copy unpublished, a profile replaces the copy, commits it
    // and refreshes the controls.
    template <class Profiles>
    void chooseProfile(Profiles& profiles, int index) {
        profiles.choose(index, section_, [this] { store(); },
                        [this] { commitAndRefresh(); });
    }

    // The orders in which the tools run the steps of an action. Where a tool's read is described as
    // committing by itself (the grain and halation tools), that commit is the one of applyControls.
    //
    // Read, commit, then show the switch's state: the value action of most tools, the halation's too.
    void applyControls() {
        readControls();
        commit();
        if constexpr (kHasSwitch) setToolEnabled(section_.enabled);
    }
    // The grain tool's value action: applyControls, then the copy stored once more unpublished.
    void applyControlsThenStore() {
        applyControls();
        store();
    }
    // Read, then commit, nothing after: the value action of a tool whose own read shows the switch's
    // state (bloom, film damage) or that leaves it alone (source).
    void readAndCommit() {
        readControls();
        commit();
    }
    // After the copy was replaced (a reset, a chosen profile): commit, then refresh the controls (with
    // the effect tools' profile match and unpublished store).
    void commitAndRefresh() {
        commit();
        refreshControls();
    }
    // The other way round, for the tools whose reset refreshes first (bloom, film profile, source).
    void refreshAndCommit() {
        refreshControls();
        commit();
    }

    // The slider fields only: the switch and every other field keep their values.
    void resetSliderFields() {
        State defaults = State::defaults();
        Section reset = sectionOf_(defaults);
        for (const Field& field : fields_) field.value(section_) = field.value(reset);
    }
    void resetSliderFieldsAndCommit() {
        resetSliderFields();
        commitAndRefresh();
    }
    Section defaultSection() const {
        State defaults = State::defaults();
        return sectionOf_(defaults);
    }

    Section section_{};

private:
    struct Limits {
        float minimum, maximum, defaultValue;
    };
    struct Field {
        SliderTextInput* slider;
        std::function<float&(Section&)> value;
        std::function<Limits(Section&)> limits;
        std::optional<float> zeroOffset;
    };

    SliderTextInput* addField(Field field) {
        bodyLayout()->addWidget(field.slider);
        connect(field.slider, SIGNAL(valueAction(bool, bool)), this, SLOT(handleValueAction(bool, bool)));
        fields_.push_back(std::move(field));
        return fields_.back().slider;
    }

    void onEditSettings(const EditSettings& edit) {
        if (edit.suppress_refresh) return;
        section_ = sectionOf_(edit.state);
        refreshControls();
    }

    const SectionOf sectionOf_;
    const Setter setter_;
    std::vector<Field> fields_;
};

} // namespace lumivant
