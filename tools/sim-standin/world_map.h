// A small map of the simulated session as an SVG picture, the stand-in's
// answer to looking out of the simulator's window: the user aircraft, the
// aircraft a client created (airborne, taxiing, parked; static parked ones
// are those whose ATC ID ends in "*"), the simulator's own traffic, and the
// last minute of every track. `WorldMap` samples the world once a simulator
// second and writes the picture every few seconds, atomically (a temporary
// file renamed over the old one), so a browser that reloads the file never
// sees half of it.
#pragma once

#include "sim_world.h"

#include <deque>
#include <filesystem>
#include <map>
#include <string>

namespace qhv::simstandin {

// How long a track is kept, and how often the file is rewritten.
inline constexpr double MAP_TRACK_S = 60.0;
inline constexpr double MAP_WRITE_PERIOD_S = 5.0;
// The map shows at least this far around the user aircraft.
inline constexpr double MAP_MIN_HALF_WIDTH_NM = 3.0;
inline constexpr double MAP_MAX_HALF_WIDTH_NM = 60.0;
// Below this ground speed an aircraft on the ground counts as parked.
inline constexpr double MAP_PARKED_KT = 1.0;

// What an object is doing, as the map colours it.
enum class MapKind { user, airborne, taxiing, parked, statik, background };

MapKind gf_mapKind(const SimObject& object);

class WorldMap {
 public:
  // Records each object's position once per simulator second.
  void sample(const SimWorld& world);
  // The picture of the world now, with the sampled tracks.
  std::string svg(const SimWorld& world) const;
  // Samples, and writes the picture to path when MAP_WRITE_PERIOD_S of
  // session time have passed since the last write. False when the write
  // failed (the old file stays).
  bool update(const SimWorld& world, const std::filesystem::path& path);

 private:
  struct TrackPoint {
    double atS = 0;
    double latDeg = 0;
    double lonDeg = 0;
  };
  std::map<DWORD, std::deque<TrackPoint>> tracks_;
  double lastSampleS_ = -1;
  double lastWriteS_ = -1;
};

// Writes text to path through a temporary file in the same folder.
bool gf_writeFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace qhv::simstandin
