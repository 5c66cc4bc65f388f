// The stand-in's session map: what each object counts as, the SVG picture of
// a world with its tracks, the scale kept on the client's traffic range, the
// inset of an airport's stands with labels that stand apart, the stand file
// it is read from, and the periodic atomic write with its page.
#include "standin_fixture.h"

#include "sim-standin/sim_geo.h"
#include "sim-standin/world_map.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace qhv::test {
namespace fs = std::filesystem;
namespace {

SimObject lf_object(ObjectOrigin origin, std::string atcId, bool onGround, double groundSpeedKt, bool engines = true) {
  SimObject o;
  o.origin = origin;
  o.atcId = std::move(atcId);
  o.onGround = onGround;
  o.groundSpeedKt = groundSpeedKt;
  o.enginesRunning = engines;
  return o;
}

TEST(WorldMapKind, FollowsOriginGroundStateEnginesAndTheStaticStar) {
  struct Case {
    SimObject object;
    MapKind kind;
  };
  const Case cases[] = {
      {lf_object(ObjectOrigin::user, "N737SI", true, 0), MapKind::user},
      {lf_object(ObjectOrigin::background, "DLH1*", true, 0), MapKind::background},
      {lf_object(ObjectOrigin::created, "BAW12*", true, 0, false), MapKind::statik},
      {lf_object(ObjectOrigin::created, "BAW12", false, 250), MapKind::airborne},
      {lf_object(ObjectOrigin::created, "BAW12", true, 15), MapKind::onGround},
      // Waiting on its stand with the engines running: still live, as the client counts it.
      {lf_object(ObjectOrigin::created, "BAW12", true, 0.2), MapKind::onGround},
      {lf_object(ObjectOrigin::created, "BAW12", true, 0.2, false), MapKind::parked},
      // Pushed back with the engines off: moving, so not parked.
      {lf_object(ObjectOrigin::created, "BAW12", true, 3, false), MapKind::onGround},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_mapKind(c.object), c.kind) << c.object.atcId << " " << c.object.groundSpeedKt;
}

BackgroundAircraftConfig lf_flying(std::string atcId, double latDeg, double lonDeg) {
  BackgroundAircraftConfig flying;
  flying.title = "Flying";
  flying.atcId = std::move(atcId);
  flying.latDeg = latDeg;
  flying.lonDeg = lonDeg;
  flying.altFt = 5000;
  flying.onGround = false;
  flying.headingDeg = 90;
  flying.speedKt = 240;
  return flying;
}

WorldConfig lf_mapConfig() {
  WorldConfig config = gf_testConfig();
  config.backgroundAi = std::vector{lf_flying("A<&B", config.user.latDeg + 0.05, config.user.lonDeg),
                                    lf_flying("FAR", config.user.latDeg + 5, config.user.lonDeg)};  // 300 nm: off the map
  return config;
}

std::vector<std::string> lf_texts(const pugi::xml_node& node) {
  std::vector<std::string> texts;
  for (const pugi::xpath_node text : node.select_nodes(".//text")) texts.emplace_back(text.node().text().as_string());
  return texts;
}

bool lf_has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(WorldMapSvg, IsWellFormedWithLabelsTracksLegendAndOffMapObjectsLeftOut) {
  SimWorld world(lf_mapConfig(), InstalledAircraft{});
  WorldMap map;
  for (int s = 0; s < 5; ++s) {
    world.runFrame(1.0);
    map.sample(world);
  }
  const std::string svg = map.svg(world);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.c_str())) << svg;
  const pugi::xml_node root = document.child("svg");
  ASSERT_TRUE(root);
  EXPECT_FALSE(root.find_child_by_attribute("g", "id", "inset")) << "no stands, no inset";

  const std::vector<std::string> labels = lf_texts(root);
  EXPECT_TRUE(lf_has(labels, "A<&B"));  // escaped in the file, read back whole
  EXPECT_FALSE(lf_has(labels, "FAR"));
  EXPECT_TRUE(lf_has(labels, "simulator traffic 2"));
  EXPECT_TRUE(lf_has(labels, "user aircraft 1"));
  EXPECT_TRUE(lf_has(labels, "live: 0, parked live: 0, static: 0"));

  // The flying aircraft moved east for five seconds: its track has five points.
  int longest = 0;
  for (const pugi::xpath_node line : root.select_nodes(".//polyline")) {
    std::istringstream points(line.node().attribute("points").as_string());
    int n = 0;
    for (std::string p; points >> p;) ++n;
    longest = std::max(longest, n);
  }
  EXPECT_EQ(longest, 5);
}

// The half width of the main panel follows the smallest radius a client
// asked for within the last half minute, not the farthest object.
TEST(WorldMapScale, StaysOnTheClientsTrafficRange) {
  SimWorld world(lf_mapConfig(), InstalledAircraft{});  // an aircraft 3 nm north, another 300 nm
  WorldClient client(world);
  client.define(7, "ATC ID", "", SIMCONNECT_DATATYPE_STRING32);
  WorldMap map;
  const auto ask = [&](double radiusNm) {
    client.send(RequestDataOnSimObjectTypePacket{1, 7, static_cast<DWORD>(radiusNm * METERS_PER_NM),
                                                 SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT});
  };
  const auto second = [&] {
    world.runFrame(1.0);
    map.sample(world);
  };
  second();
  EXPECT_DOUBLE_EQ(map.halfWidthNm(), MAP_DEFAULT_RANGE_NM) << "before any request";

  struct Step {
    double askNm;  // 0: no request this second
    int seconds;
    double halfWidthNm;
  };
  const Step steps[] = {
      {10, 1, 10},   // on the ground
      {25, 5, 10},   // widened for a while to reach an aircraft being created
      {0, 30, 25},   // the smaller one is out of the window
      {100, 31, 60}, // in the air: the panel's bound
      {2, 31, MAP_MIN_HALF_WIDTH_NM},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.seconds; ++i) {
      if (s.askNm > 0) ask(s.askNm);
      second();
    }
    EXPECT_DOUBLE_EQ(map.halfWidthNm(), s.halfWidthNm) << "asked " << s.askNm;
  }
  EXPECT_NE(map.svg(world).find(fmt::format(">range {:g} nm; ", MAP_MIN_HALF_WIDTH_NM)), std::string::npos);
}

// An apron as crowded as the demo's: six stands 36 m apart, each with an
// aircraft, aircraft taxiing between them, and two stands more than a mile
// away, so that the inset's scale is that of a whole airport.
struct CrowdedApron {
  static constexpr double APRON_LAT_DEG = 50.002;
  static constexpr double APRON_LON_DEG = 8.5;
  static constexpr double STAND_STEP_DEG = 0.0005;  // about 36 m east

  CrowdedApron() {
    gf_writeInstall(dir.path() / "install");
    WorldConfig config = gf_testConfig();
    config.user.onGround = true;
    config.user.latDeg = APRON_LAT_DEG - 0.0004;
    config.user.lonDeg = APRON_LON_DEG + 0.001;
    std::vector<BackgroundAircraftConfig> taxiing;
    for (int i = 0; i < 3; ++i) {
      BackgroundAircraftConfig b;
      b.title = "Taxiing";
      b.atcId = fmt::format("BGT20{}", i);
      b.latDeg = APRON_LAT_DEG - 0.0002;
      b.lonDeg = APRON_LON_DEG + STAND_STEP_DEG * (1.5 * i + 0.5);
      b.onGround = true;
      taxiing.push_back(b);
    }
    config.backgroundAi = taxiing;
    world = std::make_unique<SimWorld>(config, InstalledAircraft::scan(dir.path() / "install"));
    client = std::make_unique<WorldClient>(*world);
    for (int i = 0; i < 6; ++i) {
      const double lonDeg = APRON_LON_DEG + STAND_STEP_DEG * i;
      airport.stands.push_back({fmt::format("S{}", i + 1), APRON_LAT_DEG, lonDeg, 180, 18});
      const std::string callsign = i % 2 ? fmt::format("SWA70{}1*", i) : fmt::format("AAL14{}1", i);
      callsigns.push_back(callsign);
      client->create(A320_LUFTHANSA, callsign, gf_position(APRON_LAT_DEG, lonDeg, 364, true, 0, 180));
    }
    airport.stands.push_back({"G1", APRON_LAT_DEG + 0.004, APRON_LON_DEG - 0.035, 90, 9});
    airport.stands.push_back({"G2", APRON_LAT_DEG - 0.004, APRON_LON_DEG + 0.01, 90, 9});
    airport.name = "Crowded <Apron>";
    world->runFrame(FRAME_S);
  }

  TempDir dir;
  MapAirport airport;
  std::unique_ptr<SimWorld> world;
  std::unique_ptr<WorldClient> client;
  std::vector<std::string> callsigns;  // of the created aircraft
};

struct LabelBox {
  std::string text;
  double x, y, w, h;
};

std::vector<LabelBox> lf_labelBoxes(const pugi::xml_node& panel) {
  std::vector<LabelBox> boxes;
  for (const pugi::xpath_node g : panel.select_nodes(".//g[@class='label']")) {
    const pugi::xml_node rect = g.node().child("rect");
    boxes.push_back({g.node().child("text").text().as_string(), rect.attribute("x").as_double(),
                     rect.attribute("y").as_double(), rect.attribute("width").as_double(),
                     rect.attribute("height").as_double()});
  }
  return boxes;
}

TEST(WorldMapInset, DrawsTheStandsAndLabelsEveryAircraftWithoutOverlap) {
  CrowdedApron apron;
  WorldMap map(apron.airport);
  map.sample(*apron.world);
  const std::string svg = map.svg(*apron.world);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.c_str())) << svg;
  const pugi::xml_node inset = document.child("svg").find_child_by_attribute("g", "id", "inset");
  ASSERT_TRUE(inset) << svg;
  EXPECT_TRUE(lf_has(lf_texts(inset), "Crowded <Apron>: 8 stands"));
  EXPECT_EQ(inset.select_nodes(".//circle").size(), apron.airport.stands.size());

  const std::vector<LabelBox> labels = lf_labelBoxes(inset);
  std::vector<std::string> texts;
  for (const LabelBox& l : labels) texts.push_back(l.text);
  for (const std::string& callsign : apron.callsigns) EXPECT_TRUE(lf_has(texts, callsign)) << callsign;
  for (const char* other : {"BGT200", "BGT201", "BGT202", "N737SI"}) EXPECT_TRUE(lf_has(texts, other)) << other;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const LabelBox &a = labels[i], &b = labels[j];
      const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
      EXPECT_FALSE(overlap) << a.text << " and " << b.text;
    }
  }
  // In the main panel the apron is the inset's frame: its aircraft are
  // labelled only in the inset.
  const pugi::xml_node main = document.child("svg").find_child_by_attribute("g", "id", "main");
  for (const LabelBox& l : lf_labelBoxes(main)) EXPECT_FALSE(lf_has(apron.callsigns, l.text)) << l.text;
}

TEST(WorldMapAirport, ReadsTheStandsOfAStandFile) {
  const MapAirport klas = gf_readMapAirport(sourceDir() / "data" / "demo" / "airports" / "KLAS.xml");
  EXPECT_EQ(klas.name, "Harry Reid International Airport");
  ASSERT_EQ(klas.stands.size(), 23u);
  EXPECT_EQ(klas.stands[0].id, "S1");
  EXPECT_DOUBLE_EQ(klas.stands[0].latDeg, 36.0853);
  EXPECT_DOUBLE_EQ(klas.stands[0].lonDeg, -115.1395);
  EXPECT_DOUBLE_EQ(klas.stands[0].headingDeg, 350);
  EXPECT_DOUBLE_EQ(klas.stands[0].radiusM, 18);

  TempDir dir;
  writeFile(dir / "broken.xml", "<parkpositions><parkpos id=\"S1\"");
  EXPECT_THROW(gf_readMapAirport(dir / "broken.xml"), std::runtime_error);
  EXPECT_THROW(gf_readMapAirport(dir / "missing.xml"), std::runtime_error);
  // Positions that are no positions are left out.
  writeFile(dir / "odd.xml",
            "<parkpositions><parkpos id=\"A\" latitude=\"x\" longitude=\"8\"/><parkpos id=\"B\" latitude=\"95\" "
            "longitude=\"8\"/><parkpos id=\"C\" latitude=\"50\" longitude=\"8\"/></parkpositions>");
  const MapAirport odd = gf_readMapAirport(dir / "odd.xml");
  ASSERT_EQ(odd.stands.size(), 1u);
  EXPECT_EQ(odd.stands[0].id, "C");
  EXPECT_EQ(odd.name, "odd");
}

TEST(WorldMapUpdate, WritesAtOnceThenOnlyAfterItsPeriodAndNeverLeavesATemporaryFile) {
  TempDir dir;
  const auto path = dir.path() / "map.svg";
  SimWorld world(lf_mapConfig(), InstalledAircraft{});
  WorldMap map;
  world.runFrame(0.1);
  ASSERT_TRUE(map.update(world, path));
  ASSERT_TRUE(fs::exists(path));
  fs::remove(path);
  world.runFrame(MAP_WRITE_PERIOD_S / 2);
  ASSERT_TRUE(map.update(world, path));
  EXPECT_FALSE(fs::exists(path));
  world.runFrame(MAP_WRITE_PERIOD_S / 2);
  ASSERT_TRUE(map.update(world, path));
  EXPECT_TRUE(fs::exists(path));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"map.html", "map.svg"}));

  EXPECT_FALSE(gf_writeFileAtomically(dir.path() / "missing" / "map.svg", "x"));
}

TEST(WorldMapPage, ShowsThePictureAndFetchesItAgainPastTheCache) {
  const std::string page = gf_mapPage("map.svg");
  pugi::xml_document document;  // the page is well-formed, so an XML parser reads it too
  ASSERT_TRUE(document.load_string(page.substr(page.find("<html")).c_str())) << page;
  EXPECT_STREQ(document.select_node("//img").node().attribute("src").value(), "map.svg");
  EXPECT_NE(page.find("setInterval"), std::string::npos);
  EXPECT_NE(page.find("'map.svg?' + Date.now()"), std::string::npos);
  EXPECT_NE(page.find(fmt::format("{:.0f});", MAP_WRITE_PERIOD_S * 1000)), std::string::npos);
  // Without scripts the page reloads itself.
  EXPECT_NE(page.find(fmt::format("<meta http-equiv=\"refresh\" content=\"{:.0f}\"/>", MAP_WRITE_PERIOD_S)), std::string::npos);
}

}  // namespace
}  // namespace qhv::test
