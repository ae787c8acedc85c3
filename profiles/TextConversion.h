#pragma once
// UTF-8 <-> wide text and the environment reader. Paths stay UTF-8 everywhere in the profile
// code; wide text exists only for callers that need it. Conversions never fail: invalid UTF-8
// sequences (and unpaired surrogates) become U+FFFD.
#include <string>

namespace lumivant {

std::wstring utf8_to_wide(const std::string& text);
std::wstring utf8_ptr_to_wide(const char* text); // empty for a null pointer
std::string wide_to_utf8(const std::wstring& text);

// The variable's value; "" when it is not defined or empty.
std::string getenv_utf8(const std::string& name);

} // namespace lumivant
