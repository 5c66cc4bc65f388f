// The dispatch of the simulator's messages: the open handler with its
// simulator and version checks, QUIT, the system events, objects added and
// removed, frames, data answers, the recognition of created aircraft in the
// nearby-aircraft answers, and every exception number the link handles.
#include <gtest/gtest.h>

#include "foundation/setting_classes.h"
#include "foundation/user_errors.h"
#include "simlink_fixture.h"

namespace qhv {
namespace {

using test::SimLinkTest;
using test::gf_dataMessage;
using namespace std::chrono_literals;

// Records which controls were enabled.
class EnabledControls : public SettingControls {
 public:
  // Answers yes for any id, so code that asks before enabling a control isn't held back in the
  // tests.
  bool hasControl(uint16_t) const override { return true; }
  void setChecked(uint16_t, bool) override {}
  void setText(uint16_t, const std::string&) override {}
  void setEntries(uint16_t, const std::vector<std::string>&, int) override {}
  void select(uint16_t, int) override {}
  // Disabling leaves no trace; the list holds the enabled ids in call order, with repeats.
  void setEnabled(uint16_t id, bool newEnabled) override {
    if (newEnabled) enabled.push_back(id);
  }
  std::vector<uint16_t> enabled;
};

// Adds the setting controls to the base fixture. They are installed after the base is set up and
// taken out before it is torn down, because the global pointer leads to a member of this object.
class Dispatch : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    gf_setSettingControls(&controls);
  }
  void TearDown() override {
    gf_setSettingControls(nullptr);
    SimLinkTest::TearDown();
  }
  // The default version numbers give the text "5.4.9.28482" seen in the expectations. They stay
  // the same when a test changes the name, so a refusal there comes from the name and the
  // settings, not from these numbers.
  void open(const std::string& name, DWORD major = 5, DWORD minor = 4, DWORD build = 9, DWORD revision = 28482) {
    auto m = message<SIMCONNECT_RECV_OPEN>(SIMCONNECT_RECV_ID_OPEN);
    std::strncpy(m.szApplicationName, name.c_str(), sizeof m.szApplicationName - 1);
    m.dwApplicationVersionMajor = major;
    m.dwApplicationVersionMinor = minor;
    m.dwApplicationBuildMajor = build;
    m.dwApplicationBuildMinor = revision;
    dispatch(m);
  }
  // The code and text of the user error the open handler raised.
  std::string openError(const std::string& name) {
    try {
      open(name);
    } catch (const UserErrorException& e) {
      return e.what();
    }
    return {};
  }
  EnabledControls controls;
};

TEST_F(Dispatch, OpenOfPrepar3DLogsItsNameAndVersionAndClearsTheStatus) {
  // A waiting status is set first, so that the empty status at the end shows it was cleared by the
  // open handler.
  gf_setStatus("Waiting for Prepar3Dv5 ...", true);
  // The escapes are the UTF-8 bytes of the registered sign; the logged and the displayed name have
  // to come out without it.
  open("Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5");
  EXPECT_TRUE(logHas("\nLockheed Martin Prepar3D v5 (5.4.9.28482) connected\n"));
  EXPECT_EQ(gf_display().text(DisplayText::simulatorText), "Lockheed Martin Prepar3D v5 (5.4.9.28482)");
  EXPECT_TRUE(gf_display().simConnected);
  EXPECT_EQ(gf_statusSnapshot().statusText, "");
}

// A missing name raises no error, but it doesn't count as a connection either.
TEST_F(Dispatch, OpenWithoutANameIsOnlyLogged) {
  open("");
  EXPECT_TRUE(logHas("! Simulator name empty?\n"));
  EXPECT_FALSE(gf_display().simConnected);
}

TEST_F(Dispatch, AnotherSimulatorIsRefusedWithError78) {
  EXPECT_EQ(openError("KittyHawk"), "78: KittyHawk, (MSFS) not being P3D connects ... ?");
  // The hyphen and the exclamation mark are dropped from the name before it goes into the error
  // text.
  EXPECT_EQ(openError("Sun-Rise!"), "78: SunRise, (MSFS) not being P3D connects ... ?");
}

// The version in the simulator's name has to agree with the install path or with the major
// version; one of them is enough. "Prepar3D v5" passes with major version 6 because the path
// "C:/P3D V5" names it, in either letter case, but fails when path and major version both say 6. A
// name without a version is refused even if the other two agree with each other.
TEST_F(Dispatch, TheVersionCheckWeighsTheNameAgainstInstallPathAndMajorVersion) {
  struct Case {
    const char* name;
    const char* installPath;
    int major;
    bool accepted;
  };
  const Case cases[] = {
      {"Prepar3D v5", "", 5, true},
      {"Prepar3D v5", "C:/P3D V5", 6, true},
      {"Prepar3D v5", "C:/Prepar3D v6", 6, false},
      {"Prepar3D v6", "C:/Prepar3D v6", 6, true},
      {"Prepar3D v6", "", 5, false},
      {"Prepar3D v6", "D:/p3d/V6", 5, true},
      {"Prepar3D", "C:/Prepar3D v5", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} / '{}' / {}", c.name, c.installPath, c.major));
    SIM_INSTALL_PATH.value = c.installPath;
    simConnectMajorVersion = c.major;
    // The recorder lives through all cases, so it is emptied to keep an earlier refusal from
    // showing up in this one.
    controls.enabled.clear();
    const std::string error = openError(c.name);
    if (c.accepted) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(controls.enabled.empty());
    } else {
      EXPECT_EQ(error, fmt::format("78: wrong P3D version '{} (5.4.9.28482)' connects ... ?)", c.name));
      // On a refusal the install path control is enabled, and no other, so the user can change the
      // setting the check depends on.
      EXPECT_EQ(controls.enabled, (std::vector<uint16_t>{ALL_INSTALL_PATH.controlId}));
    }
  }
}

TEST_F(Dispatch, QuitOnlyClearsTheRunningFlag) {
  // The flight is set running first; otherwise the cleared flag would prove nothing. Quitting
  // neither requests a stop nor sets an exit reason.
  systemEvent(201, 1);
  auto quit = message<SIMCONNECT_RECV_QUIT>(SIMCONNECT_RECV_ID_QUIT);
  dispatch(quit);
  EXPECT_FALSE(gf_run().simRunning);
  EXPECT_FALSE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::notYetSet);
}

// The event's data decides the state: 1 means running and 0 not running, for the run state as well
// as for the display.
TEST_F(Dispatch, TheSimEventFollowsTheFlight) {
  systemEvent(201, 1);
  EXPECT_TRUE(gf_run().simRunning);
  EXPECT_TRUE(gf_display().flightRunningShown);
  systemEvent(201, 0);
  EXPECT_FALSE(gf_run().simRunning);
  EXPECT_FALSE(gf_display().flightRunningShown);
  systemEvent(209, 1);  // not ours
  EXPECT_FALSE(stopRequested);
}

TEST_F(Dispatch, APositionChangeEndsTheRunAsANewFlight) {
  systemEvent(205);
  EXPECT_TRUE(logHas("==> User ac position changed\n"));
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::newFlight);
  EXPECT_EQ(restartDelay, 30);
}

TEST_F(Dispatch, ALoadedFlightHandsTheStandToTheControlThreadAndEndsTheRun) {
  // The run is stopped for another reason beforehand, so the loaded flight finds a reason already
  // set and must not replace it with newFlight.
  gf_stopRun(ExitReason::simConnectError, 9);
  systemEvent(206);
  EXPECT_TRUE(logHas("SimConnect: flight loaded event\n"));
  EXPECT_EQ(gf_handedTaskCount(), 1u);
  EXPECT_EQ(exitReason, ExitReason::simConnectError) << "the first stopper's reason stands";

  auto file = message<SIMCONNECT_RECV_EVENT_FILENAME>(SIMCONNECT_RECV_ID_EVENT_FILENAME);
  dispatch(file);
  EXPECT_TRUE(logHas("==> SimConnect: New file event\n"));
  // Both events hand over the same task. It is still waiting when the second arrives, so the count
  // stays at 1.
  EXPECT_EQ(gf_handedTaskCount(), 1u) << "the same hand-over is not queued twice";
}

// Without an earlier stopper, the file event sets the reason itself.
TEST_F(Dispatch, AFileEventAloneIsANewFlight) {
  auto file = message<SIMCONNECT_RECV_EVENT_FILENAME>(SIMCONNECT_RECV_ID_EVENT_FILENAME);
  dispatch(file);
  EXPECT_EQ(exitReason, ExitReason::newFlight);
}

// Ids 2 and 150 are both aircraft, but just 150 is remembered, since the low id belongs to the
// user's side. Boats and ground objects are passed over, whether added or removed. A removal
// becomes an event even though 160 was not seen being added.
TEST_F(Dispatch, AddedAircraftAboveTheUserAreRememberedAndRemovalsReachTheEngine) {
  objectEvent(202, 2);
  objectEvent(202, 150);
  objectEvent(202, 151, SIMCONNECT_SIMOBJECT_TYPE_BOAT);
  ASSERT_EQ(state.justAddedIds.size(), 1u);
  EXPECT_EQ(state.justAddedIds[0].objectId, 150);
  objectEvent(203, 160);
  objectEvent(203, 161, SIMCONNECT_SIMOBJECT_TYPE_GROUND);
  EXPECT_EQ(events(), (std::vector<SimEvent>{{160, 0, 0, SimEventKind::removed, 0, 0}}));
}

// The queued event goes out with the first frame. The stored rate is the one carried by the 30th
// frame, not a mean: 29 frames at 24 and 25 leave it at 0, the next stores its 31, then 29 frames
// at 40 change nothing until the 60th stores 45.
TEST_F(Dispatch, EveryFrameFlushesAndEveryThirtiethStoresTheFrameRate) {
  gf_queueEvent({150, SimClientEvent::BEACON_LIGHTS_SET, 1});
  frame(24);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"event 150 207 1"}));
  for (int i = 2; i < 30; ++i) frame(25);
  EXPECT_EQ(frameRate, 0.0f);
  frame(31);
  EXPECT_EQ(frameRate, 31.0f);
  for (int i = 31; i < 60; ++i) frame(40);
  EXPECT_EQ(frameRate, 31.0f);
  frame(45);
  EXPECT_EQ(frameRate, 45.0f);
}

// The two doubles of the answer go into the last two fields of the event in the order they arrive,
// under the object id from the header.
TEST_F(Dispatch, StaticCgAnswersBecomeSimEvents) {
  const double values[2] = {9.5, 0.012};
  auto m = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 102, 170, values, sizeof values);
  dispatch(m);
  EXPECT_EQ(events(), (std::vector<SimEvent>{{170, 0, 0, SimEventKind::static_cg, 9.5, 0.012}}));
}

TEST_F(Dispatch, ShortAnswersAreIgnored) {
  const double values[2] = {1, 2};
  // Just 8 of the 16 bytes are sent. A handler that didn't check the size would read past the
  // values for the second double.
  auto cg = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 102, 170, values, 8);
  dispatch(cg);
  // The user sample needs 96 bytes and gets 16, so the stored latitude stays 0 although the first
  // value sent is 1.
  auto sample = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 109, 1, values, sizeof values);
  dispatch(sample);
  auto nearbyAnswer = gf_dataMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, 101, 170, values, sizeof values);
  dispatch(nearbyAnswer);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(gf_lastUserData().latitude, 0);
  EXPECT_TRUE(logHas("==> SimConnect: answer to request 109 has 16 bytes, 96 expected\n"));
}

// Of five answers one gives an event. 151 is too high at 3000 ft, 152 has an empty id, 153 has a
// star in its id, and 2 is the user aircraft. In the event, the on-ground flag comes second, and
// the ground altitude and the height above ground come last.
TEST_F(Dispatch, NearbyAircraftGiveGroundDataUnlessHighOrWithoutUsableAtcId) {
  nearby(150, "DLH4AB", 12.5, 1);
  nearby(151, "DLH4AC", 3000);
  nearby(152, "");
  nearby(153, "BGT202*");
  nearby(2, "N737SI");  // the user aircraft's id
  EXPECT_EQ(events(), (std::vector<SimEvent>{{150, 1, 0, SimEventKind::ground_data, 364, 12.5}}));
}

TEST_F(Dispatch, ACreatedAircraftIsRecognisedByItsAtcIdReleasedAndFrozen) {
  objectEvent(202, 180);
  objectEvent(202, 181);
  pending(41, 0x3C6444, "DLH4AB");
  pending(42, 77, "STAT77");
  nearby(180, "DLH4AB", 1500, 0);
  nearby(181, "STAT77", 0, 1);
  // Control is released at once, during the answer, while the freezes are merely queued; they
  // would be transmitted with a later frame. That is why the recorded calls show no event lines
  // here.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"release 180", "release 181"}));
  const std::vector<ClientEvent> freezes = {
      {180, SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET, 1}, {180, SimClientEvent::FREEZE_ALTITUDE_SET, 1},
      {180, SimClientEvent::FREEZE_ATTITUDE_SET, 1},           {181, SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET, 1},
      {181, SimClientEvent::FREEZE_ALTITUDE_SET, 1},           {181, SimClientEvent::FREEZE_ATTITUDE_SET, 1},
  };
  EXPECT_EQ(queuedEvents(), freezes);
  // The event joins the object id given by the simulator with the hexid from the pending entry.
  // The field that holds the ground altitude in ground data stays 0 here, and the height above
  // ground is kept. Both waiting lists then lose their entries.
  EXPECT_EQ(events(), (std::vector<SimEvent>{{180, 0x3C6444, 0, SimEventKind::live_created, 0, 1500},
                                             {181, 77, 0, SimEventKind::static_created, 0, 0}}));
  EXPECT_TRUE(state.pendingCreations.empty());
  EXPECT_TRUE(state.justAddedIds.empty());
}

// The order of the creations decides, not the order in which the objects were added: 191 answers
// first and so gets the first hexid, 0xA00001, although 190 was added before it.
TEST_F(Dispatch, TwoCreationsWithOneCallsignAreMatchedInOrder) {
  pending(41, 0xA00001, "TEST1");
  pending(42, 0xA00002, "TEST1");
  objectEvent(202, 190);
  objectEvent(202, 191);
  nearby(191, "TEST1");
  nearby(190, "TEST1");
  const auto e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].objectId, 191);
  EXPECT_EQ(e[0].hexidOrOnGround, 0xA00001u);
  EXPECT_EQ(e[1].hexidOrOnGround, 0xA00002u);
}

// The first answer takes the object off the just-added list and gives a log line but no event. The
// second answer for the same object is then treated as ordinary ground data.
TEST_F(Dispatch, AnAddedObjectThatIsNotOursIsLoggedOnce) {
  objectEvent(202, 200);
  nearby(200, "BGX999", 40, 0);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(logHas(
      "just spawned, but not by Quillhaven_P3D, oid: 200, callsign 'BGX999', altaboveGnd:40 ft, onground:0, "
      "gnd_alt:364 ft\n"));
  nearby(200, "BGX999", 40, 0);
  EXPECT_EQ(events().size(), 1u) << "known now: ground data";
}

TEST_F(Dispatch, StaleEntriesAreForgottenAndNeverClaimALaterCreation) {
  pending(41, 0xB00001, "LOST1");
  objectEvent(202, 210);
  // One second past the limit makes both the first creation and object 210 stale. The second
  // creation and object 211 are entered after that and are fresh.
  now += SIM_ANSWER_TIMEOUT + 1s;
  pending(50, 0xB00002, "LOST1");
  objectEvent(202, 211);
  // Stale entries have to go before the callsign is compared. Otherwise the older LOST1 would be
  // found first and 211 would be reported under hexid 0xB00001 instead of 0xB00002.
  nearby(211, "LOST1");
  nearby(210, "OTHER");
  const auto e = events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, SimEventKind::creation_dropped) << "the engine takes the stale one's record out";
  EXPECT_EQ(e[0].hexidOrOnGround, 0xB00001u);
  EXPECT_EQ(e[1].kind, SimEventKind::live_created);
  EXPECT_EQ(e[1].hexidOrOnGround, 0xB00002u);
  EXPECT_EQ(e[2].kind, SimEventKind::ground_data) << "object 210 is no longer a just-added one";
  // The log prints the hexid in decimal: 0xB00001 is 11534337.
  EXPECT_TRUE(logHas("creation of LOST1 (hexid 11534337) not reported by the simulator within 60 s, forgotten\n"));
}

// Age is counted in running flight time. The first creation waits 30 s, then 5 minutes paused,
// then 20 s: by the plain clock it is long past the 60 s limit, but just 50 s count, so it is
// still matched.
TEST_F(Dispatch, APauseStopsTheAgeingOfCreationsAndAddedObjects) {
  // What became of the creations; the ground data of other objects aside.
  const auto creations = [this] {
    std::vector<std::pair<SimEventKind, uint32_t>> out;
    for (const SimEvent& e : events())
      if (e.kind != SimEventKind::ground_data) out.emplace_back(e.kind, e.hexidOrOnGround);
    return out;
  };
  systemEvent(201, 1);
  pending(41, 0xB00011, "PAUSE1");
  objectEvent(202, 220);
  now += 30s;
  systemEvent(201, 0);
  now += 5min;  // the simulator answers nothing of them while paused
  // An answer about an unrelated object gives the link a chance to drop stale entries, here in the
  // middle of the pause, when it must not.
  nearby(300, "OTHER");
  systemEvent(201, 1);
  now += 20s;
  nearby(301, "OTHER");
  nearby(220, "PAUSE1");
  EXPECT_EQ(creations(), (std::vector<std::pair<SimEventKind, uint32_t>>{{SimEventKind::live_created, 0xB00011}}))
      << "50 s of running flight: the creation and the added object are still known";

  // The running time before and after a pause adds up.
  pending(42, 0xB00012, "PAUSE2");
  now += 45s;
  systemEvent(201, 0);
  now += 2min;
  systemEvent(201, 1);
  // With a limit of 60 s this adds 16 s to the 45 s before the pause, so 61 s of running flight,
  // and the creation is dropped. If the pause reset the age, it would still be waiting.
  now += SIM_ANSWER_TIMEOUT - 45s + 1s;
  nearby(302, "OTHER");
  EXPECT_EQ(creations(), (std::vector<std::pair<SimEventKind, uint32_t>>{{SimEventKind::live_created, 0xB00011},
                                                                          {SimEventKind::creation_dropped, 0xB00012}}));
}

// No nearby answer arrives here, so adding objects must itself clear out the old ones. At one
// object a second and a limit of 60 s, ages from 0 to 60 s may remain, which is 61 entries out of
// 300 added.
TEST_F(Dispatch, TheJustAddedListStaysBoundedWithoutAnswers) {
  for (DWORD id = 1000; id < 1300; ++id) {
    objectEvent(202, id);
    now += 1s;
  }
  EXPECT_LE(state.justAddedIds.size(), static_cast<std::size_t>(SIM_ANSWER_TIMEOUT.count()) + 1);
}

// Send id 42 takes out the second entry, not the oldest. 99 belongs to no pending creation and
// changes nothing. 43 removes its entry too, but with a hexid of 0 it gives no event, so a single
// event and REF1 are left.
TEST_F(Dispatch, ARefusedCreationIsMatchedBySendId) {
  pending(41, 0xC00001, "REF1");
  pending(42, 0xC00002, "REF2");
  pending(43, 0, "STAT0");
  exception(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 42);
  exception(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 99);
  exception(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 43);
  EXPECT_EQ(events(), (std::vector<SimEvent>{{0, 0xC00002, 0, SimEventKind::creation_failed, 0, 0}}));
  ASSERT_EQ(state.pendingCreations.size(), 1u);
  EXPECT_EQ(state.pendingCreations[0].callsign, "REF1");
}

// The same lookup by send id serves this exception, but the event kind is creation_dropped, not
// creation_failed, so the engine can tell a full simulator from a refused aircraft.
TEST_F(Dispatch, ACreationRefusedForTooManyObjectsOrDroppedAsStaleReachesTheEngineAsDropped) {
  pending(44, 0xC00004, "MANY1");
  exception(SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS, 44);
  EXPECT_EQ(events(), (std::vector<SimEvent>{{0, 0xC00004, 0, SimEventKind::creation_dropped, 0, 0}}));
  EXPECT_TRUE(state.pendingCreations.empty());
}

// The exceptions here leave a log line or a status, and none of them stops the run. An
// unrecognised id is passed over until a user sample has arrived, which is why the same exception
// is sent before and after one.
TEST_F(Dispatch, ExceptionNumbersAndWhatEachLeaves) {
  exception(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID);
  EXPECT_FALSE(logHas("UNRECOGNIZED_ID")) << "no user position yet";
  userSample(50.03, 8.56);
  exception(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID);
  EXPECT_TRUE(logHas("==> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID\n"));
  // Sent with send id 0 and nothing pending, so it sets the status without dropping a creation.
  exception(SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS);
  EXPECT_EQ(gf_statusSnapshot().statusText, "SimConnect: too many objects (max 1000)");
  exception(SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE);
  exception(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED);
  exception(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE);
  exception(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED);
  const std::string log = logText();
  EXPECT_NE(log.find("\nSimConnect: too many objects (max 1000)\n"), std::string::npos);
  EXPECT_NE(log.find("\nSIMCONNECT_EXCEPTION_INVALID_DATA_SIZE\n"), std::string::npos);
  EXPECT_NE(log.find("==> SimConnect exception: load flight plan failed\n"), std::string::npos);
  EXPECT_NE(log.find("\nSIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE\n"), std::string::npos);
  // This one has no wording of its own and falls to the general line with its number.
  EXPECT_NE(log.find("==> SIMCONNECT_EXCEPTION #7\n"), std::string::npos);
  EXPECT_FALSE(stopRequested);
}

TEST_F(Dispatch, UnrecognisedIdsAreQuietOnceTheRunStops) {
  // The user sample comes first, so that the stop flag is the one reason left for the silence.
  userSample(50.03, 8.56);
  stopRequested = true;
  exception(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID);
  EXPECT_FALSE(logHas("UNRECOGNIZED_ID"));
}

// This exception is raised as a user error through the dispatch instead of being logged. The text
// carries the index, 2, and not the send id, 3.
TEST_F(Dispatch, AVersionMismatchIsError95) {
  try {
    exception(SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 3, 2);
    FAIL() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(e.code(), 95);
    EXPECT_STREQ(e.what(), "95: SimConnect Version Mismatch, dwIndex: 2");
  }
}

TEST_F(Dispatch, UnknownMessagesAreLoggedAndTheIgnoredOnesAreNot) {
  auto assigned = message<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>(SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID);
  dispatch(assigned);
  // A bare header with an id the link doesn't know is enough to reach the fallback line. The
  // assigned-object message, id 12, is passed over without a log entry.
  auto unknown = message<SIMCONNECT_RECV>(static_cast<SIMCONNECT_RECV_ID>(99));
  dispatch(unknown);
  EXPECT_TRUE(logHas("! Unknown Dispatch dwID 99\n"));
  EXPECT_FALSE(logHas("dwID 12"));
}

}  // namespace
}  // namespace qhv
