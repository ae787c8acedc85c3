#pragma once
// The frame every side-panel tool shares: a ToolHeader over a body that holds the tool's controls.
// The expanded state is kept per tool name in the saved settings; a header click toggles it and
// saves at once. While the tool's effect is off the body is disabled and faded to 0.4 opacity;
// the header is never dimmed. Subscriptions the tool makes go into `disposables` and end when
// the tool is destroyed.
//
// The container builds the tool and then calls init() once (the subclass's virtuals are not
// reachable from this constructor). GUI thread only.
#include "app/Subject.h"
#include "ui/StylingCode.h"

#include <QWidget>

#include <string>

class QVBoxLayout;

namespace lumivant {

class ToolHeader;

class Tool : public QWidget {
    Q_OBJECT
public:
    Tool(StylingCode styling, bool collapsible);
    ~Tool() override;

    // Builds the controls (addContents), sets them up (setupControls), applies the expanded
    // state, enables the tool and marks it "tool25Body".
    virtual void addContents() {}
    virtual void init();
    virtual void setupControls() = 0;
    // The key of the tool's expanded state.
    virtual std::string toolName() const = 0;

    bool isExpanded() const;
    void updateExpanded();
    // A change of the flag disables (or enables) the body with a 250 ms fade to 0.4 (or 1.0).
    void setToolEnabled(bool enabled);
    void updateBodyEnabled();
    void addSpacing(int pixels);

    StylingCode styling() const { return styling_; }
    bool isCollapsible() const { return collapsible_; }
    bool toolEnabledFlag() const { return enabledFlag_; }

    ToolHeader* header() const { return header_; }
    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }

protected:
    rx::CompositeDisposable disposables;

private slots:
    void handleHeaderClicked();

private:
    const StylingCode styling_;
    bool enabledFlag_ = false;
    const bool collapsible_;
    ToolHeader* header_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

} // namespace lumivant
