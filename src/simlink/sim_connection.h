// The program's one SimConnect connection: `simConnectHandle`, opened and
// closed by the SimClient thread (which sets and clears it under
// simConnectMutex), and LiveSimConnectCalls, the engine's SimConnect calls
// carried out on it with the program's identifiers. A call on a connection
// that is not there, or has been closed, fails.
#pragma once

#include <atomic>

#include "simlink/sim_calls.h"
#include "simconnect/simconnect.h"

namespace qhv {

// Set and cleared under simConnectMutex by the SimClient thread.
inline std::atomic<HANDLE> simConnectHandle{nullptr};

class LiveSimConnectCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t radiusM) override;
  bool requestStaticCg(int32_t objectId) override;
  bool requestUserTitle() override;
  bool requestUserModel() override;
  bool requestUserOnGroundEverySecond() override;
  bool requestUserPosition() override;
  bool setFlightPlan(int32_t objectId, const std::string& path) override;
  bool setPosition(const PositionUpdate& update) override;
  bool setLevers(int32_t objectId, const std::array<double, 3>& values) override;
  bool transmitEvent(const ClientEvent& event) override;
  bool createAircraft(const CreationRequest& request) override;
  bool lastSentPacketId(uint32_t& sendId) override;
  bool releaseControl(int32_t objectId) override;
  bool removeObject(int32_t objectId) override;
};

}  // namespace qhv
