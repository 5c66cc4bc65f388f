// The session map: an SVG picture of the simulated world around the user
// aircraft out to the client's traffic range, with the last minute of every
// track, and an inset of the airport whose stands it knows (see world_map.h).
#include "world_map.h"

#include "sim_geo.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace qhv::simstandin {

namespace {

// A minute of latitude counts as one nautical mile. Longitude uses the same factor, shrunk by the
// cosine of the latitude in Projection::eastNm.
constexpr double NM_PER_DEG_LAT = 60.0;
constexpr double WIDTH_PX = 800;
constexpr double MAIN_HEIGHT_PX = 800;
// Both panels share one coordinate system, the inset directly below the main panel: the picture is
// 800 x 800 px without it and 800 x 1220 px with it.
constexpr double INSET_TOP_PX = MAIN_HEIGHT_PX;
constexpr double INSET_HEIGHT_PX = 420;
constexpr double INSET_TITLE_PX = 22;
constexpr double INSET_PADDING_PX = 24;
// Kept free between the range circle and the edge of the main panel, so the circle has a radius of
// 400 - 30 = 370 px whatever the range.
constexpr double MARGIN_PX = 30;
// Length of the arrow's nose from the aircraft's position, and also half the side of the square
// mark that labels try to keep clear of.
constexpr double ARROW_PX = 9.0;
// The margin of the inset around the airport's stands.
constexpr double INSET_MARGIN_NM = 0.12;
// A single stand would span only its two margins, 0.24 nm; this floor keeps the view from zooming
// in that far.
constexpr double INSET_MIN_SPAN_NM = 0.5;

// Labels are set in a monospaced font, so that their width is known here.
constexpr double LABEL_FONT_PX = 11;
constexpr double LABEL_CHAR_EM = 0.61;  // a little over the font's advance of 0.6 em
constexpr double LABEL_PAD_PX = 2;
constexpr double LABEL_HEIGHT_PX = 14;
// Measured from the top of a 14 px box, so the text stands 3.5 px above its bottom; lf_label
// scales that distance for smaller fonts.
constexpr double LABEL_BASELINE_PX = 10.5;
// The names of the stands, smaller and only beside their stand.
constexpr double STAND_FONT_PX = 9;
constexpr double STAND_LABEL_HEIGHT_PX = 11;
constexpr double STAND_MIN_RADIUS_PX = 5;
// The distances from its aircraft at which a label is tried, nearest first.
constexpr double LABEL_GAPS_PX[] = {10, 24, 40, 58, 80};

// The position of a row in KIND_STYLES matters as much as its contents: it sets what covers what,
// whose label is placed first and, read backwards, the rows of the legend.
struct KindStyle {
  MapKind kind;
  const char* name;
  const char* colour;
};

// The legend, in drawing order (later kinds are drawn on top).
constexpr KindStyle KIND_STYLES[] = {
    {MapKind::background, "simulator traffic", "#9e9e9e"},
    {MapKind::statik, "static", "#6d4c41"},
    {MapKind::parked, "parked live (engines off)", "#2e7d32"},
    {MapKind::onGround, "live, on the ground", "#f9a825"},
    {MapKind::airborne, "live, airborne", "#c62828"},
    {MapKind::user, "user aircraft", "#1565c0"},
};

// Returns the row in KIND_STYLES. A kind without a row gets 0 and so looks like simulator traffic;
// a new MapKind needs a row of its own.
int lf_drawOrder(MapKind kind) {
  for (int i = 0; i < static_cast<int>(std::size(KIND_STYLES)); ++i)
    if (KIND_STYLES[i].kind == kind) return i;
  return 0;
}

const KindStyle& lf_style(MapKind kind) { return KIND_STYLES[lf_drawOrder(kind)]; }

// Makes text fit for element content and for attributes in double quotes. Text that is already
// escaped must not pass through again, or its ampersands are escaped twice.
std::string lf_xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The cast to unsigned matters where char is signed: the bytes of a multi-byte UTF-8
      // character would be negative there and be dropped as control characters.
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

// A rectangle in picture pixels; x and y are its top left corner, and y grows downwards as in SVG.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  // Strict comparisons: boxes that merely share an edge do not overlap, whereas inside() accepts a
  // box flush with the panel's edge.
  bool overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
  bool inside(const Box& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};

// A flat projection of one panel: nautical miles east and north of a centre,
// drawn around the panel's centre point.
struct Projection {
  double centreLatDeg = 0;
  double centreLonDeg = 0;
  double pxPerNm = 1;
  Box panel;

  // The cosine is taken at the centre's latitude for the whole panel, so meridians stay vertical.
  // At 50.0379 degrees one degree of longitude is about 38.5 nm.
  double eastNm(double lonDeg) const {
    return (lonDeg - centreLonDeg) * NM_PER_DEG_LAT * std::cos(centreLatDeg * std::numbers::pi / 180);
  }
  double northNm(double latDeg) const { return (latDeg - centreLatDeg) * NM_PER_DEG_LAT; }
  double x(double lonDeg) const { return panel.x + panel.w / 2 + eastNm(lonDeg) * pxPerNm; }
  // North is subtracted because y grows downwards in the picture.
  double y(double latDeg) const { return panel.y + panel.h / 2 - northNm(latDeg) * pxPerNm; }
  // Tests the position alone, edges included, so an arrow near the edge can reach beyond the
  // panel. Positions that are NaN or infinite are never shown.
  bool shows(double xPx, double yPx) const {
    return std::isfinite(xPx) && std::isfinite(yPx) && xPx >= panel.x && yPx >= panel.y && xPx <= panel.x + panel.w &&
           yPx <= panel.y + panel.h;
  }
};

// The inset's view of the airport: the stands with a margin, as large as the
// panel allows; none without stands.
std::optional<Projection> lf_insetProjection(const MapAirport& airport) {
  // Without this return, minmax_element would yield end iterators, which must not be dereferenced
  // below.
  if (airport.stands.empty()) return std::nullopt;
  const auto [south, north] = std::minmax_element(airport.stands.begin(), airport.stands.end(),
                                                  [](const MapStand& a, const MapStand& b) { return a.latDeg < b.latDeg; });
  const auto [west, east] = std::minmax_element(airport.stands.begin(), airport.stands.end(),
                                                [](const MapStand& a, const MapStand& b) { return a.lonDeg < b.lonDeg; });
  Projection p;
  // The centre has to be set before the spans are measured, since eastNm takes its cosine from it.
  p.centreLatDeg = (south->latDeg + north->latDeg) / 2;
  p.centreLonDeg = (west->lonDeg + east->lonDeg) / 2;
  // The title strip is left out of the panel, which leaves 800 x 398 px starting at y = 822.
  p.panel = {0, INSET_TOP_PX + INSET_TITLE_PX, WIDTH_PX, INSET_HEIGHT_PX - INSET_TITLE_PX};
  const double widthNm = std::max(INSET_MIN_SPAN_NM, p.eastNm(east->lonDeg) - p.eastNm(west->lonDeg) + 2 * INSET_MARGIN_NM);
  const double heightNm = std::max(INSET_MIN_SPAN_NM, p.northNm(north->latDeg) - p.northNm(south->latDeg) + 2 * INSET_MARGIN_NM);
  // The smaller scale wins so that both directions fit. For a single stand both spans are 0.5 nm:
  // 752 / 0.5 = 1504 and 350 / 0.5 = 700, so 700 px per nm.
  p.pxPerNm = std::min((p.panel.w - 2 * INSET_PADDING_PX) / widthNm, (p.panel.h - 2 * INSET_PADDING_PX) / heightNm);
  return p;
}

// A scale bar length that reads well: 1, 2 or 5 times a power of ten.
double lf_scaleBarNm(double pxPerNm) {
  // The bar should be at least about 120 px long. At 9.25 px per nm that is 12.97 nm; the power is
  // 10, 10 is too short, and 20 nm is chosen, drawn 185 px long.
  const double wantedNm = 120.0 / pxPerNm;
  const double power = std::pow(10.0, std::floor(std::log10(wantedNm)));
  for (const double step : {1.0, 2.0, 5.0})
    if (step * power >= wantedNm) return step * power;
  // Reached when more than five times the power is wanted: 7 nm becomes 10 nm.
  return 10 * power;
}

// Six characters at 11 px take 6 * 0.61 * 11 + 4 = 44.26 px. The estimate decides which labels
// collide, so it has to follow the font set in lf_label.
double lf_labelWidthPx(const std::string& text, double fontPx) {
  return static_cast<double>(text.size()) * LABEL_CHAR_EM * fontPx + 2 * LABEL_PAD_PX;
}

// Where the label of an aircraft at (x, y) may go at one distance: beside,
// above, below and on the diagonals.
std::vector<Box> lf_labelSpots(double x, double y, double w, double h, double gapPx) {
  // About the cosine of 45 degrees, so a diagonal label's nearest corner is roughly as far from
  // the aircraft as a label beside it.
  const double d = gapPx * 0.7;
  // The order is the preference within one distance: right, left, upper right, upper left, lower
  // right, lower left, above, below.
  return {{x + gapPx, y - h / 2, w, h},     {x - gapPx - w, y - h / 2, w, h}, {x + d, y - d - h, w, h},
          {x - d - w, y - d - h, w, h},     {x + d, y + d, w, h},             {x - d - w, y + d, w, h},
          {x - w / 2, y - gapPx - h, w, h}, {x - w / 2, y + gapPx, w, h}};
}

struct PlacedLabel {
  Box box;
  bool leader = false;  // placed away from its aircraft: a line leads to it
};

// Places labels one after the other, each at the nearest spot within the
// panel that overlaps no label placed before it, and none of the marks (the
// aircraft) where that can be had.
class LabelPlacer {
 public:
  // The marks are fixed here, so all aircraft of the panel must be known before the first label is
  // placed.
  LabelPlacer(Box panel, std::vector<Box> marks) : panel_(panel), marks_(std::move(marks)) {}

  // The label of size w x h for the mark at (x, y) (own: its index among the
  // marks, which it may touch), tried out to rings distances; none when no
  // spot is free.
  std::optional<PlacedLabel> place(double x, double y, double w, double h, std::optional<std::size_t> own,
                                   std::size_t rings = std::size(LABEL_GAPS_PX)) {
    // The first pass tries every distance without covering a mark before the second allows it: a
    // label 80 px away on a leader line beats a close one on top of another aircraft.
    for (const bool avoidMarks : {true, false}) {
      for (std::size_t ring = 0; ring < rings; ++ring) {
        for (const Box& spot : lf_labelSpots(x, y, w, h, LABEL_GAPS_PX[ring])) {
          // The panel's edge and the labels already placed are binding in both passes.
          if (!spot.inside(panel_) || lf_hits(spot, placed_)) continue;
          if (avoidMarks && lf_hitsMarks(spot, own)) continue;
          // Taking the spot blocks it for later calls, so the order of the calls is the order of
          // priority.
          placed_.push_back(spot);
          return PlacedLabel{spot, ring > 0};
        }
      }
    }
    return std::nullopt;
  }

 private:
  static bool lf_hits(const Box& b, const std::vector<Box>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return b.overlaps(o); });
  }
  // The own mark is exempt because the nearest diagonal spots start 7 px from the aircraft while
  // its mark reaches 9 px. An empty own equals no index, so then every mark counts.
  bool lf_hitsMarks(const Box& b, std::optional<std::size_t> own) const {
    for (std::size_t j = 0; j < marks_.size(); ++j)
      if (j != own && b.overlaps(marks_[j])) return true;
    return false;
  }

  Box panel_;
  std::vector<Box> marks_;
  // Shared by the labels of aircraft and stands in one panel, which is why a stand's name cannot
  // cover an aircraft's label.
  std::vector<Box> placed_;
};

// Headings run clockwise from north, hence sine for x and minus cosine for y: a heading of 90
// degrees puts the nose at (x + 9, y).
std::string lf_arrow(const SimObject& o, double x, double y) {
  const double h = o.headingRad;
  const auto corner = [&](double angleRad, double lengthPx) {
    return fmt::format("{:.1f},{:.1f}", x + std::sin(h + angleRad) * lengthPx, y - std::cos(h + angleRad) * lengthPx);
  };
  // The nose lies on the heading; the two tail corners are 2.5 rad, about 143 degrees, to either
  // side at 6.3 px. The title element holds the aircraft's details as a tooltip.
  return fmt::format("<polygon fill=\"{}\" points=\"{} {} {}\"><title>{} {} {:.0f} ft {:.0f} kt</title></polygon>\n",
                     lf_style(gf_mapKind(o)).colour, corner(0, ARROW_PX), corner(2.5, ARROW_PX * 0.7),
                     corner(-2.5, ARROW_PX * 0.7), lf_xmlEscaped(o.atcId), lf_xmlEscaped(o.title), o.altFt,
                     o.groundSpeedKt);
}

// Writes the text as it is given, so callers must have escaped it.
std::string lf_label(const Box& b, const std::string& text, double fontPx, const char* colour) {
  return fmt::format(
      "<g class=\"label\"><rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"#ffffff\" "
      "fill-opacity=\"0.8\"/><text x=\"{:.1f}\" y=\"{:.1f}\" font-family=\"monospace\" font-size=\"{:g}\" "
      "fill=\"{}\">{}</text></g>\n",
      b.x, b.y, b.w, b.h, b.x + LABEL_PAD_PX, b.y + b.h - (LABEL_HEIGHT_PX - LABEL_BASELINE_PX) * fontPx / LABEL_FONT_PX,
      fontPx, colour, text);
}

// The aircraft of a panel with their labels (none for the objects skipLabel
// names), then the names of the stands where room is left beside them.
template <class Skip>
std::string lf_drawPanel(const std::vector<const SimObject*>& objects, const Projection& p, Skip skipLabel,
                         const std::vector<MapStand>& stands = {}) {
  std::string out;
  std::vector<const SimObject*> shown;
  // Runs parallel to shown: index i means the same aircraft in both, and is also what place()
  // takes as own.
  std::vector<Box> marks;
  for (const SimObject* o : objects) {
    const double x = p.x(o->lonDeg), y = p.y(o->latDeg);
    if (!p.shows(x, y)) continue;
    shown.push_back(o);
    marks.push_back({x - ARROW_PX, y - ARROW_PX, 2 * ARROW_PX, 2 * ARROW_PX});
    // Arrows are written in the order of objects, so the caller's sorting decides which lies on
    // top.
    out += lf_arrow(*o, x, y);
  }

  // Labels by importance: the user first, then the kinds drawn on top.
  std::vector<std::size_t> order(shown.size());
  // Sorting indices instead of the aircraft keeps shown and marks aligned.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return lf_drawOrder(gf_mapKind(*shown[a])) > lf_drawOrder(gf_mapKind(*shown[b]));
  });
  LabelPlacer placer(p.panel, marks);
  int leftOut = 0;
  for (const std::size_t i : order) {
    const SimObject& o = *shown[i];
    // An aircraft without an ATC ID or skipped by the caller is not counted as left out; that
    // count covers only labels that found no room.
    if (o.atcId.empty() || skipLabel(o)) continue;
    const std::string text = lf_xmlEscaped(o.atcId);
    // Gets the aircraft's position back from the corner of its mark.
    const double x = marks[i].x + ARROW_PX, y = marks[i].y + ARROW_PX;
    const std::optional<PlacedLabel> label = placer.place(x, y, lf_labelWidthPx(text, LABEL_FONT_PX), LABEL_HEIGHT_PX, i);
    if (!label) {
      ++leftOut;
      continue;
    }
    const Box& b = label->box;
    // Clamping the position to the box gives the box's nearest point. A label 24 px to the right
    // thus gets a horizontal line of 24 px.
    if (label->leader)
      out += fmt::format("<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#616161\" "
                         "stroke-width=\"0.8\"/>\n",
                         x, y, std::clamp(x, b.x, b.x + b.w), std::clamp(y, b.y, b.y + b.h));
    out += lf_label(b, text, LABEL_FONT_PX, "#212121");
  }
  // Stands come last, so their names take only the room the aircraft labels left.
  for (const MapStand& s : stands) {
    const std::string text = lf_xmlEscaped(s.id);
    if (text.empty()) continue;
    // With a single ring a name stays next to its stand and never needs a leader line. One that
    // finds no spot is dropped without being counted.
    const std::optional<PlacedLabel> label = placer.place(p.x(s.lonDeg), p.y(s.latDeg), lf_labelWidthPx(text, STAND_FONT_PX),
                                                          STAND_LABEL_HEIGHT_PX, std::nullopt, 1);
    if (label) out += lf_label(label->box, text, STAND_FONT_PX, "#607d8b");
  }
  if (leftOut > 0)
    out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" text-anchor=\"end\" fill=\"#616161\">{} label{} left out: no room</text>\n",
                       p.panel.x + p.panel.w - 12, p.panel.y + 16, leftOut, leftOut == 1 ? "" : "s");
  return out;
}

// The number an attribute holds whole; NaN for anything else.
double lf_number(const pugi::xml_attribute& attribute) {
  // A missing attribute reads as an empty string in pugixml, so strtod consumes nothing and the
  // result is NaN.
  const char* text = attribute.value();
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The end check rejects trailing text, such as "50.03x". strtod itself accepts "inf" and "nan",
  // so callers still test with isfinite.
  return end != text && *end == '\0' ? value : NAN;
}

// The bar's length comes from the panel's own scale, so it is valid only for the panel whose
// projection is passed.
std::string lf_scaleBar(const Projection& p) {
  const double barNm = lf_scaleBarNm(p.pxPerNm);
  const double y = p.panel.y + p.panel.h - 16;
  return fmt::format("<line x1=\"12\" y1=\"{0:.0f}\" x2=\"{1:.1f}\" y2=\"{0:.0f}\" stroke=\"#212121\" stroke-width=\"2\"/>"
                     "<text x=\"12\" y=\"{2:.0f}\">{3:g} nm</text>\n",
                     y, 12 + barNm * p.pxPerNm, y - 6, barNm);
}

}  // namespace

// The first match wins, so the order counts: a background aircraft whose ATC ID ends in '*' stays
// simulator traffic, and a static one is static even when off the ground.
MapKind gf_mapKind(const SimObject& object) {
  if (object.origin == ObjectOrigin::user) return MapKind::user;
  if (object.origin == ObjectOrigin::background) return MapKind::background;
  if (!object.atcId.empty() && object.atcId.back() == '*') return MapKind::statik;
  if (!object.onGround) return MapKind::airborne;
  // Parked needs both engines off and a speed below the limit; an aircraft being moved with its
  // engines off counts as on the ground.
  return !object.enginesRunning && object.groundSpeedKt < MAP_PARKED_KT ? MapKind::parked : MapKind::onGround;
}

// Throws only when the file cannot be loaded or parsed. A file without usable stands gives an
// airport with none, and the map then has no inset.
MapAirport gf_readMapAirport(const std::filesystem::path& standFile) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(standFile.c_str());
  if (!parsed)
    throw std::runtime_error(fmt::format("cannot read the stand file {}: {} at offset {}", standFile.string(),
                                         parsed.description(), parsed.offset));
  MapAirport airport;
  for (const pugi::xml_node parameter : document.child("parameters").children("parameter"))
    if (std::string_view(parameter.attribute("name").value()) == "airport_name")
      airport.name = parameter.attribute("value").value();
  // Falls back to the file name without its extension: EDDF.xml gives "EDDF".
  if (airport.name.empty()) airport.name = standFile.stem().string();
  for (const pugi::xml_node parkpos : document.child("parkpositions").children("parkpos")) {
    MapStand stand{parkpos.attribute("id").value(), lf_number(parkpos.attribute("latitude")),
                   lf_number(parkpos.attribute("longitude")), lf_number(parkpos.attribute("heading")),
                   lf_number(parkpos.attribute("radius"))};
    // Heading and radius only affect the drawing, so bad values become 0 and the stand is kept;
    // one without a valid position is dropped below.
    if (!std::isfinite(stand.headingDeg)) stand.headingDeg = 0;
    if (!std::isfinite(stand.radiusM) || stand.radiusM < 0) stand.radiusM = 0;
    if (std::isfinite(stand.latDeg) && std::isfinite(stand.lonDeg) && std::abs(stand.latDeg) <= 90 &&
        std::abs(stand.lonDeg) <= 180)
      airport.stands.push_back(std::move(stand));
  }
  return airport;
}

WorldMap::WorldMap(MapAirport airport) : airport_(std::move(airport)) {}

void WorldMap::sample(const SimWorld& world) {
  const double nowS = world.simTimeS();
  // At most one sample per second of simulation time, however often this is called. A negative
  // lastSampleS_ means that none was taken yet.
  if (lastSampleS_ >= 0 && nowS - lastSampleS_ < 1.0) return;
  lastSampleS_ = nowS;
  // The tracks are rebuilt from the objects present now, moving each old track over instead of
  // copying it.
  std::map<DWORD, std::deque<TrackPoint>> kept;
  for (const SimObject* o : world.objects()) {
    auto& track = kept[o->id];
    if (auto old = tracks_.find(o->id); old != tracks_.end()) track = std::move(old->second);
    // Points are appended in time order, so the outdated ones are at the front.
    track.push_back({nowS, o->latDeg, o->lonDeg});
    while (!track.empty() && nowS - track.front().atS > MAP_TRACK_S) track.pop_front();
  }
  tracks_ = std::move(kept);  // objects that left the session lose their tracks

  for (const ClientId id : world.clientIds()) {
    // Clients that have set no positive radius add no sample and so do not influence the scale.
    const ClientRecord* c = world.client(id);
    if (c && c->byTypeRadiusM && *c->byTypeRadiusM > 0)
      ranges_.push_back({nowS, static_cast<double>(*c->byTypeRadiusM) / METERS_PER_NM});
  }
  while (!ranges_.empty() && nowS - ranges_.front().atS > MAP_RANGE_WINDOW_S) ranges_.pop_front();
}

// The smallest range in the window counts: after a client widens its radius, the map zooms out
// only once the smaller samples have aged out in sample(). Without samples the default applies.
double WorldMap::halfWidthNm() const {
  double rangeNm = MAP_DEFAULT_RANGE_NM;
  if (!ranges_.empty())
    rangeNm = std::min_element(ranges_.begin(), ranges_.end(), [](const RangeSample& a, const RangeSample& b) {
                return a.rangeNm < b.rangeNm;
              })->rangeNm;
  return std::clamp(rangeNm, MAP_MIN_HALF_WIDTH_NM, MAP_MAX_HALF_WIDTH_NM);
}

std::string WorldMap::svg(const SimWorld& world) const {
  const SimObject& user = world.user();
  const double rangeNm = halfWidthNm();
  Projection p{user.latDeg, user.lonDeg, 1, {0, 0, WIDTH_PX, MAIN_HEIGHT_PX}};
  // Scales the range to 370 px; at 40 nm that is 9.25 px per nm. The 1 set above is only a
  // placeholder.
  p.pxPerNm = (WIDTH_PX / 2 - MARGIN_PX) / rangeNm;
  const std::optional<Projection> inset = lf_insetProjection(airport_);
  const double heightPx = inset ? INSET_TOP_PX + INSET_HEIGHT_PX : MAIN_HEIGHT_PX;

  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0:.0f}\" height=\"{1:.0f}\" viewBox=\"0 0 {0:.0f} {1:.0f}\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n"
      "<rect width=\"{0:.0f}\" height=\"{1:.0f}\" fill=\"#fafafa\"/>\n",
      WIDTH_PX, heightPx);

  std::vector<const SimObject*> objects = world.objects();
  // SVG paints later elements over earlier ones, so the kinds that matter most go last. The sort
  // is stable, so aircraft of one kind keep their order.
  std::stable_sort(objects.begin(), objects.end(),
                   [](auto* a, auto* b) { return lf_drawOrder(gf_mapKind(*a)) < lf_drawOrder(gf_mapKind(*b)); });

  // ---- the main panel
  // Tracks of aircraft that left the panel end at its edge.
  out += fmt::format("<clipPath id=\"main-area\"><rect width=\"{:.0f}\" height=\"{:.0f}\"/></clipPath>\n", WIDTH_PX,
                     MAIN_HEIGHT_PX);
  out += "<g id=\"main\" clip-path=\"url(#main-area)\">\n";
  out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"{:.1f}\" fill=\"none\" stroke=\"#90a4ae\" "
                     "stroke-dasharray=\"6 4\"/>\n",
                     p.x(user.lonDeg), p.y(user.latDeg), rangeNm * p.pxPerNm);
  // Tracks first, so the aircraft are drawn over them.
  for (const auto& [id, track] : tracks_) {
    // The tracks date from the last sample, so an object may be gone from the world by now. A
    // single point makes no line.
    const SimObject* o = world.object(id);
    if (!o || track.size() < 2) continue;
    out += fmt::format("<polyline fill=\"none\" stroke=\"{}\" stroke-opacity=\"0.5\" stroke-width=\"1.5\" points=\"",
                       lf_style(gf_mapKind(*o)).colour);
    // Tracks are stored as latitude and longitude and projected anew each time, so they stay right
    // when the user aircraft, the map's centre, moves.
    for (const TrackPoint& t : track) out += fmt::format("{:.1f},{:.1f} ", p.x(t.lonDeg), p.y(t.latDeg));
    out += "\"/>\n";
  }
  // The airport as the inset's frame; the aircraft within it are labelled there.
  double westLon = 0, eastLon = 0, southLat = 0, northLat = 0;
  if (inset) {
    // Undoes the inset's projection, from pixels to miles to degrees, so the frame covers exactly
    // what the inset shows. At 700 px per nm half the height is 199 / 700 / 60 = 0.0047 degrees.
    const double halfWidthDeg = inset->panel.w / 2 / inset->pxPerNm / NM_PER_DEG_LAT /
                                std::cos(inset->centreLatDeg * std::numbers::pi / 180);
    const double halfHeightDeg = inset->panel.h / 2 / inset->pxPerNm / NM_PER_DEG_LAT;
    westLon = inset->centreLonDeg - halfWidthDeg;
    eastLon = inset->centreLonDeg + halfWidthDeg;
    southLat = inset->centreLatDeg - halfHeightDeg;
    northLat = inset->centreLatDeg + halfHeightDeg;
    // The northern edge gives the smaller y, the top of the rectangle.
    const double x0 = p.x(westLon), x1 = p.x(eastLon), y0 = p.y(northLat), y1 = p.y(southLat);
    out += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"#eceff1\" "
                       "stroke=\"#78909c\" stroke-dasharray=\"3 2\"><title>{}: see below</title></rect>\n",
                       x0, y0, std::max(1.0, x1 - x0), std::max(1.0, y1 - y0), lf_xmlEscaped(airport_.name));
  }
  for (const MapStand& s : airport_.stands)
    out += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"1.2\" fill=\"#607d8b\"/>\n", p.x(s.lonDeg), p.y(s.latDeg));
  // Uses the same bounds as the frame, so an aircraft left unlabelled in the main panel appears in
  // the inset. Without an inset nothing matches and every label stays here.
  const auto inInset = [&](const SimObject& o) {
    return inset && o.latDeg >= southLat && o.latDeg <= northLat && o.lonDeg >= westLon && o.lonDeg <= eastLon;
  };
  out += lf_drawPanel(objects, p, inInset);

  // Legend with the counts, as the client's window counts its aircraft.
  std::map<MapKind, int> counts;
  // Counts all objects of the session, including those outside the panel.
  for (const SimObject* o : objects) ++counts[gf_mapKind(*o)];
  out += fmt::format("<text x=\"12\" y=\"20\" font-weight=\"bold\">live: {}, parked live: {}, static: {}</text>\n",
                     counts[MapKind::airborne] + counts[MapKind::onGround], counts[MapKind::parked],
                     counts[MapKind::statik]);
  int row = 0;
  // Backwards through the table, so the user aircraft is the first row of the legend.
  for (auto s = std::rbegin(KIND_STYLES); s != std::rend(KIND_STYLES); ++s) {
    const int y = 38 + 16 * row++;
    out += fmt::format("<rect x=\"12\" y=\"{}\" width=\"10\" height=\"10\" fill=\"{}\"/>"
                       "<text x=\"28\" y=\"{}\">{} {}</text>\n",
                       y - 9, s->colour, y, s->name, counts[s->kind]);
  }
  out += lf_scaleBar(p);
  out += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\" text-anchor=\"end\">range {:g} nm; session {:.0f} s, {} objects{}</text>\n",
                     WIDTH_PX - 12, MAIN_HEIGHT_PX - 16, rangeNm, world.simTimeS(), objects.size(),
                     world.flightRunning() ? "" : ", paused");
  out += "</g>\n";

  // ---- the inset: the airport close up
  if (inset) {
    out += "<g id=\"inset\">\n";
    out += fmt::format("<rect x=\"0\" y=\"{0:.0f}\" width=\"{1:.0f}\" height=\"{2:.0f}\" fill=\"#eceff1\"/>"
                       "<line x1=\"0\" y1=\"{0:.0f}\" x2=\"{1:.0f}\" y2=\"{0:.0f}\" stroke=\"#78909c\" stroke-width=\"2\"/>"
                       "<text x=\"12\" y=\"{3:.0f}\" font-weight=\"bold\">{4}: {5} stands</text>\n",
                       INSET_TOP_PX, WIDTH_PX, INSET_HEIGHT_PX, INSET_TOP_PX + 16, lf_xmlEscaped(airport_.name),
                       airport_.stands.size());
    for (const MapStand& s : airport_.stands) {
      const double x = inset->x(s.lonDeg), y = inset->y(s.latDeg);
      // Drawn to scale with a minimum: at 700 px per nm a radius of 25 m gives about 9.4 px, while
      // 10 m would give 3.8 px and is raised to 5.
      const double r = std::max(STAND_MIN_RADIUS_PX, s.radiusM / METERS_PER_NM * inset->pxPerNm);
      const double h = s.headingDeg * RAD_PER_DEG;
      out += fmt::format("<circle cx=\"{0:.1f}\" cy=\"{1:.1f}\" r=\"{2:.1f}\" fill=\"#ffffff\" stroke=\"#607d8b\" "
                         "stroke-width=\"1.2\"><title>stand {5}</title></circle>"
                         "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{3:.1f}\" y2=\"{4:.1f}\" stroke=\"#607d8b\" "
                         "stroke-width=\"1.2\"/>\n",
                         x, y, r, x + std::sin(h) * r * 1.6, y - std::cos(h) * r * 1.6, lf_xmlEscaped(s.id));
    }
    std::vector<const SimObject*> near;
    for (const SimObject* o : objects)
      if (inInset(*o)) near.push_back(o);
    // The sorted order carries over from objects, and no label is skipped, since the main panel
    // left these aircraft to the inset.
    out += lf_drawPanel(near, *inset, [](const SimObject&) { return false; }, airport_.stands);
    out += lf_scaleBar(*inset);
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

bool WorldMap::update(const SimWorld& world, const std::filesystem::path& path) {
  // Sampled on every call, also when no picture is due, so that the tracks do not depend on the
  // writing period.
  sample(world);
  bool ok = true;
  // The page is needed once, as it reloads the picture by itself. If writing it fails, each later
  // call tries again.
  if (!pageWritten_) {
    std::filesystem::path page = path;
    page.replace_extension(".html");
    // If the picture's own path ends in .html, the page would take its place, so none is written.
    if (page != path) ok = gf_writeFileAtomically(page, gf_mapPage(path.filename().string()));
    pageWritten_ = ok;
  }
  const double nowS = world.wallTimeS();
  if (lastWriteS_ >= 0 && nowS - lastWriteS_ < MAP_WRITE_PERIOD_S) return ok;
  // Set before writing, so a failed picture is tried again after a full period and not on the next
  // call.
  lastWriteS_ = nowS;
  // The write stands before ok, so the picture is written even when the page failed, and the
  // failure is still reported.
  return gf_writeFileAtomically(path, svg(world)) && ok;
}

std::string gf_mapPage(const std::string& svgFileName) {
  const std::string name = lf_xmlEscaped(svgFileName);
  // Doubled braces are literal ones in fmt. The refresh takes seconds and setInterval
  // milliseconds, hence the factor of 1000.
  return fmt::format(
      "<!DOCTYPE html>\n"
      "<html><head><meta charset=\"utf-8\"/><title>sim-standin: the session map</title>\n"
      "<noscript><meta http-equiv=\"refresh\" content=\"{1:.0f}\"/></noscript></head>\n"
      "<body style=\"margin:0;background:#fafafa\">\n"
      "<img id=\"map\" src=\"{0}\" alt=\"the session map\"/>\n"
      "<script>\n"
      "// The picture is rewritten every {1:.0f} seconds: fetch it anew, past the cache.\n"
      "setInterval(function () {{ document.getElementById('map').src = '{0}?' + Date.now(); }}, {2:.0f});\n"
      "</script>\n"
      "</body></html>\n",
      name, MAP_WRITE_PERIOD_S, MAP_WRITE_PERIOD_S * 1000);
}

// Writes a temporary file beside the target and renames it over the old one, so a viewer loading
// the picture meanwhile gets the old or the new one, never half of it.
bool gf_writeFileAtomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temporary = path;
  // The process ID keeps two processes writing the same path from sharing a temporary file.
  temporary += fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Brings buffered data out now, so that a full disk shows in the stream's state before the old
    // file is replaced.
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
  // The old file is still in place here; only the temporary one is removed, and whether that works
  // does not change the result.
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace qhv::simstandin
