#pragma once
// The named profiles of an effect tool (bloom, grain, halation, film damage): the profile combo with "Custom"
// first, whether the section counts as hand-made (the custom flag), the profile that equals the
// section, the default profile, and the value controls that only show while "Custom" is active.
// The repository is read once per process; every lookup works on a copy. GUI thread only.
#include "app/Log.h"
#include "profiles/ProfileRepository.h"
#include "ui/widgets/ComboBox.h"

#include <QCheckBox>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {

// The mask view switch of the halation and bloom tools, its box after its text.
inline QCheckBox* newMaskModeBox() {
    auto* box = new QCheckBox(QStringLiteral("Mask Mode"));
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

template <class Section>
class EffectProfileSelection {
public:
    // `logPrefix` leads every log line of the tool, e.g. "Grain: "; `missingProfilePrefix`, when
    // given, leads the line of a chosen id without a profile instead. The list is the one of
    // `kind`, else the kind-less one.
    explicit EffectProfileSelection(std::string logPrefix, std::int32_t kind = states::ProfileKind::none,
                                    std::string missingProfilePrefix = {})
        : logPrefix_(std::move(logPrefix)),
          missingProfilePrefix_(missingProfilePrefix.empty() ? logPrefix_ : std::move(missingProfilePrefix)),
          kind_(kind) {}

    // Item 0 "Custom", then each listed profile that has both a name and an id.
    ComboBox* createCombo() {
        combo_ = new ComboBox;
        combo_->addItem(QStringLiteral("Custom"), QStringLiteral("custom"));
        auto list = repository().listFor(kind_);
        if (!list) {
            log(levels::error, kTag, logPrefix_ + "No profile repo found:", list.error().message());
            return combo_;
        }
        for (const auto& item : list->profiles) {
            if (item.id.empty() || item.name.empty()) continue;
            combo_->addItem(QString::fromStdString(item.name), QString::fromStdString(item.id));
        }
        return combo_;
    }
    ComboBox* combo() const { return combo_; }

    // Shown only while "Custom" is active.
    void addHideable(QWidget* control) { hideable_.push_back(control); }

    bool isCustom() const { return custom_; }
    void setCustom(bool custom) { custom_ = custom; }

    // Selects the first profile equal to the section, else "Custom" (which then stays until a
    // listed profile is chosen).
    void match(const Section& section) {
        if (custom_) {
            combo_->setCurrentIndex(0);
            return;
        }
        std::optional<std::string> matched;
        if (auto list = repository().listFor(kind_)) {
            if (auto item = list->findEqual(Item{{}, {}, section})) matched = item->id;
        }
        if (matched) {
            const int index = combo_->findData(QString::fromStdString(*matched));
            if (index >= 0) combo_->setCurrentIndex(index);
        } else {
            combo_->setCurrentIndex(0);
        }
        custom_ = !matched;
    }

    // The user chose the item at `index`. "Custom" sets the flag and has the tool store its copy
    // unpublished; a listed profile replaces the copy as a whole and has the tool commit and
    // refresh; an id without a profile changes nothing.
    template <class Store, class Apply>
    void choose(int index, Section& section, Store store, Apply commitAndRefresh) {
        const std::string id = ComboBox::itemValue(*combo_, index);
        if (id == "custom") {
            custom_ = true;
            store();
        } else if (auto profile = findById(id)) {
            section = *profile;
            custom_ = false;
            commitAndRefresh();
        }
        updateVisibility();
    }

    // The profile with this id; logs when there is none.
    std::optional<Section> findById(const std::string& id) const {
        if (auto list = repository().listFor(kind_)) {
            if (auto item = list->findById(id)) return item->profile;
        }
        log(levels::error, kTag, missingProfilePrefix_ + "No profile found with id", id);
        return std::nullopt;
    }

    // The first listed profile whose id is the list's default id.
    std::optional<Section> defaultProfile() const {
        auto list = repository().listFor(kind_);
        if (!list || list->default_id.empty()) return std::nullopt;
        for (const auto& item : list->profiles) {
            if (!item.id.empty() && !item.name.empty() && item.id == list->default_id) return item.profile;
        }
        return std::nullopt;
    }

    void updateVisibility() {
        for (QWidget* control : hideable_) control->setVisible(custom_);
    }

    static constexpr const char* kTag = "[Tools]";

private:
    using Repository = states::profile_repository<Section>;
    using Item = typename Repository::list_type::item_type;

    static const Repository& repository() { return Repository::instance(); }

    std::string logPrefix_;
    std::string missingProfilePrefix_;
    std::int32_t kind_;
    ComboBox* combo_ = nullptr;
    std::vector<QWidget*> hideable_;
    bool custom_ = false;
};

} // namespace lumivant
