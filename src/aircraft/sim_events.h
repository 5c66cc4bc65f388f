// `simEvents`: the messages from the SimClient thread to the traffic engine
// about simulator objects (created, removed, ground data, static centre of
// gravity, refused creations), guarded by `simEventMutex`. The SimClient
// thread appends; the engine drains them at the start of every tick.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace qhv {

enum class SimEventKind : int32_t {
  live_created = 0,
  static_created = 1,
  removed = 2,
  ground_data = 3,
  static_cg = 4,
  blocked_callsign = 5,  // never produced
  creation_failed = 6,
  // A creation that never became an object: dropped as stale or refused for
  // too many objects. The record goes; no livery counts as refused.
  creation_dropped = 7,
};

std::string_view simEventKindName(SimEventKind kind);

struct SimEvent {
  int32_t objectId = 0;  // 0 for creation_failed
  // Live: the hexid; static: the static id; ground_data: the SIM ON GROUND
  // value; else 0. Unsigned, as hexids run up to 2^32-1.
  uint32_t hexidOrOnGround = 0;
  // 0 when produced; the engine counts the ticks of a pending activation in it.
  int32_t spare = 0;
  SimEventKind kind = SimEventKind::removed;
  double a = 0;
  double b = 0;

  friend bool operator==(const SimEvent&, const SimEvent&) = default;
};

inline constexpr std::size_t SIM_EVENTS_RESERVE = 256;

// Lock order: simEventMutex before simConnectMutex; never together with
// trafficMutex.
inline std::mutex simEventMutex;
// Guarded by simEventMutex.
inline std::vector<SimEvent> simEvents;

// Appends event under simEventMutex (SimClient thread).
void gf_appendSimEvent(const SimEvent& event);

}  // namespace qhv
