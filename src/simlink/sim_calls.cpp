// The SimConnect calls while none are installed (all failing) and their
// installation.
#include "simlink/sim_calls.h"

#include <atomic>

namespace qhv {

namespace {

// No connection: every call fails.
class NoSimulatorCalls final : public SimConnectCalls {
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

NoSimulatorCalls noSimulator;
std::atomic<SimConnectCalls*> installedCalls{&noSimulator};

}  // namespace

SimConnectCalls& gf_simConnectCalls() { return *installedCalls.load(); }

void gf_setSimConnectCalls(SimConnectCalls* calls) { installedCalls = calls ? calls : &noSimulator; }

bool gf_simConnectCallsInstalled() { return installedCalls.load() != &noSimulator; }

}  // namespace qhv
