// Collision avoidance around the user in the whole program: the user's
// aircraft in sim-standin (its control channel's move_user) taxies up to live
// aircraft that stand on their KLAX stands and then flies in front of live
// aircraft on the approach, with the lines of the KLAX_20200617_2152 capture
// at their own pace. An aircraft whose span circle the user's touches on the
// ground, and one whose track passes the user within 700 ft at its height,
// is removed at the first once-a-second check that sees the user there; one
// just outside each limit stays.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "capture_replay.h"
#include "foundation/geometry.h"

namespace qhv {
namespace {

using namespace std::chrono_literals;
using test::TraceObject;

// Half spans of the B738 user and the A321 and B737 aircraft (35.8 m).
constexpr double HALF_SPANS_M = 35.8;
constexpr double GROUND_LIMIT_M = 1.15 * HALF_SPANS_M;
constexpr double FT_PER_NM = 6076.11549;
// From the user's move to the removal: the check of the next simulator
// second, which sees the user's sample of that second, and the frames that
// bring the sample and carry the removal (a move just after a check waits a
// whole second; the frames add some 50 ms).
constexpr double MOST_DELAY_S = 1.2;

class CollisionE2e : public ::testing::Test {
 protected:
  test::CaptureReplay replay{"KLAX"};

  // The object of ATC id ATC_ID once the program moves it (active), within
  // TIMEOUT.
  TraceObject activeObject(const std::string& atcId, std::chrono::seconds timeout) {
    TraceObject found;
    test::waitFor(
        [&] {
          const auto read = test::readTraceObjects(replay.trace());
          const auto it = read.objects.find(atcId);
          if (it == read.objects.end() || it->second.positions.size() < 50) return false;
          found = it->second;
          return true;
        },
        timeout);
    return found;
  }
  // The trace time at which the object of ATC_ID was removed, -1 while it
  // is not.
  double removedAt(const std::string& atcId) {
    const auto read = test::readTraceObjects(replay.trace());
    const auto it = read.objects.find(atcId);
    return it == read.objects.end() ? -1 : it->second.removedT;
  }
  bool removed(const std::string& atcId) { return removedAt(atcId) >= 0; }
  void moveUser(const LatLon& at, bool onGround, double altFt, double headingDeg) {
    const std::string line =
        fmt::format(R"({{"cmd":"move_user","lat":{:.8f},"lon":{:.8f},"on_ground":{},"alt_ft":{:.1f},"heading_deg":{:.1f},"ground_speed_kt":0}})",
                    at.lat, at.lon, onGround ? "true" : "false", altFt, headingDeg);
    ASSERT_EQ(test::sendControlLine(replay.controlPort(), line), R"({"ok":true})") << line;
    user = at;
  }
  // The aircraft's last traced position.
  static LatLon lastPosition(const TraceObject& o) { return {o.positions.back().lat, o.positions.back().lon}; }
  test::TracePosition lastPosition(const std::string& atcId) {
    return test::readTraceObjects(replay.trace()).objects.at(atcId).positions.back();
  }
  // Flies the user in steps of at most 5 nm a second (a longer jump is a
  // teleport, which the program takes for a new flight) to TARGET_NM ahead
  // of the aircraft ATC_ID on its track, ABOVE_FT above it; while on the way
  // it stays TRANSIT_ABOVE_FT above the aircraft.
  void flyUserAhead(const std::string& atcId, double targetNm, double aboveFt, double transitAboveFt) {
    for (int step = 0; step < 20; ++step) {
      const test::TracePosition p = lastPosition(atcId);
      const LatLon target = gf_destinationPoint({p.lat, p.lon}, p.headingDeg * M_PI / 180, targetNm * FT_PER_NM);
      const double leftNm = gf_distanceNm(user, target);
      const bool last = leftNm <= 5.0;
      const LatLon next = last ? target : gf_destinationPoint(user, gf_bearing(user, target), 5.0 * FT_PER_NM);
      ASSERT_NO_FATAL_FAILURE(moveUser(next, false, p.altFt + (last ? aboveFt : transitAboveFt), p.headingDeg));
      if (last) return;
      std::this_thread::sleep_for(1200ms);
    }
    FAIL() << "the user did not reach " << atcId;
  }
  LatLon user{};
};

TEST_F(CollisionE2e, TheUserTaxiingOrFlyingIntoLiveAircraftRemovesThemAndOnesJustOutsideStay) {
  const auto capture = replay.dir() / "KLAX_collision.txt";
  test::writeCaptureCut(test::sourceDir() / "data" / "realtraffic" / "KLAX_20200617_2152.txt", capture,
                        {{"AAL1129", 0, 150}, {"JBU688", 0, 150}, {"DAL1039", 0, 150}, {"AAL566", 0, 150}});
  // The user stands on KLAX's cargo apron, away from every stand of the cut.
  user = {33.9330, -118.3780};
  ASSERT_NO_FATAL_FAILURE(replay.start(capture, {}, [this](nlohmann::json& scenario) {
    scenario["user"]["on_ground"] = true;
    scenario["user"]["lat"] = user.lat;
    scenario["user"]["lon"] = user.lon;
    scenario["user"].erase("alt_ft");
  }));

  // On the ground: AAL1129 stands on S10, JBU688 on S8. The user taxies up
  // to 1.25 x the summed half spans of JBU688 (it stays), then into the
  // span circle of AAL1129 (it goes).
  const TraceObject standing = activeObject("AAL1129", 90s);
  const TraceObject beside = activeObject("JBU688", 10s);
  ASSERT_FALSE(standing.positions.empty()) << replay.log();
  ASSERT_FALSE(beside.positions.empty()) << replay.log();
  const LatLon b = lastPosition(beside);
  ASSERT_NO_FATAL_FAILURE(moveUser(gf_destinationPoint(b, M_PI / 2, 1.25 * GROUND_LIMIT_M / 1852 * FT_PER_NM), true, 0, 270));
  std::this_thread::sleep_for(4s);
  EXPECT_FALSE(removed("JBU688")) << "outside the span circle";
  const LatLon s = lastPosition(standing);
  ASSERT_NO_FATAL_FAILURE(moveUser(gf_destinationPoint(s, M_PI / 2, 0.6 * GROUND_LIMIT_M / 1852 * FT_PER_NM), true, 0, 270));
  const double movedIn = replay.traceTime(std::chrono::steady_clock::now());
  ASSERT_TRUE(test::waitFor([&] { return removed("AAL1129"); }, 10s)) << replay.log();
  // The check runs once a simulator second on the user's sample of that
  // second, so the aircraft goes within the second after the move.
  EXPECT_LT(removedAt("AAL1129") - movedIn, MOST_DELAY_S) << "removed within the second";
  EXPECT_FALSE(removed("JBU688"));

  // In the air: 2 nm ahead of DAL1039 on its track at its height (it
  // goes), after 2 nm ahead of AAL566 on its track 1,200 ft above it (it
  // stays).
  const TraceObject ahead = activeObject("DAL1039", 10s);
  const TraceObject above = activeObject("AAL566", 10s);
  ASSERT_FALSE(ahead.positions.empty());
  ASSERT_FALSE(above.positions.empty());
  ASSERT_NO_FATAL_FAILURE(flyUserAhead("AAL566", 2.0, 1200, 2500));
  std::this_thread::sleep_for(4s);
  EXPECT_FALSE(removed("AAL566")) << "1,200 ft above its track";
  ASSERT_NO_FATAL_FAILURE(flyUserAhead("DAL1039", 2.0, 0, 2500));
  const double flewIn = replay.traceTime(std::chrono::steady_clock::now());
  ASSERT_TRUE(test::waitFor([&] { return removed("DAL1039"); }, 10s)) << replay.log();
  EXPECT_LT(removedAt("DAL1039") - flewIn, MOST_DELAY_S) << "removed within the second";
  EXPECT_FALSE(removed("AAL566"));
  replay.stop();
}

}  // namespace
}  // namespace qhv
