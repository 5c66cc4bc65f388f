// The motion of live aircraft in the whole program, on five aircraft of the
// KLAX_20200617_2152 capture replayed at its own pace beside sim-standin,
// with KLAX as the park airport (its stand fixture) and the user 12,000 ft
// above it: an A321 lands and turns off the runway, a B777 taxis onto its
// stand and parks, an A320 pulls out of its stand, a B737 pushes back from
// its stand, and an A320 taxis, takes off and climbs away. From
// sim-standin's trace: the stages and their events in order, no frame in
// which an object jumps beyond the motion's per-tick limits (the figure of
// scripts/replay), and no aircraft below the ground.
//
// QHV_E2E_PROGRAM in the environment names another build of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "capture_replay.h"
#include "foundation/geometry.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TraceEvent;
using test::TraceObject;
using test::TracePosition;

constexpr double M_PER_NM = 1852.0;

// Stands of the KLAX fixture.
const LatLon S2{33.947300, -118.400715};   // heading 242: SWA945
const LatLon S6{33.940892, -118.403200};   // heading 174: NKS736
const LatLon S13{33.933633, -118.391533};  // heading 180: EVA620

double lf_metres(const TracePosition& p, const LatLon& q) { return gf_distanceNm({p.lat, p.lon}, q) * M_PER_NM; }
double lf_metres(const TracePosition& p, const TracePosition& q) { return lf_metres(p, LatLon{q.lat, q.lon}); }
double lf_angleDeg(double a, double b) { return std::abs(std::remainder(b - a, 360.0)); }

// The first position at or after T.
const TracePosition* lf_at(const TraceObject& o, double t) {
  for (const TracePosition& p : o.positions)
    if (p.t >= t) return &p;
  return nullptr;
}

// The first time the object has moved MIN_M from where it stood at FROM_T,
// and the direction of that move against its heading then (0 forward, 180
// backward); nullopt when it never moves so far.
struct FirstMove {
  double t = 0;
  double offHeadingDeg = 0;
};
std::optional<FirstMove> lf_firstMove(const TraceObject& o, double fromT, double minM) {
  const TracePosition* start = lf_at(o, fromT);
  if (!start) return std::nullopt;
  for (const TracePosition& p : o.positions) {
    if (p.t < start->t || lf_metres(p, *start) < minM) continue;
    const double bearingDeg = gf_bearing({start->lat, start->lon}, {p.lat, p.lon}) * 180.0 / M_PI;
    return FirstMove{p.t, lf_angleDeg(start->headingDeg, bearingDeg)};
  }
  return std::nullopt;
}

// The object was created on STAND and leaves it: its first move of 10 m.
std::optional<FirstMove> lf_leavesItsStand(const TraceObject& o, const LatLon& stand) {
  if (o.positions.empty()) return std::nullopt;
  EXPECT_LT(lf_metres(o.positions.front(), stand), 5.0) << "created on its stand";
  const auto move = lf_firstMove(o, o.positions.front().t, 10.0);
  EXPECT_TRUE(move) << "never left the stand";
  return move;
}

// The time of the first position on the ground after an airborne one
// (touchdown) or airborne after one on the ground (lift-off); -1 when none.
double lf_groundChange(const TraceObject& o, bool toGround) {
  for (std::size_t i = 1; i < o.positions.size(); ++i)
    if (o.positions[i].onGround == toGround && o.positions[i - 1].onGround != toGround) return o.positions[i].t;
  return -1;
}

// Every burst of light events (the events sent at one instant) names the
// lights in the order nav, beacon, landing, taxi, strobes, logo, cabin; a
// burst may hold several such sets and the cabin light on its own.
void lf_expectLightOrder(const TraceObject& o) {
  static const std::vector<std::string> order{"NAV_LIGHTS_SET",     "BEACON_LIGHTS_SET", "LANDING_LIGHTS_SET",
                                              "TAXI_LIGHTS_SET",    "STROBES_SET",       "LOGO_LIGHTS_SET",
                                              "CABIN_LIGHTS_SET"};
  std::size_t i = 0;
  while (i < o.events.size()) {
    std::size_t j = i;
    int last = -1;
    for (; j < o.events.size() && o.events[j].t == o.events[i].t; ++j) {
      const auto at = std::find(order.begin(), order.end(), o.events[j].name);
      if (at == order.end()) continue;
      const int rank = static_cast<int>(at - order.begin());
      // A burst may hold several light sets one after the other.
      if (rank == 6 || rank == 0) {
        last = rank == 0 ? 0 : last;
        continue;
      }
      if (rank <= last) ADD_FAILURE() << o.atcId << ": " << o.events[j].name << " out of order at " << o.events[j].t;
      last = rank;
    }
    i = j;
  }
}

// Each stretch starts early enough that the aircraft is active before it
// moves: reports that reach a parked aircraft while it is still being created
// are not looked at, and the first one after that is where it stands.
TEST(MotionE2e, ArrivalsLandTurnOffAndParkDeparturesLeaveTheirStandsAndTakeOffWithoutAJump) {
  test::CaptureReplay replay("KLAX");
  const fs::path capture = replay.dir() / "KLAX_motion.txt";
  const double cutS = test::writeCaptureCut(test::sourceDir() / "data" / "realtraffic" / "KLAX_20200617_2152.txt",
                                            capture,
                                            {{"VIV511", 40, 175},
                                             {"AAL1331", 645, 840},
                                             {"EVA620", 380, 470},
                                             {"NKS736", 520, 700},
                                             {"SWA945", 700, 900}});
  ASSERT_GT(cutS, 150);
  ASSERT_NO_FATAL_FAILURE(replay.start(capture, {}));
  // The last reports are due 30 s after they were sent.
  ASSERT_NO_FATAL_FAILURE(replay.finish(35s));

  const test::TraceRead read = test::readTraceObjects(replay.trace());
  const auto object = [&](const std::string& atcId) -> const TraceObject& {
    static const TraceObject none;
    const auto it = read.objects.find(atcId);
    if (it == read.objects.end()) ADD_FAILURE() << atcId << " was not created\n" << replay.log();
    return it == read.objects.end() ? none : it->second;
  };

  SCOPED_TRACE(replay.dir().string());
  // Smoothness over every object of the run.
  const auto jumps = test::frameJumps(replay.trace(), replay.dir());
  EXPECT_EQ(jumps.value("frame_jumps", -1), 0) << jumps.dump(1);
  for (const auto& [atcId, o] : read.objects) {
    for (const TracePosition& p : o.positions)
      if (p.altFt < read.groundFt - 0.5) {
        ADD_FAILURE() << atcId << " below the ground at " << p.t << ": " << p.altFt << " ft";
        break;
      }
    lf_expectLightOrder(o);
  }

  {
    SCOPED_TRACE("AAL1331 lands and turns off the runway");
    const TraceObject& a = object("AAL1331");
    const double touchdown = lf_groundChange(a, true);
    ASSERT_GT(touchdown, 0) << "no touchdown";
    // Configured for the approach while airborne: gear down, flaps out.
    const double gearDown = a.eventAt("GEAR_SET", 1);
    EXPECT_GT(gearDown, 0);
    EXPECT_LT(gearDown, touchdown);
    const auto flaps = std::find_if(a.events.begin(), a.events.end(),
                                    [](const TraceEvent& e) { return e.name == "FLAPS_SET" && e.data > 0; });
    ASSERT_NE(flaps, a.events.end());
    EXPECT_LT(flaps->t, touchdown);
    // The flare: the sink rate falls in steps through the last 30 ft above
    // the wheels' height, and the nose comes up to about 4 degrees.
    const TracePosition* onGround = lf_at(a, touchdown);
    const double wheelsFt = onGround->altFt;  // ground plus the static CG height
    std::vector<double> sinkFps;
    for (const auto& [top, bottom] : std::vector<std::pair<double, double>>{{30, 20}, {20, 10}, {10, 3}}) {
      const TracePosition* from = nullptr;
      const TracePosition* to = nullptr;
      for (const TracePosition& p : a.positions) {
        if (p.t >= touchdown) break;
        if (!from && p.altFt <= wheelsFt + top) from = &p;
        if (p.altFt <= wheelsFt + bottom) {
          to = &p;
          break;
        }
      }
      ASSERT_TRUE(from && to && to->t > from->t) << "no flare between " << top << " and " << bottom << " ft";
      sinkFps.push_back((from->altFt - to->altFt) / (to->t - from->t));
    }
    EXPECT_NEAR(sinkFps[0], 10.0, 2.5) << "600 ft/min";
    EXPECT_NEAR(sinkFps[1], 7.5, 2.0) << "450 ft/min";
    EXPECT_NEAR(sinkFps[2], 5.0, 1.5) << "300 ft/min";
    const TracePosition* lastAirborne = nullptr;
    for (const TracePosition& p : a.positions)
      if (p.t < touchdown) lastAirborne = &p;
    ASSERT_TRUE(lastAirborne);
    EXPECT_LT(lastAirborne->pitchDeg, -3.0) << "nose up in the flare";
    // Touchdown: spoilers up; roll-out: spoilers in, then the turn off the
    // runway: flaps in, landing lights and strobes off, taxi light on.
    const double spoilersUp = a.eventAt("SPOILERS_SET", 16383, touchdown - 1.0);
    EXPECT_GE(spoilersUp, touchdown - 1.0);
    EXPECT_LT(spoilersUp, touchdown + 1.5);
    const double spoilersIn = a.eventAt("SPOILERS_SET", 0, spoilersUp);
    EXPECT_GT(spoilersIn, spoilersUp);
    const double flapsIn = a.eventAt("FLAPS_SET", 0, touchdown);
    ASSERT_GT(flapsIn, spoilersUp) << "no turn off the runway";
    EXPECT_GE(a.eventAt("LANDING_LIGHTS_SET", 0, flapsIn), flapsIn);
    EXPECT_GE(a.eventAt("STROBES_SET", 0, flapsIn), flapsIn);
    EXPECT_GE(a.eventAt("TAXI_LIGHTS_SET", 1, flapsIn), flapsIn);
    EXPECT_GE(lf_angleDeg(lf_at(a, touchdown)->headingDeg, lf_at(a, flapsIn)->headingDeg), 14.0)
        << "turned off the runway";
    // It taxis on after the turn-off.
    EXPECT_GT(lf_metres(a.positions.back(), *lf_at(a, flapsIn)), 50.0);
  }
  {
    SCOPED_TRACE("EVA620 taxis onto stand S13 and parks");
    const TraceObject& a = object("EVA620");
    ASSERT_FALSE(a.positions.empty());
    const TracePosition& last = a.positions.back();
    EXPECT_LT(lf_metres(last, S13), 3.0);
    EXPECT_LT(lf_angleDeg(last.headingDeg, 180.0), 2.0);
    EXPECT_GT(lf_metres(a.positions.front(), S13), 100.0) << "it came from the taxiway";
    EXPECT_GT(a.eventAt("ENGINE_AUTO_SHUTDOWN"), a.positions.front().t) << "engines off at the stand";
  }
  {
    SCOPED_TRACE("NKS736 pulls out of stand S6");
    const auto move = lf_leavesItsStand(object("NKS736"), S6);
    ASSERT_TRUE(move);
    EXPECT_LT(move->offHeadingDeg, 30.0) << "leaves forwards";
    EXPECT_GT(object("NKS736").eventAt("TAXI_LIGHTS_SET", 1, move->t - 60), 0);
  }
  {
    SCOPED_TRACE("SWA945 pushes back from stand S2");
    const auto move = lf_leavesItsStand(object("SWA945"), S2);
    ASSERT_TRUE(move);
    EXPECT_GT(move->offHeadingDeg, 150.0) << "leaves backwards";
  }
  {
    SCOPED_TRACE("VIV511 taxis, takes off and climbs away with its gear up");
    const TraceObject& a = object("VIV511");
    const double liftOff = lf_groundChange(a, false);
    ASSERT_GT(liftOff, 0) << "no lift-off";
    // Take-off lights on the runway, before the lift-off.
    const double landingLights = a.eventAt("LANDING_LIGHTS_SET", 1);
    EXPECT_GT(landingLights, 0);
    EXPECT_LT(landingLights, liftOff);
    EXPECT_LT(a.eventAt("STROBES_SET", 1), liftOff);
    EXPECT_LT(lf_at(a, liftOff)->pitchDeg, -4.0) << "rotated";
    const double gearUp = a.eventAt("GEAR_SET", 0, liftOff);
    EXPECT_GT(gearUp, liftOff + 2.0) << "the gear goes up after the lift-off, not on the runway";
    EXPECT_LT(gearUp, liftOff + 20.0);
    EXPECT_GT(a.positions.back().altFt, read.groundFt + 800.0) << "climbs away";
  }
}

}  // namespace
}  // namespace qhv
