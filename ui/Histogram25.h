#pragma once
// The utility strip's histogram frame: "Histogram" over the histogram inspector; its close
// button runs "ck.editor.view.HideHistogram". GUI thread only.
#include "ui/Tool25.h"

namespace lumivant {

class HistogramInspector;

class Histogram25 : public Tool25 {
    Q_OBJECT
public:
    explicit Histogram25(QWidget* parent = nullptr);

    HistogramInspector* inspector() const { return inspector_; }

private:
    HistogramInspector* inspector_;
};

} // namespace lumivant
