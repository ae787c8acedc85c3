#pragma once
// "Image Metadata": the file name, size and camera facts of one image, one row per known value.
// Return does nothing here; Escape and "Close" close it. Every value is shown as plain text: it
// comes from the file. GUI thread only.
#include "imaging/ImageMetadata.h"
#include "ui/widgets/BaseDialog.h"

#include <QSize>
#include <QString>

namespace lumivant {

class MetadataDialog : public BaseDialog {
    Q_OBJECT
public:
    // An empty size (width or height 0) shows no "Dimensions" row.
    MetadataDialog(const ImageMetadata& metadata, const QString& fileName, QSize imageSize, QWidget* parent = nullptr);
};

} // namespace lumivant
