// The SimConnect calls the program makes, as the engine and the simulator
// link see them: one function per call of the program's conversation with
// the simulator, each with the identifiers it always uses, each true when the
// call succeeded (a non-negative result). The simulator link implements it
// over the one SimConnect connection and installs it (gf_setSimConnectCalls);
// tests install a recorder. Until one is installed every call fails, as calls
// on a connection that is not there do.
//
// Callers outside the dispatch callback hold simConnectMutex.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/sim_work_queues.h"

namespace qhv {

class SimConnectCalls {
 public:
  virtual ~SimConnectCalls() = default;
  // Request 101: definition 404 of every aircraft within RADIUS_M metres.
  virtual bool requestNearbyAircraft(uint32_t RADIUS_M) { return (void)RADIUS_M, false; }
  // Request 102: definition 405 of the object, once.
  virtual bool requestStaticCg(int32_t OBJECT_ID) { return (void)OBJECT_ID, false; }
  // Requests 106 (definition 407), 107 (408) and 109 (403) of the user
  // aircraft once, 108 (409) every simulator second.
  virtual bool requestUserTitle() { return false; }
  virtual bool requestUserModel() { return false; }
  virtual bool requestUserOnGroundEverySecond() { return false; }
  virtual bool requestUserPosition() { return false; }
  // Request 110: the flight plan at PATH for the object.
  virtual bool setFlightPlan(int32_t OBJECT_ID, const std::string& PATH) {
    return (void)OBJECT_ID, (void)PATH, false;
  }
  // Definition 402: the 64-byte position block of UPDATE's object.
  virtual bool setPosition(const PositionUpdate& UPDATE) { return (void)UPDATE, false; }
  // Definition 401: spoilers and the two throttle levers, in percent.
  virtual bool setLevers(int32_t OBJECT_ID, const std::array<double, 3>& VALUES) {
    return (void)OBJECT_ID, (void)VALUES, false;
  }
  // The client event for its object, group 301.
  virtual bool transmitEvent(const ClientEvent& EVENT) { return (void)EVENT, false; }
  // Request 104: an AI aircraft with the livery title as container title and
  // the callsign as tail number.
  virtual bool createAircraft(const CreationRequest& REQUEST) { return (void)REQUEST, false; }
  virtual bool lastSentPacketId(uint32_t& SEND_ID) { return (void)SEND_ID, false; }
  // Request 103.
  virtual bool releaseControl(int32_t OBJECT_ID) { return (void)OBJECT_ID, false; }
  // Request 105.
  virtual bool removeObject(int32_t OBJECT_ID) { return (void)OBJECT_ID, false; }
};

SimConnectCalls& gf_simConnectCalls();
// Installs CALLS (nullptr: the failing defaults again); they must outlive
// their installation.
void gf_setSimConnectCalls(SimConnectCalls* CALLS);

}  // namespace qhv
