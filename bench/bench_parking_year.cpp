// A year of learning at a busy airport: 300 stands and 1,000 movements a day
// (500 arrivals, each leaving again), learned as the program learns them —
// a use recorded when an aircraft arrives at its stand and its stay extended
// when it leaves — with one session a day: the park airport read (its
// generated stand file with the learned file laid over it), the day's
// traffic, and the learned file saved at its close. The traffic is a daily
// schedule of 500 flights of 24 airlines, each parked on its airline's pier
// (its usual stand when free, else another of the pier), flown by tails
// drawn each day from the airline's fleet (1,500 tails in all) and now and
// then by a visitor from a pool of 2,000 more. Then: reading the park
// airport, and one full static calculation on what was read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "aircraft/park_airport_state.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "parking/learned_file_save.h"
#include "parking/park_airport_reading.h"
#include "parking/stand_file.h"
#include "parking/stand_file_choice.h"
#include "parking/stand_learning.h"
#include "parking/static_parking.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

constexpr int STAND_COUNT = 300;
constexpr int FLIGHTS_PER_DAY = 500;
constexpr int DAYS = 365;
constexpr int AIRLINES = 24;
constexpr int VISITOR_POOL = 2000;
constexpr const char* CODE = "QHVY";
constexpr const char* PUBLISHER = "Year Dev";
const std::string standFileName = fmt::format("airports/my_thirdparty/{}.xml", CODE);
// Monday 4 January 2027, 00:00 UTC: the first day of the year simulated.
constexpr double FIRST_DAY_S = 1798934400.0;
constexpr double DAY_S = 86400.0;

struct Tail {
  std::string registration;
  std::string type;
  uint32_t hexid = 0;
  SizeClass sizeClass = SizeClass::Large;
};

struct Airline {
  std::string code;
  int firstStand = 0;  // its pier: stands firstStand .. firstStand + stands - 1
  int stands = 0;
  std::vector<Tail> fleet;
};

struct Flight {
  int airline = 0;
  std::string callsign;  // arriving
  std::string departureCallsign;
  int32_t arrivalSlot = 0;
  int32_t staySlots = 0;  // half-hours on the stand
  int usualStand = 0;
};

struct Year {
  fs::path folder;
  std::size_t learnedBytes = 0;
  std::size_t options = 0;
};

// Removes the working folder when the program ends.
struct FolderRemoval {
  fs::path folder;
  ~FolderRemoval() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

// The generated stand file of the airport: 300 stands in rows, 60 m apart.
void lf_writeBaseFile() {
  AirportFile file;
  file.ident = CODE;
  file.name = "Busy Field";
  file.publisher = PUBLISHER;
  file.altitude = 30;
  for (int s = 0; s < STAND_COUNT; ++s) {
    file.stands.emplace_back(fmt::format("S{}", s + 1), std::vector<StandOption>{}, 52.30 + (s / 20) * 0.001,
                             4.76 + (s % 20) * 0.00088, 0.0, 30.0, false, s % 20 >= 16, false);
  }
  fs::create_directories(fs::path(standFileName).parent_path());
  file.gf_writeApf(standFileName, ApfWriteMode::generated);
}

std::vector<Airline> lf_airlines(std::mt19937& random) {
  // The home carrier, four partners and nineteen others; piers share the
  // 300 stands by traffic, fleets by size.
  const int shares[AIRLINES] = {120, 24, 20, 18, 16, 8, 8, 7, 7, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 5, 5};
  const int fleets[AIRLINES] = {420, 110, 100, 90, 80, 45, 45, 40, 40, 35, 35, 35, 30,
                                30,  30,  30,  25, 25, 25, 25, 25, 25, 60, 60};
  const char* types[] = {"B738", "A320", "A321", "E190", "B789", "A333", "B77W", "A20N"};
  std::vector<Airline> airlines;
  int firstStand = 0;
  for (int a = 0; a < AIRLINES; ++a) {
    Airline airline;
    airline.code = fmt::format("{}{}{}", static_cast<char>('A' + a), static_cast<char>('K' + a % 7), 'L');
    airline.firstStand = firstStand;
    airline.stands = shares[a];
    firstStand += shares[a];
    for (int t = 0; t < fleets[a]; ++t) {
      Tail tail;
      tail.registration = fmt::format("{}-{}{:03}", static_cast<char>('B' + a), airline.code.substr(0, 2), t);
      const int typeIndex = static_cast<int>(random() % 8);
      tail.type = types[typeIndex];
      tail.sizeClass = typeIndex >= 4 && typeIndex <= 6 ? SizeClass::Heavy : SizeClass::Large;
      tail.hexid = static_cast<uint32_t>(0x400000 + a * 1000 + t);
      airline.fleet.push_back(std::move(tail));
    }
    airlines.push_back(std::move(airline));
  }
  return airlines;
}

std::vector<Flight> lf_schedule(const std::vector<Airline>& airlines, std::mt19937& random) {
  std::vector<Flight> flights;
  std::discrete_distribution<int> byShare(
      {120, 24, 20, 18, 16, 8, 8, 7, 7, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 5, 5});
  for (int f = 0; f < FLIGHTS_PER_DAY; ++f) {
    Flight flight;
    flight.airline = byShare(random);
    const Airline& airline = airlines[static_cast<std::size_t>(flight.airline)];
    flight.callsign = fmt::format("{}{}", airline.code, 100 + 2 * f);
    flight.departureCallsign = fmt::format("{}{}", airline.code, 101 + 2 * f);
    // Arrivals from 05:00 to 23:00, turnarounds of 1 to 3 hours, a few
    // stay overnight (7 to 9 hours).
    flight.arrivalSlot = 10 + static_cast<int32_t>(random() % 36);
    flight.staySlots = random() % 10 == 0 ? 14 + static_cast<int32_t>(random() % 4) : 2 + static_cast<int32_t>(random() % 5);
    flight.usualStand = airline.firstStand + static_cast<int>(random() % static_cast<unsigned>(airline.stands));
    flights.push_back(std::move(flight));
  }
  std::sort(flights.begin(), flights.end(), [](const Flight& a, const Flight& b) { return a.arrivalSlot < b.arrivalSlot; });
  return flights;
}

WeekTime lf_weekTime(int day, int32_t slot) {
  // Day 0 is a Monday; a slot past 47 belongs to the next day.
  const int32_t dayOffset = slot / SLOTS_PER_DAY;
  return {static_cast<int32_t>((day + dayOffset) % 7) + 1, slot % SLOTS_PER_DAY};
}

ParkAirportState lf_parkAirport() {
  ParkAirportState state;
  state.currentParkAirport.code = CODE;
  return state;
}

fs::path lf_learnedPath() { return gf_learnedFilePath(CODE, PUBLISHER, standFileName); }

// One day's traffic on the stands read at its start.
void lf_simulateDay(int day, std::vector<Stand>& stands, const std::vector<Airline>& airlines,
                    const std::vector<Flight>& flights, std::mt19937& random) {
  struct Departure {
    int32_t slot;
    int stand;
    AircraftData aircraft;
  };
  std::vector<int32_t> freeFrom(STAND_COUNT, 0);  // the slot from which a stand is free again
  std::vector<Departure> departures;
  std::uniform_int_distribution<int> visitor(0, VISITOR_POOL - 1);
  for (const Flight& flight : flights) {
    const Airline& airline = airlines[static_cast<std::size_t>(flight.airline)];
    AircraftData aircraft;
    aircraft.airline = airline.code;
    aircraft.callsign = flight.callsign;
    if (random() % 20 == 0) {
      // A visitor: a leased or chartered aircraft of another operator.
      const int v = visitor(random);
      aircraft.registration = fmt::format("V-{:04}", v);
      aircraft.type = "A320";
      aircraft.hexid = static_cast<uint32_t>(0x800000 + v);
    } else {
      const Tail& tail = airline.fleet[random() % airline.fleet.size()];
      aircraft.registration = tail.registration;
      aircraft.type = tail.type;
      aircraft.sizeClass = tail.sizeClass;
      aircraft.hexid = tail.hexid;
    }
    int stand = flight.usualStand;
    if (freeFrom[static_cast<std::size_t>(stand)] > flight.arrivalSlot || random() % 5 < 2) {
      stand = -1;
      for (int tries = 0; tries < 8 && stand < 0; ++tries) {
        const int s = airline.firstStand + static_cast<int>(random() % static_cast<unsigned>(airline.stands));
        if (freeFrom[static_cast<std::size_t>(s)] <= flight.arrivalSlot) stand = s;
      }
      if (stand < 0) continue;  // the pier is full: parked elsewhere, not learned
    }
    const int32_t leaves = flight.arrivalSlot + flight.staySlots;
    freeFrom[static_cast<std::size_t>(stand)] = leaves + 1;
    lt_addStandOption(stands, true, stand + 1, aircraft, lf_weekTime(day, flight.arrivalSlot), false, false);
    aircraft.callsign = flight.departureCallsign;
    departures.push_back({leaves, stand, std::move(aircraft)});
  }
  std::sort(departures.begin(), departures.end(), [](const Departure& a, const Departure& b) { return a.slot < b.slot; });
  for (const Departure& departure : departures)
    lt_addStandOption(stands, true, departure.stand + 1, departure.aircraft, lf_weekTime(day, departure.slot), true, false);
}

// Lays out the working folder and learns a year into the learned file, once.
const Year& lf_year() {
  static const Year year = [] {
    Year made;
    made.folder = fs::temp_directory_path() / fmt::format("qhv-bench-year-{}", ::getpid());
    fs::remove_all(made.folder);
    fs::create_directories(made.folder);
    static const FolderRemoval removal{made.folder};
    fs::current_path(made.folder);
    gf_openLogAt(made.folder / "Log.txt");
    LOG.value = false;
    lf_writeBaseFile();
    std::mt19937 random(2027);
    const std::vector<Airline> airlines = lf_airlines(random);
    const std::vector<Flight> flights = lf_schedule(airlines, random);
    for (int day = 0; day < DAYS; ++day) {
      ParkAirportState state = lf_parkAirport();
      gf_readApf(standFileName, state);
      lf_simulateDay(day, state.parkStands, airlines, flights, random);
      int32_t updates = 0;
      saveLearnedFile(state.parkStands, CODE, state.parkAirportInfo, false, lf_learnedPath(), updates,
                      FIRST_DAY_S + (day + 1) * DAY_S - 1);
    }
    made.learnedBytes = fs::file_size(lf_learnedPath());
    ParkAirportState state = lf_parkAirport();
    gf_readApf(standFileName, state);
    for (const Stand& stand : state.parkStands) made.options += stand.options.size();
    return made;
  }();
  return year;
}

void lf_counters(benchmark::State& state) {
  const Year& year = lf_year();
  state.counters["learned_kB"] = static_cast<double>(year.learnedBytes) / 1000.0;
  state.counters["options"] = static_cast<double>(year.options);
}

void BM_readParkAirportAfterAYear(benchmark::State& state) {
  lf_year();
  for (auto _ : state) {
    ParkAirportState airport = lf_parkAirport();
    const std::string error = gf_readApf(standFileName, airport);
    benchmark::DoNotOptimize(airport.parkStands.data());
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  lf_counters(state);
}
BENCHMARK(BM_readParkAirportAfterAYear)->Unit(benchmark::kMillisecond);

void BM_staticCalculationAfterAYear(benchmark::State& state) {
  lf_year();
  RANDOM.value = false;
  ParkAirportState read = lf_parkAirport();
  gf_readApf(standFileName, read);
  ParkingSettings settings;
  settings.parkingPercentage = 30;
  settings.week = WEEK.value;
  settings.parkSoft = PARK_SOFT.value;
  settings.random = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Stand> stands = read.parkStands;
    TrafficState traffic;
    ParkingScene scene{stands, traffic};
    StaticParking parking;
    state.ResumeTiming();
    // A Wednesday at 10:00, half a year after the first day.
    parking.calcStaticParking(scene, settings, FIRST_DAY_S + 184 * DAY_S + 36000, {}, {});
    benchmark::DoNotOptimize(parking.parkCandidates.data());
  }
  lf_counters(state);
}
BENCHMARK(BM_staticCalculationAfterAYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qhv
