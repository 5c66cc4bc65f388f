// Windows-1252 to UTF-8 and back: the code page's table of 0x80..0x9F, the
// rest being Latin-1, and the choice between UTF-8 kept as it is and
// Windows-1252.
#include "foundation/windows1252_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "foundation/charset.h"

namespace qhv {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// The code points of the bytes 0x80..0x9F.
constexpr std::array<char32_t, 32> windows1252High = {
    0x20AC,
    replacementCharacter,
    0x201A,
    0x0192,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    replacementCharacter,
    0x017D,
    replacementCharacter,
    replacementCharacter,
    replacementCharacter,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    replacementCharacter,
    0x017E,
    0x0178,
};

void lf_appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string gf_windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80 && byte < 0xA0) {
      lf_appendUtf8(out, windows1252High[byte - 0x80]);
    } else {
      lf_appendUtf8(out, byte);
    }
  }
  return out;
}

std::string gf_utf8OrWindows1252(std::string_view text, bool mayBeCut) {
  if (gf_looksLikeUtf8(text)) return std::string(text);
  // A field cut at its fixed length may end in part of a UTF-8 character:
  // drop that part when the rest is UTF-8.
  for (std::size_t tail = 1; mayBeCut && tail <= 3 && tail < text.size(); ++tail) {
    const auto lead = static_cast<uint8_t>(text[text.size() - tail]);
    if ((lead & 0xC0) == 0x80) continue;
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const bool validLead = lead >= 0xC2 && lead <= 0xF4;
    const std::string_view head = text.substr(0, text.size() - tail);
    // One lone byte after plain ASCII is as likely a Windows-1252 letter.
    const bool utf8Seen = tail > 1 || std::any_of(head.begin(), head.end(), [](char c) { return (c & 0x80) != 0; });
    if (validLead && needed > tail && utf8Seen && gf_looksLikeUtf8(head)) return std::string(head);
    break;
  }
  return gf_windows1252ToUtf8(text);
}

namespace {

// The code point of the UTF-8 character at TEXT[AT] and its length; length 0
// for bytes that are no well-formed character.
std::pair<char32_t, std::size_t> lf_utf8Character(std::string_view text, std::size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {0, 0};
  char32_t code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

char lf_windows1252Byte(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (std::size_t i = 0; i < windows1252High.size(); ++i) {
    if (windows1252High[i] == code && code != replacementCharacter) return static_cast<char>(0x80 + i);
  }
  if (code >= 0x80 && code < 0xA0) return static_cast<char>(code);
  return '?';
}

}  // namespace

std::string gf_utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = lf_utf8Character(text, at);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    out += lf_windows1252Byte(code);
    at += length;
  }
  return out;
}

}  // namespace qhv
