// Collision avoidance around the user in the whole program: the user's
// aircraft in sim-standin (its control channel's move_user) taxies up to live
// aircraft that stand on their KLAX stands and then flies in front of live
// aircraft on the approach, with the lines of the KLAX_20200617_2152 capture
// at their own pace. An aircraft whose span circle the user's touches on the
// ground, and one whose track passes the user within 700 ft at its height,
// is removed at the first once-a-second check that sees the user there; one
// just outside each limit stays.
//
// The program checks once a simulator second, on the user's sample that it
// asks for with the second's on-ground answer; sim-standin's trace shows
// those asks, the user's moves and the removals on one clock. A move made
// just after a check is seen by the next one a second later, so the test
// makes each decisive move half a second after a check it sees in the trace
// and holds the removal to 1.0 s after the move, and to the second of the
// first check after the move.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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
// From the user's move, half a second after a check, to the removal: the
// half second to the next check, the frame that brings its sample, and the
// removal's way to the simulator (some 100 to 200 ms).
constexpr double MOST_DELAY_S = 1.0;
constexpr double MOVE_AFTER_CHECK_S = 0.5;
// The wait for the mid-second lasts at least this, so that it is still
// ahead when the wait begins.
constexpr double SLEEP_AT_LEAST_S = 0.1;
// A move lands on the trace at the frame before it, up to a frame early.
constexpr double MOVE_CLOCK_SLACK_S = 0.2;
constexpr int USER_OBJECT_ID = 1;
constexpr int USER_SAMPLE_REQUEST = 109;

// What sim-standin's trace shows of the checks and the user's moves, on its
// clock.
struct CheckTimes {
  // The program's asks for the user's sample at each simulator second (the
  // engine's own ask every 100 ticks comes right after its nearby-aircraft
  // requests, the second's ask does not).
  std::vector<double> checks;
  // The user's moves by the control channel.
  std::vector<double> userMoves;
  // The trace's clock is the wall clock minus this.
  double wallClockAtZeroS = 0;
};

CheckTimes lf_readCheckTimes(const std::filesystem::path& trace) {
  CheckTimes times;
  std::istringstream lines(test::fileExists(trace) ? test::readFile(trace) : std::string());
  std::string line;
  std::string previousCall;
  while (std::getline(lines, line)) {
    const bool call = line.find(R"("kind":"call")") != std::string::npos;
    const bool moved = line.find(R"("what":"moved")") != std::string::npos;
    const bool session = line.find(R"("kind":"session")") != std::string::npos;
    if (!call && !moved && !session) continue;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const double t = j.value("t", 0.0);
    if (session) {
      times.wallClockAtZeroS = j.value("wall_clock_at_t0_s", 0.0);
    } else if (moved) {
      if (j.value("id", 0) == USER_OBJECT_ID) times.userMoves.push_back(t);
    } else {
      const std::string op = j.value("op", "");
      const auto args = j.value("args", nlohmann::json::object());
      if (op == "RequestDataOnSimObject" && args.value("request", 0) == USER_SAMPLE_REQUEST &&
          previousCall != "RequestDataOnSimObjectType")
        times.checks.push_back(t);
      previousCall = op;
    }
  }
  return times;
}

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
  // Waits until half a second after a check, on the trace's clock. The
  // trace reaches its file only now and then, but the checks keep the beat
  // of the simulator's seconds: the time is reckoned from the last check the
  // file shows.
  void waitUntilMidSecond() {
    CheckTimes times;
    ASSERT_TRUE(test::waitFor(
        [&] {
          times = lf_readCheckTimes(replay.trace());
          return !times.checks.empty();
        },
        5s))
        << "no check in the trace";
    const auto traceNow = [&] {
      using namespace std::chrono;
      return duration<double>(system_clock::now().time_since_epoch()).count() - times.wallClockAtZeroS;
    };
    const double fromCheck = times.checks.back() + MOVE_AFTER_CHECK_S;
    const double target = fromCheck + std::max(0.0, std::ceil(traceNow() + SLEEP_AT_LEAST_S - fromCheck));
    std::this_thread::sleep_for(std::chrono::duration<double>(target - traceNow()));
    decisiveMoveFromT = target - MOVE_CLOCK_SLACK_S;
  }
  // The removal of ATC_ID after the user's move that followed
  // waitUntilMidSecond: within MOST_DELAY_S of the move, and by the first
  // check after it (the only check between the move and the removal).
  void expectRemovedByTheNextCheck(const std::string& atcId) {
    double movedAt = -1;
    ASSERT_TRUE(test::waitFor(
        [&] {
          for (const double t : lf_readCheckTimes(replay.trace()).userMoves)
            if (t >= decisiveMoveFromT) {
              movedAt = t;
              return true;
            }
          return false;
        },
        10s))
        << "the move is not in the trace";
    ASSERT_TRUE(test::waitFor([&] { return removed(atcId); }, 10s)) << replay.log();
    const double removedT = removedAt(atcId);
    // The file holds every line before the removal's.
    const auto checks = lf_readCheckTimes(replay.trace()).checks;
    const auto checkBefore = std::find_if(checks.rbegin(), checks.rend(), [&](double t) { return t < movedAt; });
    const double phase = checkBefore == checks.rend() ? -1 : movedAt - *checkBefore;
    const auto checksBetween =
        std::count_if(checks.begin(), checks.end(), [&](double t) { return t >= movedAt && t < removedT; });
    const std::string timeline = fmt::format("moved at {:.3f} ({:.3f} s after a check), removed at {:.3f}", movedAt,
                                             phase, removedT);
    EXPECT_LT(removedT - movedAt, MOST_DELAY_S) << atcId << " " << timeline;
    EXPECT_EQ(checksBetween, 1) << atcId << " removed by the first check after the move: " << timeline;
    std::cout << fmt::format("{}: {}, {:.3f} s after the move\n", atcId, timeline, removedT - movedAt);
  }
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
  // MID_SECOND times the last step half a second after a check.
  void flyUserAhead(const std::string& atcId, double targetNm, double aboveFt, double transitAboveFt,
                    bool midSecond = false) {
    const auto targetNow = [&] {
      const test::TracePosition p = lastPosition(atcId);
      return std::pair{p, gf_destinationPoint({p.lat, p.lon}, p.headingDeg * M_PI / 180, targetNm * FT_PER_NM)};
    };
    for (int step = 0; step < 20; ++step) {
      auto [p, target] = targetNow();
      const bool last = gf_distanceNm(user, target) <= 5.0;
      if (last && midSecond) {
        ASSERT_NO_FATAL_FAILURE(waitUntilMidSecond());
        std::tie(p, target) = targetNow();
      }
      const LatLon next = last ? target : gf_destinationPoint(user, gf_bearing(user, target), 5.0 * FT_PER_NM);
      ASSERT_NO_FATAL_FAILURE(moveUser(next, false, p.altFt + (last ? aboveFt : transitAboveFt), p.headingDeg));
      if (last) return;
      std::this_thread::sleep_for(1200ms);
    }
    FAIL() << "the user did not reach " << atcId;
  }
  LatLon user{};
  // The decisive move is the first one at or after this trace time.
  double decisiveMoveFromT = 0;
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
  ASSERT_NO_FATAL_FAILURE(waitUntilMidSecond());
  ASSERT_NO_FATAL_FAILURE(moveUser(gf_destinationPoint(s, M_PI / 2, 0.6 * GROUND_LIMIT_M / 1852 * FT_PER_NM), true, 0, 270));
  ASSERT_NO_FATAL_FAILURE(expectRemovedByTheNextCheck("AAL1129"));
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
  ASSERT_NO_FATAL_FAILURE(flyUserAhead("DAL1039", 2.0, 0, 2500, true));
  ASSERT_NO_FATAL_FAILURE(expectRemovedByTheNextCheck("DAL1039"));
  EXPECT_FALSE(removed("AAL566"));
  replay.stop();
}

}  // namespace
}  // namespace qhv
