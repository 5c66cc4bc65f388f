// The aircraft records: the size-class table and its variation, the names of
// the enumerations, the texts that name an aircraft in log lines, the
// callsign rules, and the flaps and throttle events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "aircraft/aircraft_records.h"
#include "aircraft/park_airport_state.h"
#include "engine_fixture.h"

namespace qhv {
namespace {

using test::EngineTest;

// Types of each class with a wing span of their own, as the database would
// give them.
const std::map<std::string, SizeClass> typeClasses{{"C172", SizeClass::Light},   {"C525", SizeClass::Buzjets},
                                                   {"A320", SizeClass::Large},   {"B744", SizeClass::Heavy},
                                                   {"F16", SizeClass::HighPerf}, {"EC35", SizeClass::Rotorcraft}};
// A type missing from the map counts as Light rather than failing, so a test may use any type
// text. The B738 of the log text test gets a Light record, which does no harm there because only
// texts are compared.
SizeClass lf_classOf(const std::string& type) {
  const auto it = typeClasses.find(type);
  return it == typeClasses.end() ? SizeClass::Light : it->second;
}
// Only the B744 has a span of its own, so that the size-class test can tell that the record keeps
// the value it was given. Every other type shares 0.005.
double lf_halfSpanOf(const std::string& type) { return type == "B744" ? 0.0173 : 0.005; }

class AircraftRecords : public EngineTest {
 protected:
  // The type is copied into the identity, not moved, because the class and the span are still
  // looked up from it afterwards. The callsign has no later use and can be moved.
  static AircraftData aircraft(std::string type, std::string callsign = "DLH4AB") {
    AircraftIdentity identity;
    identity.airline = "DLH";
    identity.type = type;
    identity.callsign = std::move(callsign);
    return AircraftData(std::move(identity), lf_classOf(type), lf_halfSpanOf(type));
  }
};

// DEG_TO_RAD is the number of radians in one degree, so dividing by it turns an angle of the
// record back into degrees.
double lf_deg(double rad) { return rad / DEG_TO_RAD; }

// The limits looked up by size class are compared directly with the table. The values that the
// constructor puts into the record are checked after it, with angles turned back from radians to
// degrees.
TEST_F(AircraftRecords, EveryClassTakesItsColumnOfTheSizeClassTable) {
  struct Row {
    const char* type;
    SizeClass sizeClass;
    double rotationPitch, climbPitch, turnRate;
    int flare, ease, rotation, climbTicks;
    double climbStep, standSpeed, bankRate, maxBank, pitchRate, rotationSpeed;
  };
  // The rows are filled by position, in the order in which Row declares its members. A member
  // added in the middle of Row shifts all the figures after it, and where the types allow it the
  // compiler says nothing.
  const Row rows[] = {
      {"C172", SizeClass::Light, -9, -15, 0.15, 250, 250, 100, 200, 0.5, 5, 0.035, 40, 0.01, 90},
      {"C525", SizeClass::Buzjets, -8, -18, 0.1, 300, 300, 200, 250, 0.75, 4.5, 0.0275, 35, 0.0085, 110},
      {"A320", SizeClass::Large, -6, -16.5, 0.07, 400, 350, 200, 300, 0.6, 4, 0.02, 30, 0.0075, 140},
      {"B744", SizeClass::Heavy, -5, -12.5, 0.05, 450, 450, 250, 400, 0.5, 3, 0.015, 20, 0.005, 150},
      {"F16", SizeClass::HighPerf, -6, -20, 0.1, 150, 150, 100, 200, 1.0, 4.5, 0.1, 90, 0.03, 220},
      {"EC35", SizeClass::Rotorcraft, -20, -30, 0.2, 100, 100, 100, 100, 0.75, 5, 0.06, 75, 0.03, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const auto& column = gf_sizeClassConstants(row.sizeClass);
    EXPECT_EQ(column.maxClimbStepFtPerTick, row.climbStep);
    EXPECT_EQ(column.standSpeedKt, row.standSpeed);
    EXPECT_EQ(column.bankRateLimitDegPerTick, row.bankRate);
    EXPECT_EQ(column.maxBankDeg, row.maxBank);
    EXPECT_EQ(column.pitchRateLimitDegPerTick, row.pitchRate);
    EXPECT_EQ(column.rotationSpeedKt, row.rotationSpeed);

    const AircraftData a = aircraft(row.type);
    EXPECT_EQ(a.sizeClass, row.sizeClass);
    EXPECT_DOUBLE_EQ(lf_deg(a.baseTurnRate), row.turnRate);
    EXPECT_EQ(a.flareTicks, row.flare);
    EXPECT_EQ(a.groundEaseTicks, row.ease);
    EXPECT_EQ(a.rotationTicks, row.rotation);
    EXPECT_EQ(a.climbPitchTicks, row.climbTicks);
    // The pitch is varied by 2.5 percent in one direction or the other, and the absolute value
    // accepts both. For the B744, -5.125 / -5 - 1 gives 0.025 and -4.875 / -5 - 1 gives -0.025. A
    // pitch taken from the table without variation gives 0 and fails.
    EXPECT_NEAR(std::abs(lf_deg(a.rotationPitch) / row.rotationPitch - 1), 0.025, 1e-9);
    EXPECT_NEAR(std::abs(lf_deg(a.climbPitch) / row.climbPitch - 1), 0.05, 1e-9);
    // Live-only values and the hexid are left to the caller.
    EXPECT_EQ(a.turnRate, 0);
    EXPECT_EQ(a.maxClimbStep, 0);
    EXPECT_EQ(a.standSpeed, 0);
    EXPECT_EQ(a.hexid, 0u);
  }
  EXPECT_DOUBLE_EQ(aircraft("B744").halfSpan, 0.0173);
}

// Each record shows only one direction of the variation, so many are made and their distinct
// values collected. The sets must end up with exactly two members: a third value would mean that
// the variation is a range and not a choice of two.
TEST_F(AircraftRecords, AHeavysPitchesAreVariedOnlyUpOrDownByTheirPercentage) {
  std::set<double> rotation;
  std::set<double> climb;
  for (int i = 0; i < 200; ++i) {
    const AircraftData a = aircraft("B744");
    // Rounding to six decimals removes the noise of converting from radians. Without it one pitch
    // could enter the set as two values that differ in the last bits, and the exact comparison
    // below would fail.
    rotation.insert(std::round(lf_deg(a.rotationPitch) * 1e6) / 1e6);
    climb.insert(std::round(lf_deg(a.climbPitch) * 1e6) / 1e6);
  }
  // The heavy's rotation pitch of -5 degrees times 1.025 is -5.125, and times 0.975 it is -4.875.
  EXPECT_EQ(rotation, (std::set<double>{-5.125, -4.875}));
  // The climb pitch varies by 5 percent: -12.5 times 1.05 is -13.125, and times 0.95 it is
  // -11.875.
  EXPECT_EQ(climb, (std::set<double>{-13.125, -11.875}));
}

// The names are spelled as the enumerators are. A value cast from outside the enumeration must
// throw and not read past a table, on the negative side too. An enumerator that takes one of the
// upper values used here makes its line fail, and the value must then move up.
TEST_F(AircraftRecords, NamesOfTheEnumerationsAndOutOfRangeValues) {
  EXPECT_EQ(sizeClassName(SizeClass::Buzjets), "Buzjets");
  EXPECT_EQ(sizeClassName(SizeClass::Rotorcraft), "Rotorcraft");
  EXPECT_EQ(simStateName(SimState::adding2sim), "adding2sim");
  EXPECT_EQ(simStateName(SimState::removingfromsim), "removingfromsim");
  EXPECT_EQ(flightPhaseName(FlightPhase::pushing_back), "pushing_back");
  EXPECT_EQ(flightPhaseName(FlightPhase::birth), "birth");
  EXPECT_THROW(sizeClassName(static_cast<SizeClass>(6)), std::out_of_range);
  EXPECT_THROW(sizeClassName(static_cast<SizeClass>(-1)), std::out_of_range);
  EXPECT_THROW(simStateName(static_cast<SimState>(5)), std::out_of_range);
  EXPECT_THROW(flightPhaseName(static_cast<FlightPhase>(8)), std::out_of_range);
}

TEST_F(AircraftRecords, LogTextsPadEveryPart) {
  AircraftData a = aircraft("B738", "DLH4AB");
  a.registration = "D-ABCD";
  // With both airports missing the arrow goes as well, but its room stays: 3 + 2 + 3 blanks keep
  // the next column in place.
  EXPECT_EQ(a.routeText(), "        ");
  a.destination = "JFK";
  // One known airport is enough for the arrow, and the missing origin is filled with three blanks.
  EXPECT_EQ(a.routeText(), "   ->JFK");
  a.origin = "FRA";
  EXPECT_EQ(a.airlineTypeText(), "DLH B738");
  EXPECT_EQ(a.callsignText(), "DLH4AB  ");
  EXPECT_EQ(a.identText(), "DLH4AB   D-ABCD   FRA->JFK");
  EXPECT_EQ(a.logText(), "DLH4AB   D-ABCD   FRA->JFK DLH B738");
  // The registration is padded to eight characters only where the route follows it. Here a single
  // blank separates it from the airline.
  EXPECT_EQ(a.shortText(), "DLH4AB   D-ABCD DLH B738");
  EXPECT_EQ(a.modelKey(), "DLH B738 D-ABCD");
  a.airline = "EZ";
  a.type = "A20N";
  EXPECT_EQ(a.airlineTypeText(), "EZ  A20N");
}

// Eight characters are the most that pass: DLH12345 has eight, DLH123456 has nine. Eight @ signs
// are refused as a text of their own and not for the character, since seven of them pass.
TEST_F(AircraftRecords, CallsignValidity) {
  const std::pair<const char*, bool> cases[] = {
      {"DLH12345", true}, {"N12345", true}, {"DLH123456", false}, {"", false}, {"@@@@@@@@", false}, {"@@@@@@@", true},
  };
  for (const auto& [callsign, valid] : cases) {
    AircraftData a = aircraft("A320", callsign);
    EXPECT_EQ(a.isValidCallsign(), valid) << "'" << callsign << "'";
  }
}

// An airline is taken only from three letters followed by a digit, and it is stored in capitals:
// ezy4ab gives EZY. DLH has no fourth character, DLHA12 has a letter there, and N123AB and D1H123
// have a digit among the first three.
TEST_F(AircraftRecords, AirlineFromCallsign) {
  struct Case {
    const char* callsign;
    bool result;
    const char* airline;
  };
  const Case cases[] = {
      {"ezy4ab", true, "EZY"}, {"BAW123", true, "BAW"}, {"N123AB", false, "PVT"},
      {"DLH", false, "PVT"},   {"DLHA12", false, "PVT"}, {"D1H123", false, "PVT"},
  };
  for (const auto& c : cases) {
    AircraftData a = aircraft("A320", c.callsign);
    // The helper has already set DLH. With that left in place, an airline wrongly taken from DLH
    // or DLHA12 would go unnoticed. PVT shows that a failed call leaves the field as it was.
    a.airline = "PVT";
    EXPECT_EQ(a.airlineFromCallsign(), c.result) << c.callsign;
    EXPECT_EQ(a.airline, c.airline) << c.callsign;
  }
}

TEST_F(AircraftRecords, StandLabelNamesTheStandOrSaysWhatIsWrong) {
  gf_parkAirport().parkStands.clear();
  gf_parkAirport().parkStands.emplace_back("A12", std::vector<StandOption>{}, 50.0, 8.5, 0.0, 20.0, false, false, false);
  gf_parkAirport().parkStands.emplace_back("V104", std::vector<StandOption>{}, 50.001, 8.5, 0.0, 20.0, false, false, false);
  gf_parkAirport().parkStands[0].number = 1;
  gf_parkAirport().parkStands[1].number = 2;
  // The label is found by the stand's number and not by its place in the vector: number 2 is at
  // index 1.
  EXPECT_EQ(standLabel(2), "V104");
  EXPECT_EQ(standLabel(0), "sid==0?");
  EXPECT_EQ(standLabel(3), "sid==?");
  gf_parkAirport().parkStands.clear();
}

TEST_F(AircraftRecords, FlapsEventsByIndexAndTheRepeatOfALevel) {
  SimAircraft a(aircraft("A320"));
  a.objectId = 150;
  // Level 0 makes the first call with index 4 a change. It sends the value 0 although index 0
  // sends 0 too, so it is the index that is compared with the last one and not the value sent.
  a.flapsLevel = 0;
  gf_setFlaps(a, 4);
  gf_setFlaps(a, 4);
  for (int index : {1, 2, 3, 0}) gf_setFlaps(a, index);
  const std::vector<ClientEvent> expected = {
      {150, SimClientEvent::FLAPS_SET, 0},     {150, SimClientEvent::FLAPS_SET, 3072},
      {150, SimClientEvent::FLAPS_SET, 10240}, {150, SimClientEvent::FLAPS_SET, 16383},
      {150, SimClientEvent::FLAPS_SET, 0},
  };
  EXPECT_EQ(clientEvents(), expected);
  EXPECT_EQ(a.flapsLevel, 0);
}

TEST_F(AircraftRecords, ARotorcraftNeverGetsFlapsAndAnInvalidIndexIsOnlyStored) {
  SimAircraft heli(aircraft("EC35"));
  for (int index : {0, 1, 2}) gf_setFlaps(heli, index);
  EXPECT_EQ(heli.flapsLevel, SimAircraft::FLAPS_UNSET);

  SimAircraft jet(aircraft("A320"));
  gf_setFlaps(jet, 7);
  // The bad index is kept as the level although no event goes out for it. The empty event list
  // below covers the helicopter's calls as well.
  EXPECT_EQ(jet.flapsLevel, 7);
  EXPECT_TRUE(clientEvents().empty());
  EXPECT_NE(logText().find("==> gf_setFlaps: invalid flaps index\n"), std::string::npos);
}

TEST_F(AircraftRecords, ThrottleEventsByIndexAndTheUnsetLevel) {
  SimAircraft a(aircraft("A320"));
  a.objectId = 151;
  // Seven calls give five events: the second 4 repeats the level, and 5 is the unset level, which
  // is stored without an event.
  for (int index : {0, 1, 2, 3, 4, 4, 5}) a.throttleIndex(index);
  const std::vector<ClientEvent> expected = {
      {151, SimClientEvent::THROTTLE_SET, 0},    {151, SimClientEvent::THROTTLE_SET, 4914},
      {151, SimClientEvent::THROTTLE_SET, 8191}, {151, SimClientEvent::THROTTLE_SET, 11468},
      {151, SimClientEvent::THROTTLE_SET, 16383},
  };
  EXPECT_EQ(clientEvents(), expected);
  EXPECT_EQ(a.throttleLevel, SimAircraft::THROTTLE_UNSET);
}

TEST_F(AircraftRecords, ALiveAircraftStartsWithItsFirstReportAndNoCurve) {
  PositionReport first;
  first.latitude = 50.1;
  first.longitude = 8.6;
  first.airborne = true;
  LiveAircraft live(aircraft("A320"), first, 1700000000.5);
  EXPECT_EQ(live.positions.size(), 1u);
  EXPECT_EQ(live.positions.front().latitude, 50.1);
  EXPECT_EQ(live.lastRecordTime, 1700000000.5);
  EXPECT_EQ(live.simState, SimState::buffer);
  EXPECT_EQ(live.objectId, 0);
  EXPECT_EQ(live.standNumber, 0);
  EXPECT_EQ(live.throttleLevel, 5);
  EXPECT_EQ(live.flapsLevel, 4);
  EXPECT_EQ(live.phase, FlightPhase::birth);
  EXPECT_EQ(live.previousPhase, FlightPhase::birth);
  EXPECT_EQ(live.aboveGround, 2500);
  EXPECT_EQ(live.earlyMargin, 1000);
  EXPECT_EQ(live.lateMargin, 1000);
  EXPECT_EQ(live.rotationCountdown, 1);
  EXPECT_FALSE(live.curve.exists());

  // Eight different numbers in the expected order, so that two exchanged fields or a converted
  // unit show up in the comparison below.
  live.latitude = 1;
  live.longitude = 2;
  live.pitch = 3;
  live.bank = 4;
  live.heading = 5;
  live.altitude = 6;
  live.verticalSpeedFps = 7;
  live.trueAirspeed = 8;
  live.objectId = 200;
  const PositionUpdate update = live.positionUpdate();
  double block[8];
  // The update must begin with eight doubles in just this order, without gaps. Reordering its
  // members, or making one a float, breaks this layout even if all the names stay the same.
  std::memcpy(block, &update, sizeof block);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i + 1);
  EXPECT_EQ(update.objectId, 200);
}

TEST_F(AircraftRecords, AStaticAircraftTakesItsStand) {
  StaticAircraft parked(aircraft("A320"), 7, 50.03, 8.55, 1.5, true);
  EXPECT_EQ(parked.standNumber, 7);
  EXPECT_EQ(parked.standLatitude, 50.03);
  EXPECT_EQ(parked.standLongitude, 8.55);
  EXPECT_EQ(parked.standHeading, 1.5);
  EXPECT_TRUE(parked.cargoStand);
  EXPECT_EQ(parked.simState, SimState::buffer);
  EXPECT_EQ(parked.throttleLevel, 5);
  EXPECT_EQ(parked.flapsLevel, 4);
  EXPECT_EQ(parked.arrival, (WeekTime{0, 0}));
}

}  // namespace
}  // namespace qhv
