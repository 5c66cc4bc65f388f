// Time texts of the PC clock and of the traffic time source, the week time in
// half-hour slots, and the comma-list form of slot sets in stand files.
#include "foundation/time_texts.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/traffic_time.h"

namespace qhv {

namespace {

// Turns seconds since 1970 into UTC texts and week times, and converts slot sets to and from comma
// lists. Every conversion passes lf_utcCalendar, which rejects times that cannot be shown; the
// clock and date texts are then cut out of the one full text by fixed offsets. Week arithmetic
// maps weekday and slot to a single number modulo one week and back. The functions for the current
// time only choose a clock and pass it on. The names below are indexed by tm_wday, which counts
// from Sunday as 0.
constexpr std::array<const char*, 7> weekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by tm_mon, 0 to 11. Each name has to stay three characters long, because the offsets
// below depend on it.
constexpr std::array<const char*, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
constexpr std::string_view invalidTime = "Invalid time";

// The time text is "Www Mmm dd hh:mm:ss yyyy": where its parts start.
constexpr std::size_t TIME_TEXT_LENGTH = 24;
// In "Tue Dec 15 06:54:00 2026" characters 4 to 9 are "Dec 15", 11 to 18 the clock and 20 to 23
// the year. A change to the format in gf_utcTimeText has to be made here too.
constexpr std::size_t MONTH_DAY_AT = 4, MONTH_DAY_LENGTH = 6;
constexpr std::size_t CLOCK_AT = 11, CLOCK_LENGTH = 8;
constexpr std::size_t YEAR_AT = 20, YEAR_LENGTH = 4;

// UTC calendar time of tIn; false when tIn is not a time the calendar can hold.
bool lf_utcCalendar(double tIn, std::tm& out) {
  // Years beyond 9999 do not fit the 24-character form.
  constexpr double latest = 253402300799.0;  // 9999-12-31 23:59:59
  if (!std::isfinite(tIn) || tIn < 0 || tIn > latest) return false;
  // The range was tested first because casting a double that does not fit is undefined. The
  // fraction is dropped, so 59.9 counts as second 59.
  const std::time_t t = static_cast<std::time_t>(tIn);
  // gmtime_r fills the caller's struct, not a shared buffer, so threads do not disturb each other.
  // The range tests protect the lookups in the name arrays.
  return gmtime_r(&t, &out) != nullptr && out.tm_wday >= 0 && out.tm_wday < 7 && out.tm_mon >= 0 && out.tm_mon < 12;
}

// The remainder in C++ takes the sign of the dividend, so one % is not enough: -1 stays -1, plus
// 336 is 335. A position of 336 gives 0.
int64_t lf_modWeek(int64_t position) { return ((position % SLOTS_PER_WEEK) + SLOTS_PER_WEEK) % SLOTS_PER_WEEK; }

}  // namespace

int32_t WeekTime::position() const {
  // Sunday slot 0 is 7 x 48 = 336 and wraps to 0; Monday slot 0 is 48. An unconverted time (-1,
  // -1) gives -49 and wraps to 287, which looks like a real position, so test valid() first.
  return static_cast<int32_t>(lf_modWeek(static_cast<int64_t>(weekday) * SLOTS_PER_DAY + slot));
}

WeekTime WeekTime::atPosition(int64_t position) {
  const auto p = static_cast<int32_t>(lf_modWeek(position));
  const int32_t day = p / SLOTS_PER_DAY;
  // Day 0 is Sunday, which WeekTime numbers 7. Position 335 is day 6, slot 47.
  return {day == 0 ? 7 : day, p % SLOTS_PER_DAY};
}

int32_t WeekTime::halfHoursBetween(const WeekTime& from, const WeekTime& to) {
  // From Saturday slot 47 (335) to Sunday slot 1 (1) the difference is -334, which wraps to 2
  // half-hours forward.
  return static_cast<int32_t>(lf_modWeek(static_cast<int64_t>(to.position()) - from.position()));
}

std::string gf_utcTimeText(double secondsSince1970) {
  std::tm tm{};
  if (!lf_utcCalendar(secondsSince1970, tm)) return std::string(invalidTime);
  // The zero padding keeps the length at 24 for one-digit days and hours too; the accepted range
  // of times keeps the year at four digits.
  return fmt::format("{:3} {:3} {:02} {:02}:{:02}:{:02} {:4}", weekdayNames[tm.tm_wday], monthNames[tm.tm_mon],
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

double gf_pcClockNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

double gf_trafficTimeSource(bool professional, double lastTimestamp, double pcNow) {
  if (professional && lastTimestamp != 0) return std::trunc(lastTimestamp);
  return pcNow;
}

double gf_trafficTimeNow() {
  // The two values are loaded one after the other, not as a pair; if one changes in between, the
  // result is still either a stored timestamp or the PC clock.
  return gf_trafficTimeSource(rtProfessional.load(), lastTrafficTimestamp.load(), gf_pcClockNow());
}

std::string gf_clockText(double secondsSince1970) {
  std::string text = gf_utcTimeText(secondsSince1970);
  // The length alone tells the two cases apart, as the error text has 12 characters.
  if (text.size() != TIME_TEXT_LENGTH) return text;  // "Invalid time"
  return text.substr(CLOCK_AT, CLOCK_LENGTH);
}

std::string gf_dateText(double secondsSince1970) {
  std::string text = gf_utcTimeText(secondsSince1970);
  if (text.size() != TIME_TEXT_LENGTH) return text;  // "Invalid time"
  return fmt::format("{}, {}", text.substr(MONTH_DAY_AT, MONTH_DAY_LENGTH), text.substr(YEAR_AT, YEAR_LENGTH));
}

WeekTime gf_weekTimeAt(double secondsSince1970) {
  std::tm tm{};
  if (!lf_utcCalendar(secondsSince1970, tm)) return {};
  const int32_t weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
  // 06:29:29 gives slot 12 and 06:29:30 already gives slot 13.
  const bool secondHalf = tm.tm_min >= 30 || (tm.tm_min == 29 && tm.tm_sec >= 30);
  return {weekday, (2 * tm.tm_hour + (secondHalf ? 1 : 0)) % SLOTS_PER_DAY};
}

std::string gf_utcClockText() { return gf_clockText(gf_pcClockNow()); }
std::string gf_utcDateText() { return gf_dateText(gf_pcClockNow()); }
std::string gf_trafficClockText() { return gf_clockText(gf_trafficTimeNow()); }
WeekTime gf_weekTimeNow() { return gf_weekTimeAt(gf_trafficTimeNow()); }

SlotSet gf_hours2bitset(std::string_view text) {
  SlotSet slots;
  if (text.empty()) return slots;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(',', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int32_t slot = -1;
    // from_chars stops at the first character that is no digit, so "12x" counts as 12, but it
    // skips no blanks, so " 5" is rejected. An empty piece, as after a final comma, and a number
    // too large for 32 bits are errors too.
    const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), slot);
    (void)rest;
    if (error != std::errc() || slot < 0 || slot >= SLOTS_PER_DAY) {
      gf_logWarning(fmt::format("{} invalid hour '{}' in {}", "gf_hours2bitset", piece, text));
    } else {
      slots.set(static_cast<std::size_t>(slot));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return slots;
}

std::string gf_bitset2hours(const SlotSet& slots) {
  std::string text;
  // gf_hours2bitset reads the result back into the same set: slots 0, 13 and 47 give "0,13,47".
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!slots.test(slot)) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(slot);
  }
  return text;
}

}  // namespace qhv
