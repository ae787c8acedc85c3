#pragma once
// The strip under the editor's image: the histogram frame, then the film strip frame, 120 px
// high and 6 px apart. The film strip shows with its flag and at least two open documents, the
// histogram with its flag outside crop mode; with both hidden the strip takes no height. Follows
// the UI state publications from its construction on; until the first one both are shown. The
// document count is read at each publication, which the session makes whenever a document
// becomes current. GUI thread only.
#include "app/Subject.h"

#include <QWidget>

namespace lumivant {

class Filmstrip25;
class Histogram25;
struct UIState;

class UtilityPanel : public QWidget {
    Q_OBJECT
public:
    explicit UtilityPanel(QWidget* parent = nullptr);
    ~UtilityPanel() override;

    static constexpr int kFrameHeight = 120;
    static constexpr int kSpacing = 6;

    void updateFromUiState(const UIState& state);

    Histogram25* histogram() const { return histogram_; }
    Filmstrip25* filmstrip() const { return filmstrip_; }

private:
    rx::CompositeDisposable disposables_;
    Histogram25* histogram_;
    Filmstrip25* filmstrip_;
};

} // namespace lumivant
