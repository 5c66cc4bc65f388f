// What the stand-in reads: aircraft.cfg files (UTF-8 and UTF-16, titles of
// [fltsim.N] sections only), the JSON scenario and the control channel's
// lines; and what the client library reads: SimConnect.cfg and the wire
// frames.
#include "standin_fixture.h"

#include "sim-standin/control_channel.h"
#include "sim-standin/scenario.h"
#include "simconnect/simconnect_config.h"
#include "aircraft/simconnect_ids.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qhv::test {
namespace {

// Feeds text and raw bytes to the readers of configuration files, scenarios, control lines and
// wire frames, and compares the outcome with exact values. Unusable input must end in an exception
// or, on the control channel, in an error reply. The control tests run against a whole SimWorld: a
// line changes the world, and a WorldClient that subscribed beforehand collects the resulting
// messages with take(). One test sends such lines through a real socket to a running server, the
// others call the functions directly.
std::string lf_utf16be(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) {
    // Puts the zero high byte first, so '[' becomes 00 5B. This holds for ASCII only, and no byte
    // order mark is written.
    bytes += '\0';
    bytes += c;
  }
  return bytes;
}

TEST(InstalledAircraft, TitlesComeFromFltsimSectionsInEveryEncoding) {
  // Three of the five titles are traps: one outside a fltsim section, one commented out, one under
  // a header whose index is no number. The other two use mixed case and blanks around key and
  // value, which must not end up in the title. The model and the static values stand in other
  // sections, yet belong to the liveries.
  const std::string cfg =
      "[General]\ntitle=Not A Livery\natc_model=B738\n[fltsim.0]\ntitle=Livery Zero\n// title=Commented\n"
      "[FLTSIM.12]\n  TITLE =  Livery Twelve  \n[fltsim.x]\ntitle=Malformed Header\n[contact_points]\n"
      "static_cg_height=6.5 ; comment\nstatic_pitch=-0.4\n";
  const struct {
    const char* encoding;
    std::string bytes;
  } cases[] = {
      {"UTF-8", cfg},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + cfg},
      {"UTF-16LE with BOM", gf_utf16le(cfg)},
      {"UTF-16LE without BOM", gf_utf16le(cfg).substr(2)},
      {"UTF-16BE with BOM", "\xFE\xFF" + lf_utf16be(cfg)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const auto models = InstalledAircraft::parseAircraftCfg(c.bytes, "aircraft.cfg");
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].title, "Livery Zero");
    EXPECT_EQ(models[1].title, "Livery Twelve");
    EXPECT_EQ(models[0].atcModel, "B738");
    // The value is followed by "; comment" in the file, which must not spoil the number.
    EXPECT_DOUBLE_EQ(models[0].staticCgHeightFt, 6.5);
    EXPECT_DOUBLE_EQ(models[0].staticPitchDeg, -0.4);
  }
  // Without a [contact_points] section the height falls back to the default instead of zero.
  const auto plain = InstalledAircraft::parseAircraftCfg("[fltsim.0]\ntitle=Plain\n", "aircraft.cfg");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_DOUBLE_EQ(plain[0].staticCgHeightFt, DEFAULT_STATIC_CG_HEIGHT_FT);
}

// Lines of 1 MiB: a header with a million digits, one that is cut, and a
// title line of that length are read as any other line.
TEST(InstalledAircraft, LinesOf1MiBAreReadLikeShortOnes) {
  // 1,048,576 digits fit no integer type, so a header has to be accepted for its form and not by
  // converting its index.
  const std::string digits(1 << 20, '7');
  // The second header lacks its closing bracket, so its title is dropped and must not replace
  // "Long Number". Four titles therefore give three models. The last header has blanks on both
  // sides and still counts.
  const std::string cfg = "[fltsim." + digits + "]\ntitle=Long Number\n[fltsim." + digits + "\ntitle=Cut Header\n" +
                          "[fltsim.1]\ntitle=" + std::string(1 << 20, 'T') + "\n  [Fltsim.2]\t\ntitle=Blanks Around\n";
  const auto models = InstalledAircraft::parseAircraftCfg(cfg, "aircraft.cfg");
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0].title, "Long Number");
  EXPECT_EQ(models[1].title, std::string(1 << 20, 'T'));
  EXPECT_EQ(models[2].title, "Blanks Around");
}

TEST(InstalledAircraft, ScanFindsEveryAircraftCfgBelowSimObjectsWhateverTheCase) {
  TempDir dir;
  gf_writeInstall(dir / "install");
  // Two folders below Airplanes and with an upper case file name: the search has to descend to any
  // depth and compare names without case.
  writeFile(dir / "install/SimObjects/Airplanes/Nested/Deeper/AIRCRAFT.cfg", "[fltsim.0]\ntitle=Deep Livery\n");
  writeFile(dir / "install/Scenery/aircraft.cfg", "[fltsim.0]\ntitle=Outside SimObjects\n");
  writeFile(dir / "other/simobjects/x/aircraft.cfg", "[fltsim.0]\ntitle=Lower Case Folder\n");
  const auto installed = InstalledAircraft::scan(dir / "install");
  // The fixture's three liveries and the deep one. The loop below looks up five names among these
  // four entries, so the differently spelled "TEST a320 condor" must find an existing one.
  EXPECT_EQ(installed.size(), 4u);
  for (const char* title : {A320_LUFTHANSA, A320_CONDOR, B738_UTF16, "Deep Livery", "TEST a320 condor"})
    EXPECT_NE(installed.find(title), nullptr) << title;
  EXPECT_EQ(installed.find("Outside SimObjects"), nullptr);
  EXPECT_DOUBLE_EQ(installed.find(A320_CONDOR)->staticCgHeightFt, 7.25);
  EXPECT_EQ(InstalledAircraft::scan(dir / "other").size(), 1u);
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_EQ(InstalledAircraft::scan(dir / "missing").size(), 0u);
}

TEST(Scenario, SetsEverySectionAndKeepsDefaultsForTheRest) {
  const WorldConfig config = gf_parseScenario(R"({
    "simulator": {"name": "Lockheed Martin® Prepar3D® v6", "version": [6, 0, 34, 31011]},
    "ground_elevation_ft": 111,
    "zulu": "2024-02-29T12:30:00Z",
    "flight_running": false,
    "user": {"title": "My Aircraft", "atc_model": "A20N", "lat": 47.46, "lon": 8.55, "heading_deg": 280,
             "on_ground": false, "alt_ft": 5000, "ground_speed_kt": 180},
    "background_ai": [{"title": "BG", "atc_id": "SWR1", "lat": 47.5, "lon": 8.6, "alt_ft": 3000, "type": "helicopter"},
                      {"title": "BG2", "lat": 47.45, "lon": 8.56}],
    "faults": {"refuse_titles": ["Broken"], "lose_titles": ["Lost"], "lose_count": 2, "quit_after_s": 30}
  })");
  EXPECT_EQ(config.simulatorName, "Lockheed Martin® Prepar3D® v6");
  EXPECT_EQ(config.version.major, 6u);
  EXPECT_EQ(config.version.buildMinor, 31011u);
  EXPECT_DOUBLE_EQ(config.groundElevationFt, 111);
  // 1709164800 is midnight UTC of 29 February 2024; 12:30 adds 45000 seconds. The leap day shows
  // that the calendar is computed correctly.
  EXPECT_EQ(config.zuluEpochS, std::optional<double>(1709164800 + 12 * 3600 + 30 * 60));
  EXPECT_FALSE(config.flightRunning);
  EXPECT_EQ(config.user.atcModel, "A20N");
  EXPECT_EQ(config.user.altFt, std::optional<double>(5000));
  // The scenario names no atc_id for the user, so the value must equal that of a default
  // constructed config.
  EXPECT_EQ(config.user.atcId, UserAircraftConfig{}.atcId);
  ASSERT_TRUE(config.backgroundAi);
  ASSERT_EQ(config.backgroundAi->size(), 2u);
  EXPECT_EQ((*config.backgroundAi)[0].type, SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER);
  // Neither entry says on_ground. The first has an altitude and therefore flies, the second has
  // none and stands on the ground.
  EXPECT_FALSE((*config.backgroundAi)[0].onGround);
  EXPECT_TRUE((*config.backgroundAi)[1].onGround);
  EXPECT_EQ(config.faults.refuseTitles, std::vector<std::string>{"Broken"});
  EXPECT_EQ(config.faults.loseCount, 2);
  EXPECT_DOUBLE_EQ(config.faults.quitAfterS, 30);

  // An empty object is a valid scenario. Optional fields stay unset, so "not given" remains
  // distinct from a given value.
  const WorldConfig defaults = gf_parseScenario("{}");
  EXPECT_EQ(defaults.simulatorName, "Lockheed Martin® Prepar3D® v5");
  EXPECT_EQ(defaults.version.major, 5u);
  EXPECT_FALSE(defaults.zuluEpochS);
  EXPECT_FALSE(defaults.backgroundAi) << "no list: the default background traffic";
}

TEST(Scenario, RefusesWhatItCannotRead) {
  // Covers broken syntax, misspelled keys at the top and in a nested section, wrong types, a date
  // in another format, a day missing from the calendar, a version with two of its four parts, an
  // absent position and an unknown object type. Ignoring a misspelled key would quietly run a
  // different scenario.
  const char* const bad[] = {
      "not json",
      R"({"ground_elevation": 3})",
      R"({"user": {"lat": "north"}})",
      R"({"zulu": "29.02.2024 12:00"})",
      R"({"zulu": "2023-02-29T00:00:00Z"})",
      R"({"simulator": {"version": [5, 4]}})",
      R"({"background_ai": [{"title": "no position"}]})",
      R"({"background_ai": [{"lat": 1, "lon": 2, "type": "rocket"}]})",
      R"({"faults": {"quit_after": 3}})",
  };
  for (const char* text : bad) EXPECT_THROW(gf_parseScenario(text), std::runtime_error) << text;
}

TEST(ControlChannel, MovesTheUserPausesSendsEventsAndQuits) {
  SimWorld world(gf_testConfig(), InstalledAircraft{});
  WorldClient client(world);
  for (const auto& [id, name] : std::vector<std::pair<DWORD, const char*>>{
           {evt_sim, "Sim"}, {evt_position_changed, "PositionChanged"}, {evt_flight_loaded, "FlightLoaded"}})
    client.send(SubscribeToSystemEventPacket{id, name});
  // Discards whatever the subscriptions themselves produced, so that the later takes hold only
  // what the commands cause.
  client.take();
  const auto ok = [&](const char* line) { EXPECT_EQ(gf_applyControlLine(world, line), R"({"ok":true})") << line; };

  ok(R"({"cmd":"move_user","lat":51.5,"lon":-0.45,"heading_deg":90,"on_ground":false,"alt_ft":2000,"ground_speed_kt":160})");
  EXPECT_DOUBLE_EQ(world.user().latDeg, 51.5);
  EXPECT_DOUBLE_EQ(world.user().altFt, 2000);
  EXPECT_FALSE(world.user().onGround);
  EXPECT_TRUE(client.take().empty()) << "a move alone sends nothing";

  ok(R"({"cmd":"pause"})");
  ok(R"({"cmd":"resume"})");
  ok(R"({"cmd":"position_changed","lat":40.64,"lon":-73.78,"on_ground":true})");
  ok(R"({"cmd":"flight_loaded","file":"Flights\\other.fxml"})");
  EXPECT_DOUBLE_EQ(world.user().latDeg, 40.64);
  // The command gives no altitude, so the 2000 ft of the earlier move must not survive: the
  // aircraft is put at 364 ft of ground plus its own CG height.
  EXPECT_DOUBLE_EQ(world.user().altFt, 364 + world.user().staticCgHeightFt) << "on the ground at its CG height";
  const auto got = client.take();
  // One message for each of the four commands, in the order sent: pause arrives as Sim with 0,
  // resume as Sim with 1, then the position change and the loaded flight.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].as<SIMCONNECT_RECV_EVENT>().uEventID, static_cast<DWORD>(evt_sim));
  EXPECT_EQ(got[0].as<SIMCONNECT_RECV_EVENT>().dwData, 0u);
  EXPECT_EQ(got[1].as<SIMCONNECT_RECV_EVENT>().dwData, 1u);
  EXPECT_EQ(got[2].as<SIMCONNECT_RECV_EVENT>().uEventID, static_cast<DWORD>(evt_position_changed));
  // A loaded flight comes as a different record, one with a file name, so the id is checked before
  // the message is read as that type.
  ASSERT_EQ(got[3].id(), static_cast<DWORD>(SIMCONNECT_RECV_ID_EVENT_FILENAME));
  EXPECT_EQ(got[3].as<SIMCONNECT_RECV_EVENT_FILENAME>().uEventID, static_cast<DWORD>(evt_flight_loaded));
  EXPECT_STREQ(got[3].as<SIMCONNECT_RECV_EVENT_FILENAME>().szFileName, "Flights\\other.fxml");

  // Cut JSON, an unknown command, an unknown key and a missing command are answered, not thrown,
  // and the quit after them still works.
  for (const char* line : {"{", R"({"cmd":"fly"})", R"({"cmd":"move_user","altitude":3})", R"({"lat":1})"})
    EXPECT_NE(gf_applyControlLine(world, line).find(R"("ok":false)"), std::string::npos) << line;
  ok(R"({"cmd":"quit"})");
  EXPECT_TRUE(world.quitRequested());
  EXPECT_EQ(client.take().at(0).id(), static_cast<DWORD>(SIMCONNECT_RECV_ID_QUIT));
}

TEST(ControlChannel, IsAlsoServedOnAPortOfItsOwn) {
  SimWorld world(gf_testConfig(), InstalledAircraft{});
  ServerOptions options;
  options.manualClock = true;
  // Port 0 lets the system pick a free one. The real number is asked from the server after
  // start().
  options.controlPort = 0;
  SimServer server(world, options);
  server.start();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.controlPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Two commands in one send, the first ended by CR LF and the second by LF alone: the server has
  // to split the stream itself and accept both endings.
  const std::string commands = "{\"cmd\":\"pause\"}\r\n{\"cmd\":\"bogus\"}\n";
  ASSERT_EQ(::send(fd, commands.data(), commands.size(), 0), static_cast<ssize_t>(commands.size()));
  std::string replies;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // TCP may deliver the replies in pieces, so the loop collects until two line ends are there. The
  // deadline keeps a silent server from hanging the test.
  while (std::count(replies.begin(), replies.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    replies.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  EXPECT_EQ(replies.substr(0, replies.find('\n')), R"({"ok":true})");
  EXPECT_NE(replies.find("unknown command 'bogus'"), std::string::npos) << replies;
  // The pause that came in through the socket has reached the world, and the bad command after it
  // did not undo it.
  EXPECT_FALSE(server.withWorld([](const SimWorld& w) { return w.flightRunning(); }));
}

TEST(SimConnectCfg, EndpointOfTheConfigurationIndexWithDefaults) {
  // Index 0 is the section without a number, index 1 is [SimConnect.1]. Keys and protocol names
  // are matched without case, and blanks around "=" are allowed.
  const char* const cfg =
      "; client configuration\n[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.2\nPort=5000\n"
      "[SimConnect.1]\nprotocol=ipv4\nport = 6000\n[SimConnect.2]\nProtocol=IPv6\n";
  const struct {
    std::uint32_t index;
    std::string address;
    std::uint16_t port;
  } cases[] = {
      {0, "127.0.0.2", 5000},
      {1, std::string(SIMCONNECT_DEFAULT_ADDRESS), 6000},
      {3, std::string(SIMCONNECT_DEFAULT_ADDRESS), SIMCONNECT_DEFAULT_PORT},
  };
  for (const auto& c : cases) {
    const auto endpoint = gf_parseSimConnectConfig(cfg, c.index);
    EXPECT_EQ(endpoint.address, c.address) << c.index;
    EXPECT_EQ(endpoint.port, c.port) << c.index;
  }
  // An IPv6 section is an error instead of falling back to defaults, as are port 0 and a number
  // with trailing letters. A file that is absent altogether does give the defaults.
  EXPECT_THROW(gf_parseSimConnectConfig(cfg, 2), std::runtime_error);
  EXPECT_THROW(gf_parseSimConnectConfig("[SimConnect]\nPort=0\n", 0), std::runtime_error);
  EXPECT_THROW(gf_parseSimConnectConfig("[SimConnect]\nPort=12ab\n", 0), std::runtime_error);
  EXPECT_EQ(gf_readSimConnectConfig("/nonexistent/SimConnect.cfg", 0).port, SIMCONNECT_DEFAULT_PORT);
}

TEST(WireFrames, DamagedFramesAreRefusedNotRead) {
  std::vector<std::byte> frame;
  gf_appendClientFrame(frame, 7, AISetAircraftFlightPlanPacket{123, "plans/123.pln", req_flight_plan});
  // The first four bytes are the length prefix. The decoders take only the payload behind it.
  const auto payload = std::span<const std::byte>(frame).subspan(4);
  const auto decoded = gf_decodeClientPacket(payload);
  EXPECT_EQ(decoded.sendId, 7u);
  EXPECT_EQ(std::get<AISetAircraftFlightPlanPacket>(decoded.packet).flightPlanPath, "plans/123.pln");
  // Cut anywhere, or with a byte too many, or of an unknown kind.
  for (std::size_t size = 0; size < payload.size(); ++size)
    EXPECT_THROW(gf_decodeClientPacket(payload.first(size)), WireError) << size;
  std::vector<std::byte> longer(payload.begin(), payload.end());
  longer.push_back(std::byte{0});
  EXPECT_THROW(gf_decodeClientPacket(longer), WireError);
  std::vector<std::byte> unknown(payload.begin(), payload.end());
  // The first payload byte belongs to the packet's kind.
  unknown[0] = std::byte{99};
  EXPECT_THROW(gf_decodeClientPacket(unknown), WireError);
  // A text length beyond the frame.
  std::vector<std::byte> lying(payload.begin(), payload.end());
  // Byte 12 lies in the length of the path, which has 13 characters; 0xFF claims far more than the
  // frame holds. The offset depends on the fields before the text and must follow any change to
  // them.
  lying[12] = std::byte{0xFF};
  EXPECT_THROW(gf_decodeClientPacket(lying), WireError);

  std::vector<std::byte> server;
  SIMCONNECT_RECV_EXCEPTION exception;
  exception.dwException = SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED;
  exception.dwSendID = 42;
  gf_appendServerFrame(server, exception);
  const auto serverPayload = std::span<const std::byte>(server).subspan(4);
  EXPECT_EQ(gf_decodeServerMessage(serverPayload).as<SIMCONNECT_RECV_EXCEPTION>().dwSendID, 42u);
  // The same rule in the other direction: no shortened message, not even an empty one, may decode.
  for (std::size_t size = 0; size < serverPayload.size(); ++size)
    EXPECT_THROW(gf_decodeServerMessage(serverPayload.first(size)), WireError) << size;

  // A length prefix above the limit is refused before anything is buffered for it.
  WireFrameBuffer buffer;
  const DWORD huge = MAX_WIRE_PAYLOAD_BYTES + 1;
  // Only the prefix is appended, without any payload, so next() has to refuse on the announced
  // length alone and not wait for more bytes.
  buffer.append(reinterpret_cast<const std::byte*>(&huge), sizeof huge);
  std::span<const std::byte> next;
  EXPECT_THROW(buffer.next(next), WireError);
}

}  // namespace
}  // namespace qhv::test
