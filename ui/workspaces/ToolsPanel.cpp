#include "ui/workspaces/ToolsPanel.h"

#include "app/UIState.h"
#include "app/UIStateStore.h"
#include "imaging/FileKinds.h"
#include "session/EditorSession.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmCompressionTool.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/tools/OutputTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/widgets/ScrollArea.h"

#include <QVBoxLayout>

#include <iterator>

namespace lumivant {

namespace {

constexpr int kGapWidth = 2;
constexpr int kGapHeight = 4;

// The current document is a raw file; false without one.
bool currentIsRaw() {
    const EditorSession& session = EditorSession::instance();
    const int index = session.currentIndex();
    if (index < 0 || index >= session.documentCount()) return false;
    return isRawFile(session.documents()[static_cast<std::size_t>(index)].path);
}

} // namespace

template <class T> T* ToolsPanel::addTool(StylingCode styling) {
    auto* tool = new T(styling);
    tool->init();
    contentLayout_->addWidget(tool);
    tools_.push_back(tool);
    return tool;
}

QWidget* ToolsPanel::addGap() {
    auto* gap = new QWidget;
    gap->setFixedSize(kGapWidth, kGapHeight);
    contentLayout_->addWidget(gap);
    return gap;
}

ToolsPanel::ToolsPanel(QWidget* parent, Tools tools)
    : QWidget(parent), scrollArea_(new ScrollArea(this)), content_(new QWidget), contentLayout_(new QVBoxLayout(content_)) {
    scrollArea_->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setFrameStyle(0);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidgetResizable(true);
    content_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    contentLayout_->setAlignment(Qt::AlignTop);
    contentLayout_->setSpacing(0);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    // In place before the tools join it: a widget that changes parents has its whole subtree
    // polished again under the application's style sheet.
    scrollArea_->setWidget(content_);
    if (tools == Tools::now) {
        while (addNextTool()) {
        }
    }

    disposables_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { updateFromUiState(s); });
}

bool ToolsPanel::addNextTool() {
    // The raw settings and the crop tool each framed alone, then the film process as one group.
    using S = StylingCode;
    static constexpr void (*kColumn[])(ToolsPanel&) = {
        [](ToolsPanel& p) {
            p.rawTool_ = p.addTool<RawSettingsTool>(S::Single);
            p.rawGap_ = p.addGap();
            p.rawTool_->hide();
            p.rawGap_->hide();
        },
        [](ToolsPanel& p) {
            p.cropTool_ = p.addTool<CropTool>(S::Single);
            p.cropGap_ = p.addGap();
        },
        [](ToolsPanel& p) { p.addTool<SourceTool>(S::Top); },
        [](ToolsPanel& p) { p.addTool<FilmProfileTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<FilmDeveloperTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<FilmCompressionTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<ExpandTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<PrintTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<ColorHeadTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<FilmGrainTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<HalationTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<BloomTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<FilmDamageTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<OverscanTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<VignetteTool>(S::Middle); },
        [](ToolsPanel& p) { p.addTool<OutputTool>(S::Bottom); },
    };
    if (toolsAdded_ == std::size(kColumn)) return false;
    kColumn[toolsAdded_++](*this);
    return toolsAdded_ < std::size(kColumn);
}

ToolsPanel::~ToolsPanel() { disposables_.dispose(); }

void ToolsPanel::updateFromUiState(const UIState& state) {
    // The gap follows the same flag rather than the tool's on-screen visibility, which is false
    // while the panel or the editor is hidden and would leave a raw tool without its gap.
    const bool raw = currentIsRaw();
    if (rawTool_ != nullptr) { // not yet made in a window built in steps
        rawTool_->setVisible(raw);
        rawGap_->setVisible(raw);
    }
    setVisible(!state.editor.panels.tools.empty());
}

void ToolsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollArea_->setFixedSize(width(), height());
}

} // namespace lumivant
