/*
 * Builds the export settings form and lets the user edit a private copy of the batch settings. The
 * constructor assembles four sections, connects their controls and fills them through updateInfo.
 * From then on the folder chooser and the format box change only that copy, and startProcessing
 * alone writes back to the caller's object, so leaving any other way needs no undo.
 */
#include "ui/BatchSettingsDialog.h"

#include "catalog/FsUtil.h"
#include "session/BatchJob.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/StyleSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace lumivant {

namespace {

QPushButton* fixedButton(const QString& text, int width, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(width);
    return button;
}

// A folder whose test fails (no permission on a parent, a name too long) is no destination.
bool isExistingFolder(const std::string& path) {
    try {
        return fsutil::isDirectory(std::filesystem::path(path));
    } catch (const std::filesystem::filesystem_error&) {
        // Only a filesystem error counts as "no"; any other exception passes on to the caller.
        return false;
    }
}

// "1 image", "3 images".
QString imagesCount(long long count) {
    // Zero takes the plural: "0 images".
    return QString::number(count) + (count == 1 ? QStringLiteral(" image") : QStringLiteral(" images"));
}

} // namespace

// The labels start empty and get their text from updateInfo. As children of the box they are
// deleted with it.
BatchSettingsDialog::Source::Source(QWidget* parent)
    : QGroupBox(QStringLiteral("Source"), parent), imageCount(new QLabel(this)), project(new QLabel(this)),
      withEdits(new QLabel(this)), withoutEdits(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {imageCount, project, withEdits, withoutEdits}) {
        layout->addWidget(label);
    }
}

BatchSettingsDialog::Destination::Destination(QWidget* parent)
    : QGroupBox(QStringLiteral("Destination"), parent), folder(new QLabel(this)),
      selectFolder(fixedButton(QStringLiteral("Select Folder"), 140, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folder);
    layout->addWidget(selectFolder);
}

BatchSettingsDialog::ExportOptions::ExportOptions(QWidget* parent)
    : QGroupBox(QStringLiteral("Export Options"), parent), format(new ComboBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Image Format"), this));
    format->setFixedWidth(200);
    // The order is a contract: updateInfo and formatChanged know JPG as index 0 and TIFF as index
    // 1, and neither reads the item texts.
    format->addItem(QStringLiteral("JPG"), QString());
    format->addItem(QStringLiteral("TIFF"), QString());
    layout->addWidget(format);
}

BatchSettingsDialog::Buttons::Buttons(QWidget* parent)
    : QWidget(parent), cancel(fixedButton(QStringLiteral("Cancel"), 140, this)),
      start(fixedButton(QStringLiteral("Start Processing"), 140, this)) {
    // Lets a plain QWidget subclass paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("trans", true);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(cancel);
    row->addWidget(start);
    column->addLayout(row);
}

// The request must not be null, since updateInfo reads it before the constructor returns. `stored`
// is held by reference and must outlive the dialog as well.
BatchSettingsDialog::BatchSettingsDialog(const BatchRequest* request, BatchSettings& stored)
    : QDialog(nullptr), settings_(stored), stored_(stored), request_(request) {
    setWindowTitle(QStringLiteral("Export Settings"));
    setStyleSheet(appStyleSheet());
    setProperty("tool25Body", true);
    setFixedWidth(800);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);

    source_ = new Source(this);
    destination_ = new Destination(this);
    buttons_ = new Buttons(this);
    exportOptions_ = new ExportOptions(this);

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(20);
    layout->addWidget(source_);
    layout->addSpacing(20);
    layout->addWidget(destination_);
    layout->addSpacing(20);
    layout->addWidget(exportOptions_);
    layout->addSpacing(20);
    layout->addWidget(buttons_);

    connect(destination_->selectFolder, &QPushButton::released, this, &BatchSettingsDialog::selectFolder);
    // Connected only after ExportOptions has added its items: QComboBox makes the first item
    // current and signals it, which would turn a stored "tiff" into "jpeg" here.
    connect(exportOptions_->format, &QComboBox::currentIndexChanged, this, &BatchSettingsDialog::formatChanged);
    connect(buttons_->start, &QPushButton::released, this, &BatchSettingsDialog::startProcessing);
    connect(buttons_->cancel, &QPushButton::released, this, &QDialog::reject);

    updateInfo();
}

void BatchSettingsDialog::updateInfo() {
    validate();
    const auto& jobs = request_->jobs;
    // With 5 jobs of which 2 have edits, the labels read "2 images with edits" and "3 images
    // without edits - will be exported intact".
    const auto withEdits = std::count_if(jobs.begin(), jobs.end(), [](const BatchJob& job) { return job.withEdits; });
    const auto withoutEdits = static_cast<long long>(jobs.size()) - withEdits;
    source_->imageCount->setText(imagesCount(static_cast<long long>(jobs.size())) +
                                 QStringLiteral(" selected to process"));
    source_->project->setText(request_->projectName.empty()
                                  ? QStringLiteral("No project selected")
                                  : QStringLiteral("Project: ") + QString::fromStdString(request_->projectName));
    source_->withEdits->setText(imagesCount(withEdits) + QStringLiteral(" with edits"));
    source_->withoutEdits->setText(imagesCount(withoutEdits) + QStringLiteral(" without edits - will be exported intact"));
    destination_->folder->setText(settings_.destDir.empty() ? QStringLiteral("No directory selected")
                                                            : QString::fromStdString(settings_.destDir));
    if (settings_.exportFormat == "tiff") {
        // Moving from index 0 to 1 also runs formatChanged, which just writes "tiff" again.
        exportOptions_->format->setCurrentIndex(1);
    } else {
        // An empty or unknown stored format becomes "jpeg" in the copy, so the text always matches
        // the box; the caller's settings see it only on Start.
        settings_.exportFormat = "jpeg";
        exportOptions_->format->setCurrentIndex(0);
    }
}

void BatchSettingsDialog::validate() {
    // The cheap tests come first, so the disk is not touched without an image and a folder name.
    const bool ready = !request_->jobs.empty() && !settings_.destDir.empty() && isExistingFolder(settings_.destDir);
    buttons_->start->setEnabled(ready);
}

void BatchSettingsDialog::selectFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Select Directory"), QString::fromStdString(settings_.destDir),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled chooser returns an empty string, and the earlier folder stays.
    if (!folder.isEmpty()) {
        destination_->folder->setText(folder);
        settings_.destDir = folder.toStdString();
    }
    // Runs after a cancel too, as the kept folder may have vanished or appeared in the meantime.
    validate();
}

// The -1 that QComboBox reports for no selection also gives "jpeg".
void BatchSettingsDialog::formatChanged(int index) { settings_.exportFormat = index == 1 ? "tiff" : "jpeg"; }

void BatchSettingsDialog::startProcessing() {
    // Both fields are written before accept() ends exec(), so the caller finds them in place when
    // it returns. Other fields of the settings are left alone.
    stored_.exportFormat = settings_.exportFormat;
    stored_.destDir = settings_.destDir;
    accept();
}

} // namespace lumivant
