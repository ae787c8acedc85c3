#pragma once
// The application's modal message boxes and questions. Each builds its dialog without parent,
// centres it over the registered main window when there is one, runs it and returns when the
// user closes it, the window that was active before active again. GUI thread only.
#include <QString>

#include <vector>

namespace lumivant {

// The answer of askChoice: the pressed choice (-1 when none was) and how the dialog ended.
struct ChoiceResult {
    int index = -1;
    bool accepted = false;
    bool rejected = false;
    bool operator==(const ChoiceResult&) const = default;
};

// A message box without title.
void showMessageDialog(const QString& text);
// A message box titled "Error".
void showErrorDialog(const QString& text);
// "Confirmation" with a "No" button left of a "Yes" one (empty captions keep those); true for yes.
bool askConfirmation(const QString& text, const QString& yesText = {}, const QString& noText = {});
// "Confirmation" with one button per choice, left to right.
ChoiceResult askChoice(const QString& text, const std::vector<QString>& choices);
// "Film Profiles Update" with "Later" and "Update now"; true for "Update now".
bool askFilmProfilesUpdate();

} // namespace lumivant
