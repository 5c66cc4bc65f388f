// What the shell's start-up, run loop and shutdown call in the subsystems that
// come after it (feed, engine, simulator link, liveries, parking, scanner,
// self-update). Each subsystem implements its interface; the program's entry
// installs the implementations. Until one is installed, a do-nothing default
// answers, so the shell runs and is tested on its own.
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
  virtual void startLinkServer(const std::string& portText) { (void)portText; }
  virtual void rtHandshake() {}
  virtual void sendSimTime(double unixS) { (void)unixS; }
  virtual void sendUserPosition() {}
  virtual void startQnhReader() {}
  virtual void startTrafficReader() {}
  // Sets the readers' stop bytes; joinReaders waits for them to end.
  virtual void stopReaders() {}
  virtual void joinReaders() {}
  // Sends "exit" when RealTraffic is connected and closes the link's sockets.
  virtual void closeLink() {}
  virtual void setReferencePosition(double latitudeDeg, double longitudeDeg) {
    (void)latitudeDeg;
    (void)longitudeDeg;
  }
  virtual void setTrafficIntake(bool enabled) { (void)enabled; }
  virtual void updateReaderLamps() {}
  // Empties the set of collected callsigns and switches collection on.
  virtual void startCallsignCollection() {}
  virtual void resetForRun() {}
};

// The traffic engine: the tick and the live and static aircraft.
class EngineService {
 public:
  virtual ~EngineService() = default;
  virtual void reserveTrafficVectors() {}
  virtual void tick() {}
  virtual void handleSimEvents() {}
  virtual void resetTraffic() {}
  virtual void removeAllStatic() {}
  virtual void fillCallsignChoice() {}
  virtual void removeBlockedCallsign(const std::string& callsign) { (void)callsign; }
  // At most one static aircraft that duplicates a live one is removed.
  virtual void removeStaticDuplicate() {}
  // The twin check of the live aircraft with hexid; false when it is gone.
  virtual void checkStaticTwin(uint32_t hexid) { (void)hexid; }
  virtual void clearReservedStand() {}
  virtual void avoidCollisions() {}
  virtual void limitLiveCount(int32_t maxLive) { (void)maxLive; }
  virtual void resetCallsignChoice() {}
  virtual void clearGhostCallsigns() {}
  // Queues the nav-lights client event for every active static aircraft and
  // every active live aircraft parked (GUI thread, under simConnectMutex).
  virtual void setParkedNavLights(bool on) { (void)on; }
  // Counts for the info panel and the statistics band.
  virtual int movingCount() const { return 0; }
  virtual int parkedCount(double& averageHours) const {
    averageHours = -1;
    return 0;
  }
  virtual int staticCount(double& averageHours) const {
    averageHours = -1;
    return 0;
  }
  virtual int candidateCount() const { return 0; }
  // The next hexid waiting for its static twin check, if any.
  virtual std::optional<uint32_t> nextTwinCheck() { return std::nullopt; }
};

// The simulator link: the SimClient thread and the work queues.
class SimLinkService {
 public:
  virtual ~SimLinkService() = default;
  virtual void initQueues(int p3dVersion) { (void)p3dVersion; }
  // Starts the SimClient thread; a previous one is stopped and joined first.
  virtual void start() {}
  virtual void requestStop() {}
  virtual void join() {}
  // The on-ground flag every simulator second; false when the request failed.
  virtual bool requestUserOnGroundEverySecond() { return true; }
  virtual void requestUserAircraft() {}
  virtual void requestUserTitleAndModel() {}
  virtual void clearPositionBuffers() {}
  virtual void clearLiveryCache() {}
  virtual void removeFlightPlanFolder() {}
  virtual void createFlightPlanFolder() {}
  virtual void logNoMatchList() {}
  virtual void resetForRun() {}
};

// Liveries: the scan, the list and the matching statistics.
class LiveryService {
 public:
  virtual ~LiveryService() = default;
  virtual void loadLiveries() {}
  virtual void reserveMatchingLists() {}
  virtual void logMatchingSummary() {}
  // Empties the livery indexes and the mark that the liveries were processed,
  // so that the next start scans them again.
  virtual void clearLiveryIndexes() {}
};

// Stands and static parking at the park airport.
class ParkingService {
 public:
  virtual ~ParkingService() = default;
  virtual void readMyParkAirports() {}
  virtual void updateStaticParking(bool showStatus) { (void)showStatus; }
  // With apply: the reserved stand check; a text to show when it found one.
  virtual std::optional<std::string> checkReservedStand(bool apply) {
    (void)apply;
    return std::nullopt;
  }
  virtual bool parkAirportSet() const { return false; }
  virtual bool parkAirportHasStands() const { return false; }
  virtual void adjustParking() {}
  virtual void clearParkAirport() {}
  // A new destination: its airport joins the park airports in sight.
  virtual void touchParkAirport(const std::string& code, const LatLon& position) {
    (void)code;
    (void)position;
  }
  // Distance from the user to the first airport of the park-airport list,
  // 10000 when the list is empty.
  virtual double firstParkAirportDistance_NM(double latitudeDeg, double longitudeDeg) const {
    (void)latitudeDeg;
    (void)longitudeDeg;
    return 10000;
  }
};

// Start-up work of the control thread that later subsystems provide.
class StartupService {
 public:
  virtual ~StartupService() = default;
  // The version check and data-file updates; false when a new version was fetched.
  virtual bool checkVersions() { return true; }
  virtual void readDbase() {}
  virtual void readAirports() {}
  // The Prepar3D install-path detection (may throw a user error).
  virtual void detectInstallPath() {}
  virtual void scanAirports() {}
  // The position of the airport with this ICAO code in the airport list.
  virtual std::optional<LatLon> airportPosition(const std::string& code) const {
    (void)code;
    return std::nullopt;
  }
};

struct RunServices {
  FeedService* feed;
  EngineService* engine;
  SimLinkService* simLink;
  LiveryService* liveries;
  ParkingService* parking;
  StartupService* startup;
};

// The installed services; every member is non-null (defaults until replaced).
RunServices& gf_services();
// Puts the do-nothing defaults back (tests).
void gf_resetServices();
// The names of the members ("feed", "engine", ...) that still hold their
// do-nothing default (the program's wiring test).
std::vector<std::string> gf_servicesAtDefault();

}  // namespace qhv
