// The character classes and comparisons by which aircraft.cfg lines, their
// values and the paths they name are read: white space and word characters
// as the key lines' grammar has them, and ASCII letters compared without
// regard to case, as Windows and the simulator compare names. Matching is
// done in single passes with these, never with a backtracking expression
// engine, so that no line is too long to read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qhv {

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool gf_isCfgSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool gf_isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and the underscore of ASCII.
inline bool gf_isWordChar(char c) {
  return gf_isAsciiDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char gf_lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool gf_equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return gf_lowerAscii(x) == gf_lowerAscii(y); });
}

// Whether TEXT goes on at AT with WORD, letters compared without case.
inline bool gf_continuesWith(std::string_view text, std::size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() && gf_equalNoCase(text.substr(at, word.size()), word);
}

// The first position from AT that is no white space (TEXT's size when none).
inline std::size_t gf_skipCfgSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && gf_isCfgSpace(text[at])) ++at;
  return at;
}

}  // namespace qhv
