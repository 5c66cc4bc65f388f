// A small map of the simulated session as an SVG picture, the stand-in's
// answer to looking out of the simulator's window. The main panel shows the
// world around the user aircraft out to the client's traffic range (the
// radius of its nearby-aircraft requests): the user, the aircraft a client
// created (live ones airborne or on the ground, parked ones with their
// engines off, static parked ones whose ATC ID ends in "*"), the simulator's
// own traffic, and the last minute of every track. With the stands of an
// airport (a stand file) a second panel, the inset, shows that airport close
// up: its stands and the aircraft on and around them, each label placed
// where it overlaps no other.
//
// `WorldMap` samples the world once a simulator second and writes the
// picture every few seconds, atomically (a temporary file renamed over the
// old one), with a page beside it that shows the picture and reloads it.
#pragma once

#include "sim_world.h"

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qhv::simstandin {

// How long a track is kept, and how often the file is rewritten.
inline constexpr double MAP_TRACK_S = 60.0;
inline constexpr double MAP_WRITE_PERIOD_S = 5.0;
// The main panel reaches as far as the client's traffic range, within these
// bounds; before a client asks for nearby aircraft it shows the default.
inline constexpr double MAP_MIN_HALF_WIDTH_NM = 3.0;
inline constexpr double MAP_MAX_HALF_WIDTH_NM = 60.0;
inline constexpr double MAP_DEFAULT_RANGE_NM = 10.0;
// The range is the smallest radius asked for within this window: a client
// widens single requests for a while to reach objects it is creating.
inline constexpr double MAP_RANGE_WINDOW_S = 30.0;
// Below this ground speed an aircraft on the ground stands still.
inline constexpr double MAP_PARKED_KT = 1.0;

// What an object is doing, as the map colours and counts it. A created
// aircraft standing on the ground with its engines off is parked (the client
// shuts the engines down when it parks an aircraft); every other created
// aircraft that is not static is live, airborne or on the ground.
enum class MapKind { user, airborne, onGround, parked, statik, background };

MapKind gf_mapKind(const SimObject& object);

// One stand of the airport the inset shows, as a stand file holds it.
struct MapStand {
  std::string id;
  double latDeg = 0;
  double lonDeg = 0;
  double headingDeg = 0;
  double radiusM = 0;
};

struct MapAirport {
  std::string name;
  std::vector<MapStand> stands;
};

// The airport of a stand file (its airport_name and its parkpos elements);
// throws std::runtime_error when the file cannot be read.
MapAirport gf_readMapAirport(const std::filesystem::path& standFile);

class WorldMap {
 public:
  explicit WorldMap(MapAirport airport = {});
  // Records each object's position and the clients' traffic range once per
  // simulator second.
  void sample(const SimWorld& world);
  // The picture of the world now, with the sampled tracks.
  std::string svg(const SimWorld& world) const;
  // Samples, and writes the picture to path when MAP_WRITE_PERIOD_S of
  // session time have passed since the last write; the first write also
  // writes the page of gf_mapPage beside it (path with ".html"). False when
  // a write failed (the old file stays).
  bool update(const SimWorld& world, const std::filesystem::path& path);
  // The half width of the main panel: the traffic range within its bounds.
  double halfWidthNm() const;

 private:
  struct TrackPoint {
    double atS = 0;
    double latDeg = 0;
    double lonDeg = 0;
  };
  struct RangeSample {
    double atS = 0;
    double rangeNm = 0;
  };
  MapAirport airport_;
  std::map<DWORD, std::deque<TrackPoint>> tracks_;
  std::deque<RangeSample> ranges_;
  double lastSampleS_ = -1;
  double lastWriteS_ = -1;
  bool pageWritten_ = false;
};

// The page that shows the picture svgFileName (a name in the page's own
// folder) and fetches it again every MAP_WRITE_PERIOD_S seconds.
std::string gf_mapPage(const std::string& svgFileName);

// Writes text to path through a temporary file in the same folder.
bool gf_writeFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace qhv::simstandin
