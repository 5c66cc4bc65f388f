// Leading-number reading with std::from_chars, and the printable-text test.
#include "feed/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qhv {

namespace {

// Trailing text is accepted, as the end pointer is ignored: "1013.9" gives 1013. Empty text and
// overflow both come back as an error code, hence nullopt.
template <class T>
std::optional<T> lf_leadingInteger(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> gf_leadingDouble(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // from_chars also accepts "inf" and "nan" without an error, so the finite test has to follow it.
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint32_t> gf_leadingUint32(std::string_view text) { return lf_leadingInteger<uint32_t>(text); }

std::optional<int32_t> gf_leadingInt32(std::string_view text) { return lf_leadingInteger<int32_t>(text); }

bool gf_isPrintableAscii(std::string_view text) {
  // Bytes from 0x80 up fail whether char is signed (negative, below the blank) or unsigned (above
  // '~'). Empty text passes.
  for (const char c : text)
    if (c < ' ' || c > '~') return false;
  return true;
}

}  // namespace qhv
