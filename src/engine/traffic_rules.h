// The engine's rules for live traffic that the tick drives: the handling of
// the simulator's events, the per-tick update of one live aircraft, the
// intake of one traffic report, and the withdrawal of all live aircraft when
// RealTraffic goes away. The tick and its pacing (traffic_engine.h) call them
// through this interface; the rules install their implementation with
// gf_setTrafficRules. The defaults drain the simulator events without acting
// on them, leave every aircraft alone, and take reports through the traffic
// intake (traffic_intake.h).
#pragma once

#include "feed/traffic_report.h"

namespace qhv {

class TrafficEngine;
struct LiveAircraft;

class TrafficRules {
 public:
  virtual ~TrafficRules() = default;
  // Step 1 of every tick, and of every step while no flight runs: the
  // SimEvents the SimClient thread queued.
  virtual void handleSimEvents(TrafficEngine& engine);
  // Moves one live aircraft and queues its position update; true when its
  // record is to be taken out (its erase or withdrawn flag is set).
  virtual bool updateLiveAc(TrafficEngine& engine, LiveAircraft& aircraft);
  // One traffic report, taken from trafficQueue while trafficMutex is held.
  virtual void trafficIntake(TrafficEngine& engine, TrafficReport&& report);
  // RealTraffic has gone: every live aircraft is removed from the simulator
  // and every creation not yet sent is taken back.
  virtual void withdrawLiveAircraft(TrafficEngine& engine);
};

TrafficRules& gf_trafficRules();
// Installs rules (nullptr: the defaults again); they must outlive their
// installation.
void gf_setTrafficRules(TrafficRules* rules);

}  // namespace qhv
