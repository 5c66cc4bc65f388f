// Bounded random tests of the two datagram handlers: mutated traffic lines
// and random bytes through the Traffic Reader, mutated weather messages
// through the QNH parser. Nothing may crash (the sanitizer build checks the
// memory use too), and every report that comes out must hold what the rules
// promise. QHV_FUZZ_SEED and QHV_FUZZ_ROUNDS change the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "feed/number_text.h"
#include "feed/qnh_reader.h"
#include "feed/traffic_reader.h"
#include "feed_test_support.h"

namespace qhv {
namespace {

// An unset or empty variable gives the fallback. Text that does not start with a number gives 0,
// because strtoull reports no digits that way.
uint64_t lf_envNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Pieces that the rules treat specially.
const std::vector<std::string> tokens = {
    "",        "0",        "-1",      "1",        "10000",     "10001",   "4294967295", "4294967296", "nan",
    "-nan",    "inf",      "-inf",    "1e308",    "1e309",     "-1e309",  "0.00005",    "90",         "-90.0001",
    "180",     "360",      "361",     "-0",       "null",      "ZZZZ",    "GLID",       "B1",         "A3",
    "adsb_icao", "@",      "AB@C",    "ERARMTR0", "ABCDEFGHIJKLM", " VEH", ",",        ",,,,",       "\xff\xfe",
    "\n",      "\x01",     "1.5e",    "+5",       ".5",        "5.",      "0x1A",       "36.1x",      "-115.15",
    "14000",   "35",       "120",     "2147483648", "99999999999999999999",
};

// Every random choice comes from one generator through below(), so a seed repeats a run only while
// the order of draws stays the same. Adding a draw changes all later inputs for that seed.
class Fuzzer {
 public:
  explicit Fuzzer(uint64_t seed) : random_(seed) {}

  // Yields 0 to n - 1, so below(3) gives 0, 1 or 2. n must be at least 1, since n - 1 would wrap
  // around for 0.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  std::string randomBytes(size_t max) {
    std::string bytes(below(max + 1), '\0');
    for (char& c : bytes) c = static_cast<char>(below(256));
    return bytes;
  }

  std::string mutatedLine() {
    test::TrafficLine line;
    // A third of the lines get this pair of fields before the edits, with numbers from 0 to 399 so
    // that values beyond 360 also occur.
    if (below(3) == 0) line.set(17, "adsb_icao").set(25, std::to_string(below(400)));
    const size_t edits = 1 + below(4);
    for (size_t i = 0; i < edits; ++i) {
      // The unmodified line has fields 0 to 28, so 29 and 30 make set() lengthen it. A later edit
      // may overwrite an earlier one, and a token holding commas shifts the fields behind it.
      const size_t field = below(31);
      line.set(field, below(4) == 0 ? randomBytes(12) : tokens[below(tokens.size())]);
    }
    // Lengths run from 0 to 39, so this either drops fields or appends empty ones. Length 0 gives
    // an empty text, which is why the next cut tests for it.
    if (below(10) == 0) line.resize(below(40));
    std::string text = line.text();
    if (below(8) == 0 && !text.empty()) text.resize(below(text.size()));
    return text;
  }

  std::string mutatedWeather() {
    static const std::vector<std::string> values = {
        "1013", "\"3007\"", "2992.5", "-1", "1e40", "-1e40", "null", "true", "[]", "{}", "\"\"", "\"-\"",
        "\"99999999999\"", "18446744073709551615", "-9223372036854775808", "[1013]", "{\"QNH\": 1}", "1101",
    };
    std::string text = "{\"ICAO\": \"KLAS\", \"QNH\": " + values[below(values.size())] + "}";
    if (below(4) == 0) text.insert(below(text.size() + 1), randomBytes(3));
    // Cuts at least one byte. The fixed wrapper around the value keeps the text from being empty,
    // so below() gets a valid argument.
    if (below(6) == 0) text.resize(below(text.size()));
    return text;
  }

 private:
  std::mt19937_64 random_;
};

// NaN fails every comparison, so the two-sided ranges need no separate finite test. Altitude and
// ground speed have only a lower bound, which infinity would pass, hence isfinite there. Track is
// checked in degrees, bank and heading in radians: a quarter turn and a full turn.
void lf_checkReport(const TrafficReport& r) {
  const auto& p = r.position;
  EXPECT_GT(r.hexid, 10000u);
  EXPECT_TRUE(std::isfinite(r.timestamp));
  EXPECT_TRUE(p.latitude >= -90 && p.latitude <= 90);
  EXPECT_TRUE(p.longitude >= -180 && p.longitude <= 180);
  EXPECT_TRUE(std::isfinite(p.altitude) && p.altitude >= 0);
  EXPECT_TRUE(std::isfinite(p.groundSpeed) && p.groundSpeed >= 0);
  EXPECT_TRUE(p.track >= 0 && p.track <= 360);
  EXPECT_TRUE(std::isfinite(p.verticalSpeed));
  EXPECT_TRUE(std::isfinite(p.trueAirspeed));
  EXPECT_LE(std::abs(p.bank), 1.5707963267948966);
  EXPECT_TRUE(p.heading >= 0 && p.heading <= 6.283185307179586);
  EXPECT_EQ(p.airborne, p.altitude > 0);
  for (const auto* text : {&r.identity.type, &r.identity.callsign, &r.identity.registration, &r.identity.origin,
                           &r.identity.destination})
    EXPECT_TRUE(gf_isPrintableAscii(*text)) << *text;
  EXPECT_FALSE(r.identity.type.empty());
  EXPECT_LE(r.identity.registration.size(), 12u);
  // Either name may be missing, but not both.
  EXPECT_FALSE(r.identity.callsign.empty() && r.identity.registration.empty());
}

TEST(FeedFuzz, TrafficReaderSurvivesMutatedLinesAndRandomBytes) {
  const uint64_t seed = lf_envNumber("QHV_FUZZ_SEED", 20240601);
  const uint64_t rounds = lf_envNumber("QHV_FUZZ_ROUNDS", 30000);
  // Prints the seed with any failure, so that the same run can be repeated.
  SCOPED_TRACE(::testing::Message() << "QHV_FUZZ_SEED=" << seed);
  Fuzzer fuzzer(seed);
  TrafficQueue queue;
  TrafficReader reader(queue);
  reader.setReferencePosition({36.08, -115.15});
  reader.setParkAirport(ParkAirportPoint{{36.1, -115.1}, 2000});
  reader.collectCallsigns = true;
  queue.setIntakeEnabled(true);
  size_t accepted = 0;
  for (uint64_t round = 0; round < rounds; ++round) {
    // The periods 2, 5 and 3 share no factor, so every combination of elevation, input kind and
    // deliver flag occurs within 30 rounds.
    reader.setReferenceElevation(round % 2 ? std::optional<double>(2000) : std::nullopt);
    const std::string datagram = round % 5 == 0 ? fuzzer.randomBytes(200) : fuzzer.mutatedLine();
    reader.deliver(datagram, round % 3 != 0);
    // Taking reports right after each delivery ties a broken rule to the datagram that caused it.
    queue.take(1, [&](TrafficReport&& r) {
      ++accepted;
      lf_checkReport(r);
    });
    // The EXPECT checks do not stop the test, so this ends it at the first bad round and prints
    // the datagram with unprintable bytes escaped.
    if (::testing::Test::HasFailure()) FAIL() << "datagram: " << ::testing::PrintToString(datagram);
  }
  for (const auto& callsign : reader.seenCallsigns()) EXPECT_TRUE(gf_isPrintableAscii(callsign));
  // The mutations keep enough lines valid for the checks to mean something.
  EXPECT_GT(accepted, rounds / 10);
}

TEST(FeedFuzz, QnhParserSurvivesMutatedWeather) {
  const uint64_t seed = lf_envNumber("QHV_FUZZ_SEED", 20240601);
  const uint64_t rounds = lf_envNumber("QHV_FUZZ_ROUNDS", 30000);
  SCOPED_TRACE(::testing::Message() << "QHV_FUZZ_SEED=" << seed);
  Fuzzer fuzzer(seed);
  QnhReader reader;
  for (uint64_t round = 0; round < rounds; ++round) {
    const std::string datagram = round % 7 == 0 ? fuzzer.randomBytes(64) : fuzzer.mutatedWeather();
    const auto value = gf_qnhFromDatagram(datagram);
    // Finding no value is a valid outcome for a damaged message; only a value that is returned has
    // to lie within the limits.
    if (value) {
      EXPECT_TRUE(*value >= MIN_QNH_HPA && *value <= MAX_QNH_HPA) << datagram;
    }
    reader.deliver(datagram);
    // Checked after every round, including those whose datagram held no usable value, because qnh
    // then keeps what was there before and that must be in range too.
    EXPECT_TRUE(qnh.load() >= MIN_QNH_HPA && qnh.load() <= MAX_QNH_HPA);
    if (::testing::Test::HasFailure()) FAIL() << "datagram: " << ::testing::PrintToString(datagram);
  }
}

}  // namespace
}  // namespace qhv
