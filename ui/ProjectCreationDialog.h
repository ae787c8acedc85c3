#pragma once
// Asks for the name of a new project: a line of text that must not be empty. GUI thread only.
#include "ui/StringEditDialog.h"

#include <optional>
#include <string>

namespace lumivant {

class ProjectCreationDialog : public StringEditDialog {
    Q_OBJECT
public:
    ProjectCreationDialog(const QString& prompt, const QString& initialText);

    // Runs the dialog modally; the entered name (UTF-8) when it was accepted with a text, else none.
    std::optional<std::string> projectName();
};

} // namespace lumivant
