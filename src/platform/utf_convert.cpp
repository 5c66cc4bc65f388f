// The strict UTF-8 / UTF-16 converters: a hand-written decoder that checks
// every sequence against the well-formed byte ranges of UTF-8 and pairs every
// surrogate of UTF-16.
#include "platform/utf_convert.h"

#include <cstdint>
#include <stdexcept>

namespace qhv {

namespace {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char16_t HIGH_SURROGATE_FIRST = 0xD800;
constexpr char16_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char16_t SURROGATE_LAST = 0xDFFF;

[[noreturn]] void lf_invalidUtf8() { throw std::runtime_error("utf8_to_wide: invalid UTF-8"); }
[[noreturn]] void lf_invalidUtf16() { throw std::runtime_error("wide_to_utf8: invalid UTF-16"); }

// What a lead byte announces: the number of continuation bytes (-1 for a byte
// that cannot lead), the smallest code point that this length may encode (a
// smaller one is an overlong form) and the payload bits of the lead byte.
struct LeadInfo {
  int continuations;
  char32_t minimum;
  char32_t bits;
};

LeadInfo lf_leadInfo(uint8_t lead) {
  if (lead < 0x80) return {0, 0, lead};
  if ((lead & 0xE0) == 0xC0) return {1, 0x80, char32_t(lead & 0x1F)};
  if ((lead & 0xF0) == 0xE0) return {2, 0x800, char32_t(lead & 0x0F)};
  if ((lead & 0xF8) == 0xF0) return {3, 0x10000, char32_t(lead & 0x07)};
  return {-1, 0, 0};  // continuation byte or F8..FF in lead position
}

}  // namespace

namespace {

// The length of the valid sequence at I, 0 when none begins there.
std::size_t lf_validSequenceAt(std::string_view text, std::size_t i) {
  const LeadInfo lead = lf_leadInfo(static_cast<uint8_t>(text[i]));
  if (lead.continuations < 0 || text.size() - i - 1 < static_cast<std::size_t>(lead.continuations)) return 0;
  char32_t cp = lead.bits;
  for (int k = 1; k <= lead.continuations; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < lead.minimum || cp > MAX_CODE_POINT || (cp >= HIGH_SURROGATE_FIRST && cp <= SURROGATE_LAST)) return 0;
  return 1 + static_cast<std::size_t>(lead.continuations);
}

}  // namespace

std::string gf_validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = lf_validSequenceAt(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::u16string utf8_to_wide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const LeadInfo lead = lf_leadInfo(static_cast<uint8_t>(text[i]));
    if (lead.continuations < 0) lf_invalidUtf8();
    if (text.size() - i - 1 < static_cast<std::size_t>(lead.continuations)) lf_invalidUtf8();
    char32_t cp = lead.bits;
    for (int k = 1; k <= lead.continuations; ++k) {
      const auto b = static_cast<uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) lf_invalidUtf8();
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < lead.minimum || cp > MAX_CODE_POINT || (cp >= HIGH_SURROGATE_FIRST && cp <= SURROGATE_LAST))
      lf_invalidUtf8();
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(HIGH_SURROGATE_FIRST + (v >> 10)));
      out.push_back(static_cast<char16_t>(LOW_SURROGATE_FIRST + (v & 0x3FF)));
    }
    i += 1 + lead.continuations;
  }
  return out;
}

std::string wide_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= HIGH_SURROGATE_FIRST && cp <= SURROGATE_LAST) {
      if (cp >= LOW_SURROGATE_FIRST) lf_invalidUtf16();  // low surrogate without its high one
      if (i + 1 >= text.size()) lf_invalidUtf16();
      const char32_t low = text[i + 1];
      if (low < LOW_SURROGATE_FIRST || low > SURROGATE_LAST) lf_invalidUtf16();
      cp = 0x10000 + ((cp - HIGH_SURROGATE_FIRST) << 10) + (low - LOW_SURROGATE_FIRST);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace qhv
