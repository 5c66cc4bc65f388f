// The SimClient thread: it owns the connection to the simulator. It opens the
// connection (retrying every 100 ms until the simulator answers), registers
// the program's identifiers and then pumps the simulator's messages every
// millisecond until its stop token is requested. Its dispatch callback turns
// the messages into program state: whether a flight runs, objects added and
// removed, the program's created aircraft appearing, ground data of nearby
// aircraft, the user aircraft's answers, refused creations and the
// simulator's exceptions; on every frame it sends the work queues. What
// concerns a live or static aircraft reaches the engine as a SimEvent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "simconnect/simconnect.h"

namespace qhv {

// Entries of the two lists below that wait longer than this are dropped: a
// creation the simulator never reported, an added object never recognised.
inline constexpr std::chrono::seconds SIM_ANSWER_TIMEOUT{60};
// The frame rate is stored on every 30th frame.
inline constexpr uint64_t FRAME_RATE_EVERY_FRAMES = 30;

struct PendingCreation {
  uint32_t sendId = 0;
  uint32_t hexid = 0;
  std::string callsign;
  std::chrono::steady_clock::time_point since{};
};

struct JustAddedId {
  int32_t objectId = 0;
  std::chrono::steady_clock::time_point since{};
};

// The SimClient thread's own state; the control thread touches it only for
// the run reset, after that thread has been joined.
class SimClientState {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  std::vector<PendingCreation> pendingCreations;
  std::vector<JustAddedId> justAddedIds;
  // Hexids of creations dropped as stale, reported to the engine after the
  // message at hand (no lock is held then).
  std::vector<uint32_t> droppedCreations;
  uint64_t frameCount = 0;
  // The time source of the time-outs (tests set their own).
  Clock now = [] { return std::chrono::steady_clock::now(); };

  void reserve();
  void clear();
  // Drops the entries older than SIM_ANSWER_TIMEOUT, with a log line each.
  // The entries age only while the flight runs: the simulator answers
  // nothing of them while it is paused.
  void dropStale();
  // The "Sim" state: a pause stops the ageing, the resume moves every
  // entry's time on by the length of the pause.
  void setFlightRunning(bool running);

 private:
  std::optional<std::chrono::steady_clock::time_point> pausedSince_;
};

SimClientState& gf_simClientState();

// The major version of Prepar3D (5 or 6) given to gf_initSimConnectQueues.
inline std::atomic<int32_t> simConnectMajorVersion{5};

// The thread body (started by the simulator link's run service).
void SimClient(std::stop_token stop);

// The dispatch callback; pContext is the SimClientState (the program's one
// when null). Runs on the SimClient thread only. Throws UserErrorException
// for the errors the user must fix (71, 73, 78, 95).
void dispatchSimConnect(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// "5" or "6": the Prepar3D major version the program waits for, from the
// install path, else from P3D_VERSION.
std::string gf_p3dMajorVersionText();

}  // namespace qhv
