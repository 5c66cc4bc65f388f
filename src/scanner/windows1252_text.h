// Names in BGL files are 8-bit text of the compiler's machine: UTF-8 from
// newer tools, Windows-1252 from older ones. These turn such bytes into the
// UTF-8 the program works in.
#pragma once

#include <string>
#include <string_view>

namespace qhv {

// The Windows-1252 bytes of text as UTF-8; the five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string gf_windows1252ToUtf8(std::string_view text);

// text itself when it is well-formed UTF-8 (ASCII included), else text read
// as Windows-1252. mayBeCut: text was cut at a fixed length, so UTF-8 whose
// last character is incomplete is kept without that character (unless that
// is one byte after plain ASCII, which reads as a Windows-1252 letter).
std::string gf_utf8OrWindows1252(std::string_view text, bool mayBeCut = false);

}  // namespace qhv
