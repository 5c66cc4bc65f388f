// The encodings in which other programs write the text files that we read,
// and the detection of a file's encoding from its first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

enum class Charset : int32_t {
  ANSI = 0,                // an 8-bit code page; bytes are taken as they are
  Unicode = 1,             // UTF-16 little-endian
  Unicode_big_endian = 2,  // UTF-16 big-endian
  UTF8_with_BOM = 3,       // UTF-8 starting with EF BB BF
  UTF8_without_BOM = 4,    // UTF-8 without mark; also ASCII and the empty file
  none_found = 5,          // the file could not be opened
};

// How many leading bytes gf_detectCharset examines as UTF-8.
inline constexpr std::size_t CHARSET_PROBE_BYTES = 4096;

// The charset of the file at path from its byte-order mark, its zero bytes
// and the UTF-8 validity of its first 4096 bytes.
Charset gf_detectCharset(const std::filesystem::path& path);

// The charset's name ("ANSI", "Unicode", ...). Throws std::out_of_range
// "invalid map<K, T> key" for a code outside the table.
const std::string& gf_charsetName(Charset charsetIn);

// Whether bytes are well-formed UTF-8 by the detection's rule (a sequence cut
// at the end is not; encoded surrogates pass).
bool gf_looksLikeUtf8(std::string_view bytes);

}  // namespace qhv
