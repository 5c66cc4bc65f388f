// The stand-in's server: serves one SimWorld to SimConnect clients over TCP
// on loopback, runs its frames at a settable rate (or leaves the clock to
// the caller), and reads the control channel's JSON lines from a second TCP
// port and/or standard input. One thread does all of it; the world is only
// touched under the server's lock, which withWorld lends to other threads.
#pragma once

#include "sim_world.h"

#include "platform/socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qhv::simstandin {

struct ServerOptions {
  std::uint16_t port = 0;  // 0: any free port
  double frameRate = 30;   // frames per second
  // Frames run only when the owner calls runFrame through withWorld.
  bool manualClock = false;
  std::optional<std::uint16_t> controlPort;  // 0: any free port
  bool controlOnStdin = false;
  // Set (by a signal handler, say) to end the session with QUIT.
  const std::atomic<bool>* quitFlag = nullptr;
  // Called after every frame the server runs, with the world under its lock.
  std::function<void(const SimWorld&)> afterFrame;
};

class SimServer {
 public:
  // Binds the ports; throws std::runtime_error when that fails.
  SimServer(SimWorld& world, ServerOptions options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::uint16_t controlPort() const { return controlPort_; }

  // Runs the loop on a thread of its own / on this thread, until the world
  // has quit (and its QUIT messages are out) or stop() is called.
  void start();
  void run();
  void stop();
  bool finished() const { return finished_; }

  // Runs fn with the world under the server's lock, then lets the loop send
  // what fn made the world say.
  template <class F>
  decltype(auto) withWorld(F&& fn) {
    struct Wake {
      SimServer& server;
      ~Wake() { server.wake(); }
    } wake{*this};
    std::lock_guard lock(mutex_);
    return fn(world_);
  }

 private:
  struct Connection;
  struct ControlConnection;

  void wake();
  void loopOnce();
  void acceptClients();
  void acceptControl();
  void readClient(Connection& c);
  void readControl(ControlConnection& c);
  void readStdin();
  void writeAll();
  void closeFinished();
  void runDueFrame();

  SimWorld& world_;
  ServerOptions options_;
  std::mutex mutex_;
  Socket listen_;
  Socket controlListen_;
  Socket wake_;
  std::uint16_t port_ = 0;
  std::uint16_t controlPort_ = 0;
  std::vector<std::unique_ptr<Connection>> clients_;
  std::vector<std::unique_ptr<ControlConnection>> controls_;
  std::string stdinBuffer_;
  bool stdinOpen_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::optional<std::chrono::steady_clock::time_point> quitDeadline_;
  std::thread thread_;
  std::chrono::steady_clock::time_point lastFrame_;
  std::chrono::steady_clock::time_point nextFrame_;
};

}  // namespace qhv::simstandin
