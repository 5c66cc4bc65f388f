// Leading-number reading with std::from_chars, and the printable-text test.
#include "feed/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qhv {

namespace {

template <class T>
std::optional<T> lf_leadingInteger(std::string_view TEXT) {
  T value{};
  const auto [end, error] = std::from_chars(TEXT.data(), TEXT.data() + TEXT.size(), value);
  (void)end;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> gf_leadingDouble(std::string_view TEXT) {
  double value = 0;
  const auto [end, error] = std::from_chars(TEXT.data(), TEXT.data() + TEXT.size(), value);
  (void)end;
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint32_t> gf_leadingUint32(std::string_view TEXT) { return lf_leadingInteger<uint32_t>(TEXT); }

std::optional<int32_t> gf_leadingInt32(std::string_view TEXT) { return lf_leadingInteger<int32_t>(TEXT); }

bool gf_isPrintableAscii(std::string_view TEXT) {
  for (const char c : TEXT)
    if (c < ' ' || c > '~') return false;
  return true;
}

std::string gf_shownText(std::string_view TEXT) {
  std::string shown(TEXT);
  for (char& c : shown)
    if (c < ' ' || c > '~') c = '?';
  return shown;
}

}  // namespace qhv
