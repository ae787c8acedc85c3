#pragma once
// The pages of the preferences dialog, in the order the dialog lists them. GUI thread only.
#include "ui/SettingsSection.h"

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace lumivant {

class ComboBox;
class HotkeyListWidget;

class Section_FilmProfiles : public SettingsSection {
    Q_OBJECT
public:
    // "Update Film Profiles" closes `dialog` before it runs the update.
    explicit Section_FilmProfiles(QDialog* dialog);
    QString title() const override { return QStringLiteral("Film Profiles"); }
    void loadValues() override {}

private:
    QDialog* dialog_;
};

class Section_GPU : public SettingsSection {
    Q_OBJECT
public:
    static constexpr char kNoDevice[] = "No Device selected";
    Section_GPU();
    QString title() const override { return QStringLiteral("Processing"); }
    void loadValues() override;
    ComboBox* deviceCombo() const { return deviceCombo_; }

private:
    void deviceActivated();
    ComboBox* deviceCombo_;
};

class Section_Maintenance : public SettingsSection {
    Q_OBJECT
public:
    Section_Maintenance();
    QString title() const override { return QStringLiteral("Maintenance"); }
    void loadValues() override;

private:
    QCheckBox* logBox_;
    bool beta_;
};

class Section_Hotkeys : public SettingsSection {
    Q_OBJECT
public:
    Section_Hotkeys();
    QString title() const override { return QStringLiteral("Keyboard Shortcuts"); }
    void loadValues() override;

private:
    HotkeyListWidget* list_;
};

class Section_SoftwareUpdate : public SettingsSection {
    Q_OBJECT
public:
    Section_SoftwareUpdate();
    QString title() const override { return QStringLiteral("Software Update"); }
    void loadValues() override;
    void updateStatus();

    // Opens an https address only; anything else is logged and ignored. True when opened.
    static bool openDownloadUrl(const QString& address);

private:
    QLabel* versionLabel_;
    QLabel* statusLabel_;
    QPushButton* downloadButton_;
};

class Section_Experimental : public SettingsSection {
    Q_OBJECT
public:
    Section_Experimental();
    QString title() const override { return QStringLiteral("Experimental"); }
    void loadValues() override;

private:
    QCheckBox* waveformBox_;
    QCheckBox* highResBox_;
    QCheckBox* sixteenBitBox_;
};

} // namespace lumivant
