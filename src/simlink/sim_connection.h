// The program's one SimConnect connection: `simConnectHandle`, opened and
// closed by the SimClient thread (which sets and clears it under
// simConnectMutex), and LiveSimConnectCalls, the engine's SimConnect calls
// carried out on it with the program's identifiers. A call on a connection
// that is not there, or has been closed, fails.
#pragma once

#include <atomic>

#include "engine/sim_calls.h"
#include "simconnect/simconnect.h"

namespace qhv {

// Set and cleared under simConnectMutex by the SimClient thread.
inline std::atomic<HANDLE> simConnectHandle{nullptr};

class LiveSimConnectCalls : public SimConnectCalls {
 public:
  bool requestNearbyAircraft(uint32_t RADIUS_M) override;
  bool requestStaticCg(int32_t OBJECT_ID) override;
  bool requestUserTitle() override;
  bool requestUserModel() override;
  bool requestUserOnGroundEverySecond() override;
  bool requestUserPosition() override;
  bool setFlightPlan(int32_t OBJECT_ID, const std::string& PATH) override;
  bool setPosition(const PositionUpdate& UPDATE) override;
  bool setLevers(int32_t OBJECT_ID, const std::array<double, 3>& VALUES) override;
  bool transmitEvent(const ClientEvent& EVENT) override;
  bool createAircraft(const CreationRequest& REQUEST) override;
  bool lastSentPacketId(uint32_t& SEND_ID) override;
  bool releaseControl(int32_t OBJECT_ID) override;
  bool removeObject(int32_t OBJECT_ID) override;
};

}  // namespace qhv
