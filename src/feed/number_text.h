// Reading numbers and text fields out of RealTraffic's datagrams: numbers
// with the leading-part rule of std::from_chars (the longest valid prefix,
// no locale, no leading blanks or '+'), where a value that is not finite
// counts as unreadable; the test that keeps a text field only when it is
// printable ASCII. Text for the log goes through foundation/outside_text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qhv {

// The number at the start of text; nullopt when text does not begin with a
// number, or the number is out of range, NaN or infinite.
std::optional<double> gf_leadingDouble(std::string_view text);
// The unsigned 32-bit decimal number at the start of text (digits only);
// nullopt when text does not begin with a digit or the value does not fit.
std::optional<uint32_t> gf_leadingUint32(std::string_view text);
// The signed 32-bit decimal number at the start of text (an optional '-',
// then digits); nullopt when no digit follows or the value does not fit.
std::optional<int32_t> gf_leadingInt32(std::string_view text);

// True when every character of text is printable ASCII (blank to '~').
bool gf_isPrintableAscii(std::string_view text);

}  // namespace qhv
