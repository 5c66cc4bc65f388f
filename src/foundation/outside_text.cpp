// The printable-text filter for outside texts, and the echo cut.
#include "foundation/outside_text.h"

#include <cstdint>

namespace qhv {

namespace {

constexpr char REPLACEMENT = '?';
constexpr std::string_view CUT_MARK = "...";

bool lf_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True for a character that a log line shows as it is: printable ASCII and
// every code point from U+00A0 on.
bool lf_printableSequence(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead >= 0x20 && lead != 0x7F;
  if (sequence.size() == 2) {
    // U+0080..U+009F are the C1 control characters: C2 80 .. C2 9F.
    return !(lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0);
  }
  return true;
}

}  // namespace

std::size_t gf_utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!lf_continuation(static_cast<unsigned char>(text[i]))) return 0;
  return length;
}

std::string gf_printableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = gf_utf8SequenceLength(text);
    if (length == 0) {
      shown += REPLACEMENT;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    if (lf_printableSequence(sequence))
      shown += sequence;
    else
      shown += REPLACEMENT;
    text.remove_prefix(length);
  }
  return shown;
}

std::string gf_echoText(std::string_view text) {
  // Only the part that can be shown is filtered: a datagram of 64 KiB costs
  // no more than one of 200 bytes.
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < text.size() && characters < ECHO_MAX_CHARS) {
    const std::size_t length = gf_utf8SequenceLength(text.substr(end));
    end += length == 0 ? 1 : length;
    ++characters;
  }
  std::string shown = gf_printableText(text.substr(0, end));
  if (end < text.size()) shown += CUT_MARK;
  return shown;
}

}  // namespace qhv
