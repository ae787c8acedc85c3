#pragma once
// What a batch export has collected, the destination folder and the image format: "Start
// Processing" stores the folder and format in the given batch settings and accepts; "Cancel",
// Escape and the window's close button reject and store nothing. Start stays disabled while the
// request has no image or the folder is empty, missing, not a folder or cannot be tested.
// GUI thread only; run with exec().
#include "app/Settings.h"

#include <QDialog>
#include <QGroupBox>

class QLabel;
class QPushButton;

namespace lumivant {

struct BatchRequest;
class ComboBox;

class BatchSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The request is read only and must outlive the dialog; `stored` receives the choice on Start.
    BatchSettingsDialog(const BatchRequest* request, BatchSettings& stored);

    class Source : public QGroupBox {
    public:
        explicit Source(QWidget* parent);
        QLabel* imageCount;
        QLabel* project;
        QLabel* withEdits;
        QLabel* withoutEdits;
    };
    class Destination : public QGroupBox {
    public:
        explicit Destination(QWidget* parent);
        QLabel* folder;
        QPushButton* selectFolder;
    };
    class ExportOptions : public QGroupBox {
    public:
        explicit ExportOptions(QWidget* parent);
        ComboBox* format;
    };
    class Buttons : public QWidget {
    public:
        explicit Buttons(QWidget* parent);
        QPushButton* cancel;
        QPushButton* start;
    };

    // Every label and the format choice from the request and the settings copy; then validate().
    void updateInfo();
    // Enables Start exactly when there is an image and the folder names an existing folder.
    void validate();
    // The folder chooser ("Select Directory"); a chosen folder is shown and kept in the copy.
    void selectFolder();
    // Index 1 is "tiff", any other "jpeg".
    void formatChanged(int index);
    // Stores the copy's format and folder, then accepts.
    void startProcessing();

private:
    Source* source_;
    Destination* destination_;
    Buttons* buttons_;
    ExportOptions* exportOptions_;
    BatchSettings settings_; // the copy the dialog edits
    BatchSettings& stored_;
    const BatchRequest* request_;
};

} // namespace lumivant
