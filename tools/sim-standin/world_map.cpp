// The session map: an SVG picture of the simulated world around the user
// aircraft, with the last minute of every track (see world_map.h).
#include "world_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <system_error>
#include <unistd.h>

namespace qhv::simstandin {

namespace {

// Draws the session as SVG text and writes it to disk. A call to update runs sample, which stores
// positions, and then, when a write is due, svg, which builds the picture from the world's current
// objects and the stored tracks. Sampling is paced by simulator time, writing by wall time.
// gf_mapKind decides colour, drawing order and legend count together, so the three agree.
constexpr double NM_PER_DEG_LAT = 60.0;
constexpr int SIZE_PX = 800;
constexpr int MARGIN_PX = 40;
constexpr double ARROW_PX = 9.0;

struct KindStyle {
  MapKind kind;
  const char* name;
  const char* colour;
};

// The legend, in drawing order (later kinds are drawn on top).
constexpr KindStyle KIND_STYLES[] = {
    {MapKind::background, "simulator traffic", "#9e9e9e"},
    {MapKind::statik, "static parked", "#6d4c41"},
    {MapKind::parked, "parked", "#2e7d32"},
    {MapKind::taxiing, "taxiing", "#f9a825"},
    {MapKind::airborne, "airborne", "#c62828"},
    {MapKind::user, "user aircraft", "#1565c0"},
};

const KindStyle& lf_style(MapKind kind) {
  for (const KindStyle& s : KIND_STYLES)
    if (s.kind == kind) return s;
  return KIND_STYLES[0];
}

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative and be
// dropped. Tabs and line breaks are removed too.
std::string lf_xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

// A local flat projection around the user: nautical miles east and north.
struct Projection {
  double centreLatDeg = 0;
  double centreLonDeg = 0;
  double pxPerNm = 1;

  // Degrees of longitude shrink with the cosine of latitude: at 50 degrees north one spans about
  // 38.6 nm, not 60. The centre's latitude serves for the whole map, which keeps meridians
  // vertical.
  double eastNm(double lonDeg) const {
    return (lonDeg - centreLonDeg) * NM_PER_DEG_LAT * std::cos(centreLatDeg * std::numbers::pi / 180);
  }
  double northNm(double latDeg) const { return (latDeg - centreLatDeg) * NM_PER_DEG_LAT; }
  double x(double lonDeg) const { return SIZE_PX / 2.0 + eastNm(lonDeg) * pxPerNm; }
  double y(double latDeg) const { return SIZE_PX / 2.0 - northNm(latDeg) * pxPerNm; }
};

Projection lf_projection(const SimWorld& world) {
  const SimObject& user = world.user();
  Projection p{user.latDeg, user.lonDeg, 1};
  double halfWidthNm = MAP_MIN_HALF_WIDTH_NM;
  for (const SimObject* o : world.objects()) {
    const double d = std::max(std::abs(p.eastNm(o->lonDeg)), std::abs(p.northNm(o->latDeg)));
    // Only objects within the limit widen the map; a stray one far away would otherwise shrink
    // everything else. With the farthest at 10 nm the half width becomes 11 nm, giving 360 / 11 =
    // 32.7 pixels per mile.
    if (std::isfinite(d) && d <= MAP_MAX_HALF_WIDTH_NM) halfWidthNm = std::max(halfWidthNm, d * 1.1);
  }
  p.pxPerNm = (SIZE_PX / 2.0 - MARGIN_PX) / halfWidthNm;
  return p;
}

// A scale bar length that reads well: 1, 2 or 5 times a power of ten.
double lf_scaleBarNm(double pxPerNm) {
  // The bar is to be at least 120 pixels long. At 32.7 pixels per mile that is 3.67 nm, so the
  // power is 1, steps 1 and 2 fall short and 5 nm is returned.
  const double wantedNm = 120.0 / pxPerNm;
  const double power = std::pow(10.0, std::floor(std::log10(wantedNm)));
  for (const double step : {1.0, 2.0, 5.0})
    if (step * power >= wantedNm) return step * power;
  return 10 * power;
}

}  // namespace

// The order of the tests carries meaning: background traffic such as BGT202* stays background
// although its ID ends in an asterisk, and a static aircraft stays static whatever its height or
// speed.
MapKind gf_mapKind(const SimObject& object) {
  if (object.origin == ObjectOrigin::user) return MapKind::user;
  if (object.origin == ObjectOrigin::background) return MapKind::background;
  if (!object.atcId.empty() && object.atcId.back() == '*') return MapKind::statik;
  if (!object.onGround) return MapKind::airborne;
  return object.groundSpeedKt < MAP_PARKED_KT ? MapKind::parked : MapKind::taxiing;
}

void WorldMap::sample(const SimWorld& world) {
  const double nowS = world.simTimeS();
  // The initial -1 lets the first call through. While simulator time stands still no points are
  // added.
  if (lastSampleS_ >= 0 && nowS - lastSampleS_ < 1.0) return;
  lastSampleS_ = nowS;
  std::map<DWORD, std::deque<TrackPoint>> kept;
  for (const SimObject* o : world.objects()) {
    auto& track = kept[o->id];
    if (auto old = tracks_.find(o->id); old != tracks_.end()) track = std::move(old->second);
    track.push_back({nowS, o->latDeg, o->lonDeg});
    while (!track.empty() && nowS - track.front().atS > MAP_TRACK_S) track.pop_front();
  }
  tracks_ = std::move(kept);  // objects that left the session lose their tracks
}

std::string WorldMap::svg(const SimWorld& world) const {
  const Projection p = lf_projection(world);
  std::map<MapKind, int> counts;
  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\" viewBox=\"0 0 {0} {0}\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n"
      "<rect width=\"{0}\" height=\"{0}\" fill=\"#fafafa\"/>\n",
      SIZE_PX);

  // Tracks first, so the aircraft are drawn over them.
  for (const auto& [id, track] : tracks_) {
    const SimObject* o = world.object(id);
    // An object may have left since the last sample, and one point makes no line. The whole trail
    // takes the object's present colour, even the part flown before landing.
    if (!o || track.size() < 2) continue;
    out += fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-opacity=\"0.5\" stroke-width=\"1.5\" points=\"",
                       lf_style(gf_mapKind(*o)).colour);
    for (const TrackPoint& t : track) out += fmt::format("{:.1f},{:.1f} ", p.x(t.lonDeg), p.y(t.latDeg));
    out += "\"/>\n";
  }

  std::vector<const SimObject*> objects = world.objects();
  // Ranks by position in KIND_STYLES, not by enum value, so reordering that table changes what
  // lies on top.
  const auto order = [](const SimObject* o) {
    const MapKind kind = gf_mapKind(*o);
    return static_cast<int>(std::find_if(std::begin(KIND_STYLES), std::end(KIND_STYLES),
                                         [kind](const KindStyle& s) { return s.kind == kind; }) -
                            std::begin(KIND_STYLES));
  };
  std::stable_sort(objects.begin(), objects.end(), [&](auto* a, auto* b) { return order(a) < order(b); });
  for (const SimObject* o : objects) {
    const MapKind kind = gf_mapKind(*o);
    // Counted before the bounds check, so the legend includes aircraft outside the picture.
    ++counts[kind];
    const double x = p.x(o->lonDeg), y = p.y(o->latDeg);
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > SIZE_PX || y > SIZE_PX) continue;
    // An arrow along the heading.
    const double h = o->headingRad;
    // Angles run clockwise from north, hence sine for x and minus cosine for y. Heading 90 degrees
    // puts the tip 9 pixels to the right; the rear corners lie 2.5 radians, about 143 degrees, to
    // either side.
    const auto corner = [&](double angleRad, double lengthPx) {
      return fmt::format("{:.1f},{:.1f}", x + std::sin(h + angleRad) * lengthPx, y - std::cos(h + angleRad) * lengthPx);
    };
    out += fmt::format("<polygon fill=\"{}\" points=\"{} {} {}\"><title>{} {} {:.0f} ft {:.0f} kt</title></polygon>\n",
                       lf_style(kind).colour, corner(0, ARROW_PX), corner(2.5, ARROW_PX * 0.7),
                       corner(-2.5, ARROW_PX * 0.7), lf_xmlEscaped(o->atcId), lf_xmlEscaped(o->title), o->altFt,
                       o->groundSpeedKt);
    const std::string label = o->atcId.empty() ? std::string() : lf_xmlEscaped(o->atcId);
    if (!label.empty()) out += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"#212121\">{}</text>\n", x + 8, y - 6, label);
  }

  // Legend with counts, scale bar and the session time.
  int row = 0;
  for (const KindStyle& s : KIND_STYLES) {
    const int y = 20 + 16 * row++;
    // counts[] yields zero for a kind with no aircraft, so its row still appears.
    out += fmt::format("<rect x=\"12\" y=\"{}\" width=\"10\" height=\"10\" fill=\"{}\"/>"
                       "<text x=\"28\" y=\"{}\">{} {}</text>\n",
                       y - 9, s.colour, y, s.name, counts[s.kind]);
  }
  const double barNm = lf_scaleBarNm(p.pxPerNm);
  const double barPx = barNm * p.pxPerNm;
  out += fmt::format("<line x1=\"12\" y1=\"{0}\" x2=\"{1:.1f}\" y2=\"{0}\" stroke=\"#212121\" stroke-width=\"2\"/>"
                     "<text x=\"12\" y=\"{2}\">{3:g} nm</text>\n",
                     SIZE_PX - 16, 12 + barPx, SIZE_PX - 22, barNm);
  out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">session {:.0f} s, {} objects{}</text>\n",
                     SIZE_PX - 12, SIZE_PX - 16, world.simTimeS(), objects.size(),
                     world.flightRunning() ? "" : ", paused");
  out += "</svg>\n";
  return out;
}

bool WorldMap::update(const SimWorld& world, const std::filesystem::path& path) {
  sample(world);
  const double nowS = world.wallTimeS();
  if (lastWriteS_ >= 0 && nowS - lastWriteS_ < MAP_WRITE_PERIOD_S) return true;
  // Set before writing, so a failed write is not retried until the period has passed again; calls
  // in between return true.
  lastWriteS_ = nowS;
  return gf_writeFileAtomically(path, svg(world));
}

bool gf_writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temporary = path;
  // The process ID keeps two processes writing the same path from sharing a temporary file;
  // staying in the same folder lets rename replace the old file in one step.
  temporary += fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Buffered text may leave the stream only here, so an error such as a full disk shows in the
    // check after the flush, before the old file is touched.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (!ec) return true;
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace qhv::simstandin
