// Strict conversions between UTF-8 and UTF-16 for the places that want wide
// text. Nothing is replaced: any invalid input throws, so a damaged name never
// turns silently into a different one.
#pragma once

#include <string>
#include <string_view>

namespace qhv {

// UTF-8 to UTF-16. Throws std::runtime_error "utf8_to_wide: invalid UTF-8" on
// overlong forms, stray continuation bytes, encoded surrogates, code points
// above U+10FFFF and sequences cut short. An empty input gives an empty output.
std::u16string utf8_to_wide(std::string_view text);

// TEXT as valid UTF-8: every byte that does not begin a valid sequence (by
// the rules of utf8_to_wide) becomes U+FFFD; valid text comes back as it was.
// For texts from outside (the simulator, a file) before they are shown.
std::string gf_validUtf8(std::string_view text);

// UTF-16 to UTF-8. Throws std::runtime_error "wide_to_utf8: invalid UTF-16" on
// an unpaired surrogate. An empty input gives an empty output.
std::string wide_to_utf8(std::u16string_view text);

}  // namespace qhv
