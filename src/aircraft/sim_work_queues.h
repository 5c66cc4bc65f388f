// The work queues through which the traffic engine (control thread) and a few
// window commands (GUI thread) hand their wishes to the SimClient thread:
// position updates (double-buffered), client events, AI creations and
// removals. All of them, and every SimConnect call made outside the dispatch
// callback, are guarded by `simConnectMutex`. The SimClient thread empties
// the queues on every simulator frame with a try-lock (simlink). A failed
// SimConnect call anywhere ends the run through gf_simConnectRequestError.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "aircraft/simconnect_ids.h"
#include "shell/exit_reasons.h"  // gf_simConnectRequestError

namespace qhv {

// The eight values of one object's position block (definition 402), in the
// order of that definition, then the object they are for.
struct PositionUpdate {
  double latitude = 0;          // degrees
  double longitude = 0;         // degrees
  double pitch = 0;             // radians
  double bank = 0;              // radians
  double heading = 0;           // radians true
  double altitude = 0;          // feet
  double verticalSpeedFps = 0;  // feet per second
  double trueAirspeed = 0;      // knots
  int32_t objectId = 0;
};
inline constexpr std::size_t POSITION_BLOCK_BYTES = 64;
static_assert(offsetof(PositionUpdate, objectId) == POSITION_BLOCK_BYTES,
              "the eight values must form the 64-byte block of definition 402");

struct ClientEvent {
  int32_t objectId = 0;
  SimClientEvent eventId = SimClientEvent::NAV_LIGHTS_SET;
  int32_t data = 0;

  friend bool operator==(const ClientEvent&, const ClientEvent&) = default;
};

// The initial position of an AI creation in the simulator's layout.
struct CreationPosition {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  double altitude = 0;   // feet
  double pitch = 0;      // degrees
  double bank = 0;       // degrees
  double heading = 0;    // degrees
  uint32_t onGround = 0;
  uint32_t airspeed = 0;  // knots
};

struct CreationRequest {
  CreationPosition position;
  // Given to the simulator as the tail number; the created object is later
  // recognised by it (its ATC ID).
  std::string callsign;
  // The container title of the livery to create. A copy: the request crosses
  // threads and may outlive the tick that built it.
  std::string liveryTitle;
  // Live aircraft above 10000, static aircraft 0..9999.
  uint32_t hexid = 0;

  // Appends a copy to simCreationQueue under simConnectMutex.
  void enqueue() const;
};

// Guards the work queues and every SimConnect call outside the dispatch
// callback. Lock order: trafficMutex and simEventMutex before it.
inline std::mutex simConnectMutex;

// How many elements every queue keeps room for.
inline constexpr std::size_t WORK_QUEUE_RESERVE = 256;

// The queues themselves. Every member is touched only while simConnectMutex
// is held, except backBuffer(), which belongs to the control thread.
class SimWorkQueues {
 public:
  // The buffer that updateLiveAc appends to (control thread; no lock).
  std::vector<PositionUpdate>& backBuffer() { return buffers_[back_]; }
  // The buffer the frame flush sends.
  std::vector<PositionUpdate>& frontBuffer() { return buffers_[1 - back_]; }
  // Exchanges the two roles and empties the new back buffer (the old front,
  // whatever of it was not sent).
  void exchangePositionBuffers();
  // Both buffers empty, the roles as at the start.
  void clearPositionBuffers();

  std::vector<ClientEvent> clientEvents;
  std::vector<CreationRequest> simCreationQueue;
  std::vector<int32_t> simRemovalQueue;

  void reserve();
  // Every queue emptied and the buffer roles put back.
  void clear();

 private:
  std::array<std::vector<PositionUpdate>, 2> buffers_;
  int back_ = 0;
};

// The program's one set of work queues.
SimWorkQueues& gf_simWorkQueues();

// Appends event to clientEvents under simConnectMutex.
void gf_queueEvent(const ClientEvent& event);

// The seven light values of gf_queueLights, in the order they are queued.
struct LightValues {
  int32_t nav = 0;
  int32_t beacon = 0;
  int32_t landing = 0;
  int32_t taxi = 0;
  int32_t strobes = 0;
  int32_t logo = 0;
  int32_t cabin = 0;
};

// Appends NAV, BEACON, LANDING, TAXI, STROBES, LOGO and CABIN _LIGHTS_SET for
// the object, each with its value, under simConnectMutex.
void gf_queueLights(int32_t objectId, const LightValues& values);
void gf_queueCabinLight(int32_t objectId, int32_t value);

// The simulator's frame rate, stored by the SimClient thread every 30 frames.
inline std::atomic<float> frameRate{0.0f};


}  // namespace qhv
