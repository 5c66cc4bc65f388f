// Text of Windows' 8-bit code page 1252 (names in BGL files from older
// tools, aircraft.cfg files written by older editors) and the UTF-8 the
// program works in: the conversion into UTF-8, the choice between UTF-8 kept
// as it is and Windows-1252, and the conversion back for text that goes to a
// program that holds it in Windows-1252.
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

// The UTF-8 TEXT in Windows-1252: the inverse of gf_windows1252ToUtf8 for
// every character the code page has (U+0080..U+009F give their bytes too);
// any other character becomes "?", and bytes that are no UTF-8 stay as they
// are.
std::string gf_utf8ToWindows1252(std::string_view text);

}  // namespace qhv
