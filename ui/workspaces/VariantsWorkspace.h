#pragma once
// The variants workspace: the variants toolbar over the variants list, which takes the whole
// centre; no side panels.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class VariantsList;
class VariantsToolbar;

class VariantsWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    explicit VariantsWorkspace(QWidget* parent = nullptr);

    VariantsToolbar* toolbar() const { return toolbar_; }
    VariantsList* list() const { return list_; }

private:
    VariantsToolbar* toolbar_ = nullptr;
    VariantsList* list_ = nullptr;
};

} // namespace lumivant
