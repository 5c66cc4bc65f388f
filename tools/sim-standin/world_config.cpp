// The default background traffic of a session whose scenario names none.
#include "world_config.h"

#include "sim_geo.h"

namespace qhv::simstandin {

// Builds the traffic from a table of four offsets, so it stays near the user wherever the scenario
// places that aircraft. Each entry starts at the user's position and is shifted by course and
// distance; its optional height decides both altitude and ground state.
std::vector<BackgroundAircraftConfig> gf_defaultBackgroundAi(const WorldConfig& config) {
  const UserAircraftConfig& user = config.user;
  const double ground = config.groundElevationFt;
  // Offsets from the user aircraft: true course in degrees, distance in metres.
  struct Entry {
    const char* title;
    const char* atcId;
    const char* atcModel;
    double courseDeg, distanceM;
    std::optional<double> altAboveGroundFt;
    double headingDeg, speedKt;
  };
  const Entry entries[] = {
      {"Background Airliner High", "BGA101", "A320", 45, 9000, 35000, 270, 450},
      {"Background Parked Cargo", "", "B744", 180, 600, std::nullopt, 90, 0},
      {"Background Ground Jet", "BGT202*", "B738", 270, 900, std::nullopt, 180, 0},
      {"Background Approach", "BGL303", "E190", 90, 6000, 1500, 250, 160},
  };
  std::vector<BackgroundAircraftConfig> aircraft;
  for (const Entry& e : entries) {
    BackgroundAircraftConfig a;
    a.title = e.title;
    a.atcId = e.atcId;
    a.atcModel = e.atcModel;
    a.latDeg = user.latDeg;
    a.lonDeg = user.lonDeg;
    gf_moveAlong(a.latDeg, a.lonDeg, e.courseDeg * RAD_PER_DEG, e.distanceM);
    a.onGround = !e.altAboveGroundFt;
    // Heights in the table are above the ground: at 364 ft elevation the 1500 ft entry flies at
    // 1864 ft. Without a height altFt stays unset, which means on the ground.
    if (e.altAboveGroundFt) a.altFt = ground + *e.altAboveGroundFt;
    a.headingDeg = e.headingDeg;
    a.speedKt = e.speedKt;
    aircraft.push_back(a);
  }
  return aircraft;
}

}  // namespace qhv::simstandin
