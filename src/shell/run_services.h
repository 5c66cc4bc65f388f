// What the shell's start-up, run loop and shutdown call in the subsystems that
// come after it (feed, engine, simulator link, liveries, parking, scanner,
// self-update). Each subsystem implements its interface in full (every method
// is pure, so a service that leaves one out does not build); the program's
// entry installs the implementations before anything runs. Tests install
// their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "shell/run_state.h"

namespace qhv {

// The live traffic feed: UDP readers and the RealTraffic TCP link.
class FeedService {
 public:
  virtual ~FeedService() = default;
  virtual void startLinkServer(const std::string& portText) = 0;
  virtual void rtHandshake() = 0;
  virtual void sendSimTime(double unixS) = 0;
  virtual void sendUserPosition() = 0;
  virtual void startQnhReader() = 0;
  virtual void startTrafficReader() = 0;
  // Sets the readers' stop bytes; joinReaders waits for them to end.
  virtual void stopReaders() = 0;
  virtual void joinReaders() = 0;
  // Sends "exit" when RealTraffic is connected and closes the link's sockets.
  virtual void closeLink() = 0;
  virtual void setReferencePosition(double latitudeDeg, double longitudeDeg) = 0;
  virtual void setTrafficIntake(bool enabled) = 0;
  virtual void updateReaderLamps() = 0;
  // Empties the set of collected callsigns and switches collection on.
  virtual void startCallsignCollection() = 0;
  virtual void resetForRun() = 0;
};

// The traffic engine: the tick and the live and static aircraft.
class EngineService {
 public:
  virtual ~EngineService() = default;
  virtual void reserveTrafficVectors() = 0;
  virtual void tick() = 0;
  virtual void handleSimEvents() = 0;
  virtual void resetTraffic() = 0;
  virtual void removeAllStatic() = 0;
  // The callsigns of the moving live aircraft become the choices of the
  // CALLSIGN_2_OBJECTID list.
  virtual void fillCallsignChoice() = 0;
  // The first active live aircraft with this callsign is removed.
  virtual void removeBlockedCallsign(const std::string& callsign) = 0;
  // At most one static aircraft that duplicates a live one is removed.
  virtual void removeStaticDuplicate() = 0;
  // The twin check of the live aircraft with hexid; nothing when it is gone.
  virtual void checkStaticTwin(uint32_t hexid) = 0;
  virtual void clearReservedStand() = 0;
  virtual void avoidCollisions() = 0;
  virtual void limitLiveCount(int32_t maxLive) = 0;
  // The CALLSIGN_2_OBJECTID list holds one empty choice again.
  virtual void resetCallsignChoice() = 0;
  virtual void clearGhostCallsigns() = 0;
  // Queues the nav-lights client event for every active static aircraft and
  // every active live aircraft parked (under simConnectMutex).
  virtual void setParkedNavLights(bool on) = 0;
  // Counts for the info panel and the statistics band.
  virtual int movingCount() const = 0;
  virtual int parkedCount(double& averageHours) const = 0;
  virtual int staticCount(double& averageHours) const = 0;
  virtual int candidateCount() const = 0;
  // The next hexid waiting for its static twin check, if any.
  virtual std::optional<uint32_t> nextTwinCheck() = 0;
};

// The simulator link: the SimClient thread and the work queues.
class SimLinkService {
 public:
  virtual ~SimLinkService() = default;
  virtual void initQueues(int p3dVersion) = 0;
  // Starts the SimClient thread; a previous one is stopped and joined first.
  virtual void start() = 0;
  virtual void requestStop() = 0;
  virtual void join() = 0;
  // The on-ground flag every simulator second; false when the request failed.
  virtual bool requestUserOnGroundEverySecond() = 0;
  virtual void requestUserAircraft() = 0;
  virtual void requestUserTitleAndModel() = 0;
  virtual void clearPositionBuffers() = 0;
  virtual void clearLiveryCache() = 0;
  virtual void removeFlightPlanFolder() = 0;
  virtual void createFlightPlanFolder() = 0;
  virtual void logNoMatchList() = 0;
  virtual void resetForRun() = 0;
};

// Liveries: the scan, the list and the matching statistics.
class LiveryService {
 public:
  virtual ~LiveryService() = default;
  virtual void loadLiveries() = 0;
  virtual void reserveMatchingLists() = 0;
  virtual void logMatchingSummary() = 0;
  // Empties the livery indexes and the mark that the liveries were processed,
  // so that the next start scans them again.
  virtual void clearLiveryIndexes() = 0;
};

// Stands and static parking at the park airport.
class ParkingService {
 public:
  virtual ~ParkingService() = default;
  virtual void readMyParkAirports() = 0;
  virtual void updateStaticParking(bool showStatus) = 0;
  // With apply: the reserved stand check; a text to show when it found one.
  virtual std::optional<std::string> checkReservedStand(bool apply) = 0;
  virtual bool parkAirportSet() const = 0;
  virtual bool parkAirportHasStands() const = 0;
  virtual void adjustParking() = 0;
  virtual void clearParkAirport() = 0;
  // A new destination: its airport joins the park airports in sight.
  virtual void touchParkAirport(const std::string& code, const LatLon& position) = 0;
  // Distance from the user to the first airport of the park-airport list,
  // 10000 when the list is empty.
  virtual double firstParkAirportDistance_NM(double latitudeDeg, double longitudeDeg) const = 0;
};

// Start-up work of the control thread that later subsystems provide.
class StartupService {
 public:
  virtual ~StartupService() = default;
  // The version check and data-file updates; false when a new version was fetched.
  virtual bool checkVersions() = 0;
  virtual void readDbase() = 0;
  virtual void readAirports() = 0;
  // The Prepar3D install-path detection (may throw a user error).
  virtual void detectInstallPath() = 0;
  virtual void scanAirports() = 0;
  // The position of the airport with this ICAO code in the airport list.
  virtual std::optional<LatLon> airportPosition(const std::string& code) const = 0;
};

struct RunServices {
  FeedService* feed = nullptr;
  EngineService* engine = nullptr;
  SimLinkService* simLink = nullptr;
  LiveryService* liveries = nullptr;
  ParkingService* parking = nullptr;
  StartupService* startup = nullptr;
};

// The installed services. Every member must be installed before the shell
// calls it; none is until then.
RunServices& gf_services();
// Takes every installed service out again (tests).
void gf_resetServices();
// The names of the members ("feed", "engine", ...) that nothing is installed
// in (the program's wiring test).
std::vector<std::string> gf_servicesMissing();

}  // namespace qhv
