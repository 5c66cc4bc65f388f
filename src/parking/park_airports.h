// The park airport: the candidates of my_park_airports.txt and of the
// airport scanner's files, the 16-second decision whether the park airport
// changes or goes out of sight (on the ground: the airport under the user;
// in the air: the first candidate within range and height), the reading of
// its stands when it changes, and the clearing of everything that belongs to
// it when it goes. What this asks of the traffic engine and of the static
// parking comes in as `ParkAirportSteps`; the user's state as `UserView`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/geometry.h"
#include "aircraft/park_airport_state.h"

namespace qhv {

inline const std::filesystem::path myParkAirportsPath{"airports/my_park_airports.txt"};
inline constexpr std::string_view myParkAirportsName = "my_park_airports.txt";
inline constexpr std::size_t MANY_PARK_AIRPORTS = 3000;

// The user aircraft as the simulator link last reported it.
struct UserView {
  LatLon position;
  bool groundKnown = false;  // the on-ground state has been reported
  bool onGround = false;
  double aboveGroundFt = 0;
};

// The user as gf_run() and the simulator link's last sample hold it.
UserView gf_userView();

struct ParkAirportSteps {
  // The full static-parking calculation after the stands were read.
  std::function<void()> calcStaticParking;
  // No candidate of the static parking is left to allocate.
  std::function<bool()> candidatesUsedUp;
  // Saves the learned stand file of the park airport.
  std::function<void()> saveLearnedFile;
  // Removes every static aircraft and the candidates.
  std::function<void()> removeAllStatic;
  // Removes every live aircraft on the ground or parked, which loses its stand.
  std::function<void()> removeGroundLive;
  // Removes the live aircraft beyond this many.
  std::function<void(int32_t maxLive)> limitLiveCount;
  // Empties the traffic reader's collected callsigns and collects anew.
  std::function<void()> startCallsignCollection;
  // The static aircraft, else the parked live aircraft, on the reserved stand goes.
  std::function<void()> clearReservedStand;
};

// Reads my_park_airports.txt into the candidates (emptied first), then adds
// the airports of airports/my_thirdparty. False when a line names an airport
// the airport list lacks (shown on the status line); the rest is still read.
bool lf_readMyParkAirports(ParkAirportState& state);
void addThirdpartyParkAirports(ParkAirportState& state);
// Writes the first candidate into my_park_airports.txt (its line replaced,
// or added), sorted, without repeated lines.
void writeMyParkAirports(const ParkAirportState& state);
// Moves CODE to the front of the candidates, or puts a new one there, and
// writes it.
void touchParkAirport(ParkAirportState& state, const std::string& code, const LatLon& position);
// Makes CODE the park airport; false when the airport list lacks it.
bool setParkAirport(ParkAirportState& state, std::string_view code);
// Hands the park airport's position and elevation to the traffic reader,
// which keeps ground traffic only near it; none without a park airport.
void gf_publishParkAirport(const ParkAirportState& state);

// Every 16 s, and with SHOW_STATUS at the start of a run.
void updateStaticParking(ParkAirportState& state, bool showStatus, const UserView& user, const ParkAirportSteps& steps);
// Reads the park airport's stands; the error text, empty on success.
std::string lf_readParkedFile(ParkAirportState& state, const UserView& user);
// Ends the park airport: statics and ground live aircraft removed, learned
// data saved, MAX_LIVE_SEL back to the user's.
void clearParkAirport(ParkAirportState& state, const ParkAirportSteps& steps);
void closeParkAirport(ParkAirportState& state, const ParkAirportSteps& steps);
// The "Re-read" request: my_park_airports.txt again, and a changed reserved
// stand applied with APPLY. False when the file named an unknown airport.
bool checkReservedStand(ParkAirportState& state, std::string& message, bool apply, const UserView& user,
                        const ParkAirportSteps& steps);

// Before a new park airport is tried again after its stands failed to read:
// the 16-second checks to wait, doubling with each failure up to 64.
int32_t gf_standReadBackoffChecks(int32_t failures);

}  // namespace qhv
