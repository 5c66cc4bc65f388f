// Run services that do nothing, for tests of the shell and the engine that
// run without the program's subsystems. Each answers as a subsystem with no
// work would (no aircraft, no park airport, every request succeeds); a test
// derives from one to record or script the calls it is about.
#pragma once

#include <optional>
#include <string>

#include "shell/run_services.h"

namespace qhv::test {

// Stands in for the run services with classes that keep no state: the void calls have empty
// bodies, and the others answer with a constant that means success or nothing to do.
// installIdleServices gives gf_services() the address of one shared instance of each class. A test
// that overrides calls in a derived class puts its object in after that, since the installation
// overwrites the whole struct.
class IdleFeed : public FeedService {
 public:
  void startLinkServer(const std::string&) override {}
  void rtHandshake() override {}
  void sendSimTime(double) override {}
  void sendUserPosition() override {}
  void startQnhReader() override {}
  void startTrafficReader() override {}
  void stopReaders() override {}
  void joinReaders() override {}
  void closeLink() override {}
  void setReferencePosition(double, double) override {}
  void setTrafficIntake(bool) override {}
  void updateReaderLamps() override {}
  void startCallsignCollection() override {}
  void resetForRun() override {}
};

class IdleEngine : public EngineService {
 public:
  void reserveTrafficVectors() override {}
  void tick() override {}
  void handleSimEvents() override {}
  void resetTraffic() override {}
  void removeAllStatic() override {}
  void fillCallsignChoice() override {}
  void removeBlockedCallsign(const std::string&) override {}
  void removeStaticDuplicate() override {}
  void checkStaticTwin(uint32_t) override {}
  void clearReservedStand() override {}
  void avoidCollisions() override {}
  void limitLiveCount(int32_t) override {}
  void resetCallsignChoice() override {}
  void clearGhostCallsigns() override {}
  void setParkedNavLights(bool) override {}
  int movingCount() const override { return 0; }
  // The average goes out through the reference, so it is written even with no aircraft; otherwise
  // the caller would read whatever its variable held. It is -1, since 0 would pass for a real
  // average of zero hours.
  int parkedCount(double& averageHours) const override {
    averageHours = -1;
    return 0;
  }
  int staticCount(double& averageHours) const override {
    averageHours = -1;
    return 0;
  }
  int candidateCount() const override { return 0; }
  // With nothing to hand out, a caller that asks until the answer is empty stops at the first
  // call.
  std::optional<uint32_t> nextTwinCheck() override { return std::nullopt; }
};

class IdleSimLink : public SimLinkService {
 public:
  void initQueues(int) override {}
  void start() override {}
  void requestStop() override {}
  void join() override {}
  bool requestUserOnGroundEverySecond() override { return true; }
  void requestUserAircraft() override {}
  void requestUserTitleAndModel() override {}
  void clearPositionBuffers() override {}
  void clearLiveryCache() override {}
  void removeFlightPlanFolder() override {}
  void createFlightPlanFolder() override {}
  void logNoMatchList() override {}
  void resetForRun() override {}
};

class IdleLiveries : public LiveryService {
 public:
  void loadLiveries() override {}
  void reserveMatchingLists() override {}
  void logMatchingSummary() override {}
  void clearLiveryIndexes() override {}
};

class IdleParking : public ParkingService {
 public:
  void readMyParkAirports() override {}
  void updateStaticParking(bool) override {}
  std::optional<std::string> checkReservedStand(bool) override { return std::nullopt; }
  bool parkAirportSet() const override { return false; }
  bool parkAirportHasStands() const override { return false; }
  void adjustParking() override {}
  void clearParkAirport() override {}
  void touchParkAirport(const std::string&, const LatLon&) override {}
  // Far away rather than 0, which would mean a position right at a park airport. Two points on the
  // earth are at most about 180 x 60 = 10800 NM apart, so 10000 is close to the largest possible
  // distance.
  double firstParkAirportDistance_NM(double, double) const override { return 10000; }
};

class IdleStartup : public StartupService {
 public:
  bool checkVersions() override { return true; }
  void readDbase() override {}
  void readAirports() override {}
  void detectInstallPath() override {}
  void scanAirports() override {}
  std::optional<LatLon> airportPosition(const std::string&) const override { return std::nullopt; }
};

// Installs the idle services in every member of gf_services(); a test then
// puts its own in the members it is about.
inline void installIdleServices() {
  // Static, because gf_services() keeps pointers that must stay valid after this function returns.
  // Every call installs the same objects; having no members, they carry nothing from one test to
  // the next.
  static IdleFeed feed;
  static IdleEngine engine;
  static IdleSimLink simLink;
  static IdleLiveries liveries;
  static IdleParking parking;
  static IdleStartup startup;
  // Replaces the struct as a whole, so a service that a test put in earlier is lost.
  gf_services() = RunServices{&feed, &engine, &simLink, &liveries, &parking, &startup};
}

}  // namespace qhv::test
