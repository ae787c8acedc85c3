#pragma once
// Base64 of the profile payloads. Decoding never fails: bytes outside the standard alphabet
// (line breaks, blanks, '=' padding, anything else) are skipped, so padded and unpadded texts
// and texts broken into lines decode alike.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivant {

std::vector<std::uint8_t> base64_decode(std::string_view input);
std::vector<std::uint8_t> base64_decode(const std::vector<std::uint8_t>& input);

// Standard alphabet with '=' padding, one line.
std::string base64_encode(const std::vector<std::uint8_t>& bytes);

} // namespace lumivant
