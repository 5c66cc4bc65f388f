// The SimConnect calls the program makes, as the engine and the simulator
// link see them: one function per call of the program's conversation with
// the simulator, each with the identifiers it always uses, each true when the
// call succeeded (a non-negative result). This is the one seam that tests
// replace: the simulator link implements it over the one SimConnect
// connection and installs it (gf_setSimConnectCalls, done by the program's
// wiring); tests install a recorder. Every method is pure, so an
// implementation that leaves one out does not build. Until one is installed
// every call fails, as calls on a connection that is not there do.
//
// Callers outside the dispatch callback hold simConnectMutex.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "aircraft/sim_work_queues.h"

namespace qhv {

class SimConnectCalls {
 public:
  virtual ~SimConnectCalls() = default;
  // Request 101: definition 404 of every aircraft and every helicopter
  // within radiusM metres (the simulator answers helicopters only to a
  // request of their own type, and created rotorcraft are helicopters).
  virtual bool requestNearbyAircraft(uint32_t radiusM) = 0;
  // Request 102: definition 405 of the object, once.
  virtual bool requestStaticCg(int32_t objectId) = 0;
  // Requests 106 (definition 407), 107 (408) and 109 (403) of the user
  // aircraft once, 108 (409) every simulator second.
  virtual bool requestUserTitle() = 0;
  virtual bool requestUserModel() = 0;
  virtual bool requestUserOnGroundEverySecond() = 0;
  virtual bool requestUserPosition() = 0;
  // Request 110: the flight plan at path for the object.
  virtual bool setFlightPlan(int32_t objectId, const std::string& path) = 0;
  // Definition 402: the 64-byte position block of update's object.
  virtual bool setPosition(const PositionUpdate& update) = 0;
  // Definition 401: spoilers and the two throttle levers, in percent.
  virtual bool setLevers(int32_t objectId, const std::array<double, 3>& values) = 0;
  // The client event for its object, group 301.
  virtual bool transmitEvent(const ClientEvent& event) = 0;
  // Request 104: an AI aircraft with the livery title as container title and
  // the callsign as tail number.
  virtual bool createAircraft(const CreationRequest& request) = 0;
  virtual bool lastSentPacketId(uint32_t& sendId) = 0;
  // Request 103.
  virtual bool releaseControl(int32_t objectId) = 0;
  // Request 105.
  virtual bool removeObject(int32_t objectId) = 0;
};

// The calls on no connection: every call fails. They answer while no calls
// are installed; tests start their recorders from them.
class NoSimulatorCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t) override { return false; }
  bool requestStaticCg(int32_t) override { return false; }
  bool requestUserTitle() override { return false; }
  bool requestUserModel() override { return false; }
  bool requestUserOnGroundEverySecond() override { return false; }
  bool requestUserPosition() override { return false; }
  bool setFlightPlan(int32_t, const std::string&) override { return false; }
  bool setPosition(const PositionUpdate&) override { return false; }
  bool setLevers(int32_t, const std::array<double, 3>&) override { return false; }
  bool transmitEvent(const ClientEvent&) override { return false; }
  bool createAircraft(const CreationRequest&) override { return false; }
  bool lastSentPacketId(uint32_t&) override { return false; }
  bool releaseControl(int32_t) override { return false; }
  bool removeObject(int32_t) override { return false; }
};

SimConnectCalls& gf_simConnectCalls();
// Installs calls (nullptr: none, every call fails again); they must outlive
// their installation.
void gf_setSimConnectCalls(SimConnectCalls* calls);
// False while none are installed.
bool gf_simConnectCallsInstalled();

}  // namespace qhv
