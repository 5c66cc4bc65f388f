// UTC time texts, the week time of the parking statistics, and half-hour
// slot sets. The PC's local time zone is never used. Every "now" function has
// a twin that takes the time, so callers and tests can pass a clock of their
// own.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace qhv {

inline constexpr int32_t SLOTS_PER_DAY = 48;
inline constexpr int32_t SLOTS_PER_WEEK = 7 * SLOTS_PER_DAY;  // 336 half-hours

// Half-hour slots 0..47 of a day; bit n is the half hour from n/2 hours.
using SlotSet = std::bitset<SLOTS_PER_DAY>;

// The time of the week in half-hour slots: weekday 1..7 (Monday 1, Sunday 7)
// and slot 0..47; both -1 when the time could not be converted.
struct WeekTime {
  int32_t weekday = -1;
  int32_t slot = -1;

  bool valid() const { return weekday >= 1 && weekday <= 7 && slot >= 0 && slot < SLOTS_PER_DAY; }

  // One 64-bit value with the weekday in the low half and the slot in the
  // high half.
  uint64_t packed() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) | static_cast<uint32_t>(weekday);
  }
  static WeekTime fromPacked(uint64_t packed) {
    return {static_cast<int32_t>(static_cast<uint32_t>(packed)), static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
  }

  // The position weekday x 48 + slot on a week of 336 half-hours, in 0..335
  // (Sunday's slots come out as 0..47, before Monday's).
  int32_t position() const;
  // The week time at position, taken modulo 336 (negative positions count back
  // from the end of the week).
  static WeekTime atPosition(int64_t position);

  // This week time moved by halfHours (negative: back); slot 47 of one day is
  // followed by slot 0 of the next, weekday 7 by weekday 1. A time with a
  // negative weekday or slot (not converted) stays as it is.
  WeekTime plusHalfHours(int64_t halfHours) const {
    if (weekday < 0 || slot < 0) return *this;
    return atPosition(position() + halfHours);
  }
  // The half-hours from from forward to to, modulo 336: 0..335.
  static int32_t halfHoursBetween(const WeekTime& from, const WeekTime& to);

  friend bool operator==(const WeekTime&, const WeekTime&) = default;
};

// A `WeekTime` held as one atomic 64-bit value, read and written whole.
class AtomicWeekTime {
 public:
  AtomicWeekTime() = default;
  explicit AtomicWeekTime(WeekTime value) : packed_(value.packed()) {}
  WeekTime load() const { return WeekTime::fromPacked(packed_.load()); }
  void store(WeekTime value) { packed_.store(value.packed()); }
  AtomicWeekTime& operator=(WeekTime value) {
    store(value);
    return *this;
  }
  operator WeekTime() const { return load(); }

 private:
  std::atomic<uint64_t> packed_{WeekTime{}.packed()};
};

// "Tue Dec 15 06:54:00 2026" (24 characters); "Invalid time" when the time
// cannot be converted (not finite, negative, or after the year 9999).
std::string gf_utcTimeText(double secondsSince1970);

// The PC clock, UTC, in whole seconds since 1970.
double gf_pcClockNow();
// The traffic time source: the last traffic timestamp truncated to whole
// seconds when professional is set and the timestamp is non-zero, else pcNow.
double gf_trafficTimeSource(bool professional, double lastTimestamp, double pcNow);
// The traffic time source now (from `rtProfessional` and `lastTrafficTimestamp`).
double gf_trafficTimeNow();

// "hh:mm:ss" of the time; "Invalid time" when it cannot be converted.
std::string gf_clockText(double secondsSince1970);
// "Dec 15, 2026" of the time; "Invalid time" when it cannot be converted.
std::string gf_dateText(double secondsSince1970);
// The week time of the time; weekday and slot -1 when it cannot be converted.
// The second half hour of an hour starts at hh:29:30.
WeekTime gf_weekTimeAt(double secondsSince1970);

// hh:mm:ss / the date of the PC clock, UTC.
std::string gf_utcClockText();
std::string gf_utcDateText();
// hh:mm:ss of the traffic time source.
std::string gf_trafficClockText();
// The week time of the traffic time source.
WeekTime gf_weekTimeNow();

// The slot set of a comma list of slot numbers. Pieces that do not start
// with a number in 0..47 are skipped with a warning line.
SlotSet gf_hours2bitset(std::string_view text);
// The set slots in ascending order joined with ","; "" for the empty set.
std::string gf_bitset2hours(const SlotSet& slots);

}  // namespace qhv
