// The simulator stand-in's world driven in-process with a manual frame clock:
// background AI, by-type radius, data layouts, set-data sizes, client events,
// the simulator's own movement, faults, refusals, several clients and the
// trace.
#include "standin_fixture.h"

#include "aircraft/simconnect_ids.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

namespace qhv::test {
namespace {

// Drives a SimWorld in-process: a test builds it from a configuration and three installed titles,
// connects WorldClients and moves time on by calling runFrame. A packet goes straight into the
// world, and the replies gather in the client until take() empties them. Refusals are matched to
// their call by send id. The tests run a frame before they look for a created object or a data
// answer, while set-data, client events and a disconnect show their effect without one. Checks
// read either the decoded messages, the world's own objects or the JSON lines of its trace.
InstalledAircraft lf_installed() {
  InstalledAircraft installed;
  for (const char* title : {A320_LUFTHANSA, A320_CONDOR, B738_UTF16}) {
    InstalledModel model;
    model.title = title;
    // The B738 title gets this model too; the tests here choose an aircraft by its title.
    model.atcModel = "A320";
    installed.add(model);
  }
  return installed;
}

// Returns the code of the first exception that carries this send id. NONE means that no exception
// in got belongs to the call, so cases that expect success can share the comparison with those
// that expect a refusal.
DWORD lf_exceptionOf(const std::vector<Received>& got, DWORD sendId) {
  for (const auto* r : gf_ofKind(got, SIMCONNECT_RECV_ID_EXCEPTION))
    if (r->as<SIMCONNECT_RECV_EXCEPTION>().dwSendID == sendId) return r->as<SIMCONNECT_RECV_EXCEPTION>().dwException;
  return SIMCONNECT_EXCEPTION_NONE;
}

// An aircraft without an altitude stands on the ground. The test is whether a value was given, not
// what it is: an explicit altitude of 0 would make it airborne.
BackgroundAircraftConfig lf_background(const char* atcId, double lat, double lon, std::optional<double> altFt = {}) {
  BackgroundAircraftConfig b;
  b.title = "Background";
  b.atcId = atcId;
  b.latDeg = lat;
  b.lonDeg = lon;
  b.altFt = altFt;
  b.onGround = !altFt;
  return b;
}

// The id is the client's own number for the event and comes back as uEventID in its messages; the
// return value is the send id of the call.
DWORD lf_subscribe(WorldClient& c, DWORD id, const char* name) { return c.send(SubscribeToSystemEventPacket{id, name}); }

TEST(SimWorldBackground, DefaultSessionHasHighUnnamedAndStarredAircraftAboveTheUsersId) {
  WorldConfig config = gf_testConfig();
  // An empty optional makes the world bring its own default traffic. The test configuration holds
  // an empty list instead, which means no traffic at all.
  config.backgroundAi.reset();
  SimWorld world(config, lf_installed());
  int high = 0, unnamed = 0, starred = 0, background = 0;
  for (const SimObject* o : world.objects()) {
    if (o->origin != ObjectOrigin::background) continue;
    ++background;
    EXPECT_GT(o->id, world.user().id);
    // The comparison adds 0 or 1. Height is taken above the ground, so with the ground at 364 ft
    // an aircraft counts as high from just over 2864 ft.
    high += o->altFt - config.groundElevationFt > 2500;
    unnamed += o->atcId.empty();
    // The empty check must come first, since back() on an empty string is undefined.
    starred += !o->atcId.empty() && o->atcId.back() == '*';
  }
  EXPECT_GE(background, 3);
  EXPECT_GE(high, 1);
  EXPECT_GE(unnamed, 1);
  EXPECT_GE(starred, 1);
}

// Checks both ends of the radius range: 0 still answers the user aircraft itself, 200000 m is
// accepted and 200001 m is refused without any answer.
TEST(SimWorldByType, AnswersTheAircraftWithinTheRadiusAroundTheUser) {
  WorldConfig config = gf_testConfig();
  // About 1.1 km, 11 km and 111 km north of the user.
  config.backgroundAi = std::vector{lf_background("NEAR", 50.01, 8.5), lf_background("MID", 50.1, 8.5, 5000),
                                    lf_background("FAR", 51.0, 8.5, 30000)};
  SimWorld world(config, lf_installed());
  WorldClient client(world);
  client.define(def_nearby_aircraft, "ATC ID", "", SIMCONNECT_DATATYPE_STRING32);
  // Drops whatever arrived while the client opened and defined its data, so the first case sees
  // its own replies alone.
  client.take();
  const struct {
    DWORD radiusM;
    std::vector<std::string> atcIds;  // the user first, then by id
    DWORD exception;
  } cases[] = {
      {0, {"N737SI"}, SIMCONNECT_EXCEPTION_NONE},
      {2000, {"N737SI", "NEAR"}, SIMCONNECT_EXCEPTION_NONE},
      {20000, {"N737SI", "NEAR", "MID"}, SIMCONNECT_EXCEPTION_NONE},
      {200000, {"N737SI", "NEAR", "MID", "FAR"}, SIMCONNECT_EXCEPTION_NONE},
      {200001, {}, SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radiusM);
    const DWORD sendId = client.send(RequestDataOnSimObjectTypePacket{req_nearby_aircraft, def_nearby_aircraft, c.radiusM,
                                                                      SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT});
    // The request is answered in a frame, so one has to run between the send and the take.
    world.runFrame(FRAME_S);
    const auto got = client.take();
    EXPECT_EQ(lf_exceptionOf(got, sendId), c.exception);
    std::vector<std::string> atcIds;
    for (const auto* r : gf_ofKind(got, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE)) {
      atcIds.push_back(r->text(0));
      // Each answer carries the total number of answers to its request, not its own position. For
      // the refused radius there are no messages and this check does not run.
      EXPECT_EQ(r->as<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE>().dwoutof, c.atcIds.size());
    }
    // Comparing whole lists also checks the order: NEAR, MID and FAR were configured in that order
    // and come back so, behind the user.
    EXPECT_EQ(atcIds, c.atcIds);
  }
}

// The offsets read below follow from the order of the define calls: values are packed without
// gaps, 8 bytes each. Adding, dropping or moving a datum shifts those after it, and the offsets
// must change with it.
TEST(SimWorldData, UserSampleHasThePackedLayoutOfTheProgramsDefinition) {
  WorldConfig config = gf_testConfig();
  config.user.headingDeg = 90;
  config.user.groundSpeedKt = 0;
  config.user.lights = LIGHT_NAV | LIGHT_BEACON;
  SimWorld world(config, lf_installed());
  WorldClient client(world);
  // The eight doubles fill bytes 0 to 63: latitude at 0, longitude at 8, pitch at 16, bank at 24,
  // heading at 32, altitude at 40, height above ground at 48 and ground velocity at 56.
  const std::pair<const char*, const char*> f64[] = {
      {"Plane Latitude", "degree"}, {"Plane Longitude", "degree"}, {"Plane Pitch degrees", "radians"},
      {"Plane Bank degrees", "radians"}, {"Plane Heading degrees true", "radians"}, {"Plane Altitude", "feet"},
      {"Plane Alt Above Ground", "feet"}, {"Ground Velocity", "knots"}};
  for (const auto& [name, unit] : f64) client.define(def_user_aircraft, name, unit);
  // The four 64-bit integers follow the doubles: time of day at 64, day of year at 72, year at 80
  // and lights at 88, which ends the sample at byte 96.
  client.define(def_user_aircraft, "ZULU TIME", "Seconds", SIMCONNECT_DATATYPE_INT64);
  client.define(def_user_aircraft, "ZULU DAY OF YEAR", "Number", SIMCONNECT_DATATYPE_INT64);
  client.define(def_user_aircraft, "ZULU YEAR", "Number", SIMCONNECT_DATATYPE_INT64);
  client.define(def_user_aircraft, "LIGHT STATES", "Mask", SIMCONNECT_DATATYPE_INT64);
  client.define(def_user_title, "TITLE", "", SIMCONNECT_DATATYPE_STRINGV);
  client.send(RequestDataOnSimObjectPacket{req_user_position, def_user_aircraft, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE});
  client.send(RequestDataOnSimObjectPacket{req_user_title, def_user_title, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE});
  world.runFrame(FRAME_S);
  const auto got = client.take();
  EXPECT_TRUE(gf_ofKind(got, SIMCONNECT_RECV_ID_EXCEPTION).empty());
  const auto answers = gf_ofKind(got, SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
  // Both requests are answered in the one frame, and the code below relies on their order: the
  // position sample first, then the title. ASSERT stops the test before a missing answer is
  // indexed.
  ASSERT_EQ(answers.size(), 2u);
  const Received& sample = *answers[0];
  ASSERT_EQ(gf_simObjectDataSize(&sample.as<SIMCONNECT_RECV_SIMOBJECT_DATA>()), DEF_USER_AIRCRAFT_BYTES);
  EXPECT_EQ(sample.as<SIMCONNECT_RECV_SIMOBJECT_DATA>().dwObjectID, USER_OBJECT_ID);
  // The count is of data, not bytes: eight doubles and four integers.
  EXPECT_EQ(sample.as<SIMCONNECT_RECV_SIMOBJECT_DATA>().dwDefineCount, 12u);
  EXPECT_NEAR(sample.value<double>(0), 50.0, 1e-12);
  EXPECT_NEAR(sample.value<double>(8), 8.5, 1e-12);
  // The configuration gives the heading in degrees but the definition asks for radians, so 90
  // comes back as pi / 2.
  EXPECT_NEAR(sample.value<double>(32), std::numbers::pi / 2, 1e-12);
  // A parked aircraft's altitude is that of its reference point: the 364 ft of ground plus the
  // static CG height. Its height above ground is therefore the CG height and not 0.
  EXPECT_DOUBLE_EQ(sample.value<double>(40), 364 + config.user.staticCgHeightFt);
  EXPECT_DOUBLE_EQ(sample.value<double>(48), config.user.staticCgHeightFt);
  // 2024-02-29 00:00:00 plus one frame.
  EXPECT_EQ(sample.value<std::int64_t>(64), 0);
  // 29 February is day 31 + 29 = 60, so the day of the year counts from 1. The frame's sixtieth of
  // a second is cut off in the whole seconds above.
  EXPECT_EQ(sample.value<std::int64_t>(72), 60);
  EXPECT_EQ(sample.value<std::int64_t>(80), 2024);
  EXPECT_EQ(sample.value<std::int64_t>(88), LIGHT_NAV | LIGHT_BEACON);

  const Received& title = *answers[1];
  EXPECT_EQ(title.text(0), config.user.title);
  EXPECT_EQ(gf_simObjectDataSize(&title.as<SIMCONNECT_RECV_SIMOBJECT_DATA>()), config.user.title.size() + 1)
      << "STRINGV: the text and its NUL";
}

// A stored value beyond an integer datum's range is held at its limits, as
// the simulator's own conversion does.
TEST(SimWorldData, IntegerDataHoldStoredValuesAtTheirLimits) {
  constexpr auto MIN64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX64 = std::numeric_limits<std::int64_t>::max();
  constexpr auto MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto MAX32 = std::numeric_limits<std::int32_t>::max();
  // The rows cover both limits and the rounding. 3e9 fits 64 bits but exceeds the 32-bit maximum
  // of 2147483647, so just the narrow result is held. 9.3e18 lies above the 64-bit maximum of
  // about 9.22e18, while -9223372036854775808 is the minimum itself. NaN gives 0, and -2.7 is cut
  // toward zero to -2.
  const struct {
    double value;
    std::int64_t int64;
    std::int32_t int32;
  } cases[] = {
      {-1e270, MIN64, MIN32},
      {1e270, MAX64, MAX32},
      {std::numeric_limits<double>::infinity(), MAX64, MAX32},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {-2.7, -2, -2},
      {3e9, 3000000000, MAX32},
      {-3e9, -3000000000, MIN32},
      {9.3e18, MAX64, MAX32},
      {-9223372036854775808.0, MIN64, MIN32},
  };
  for (const auto& c : cases) {
    // A plain cast of a double outside the target's range is undefined in C++, so the limits have
    // to be applied before the conversion.
    EXPECT_EQ(gf_saturatedInteger<std::int64_t>(c.value), c.int64) << c.value;
    EXPECT_EQ(gf_saturatedInteger<std::int32_t>(c.value), c.int32) << c.value;
  }
}

// A set-data call has to name a known definition and object, with one element whose unit size and
// data both match the definition. The levers are three doubles, so that size is 24 bytes.
TEST(SimWorldData, SetDataSizesAreChecked) {
  SimWorld world(gf_testConfig(), lf_installed());
  WorldClient client(world);
  client.define(def_levers, "SPOILERS HANDLE POSITION", "percent");
  client.define(def_levers, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent");
  client.define(def_levers, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent");
  client.define(def_user_title, "TITLE", "", SIMCONNECT_DATATYPE_STRINGV);
  client.create(A320_CONDOR, "CFG1", gf_position(50.001, 8.5, 0, true));
  // The created aircraft appears in this frame; before it the lookup by ATC id would return null.
  world.runFrame(FRAME_S);
  const DWORD id = world.findByAtcId("CFG1")->id;
  const double levers[3] = {10, 55, 65};
  // Gives a view of the first size bytes of the levers without copying them, so the array must
  // outlive the sends. No case asks for more than its 24 bytes.
  const auto bytes = [&](std::size_t size) { return std::span(reinterpret_cast<const std::byte*>(levers), size); };
  // Two elements of 12 bytes are refused although they add up to the right 24. A definition with a
  // text of variable size is refused as well, since it has no fixed size to check against.
  const struct {
    const char* what;
    SetDataOnSimObjectPacket packet;
    DWORD exception;
  } cases[] = {
      {"one element of 24 bytes", {def_levers, id, 0, 1, 24, bytes(24)}, SIMCONNECT_EXCEPTION_NONE},
      {"16 bytes", {def_levers, id, 0, 1, 16, bytes(16)}, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE},
      {"two elements", {def_levers, id, 0, 2, 12, bytes(24)}, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE},
      {"unit size and data differ", {def_levers, id, 0, 1, 24, bytes(16)}, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE},
      {"a text of variable size", {def_user_title, id, 0, 1, 8, bytes(8)}, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE},
      {"an unknown definition", {499, id, 0, 1, 24, bytes(24)}, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID},
      {"an unknown object", {def_levers, 9999, 0, 1, 24, bytes(24)}, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID},
  };
  for (const auto& c : cases) {
    const DWORD sendId = client.send(c.packet);
    // The reply is taken right after the send with no frame between, so the refusal has to come
    // from the call itself.
    EXPECT_EQ(lf_exceptionOf(client.take(), sendId), c.exception) << c.what;
  }
  const SimObject& o = *world.object(id);
  // The three doubles land in the order of definition: the spoilers first, then levers 1 and 2,
  // which the object keeps at indexes 0 and 1.
  EXPECT_DOUBLE_EQ(o.spoilersPercent, 10);
  EXPECT_DOUBLE_EQ(o.throttlePercent[0], 55);
  EXPECT_DOUBLE_EQ(o.throttlePercent[1], 65);
}

TEST(SimWorldEvents, ClientEventsActOnTheirObjectAndAreRecordedThere) {
  SimWorld world(gf_testConfig(), lf_installed());
  WorldClient client(world);
  // An event id means nothing to the world until the client maps it to a name. FLAPS_SET is left
  // out on purpose, to be refused further down.
  for (const auto& [id, name] : std::vector<std::pair<DWORD, const char*>>{
           {gf_clientEventId(SimClientEvent::NAV_LIGHTS_SET), "NAV_LIGHTS_SET"}, {gf_clientEventId(SimClientEvent::ALL_LIGHTS_TOGGLE), "ALL_LIGHTS_TOGGLE"}, {gf_clientEventId(SimClientEvent::THROTTLE_SET), "THROTTLE_SET"},
           {gf_clientEventId(SimClientEvent::GEAR_SET), "GEAR_SET"}, {gf_clientEventId(SimClientEvent::ENGINE_AUTO_START), "ENGINE_AUTO_START"}})
    client.send(MapClientEventToSimEventPacket{id, name});
  client.create(A320_CONDOR, "EVT1", gf_position(50.001, 8.5, 0, true));
  client.create(A320_CONDOR, "EVT2", gf_position(50.002, 8.5, 0, true));
  world.runFrame(FRAME_S);
  const DWORD one = world.findByAtcId("EVT1")->id, two = world.findByAtcId("EVT2")->id;
  client.send(TransmitClientEventPacket{one, gf_clientEventId(SimClientEvent::NAV_LIGHTS_SET), 1, group_ai, 0});
  client.send(TransmitClientEventPacket{one, gf_clientEventId(SimClientEvent::ENGINE_AUTO_START), 0, group_ai, 0});
  // Integer division gives 8191, which is 49.997 percent of 16383; the check on the throttle
  // allows 0.01 for that.
  client.send(TransmitClientEventPacket{one, gf_clientEventId(SimClientEvent::THROTTLE_SET), 16383 / 2, group_ai, 0});
  client.send(TransmitClientEventPacket{one, gf_clientEventId(SimClientEvent::GEAR_SET), 0, group_ai, 0});
  client.send(TransmitClientEventPacket{two, gf_clientEventId(SimClientEvent::ALL_LIGHTS_TOGGLE), 0, group_ai, 0});
  // The object exists but this client has not mapped the event; the next call is the reverse, a
  // mapped event for an object that does not exist. Both give UNRECOGNIZED_ID, so the send ids are
  // kept to tell them apart.
  const DWORD unmapped = client.send(TransmitClientEventPacket{one, gf_clientEventId(SimClientEvent::FLAPS_SET), 1, group_ai, 0});
  const DWORD noObject = client.send(TransmitClientEventPacket{4242, gf_clientEventId(SimClientEvent::GEAR_SET), 1, group_ai, 0});
  const auto got = client.take();
  EXPECT_EQ(lf_exceptionOf(got, unmapped), static_cast<DWORD>(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));
  EXPECT_EQ(lf_exceptionOf(got, noObject), static_cast<DWORD>(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));

  const SimObject& a = *world.object(one);
  // Four of the five events sent to this aircraft are recorded, in the order sent; the refused
  // FLAPS_SET leaves no entry. The indexes below depend on that order.
  ASSERT_EQ(a.events.size(), 4u);
  EXPECT_EQ(a.events[0].name, "NAV_LIGHTS_SET");
  EXPECT_EQ(a.events[2].data, 16383u / 2);
  EXPECT_EQ(a.events[3].groupId, static_cast<DWORD>(group_ai));
  // Equality, not a bit test: the toggle sent to the other aircraft must not have switched on more
  // lights here.
  EXPECT_EQ(a.lights, LIGHT_NAV);
  EXPECT_TRUE(a.enginesRunning);
  // THROTTLE_SET names no engine, and index 1 shows that it reaches the second one too.
  EXPECT_NEAR(a.throttlePercent[1], 50.0, 0.01);
  EXPECT_FALSE(a.gearDown);
  const SimObject& b = *world.object(two);
  ASSERT_EQ(b.events.size(), 1u);
  EXPECT_EQ(b.lights, LIGHT_ALL);
}

TEST(SimWorldMovement, ReleaseAndFreezeStopTheSimulatorsOwnMovement) {
  SimWorld world(gf_testConfig(), lf_installed());
  WorldClient client(world);
  client.send(MapClientEventToSimEventPacket{gf_clientEventId(SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET), "FREEZE_LATITUDE_LONGITUDE_SET"});
  // The three fly alike, north at 240 kt from the same point, so a difference at the end comes
  // from the release or the freeze alone.
  for (const char* tail : {"FREE", "RELEASED", "FROZEN"}) client.create(A320_CONDOR, tail, gf_position(50.1, 8.5, 5000, false, 240, 0));
  client.create(A320_CONDOR, "PARKED", gf_position(50.01, 8.5, 0, true, 0, 0));
  world.runFrame(FRAME_S);
  client.send(AIReleaseControlPacket{world.findByAtcId("RELEASED")->id, req_release_control});
  // The data value 1 turns the freeze on. The event had to be mapped first, like any other client
  // event.
  client.send(TransmitClientEventPacket{world.findByAtcId("FROZEN")->id, gf_clientEventId(SimClientEvent::FREEZE_LATITUDE_LONGITUDE_SET), 1, group_ai, 0});
  const DWORD userRelease = client.send(AIReleaseControlPacket{USER_OBJECT_ID, req_release_control});
  // The user aircraft cannot be released: it is known, so the refusal names the wrong kind of
  // object rather than an unrecognized id.
  EXPECT_EQ(lf_exceptionOf(client.take(), userRelease), static_cast<DWORD>(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE));
  for (int i = 0; i < 60; ++i) world.runFrame(1.0);  // a minute at 240 kt: 4 nm north
  // One nautical mile north is a sixtieth of a degree of latitude, so 4 nm add about 0.0667
  // degrees to 50.1.
  EXPECT_NEAR(world.findByAtcId("FREE")->latDeg, 50.1 + 4.0 / 60, 1e-3);
  // The exact comparison holds because an aircraft does not move in the frame that creates it.
  // Released and frozen aircraft had still flown no distance when their calls arrived.
  EXPECT_DOUBLE_EQ(world.findByAtcId("RELEASED")->latDeg, 50.1);
  EXPECT_DOUBLE_EQ(world.findByAtcId("FROZEN")->latDeg, 50.1);
  EXPECT_DOUBLE_EQ(world.findByAtcId("PARKED")->latDeg, 50.01);
  // It was created with altitude 0 but on the ground, so the world places it at ground elevation
  // plus the default CG height.
  EXPECT_DOUBLE_EQ(world.findByAtcId("PARKED")->altFt, 364 + DEFAULT_STATIC_CG_HEIGHT_FT);
  EXPECT_TRUE(world.findByAtcId("PARKED")->onGround);
}

// A lost creation is accepted without an exception and then yields neither an object nor an added
// event. The two causes are tested together: the count takes the first creation, the title list
// the second, and the third gets through.
TEST(SimWorldFaults, LostCreationsNeverAppearAndQuitComesAfterItsSeconds) {
  WorldConfig config = gf_testConfig();
  config.faults.loseTitles = {B738_UTF16};
  config.faults.loseCount = 1;
  config.faults.quitAfterS = 2;
  SimWorld world(config, lf_installed());
  WorldClient client(world);
  lf_subscribe(client, evt_object_added, "ObjectAdded");
  lf_subscribe(client, evt_frame, "Frame");
  client.create(A320_CONDOR, "LOST1", gf_position(50, 8.5, 0, true));  // the first accepted: lost by count
  client.create(B738_UTF16, "LOST2", gf_position(50, 8.5, 0, true));   // lost by title
  client.create(A320_CONDOR, "SEEN", gf_position(50, 8.5, 0, true));
  // 150 frames are 2.5 s, enough to pass the quit at 2 s and to show that frame events stop there.
  for (int i = 0; i < 150; ++i) world.runFrame(FRAME_S);
  const auto got = client.take();
  EXPECT_TRUE(gf_ofKind(got, SIMCONNECT_RECV_ID_EXCEPTION).empty()) << "lost creations are not refused";
  // The one added event belongs to SEEN; a client has nothing else to tell it that the other two
  // were lost.
  ASSERT_EQ(gf_ofKind(got, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u);
  EXPECT_NE(world.findByAtcId("SEEN"), nullptr);
  EXPECT_EQ(world.findByAtcId("LOST1"), nullptr);
  EXPECT_EQ(world.findByAtcId("LOST2"), nullptr);
  EXPECT_TRUE(world.quitRequested());
  EXPECT_EQ(gf_ofKind(got, SIMCONNECT_RECV_ID_QUIT).size(), 1u);
  // Two seconds hold 120 frames. The margin of 1.5 allows for rounding at the quit, yet is far
  // from the 150 events that a world running on would send.
  EXPECT_NEAR(static_cast<double>(gf_ofKind(got, SIMCONNECT_RECV_ID_EVENT_FRAME).size()), 2.0 / FRAME_S, 1.5)
      << "frames end with the quit";
}

TEST(SimWorldRefusals, UnknownNamesAndWrongObjectsAreRefusedWithTheirSendId) {
  WorldConfig config = gf_testConfig();
  config.backgroundAi = std::vector{lf_background("BG1", 50.01, 8.5)};
  SimWorld world(config, lf_installed());
  WorldClient client(world);
  // Background aircraft exist as soon as the world is built, so this lookup needs no frame.
  const DWORD background = world.findByAtcId("BG1")->id;
  // The packet field can hold any kind of client packet, so one loop serves them all. The rows
  // separate the reasons for a refusal: an unknown name, unit or engine index gives
  // NAME_UNRECOGNIZED, a known text variable asked for as a number gives INVALID_DATA_TYPE, and an
  // existing object of the wrong kind gives OPERATION_INVALID_FOR_OBJECT_TYPE.
  const struct {
    const char* what;
    ClientPacket packet;
    DWORD exception;
  } cases[] = {
      {"system event", SubscribeToSystemEventPacket{1, "NoSuchEvent"}, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED},
      {"variable", AddToDataDefinitionPacket{1, "NO SUCH VARIABLE", "feet", SIMCONNECT_DATATYPE_FLOAT64, 0, SIMCONNECT_UNUSED},
       SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED},
      {"unit", AddToDataDefinitionPacket{1, "Plane Altitude", "furlongs", SIMCONNECT_DATATYPE_FLOAT64, 0, SIMCONNECT_UNUSED},
       SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED},
      {"engine index", AddToDataDefinitionPacket{1, "GENERAL ENG THROTTLE LEVER POSITION:9", "percent", SIMCONNECT_DATATYPE_FLOAT64, 0,
                                                 SIMCONNECT_UNUSED},
       SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED},
      {"text as number", AddToDataDefinitionPacket{1, "ATC ID", "", SIMCONNECT_DATATYPE_FLOAT64, 0, SIMCONNECT_UNUSED},
       SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE},
      {"sim event", MapClientEventToSimEventPacket{1, "NO_SUCH_EVENT"}, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED},
      {"group priority", SetNotificationGroupPriorityPacket{999, 1}, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID},
      {"request definition", RequestDataOnSimObjectPacket{1, 499, 0, SIMCONNECT_PERIOD_ONCE}, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID},
      {"remove background", AIRemoveObjectPacket{background, req_remove_aircraft}, SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE},
      {"remove user", AIRemoveObjectPacket{USER_OBJECT_ID, req_remove_aircraft}, SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE},
      {"remove unknown", AIRemoveObjectPacket{4242, req_remove_aircraft}, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID},
      {"plan for user", AISetAircraftFlightPlanPacket{USER_OBJECT_ID, "x.pln", req_flight_plan},
       SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE},
  };
  for (const auto& c : cases) {
    const DWORD sendId = client.send(c.packet);
    EXPECT_EQ(lf_exceptionOf(client.take(), sendId), c.exception) << c.what;
  }
  // Before its open packet a client gets nothing but UNOPENED.
  const ClientId early = world.connect([](std::span<const std::byte>) {});
  // This goes to the world directly because a WorldClient sends its open packet in the constructor
  // and could not show the state before it. The sink drops all bytes, so the check reads the
  // world's record of the client.
  world.handle(early, {1, SubscribeToSystemEventPacket{1, "Sim"}});
  ASSERT_EQ(world.client(early)->exceptions.size(), 1u);
  EXPECT_EQ(world.client(early)->exceptions[0].exception, static_cast<DWORD>(SIMCONNECT_EXCEPTION_UNOPENED));
  // Another wire version is answered with VERSION_MISMATCH and the end of the connection.
  const ClientId old = world.connect([](std::span<const std::byte>) {});
  world.handle(old, {1, OpenPacket{SIMCONNECT_WIRE_VERSION + 1, "old"}});
  // The client is marked as closing but its record remains, so the exception can still be read.
  EXPECT_TRUE(world.client(old)->closing);
  EXPECT_EQ(world.client(old)->exceptions.at(0).exception, static_cast<DWORD>(SIMCONNECT_EXCEPTION_VERSION_MISMATCH));
}

TEST(SimWorldClients, ObjectEventsReachEveryClientAndADisconnectTakesTheClientsObjects) {
  SimWorld world(gf_testConfig(), lf_installed());
  // Both clients subscribe, but just one creates. The watcher shows that events are not limited to
  // the object's owner, and it is still there to hear of the removal after the creator has gone.
  WorldClient creator(world, "creator"), watcher(world, "watcher");
  for (WorldClient* c : {&creator, &watcher}) {
    lf_subscribe(*c, evt_object_added, "ObjectAdded");
    lf_subscribe(*c, evt_object_removed, "ObjectRemoved");
  }
  creator.create(A320_CONDOR, "MINE", gf_position(50, 8.5, 0, true));
  world.runFrame(FRAME_S);
  const DWORD id = world.findByAtcId("MINE")->id;
  EXPECT_EQ(gf_ofKind(creator.take(), SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u);
  // Taking the messages also empties the watcher's buffer, so the removal below is the one object
  // event left in it.
  EXPECT_EQ(gf_ofKind(watcher.take(), SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u);
  world.disconnect(creator.id());
  // The objects go with the disconnect itself; no frame runs in between.
  EXPECT_EQ(world.object(id), nullptr);
  // The messages need a name of their own: gf_ofKind returns pointers into this vector, which
  // would dangle if it were a temporary.
  const auto got = watcher.take();
  const auto removed = gf_ofKind(got, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>().uEventID, static_cast<DWORD>(evt_object_removed));
  EXPECT_EQ(removed[0]->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>().dwData, id);
}

TEST(SimWorldTrace, HoldsOneLinePerCallPerChangeAndPerObjectEachSecond) {
  SimWorld world(gf_testConfig(), lf_installed());
  std::ostringstream trace;
  // The trace is set before the client connects, so that its open packet is traced as well; the
  // count of call lines below depends on it.
  world.setTrace(&trace);
  WorldClient client(world);
  client.send(MapClientEventToSimEventPacket{gf_clientEventId(SimClientEvent::GEAR_SET), "GEAR_SET"});
  client.create(A320_CONDOR, "TRC1", gf_position(50, 8.5, 0, true));
  world.runFrame(FRAME_S);
  client.send(TransmitClientEventPacket{world.findByAtcId("TRC1")->id, gf_clientEventId(SimClientEvent::GEAR_SET), 0, group_ai, 0});
  for (int i = 0; i < 120; ++i) world.runFrame(FRAME_S);  // two more seconds

  std::map<std::string, int> kinds;
  std::vector<nlohmann::json> changes, states;
  std::istringstream lines(trace.str());
  // Each line is a JSON document of its own, so it is parsed by itself and then sorted by its
  // kind.
  for (std::string line; std::getline(lines, line);) {
    const auto json = nlohmann::json::parse(line);
    ASSERT_TRUE(json.contains("t")) << line;
    ++kinds[json["kind"].get<std::string>()];
    if (json["kind"] == "change") changes.push_back(json);
    if (json["kind"] == "state") states.push_back(json);
  }
  // Send ids count up from 1 and include the open packet, so the last one equals the number of
  // calls: open, map, create and transmit make 4.
  EXPECT_EQ(kinds["call"], static_cast<int>(client.lastSendId()));
  // The creation and the gear event are the two changes. The mapping is a call that changes no
  // object, and the passing frames add state lines instead.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["what"], "added");
  EXPECT_EQ(changes[0]["atc_id"], "TRC1");
  EXPECT_EQ(changes[1]["what"], "event");
  EXPECT_EQ(changes[1]["gear"], 0);
  // At the start (the user), then at 0, 1 and 2 s (the user and the new aircraft).
  EXPECT_EQ(states.size(), 1u + 3 * 2);
  for (const char* field : {"id", "title", "atc_id", "lat", "lon", "alt_ft", "pitch_deg", "bank_deg", "heading_deg",
                            "on_ground", "lights", "gear", "flaps", "throttle"})
    EXPECT_TRUE(states.back().contains(field)) << field;
}

// A stand-in held up for longer than its longest frame step (a busy machine)
// stamps the lines after it with the wall clock's time, so that a replay's
// reports, placed on the trace's clock from the start, keep their times; the
// simulator's clock and its own movement skip the stall.
TEST(SimWorldTrace, KeepsToTheWallClockThroughAStall) {
  SimWorld world(gf_testConfig(), lf_installed());
  std::ostringstream trace;
  world.setTrace(&trace);
  WorldClient client(world);
  client.create(A320_CONDOR, "FREE", gf_position(50.1, 8.5, 5000, false, 240, 0));
  // This frame creates the aircraft, so the values noted next are those before it has moved.
  world.runFrame(FRAME_S);
  const double simBefore = world.simTimeS();
  const double latBefore = world.findByAtcId("FREE")->latDeg;
  world.passStalledTime(3.75);
  world.runFrame(FRAME_S);
  // The wall clock takes in the two frames and the stall, about 3.783 s in all.
  EXPECT_NEAR(world.wallTimeS(), 2 * FRAME_S + 3.75, 1e-9);
  // The simulator's clock has advanced by the second frame alone.
  EXPECT_NEAR(world.simTimeS() - simBefore, FRAME_S, 1e-9);
  // 240 kt for a sixtieth of a second is about 0.0000185 degrees of latitude. Had the stall been
  // flown as well, it would be about 0.0042, far outside the tolerance.
  EXPECT_NEAR(world.findByAtcId("FREE")->latDeg - latBefore, 240 * FRAME_S / 3600 / 60, 1e-7);
  // A call writes a trace line at once, which gives a line stamped after the stall to look at.
  client.send(MapClientEventToSimEventPacket{gf_clientEventId(SimClientEvent::GEAR_SET), "GEAR_SET"});
  std::string last;
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) last = line;
  EXPECT_NEAR(nlohmann::json::parse(last)["t"].get<double>(), 2 * FRAME_S + 3.75, 1e-3) << last;
}

TEST(SimWorldTrace, HoldsOneLinePerAppliedPositionUpdate) {
  // Every set-data that moves an object leaves a position line with the
  // frame it was applied in; other set-data (the levers) leave none.
  SimWorld world(gf_testConfig(), lf_installed());
  std::ostringstream trace;
  world.setTrace(&trace);
  WorldClient client(world);
  // The order must match that of the block sent below. The name is compared as a std::string
  // because == on two char pointers would compare addresses.
  for (const char* name : {"PLANE LATITUDE", "PLANE LONGITUDE", "PLANE PITCH DEGREES", "PLANE BANK DEGREES",
                           "PLANE HEADING DEGREES TRUE", "PLANE ALTITUDE"})
    client.define(def_ai_position, name, name == std::string("PLANE ALTITUDE") ? "feet" : "degrees");
  client.define(def_levers, "SPOILERS HANDLE POSITION", "percent");
  client.define(def_levers, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent");
  client.define(def_levers, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent");
  client.create(A320_CONDOR, "POS1", gf_position(50.0, 8.5, 3000, false));
  world.runFrame(FRAME_S);
  const DWORD id = world.findByAtcId("POS1")->id;
  for (int i = 0; i < 3; ++i) {
    // Latitude, bank and altitude change from round to round, so a line can be matched to the
    // update that caused it: round 2 has 50.002, 12 and 3020.
    const double block[6] = {50.0 + 0.001 * i, 8.5, -2.5, 10.0 + i, 90.0, 3000.0 + 10 * i};
    client.send(SetDataOnSimObjectPacket{def_ai_position, id, 0, 1, sizeof block,
                                         std::span(reinterpret_cast<const std::byte*>(block), sizeof block)});
    // One frame per update gives each line a frame number of its own.
    world.runFrame(FRAME_S);
  }
  const double levers[3] = {10, 55, 65};
  client.send(SetDataOnSimObjectPacket{def_levers, id, 0, 1, sizeof levers,
                                       std::span(reinterpret_cast<const std::byte*>(levers), sizeof levers)});
  std::vector<nlohmann::json> positions;
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) {
    const auto json = nlohmann::json::parse(line);
    if (json["kind"] == "position") positions.push_back(json);
  }
  // Three updates, three lines: neither the creation at a position nor the levers sent last count
  // as a position update.
  ASSERT_EQ(positions.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& p = positions[static_cast<std::size_t>(i)];
    EXPECT_EQ(p["id"], id);
    EXPECT_NEAR(p["lat"].get<double>(), 50.0 + 0.001 * i, 1e-8);
    EXPECT_NEAR(p["bank_deg"].get<double>(), 10.0 + i, 1e-3);
    EXPECT_NEAR(p["pitch_deg"].get<double>(), -2.5, 1e-3);
    EXPECT_NEAR(p["heading_deg"].get<double>(), 90.0, 1e-3);
    EXPECT_NEAR(p["alt_ft"].get<double>(), 3000.0 + 10 * i, 1e-2);
    if (i > 0) {
      // The updates were a single frame apart, so their numbers rise by exactly one; the absolute
      // number is left open.
      EXPECT_EQ(p["frame"].get<int>(), positions[static_cast<std::size_t>(i) - 1]["frame"].get<int>() + 1);
    }
  }
}

// A rotorcraft's aircraft.cfg makes a helicopter: its added and removed
// events carry that type, and only a by-type request for helicopters finds
// it. A creation delay holds every creation back by that many frames.
TEST(SimWorldCreation, RotorcraftAreHelicoptersAndADelayHoldsCreationsBack) {
  WorldConfig config = gf_testConfig();
  config.faults.creationDelayFrames = 5;
  InstalledAircraft installed = lf_installed();
  // The category is written with a capital, spaces around the equals sign and a trailing remark,
  // and it stands in a section after the title it applies to. The parser has to cope with all of
  // these.
  const auto heli = InstalledAircraft::parseAircraftCfg(
      "[fltsim.0]\ntitle=Test AS50\n[General]\natc_model=AS50\ncategory = Rotorcraft ; a helicopter\n", "aircraft.cfg");
  ASSERT_EQ(heli.size(), 1u);
  EXPECT_TRUE(heli[0].rotorcraft);
  EXPECT_FALSE(InstalledAircraft::parseAircraftCfg("[fltsim.0]\ntitle=T\n[General]\ncategory=airplane\n", "a.cfg")[0].rotorcraft);
  installed.add(heli[0]);
  // The list is moved into the world and must not be used after this.
  SimWorld world(config, std::move(installed));
  WorldClient client(world);
  lf_subscribe(client, evt_object_added, "ObjectAdded");
  lf_subscribe(client, evt_object_removed, "ObjectRemoved");
  client.define(def_nearby_aircraft, "ATC ID", "", SIMCONNECT_DATATYPE_STRING32);
  client.create("Test AS50", "HELI1", gf_position(50, 8.5, 0, true));
  client.create(A320_CONDOR, "PLANE1", gf_position(50, 8.5, 0, true));
  client.take();
  // With a delay of 5 an object appears in the sixth frame after its creation call instead of the
  // first.
  for (int frame = 1; frame <= 5; ++frame) world.runFrame(FRAME_S);
  EXPECT_EQ(world.findByAtcId("HELI1"), nullptr) << "five frames later than the next";
  world.runFrame(FRAME_S);
  ASSERT_NE(world.findByAtcId("HELI1"), nullptr);
  ASSERT_NE(world.findByAtcId("PLANE1"), nullptr);
  std::map<DWORD, DWORD> addedTypes;  // object id -> type
  // Kept in a variable because the loop below reads through pointers into it.
  const auto added = client.take();
  for (const auto* r : gf_ofKind(added, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE))
    addedTypes[r->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>().dwData] =
        r->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>().eObjType;
  const DWORD heliId = world.findByAtcId("HELI1")->id;
  EXPECT_EQ(addedTypes, (std::map<DWORD, DWORD>{{heliId, SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER},
                                                {world.findByAtcId("PLANE1")->id, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT}}));
  // Both new aircraft stand where the user is, so the radius leaves none of them out and the type
  // alone decides. The user counts as an aircraft and is missing from the helicopter answers.
  for (const auto& [type, atcIds] : {std::pair{SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT, std::vector<std::string>{"N737SI", "PLANE1"}},
                                     std::pair{SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER, std::vector<std::string>{"HELI1"}}}) {
    client.send(RequestDataOnSimObjectTypePacket{req_nearby_aircraft, def_nearby_aircraft, 1000, type});
    world.runFrame(FRAME_S);
    std::vector<std::string> got;
    const auto answers = client.take();
    for (const auto* r : gf_ofKind(answers, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE)) got.push_back(r->text(0));
    EXPECT_EQ(got, atcIds) << type;
  }
  // The loop above has emptied the buffer, so the removal is the one object event in the next
  // take.
  EXPECT_TRUE(world.removeBySimulator(heliId));
  const auto afterRemoval = client.take();
  const auto removed = gf_ofKind(afterRemoval, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
  ASSERT_EQ(removed.size(), 1u);
  // The event still has to carry the type although the object is already gone.
  EXPECT_EQ(removed[0]->as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>().eObjType, SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER);
}

}  // namespace
}  // namespace qhv::test

namespace qhv::test {
namespace {

// The limit counts the user aircraft too, so four leaves room for three creations. A removal by
// the simulator frees a place without any client asking for it.
TEST(SimWorldLimits, CreationsBeyondTheObjectLimitAreRefusedAndTheSimulatorRemovesObjectsByItself) {
  WorldConfig config = gf_testConfig();
  config.backgroundAi = std::vector<BackgroundAircraftConfig>{};
  config.objectLimit = 4;  // the user and three AI objects
  SimWorld world(config, lf_installed());
  WorldClient client(world);
  lf_subscribe(client, evt_object_removed, "ObjectRemoved");
  for (const char* tail : {"AI1", "AI2", "AI3"}) client.create(A320_CONDOR, tail, gf_position(50, 8.5, 0, true));
  // Sent before a frame has run, so the three creations ahead of it must already count although
  // none has been seen yet.
  const DWORD fourth = client.create(A320_CONDOR, "AI4", gf_position(50, 8.5, 0, true));
  world.runFrame(FRAME_S);
  EXPECT_EQ(lf_exceptionOf(client.take(), fourth), static_cast<DWORD>(SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS));
  EXPECT_EQ(world.findByAtcId("AI4"), nullptr);

  // The id is looked up first, since the lookup by name fails once the object is gone.
  const DWORD id = world.findByAtcId("AI2")->id;
  EXPECT_TRUE(world.removeBySimulator(id));
  EXPECT_EQ(world.findByAtcId("AI2"), nullptr);
  // The client subscribed to removals alone, so the creations have left no object events that
  // could add to this count.
  EXPECT_EQ(gf_ofKind(client.take(), SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u) << "ObjectRemoved";
  EXPECT_FALSE(world.removeBySimulator(USER_OBJECT_ID)) << "the user aircraft stays";
  // Room again: a new creation is accepted.
  client.create(A320_CONDOR, "AI5", gf_position(50, 8.5, 0, true));
  world.runFrame(FRAME_S);
  // Two AI objects and the user were left, so this creation brings the world back to its limit of
  // four, not over it.
  EXPECT_NE(world.findByAtcId("AI5"), nullptr);
}

}  // namespace
}  // namespace qhv::test
