#pragma once
// The editor's centre: the image view, or the crop editor's wrapper while crop mode is on.
// Follows the UI state publications from its construction on; until the first one both are
// shown. GUI thread only.
#include "app/Subject.h"

#include <QWidget>

namespace lumivant {

class CropWrapper;
class PreviewPanel;
struct UIState;

class ClientPanel : public QWidget {
    Q_OBJECT
public:
    explicit ClientPanel(QWidget* parent = nullptr);
    ~ClientPanel() override;

    void updateFromUiState(const UIState& state);

    PreviewPanel* previewPanel() const { return previewPanel_; }
    CropWrapper* cropWrapper() const { return cropWrapper_; }

private:
    rx::CompositeDisposable disposables_;
    PreviewPanel* previewPanel_;
    CropWrapper* cropWrapper_;
};

} // namespace lumivant
