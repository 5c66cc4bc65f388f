// The stand-in's control channel: one JSON object per line, each answered by
// one JSON line ({"ok":true} or {"ok":false,"error":"..."}). Commands (field
// "cmd"):
//   move_user         moves the user aircraft: any of lat, lon, alt_ft,
//                     heading_deg, pitch_deg, bank_deg, on_ground,
//                     ground_speed_kt, lights
//   position_changed  the same fields (optional), then the PositionChanged event
//   pause / resume    the flight stops / runs again ("Sim" event 0 / 1)
//   flight_loaded     the FlightLoaded event with "file" (optional)
//   quit              QUIT to every client; the stand-in ends
#pragma once

#include "sim_world.h"

#include <string>
#include <string_view>

namespace qhv::simstandin {

inline constexpr const char* DEFAULT_FLIGHT_FILE = "Flights\\Stand-in flight.fxml";

std::string gf_applyControlLine(SimWorld& world, std::string_view line);

}  // namespace qhv::simstandin
