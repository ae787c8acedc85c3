#pragma once
// The application's modal message dialogs. GUI thread only; each returns when the user closes it.
#include <string>

namespace lumivant {

// A modal message dialog titled "Error" without parent.
void showErrorDialog(const std::string& text);

// "Film Profiles Update" with "Update now" and "Later"; true when the user chose "Update now".
bool askFilmProfilesUpdate();

} // namespace lumivant
