// SimConnect calls for tests: every call fails, as on a connection that is
// not there, until a test overrides the calls it records or scripts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "simlink/sim_calls.h"

namespace qhv::test {

class FailingSimCalls : public SimConnectCalls {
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

}  // namespace qhv::test
