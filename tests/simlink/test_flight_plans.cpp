// The AI flight plans: the exact file of a plan, the flight rules by size
// class, the folder's life from one run to the next, plans the simulator
// stand-in loads and refuses, and paths that would leave the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/settings_store.h"
#include "simconnect/standin_fixture.h"
#include "simlink/flight_plans.h"
#include "simlink/sim_link_service.h"
#include "aircraft/simconnect_ids.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::SimLinkTest;

// Only the size class and the two airports vary, so two plans in these tests can differ only in
// their flight rules, departure and destination.
AircraftData lf_aircraft(SizeClass aircraftClass, std::string origin, std::string destination) {
  AircraftData a;
  a.callsign = "DLH400";
  a.sizeClass = aircraftClass;
  a.origin = std::move(origin);
  a.destination = std::move(destination);
  return a;
}

class FlightPlans : public SimLinkTest {
 protected:
  // Setting the data folder only names a path and creates nothing on disk. Tests that need the
  // plans' folder call gf_createFlightPlanFolder themselves, and
  // AMissingFolderMeansThePlanCannotBeWritten relies on it not being there.
  void SetUp() override {
    SimLinkTest::SetUp();
    gf_setDataFolder(dataFolder);
  }
  // Joins the folder and the object's file name, so object 12345 gives data/orig_dest/12345.pln.
  // The folder is asked for at each call, so this is only right after SetUp has set the data
  // folder.
  fs::path planFile(int32_t objectId) const { return gf_flightPlanFolder() / gf_flightPlanPath(objectId); }

  // The inherited dir is built before this member, so the initialiser may use it.
  const fs::path dataFolder = dir / "data";
};

TEST_F(FlightPlans, AHeavyFromFrankfurtToNewYorkGivesTheEightLinesOfItsPlan) {
  gf_createFlightPlanFolder();
  EXPECT_EQ(gf_flightPlanFolder(), dataFolder / "orig_dest");
  EXPECT_EQ(gf_flightPlanPath(12345), fs::path("12345.pln"));
  const fs::path file = planFile(12345);
  // An older plan of the same object is replaced, not appended to.
  test::writeFile(file, std::string(1000, 'x'));
  // The 1000 old bytes are more than the new plan needs, so a write that did not cut the file
  // would leave a tail of x and fail the comparison.
  ASSERT_TRUE(gf_writeFlightPlan(file, lf_aircraft(SizeClass::Heavy, "EDDF", "KJFK")));
  // Compared byte for byte: the order of the elements, the line feeds and the last line end all
  // count.
  EXPECT_EQ(test::readFile(file),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\"\n"
            "<FlightPlan.FlightPlan>\n"
            "<FPType>IFR</FPType>\n"
            "<DepartureID>EDDF</DepartureID>\n"
            "<DestinationID>KJFK</DestinationID>\n"
            "</FlightPlan.FlightPlan>\n"
            "</SimBase.Document>\n");
}

TEST_F(FlightPlans, FlightRulesFollowTheSizeClass) {
  const struct {
    SizeClass sizeClass;
    std::string_view rules;
  } cases[] = {{SizeClass::Light, "VFR"},    {SizeClass::Buzjets, "IFR"},  {SizeClass::Large, "IFR"},
               {SizeClass::Heavy, "IFR"},    {SizeClass::HighPerf, "VFR"}, {SizeClass::Rotorcraft, "VFR"}};
  for (const auto& c : cases) {
    // Only the text is built here, so no folder is needed.
    const std::string text = gf_flightPlanText(lf_aircraft(c.sizeClass, "EDDF", "EDDM"));
    // The line feeds on both sides require the element to stand on a line of its own. On a failure
    // the class is named from sizeClassTable, indexed by the enum's value, so the table must keep
    // the enum's order.
    EXPECT_NE(text.find(fmt::format("\n<FPType>{}</FPType>\n", c.rules)), std::string::npos)
        << sizeClassTable[static_cast<std::size_t>(c.sizeClass)].name;
  }
}

TEST_F(FlightPlans, ShutdownRemovesTheFolderWithItsPlansAndTheNextStartMakesItEmpty) {
  SimLinkRunService service;
  service.createFlightPlanFolder();
  ASSERT_TRUE(fs::is_directory(gf_flightPlanFolder())) << "the missing data folder is made too";
  // Two plans make sure the removal copes with a folder that is not empty.
  for (const int32_t id : {201, 202})
    ASSERT_TRUE(gf_writeFlightPlan(planFile(id), lf_aircraft(SizeClass::Large, "EGLL", "LFPG")));
  service.removeFlightPlanFolder();
  EXPECT_FALSE(fs::exists(gf_flightPlanFolder()));
  EXPECT_TRUE(fs::is_directory(dataFolder)) << "only the plans' folder goes";
  // The second removal finds nothing to remove. It must not throw and must not log a line with the
  // function's name.
  service.removeFlightPlanFolder();
  EXPECT_FALSE(logHas("gf_removeFlightPlanFolder")) << "a missing folder is no failure";
  service.createFlightPlanFolder();
  EXPECT_TRUE(fs::is_empty(gf_flightPlanFolder()));
  service.createFlightPlanFolder();
  EXPECT_TRUE(fs::is_directory(gf_flightPlanFolder())) << "an existing folder is fine";
}

TEST_F(FlightPlans, AFileInPlaceOfAFolderIsAFileSystemErrorThatSaysItExists) {
  // The file stands first where the plans' folder belongs, then where its parent, the data folder,
  // belongs. Both must end in the same kind of error.
  for (const fs::path& blocker : {dataFolder / "orig_dest", dataFolder}) {
    // Clears what the round before left, because in the second round the data folder's own path
    // must be free to become a plain file.
    fs::remove_all(dataFolder);
    test::writeFile(blocker, "not a folder");
    try {
      gf_createFlightPlanFolder();
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << blocker << " was taken for a folder";
    } catch (const fs::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
  }
}

TEST_F(FlightPlans, AMissingFolderMeansThePlanCannotBeWritten) {
  // The write must report failure and must not make the folder as a side effect.
  EXPECT_FALSE(gf_writeFlightPlan(planFile(300), lf_aircraft(SizeClass::Large, "EGLL", "LFPG")));
  EXPECT_FALSE(fs::exists(gf_flightPlanFolder()));
}

TEST_F(FlightPlans, APathThatWouldLeaveTheFolderIsNotWritten) {
  gf_createFlightPlanFolder();
  const fs::path folder = gf_flightPlanFolder();
  const fs::path outside = dir / "outside.txt";
  test::writeFile(outside, "keep me");
  fs::create_symlink(outside, folder / "77.pln");
  // The bare name 15.pln resolves against the working folder. Moving that to the temporary folder
  // gives a wrong write a known place, dir/15.pln, where the loop can look for it.
  const test::ScopedCwd cwd(dir.path());
  // The landing is where the file would turn up if the path were followed. For sub/../../../13.pln
  // the steps go into sub, back to orig_dest, up to data and up to dir, so it is dir/13.pln.
  const struct {
    const char* what;
    fs::path path;
    fs::path landing;
  } cases[] = {
      {"parent step", folder / "../12.pln", dataFolder / "12.pln"},
      {"deeper parent steps", folder / "sub/../../../13.pln", dir / "13.pln"},
      {"another folder", dir / "14.pln", dir / "14.pln"},
      {"relative to the working folder", "15.pln", dir / "15.pln"},
      {"the folder itself", folder, folder},
      {"a link out of the folder", folder / "77.pln", outside},
  };
  const AircraftData aircraft = lf_aircraft(SizeClass::Heavy, "EDDF", "KJFK");
  for (const auto& c : cases) {
    EXPECT_FALSE(gf_writeFlightPlan(c.path, aircraft)) << c.what;
    // The link's target exists beforehand, so its content is checked instead of its absence. The
    // folder itself exists too and is checked after the loop.
    if (c.landing == outside) {
      EXPECT_EQ(test::readFile(outside), "keep me") << c.what;
    } else if (c.landing != folder) {
      EXPECT_FALSE(fs::exists(c.landing)) << c.what;
    }
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(logHas("not a file of")) << "each refusal leaves a warning";
  // The folder's own plans are still written.
  EXPECT_TRUE(gf_writeFlightPlan(folder / "sub/../16.pln", aircraft));
  EXPECT_TRUE(fs::exists(folder / "16.pln"));
}

// The stand-in loads a written plan for its AI object and refuses one that is
// no longer there; the refusal reaches the dispatch as its warning.
class FlightPlansInTheSimulator : public FlightPlans {
 protected:
  // Static because it runs in the initialiser of world, while the fixture is still being built.
  // The one model it installs has the title createObject asks for.
  static simstandin::InstalledAircraft lf_installed() {
    simstandin::InstalledAircraft installed;
    simstandin::InstalledModel model;
    model.title = test::A320_LUFTHANSA;
    model.atcModel = "A320";
    installed.add(model);
    return installed;
  }
  // Runs one frame between the request and the lookup, so the world can act on the request.
  // Returns 0 when no object has the callsign; the tests stop on that with ASSERT_GT.
  DWORD createObject(const std::string& callsign) {
    client.create(test::A320_LUFTHANSA, callsign, test::gf_position(50.01, 8.5, 0, true));
    world.runFrame(test::FRAME_S);
    const simstandin::SimObject* object = world.findByAtcId(callsign);
    return object ? object->id : 0;
  }
  // Sends the plan and returns the exception the stand-in answered, if any.
  std::optional<test::Received> givePlan(DWORD objectId, const fs::path& path) {
    const DWORD sendId = client.send(AISetAircraftFlightPlanPacket{objectId, path.string(), req_flight_plan});
    // Exceptions are matched by send id, so one raised by an earlier packet, such as the object's
    // creation, is not taken for the plan's refusal.
    for (auto& r : client.take())
      if (r.id() == SIMCONNECT_RECV_ID_EXCEPTION && r.as<SIMCONNECT_RECV_EXCEPTION>().dwSendID == sendId) return r;
    return std::nullopt;
  }

  // Declared before client, which is built on it. Members are destroyed in reverse order, so the
  // client goes first.
  simstandin::SimWorld world{test::gf_testConfig(), lf_installed()};
  test::WorldClient client{world};
};

TEST_F(FlightPlansInTheSimulator, AWrittenPlanIsLoadedWithItsAirports) {
  gf_createFlightPlanFolder();
  const struct {
    SizeClass sizeClass;
    const char* origin;
    const char* destination;
    const char* rules;
  } cases[] = {
      {SizeClass::Heavy, "EDDF", "KJFK", "IFR"},
      {SizeClass::Rotorcraft, "EDDF", "EDFE", "VFR"},
      // Codes are written as text of the plan, whatever characters they hold.
      {SizeClass::Light, "A&B", "<X>", "VFR"},
  };
  int number = 0;
  for (const auto& c : cases) {
    // Gives the callsigns FP1, FP2 and FP3, so the lookup by callsign finds this round's object
    // and not an earlier one.
    const DWORD id = createObject(fmt::format("FP{}", ++number));
    ASSERT_GT(id, 0u);
    const fs::path file = planFile(static_cast<int32_t>(id));
    ASSERT_TRUE(gf_writeFlightPlan(file, lf_aircraft(c.sizeClass, c.origin, c.destination)));
    EXPECT_FALSE(givePlan(id, file)) << file;
    const simstandin::SimObject* object = world.object(id);
    ASSERT_TRUE(object && object->flightPlan) << file;
    EXPECT_EQ(object->flightPlan->type, c.rules);
    EXPECT_EQ(object->flightPlan->departure, c.origin);
    // In the third row A&B and <X> must come back unchanged after the way through the file, so
    // characters that are markup in XML must not upset the plan.
    EXPECT_EQ(object->flightPlan->destination, c.destination);
  }
}

TEST_F(FlightPlansInTheSimulator, APlanRemovedWithItsFolderIsRefusedAndTheRefusalLogged) {
  gf_createFlightPlanFolder();
  const DWORD id = createObject("DLH401");
  ASSERT_GT(id, 0u);
  const fs::path file = planFile(static_cast<int32_t>(id));
  ASSERT_TRUE(gf_writeFlightPlan(file, lf_aircraft(SizeClass::Large, "EGLL", "LFPG")));
  // The path sent next is well formed and was valid a moment ago; only the file behind it is gone.
  gf_removeFlightPlanFolder();
  auto refusal = givePlan(id, file);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->as<SIMCONNECT_RECV_EXCEPTION>().dwException,
            static_cast<DWORD>(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED));
  EXPECT_FALSE(world.object(id)->flightPlan);
  // The refusal reached the test's own client, so its bytes are handed to the dispatch directly,
  // as if they had come over the run's connection.
  dispatchSimConnect(reinterpret_cast<SIMCONNECT_RECV*>(refusal->storage.data()), sizeof(SIMCONNECT_RECV_EXCEPTION),
                     &state);
  EXPECT_TRUE(logHas("==> SimConnect exception: load flight plan failed\n"));
  EXPECT_FALSE(stopRequested) << "a refused plan does not end the run";
}

}  // namespace
}  // namespace qhv
