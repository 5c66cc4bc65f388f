// Charset names and the detection of a text file's encoding.
#include "foundation/charset.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace qhv {

namespace {

const std::array<std::pair<Charset, std::string>, 6> charsetNames{{
    {Charset::ANSI, "ANSI"},
    {Charset::Unicode, "Unicode"},
    {Charset::Unicode_big_endian, "Unicode_big_endian"},
    {Charset::UTF8_with_BOM, "UTF8_with_BOM"},
    {Charset::UTF8_without_BOM, "UTF8_without_BOM"},
    {Charset::none_found, "none_found"},
}};

// The number of continuation bytes that lead announces, -1 when lead cannot
// start a sequence.
int lf_continuationCount(uint8_t lead) {
  if (lead <= 0x7F) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// The allowed range of the first continuation byte after lead (tighter after
// E0, F0 and F4, which rules out overlong forms and code points beyond
// U+10FFFF).
std::pair<uint8_t, uint8_t> lf_firstContinuationRange(uint8_t lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
  }
}

}  // namespace

const std::string& gf_charsetName(Charset charsetIn) {
  for (const auto& [charset, name] : charsetNames)
    if (charset == charsetIn) return name;
  throw std::out_of_range("invalid map<K, T> key");
}

bool gf_looksLikeUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    const int continuations = lf_continuationCount(lead);
    if (continuations < 0) return false;
    if (bytes.size() - i - 1 < static_cast<std::size_t>(continuations)) return false;
    for (int k = 1; k <= continuations; ++k) {
      const auto b = static_cast<uint8_t>(bytes[i + k]);
      const auto [low, high] = k == 1 ? lf_firstContinuationRange(lead) : std::pair<uint8_t, uint8_t>{0x80, 0xBF};
      if (b < low || b > high) return false;
    }
    i += 1 + continuations;
  }
  return true;
}

Charset gf_detectCharset(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Charset::none_found;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Charset::none_found;

  std::string probe(CHARSET_PROBE_BYTES, '\0');
  in.read(probe.data(), static_cast<std::streamsize>(probe.size()));
  probe.resize(static_cast<std::size_t>(in.gcount()));

  const std::size_t n = std::min<std::size_t>(probe.size(), 4);
  auto b = [&](std::size_t i) { return static_cast<uint8_t>(probe[i]); };
  if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return Charset::UTF8_with_BOM;
  if (n >= 2) {
    if (b(0) == 0xFF && b(1) == 0xFE) return Charset::Unicode;
    if (b(0) == 0xFE && b(1) == 0xFF) return Charset::Unicode_big_endian;
    // UTF-16 of Latin text without a mark: every other byte is zero.
    if (b(1) == 0x00 && (n < 4 || b(3) == 0x00)) return Charset::Unicode;
    if (b(0) == 0x00 && (n < 4 || b(2) == 0x00)) return Charset::Unicode_big_endian;
  }
  return gf_looksLikeUtf8(probe) ? Charset::UTF8_without_BOM : Charset::ANSI;
}

}  // namespace qhv
