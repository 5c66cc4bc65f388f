// The test fixture of the static parking: a working folder with the log,
// the parking test database and two installed liveries, a small airport
// built stand by stand, the program's aircraft vectors and queues as one
// scene, RANDOM off and a clock of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "liveries/livery_data.h"
#include "liveries/livery_indexes.h"
#include "parking/stand_learning.h"
#include "parking/static_parking.h"
#include "parking_test_support.h"

namespace qhv::test {

namespace fs = std::filesystem;

// Tuesday 15 December 2026, 10:00 UTC: weekday 2, slot 20.
inline constexpr double TUESDAY_10_00_S = 1797328800.0;
// Monday 14 December 2026, 01:00 UTC: weekday 1, slot 2.
inline constexpr double MONDAY_01_00_S = 1797210000.0;
// One slot of the week's timetable: 10:00 is 36000 s into the day, and 36000 / 1800 gives slot 20,
// as in TUESDAY_10_00_S above.
inline constexpr double HALF_HOUR_S = 1800.0;
inline constexpr double STAND_SPACING_DEG = 0.001;  // about 110 m: no two stands touch

// One scheduled use in the short form the tests write as a brace list; the field order is
// therefore part of every such list, and real may be left out for a hard use.
struct UseSpec {
  const char* registration;
  const char* callsign;
  const char* coupled;
  int32_t weekday;
  const char* hours;
  bool real = true;
};

class StaticParkingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working folder changes first, because the relative paths created next must land in the
    // temporary folder.
    cwd_.emplace(dir_.path());
    fs::create_directories("input/my_regcodes");
    fs::create_directories("output/info");
    gf_openLogAt(dir_ / "Log.txt");
    loadParkingDbase();
    // These settings are globals that outlive a test, so they are set again before each one rather
    // than relied on from the last.
    RANDOM.value = false;
    LOG.value = true;
    MATCHING_DEPTH.value = 4;
    std::vector<LiveryData> liveries{{"KLM", "B738", "KLM B738", "", 0, false}, {"DLH", "A320", "DLH A320", "", 0, false}};
    liveriesList.assign(liveries.begin(), liveries.end());
    liveriesProcessed = false;
    // Runs after the list is filled, since the index is built from liveriesList.
    gf_indexLiveriesList();
    settings.random = false;
    settings.parkingPercentage = 50;
  }
  void TearDown() override {
    // The log lies in the temporary folder, so it is closed before that folder is left and
    // removed.
    gf_closeLog();
    cwd_.reset();
  }

  // Adds a stand with the given uses (numbered 1..n, from the base file).
  Stand& addStand(const std::string& name, std::vector<UseSpec> uses) {
    std::vector<StandOption> options;
    for (const UseSpec& use : uses) {
      // The number is taken before the push, so the first use gets 1 and the third gets 3.
      StandOption option = makeUse(use.registration, use.weekday, use.hours, static_cast<int32_t>(options.size()) + 1);
      option.callsign = use.callsign;
      option.coupledCallsign = use.coupled;
      option.real = use.real ? 1 : 0;
      options.push_back(std::move(option));
    }
    // Counts the stands already present: the first stands at 33.940, the third at 33.942.
    const double latitude = 33.94 + static_cast<double>(stands.size()) * STAND_SPACING_DEG;
    stands.emplace_back(name, std::move(options), latitude, -118.40, 1.0, 20.0, false, false, false);
    stands.back().number = static_cast<int32_t>(stands.size());
    // The reference points into a growing vector: the next addStand may move the stands and leave
    // it dangling, so fetch stands again after the last one is added.
    return stands.back();
  }
  static void makeAdjacent(Stand& a, Stand& b) {
    // Adjacency is kept by stand number and entered on both sides; numbers stay valid when the
    // vector moves its stands.
    a.adjacent.push_back(b.number);
    b.adjacent.push_back(a.number);
  }

  std::vector<std::string> logLines() const {
    gf_flushLog();
    std::vector<std::string> lines;
    std::istringstream in(readFile(dir_ / "Log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool logHas(std::string_view line) const {
    const auto lines = logLines();
    // Compares whole lines, so a part of a line does not count as a match.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::vector<std::string> candidateStands() const {
    std::vector<std::string> names;
    for (const ParkCandidate& c : parking.parkCandidates)
      names.push_back(fmt::format("{}@{}", gf_findStand(stands, c.standNumber)->name, c.offset));
    return names;
  }

  // Creates every candidate and makes the aircraft active, as the simulator would.
  void createAll(WeekTime now) {
    while (!parking.parkCandidates.empty()) parking.allocateStatic(scene, settings, now);
    int32_t objectId = 100;
    for (StaticAircraft& aircraft : statics) {
      aircraft.simState = SimState::active;
      aircraft.objectId = ++objectId;
    }
    // Requests still queued are dropped, as the aircraft have just been marked active with ids
    // from 101 upwards.
    staticQueue.clear();
  }

  void calc(double nowS, std::unordered_set<std::string> feed = {}, std::vector<std::string> userStands = {}) {
    parking.calcStaticParking(scene, settings, nowS, std::move(feed), userStands);
  }

  std::vector<Stand> stands;
  TrafficState traffic;
  std::vector<StaticAircraft>& statics = traffic.staticAircraft;
  std::vector<LiveAircraft>& live = traffic.liveAircraft;
  std::deque<CreationRequest>& staticQueue = traffic.staticCreationQueue;
  std::deque<int32_t>& removals = traffic.removalQueue;
  // Built from stands and traffic, so it must be declared after both.
  ParkingScene scene{stands, traffic};
  ParkingSettings settings;
  StaticParking parking;

 private:
  // Declared before cwd_, so it is destroyed after it: the process leaves the folder before the
  // folder goes.
  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

inline LiveAircraft parkedLive(const std::string& callsign, int32_t standNumber, int minutesParked, int32_t objectId) {
  LiveAircraft aircraft;
  aircraft.callsign = callsign;
  // Derived from the object id, so aircraft with different ids also differ in hexid.
  aircraft.hexid = 0x400000 + static_cast<uint32_t>(objectId);
  aircraft.objectId = objectId;
  aircraft.simState = SimState::active;
  aircraft.phase = FlightPhase::parked;
  aircraft.standNumber = standNumber;
  // Measured on the real steady clock, not on the nowS that a test hands to calc.
  aircraft.parkedSince = std::chrono::steady_clock::now() - std::chrono::minutes(minutesParked);
  return aircraft;
}

inline StaticAircraft activeStatic(const std::string& callsign, int32_t standNumber, WeekTime arrival, int32_t objectId) {
  StaticAircraft aircraft;
  aircraft.callsign = callsign;
  aircraft.standNumber = standNumber;
  aircraft.arrival = arrival;
  aircraft.simState = SimState::active;
  aircraft.objectId = objectId;
  return aircraft;
}

}  // namespace qhv::test
