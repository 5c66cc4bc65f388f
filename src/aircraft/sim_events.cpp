// The simulator-event queue from the SimClient thread to the engine.
#include "aircraft/sim_events.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>

namespace qhv {

namespace {

// Gives event kinds their names and appends events to a shared list under simEventMutex. The table
// is read by numeric value, so its order must follow SimEventKind.
constexpr std::array<std::string_view, 8> kindNames = {"live_created", "static_created",   "removed",         "ground_data",
                                                       "static_cg",    "blocked_callsign", "creation_failed", "creation_dropped"};

}  // namespace

std::string_view simEventKindName(SimEventKind kind) {
  const auto index = static_cast<int32_t>(kind);
  // With eight names, 7 is the last accepted index and 8 throws.
  if (index < 0 || static_cast<std::size_t>(index) >= kindNames.size())
    throw std::out_of_range(fmt::format("sim event kind {} is not in the table", index));
  return kindNames[static_cast<std::size_t>(index)];
}

void gf_appendSimEvent(const SimEvent& event) {
  std::lock_guard lock(simEventMutex);
  simEvents.push_back(event);
}

}  // namespace qhv
