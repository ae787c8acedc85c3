#pragma once
// The film stock the current image is emulated with, chosen by film type and profile from the
// film-profile catalogue, and its push or pull in stops. A film type only changes the list; the
// image's film changes only when an entry of "Profile" is activated, so every other commit keeps
// the stored film, whatever entry the list happens to stand on.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class NamedComboBox;

class FilmProfileTool : public AdjustmentTool<states::FilmProfile> {
    Q_OBJECT
public:
    explicit FilmProfileTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    NamedComboBox* filmTypeCombo() const { return filmType_; }
    NamedComboBox* profileCombo() const { return profile_; }

private slots:
    void handleFilmTypeChange(int i);
    void handleFilmProfileChange(int i);
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;
    void fillFilmTypes();
    int profileIndex(const std::string& id) const;
    void selectProfile(const std::string& id);
    void onFilmProfilesState();

    NamedComboBox* filmType_ = nullptr;
    NamedComboBox* profile_ = nullptr;
};

} // namespace lumivant
