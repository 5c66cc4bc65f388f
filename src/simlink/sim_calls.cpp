// The SimConnect calls while none are installed (all failing) and their
// installation.
#include "simlink/sim_calls.h"

#include <atomic>

namespace qhv {

namespace {

NoSimulatorCalls noSimulator;
std::atomic<SimConnectCalls*> installedCalls{&noSimulator};

}  // namespace

SimConnectCalls& gf_simConnectCalls() { return *installedCalls.load(); }

void gf_setSimConnectCalls(SimConnectCalls* calls) { installedCalls = calls ? calls : &noSimulator; }

bool gf_simConnectCallsInstalled() { return installedCalls.load() != &noSimulator; }

}  // namespace qhv
