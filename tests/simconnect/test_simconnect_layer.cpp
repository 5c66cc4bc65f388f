// The SimConnect client library against a SimWorld served on loopback:
// connection and OPEN, the program's registration as the simulator sees it,
// creations accepted and refused, set-data, removal, flight plans, the
// "Sim" state with the SECOND period, and the end of a connection.
#include "standin_fixture.h"

#include "aircraft/simconnect_ids.h"
#include "simlink/simconnect_registration.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>

namespace qhv::test {
namespace {

// The same name goes into SimConnect_Open and is looked for in the simulator's client record, so a
// name lost on the way shows in the first test.
constexpr const char* CLIENT_NAME = "Quillhaven_P3D";

// Gives each test its own loopback simulator and one open connection. Messages pile up in got, so
// the counts the tests compare are totals since the connection opened, not since the last step.
class SimConnectLayer : public ::testing::Test {
 protected:
  // An ASSERT inside open() leaves only open(), but GoogleTest skips the test body after a fatal
  // failure in SetUp, so no test runs on a connection that never opened.
  void SetUp() override { open(); }
  void TearDown() override {
    // The null check serves a failed open and the test that closes the connection itself and then
    // sets handle to nullptr.
    if (handle) SimConnect_Close(handle);
  }
  void open() {
    ASSERT_EQ(SimConnect_Open(&handle, CLIENT_NAME, nullptr, 0, nullptr, 0), S_OK);
    // S_OK from SimConnect_Open is not yet the simulator's answer. Dispatching until OPEN arrives
    // puts that message into got before the test body starts.
    ASSERT_TRUE(gf_dispatchUntil(handle, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_OPEN); }));
  }
  // Makes the program's own registration and then syncs, so that a test may look at the world, or
  // run a frame, right afterwards.
  void registerAll() {
    registerSimConnect(handle);
    session.sync(handle);
  }
  DWORD lastSendId() {
    DWORD id = 0;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On failure id
    // stays 0, which no sent packet has, as ids start at 1.
    EXPECT_EQ(SimConnect_GetLastSentPacketID(handle, &id), S_OK);
    return id;
  }
  // Creates an aircraft and runs the frame that brings it into the world.
  DWORD createAndAppear(const char* title, const char* tail, SIMCONNECT_DATA_INITPOSITION position) {
    EXPECT_EQ(SimConnect_AICreateNonATCAircraft(handle, title, tail, position, req_create_aircraft), S_OK);
    // The creation has to be with the simulator before the frame runs, otherwise that frame would
    // pass without the aircraft and the search below would find nothing.
    session.sync(handle);
    session.frames();
    // Stays 0 when no object carries the tail number. Callers therefore assert that the result is
    // greater than USER_OBJECT_ID before they use it.
    DWORD id = 0;
    session.world([&](const SimWorld& w) {
      if (const SimObject* o = w.findByAtcId(tail)) id = o->id;
    });
    return id;
  }
  std::vector<Received> exceptions() const { return copyOfKind(SIMCONNECT_RECV_ID_EXCEPTION); }
  std::vector<Received> copyOfKind(DWORD id) const {
    std::vector<Received> found;
    for (const auto* r : gf_ofKind(got, id)) found.push_back(*r);
    return found;
  }
  // A refused call still returns S_OK, and the refusal comes later as a message that names the
  // packet by its send id. Matching on that id keeps exceptions of other calls from ending the
  // wait.
  bool dispatchUntilException(DWORD sendId) {
    return gf_dispatchUntil(handle, got, [&](const auto& g) {
      for (const auto* r : gf_ofKind(g, SIMCONNECT_RECV_ID_EXCEPTION))
        if (r->template as<SIMCONNECT_RECV_EXCEPTION>().dwSendID == sendId) return true;
      return false;
    });
  }
  // Looks only through messages already dispatched, so nullptr means "not received so far". The
  // pointer leads into got: read it before the next dispatch, which may add to got.
  const SIMCONNECT_RECV_EXCEPTION* exceptionFor(DWORD sendId) const {
    for (const auto* r : gf_ofKind(got, SIMCONNECT_RECV_ID_EXCEPTION))
      if (r->as<SIMCONNECT_RECV_EXCEPTION>().dwSendID == sendId) return &r->as<SIMCONNECT_RECV_EXCEPTION>();
    return nullptr;
  }

  // Outlives the connection: TearDown closes the handle before the fixture's members are
  // destroyed.
  LoopbackSession session;
  HANDLE handle = nullptr;
  // Grows with each dispatch and is never cleared here. Pointers obtained through gf_ofKind refer
  // to its elements and should not be kept across a dispatch.
  std::vector<Received> got;
};

TEST_F(SimConnectLayer, OpenConnectsToTheEndpointOfSimConnectCfgAndReceivesOpen) {
  const auto opens = gf_ofKind(got, SIMCONNECT_RECV_ID_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  const auto& open = opens.front()->as<SIMCONNECT_RECV_OPEN>();
  EXPECT_STREQ(open.szApplicationName, "Lockheed Martin® Prepar3D® v5");
  EXPECT_EQ(open.dwApplicationVersionMajor, 5u);
  EXPECT_EQ(open.dwSize, sizeof(SIMCONNECT_RECV_OPEN));
  EXPECT_EQ(lastSendId(), 1u) << "the open packet has send id 1";
  // The simulator's side of the same handshake. The record is checked for null first, so that a
  // world without exactly the expected client makes the condition false instead of crashing.
  EXPECT_TRUE(session.waitWorld([](const SimWorld& w) {
    const ClientRecord* c = LoopbackSession::onlyClient(w);
    return c && c->opened && c->name == CLIENT_NAME;
  }));
}

TEST_F(SimConnectLayer, SendIdsCountFromOnePerConnection) {
  SimConnect_SubscribeToSystemEvent(handle, evt_frame, "Frame");
  SimConnect_SubscribeToSystemEvent(handle, evt_sim, "Sim");
  // The open packet took id 1, so the two subscriptions take 2 and 3.
  EXPECT_EQ(lastSendId(), 3u);
  HANDLE second = nullptr;
  ASSERT_EQ(SimConnect_Open(&second, "second", nullptr, 0, nullptr, 0), S_OK);
  DWORD id = 0;
  // Read without any dispatch on the second connection: the id is counted when the packet is sent,
  // not when OPEN comes back. It is 1 again although the first connection stands at 3.
  ASSERT_EQ(SimConnect_GetLastSentPacketID(second, &id), S_OK);
  EXPECT_EQ(id, 1u);
  EXPECT_NE(second, handle);
  // TearDown knows only the fixture's own handle, so this one is closed here.
  EXPECT_EQ(SimConnect_Close(second), S_OK);
}

// Stands outside the fixture, whose SetUp would need a simulator that answers.
TEST(SimConnectOpen, FailsWithoutASimulatorOrWithABadConfiguration) {
  TempDir dir;
  // SimConnect.cfg is looked up in the working directory, so the test moves into a folder of its
  // own. Declared after dir, it is undone first.
  ScopedCwd cwd(dir.path());
  // A port nobody listens on: bind one, read its number, close it.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the kernel picks a free one. getsockname then puts the chosen
  // number into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // Three ways to fail: a well-formed file whose port refuses the connection, a protocol that is
  // not accepted, and a port above 65535, the largest that fits 16 bits.
  const struct {
    std::string cfg;
  } cases[] = {
      {fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", ntohs(address.sin_port))},
      {"[SimConnect]\nProtocol=Pipe\n"},
      {"[SimConnect]\nPort=99999\n"},
  };
  for (const auto& c : cases) {
    writeFile(dir / "SimConnect.cfg", c.cfg);
    // Starts out non-null, so that the check for nullptr below proves that a failed open clears
    // the handle and does not merely leave it alone.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    // Failure is a negative HRESULT. The test asks for the sign and not for a particular code.
    EXPECT_LT(SimConnect_Open(&h, CLIENT_NAME, nullptr, 0, nullptr, 0), 0) << c.cfg;
    EXPECT_EQ(h, nullptr);
  }
}

// The registration the program makes, written out again here so that a slip
// in either list shows.
struct ExpectedDatum {
  DWORD definition;
  const char* name;
  // Empty for the string data, which have no unit.
  const char* unit;
  DWORD type;
};

// Compares the simulator's record of the client with the lists below, entry by entry. Any change
// to the registration, even to its order, has to be made here as well.
TEST_F(SimConnectLayer, RegistrationReachesTheSimulatorInOrderWithoutException) {
  registerAll();
  constexpr DWORD F64 = SIMCONNECT_DATATYPE_FLOAT64, I64 = SIMCONNECT_DATATYPE_INT64;
  // In the order of subscription, which is not the order of the numbers: 204 comes last.
  const std::vector<std::pair<DWORD, std::string>> events = {
      {201, "Sim"}, {202, "ObjectAdded"}, {203, "ObjectRemoved"}, {205, "PositionChanged"}, {206, "FlightLoaded"}, {204, "Frame"}};
  const ExpectedDatum data[] = {
      {407, "TITLE", "", SIMCONNECT_DATATYPE_STRINGV},
      {408, "ATC MODEL", "", SIMCONNECT_DATATYPE_STRING32},
      {409, "SIM ON GROUND", "Bool", I64},
      {402, "Plane Latitude", "degree", F64},
      {402, "Plane Longitude", "degree", F64},
      {402, "Plane Pitch degrees", "radians", F64},
      {402, "Plane Bank degrees", "radians", F64},
      {402, "Plane Heading degrees true", "radians", F64},
      {402, "Plane Altitude", "feet", F64},
      {402, "Vertical Speed", "feet per second", F64},
      {402, "Airspeed True", "knots", F64},
      {403, "Plane Latitude", "degree", F64},
      {403, "Plane Longitude", "degree", F64},
      {403, "Plane Pitch degrees", "radians", F64},
      {403, "Plane Bank degrees", "radians", F64},
      {403, "Plane Heading degrees true", "radians", F64},
      {403, "Plane Altitude", "feet", F64},
      {403, "Plane Alt Above Ground", "feet", F64},
      {403, "Ground Velocity", "knots", F64},
      {403, "ZULU TIME", "Seconds", I64},
      {403, "ZULU DAY OF YEAR", "Number", I64},
      {403, "ZULU YEAR", "Number", I64},
      {403, "LIGHT STATES", "Mask", I64},
      {405, "Static CG to Ground", "feet", F64},
      {405, "Static Pitch", "radians", F64},
      {406, "Light On States", "Mask", I64},
      {404, "Plane Alt Above Ground", "feet", F64},
      {404, "Ground Altitude", "feet", F64},
      {404, "SIM ON GROUND", "Bool", I64},
      {404, "ATC ID", "", SIMCONNECT_DATATYPE_STRING32},
      {401, "SPOILERS HANDLE POSITION", "percent", F64},
      {401, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", F64},
      {401, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", F64},
  };
  // In the order of mapping. These are 17 packets, one for each pair.
  const std::vector<std::pair<DWORD, std::string>> mapped = {
      {220, "GEAR_SET"}, {221, "ENGINE_AUTO_START"}, {222, "ENGINE_AUTO_SHUTDOWN"}, {223, "THROTTLE_SET"},
      {218, "FLAPS_SET"}, {219, "SPOILERS_SET"}, {208, "NAV_LIGHTS_SET"}, {207, "BEACON_LIGHTS_SET"},
      {211, "LANDING_LIGHTS_SET"}, {209, "TAXI_LIGHTS_SET"}, {210, "STROBES_SET"}, {213, "LOGO_LIGHTS_SET"},
      {212, "CABIN_LIGHTS_SET"}, {214, "ALL_LIGHTS_TOGGLE"}, {215, "FREEZE_LATITUDE_LONGITUDE_SET"},
      {216, "FREEZE_ALTITUDE_SET"}, {217, "FREEZE_ATTITUDE_SET"}};
  // The order of joining the group, which differs from the order of mapping. It has 16 members:
  // 221 is mapped above but is not in the group.
  const std::vector<DWORD> group = {208, 207, 211, 209, 210, 213, 212, 214, 218, 219, 220, 222, 223, 215, 216, 217};
  // Bytes of one answer, with 0 for a definition of variable length. 402 has eight doubles, 64
  // bytes; 403 has twelve values of 8 bytes, 96; 404 has three such values and a 32-byte string,
  // 24 + 32 = 56.
  const std::vector<std::pair<DWORD, DWORD>> sizes = {{407, 0}, {408, 32}, {409, 8}, {402, 64}, {403, 96},
                                                      {405, 16}, {406, 8},  {404, 56}, {401, 24}};

  // One packet for each call: the open, 6 subscriptions, 33 data, 17 mappings, 16 group members
  // and the group's priority make 74. A call added to the registration changes this sum and the
  // one in the executable's trace test.
  EXPECT_EQ(lastSendId(), 1u + 6 + 33 + 17 + 16 + 1);
  session.world([&](const SimWorld& w) {
    const ClientRecord& c = *LoopbackSession::onlyClient(w);
    // front() on an empty list would be undefined, but GoogleTest evaluates the streamed message
    // only when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(c.exceptions.empty()) << "first refused send id " << c.exceptions.front().sendId;
    // The sizes are asserted before each loop, since the loops index both lists. A failed ASSERT
    // in here leaves the lambda, not the test.
    ASSERT_EQ(c.subscriptions.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(c.subscriptions[i].eventId, events[i].first);
      EXPECT_EQ(c.subscriptions[i].name, events[i].second);
    }
    // The simulator keeps the data grouped by definition. Flattened, they can be compared with the
    // list above by one index, which works because the entries of each definition stand together
    // in that list.
    std::vector<const Datum*> seen;
    std::vector<DWORD> seenDefinition;
    for (const auto& d : c.definitions)
      for (const auto& datum : d.data) {
        seen.push_back(&datum);
        seenDefinition.push_back(d.id);
      }
    ASSERT_EQ(seen.size(), std::size(data));
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // Names the datum in each failure message of this pass, as an index alone would say little
      // among 33 entries.
      SCOPED_TRACE(data[i].name);
      EXPECT_EQ(seenDefinition[i], data[i].definition);
      EXPECT_EQ(seen[i]->name, data[i].name);
      EXPECT_EQ(seen[i]->unit, data[i].unit);
      EXPECT_EQ(seen[i]->type, data[i].type);
      // Epsilon 0 and SIMCONNECT_UNUSED are the library's default arguments, so these two checks
      // show that the registration leaves them at their defaults.
      EXPECT_EQ(seen[i]->epsilon, 0.0f);
      EXPECT_EQ(seen[i]->datumId, SIMCONNECT_UNUSED);
    }
    ASSERT_EQ(c.definitions.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_EQ(c.definitions[i].id, sizes[i].first);
      EXPECT_EQ(c.definitions[i].variableSize, sizes[i].second == 0);
      // A variable definition has no single size to compare, so for 407 only the flag is checked.
      if (sizes[i].second) {
        EXPECT_EQ(c.definitions[i].fixedSize, sizes[i].second) << sizes[i].first;
      }
    }
    ASSERT_EQ(c.mappedEvents.size(), mapped.size());
    for (std::size_t i = 0; i < mapped.size(); ++i) {
      EXPECT_EQ(c.mappedEvents[i].eventId, mapped[i].first);
      EXPECT_EQ(c.mappedEvents[i].name, mapped[i].second);
    }
    ASSERT_EQ(c.groups.size(), 1u);
    EXPECT_EQ(c.groups[0].id, 301u);
    ASSERT_EQ(c.groups[0].events.size(), group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      EXPECT_EQ(c.groups[0].events[i].first, group[i]);
      EXPECT_TRUE(c.groups[0].events[i].second) << "maskable";
    }
    // The priority is optional in the record. Comparing with a filled optional also fails when the
    // priority packet never arrived.
    EXPECT_EQ(c.groups[0].priority, std::optional<DWORD>(1));
  });
}

TEST_F(SimConnectLayer, SimStateComesOnSubscriptionAndSecondAnswersPauseWithTheFlight) {
  registerAll();
  // Collects the states of the "Sim" events in the order of arrival. Other events share the
  // message type, so the event id has to be compared too.
  const auto simEvents = [](const std::vector<Received>& g) {
    std::vector<DWORD> states;
    for (const auto* r : gf_ofKind(g, SIMCONNECT_RECV_ID_EVENT))
      if (r->as<SIMCONNECT_RECV_EVENT>().uEventID == evt_sim) states.push_back(r->as<SIMCONNECT_RECV_EVENT>().dwData);
    return states;
  };
  // No frame has been run yet: the subscription by itself brings the current state, 1 for a
  // running flight.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [&](const auto& g) { return !simEvents(g).empty(); }));
  EXPECT_EQ(simEvents(got), std::vector<DWORD>{1});

  ASSERT_EQ(SimConnect_RequestDataOnSimObject(handle, req_user_on_ground, def_user_on_ground, SIMCONNECT_OBJECT_ID_USER,
                                              SIMCONNECT_PERIOD_SECOND),
            S_OK);
  // Makes sure that the request is in before frame 0, where the first answer is due. Arriving
  // later, it would shift the count of answers.
  session.sync(handle);
  const auto answers = [](const std::vector<Received>& g) { return gf_ofKind(g, SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(); };
  const auto frames = [](const std::vector<Received>& g) { return gf_ofKind(g, SIMCONNECT_RECV_ID_EVENT_FRAME).size(); };
  session.frames(150);  // 2.5 s: answers at 0, 1 and 2 s
  // Waits for the frame events and then counts answers. Messages arrive in the order sent, so with
  // the last frame event the answers of the frames before it are in got too.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [&](const auto& g) { return frames(g) == 150; }));
  EXPECT_EQ(answers(got), 3u);
  const auto& first = gf_ofKind(got, SIMCONNECT_RECV_ID_SIMOBJECT_DATA).front()->as<SIMCONNECT_RECV_SIMOBJECT_DATA>();
  EXPECT_EQ(first.dwRequestID, static_cast<DWORD>(req_user_on_ground));
  EXPECT_EQ(first.dwObjectID, USER_OBJECT_ID);
  // The definition has a single 8-byte integer, at offset 0. The value 1 means that the user's
  // aircraft is on the ground.
  EXPECT_EQ(gf_ofKind(got, SIMCONNECT_RECV_ID_SIMOBJECT_DATA).front()->value<std::int64_t>(0), 1);

  // Stops the flight without ending the connection. The "Sim" event reports 0, and the periodic
  // request stays in place but is not answered.
  session.world([](SimWorld& w) { w.setFlightRunning(false); });
  session.frames(180);  // 3 s without a flight: frames go on, answers stop
  // 150 frames from before plus 180 make 330. With the flight running, these three seconds would
  // have brought more answers.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [&](const auto& g) { return frames(g) == 330; }));
  EXPECT_EQ(answers(got), 3u);
  EXPECT_EQ(simEvents(got), (std::vector<DWORD>{1, 0}));

  session.world([](SimWorld& w) { w.setFlightRunning(true); });
  session.frames(60);
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [&](const auto& g) { return frames(g) == 390; }));
  // The request was not made again. It resumes with the flight, and the one second of 60 frames
  // adds one answer: 3 + 1 = 4.
  EXPECT_EQ(answers(got), 4u);
  EXPECT_EQ(simEvents(got), (std::vector<DWORD>{1, 0, 1}));
}

// Follows one creation through the three messages it causes: ObjectAdded, the answer to the nearby
// request and the assigned id. Each has to name the same object.
TEST_F(SimConnectLayer, CreationIsReportedByObjectAddedThenByANearbyAnswerWithTheTailNumber) {
  registerAll();
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(handle, "test a320 LUFTHANSA", "DLH4AB", gf_position(50.001, 8.5, 0, true),
                                              req_create_aircraft),
            S_OK);
  // Asked together with the creation: answered in the same frame, after ObjectAdded.
  ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(handle, req_nearby_aircraft, def_nearby_aircraft, 20 * 1852,
                                                  SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
            S_OK);
  // Both packets must be in before the one frame that follows, because the test expects that frame
  // to create the aircraft and to answer the request.
  session.sync(handle);
  session.frames();

  const auto objectOf = [](const Received& r) { return r.as<SIMCONNECT_RECV_SIMOBJECT_DATA>().dwObjectID; };
  // A request by type is answered with one message for each aircraft found, here two.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [](const auto& g) { return gf_ofKind(g, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE).size() == 2; }));
  DWORD added = 0;
  std::size_t addedAt = 0, answerAt = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].id() == SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE) {
      const auto& e = got[i].as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>();
      EXPECT_EQ(e.uEventID, static_cast<DWORD>(evt_object_added));
      EXPECT_EQ(e.eObjType, static_cast<DWORD>(SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT));
      added = e.dwData;
      addedAt = i;
    }
    // Counts an answer only once ObjectAdded has been seen, as added is 0 until then. If the
    // answer came first, answerAt would stay 0 and the assertion below would fail.
    if (got[i].id() == SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE && added && objectOf(got[i]) == added) answerAt = i;
  }
  ASSERT_GT(added, USER_OBJECT_ID) << "AI ids lie above the user's";
  ASSERT_GT(answerAt, addedAt);
  const Received& answer = got[answerAt];
  const auto& header = answer.as<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE>();
  EXPECT_EQ(header.dwRequestID, static_cast<DWORD>(req_nearby_aircraft));
  EXPECT_EQ(header.dwoutof, 2u);  // the user and the new aircraft
  // The size without the message header: two doubles, one 8-byte integer and the 32-byte tail
  // number make 56. The reads below use the offsets that follow from this order: 0, 8, 16 and 24.
  EXPECT_EQ(gf_simObjectDataSize(&header), DEF_NEARBY_AIRCRAFT_BYTES);
  EXPECT_DOUBLE_EQ(answer.value<double>(0), 7.25) << "above ground: the model's static CG height";
  EXPECT_DOUBLE_EQ(answer.value<double>(8), 364.0) << "ground altitude";
  EXPECT_EQ(answer.value<std::int64_t>(16), 1) << "on the ground";
  EXPECT_EQ(answer.text(24), "DLH4AB");

  // The assigned id is tied to the creation by its request id, the nearby answer only by the tail
  // number and the object id.
  const auto assigned = gf_ofKind(got, SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID);
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned.front()->as<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>().dwObjectID, added);
  EXPECT_EQ(assigned.front()->as<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>().dwRequestID, static_cast<DWORD>(req_create_aircraft));
}

// Builds its own session because the refused title has to be in the configuration before the
// simulator starts.
TEST(SimConnectRefusedCreation, IsAnsweredWithTheSendIdOfTheCreatingPacket) {
  WorldConfig config = gf_testConfig();
  // Makes the simulator refuse a title, so the loop below covers two causes: a title that is not
  // installed, and one refused by this setting.
  config.faults.refuseTitles = {A320_CONDOR};
  LoopbackSession session(config);
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, CLIENT_NAME, nullptr, 0, nullptr, 0), S_OK);
  registerSimConnect(h);
  std::vector<DWORD> sendIds;
  // The three creations share tail number and request id, so the send id is the one thing that
  // tells their answers apart.
  for (const char* title : {"Not Installed Livery", A320_CONDOR, A320_LUFTHANSA}) {
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, title, "X1", gf_position(50, 8.5, 0, true), req_create_aircraft), S_OK);
    DWORD id = 0;
    // Has to be read right after the creation, since the next call on this handle moves the number
    // on.
    ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &id), S_OK);
    sendIds.push_back(id);
  }
  std::vector<Received> got;
  // The refusals arrive before any frame has been run. The accepted creation shows only after the
  // frame below.
  ASSERT_TRUE(gf_dispatchUntil(h, got, [](const auto& g) { return gf_ofKind(g, SIMCONNECT_RECV_ID_EXCEPTION).size() >= 2; }));
  session.sync(h);
  session.frames();
  ASSERT_TRUE(gf_dispatchUntil(h, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE); }));
  const auto refused = gf_ofKind(got, SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(refused.size(), 2u);
  // The refusals come in the order of the creations, so they match the first two send ids. The
  // third id has no exception.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(refused[i]->as<SIMCONNECT_RECV_EXCEPTION>().dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED));
    EXPECT_EQ(refused[i]->as<SIMCONNECT_RECV_EXCEPTION>().dwSendID, sendIds[i]);
  }
  EXPECT_EQ(gf_ofKind(got, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u) << "only the installed title appears";
  SimConnect_Close(h);
}

// One aircraft goes through creation, release, a good and a short set-data, and removal. The world
// is checked while it exists and again after it has gone.
TEST_F(SimConnectLayer, SetDataMovesAReleasedObjectAndRemovalIsFollowedByObjectRemoved) {
  registerAll();
  const DWORD id = createAndAppear(B738_UTF16, "RYR12", gf_position(50.01, 8.5, 3000, false, 250, 90));
  ASSERT_GT(id, USER_OBJECT_ID);
  ASSERT_EQ(SimConnect_AIReleaseControl(handle, id, req_release_control), S_OK);
  // In the order of definition 402: latitude, longitude, pitch, bank, heading, altitude, vertical
  // speed, airspeed. The values differ from one another, so two swapped fields would show.
  const double position[8] = {50.02, 8.51, 0.05, -0.1, 1.5, 2500.0, -10.0, 180.0};
  ASSERT_EQ(SimConnect_SetDataOnSimObject(handle, def_ai_position, id, SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0,
                                          DEF_AI_POSITION_BYTES, position),
            S_OK);
  // One double short: refused by size.
  ASSERT_EQ(SimConnect_SetDataOnSimObject(handle, def_ai_position, id, 0, 0, DEF_AI_POSITION_BYTES - 8, position), S_OK);
  // The short block has 56 bytes instead of 64. The call still returns S_OK, so the send id is
  // kept to find the refusal later.
  const DWORD shortSendId = lastSendId();
  session.sync(handle);
  session.frames(60);  // released: the simulator does not move it on
  session.world([&](const SimWorld& w) {
    const SimObject* o = w.object(id);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->simControlled);
    // One second of flight at 180 knots would cover 0.05 nautical miles, and -10 feet per second
    // would take off 10 feet. Both are far beyond these tolerances, so they prove that nothing
    // moved the object after the set-data.
    EXPECT_NEAR(o->latDeg, 50.02, 1e-12);
    EXPECT_NEAR(o->lonDeg, 8.51, 1e-12);
    EXPECT_NEAR(o->pitchRad, 0.05, 1e-12);
    EXPECT_NEAR(o->bankRad, -0.1, 1e-12);
    EXPECT_NEAR(o->headingRad, 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(o->altFt, 2500.0);
    EXPECT_DOUBLE_EQ(o->verticalSpeedFps, -10.0);
    EXPECT_DOUBLE_EQ(o->airspeedKt, 180.0);
    EXPECT_EQ(o->title, B738_UTF16);
  });
  ASSERT_TRUE(dispatchUntilException(shortSendId));
  // The pointer needs no null check, because the assertion before it has just found this exception
  // in got.
  EXPECT_EQ(exceptionFor(shortSendId)->dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE));

  ASSERT_EQ(SimConnect_AIRemoveObject(handle, id, req_remove_aircraft), S_OK);
  session.sync(handle);
  session.frames();
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [&](const auto& g) {
    for (const auto* r : gf_ofKind(g, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE)) {
      // The lambda is generic, so the type of r depends on its parameter and the call to as needs
      // the word template.
      const auto& e = r->template as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>();
      // Additions and removals share one message type, and the creation's own addition is already
      // among the messages, so the event id and the object are both compared.
      if (e.uEventID == evt_object_removed && e.dwData == id) return true;
    }
    return false;
  }));
  session.world([&](const SimWorld& w) { EXPECT_EQ(w.object(id), nullptr); });
}

TEST_F(SimConnectLayer, FlightPlanIsLoadedFromThePathOrRefused) {
  registerAll();
  const DWORD id = createAndAppear(A320_LUFTHANSA, "DLH400", gf_position(50.01, 8.5, 0, true));
  ASSERT_GT(id, USER_OBJECT_ID);
  const auto planFolder = session.dir() / "orig_dest";
  // The program's plan form, the stray quote after the document's start tag included.
  writeFile(planFolder / fmt::format("{}.pln", id),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document Type=\"AceXML\" version=\"4,3\">\"\n"
            "<FlightPlan.FlightPlan>\n<FPType>IFR</FPType>\n<DepartureID>EDDF</DepartureID>\n"
            "<DestinationID>KJFK</DestinationID>\n</FlightPlan.FlightPlan>\n</SimBase.Document>\n");
  // Neither element is closed, so the file exists but cannot be read as a plan.
  writeFile(planFolder / "broken.pln", "<SimBase.Document><FlightPlan.FlightPlan>");
  ASSERT_EQ(SimConnect_AISetAircraftFlightPlan(handle, id, (planFolder / fmt::format("{}.pln", id)).c_str(), req_flight_plan), S_OK);
  // Kept before the loop sends more packets, for the check that this call was not refused.
  const DWORD goodSendId = lastSendId();
  std::vector<DWORD> refused;
  // A file that does not exist and one that cannot be parsed are refused with the same exception.
  for (const auto& path : {planFolder / "missing.pln", planFolder / "broken.pln"}) {
    ASSERT_EQ(SimConnect_AISetAircraftFlightPlan(handle, id, path.c_str(), req_flight_plan), S_OK);
    refused.push_back(lastSendId());
  }
  for (const DWORD sendId : refused) {
    ASSERT_TRUE(dispatchUntilException(sendId));
    EXPECT_EQ(exceptionFor(sendId)->dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED));
  }
  // Says something only because it stands after the loop: the two later calls have been answered
  // by now, so a refusal of this earlier one would have arrived before theirs.
  EXPECT_EQ(exceptionFor(goodSendId), nullptr);
  session.world([&](const SimWorld& w) {
    const SimObject* o = w.object(id);
    // The lines below follow both pointers, so a missing object or plan has to end the checks
    // here.
    ASSERT_TRUE(o && o->flightPlan);
    EXPECT_EQ(o->flightPlan->type, "IFR");
    EXPECT_EQ(o->flightPlan->departure, "EDDF");
    EXPECT_EQ(o->flightPlan->destination, "KJFK");
  });
}

TEST_F(SimConnectLayer, CallsFromInsideTheCallbackReachTheSimulatorInOrder) {
  registerAll();
  const DWORD id = createAndAppear(A320_LUFTHANSA, "DLH500", gf_position(50.01, 8.5, 0, true));
  ASSERT_GT(id, USER_OBJECT_ID);
  // As the frame flush does: on each Frame event, events for the object.
  struct Context {
    HANDLE h;
    DWORD object;
    int frames = 0;
  } context{handle, id};
  // The library takes a plain function pointer, which a lambda without captures converts to.
  // Handle, object and counter therefore travel through the void pointer.
  const auto onFrame = [](SIMCONNECT_RECV* m, DWORD, void* c) {
    auto& ctx = *static_cast<Context*>(c);
    if (m->dwID != SIMCONNECT_RECV_ID_EVENT_FRAME) return;
    ++ctx.frames;
    // The light's value alternates 1, 0, 1, 0, 1 over the five frames, so it ends switched on. The
    // flaps go from 1000 to 5000.
    SimConnect_TransmitClientEvent(ctx.h, ctx.object, gf_clientEventId(SimClientEvent::NAV_LIGHTS_SET), ctx.frames % 2, group_ai, 0);
    SimConnect_TransmitClientEvent(ctx.h, ctx.object, gf_clientEventId(SimClientEvent::FLAPS_SET), static_cast<DWORD>(ctx.frames * 1000), group_ai, 0);
  };
  // The frame that brought the object in has sent its Frame event already.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_EVENT_FRAME); }));
  // The counter in context starts at 0 after the earlier Frame event has gone into got. Left
  // undispatched, that event would be counted here as a sixth.
  session.frames(5);
  // Bounds the loop, so that a Frame event that never comes fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (context.frames < 5 && std::chrono::steady_clock::now() < deadline) SimConnect_CallDispatch(handle, onFrame, &context);
  ASSERT_EQ(context.frames, 5);
  // The last events were sent from inside the callback, and the world may be read only after they
  // have arrived.
  session.sync(handle);
  session.world([&](const SimWorld& w) {
    const SimObject* o = w.object(id);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->events.size(), 10u);
    // Two events for each of five frames make ten, lights first: even places hold NAV_LIGHTS_SET,
    // odd ones FLAPS_SET.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(o->events[i].name, i % 2 ? "FLAPS_SET" : "NAV_LIGHTS_SET");
    EXPECT_EQ(o->events.back().data, 5000u);
    EXPECT_EQ(o->lights & LIGHT_NAV, LIGHT_NAV);
    // 16383 is the full range of FLAPS_SET, so the last value, 5000, is about 30.5 percent.
    EXPECT_NEAR(o->flapsPercent, 5000.0 / 16383 * 100, 1e-9);
  });
}

// Every call after the end of a connection, each returning its result.
std::vector<std::pair<const char*, std::function<HRESULT(HANDLE)>>> lf_everyCall() {
  // Captured by value below, since the returned functions are called after this array has gone.
  const double block[8] = {};
  // The results say only whether a call could be sent. Object 100 need not exist: a refusal by the
  // simulator would come as an exception message, not as the return value.
  return {
      {"CallDispatch",
       [](HANDLE h) {
         // Messages taken by this call land here and not in the test's got. A test must not wait
         // for a message that this list may have swallowed.
         static std::vector<Received> ignored;
         return SimConnect_CallDispatch(h, gf_collect, &ignored);
       }},
      {"GetLastSentPacketID", [](HANDLE h) { DWORD id = 0; return SimConnect_GetLastSentPacketID(h, &id); }},
      {"SubscribeToSystemEvent", [](HANDLE h) { return SimConnect_SubscribeToSystemEvent(h, evt_frame, "Frame"); }},
      {"AddToDataDefinition", [](HANDLE h) { return SimConnect_AddToDataDefinition(h, 499, "Plane Altitude", "feet"); }},
      {"MapClientEventToSimEvent", [](HANDLE h) { return SimConnect_MapClientEventToSimEvent(h, 299, "GEAR_SET"); }},
      {"AddClientEventToNotificationGroup", [](HANDLE h) { return SimConnect_AddClientEventToNotificationGroup(h, group_ai, gf_clientEventId(SimClientEvent::GEAR_SET), true); }},
      {"SetNotificationGroupPriority", [](HANDLE h) { return SimConnect_SetNotificationGroupPriority(h, group_ai, 1); }},
      {"RequestDataOnSimObject", [](HANDLE h) { return SimConnect_RequestDataOnSimObject(h, req_user_position, def_user_aircraft, 0, SIMCONNECT_PERIOD_ONCE); }},
      {"RequestDataOnSimObjectType", [](HANDLE h) { return SimConnect_RequestDataOnSimObjectType(h, req_nearby_aircraft, def_nearby_aircraft, 1000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT); }},
      {"SetDataOnSimObject", [block](HANDLE h) { return SimConnect_SetDataOnSimObject(h, def_ai_position, 100, 0, 0, 64, block); }},
      {"TransmitClientEvent", [](HANDLE h) { return SimConnect_TransmitClientEvent(h, 100, gf_clientEventId(SimClientEvent::GEAR_SET), 1, group_ai, 0); }},
      {"AICreateNonATCAircraft", [](HANDLE h) { return SimConnect_AICreateNonATCAircraft(h, A320_CONDOR, "X", gf_position(50, 8.5, 0, true), req_create_aircraft); }},
      {"AIReleaseControl", [](HANDLE h) { return SimConnect_AIReleaseControl(h, 100, req_release_control); }},
      {"AIRemoveObject", [](HANDLE h) { return SimConnect_AIRemoveObject(h, 100, req_remove_aircraft); }},
      {"AISetAircraftFlightPlan", [](HANDLE h) { return SimConnect_AISetAircraftFlightPlan(h, 100, "x.pln", req_flight_plan); }},
  };
}

TEST_F(SimConnectLayer, AfterQuitEveryCallFails) {
  registerAll();
  // The control run: the same calls succeed on the live connection, so the failures below come
  // from its end. It runs before quit(), so it cannot take the QUIT message away from got.
  for (const auto& [name, call] : lf_everyCall()) EXPECT_GE(call(handle), 0) << name << " before QUIT";
  session.world([](SimWorld& w) { w.quit(); });
  // The client learns of the end by dispatching QUIT, so the failing calls are tried only after it
  // has arrived.
  ASSERT_TRUE(gf_dispatchUntil(handle, got, [](const auto& g) { return gf_hasKind(g, SIMCONNECT_RECV_ID_QUIT); }));
  for (const auto& [name, call] : lf_everyCall()) EXPECT_LT(call(handle), 0) << name << " after QUIT";
  EXPECT_EQ(SimConnect_Close(handle), S_OK) << "closing releases the handle";
  // The old value of the handle is used on purpose: calls on a closed handle have to return a
  // failure.
  for (const auto& [name, call] : lf_everyCall()) EXPECT_LT(call(handle), 0) << name << " after Close";
  EXPECT_LT(SimConnect_Close(handle), 0) << "a closed handle is unknown";
  // Keeps TearDown from closing the handle again.
  handle = nullptr;
}

TEST_F(SimConnectLayer, AfterALostConnectionEveryCallFails) {
  registerAll();
  session.stopServer();
  // The loss shows at the next dispatch (or the next send).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls until a dispatch reports the loss, with a short sleep between tries. If the deadline
  // passes first, the calls below show it by succeeding.
  while (SimConnect_CallDispatch(handle, gf_collect, &got) >= 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (const auto& [name, call] : lf_everyCall()) EXPECT_LT(call(handle), 0) << name;
  // QUIT is the simulator's orderly goodbye. A connection that merely breaks must not produce one,
  // so a program can tell the two apart.
  EXPECT_FALSE(gf_hasKind(got, SIMCONNECT_RECV_ID_QUIT));
}

}  // namespace
}  // namespace qhv::test
