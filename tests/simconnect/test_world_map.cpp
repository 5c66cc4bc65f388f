// The stand-in's session map: what each object counts as, the SVG picture of
// a world with its tracks, and the periodic atomic write.
#include "standin_fixture.h"

#include "sim-standin/world_map.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace qhv::test {
namespace fs = std::filesystem;
namespace {

SimObject lf_object(ObjectOrigin origin, std::string atcId, bool onGround, double groundSpeedKt) {
  SimObject o;
  o.origin = origin;
  o.atcId = std::move(atcId);
  o.onGround = onGround;
  o.groundSpeedKt = groundSpeedKt;
  return o;
}

TEST(WorldMapKind, FollowsOriginGroundStateSpeedAndTheStaticStar) {
  struct Case {
    SimObject object;
    MapKind kind;
  };
  const Case cases[] = {
      {lf_object(ObjectOrigin::user, "N737SI", true, 0), MapKind::user},
      {lf_object(ObjectOrigin::background, "DLH1*", true, 0), MapKind::background},
      {lf_object(ObjectOrigin::created, "BAW12*", true, 0), MapKind::statik},
      {lf_object(ObjectOrigin::created, "BAW12", false, 250), MapKind::airborne},
      {lf_object(ObjectOrigin::created, "BAW12", true, 15), MapKind::taxiing},
      {lf_object(ObjectOrigin::created, "BAW12", true, 0.2), MapKind::parked},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_mapKind(c.object), c.kind) << c.object.atcId;
}

WorldConfig lf_mapConfig() {
  WorldConfig config = gf_testConfig();
  BackgroundAircraftConfig flying;
  flying.title = "Flying";
  flying.atcId = "A<&B";
  flying.latDeg = config.user.latDeg + 0.05;
  flying.lonDeg = config.user.lonDeg;
  flying.altFt = 5000;
  flying.onGround = false;
  flying.headingDeg = 90;
  flying.speedKt = 240;
  BackgroundAircraftConfig far = flying;
  far.atcId = "FAR";
  far.latDeg = config.user.latDeg + 5;  // 300 nm: off the map
  config.backgroundAi = std::vector{flying, far};
  return config;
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

  std::vector<std::string> labels;
  for (const pugi::xml_node text : root.children("text")) labels.emplace_back(text.text().as_string());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "A<&B"), labels.end());  // escaped in the file, read back whole
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "FAR"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "simulator traffic 2"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "user aircraft 1"), labels.end());

  // The flying aircraft moved east for five seconds: its track has five points.
  int longest = 0;
  for (const pugi::xml_node line : root.children("polyline")) {
    std::istringstream points(line.attribute("points").as_string());
    int n = 0;
    for (std::string p; points >> p;) ++n;
    longest = std::max(longest, n);
  }
  EXPECT_EQ(longest, 5);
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
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path().filename(), "map.svg");

  EXPECT_FALSE(gf_writeFileAtomically(dir.path() / "missing" / "map.svg", "x"));
}

}  // namespace
}  // namespace qhv::test
