// Position updates of 500 AI aircraft per simulator frame over loopback: on
// every Frame event the client sends one SetDataOnSimObject (definition 402,
// 64 bytes) per aircraft from inside its dispatch callback, as the frame
// flush does; the stand-in reads and applies them. One thread plays both
// sides over a real TCP connection, so each side's cost per frame is
// measured on its own (client_us, standin_us); frame_share is their sum as a
// share of one frame at 60 frames per second.
#include "sim-standin/installed_aircraft.h"
#include "sim-standin/sim_world.h"
#include "simconnect/simconnect.h"
#include "simconnect/simconnect_wire.h"
#include "aircraft/simconnect_ids.h"
#include "simlink/simconnect_registration.h"

#include "platform/socket.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using namespace qhv;
using namespace qhv::simstandin;
using Clock = std::chrono::steady_clock;

constexpr int AIRCRAFT = 500;
constexpr double FRAME_S = 1.0 / 60.0;
constexpr const char* TITLE = "Bench Livery";

void lf_write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The stand-in side (a SimWorld behind an accepted socket) and the client
// side (our library) in one process.
class Loopback {
 public:
  Loopback() {
    char pattern[] = "/tmp/qhv-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    lf_write(dir_ / "install/SimObjects/Airplanes/Bench/aircraft.cfg", fmt::format("[fltsim.0]\ntitle={}\n", TITLE));
    WorldConfig config;
    config.backgroundAi = std::vector<BackgroundAircraftConfig>{};
    world_ = std::make_unique<SimWorld>(config, InstalledAircraft::scan(dir_ / "install"));

    listen_ = Socket::open(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_.fd(), 1) != 0)
      throw std::runtime_error("cannot listen on loopback");
    ::getsockname(listen_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    lf_write(dir_ / "SimConnect.cfg", fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", ntohs(address.sin_port)));
    previousCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);

    if (SimConnect_Open(&handle_, "Quillhaven_P3D", nullptr, 0, nullptr, 0) < 0) throw std::runtime_error("open failed");
    peer_.reset(::accept(listen_.fd(), nullptr, nullptr));
    client_ = world_->connect([this](std::span<const std::byte> frame) { toClient_.insert(toClient_.end(), frame.begin(), frame.end()); });
    registerSimConnect(handle_);
    for (int i = 0; i < AIRCRAFT; ++i) {
      SIMCONNECT_DATA_INITPOSITION position;
      position.Latitude = 50 + i * 1e-4;
      position.Longitude = 8.5;
      position.Altitude = 3000;
      position.Airspeed = 200;
      SimConnect_AICreateNonATCAircraft(handle_, TITLE, fmt::format("B{:03}", i).c_str(), position, req_create_aircraft);
    }
    standinReceive();
    world_->runFrame(FRAME_S);
    standinSend();
    for (const SimObject* o : world_->objects())
      if (o->origin == ObjectOrigin::created) ids_.push_back(o->id);
    if (ids_.size() != AIRCRAFT) throw std::runtime_error("not every aircraft was created");
    // Everything up to here, the first frame's updates included.
    while (framesSeen_ == 0) dispatch();
    standinReceive();
  }
  ~Loopback() {
    SimConnect_Close(handle_);
    std::error_code ignored;
    std::filesystem::current_path(previousCwd_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  // One frame: the stand-in's Frame event, the client's updates, the
  // stand-in applying them. Returns the two sides' times.
  std::pair<double, double> frame() {
    const auto t0 = Clock::now();
    world_->runFrame(FRAME_S);
    standinSend();
    const auto t1 = Clock::now();
    framesSeen_ = 0;
    while (framesSeen_ == 0) dispatch();
    const auto t2 = Clock::now();
    standinReceive();
    const auto t3 = Clock::now();
    const auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
    return {us(t2 - t1), us(t1 - t0) + us(t3 - t2)};
  }

  double latitudeOfFirst() const { return world_->object(ids_.front())->latDeg; }
  double step() const { return step_; }

 private:
  static void lf_onMessage(SIMCONNECT_RECV* message, DWORD, void* context) {
    auto& self = *static_cast<Loopback*>(context);
    if (message->dwID != SIMCONNECT_RECV_ID_EVENT_FRAME) return;
    ++self.framesSeen_;
    self.step_ += 1e-6;
    double values[8] = {0, 8.5, 0.01, 0.0, 1.2, 3000, 0, 200};
    for (std::size_t i = 0; i < self.ids_.size(); ++i) {
      values[0] = 50 + static_cast<double>(i) * 1e-4 + self.step_;
      SimConnect_SetDataOnSimObject(self.handle_, def_ai_position, self.ids_[i], SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0,
                                    DEF_AI_POSITION_BYTES, values);
    }
  }
  void dispatch() { SimConnect_CallDispatch(handle_, lf_onMessage, this); }

  void standinSend() {
    std::size_t done = 0;
    while (done < toClient_.size()) {
      const ssize_t sent = ::send(peer_.fd(), toClient_.data() + done, toClient_.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("stand-in send failed");
      done += static_cast<std::size_t>(sent);
    }
    toClient_.clear();
  }
  // Reads until the world has handled every packet the client sent.
  void standinReceive() {
    DWORD last = 0;
    SimConnect_GetLastSentPacketID(handle_, &last);
    std::byte chunk[64 * 1024];
    while (world_->client(client_)->lastSendId != last) {
      const ssize_t got = ::recv(peer_.fd(), chunk, sizeof chunk, 0);
      if (got <= 0) throw std::runtime_error("stand-in receive failed");
      in_.append(chunk, static_cast<std::size_t>(got));
      std::span<const std::byte> payload;
      while (in_.next(payload)) world_->receive(client_, payload);
    }
    standinSend();
  }

  std::filesystem::path dir_;
  std::filesystem::path previousCwd_;
  std::unique_ptr<SimWorld> world_;
  Socket listen_;
  Socket peer_;
  ClientId client_ = 0;
  HANDLE handle_ = nullptr;
  std::vector<std::byte> toClient_;
  WireFrameBuffer in_;
  std::vector<DWORD> ids_;
  int framesSeen_ = 0;
  double step_ = 0;
};

void BM_PositionUpdatesOf500AircraftPerFrame(benchmark::State& state) {
  Loopback loopback;
  double client = 0, standin = 0;
  for (auto _ : state) {
    const auto [c, s] = loopback.frame();
    client += c;
    standin += s;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["client_us"] = client / frames;
  state.counters["standin_us"] = standin / frames;
  state.counters["frame_share"] = (client + standin) / frames / (FRAME_S * 1e6);
  state.counters["updates_per_s"] = benchmark::Counter(frames * AIRCRAFT, benchmark::Counter::kIsRate);
  if (std::abs(loopback.latitudeOfFirst() - (50 + loopback.step())) > 1e-9) state.SkipWithError("the last frame's positions did not arrive");
}
BENCHMARK(BM_PositionUpdatesOf500AircraftPerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
