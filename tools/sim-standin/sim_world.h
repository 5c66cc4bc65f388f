// SimWorld: one simulated Prepar3D session as the program sees it through
// SimConnect. It holds the objects (user aircraft, created AI, background
// AI), every client's registrations (system events, data definitions,
// client events, groups) and requests, and answers the clients' packets
// with the messages of the wire protocol. Time moves only through runFrame,
// so tests can drive it with a manual clock; the server (sim_server.h)
// drives it at a frame rate. Not thread-safe: one owner at a time.
//
// What it models: the "Sim" state is sent on subscription and on every
// change; frames come also while no flight runs; periodic answers (SECOND,
// frames) pause while no flight runs, ONCE answers never do. AI creation
// accepts only installed container titles (else CREATE_OBJECT_FAILED with
// the creating packet's send id); a created object appears on the next frame
// with ObjectAdded before any by-type answer can name it, its ATC ID is the
// tail number and its id lies above the user's. By-type answers cover the
// aircraft within the radius around the user (above 200 km: OUT_OF_BOUNDS).
// Set-data sizes are checked; client events act on and are recorded per
// object; AIReleaseControl and the freeze events stop the simulator's own
// movement of an object; AIRemoveObject is followed by ObjectRemoved on the
// next frame; flight plans are read from the .pln path (LOAD_FLIGHTPLAN_FAILED
// when unreadable). The ground is flat at the scenario's elevation.
#pragma once

#include "installed_aircraft.h"
#include "sim_object.h"
#include "sim_variables.h"
#include "simconnect/simconnect_wire.h"
#include "world_config.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace qhv::simstandin {

inline constexpr DWORD USER_OBJECT_ID = 1;
inline constexpr DWORD FIRST_AI_OBJECT_ID = 100;
inline constexpr DWORD MAX_BY_TYPE_RADIUS_M = 200000;
// An AI object counts as on the ground when its altitude is at most this much
// above ground level plus its static CG height.
inline constexpr double ON_GROUND_TOLERANCE_FT = 1.0;

// Receives the frames for one client, complete with their length prefix.
using MessageSink = std::function<void(std::span<const std::byte> frame)>;

struct DefinitionRecord {
  DWORD id = 0;
  std::vector<Datum> data;
  DWORD fixedSize = 0;        // the bytes of the fixed-size variables
  bool variableSize = false;  // holds a STRINGV
};

struct SubscriptionRecord {
  DWORD eventId = 0;
  std::string name;  // the system event's name as the stand-in spells it
};

struct MappedEventRecord {
  DWORD eventId = 0;
  std::string name;
  const SimEventAction* action = nullptr;
};

struct GroupRecord {
  DWORD id = 0;
  std::vector<std::pair<DWORD, bool>> events;  // client event id, maskable
  std::optional<DWORD> priority;
};

struct ExceptionRecord {
  DWORD exception = 0;
  DWORD sendId = 0;
  DWORD index = 0;
};

// What the world has seen of one client, in the order it arrived.
struct ClientRecord {
  ClientId id = 0;
  std::string name;
  bool opened = false;
  bool closing = false;  // closed by the client or refused: the connection ends
  DWORD lastSendId = 0;
  // The radius of the client's last request for the objects of a type
  // around the user (its traffic range, as it asks for it).
  std::optional<DWORD> byTypeRadiusM;
  std::vector<SubscriptionRecord> subscriptions;
  std::vector<DefinitionRecord> definitions;  // in the order of their first variable
  std::vector<MappedEventRecord> mappedEvents;
  std::vector<GroupRecord> groups;
  std::vector<ExceptionRecord> exceptions;

  const DefinitionRecord* definition(DWORD idIn) const;
  const GroupRecord* group(DWORD idIn) const;
};

// A move of the user aircraft from the control channel; unset fields stay.
struct UserMove {
  std::optional<double> latDeg, lonDeg, altFt, headingDeg, pitchDeg, bankDeg, groundSpeedKt;
  std::optional<bool> onGround;
  std::optional<DWORD> lights;
};

class SimWorld {
 public:
  SimWorld(WorldConfig config, InstalledAircraft installed);

  // ---- clients
  ClientId connect(MessageSink sink);
  // The client's created objects leave the session with it.
  void disconnect(ClientId client);
  // One payload of the client; throws WireError when it does not decode.
  void receive(ClientId client, std::span<const std::byte> payload);
  void handle(ClientId client, const DecodedClientPacket& packet);

  // ---- time: one simulator frame after elapsedS seconds
  void runFrame(double elapsedS);
  // Wall time that went by without frames (the stand-in was held up beyond
  // its longest frame step): the session clock, which stamps the trace, goes
  // on with the wall clock, while the simulator's own clocks and the objects
  // do not move for it.
  void passStalledTime(double seconds);
  void setFrameRate(double framesPerS) { config_.frameRate = framesPerS; }

  // ---- control
  void setFlightRunning(bool running);
  void moveUser(const UserMove& move);
  void sendPositionChanged();
  void sendFlightLoaded(const std::string& file);
  // QUIT to every client; the session ends.
  void quit();
  // The simulator takes an AI object out by itself (ObjectRemoved to every
  // client); false for the user aircraft or an unknown id.
  bool removeBySimulator(DWORD id);

  // ---- trace: one JSON line per call, per object change, per object each second
  void setTrace(std::ostream* out);

  // ---- inspection
  const SimObject& user() const { return objects_.at(USER_OBJECT_ID); }
  const SimObject* object(DWORD idIn) const;
  const SimObject* findByAtcId(std::string_view atcId) const;
  std::vector<const SimObject*> objects() const;
  const ClientRecord* client(ClientId client) const;
  std::vector<ClientId> clientIds() const;
  bool quitRequested() const { return quit_; }
  bool flightRunning() const { return running_; }
  double wallTimeS() const { return wallS_; }
  double simTimeS() const { return simS_; }
  double zuluEpochS() const { return zuluS_; }
  std::uint64_t frameCount() const { return frames_; }
  const WorldConfig& config() const { return config_; }
  const InstalledAircraft& installed() const { return installed_; }

 private:
  struct DataRequest {
    DWORD requestId = 0;
    DWORD defineId = 0;
    DWORD objectId = 0;  // the real id (the user's for 0)
    SIMCONNECT_PERIOD period = SIMCONNECT_PERIOD_ONCE;
    double nextDueS = 0;  // simulator seconds, for SECOND
    bool byType = false;
    DWORD radiusMeters = 0;
    DWORD objectType = 0;
  };
  struct Client : ClientRecord {
    MessageSink sink;
    std::map<DWORD, DataRequest> periodic;  // by request id
    std::vector<DataRequest> once;          // answered on the next frame
  };
  struct PendingCreation {
    ClientId client = 0;
    DWORD sendId = 0;
    DWORD requestId = 0;
    const InstalledModel* model = nullptr;
    std::string tailNumber;
    SIMCONNECT_DATA_INITPOSITION position;
    std::uint64_t dueFrame = 0;  // the frame that creates it
  };

  void on(Client& c, DWORD sendId, const OpenPacket& p);
  void on(Client& c, DWORD sendId, const ClosePacket& p);
  void on(Client& c, DWORD sendId, const SubscribeToSystemEventPacket& p);
  void on(Client& c, DWORD sendId, const AddToDataDefinitionPacket& p);
  void on(Client& c, DWORD sendId, const MapClientEventToSimEventPacket& p);
  void on(Client& c, DWORD sendId, const AddClientEventToNotificationGroupPacket& p);
  void on(Client& c, DWORD sendId, const SetNotificationGroupPriorityPacket& p);
  void on(Client& c, DWORD sendId, const RequestDataOnSimObjectPacket& p);
  void on(Client& c, DWORD sendId, const RequestDataOnSimObjectTypePacket& p);
  void on(Client& c, DWORD sendId, const SetDataOnSimObjectPacket& p);
  void on(Client& c, DWORD sendId, const TransmitClientEventPacket& p);
  void on(Client& c, DWORD sendId, const AICreateNonAtcAircraftPacket& p);
  void on(Client& c, DWORD sendId, const AIReleaseControlPacket& p);
  void on(Client& c, DWORD sendId, const AIRemoveObjectPacket& p);
  void on(Client& c, DWORD sendId, const AISetAircraftFlightPlanPacket& p);

  template <class M>
  void send(Client& c, const M& message, std::span<const std::byte> data = {});
  void sendException(Client& c, DWORD exception, DWORD sendId, DWORD index, const std::string& why);
  void sendSystemEvent(std::string_view name, DWORD data);
  void sendObjectAddRemove(std::string_view name, const SimObject& object, ClientId except = 0);
  void answer(Client& c, const DataRequest& request, const SimObject& object, DWORD entry, DWORD outOf);
  void answerByType(Client& c, const DataRequest& request);
  void answerRequests();

  void moveObjects(double elapsedS);
  void createPending();
  void removePending();
  void removeObject(DWORD idIn, ClientId except);
  void updateAiGround(SimObject& object) const;
  SimObject& objectOrRefuse(DWORD idIn, DWORD index);
  Client& clientRef(ClientId client);
  WorldView view() const { return {config_.groundElevationFt, zuluS_}; }

  void traceCall(const Client& c, DWORD sendId, const ClientPacket& packet);
  void traceChange(const SimObject& object, std::string_view what, const std::string& detail = {});
  void traceStates();
  // One line per applied position update of an object.
  void tracePosition(const SimObject& object);
  void traceLine(std::string line);

  WorldConfig config_;
  InstalledAircraft installed_;
  std::map<DWORD, SimObject> objects_;
  DWORD nextAiId_ = FIRST_AI_OBJECT_ID;
  std::map<ClientId, Client> clients_;
  ClientId nextClientId_ = 1;
  std::vector<PendingCreation> creations_;
  std::vector<DWORD> removals_;
  int creationsLost_ = 0;
  double wallS_ = 0;
  double simS_ = 0;
  double zuluS_ = 0;
  bool running_ = true;
  bool quit_ = false;
  std::uint64_t frames_ = 0;
  double nextStateTraceS_ = 0;
  std::ostream* trace_ = nullptr;
  std::vector<std::byte> frame_;  // reused for every message
  std::vector<std::byte> data_;   // reused for every answer's values
};

}  // namespace qhv::simstandin
