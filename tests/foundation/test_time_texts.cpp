// UTC time texts, the traffic time source, the week time with its half-hour
// slots and week arithmetic, and slot sets in their comma-list form.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "foundation/log.h"
#include "foundation/time_texts.h"
#include "foundation/traffic_time.h"
#include "support/testsupport.h"

namespace qhv {

// Readable week times in failure messages (internal to this test file).
[[maybe_unused]] static void PrintTo(const WeekTime& w, std::ostream* out) {
  *out << "{" << w.weekday << ", " << w.slot << "}";
}

namespace {

// Tue Dec 15 06:54:00 2026 UTC.
constexpr double DEC_15_2026_0654 = 1797317640.0;
// Mon Oct 05 00:00:00 2026 UTC.
constexpr double OCT_05_2026 = 1791158400.0;
// Sun Dec 13 2026 00:00:00 UTC.
constexpr double SUN_DEC_13_2026 = 1797120000.0;
constexpr double HOUR_S = 3600.0;
constexpr double DAY_S = 86400.0;

// Together with the cases below, this marks the convertible range as 0 to 253402300799: the epoch
// itself and the last second of year 9999 give texts, while one second outside either end does
// not.
const double badTimes[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), -1.0, 1e300, 253402300800.0 /* year 10000 */};

// October is expected as "Okt", so a plain strftime month name in the C locale would fail here.
// The other rows cover the epoch, the last second of a year, a leap day and the last convertible
// second.
TEST(TimeTextsTest, TimeClockAndDateTextsOfKnownTimes) {
  const struct {
    double t;
    std::string time, clock, date;
  } cases[] = {
      {DEC_15_2026_0654, "Tue Dec 15 06:54:00 2026", "06:54:00", "Dec 15, 2026"},
      {OCT_05_2026, "Mon Okt 05 00:00:00 2026", "00:00:00", "Okt 05, 2026"},
      {0.0, "Thu Jan 01 00:00:00 1970", "00:00:00", "Jan 01, 1970"},
      {946684800.0 - 1, "Fri Dec 31 23:59:59 1999", "23:59:59", "Dec 31, 1999"},
      {1709202569.75, "Thu Feb 29 10:29:29 2024", "10:29:29", "Feb 29, 2024"},  // fractions are dropped
      {253402300799.0, "Fri Dec 31 23:59:59 9999", "23:59:59", "Dec 31, 9999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_utcTimeText(c.t), c.time) << c.t;
    EXPECT_EQ(gf_clockText(c.t), c.clock) << c.t;
    EXPECT_EQ(gf_dateText(c.t), c.date) << c.t;
  }
}

// A failed conversion shows in two ways: the text functions return the same words whatever their
// form, and the week time has -1 in both fields, which valid() reports as false.
TEST(TimeTextsTest, TimeThatCannotBeConvertedGivesInvalidTimeInEveryForm) {
  for (const double t : badTimes) {
    EXPECT_EQ(gf_utcTimeText(t), "Invalid time") << t;
    EXPECT_EQ(gf_clockText(t), "Invalid time") << t;
    EXPECT_EQ(gf_dateText(t), "Invalid time") << t;
    EXPECT_EQ(gf_weekTimeAt(t), (WeekTime{-1, -1})) << t;
    EXPECT_FALSE(gf_weekTimeAt(t).valid()) << t;
  }
}

// text has the shape of form: '9' stands for a digit, 'A' for an upper-case
// and 'a' for a lower-case letter, any other character for itself.
bool lf_hasForm(const std::string& text, const std::string& form) {
  // Equal lengths are required first, because the loop indexes form with positions taken from
  // text.
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cctype functions are undefined for negative values, which a plain char above 127 can be,
    // so the character is widened as unsigned.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The last branch compares literally, so a form cannot ask for a literal '9', 'A' or 'a'. "Aaa
    // 99, 9999" accepts "Dec 15, 2026" but not "Dec 5, 2026", as the day needs two digits.
    const bool fits = form[i] == '9' ? std::isdigit(c) != 0
                      : form[i] == 'A' ? std::isupper(c) != 0
                      : form[i] == 'a' ? std::islower(c) != 0
                                       : text[i] == form[i];
    if (!fits) return false;
  }
  return true;
}

TEST(TimeTextsTest, PcClockTextsHaveTheirForms) {
  EXPECT_TRUE(lf_hasForm(gf_utcClockText(), "99:99:99")) << gf_utcClockText();
  EXPECT_TRUE(lf_hasForm(gf_utcDateText(), "Aaa 99, 9999")) << gf_utcDateText();
  const double now = gf_pcClockNow();
  // The PC clock is read in whole seconds, though it is returned as a double.
  EXPECT_EQ(now, std::trunc(now));
  // The bound is 730 days before the constant, which is 15 December 2024, so the test needs a
  // machine whose clock is set later than that.
  EXPECT_GT(now, DEC_15_2026_0654 - 2 * 365 * DAY_S);
}

// The slot is twice the hour, plus one from minute 29:30 on. So 10:29:29 is slot 20 and 10:29:30
// is slot 21, while the even slots have no such lead: 10:59:59 is still 21 and 11:00:00 is 22.
TEST(TimeTextsTest, WeekTimeSlotsStartOnTheHourAndHalfAMinuteBeforeTheHalfHour) {
  const double tue = DEC_15_2026_0654 - (6 * HOUR_S + 54 * 60);  // Tue Dec 15 2026 00:00:00
  const struct {
    int h, m, s, slot;
  } cases[] = {
      {0, 0, 0, 0},      {0, 29, 29, 0},    {0, 29, 30, 1},    {0, 59, 59, 1},  {10, 29, 29, 20},
      {10, 29, 30, 21},  {10, 30, 0, 21},   {10, 59, 59, 21},  {11, 0, 0, 22},  {23, 29, 29, 46},
      {23, 29, 30, 47},  {23, 45, 0, 47},   {23, 59, 59, 47},
  };
  for (const auto& c : cases) {
    const WeekTime w = gf_weekTimeAt(tue + c.h * HOUR_S + c.m * 60 + c.s);
    EXPECT_EQ(w, (WeekTime{2, c.slot})) << c.h << ":" << c.m << ":" << c.s;
  }
  EXPECT_EQ(gf_weekTimeAt(tue + DAY_S), (WeekTime{3, 0}));  // midnight starts the next weekday
}

TEST(TimeTextsTest, WeekdaysRunFromMondayOneToSundaySeven) {
  const double monday = SUN_DEC_13_2026 + DAY_S;
  for (int day = 0; day < 7; ++day) {
    // Noon is slot 24, two slots for each of the twelve hours before it.
    EXPECT_EQ(gf_weekTimeAt(monday + day * DAY_S + 12 * HOUR_S), (WeekTime{day + 1, 24})) << day;
  }
  EXPECT_EQ(gf_weekTimeAt(SUN_DEC_13_2026 + 23 * HOUR_S + 45 * 60), (WeekTime{7, 47}));
  EXPECT_EQ(gf_weekTimeAt(0.0).weekday, 4);  // 1 January 1970 was a Thursday
}

// The professional edition uses the last report's timestamp cut to whole seconds, with 0 meaning
// that none has come. Any other edition gets the PC time even when a timestamp is present.
TEST(TimeTextsTest, TrafficTimeIsTheLastReportOnlyForTheProfessionalEdition) {
  const double pc = 1000.0;
  EXPECT_EQ(gf_trafficTimeSource(true, DEC_15_2026_0654 + 0.9, pc), DEC_15_2026_0654);  // truncated
  EXPECT_EQ(gf_trafficTimeSource(true, 0.0, pc), pc);                                   // no traffic yet
  EXPECT_EQ(gf_trafficTimeSource(false, DEC_15_2026_0654, pc), pc);
}

// The fixture holds nothing itself. Its test drives the globals rtProfessional and
// lastTrafficTimestamp, since the functions under test take no arguments.
class TrafficClockTest : public ::testing::Test {};

TEST_F(TrafficClockTest, TrafficClockAndWeekTimeFollowTheSharedFeedValues) {
  rtProfessional = true;
  lastTrafficTimestamp = DEC_15_2026_0654 + 0.5;
  EXPECT_EQ(gf_trafficClockText(), "06:54:00");
  // 06:54 lies past 06:29:30, so the slot is 6 * 2 + 1 = 13, on a Tuesday.
  EXPECT_EQ(gf_weekTimeNow(), (WeekTime{2, 13}));

  lastTrafficTimestamp = -5.0;  // a damaged timestamp must not reach past the "Invalid time" text
  // Only 0 falls back to the PC clock. A negative timestamp is passed on as the traffic time and
  // then fails to convert.
  EXPECT_EQ(gf_trafficClockText(), "Invalid time");
  EXPECT_EQ(gf_weekTimeNow(), (WeekTime{-1, -1}));

  // The negative timestamp is still set, so a valid week time below also shows that it is ignored
  // outside the professional edition.
  rtProfessional = false;  // back to the PC clock
  EXPECT_EQ(gf_weekTimeNow(), gf_weekTimeAt(gf_pcClockNow()));
  EXPECT_TRUE(gf_weekTimeNow().valid());
}

TEST(WeekTimeTest, PacksIntoOneValueWithTheWeekdayInTheLowHalf) {
  const WeekTime w{3, 21};
  // The slot fills the upper 32 bits and the weekday the lower 32.
  EXPECT_EQ(w.packed(), (uint64_t{21} << 32) | 3u);
  const WeekTime cases[] = {{1, 0}, {7, 47}, {3, 21}, {-1, -1}, {0, 0}};
  for (const WeekTime& c : cases) EXPECT_EQ(WeekTime::fromPacked(c.packed()), c) << c.weekday << "/" << c.slot;
  // A default week time is {-1, -1}, so both halves are all ones. A packed 0 is therefore not
  // "unknown" but weekday 0, slot 0, as the next check shows.
  EXPECT_EQ(WeekTime{}.packed(), ~uint64_t{0});
  EXPECT_EQ(WeekTime::fromPacked(0), (WeekTime{0, 0}));

  AtomicWeekTime shared;
  // A fresh shared value already loads as the unknown time, before anything is stored.
  EXPECT_EQ(shared.load(), WeekTime{});
  shared = WeekTime{5, 40};
  EXPECT_EQ(static_cast<WeekTime>(shared), (WeekTime{5, 40}));
}

// Moves work modulo the 336 half hours of a week, and the remainder must not stay negative. {2,
// 10} is position 2 * 48 + 10 = 106; moved by -1009 it is -903, which wraps to 105, or {2, 9}.
TEST(WeekTimeTest, MovingWrapsSlotsIntoWeekdaysAndSundayIntoMonday) {
  const struct {
    WeekTime from;
    int64_t halfHours;
    WeekTime expected;
  } cases[] = {
      {{1, 0}, -1, {7, 47}},  {{7, 47}, 1, {1, 0}},   {{3, 47}, 1, {4, 0}},   {{4, 0}, -1, {3, 47}},
      {{1, 0}, 336, {1, 0}},  {{2, 10}, -1009, {2, 9}}, {{6, 20}, 48, {7, 20}}, {{7, 20}, 48, {1, 20}},
      {{2, 5}, -6, {1, 47}},  {{0, 0}, 0, {7, 0}},    // weekday 0 (a cleared value) counts as Sunday
      {{-1, -1}, 5, {-1, -1}},                        // a time never converted stays unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.from.plusHalfHours(c.halfHours), c.expected) << c.from.weekday << "/" << c.from.slot << " + " << c.halfHours;
  }
}

// The result is to minus from, wrapped into 0 to 335, so the argument order matters: {1, 0} to {7,
// 47} is 47 - 48 = -1, which becomes 335, and the reverse is 1. Equal times give 0, not a full
// week.
TEST(WeekTimeTest, DifferencesCountForwardModuloTheWeek) {
  const struct {
    WeekTime from, to;
    int32_t expected;
  } cases[] = {
      {{7, 47}, {1, 0}, 1}, {{1, 0}, {7, 47}, 335}, {{4, 12}, {4, 12}, 0},
      {{1, 10}, {1, 5}, 331}, {{3, 20}, {5, 20}, 96}, {{1, 0}, {7, 0}, 288},
  };
  for (const auto& c : cases) EXPECT_EQ(WeekTime::halfHoursBetween(c.from, c.to), c.expected);
  EXPECT_EQ((WeekTime{1, 0}).position(), 48);
  EXPECT_EQ((WeekTime{7, 47}).position(), 47);
  // Position -1 wraps to 335, which is 6 * 48 + 47, the last slot of Saturday.
  EXPECT_EQ(WeekTime::atPosition(-1), (WeekTime{6, 47}));  // Sunday holds positions 0..47
  for (int32_t p = 0; p < SLOTS_PER_WEEK; ++p) EXPECT_EQ(WeekTime::atPosition(p).position(), p);
}

class SlotListTest : public ::testing::Test {
 protected:
  void SetUp() override { gf_openLogAt(dir / "Log.txt"); }
  // TearDown runs before the member dir is destroyed, so the log is closed by the time its folder
  // object goes.
  void TearDown() override { gf_closeLog(); }
  // The lines logged since the log was opened; the log starts afresh.
  std::string takeLogLines() {
    gf_closeLog();
    const std::string text = test::readFile(dir / "Log.txt");
    gf_openLogAt(dir / "Log.txt");
    // The first line of the log is dropped. Without any line end, find gives npos, npos + 1 is 0,
    // and the whole text is returned.
    return text.substr(text.find('\n') + 1);
  }
  test::TempDir dir;
};

SlotSet lf_slots(std::initializer_list<int> slots) {
  SlotSet set;
  for (const int slot : slots) set.set(static_cast<std::size_t>(slot));
  return set;
}

// A piece must begin with a digit, so " 2", "-1" and "+5" are refused whole, but what follows the
// digits is ignored: "3x" counts as 3 without a warning. Values from 48 up are refused, and a
// repeated slot is accepted silently.
TEST_F(SlotListTest, HoursToBitsetSkipsPiecesThatAreNotSlotNumbersWithAWarning) {
  const struct {
    std::string text;
    SlotSet expected;
    std::string badPiece;  // empty: no warning
  } cases[] = {
      {"1,2,47", lf_slots({1, 2, 47}), ""},
      {"1, 2", lf_slots({1}), " 2"},
      {"48", {}, "48"},
      {"-1", {}, "-1"},
      {"x", {}, "x"},
      {"3x", lf_slots({3}), ""},
      {"0,0,5", lf_slots({0, 5}), ""},
      {"4294967299", {}, "4294967299"},  // does not fit 32 bits, even though it would wrap to 3
      {"+5", {}, "+5"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_hours2bitset(c.text), c.expected) << "'" << c.text << "'";
    const std::string warning =
        c.badPiece.empty() ? "" : "==> gf_hours2bitset invalid hour '" + c.badPiece + "' in " + c.text + "\n";
    // Taking the lines in each round also restarts the log, so a warning from one case cannot
    // satisfy or spoil the next.
    const std::string lines = takeLogLines();
    EXPECT_NE(lines.find(warning), std::string::npos) << "'" << c.text << "': " << lines;
    // With no bad piece the expected warning is empty, and an empty string is found in any text,
    // so the check above proves nothing then. This one makes sure that no warning was logged.
    if (c.badPiece.empty()) {
      EXPECT_EQ(lines.find("gf_hours2bitset"), std::string::npos) << "'" << c.text << "': " << lines;
    }
  }
}

// The trailing comma counts as a further empty piece, so "1,,2," warns twice, whereas a wholly
// empty text has no pieces and warns not at all.
TEST_F(SlotListTest, EmptyPiecesOfAListWarnAndTheRestCount) {
  EXPECT_EQ(gf_hours2bitset("1,,2,"), lf_slots({1, 2}));
  const std::string lines = takeLogLines();
  // Searching for both lines as one string also requires them to be adjacent.
  EXPECT_NE(lines.find("==> gf_hours2bitset invalid hour '' in 1,,2,\n==> gf_hours2bitset invalid hour '' in 1,,2,\n"),
            std::string::npos)
      << lines;
}

TEST(SlotListFormTest, BitsetToHoursListsSetSlotsAscending) {
  EXPECT_EQ(gf_bitset2hours({}), "");
  EXPECT_EQ(gf_bitset2hours(lf_slots({47, 0})), "0,47");
  EXPECT_EQ(gf_bitset2hours(lf_slots({14, 15, 16})), "14,15,16");
  SlotSet all;
  all.set();
  const std::string allText = gf_bitset2hours(all);
  EXPECT_EQ(allText.substr(0, 9), "0,1,2,3,4");
  // The full set must survive the way to text and back, which covers each slot number, with one
  // digit or two.
  EXPECT_EQ(gf_hours2bitset(allText), all);
  const SlotSet some = lf_slots({3, 9, 10, 31, 46});
  EXPECT_EQ(gf_hours2bitset(gf_bitset2hours(some)), some);
}

}  // namespace
}  // namespace qhv
