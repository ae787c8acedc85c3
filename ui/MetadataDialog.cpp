/*
 * Turns one image's metadata into a form of labelled, selectable texts. The constructor converts
 * the fields to strings one after another and hands them to addRow(), which drops empty ones, so
 * the order of the calls is the order of the rows. Numbers have no empty form, so they are tested
 * against zero before they are formatted.
 */
#include "ui/MetadataDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivant {

namespace {

// An empty value adds no row.
void addRow(QFormLayout& form, const QString& name, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    auto* label = new QLabel;
    // By default QLabel guesses the format, and a value that looks like HTML would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form.addRow(name + QLatin1Char(':'), label);
}

QString camera(const ImageMetadata& metadata) {
    const QString make = QString::fromStdString(metadata.make);
    const QString model = QString::fromStdString(metadata.model);
    // The space is added only between two known parts: "Acme" and "X1" give "Acme X1". With one
    // part empty the concatenation is the other part alone, and with both empty the result is
    // empty, so the row is left out.
    return !make.isEmpty() && !model.isEmpty() ? make + QLatin1Char(' ') + model : make + model;
}

} // namespace

MetadataDialog::MetadataDialog(const ImageMetadata& metadata, const QString& fileName, QSize imageSize,
                               QWidget* parent)
    : BaseDialog(parent) {
    setWindowTitle(QStringLiteral("Image Metadata"));
    acceptOnReturn_ = false;
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    addRow(*form, QStringLiteral("File"), fileName);
    if (imageSize.width() > 0 && imageSize.height() > 0) {
        addRow(*form, QStringLiteral("Dimensions"),
               QStringLiteral("%1 x %2").arg(imageSize.width()).arg(imageSize.height()));
    }
    addRow(*form, QStringLiteral("Camera"), camera(metadata));
    addRow(*form, QStringLiteral("Lens"), QString::fromStdString(metadata.lens));
    addRow(*form, QStringLiteral("Date"), QString::fromStdString(metadata.dateTimeOriginal));
    if (metadata.iso != 0) {
        addRow(*form, QStringLiteral("ISO"), QString::number(metadata.iso));
    }
    addRow(*form, QStringLiteral("Aperture"), QString::fromStdString(metadata.fNumber));
    addRow(*form, QStringLiteral("Shutter Speed"), QString::fromStdString(metadata.exposureTime));
    if (metadata.focalLength != 0) {
        addRow(*form, QStringLiteral("Focal Length"), QStringLiteral("%1 mm").arg(metadata.focalLength));
    }
    contentLayout_->addLayout(form, 0);
    QPushButton* close = createDialogButton(QStringLiteral("Close"));
    buttonLayout_->addWidget(close);
    connect(close, &QPushButton::released, this, &BaseDialog::reject);
}

} // namespace lumivant
