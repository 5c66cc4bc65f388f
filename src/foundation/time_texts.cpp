// Time texts and week time.
#include "foundation/time_texts.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>

namespace qhv {

namespace {

constexpr std::array<const char*, 7> weekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
constexpr std::string_view invalidTime = "Invalid time";

// UTC calendar time of T; false when T is not a time the calendar can hold.
bool lf_utcCalendar(double T, std::tm& OUT) {
  // Years beyond 9999 do not fit the 24-character form.
  constexpr double latest = 253402300799.0;  // 9999-12-31 23:59:59
  if (!std::isfinite(T) || T < 0 || T > latest) return false;
  const std::time_t t = static_cast<std::time_t>(T);
  return gmtime_r(&t, &OUT) != nullptr && OUT.tm_wday >= 0 && OUT.tm_wday < 7 && OUT.tm_mon >= 0 && OUT.tm_mon < 12;
}

}  // namespace

std::string gf_utcTimeText(double SECONDS_SINCE_1970) {
  std::tm tm{};
  if (!lf_utcCalendar(SECONDS_SINCE_1970, tm)) return std::string(invalidTime);
  return fmt::format("{:3} {:3} {:02} {:02}:{:02}:{:02} {:4}", weekdayNames[tm.tm_wday], monthNames[tm.tm_mon],
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

}  // namespace qhv
