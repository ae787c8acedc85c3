#pragma once
// The editor's right-hand column: every adjustment tool in the order of the film process, from
// the raw settings down to the output, in a scroll area without scroll bars (the wheel scrolls
// it, keys never do). The raw settings tool and the gap under it show only while the current
// document is a raw file; an empty editor.panels.tools hides the whole column. Follows the UI
// state publications from its construction on; until the first one the raw tool is hidden and
// the column shown. Made with its tools, or (Tools::later, for a window built in steps) with none
// until addNextTool() has added each. GUI thread only.
#include "app/Subject.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QVBoxLayout;

namespace lumivant {

class CropTool;
class RawSettingsTool;
class ScrollArea;
class Tool;
enum class StylingCode : int;
struct UIState;

class ToolsPanel : public QWidget {
    Q_OBJECT
public:
    enum class Tools { now, later };
    explicit ToolsPanel(QWidget* parent = nullptr, Tools tools = Tools::now);
    ~ToolsPanel() override;

    // Adds the next tool of the column (a tool with the gap under it); false once every tool is in.
    bool addNextTool();

    void updateFromUiState(const UIState& state);

    ScrollArea* scrollArea() const { return scrollArea_; }
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    RawSettingsTool* rawSettingsTool() const { return rawTool_; }
    QWidget* rawGap() const { return rawGap_; }
    CropTool* cropTool() const { return cropTool_; }
    QWidget* cropGap() const { return cropGap_; }
    // The sixteen tools, top to bottom.
    const std::vector<Tool*>& tools() const { return tools_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    template <class T> T* addTool(StylingCode styling);
    QWidget* addGap();

    rx::CompositeDisposable disposables_;
    ScrollArea* scrollArea_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    std::vector<Tool*> tools_;
    std::size_t toolsAdded_ = 0; // entries of the column made
    RawSettingsTool* rawTool_ = nullptr;
    QWidget* rawGap_ = nullptr;
    CropTool* cropTool_ = nullptr;
    QWidget* cropGap_ = nullptr;
};

} // namespace lumivant
