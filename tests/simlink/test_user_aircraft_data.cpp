// The user aircraft's answers: the title, the ATC model with its wing span
// and size class, the per-second on-ground flag, the samples with the jump
// test and the simulator time, the stand handed to the control thread, and
// the requests with their failures.
#include <gtest/gtest.h>

#include <map>

#include "aircraft/park_airport_state.h"
#include "refdata/aircraft_database.h"
#include "foundation/user_errors.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

using test::SimLinkTest;

// The spans and classes of the few models the tests name, as the database
// gives them; one stand at a known spot.
void lf_installModels() {
  // Half spans are in nautical miles: 0.0092 times 1852 is 17.0 metres, the figure the log shows
  // for a B738. The A321 is listed with a span of 0 to stand for a type that is known but has no
  // usable span.
  AircraftDatabase db;
  db.halfSpanByType = {{"B738", 0.0092}, {"A320", 0.0097}, {"E190", 0.0078}, {"A321", 0}};
  db.largeSet = {"B738", "A320"};
  db.maxHalfSpan = 0.0432;
  db.sizeClassHalfSpan.fill(0.01);
  gf_setDbase(std::move(db));
  // The park airport is global state, so the stands are replaced and the name cache is emptied;
  // otherwise a stand found earlier could still be reported. V155 lies exactly at 50.0379, 8.5622,
  // the position most samples here use.
  gf_parkAirport().parkStands.clear();
  gf_parkAirport().parkStands.emplace_back("V155", std::vector<StandOption>{}, 50.0379, 8.5622, 0.0, 30.0, false, false, false);
  gf_parkAirport().parkStands.back().number = 1;
  gf_parkAirport().standNameCache = {};
}

class UserAircraftData : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    lf_installModels();
  }
  // Sends one byte more than the text, the closing zero, so even an empty title carries one byte.
  void title(const std::string& titleIn) {
    auto m = test::gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 106, 1, titleIn.c_str(), titleIn.size() + 1);
    dispatch(m);
  }
  // The model travels as a fixed block of 32 bytes filled up with zeros. A longer text is cut and
  // then has no closing zero, and an empty one is 32 zero bytes.
  void model(const std::string& modelIn) {
    char block[32] = {};
    std::memcpy(block, modelIn.data(), std::min(modelIn.size(), sizeof block));
    auto m = test::gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 107, 1, block, sizeof block);
    dispatch(m);
  }
  void onGround(int64_t value) {
    auto m = test::gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 108, 1, &value, sizeof value);
    dispatch(m);
  }
  void sample(const UserAircraft& sampleIn, DWORD object = 1) {
    auto m = test::gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 109, object, &sampleIn, sizeof sampleIn);
    dispatch(m);
  }
  // Returns the code of the user error that the model raised, or 0 when there was none. Other
  // exceptions pass through and fail the test.
  int modelError(const std::string& modelIn) {
    try {
      model(modelIn);
    } catch (const UserErrorException& e) {
      return e.code();
    }
    return 0;
  }
};

TEST_F(UserAircraftData, AShortModelGivesItsSpanAndClass) {
  model("B738");
  EXPECT_TRUE(logHas("          model raw: B738\n"));
  EXPECT_TRUE(logHas("          SimConnect: User aircraft model: B738, half wing span: 17.0 meter, category: Large\n"));
  EXPECT_EQ(gf_userAircraft().halfSpan_NM(), 0.0092);
  EXPECT_EQ(gf_userAircraft().sizeClass(), SizeClass::Large);
  EXPECT_TRUE(gf_display().userModelKnown);
}

TEST_F(UserAircraftData, ALongModelWithoutAKnownTitleTakesTheMaximumSpan) {
  // The title goes first, because it is consulted when the model's answer arrives. This one leads
  // to no known type, so the largest half span of the database, 0.0432, is used and the class
  // stays Light.
  title("Stand-in Boeing 737-800");
  model("Boeing737-800");
  EXPECT_EQ(gf_userAircraft().halfSpan_NM(), 0.0432);
  EXPECT_FALSE(gf_display().userModelKnown);
  EXPECT_TRUE(logHas("\nUser aircraft wing span unknown, max is taken instead, please report in my Forum!\n"));
  EXPECT_TRUE(logHas("          SimConnect: User aircraft model: Boeing737-800, category: Light\n"));
}

TEST_F(UserAircraftData, AnAerosoftTitleGivesTheModel) {
  title("Aerosoft A320 IAE Lufthansa D-AIZA");
  model("Airbus-A320-IAE");
  // The model's own text is no type of the database, so A320 comes from the title. Its half span
  // of 0.0097 is 17.96 metres, logged as 18.0.
  EXPECT_TRUE(logHas(
      "          SimConnect: User aircraft model deduced from title: A320, half wing span: 18.0 meter, category: Large\n"));
  EXPECT_TRUE(gf_display().userModelKnown);
}

TEST_F(UserAircraftData, ADeducedModelWithoutSpanCountsAsNotFound) {
  title("Aerosoft A321 CFM");
  model("Airbus-A321-CFM");
  // The type is deduced and logged, but its listed span is 0, so the maximum is taken, just as for
  // an unknown model.
  EXPECT_EQ(gf_userAircraft().halfSpan_NM(), 0.0432);
  EXPECT_FALSE(gf_display().userModelKnown);
  EXPECT_TRUE(logHas("SimConnect: User aircraft model deduced from title: A321, category: Light\n"));
}

TEST_F(UserAircraftData, ACamerapodTakesTheE190SpanAndIsLight) {
  model("camerapod");
  // The camerapod has no entry of its own and borrows the span listed for the E190. Its log line
  // ends after the name, with neither span nor category.
  EXPECT_EQ(gf_userAircraft().halfSpan_NM(), 0.0078);
  EXPECT_EQ(gf_userAircraft().sizeClass(), SizeClass::Light);
  EXPECT_TRUE(logHas("          SimConnect: User aircraft model: camerapod\n"));
}

TEST_F(UserAircraftData, AnEmptyModelIsError71) {
  EXPECT_EQ(modelError(""), 71);
}

TEST_F(UserAircraftData, TheTitleIsCutShownOnceAndAnEmptyOneOnlyLogged) {
  title("");
  EXPECT_TRUE(logHas("! Title of your aircraft is empty?\n"));
  const std::string longTitle(60, 'T');
  title(longTitle);
  title(longTitle);
  // Of the 60 characters 48 are kept, and the same cut text is stored, shown and logged.
  EXPECT_EQ(gf_userTitle(), std::string(48, 'T'));
  EXPECT_EQ(gf_display().text(DisplayText::userTitleShown), std::string(48, 'T'));
  const std::string log = logText();
  const std::string line = "SimConnect: User aircraft title: " + std::string(48, 'T') + "\n";
  EXPECT_NE(log.find(line), std::string::npos);
  // The title was sent twice; the first and the last place of the line being the same proves that
  // it was logged once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
}

TEST_F(UserAircraftData, TheOnGroundFlagCountsOnlyAfterAPositionArrived) {
  // No position is known yet, so this answer must not set the ground flag, although the aircraft
  // does stand on the ground.
  onGround(1);
  EXPECT_FALSE(gf_run().userGroundKnown);
  userSample(50.0379, 8.5622);
  EXPECT_TRUE(gf_run().secondTickFlag);
  gf_run().secondTickFlag = false;
  onGround(1);
  EXPECT_TRUE(gf_run().userGroundKnown);
  EXPECT_TRUE(gf_run().userOnGround);
  onGround(0);
  EXPECT_FALSE(gf_run().userOnGround);
}

// The once-a-second checks (collision avoidance) must see where the user
// aircraft is in that second, not where it was at the sample the control
// thread last took: the on-ground answer asks for a sample, and the second
// tick comes with its answer. When the ask fails, or its answer never came
// by the next second, the tick does not wait.
TEST_F(UserAircraftData, TheSecondTickComesWithASampleAskedForAtThatSecond) {
  userSample(50.0379, 8.5622);
  // Drops the calls recorded so far, so the list below holds only what the on-ground answer asked
  // for.
  calls.lines.clear();
  onGround(1);
  EXPECT_EQ(calls.lines, std::vector<std::string>{"position"});
  EXPECT_FALSE(gf_run().secondTickFlag) << "the tick waits for the sample";
  userSample(50.0380, 8.5622);
  EXPECT_TRUE(gf_run().secondTickFlag);
  EXPECT_DOUBLE_EQ(gf_userAircraft().newestSample().latitude, 50.0380);
  gf_run().secondTickFlag = false;

  onGround(1);  // asked; the answer does not come
  EXPECT_FALSE(gf_run().secondTickFlag);
  // The sample asked for at the answer before is still missing, so this answer raises the tick
  // itself. A lost sample delays the checks by one second and does not stop them.
  onGround(1);
  EXPECT_TRUE(gf_run().secondTickFlag) << "a second later the tick goes on without it";
  gf_run().secondTickFlag = false;

  calls.failing.insert("position");
  // The ask fails at once, so no sample will come to bring the tick, and it is raised right here.
  onGround(1);
  EXPECT_TRUE(gf_run().secondTickFlag) << "no sample can be asked for";
}

TEST_F(UserAircraftData, AJumpOfMoreThanTenMilesIsANewFlight) {
  struct Case {
    double fromLat, toLat;
    bool newFlight;
  };
  // 1/60 degree of latitude is one nautical mile.
  const Case cases[] = {{50.0, 50.0 + 9.5 / 60, false}, {50.0, 50.0 + 10.5 / 60, true}, {0.0, 51.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toLat);
    // Without the reset the last sample of one round would be the starting point of the next, and
    // the first sample could itself count as a jump.
    gf_resetUserAircraftData();
    stopRequested = false;
    exitReason = ExitReason::notYetSet;
    userSample(c.fromLat, c.fromLat == 0 ? 0 : 8.5);
    userSample(c.toLat, 8.5);
    EXPECT_EQ(stopRequested.load(), c.newFlight);
    if (c.newFlight) {
      EXPECT_EQ(exitReason, ExitReason::newFlight);
      EXPECT_EQ(restartDelay, 30);
    }
  }
  EXPECT_TRUE(logHas("\nTeleport\n"));
}

TEST_F(UserAircraftData, ASampleIsKeptWithoutANegativeAltitudeAndNamesTheUser) {
  UserAircraft s;
  s.latitude = 50.0379;
  s.longitude = 8.5622;
  s.altitude = -12;
  s.groundVelocity = 1.5;
  sample(s, 7);
  // An altitude below zero is kept as 0, while the other values stay as sent.
  EXPECT_EQ(gf_lastUserData().altitude, 0);
  EXPECT_EQ(gf_lastUserData().groundVelocity, 1.5);
  // The object id of the answer is taken over as the user's, here 7 instead of the usual 1.
  EXPECT_EQ(userObjectId, 7);
}

TEST_F(UserAircraftData, TheSimulatorTimeComesFromTheZuluDate) {
  // The day of the year counts from 1, so day 60 of 2024 is 59 full days after 1 January:
  // 1704067200 plus 59 times 86400 is 1709164800. The third case is the last second of 2023, one
  // less than that New Year.
  EXPECT_EQ(gf_simEpochSeconds(2024, 60, 0), 1709164800);
  EXPECT_EQ(gf_simEpochSeconds(1970, 1, 3600), 3600);
  EXPECT_EQ(gf_simEpochSeconds(2023, 365, 86399), 1704067199);
  UserAircraft s;
  s.latitude = 50.0379;
  s.zuluYear = 2024;
  s.zuluDayOfYear = 60;
  // 45296 seconds after midnight is 12:34:56.
  s.zuluTime = 45296;
  sample(s);
  EXPECT_EQ(gf_run().simTimeUnix_S, 0) << "only for the professional edition";
  rtProfessional = true;
  sample(s);
  EXPECT_EQ(gf_run().simTimeUnix_S, 1709164800 + 45296);
}

TEST_F(UserAircraftData, TheStandIsFoundOnTheControlThreadAndShown) {
  userSample(50.0379, 8.5622);
  onGround(1);  // a stand is found under a user on the ground only
  // The answer only queues the search; the display changes when gf_runHandedTasks does the control
  // thread's part.
  EXPECT_EQ(gf_display().text(DisplayText::userStandShown), "") << "not on the SimClient thread";
  gf_runHandedTasks();
  EXPECT_EQ(gf_display().text(DisplayText::userStandShown), "V155");
  EXPECT_EQ(gf_userStandName(), "V155");
  // The move is 0.0021 degree to the north, about 0.13 nautical miles or 230 metres, which is too
  // far from V155, so both the shown and the stored name must be cleared.
  userSample(50.0400, 8.5622);
  gf_runHandedTasks();
  EXPECT_EQ(gf_display().text(DisplayText::userStandShown), "");
  EXPECT_EQ(gf_userStandName(), "");
}

TEST_F(UserAircraftData, TheUsersStandIsRememberedOnlyWhileItStands) {
  test::ScopedCwd cwd(dir.path());
  // The file with the remembered stand is written below the working folder, so its directory is
  // made inside the temporary one.
  std::filesystem::create_directories("airports");
  ParkAirportState& parking = gf_parkAirport();
  parking.currentParkAirport.code = "EDDF";
  ParkAirport eddf;
  eddf.code = "EDDF";
  parking.parkAirports = {eddf};
  // Reads the list anew at each call, so every check sees the stand as it is then.
  const auto reserved = [&parking] { return parking.parkAirports.front().reservedStand; };
  userSample(50.0379, 8.5622);
  rememberUserStand();
  EXPECT_EQ(reserved(), "") << "no on-ground flag yet";
  onGround(1);
  UserAircraft moving;
  moving.groundVelocity = 2.5;
  // Sets the speed directly, without a message, so that nothing but the speed changes between the
  // checks.
  gf_userAircraft().setPosition(moving);
  rememberUserStand();
  EXPECT_EQ(reserved(), "") << "still moving";
  // A ground velocity of 2.0 still counts as standing and 2.5 does not, so the limit lies between
  // them.
  moving.groundVelocity = 2.0;
  gf_userAircraft().setPosition(moving);
  // This form only hands the work over, unlike the direct call above, so the stand stays empty
  // until the handed tasks run.
  gf_handRememberUserStand();
  EXPECT_EQ(reserved(), "") << "not on the SimClient thread";
  gf_runHandedTasks();
  EXPECT_EQ(reserved(), "V155");
  EXPECT_EQ(test::readFile("airports/my_park_airports.txt"), "EDDF,V155\n");
  // The airport list is global, so the test's entry is taken out again.
  parking.parkAirports.clear();
  parking.currentParkAirport = {};
}

TEST_F(UserAircraftData, TheRequestGivesThePreviousSample) {
  UserAircraft out;
  // The call asks for a new sample and returns at once with the one already held. Before any
  // answer that is the empty one, with latitude 0.
  gf_requestUserAircraft(out);
  EXPECT_EQ(out.latitude, 0);
  userSample(50.0379, 8.5622);
  gf_requestUserAircraft(out);
  // Gives the sample that arrived between the two calls. The answer to this second request would
  // only be seen by a later one.
  EXPECT_EQ(out.latitude, 50.0379);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"position", "position"}));
}

TEST_F(UserAircraftData, FailedRequestsEndTheRunAndSkipLaterPositionRequests) {
  calls.failing = {"position", "title", "model"};
  UserAircraft out;
  gf_requestUserAircraft(out);
  // The first failure has already ended the run, so this call sends nothing and only one position
  // request is recorded.
  gf_requestUserAircraft(out);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"position"}));
  // The title and the model are still asked for after the failed position, and each failure gets
  // its own line in the log.
  gf_requestUserTitleAndModel();
  const std::string log = logText();
  EXPECT_NE(log.find("==> SimConnect request user ac position fails\nSimConnect request error\n"), std::string::npos);
  EXPECT_NE(log.find("==> SimConnect request user ac title fails\n"), std::string::npos);
  EXPECT_NE(log.find("==> SimConnect reques user ac model fails\n"), std::string::npos);
  EXPECT_EQ(exitReason, ExitReason::simConnectError);
}

}  // namespace
}  // namespace qhv
