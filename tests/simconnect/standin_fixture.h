// Helpers of the SimConnect tests: a small stand-in installation, a client
// of an in-process SimWorld that speaks typed packets, and a loopback
// session (SimWorld served by a SimServer with a manual clock, SimConnect.cfg
// pointing at it, the working folder changed to it) for the client library.
#pragma once

#include "sim-standin/installed_aircraft.h"
#include "sim-standin/sim_server.h"
#include "sim-standin/sim_world.h"
#include "simconnect/simconnect.h"
#include "simconnect/simconnect_wire.h"
#include "support/testsupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qhv::test {

using namespace qhv::simstandin;

inline constexpr double FRAME_S = 1.0 / 60.0;

// Titles of the test installation.
inline constexpr const char* A320_LUFTHANSA = "Test A320 Lufthansa";
inline constexpr const char* A320_CONDOR = "Test A320 Condor";
inline constexpr const char* B738_UTF16 = "Test B738 Ryanair";

inline std::string gf_utf16le(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Two aircraft.cfg files: one UTF-8 with two liveries and a static CG, one
// UTF-16LE with a BOM and a differently cased file name.
inline void gf_writeInstall(const std::filesystem::path& dir) {
  writeFile(dir / "SimObjects/Airplanes/Test A320/aircraft.cfg",
            fmt::format("[General]\natc_model=A320\n\n[fltsim.0]\ntitle={}\natc_id=DABCD\n\n[fltsim.1]\ntitle = {} \n\n"
                        "[contact_points]\nstatic_cg_height=7.25\nstatic_pitch=0.8\n",
                        A320_LUFTHANSA, A320_CONDOR));
  writeFile(dir / "SimObjects/Airplanes/Test B738/Aircraft.CFG",
            gf_utf16le(fmt::format("[fltsim.0]\r\ntitle={}\r\natc_model=B738\r\n", B738_UTF16)));
}

// A message as the callback or a sink got it, kept in 8-byte aligned storage.
struct Received {
  std::vector<std::uint64_t> storage;
  DWORD id() const { return get()->dwID; }
  const SIMCONNECT_RECV* get() const { return reinterpret_cast<const SIMCONNECT_RECV*>(storage.data()); }
  template <class M>
  const M& as() const {
    return *static_cast<const M*>(get());
  }
  // The packed values of a data message.
  template <class T>
  T value(std::size_t offset) const {
    T v{};
    const auto& m = as<SIMCONNECT_RECV_SIMOBJECT_DATA>();
    EXPECT_LE(offset + sizeof v, gf_simObjectDataSize(&m));
    std::memcpy(&v, static_cast<const std::byte*>(gf_simObjectData(&m)) + offset, sizeof v);
    return v;
  }
  std::string text(std::size_t offset) const {
    const auto& m = as<SIMCONNECT_RECV_SIMOBJECT_DATA>();
    return std::string(static_cast<const char*>(gf_simObjectData(&m)) + offset);
  }
};

inline Received gf_copyMessage(const SIMCONNECT_RECV* message, DWORD size) {
  Received r;
  r.storage.assign((std::max<std::size_t>(size, sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA)) + 7) / 8, 0);
  std::memcpy(r.storage.data(), message, size);
  return r;
}

inline std::vector<const Received*> gf_ofKind(const std::vector<Received>& all, DWORD id) {
  std::vector<const Received*> found;
  for (const auto& r : all)
    if (r.id() == id) found.push_back(&r);
  return found;
}

// The user aircraft at a fixed place and time, no background traffic.
inline WorldConfig gf_testConfig() {
  WorldConfig config;
  config.groundElevationFt = 364;
  config.zuluEpochS = 1709164800;  // 2024-02-29 00:00:00
  config.user.latDeg = 50.0;
  config.user.lonDeg = 8.5;
  config.backgroundAi = std::vector<BackgroundAircraftConfig>{};
  return config;
}

// A client of an in-process world: packets go in typed, messages come out
// decoded from the world's frames.
class WorldClient {
 public:
  explicit WorldClient(SimWorld& world, std::string name = "Test client") : world_(world) {
    id_ = world_.connect([this](std::span<const std::byte> frame) { bytes_.append(frame.data(), frame.size()); });
    send(OpenPacket{SIMCONNECT_WIRE_VERSION, std::move(name)});
  }
  ClientId id() const { return id_; }
  template <class P>
  DWORD send(P packet) {
    world_.handle(id_, DecodedClientPacket{++sendId_, std::move(packet)});
    return sendId_;
  }
  DWORD lastSendId() const { return sendId_; }
  // Everything received since the last call.
  std::vector<Received> take() {
    std::vector<Received> messages;
    std::span<const std::byte> payload;
    while (bytes_.next(payload)) {
      const RecvMessage m = gf_decodeServerMessage(payload);
      messages.push_back(gf_copyMessage(m.get(), m.size()));
    }
    return messages;
  }
  DWORD define(DWORD defineId, std::string name, std::string unit, DWORD type = SIMCONNECT_DATATYPE_FLOAT64) {
    return send(AddToDataDefinitionPacket{defineId, std::move(name), std::move(unit), type, 0, SIMCONNECT_UNUSED});
  }
  DWORD create(std::string title, std::string tail, SIMCONNECT_DATA_INITPOSITION position) {
    return send(AICreateNonAtcAircraftPacket{std::move(title), std::move(tail), position, 104});
  }

 private:
  SimWorld& world_;
  ClientId id_ = 0;
  DWORD sendId_ = 0;
  WireFrameBuffer bytes_;
};

inline SIMCONNECT_DATA_INITPOSITION gf_position(double lat, double lon, double altFt, bool onGround, DWORD speedKt = 0,
                                                double headingDeg = 90) {
  SIMCONNECT_DATA_INITPOSITION p;
  p.Latitude = lat;
  p.Longitude = lon;
  p.Altitude = altFt;
  p.Heading = headingDeg;
  p.OnGround = onGround ? 1 : 0;
  p.Airspeed = speedKt;
  return p;
}

// A SimWorld served on an ephemeral loopback port with a manual clock; the
// working folder is a temp folder with SimConnect.cfg naming that port and
// the installation below it.
class LoopbackSession {
 public:
  explicit LoopbackSession(WorldConfig config = gf_testConfig()) {
    gf_writeInstall(dir_.path() / "install");
    world_ = std::make_unique<SimWorld>(std::move(config), InstalledAircraft::scan(dir_.path() / "install"));
    ServerOptions options;
    options.manualClock = true;
    server_ = std::make_unique<SimServer>(*world_, options);
    writeFile(dir_.path() / "SimConnect.cfg",
              fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", server_->port()));
    cwd_.emplace(dir_.path());
    server_->start();
  }
  ~LoopbackSession() {
    server_.reset();
    cwd_.reset();
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  SimServer& server() { return *server_; }
  template <class F>
  decltype(auto) world(F&& fn) {
    return server_->withWorld(std::forward<F>(fn));
  }
  void frames(int count = 1, double stepS = FRAME_S) {
    world([&](SimWorld& w) {
      for (int i = 0; i < count; ++i) w.runFrame(stepS);
    });
  }
  // Stops the server: the connection breaks.
  void stopServer() { server_.reset(); }

  // Waits until pred(world) holds; false after the timeout.
  template <class Pred>
  bool waitWorld(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (world([&](SimWorld& w) { return pred(w); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The world's record of the (only) client.
  static const ClientRecord* onlyClient(const SimWorld& w) {
    const auto ids = w.clientIds();
    return ids.size() == 1 ? w.client(ids.front()) : nullptr;
  }
  // Waits until the world has handled every packet sent on h.
  void sync(HANDLE h) {
    DWORD last = 0;
    ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &last), S_OK);
    ASSERT_TRUE(waitWorld([&](const SimWorld& w) {
      const ClientRecord* c = onlyClient(w);
      return c && c->lastSendId == last;
    })) << "the stand-in did not see send id " << last;
  }

 private:
  TempDir dir_;
  std::unique_ptr<SimWorld> world_;
  std::unique_ptr<SimServer> server_;
  std::optional<ScopedCwd> cwd_;
};

// Collects what SimConnect_CallDispatch hands out.
inline void gf_collect(SIMCONNECT_RECV* message, DWORD size, void* context) {
  static_cast<std::vector<Received>*>(context)->push_back(gf_copyMessage(message, size));
}

// Dispatches until pred(all received) holds; false after the timeout.
template <class Pred>
bool gf_dispatchUntil(HANDLE h, std::vector<Received>& got, Pred pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    SimConnect_CallDispatch(h, gf_collect, &got);
    if (pred(got)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred(got);
}

inline bool gf_hasKind(const std::vector<Received>& got, DWORD id) { return !gf_ofKind(got, id).empty(); }

}  // namespace qhv::test
