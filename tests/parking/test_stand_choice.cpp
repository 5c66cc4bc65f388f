// The stand search for live aircraft at the park airport: distance, the
// widening of a tight stand, span, helipads and schedule matches in one
// table; the user's stand under a position; the cargo flag a passenger
// aircraft clears; the two-half-hour memory of stand uses; the user's two
// reserved stands.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "aircraft/park_airport_state.h"
#include "parking/stand_choice.h"
#include "shell/display_values.h"
#include "shell/run_state.h"
#include "support/testsupport.h"

namespace qhv::test {
namespace {

constexpr double FT_PER_M = 1.0 / 0.3048;
// Stands are laid out around this point, and the searches start from it.
const LatLon here{33.9404, -118.4073};

// A stand DISTANCE_M from `here` on its own bearing, so that the stands of
// one case never lie on top of each other.
struct StandAt {
  std::string name;
  double distanceM;
  double radiusM;
  bool heli = false;
  bool occupied = false;
  std::vector<StandOption> options = {};
};

// Airline and type differ from those aircraft() gives the seeker, so a schedule match in the table
// can come from the callsign alone. The defaults make a use that counts; passing 0 for number or
// real makes one that must be ignored.
StandOption realUse(std::string callsign, int32_t number = 1, int32_t real = 1) {
  StandOption option;
  option.airline = "UAL";
  option.type = "B739";
  option.callsign = std::move(callsign);
  option.number = number;
  option.real = real;
  option.weekday = 3;
  return option;
}

ParkAirportState airportWith(const std::vector<StandAt>& stands) {
  ParkAirportState state;
  double bearing = 0.0;
  for (const StandAt& at : stands) {
    const LatLon p = gf_destinationPoint(here, bearing, at.distanceM * FT_PER_M);
    bearing += 0.7;
    // The radius goes in as metres, but the tests read stand.radius back through M_PER_NM, so the
    // stored value is in nautical miles.
    state.parkStands.emplace_back(at.name, at.options, p.lat, p.lon, 0.0, at.radiusM, false, false, at.heli);
    state.parkStands.back().occupied = at.occupied;
    // Taken after the stand is added, the size gives numbers from 1, so stand number n sits at
    // index n - 1.
    state.parkStands.back().number = static_cast<int32_t>(state.parkStands.size());
  }
  return state;
}

// The half span is given in metres and stored in nautical miles, like the search distance passed
// to findFreeStand.
AircraftData aircraft(double halfSpanM, SizeClass sizeClass = SizeClass::Large, std::string callsign = "AAL1331") {
  AircraftData data;
  data.halfSpan = halfSpanM * NM_PER_M;
  data.sizeClass = sizeClass;
  data.callsign = std::move(callsign);
  data.airline = "AAL";
  data.type = "A321";
  return data;
}

// For a row that expects no stand, radiusAfterM is not looked at and is written as 0.
struct FreeStandCase {
  const char* what;
  std::vector<StandAt> stands;
  AircraftData seeker;
  double searchM;
  bool matchOptions;
  std::optional<std::string> expected;
  double radiusAfterM;  // of the stand returned
  int32_t updates;      // learned-file changes counted
};

// With a half span of 20 m, a radius of 18.3 m is accepted (1.7 m over) and 18.1 m is not (1.9 m
// over). A 17 m stand is too tight, but at 10 or 15 m distance it is widened to 20 - 1 = 19 m; at
// 25 m it is passed over. A schedule match reaches past the 55 m search to 70 m but not to 90 m.
// The Rotorcraft refused at the ordinary stand is just 1 m over its radius, so the kind of stand
// decides there, not the size.
TEST(FindFreeStandTest, DistanceWideningSpanHelipadsAndSchedules) {
  const std::vector<FreeStandCase> cases = {
      {"a tight stand within 20 m is widened to the half span less 1 m", {{"T", 15, 17}}, aircraft(20), 55, false,
       "T", 19, 1},
      {"the same tight stand at 25 m is passed over", {{"T", 25, 17}}, aircraft(20), 55, false, std::nullopt, 0, 0},
      {"a half span 1.7 m above the radius fits, unwidened", {{"F", 30, 18.3}}, aircraft(20), 55, false, "F", 18.3, 0},
      {"1.9 m above it does not fit", {{"F", 30, 18.1}}, aircraft(20), 55, false, std::nullopt, 0, 0},
      {"the nearer tight stand wins over a fitting one at 40 m", {{"F", 40, 20}, {"T", 10, 17}}, aircraft(20), 55,
       false, "T", 19, 1},
      {"a tight stand overtaken by a nearer fitting one stays as it was", {{"T", 15, 17}, {"F", 12, 20}}, aircraft(20),
       55, false, "F", 20, 0},
      {"the narrow search without schedules finds nothing at 30 m", {{"F", 30, 20}}, aircraft(18), 20, false,
       std::nullopt, 0, 0},
      {"an occupied stand is skipped for the next free one", {{"O", 5, 20, false, true}, {"F", 30, 20}}, aircraft(18),
       55, false, "F", 20, 0},
      {"a stand at 70 m whose real use has the callsign", {{"S", 70, 20, false, false, {realUse("AAL1331")}}},
       aircraft(18), 55, true, "S", 20, 0},
      {"... is not taken without schedule matching", {{"S", 70, 20, false, false, {realUse("AAL1331")}}}, aircraft(18),
       55, false, std::nullopt, 0, 0},
      {"... nor by an aircraft without callsign", {{"S", 70, 20, false, false, {realUse("")}}}, aircraft(18, SizeClass::Large, ""),
       55, true, std::nullopt, 0, 0},
      {"a soft use names no aircraft", {{"S", 70, 20, false, false, {realUse("AAL1331", 1, 0)}}}, aircraft(18), 55, true,
       std::nullopt, 0, 0},
      {"a use numbered 0 names no aircraft", {{"S", 70, 20, false, false, {realUse("AAL1331", 0)}}}, aircraft(18), 55,
       true, std::nullopt, 0, 0},
      {"a schedule stand beyond 85 m", {{"S", 90, 20, false, false, {realUse("AAL1331")}}}, aircraft(18), 55, true,
       std::nullopt, 0, 0},
      {"a stand within reach ends the schedule search", {{"S", 60, 20, false, false, {realUse("AAL1331")}}, {"F", 50, 20}},
       aircraft(18), 55, true, "F", 20, 0},
      {"an airliner whose nearest stand is a helipad gets none", {{"H", 10, 20, true}, {"F", 15, 20}}, aircraft(18), 55,
       false, std::nullopt, 0, 0},
      {"a Rotorcraft near ordinary stands only gets none", {{"F", 10, 5}}, aircraft(6, SizeClass::Rotorcraft), 55, false,
       std::nullopt, 0, 0},
      {"a Rotorcraft takes a helipad", {{"H", 10, 8, true}}, aircraft(6, SizeClass::Rotorcraft), 55, false, "H", 8, 0},
      {"a refused tight helipad is not widened", {{"H", 10, 5, true}}, aircraft(18), 55, false, std::nullopt, 0, 0},
  };
  for (const FreeStandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The search can widen a stand and raise the update count, so each row starts from a fresh
    // airport.
    ParkAirportState state = airportWith(c.stands);
    std::vector<double> radiiBefore;
    for (const Stand& stand : state.parkStands) radiiBefore.push_back(stand.radius);

    // The result points into state.parkStands, which lets the loop below recognise the chosen
    // stand by its address.
    const Stand* found = findFreeStand(state, here, c.seeker, c.searchM * NM_PER_M, c.matchOptions);
    ASSERT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.expected);
    if (found) {
      // The radius has been converted from metres and back, so it is compared with a small
      // tolerance.
      EXPECT_NEAR(found->radius * M_PER_NM, c.radiusAfterM, 1e-9);
      EXPECT_EQ(found->radiusChanged, c.updates != 0);
    }
    EXPECT_EQ(state.learnedUpdateCount, c.updates);
    for (std::size_t i = 0; i < state.parkStands.size(); ++i) {
      // Widening must touch no stand but the one returned. In the row where T at 15 m is overtaken
      // by F at 12 m, T comes first in the list and must still have its 17 m afterwards. When
      // nothing is found, this checks every stand.
      if (&state.parkStands[i] != found) {
        EXPECT_EQ(state.parkStands[i].radius, radiiBefore[i]) << state.parkStands[i].name;
      }
    }
  }
}

TEST(FindFreeStandTest, AWidenedStandIsCountedForTheMainWindow) {
  ParkAirportState state = airportWith({{"T", 15, 17}});
  // The display values are shared beyond this test, so the counter is set to 0 before the search.
  gf_display().parkUpdateCount = 0;
  ASSERT_NE(findFreeStand(state, here, aircraft(20), STAND_NAME_RANGE_NM, false), nullptr);
  EXPECT_EQ(gf_display().parkUpdateCount.load(), 1);
  // The widened stand now fits: a second aircraft of that size is not counted again.
  state.parkStands[0].occupied = false;
  // The radius is now 19 m against a half span of 20 m. That is 1 m over, within what the search
  // accepts without widening, so the count stays at 1.
  ASSERT_NE(findFreeStand(state, here, aircraft(20), STAND_NAME_RANGE_NM, false), nullptr);
  EXPECT_EQ(state.learnedUpdateCount, 1);
}

TEST(StandNameAtTest, NearestStandWithin55MetresOnlyOnTheGround) {
  ParkAirportState state = airportWith({{"A", 30, 18}, {"B", 30, 18}, {"C", 54, 18}});
  // A north and B south of here: exactly the same distance.
  const double dLat = 30.0 * NM_PER_M / 60.0;
  state.parkStands[0].latitude = here.lat + dLat;
  state.parkStands[0].longitude = here.lon;
  state.parkStands[1].latitude = here.lat - dLat;
  state.parkStands[1].longitude = here.lon;
  // The tie below means something only if both distances are equal to the last bit; otherwise
  // rounding would pick the winner.
  ASSERT_EQ(gf_distanceNm(here, {here.lat + dLat, here.lon}), gf_distanceNm(here, {here.lat - dLat, here.lon}));
  EXPECT_EQ(gf_standNameAt(state, here, false), "") << "airborne, even on top of a stand";
  // The position is the same as in the airborne question just before, so the empty answer given
  // there must not be carried over.
  EXPECT_EQ(gf_standNameAt(state, here, true), "A") << "two stands at 30 m: the earlier wins";

  const LatLon onC{state.parkStands[2].latitude, state.parkStands[2].longitude};
  EXPECT_EQ(gf_standNameAt(state, onC, true), "C");
  // The stands lie at most 54 m from here, so this point is at least 146 m from the nearest.
  const LatLon far = gf_destinationPoint(here, 3.0, 200 * FT_PER_M);
  EXPECT_EQ(gf_standNameAt(state, far, true), "");

  ParkAirportState empty;
  EXPECT_EQ(gf_standNameAt(empty, here, true), "");
}

TEST(StandNameAtTest, TheUserStandsAreRefusedToLiveAircraft) {
  // R is 100 m away and can qualify by its reserved name alone, U by lying under the user. F is 40
  // m away, within naming range, but U is nearer, so F stays free for others.
  ParkAirportState state = airportWith({{"R", 100, 18}, {"U", 0, 18}, {"F", 40, 18}});
  state.reservedStandName = "R";
  gf_run().userOnGround = true;
  gf_run().setUserPosition({here.lat, here.lon, 0});
  EXPECT_TRUE(gf_isUserStand(state, state.parkStands[0]));
  EXPECT_TRUE(gf_isUserStand(state, state.parkStands[1]));
  EXPECT_FALSE(gf_isUserStand(state, state.parkStands[2]));

  reserveUserStands(state);
  EXPECT_TRUE(state.parkStands[0].reserved);
  EXPECT_TRUE(state.parkStands[1].reserved);
  EXPECT_FALSE(state.parkStands[2].reserved);

  gf_run().userOnGround = false;
  // The stand name found while on the ground may still be cached, so the cache is emptied before
  // the same question is asked in the air.
  state.standNameCache = {};
  EXPECT_FALSE(gf_isUserStand(state, state.parkStands[1])) << "in the air the user stands on no stand";
  // The run state is shared beyond this test, so the user position is put back to its default.
  gf_run().setUserPosition({});
}

class StandCargoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    gf_openLogAt(dir_ / "Log.txt");
  }
  // This undoes SetUp in reverse: the log, opened last, is closed first.
  void TearDown() override {
    gf_closeLog();
    cwd_.reset();
  }
  // Declared before cwd_, so it is destroyed after it.
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

TEST_F(StandCargoTest, APassengerAircraftOnACargoStandClearsItsCargoFlag) {
  struct Case {
    const char* what;
    bool aircraftCargo;
    bool tookCargoStand;
    bool cleared;
  };
  for (const Case& c : {Case{"passenger aircraft on a cargo stand", false, true, true},
                        Case{"cargo aircraft on a cargo stand", true, true, false},
                        Case{"the stand was no cargo stand when taken", false, false, false}}) {
    SCOPED_TRACE(c.what);
    ParkAirportState state = airportWith({{"C7", 10, 30}});
    state.currentParkAirport.code = "KLAX";
    // The stand is a cargo stand in all three cases. The third differs only in what the aircraft
    // noted when it took the stand, which shows that the aircraft's cargoStand decides, not the
    // stand's present flag.
    state.parkStands[0].cargo = true;
    SimAircraft a(aircraft(18));
    a.cargo = c.aircraftCargo;
    a.cargoStand = c.tookCargoStand;
    a.standNumber = 1;
    learnStandCargo(state, a);
    EXPECT_EQ(state.parkStands[0].cargo, !c.cleared);
    EXPECT_EQ(state.parkStands[0].cargoChanged, c.cleared);
    EXPECT_EQ(state.learnedUpdateCount, c.cleared ? 1 : 0);
  }
  // The log is flushed first so that the line is in the file when it is read back.
  gf_flushLog();
  const std::string log = readFile(dir_ / "Log.txt");
  EXPECT_NE(log.find("KLAX stand: C7, cargo attribute set to false, AAL1331"), std::string::npos) << log;
}

// The gap is counted in slots modulo 48, so it runs on across midnight: from 47 to 0 is 1. A
// refused call leaves the stored slot alone, which is why slot 1 is still measured from 47.
TEST(NoteHexidSlotTest, AStandUseCountsOnceWithinTwoHalfHours) {
  ParkAirportState state;
  EXPECT_TRUE(noteHexidSlot(state, {3, 47}, 11389159, false));
  EXPECT_FALSE(noteHexidSlot(state, {4, 0}, 11389159, false));
  EXPECT_FALSE(noteHexidSlot(state, {4, 1}, 11389159, false)) << "(1 - 47 + 48) mod 48 = 2";
  EXPECT_TRUE(noteHexidSlot(state, {4, 1}, 11389159, true)) << "forced";
  // Measured from slot 1 the gap is 1, so the call is refused. Had 47 still been stored, the gap
  // would be 3 and the call would be accepted.
  EXPECT_FALSE(noteHexidSlot(state, {4, 2}, 11389159, false)) << "the forced call stored slot 1";
  // The gap from slot 1 is 3, the smallest one accepted here.
  EXPECT_TRUE(noteHexidSlot(state, {4, 4}, 11389159, false));
  EXPECT_EQ(state.recentSlot(11389159), 4);
  EXPECT_TRUE(noteHexidSlot(state, {4, 4}, 10902390, false)) << "another aircraft";
  // A later slot replaces the aircraft's earlier one, so there is one entry for each hexid.
  EXPECT_EQ(state.recentHexidSlots.size(), 2u);
}

}  // namespace
}  // namespace qhv::test
