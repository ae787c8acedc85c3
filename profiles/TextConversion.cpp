/*
 * Converts between UTF-8 and wide text one code point at a time, and reads environment variables.
 * Towards wide text, decodeOne takes a code point off the bytes and moves the caller's index, and
 * appendWide writes it as one unit or as a surrogate pair. Back again, surrogate pairs are joined
 * first where wide characters are narrower than four bytes, and appendUtf8 writes one to four
 * bytes.
 */
#include "profiles/TextConversion.h"

#include <cstdlib>
#include <cstring>

namespace lumivant {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one code point at `i`, advancing past it; malformed input yields U+FFFD and skips
// one byte (the maximal subpart rule of Unicode's recommended practice).
char32_t decodeOne(const unsigned char* s, std::size_t size, std::size_t& i) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. A smaller result is an overlong form, such
    // as C0 80 for zero, and is refused after decoding.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The sequence is cut off by the end of the text. Only the lead byte is passed over, so the
    // bytes after it are still decoded on their own.
    if (i + static_cast<std::size_t>(length) > size) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(s[i + static_cast<std::size_t>(k)])) {
            ++i;
            return kReplacement;
        }
        // For the bytes E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (s[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    // The whole sequence is consumed before the range check, so an encoded surrogate such as ED A0
    // 80 gives one U+FFFD, not three.
    i += static_cast<std::size_t>(length);
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return kReplacement;
    }
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Unpaired surrogates from wide_to_utf8 arrive here unchanged; this is where they are
    // replaced.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) >= 4) {
        out += static_cast<wchar_t>(cp);
    } else if (cp >= 0x10000) {
        // For U+1F600 the rest is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
        // 0x200, give DE00.
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

} // namespace

std::wstring utf8_to_wide(const std::string& text) {
    std::wstring out;
    // Enough room for any input: every byte yields at most one wide unit, and a four-byte sequence
    // at most two.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        appendWide(out, decodeOne(bytes, text.size(), i));
    }
    return out;
}

std::wstring utf8_ptr_to_wide(const char* text) {
    // Building a std::string from a null pointer is undefined, so null is caught first.
    return text == nullptr ? std::wstring{} : utf8_to_wide(std::string(text));
}

std::string wide_to_utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) < 4) {
            // Clears the upper bits that widening a signed wchar_t would fill with ones.
            cp &= 0xFFFF;
            // A high half at the end of the text, or without a low half after it, stays as it is,
            // and the next unit is then read by itself.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string getenv_utf8(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Copied at once, because a later change to the environment may overwrite the text getenv
    // points to.
    return value == nullptr ? std::string{} : std::string(value);
}

} // namespace lumivant
