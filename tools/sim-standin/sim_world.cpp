// SimWorld: the handling of the clients' packets, the frame step (own
// movement, creations, removals, Frame events, answers), the control
// actions and the trace.
#include "sim_world.h"

#include "sim_geo.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qhv::simstandin {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view SYSTEM_EVENT_NAMES[] = {"Sim",      "ObjectAdded", "ObjectRemoved", "PositionChanged",
                                                   "FlightLoaded", "Frame"};

double lf_round(double VALUE, double SCALE) { return std::round(VALUE * SCALE) / SCALE; }

bool lf_containsNoCase(const std::vector<std::string>& LIST, std::string_view TEXT) {
  return std::any_of(LIST.begin(), LIST.end(), [&](const std::string& entry) { return gf_equalNoCase(entry, TEXT); });
}

std::string_view lf_exceptionName(DWORD EXCEPTION) {
  switch (EXCEPTION) {
    case SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID: return "UNRECOGNIZED_ID";
    case SIMCONNECT_EXCEPTION_UNOPENED: return "UNOPENED";
    case SIMCONNECT_EXCEPTION_VERSION_MISMATCH: return "VERSION_MISMATCH";
    case SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED: return "NAME_UNRECOGNIZED";
    case SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE: return "EVENT_ID_DUPLICATE";
    case SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE: return "INVALID_DATA_TYPE";
    case SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE: return "INVALID_DATA_SIZE";
    case SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED: return "CREATE_OBJECT_FAILED";
    case SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED: return "LOAD_FLIGHTPLAN_FAILED";
    case SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE: return "OPERATION_INVALID_FOR_OBJECT_TYPE";
    case SIMCONNECT_EXCEPTION_INVALID_ENUM: return "INVALID_ENUM";
    case SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS: return "OUT_OF_BOUNDS";
    default: return "OTHER";
  }
}

// The arguments of each packet for the trace.
Json lf_args(const OpenPacket& P) { return {{"name", P.clientName}, {"wire_version", P.wireVersion}}; }
Json lf_args(const ClosePacket&) { return Json::object(); }
Json lf_args(const SubscribeToSystemEventPacket& P) { return {{"event", P.eventId}, {"name", P.systemEventName}}; }
Json lf_args(const AddToDataDefinitionPacket& P) {
  return {{"define", P.defineId}, {"name", P.datumName}, {"unit", P.unitsName}, {"type", P.datumType},
          {"epsilon", P.epsilon}, {"datum_id", static_cast<std::int64_t>(static_cast<std::int32_t>(P.datumId))}};
}
Json lf_args(const MapClientEventToSimEventPacket& P) { return {{"event", P.eventId}, {"name", P.eventName}}; }
Json lf_args(const AddClientEventToNotificationGroupPacket& P) {
  return {{"group", P.groupId}, {"event", P.eventId}, {"maskable", P.maskable != 0}};
}
Json lf_args(const SetNotificationGroupPriorityPacket& P) { return {{"group", P.groupId}, {"priority", P.priority}}; }
Json lf_args(const RequestDataOnSimObjectPacket& P) {
  return {{"request", P.requestId}, {"define", P.defineId}, {"object", P.objectId}, {"period", P.period}};
}
Json lf_args(const RequestDataOnSimObjectTypePacket& P) {
  return {{"request", P.requestId}, {"define", P.defineId}, {"radius_m", P.radiusMeters}, {"type", P.type}};
}
Json lf_args(const SetDataOnSimObjectPacket& P) {
  return {{"define", P.defineId}, {"object", P.objectId}, {"count", P.arrayCount}, {"unit_size", P.unitSize},
          {"bytes", P.data.size()}};
}
Json lf_args(const TransmitClientEventPacket& P) {
  return {{"object", P.objectId}, {"event", P.eventId}, {"data", P.data}, {"group", P.groupId}};
}
Json lf_args(const AICreateNonAtcAircraftPacket& P) {
  return {{"title", P.containerTitle}, {"tail", P.tailNumber}, {"request", P.requestId},
          {"lat", P.initPos.Latitude}, {"lon", P.initPos.Longitude}, {"alt_ft", P.initPos.Altitude},
          {"heading_deg", P.initPos.Heading}, {"on_ground", P.initPos.OnGround != 0}, {"airspeed_kt", P.initPos.Airspeed}};
}
Json lf_args(const AIReleaseControlPacket& P) { return {{"object", P.objectId}, {"request", P.requestId}}; }
Json lf_args(const AIRemoveObjectPacket& P) { return {{"object", P.objectId}, {"request", P.requestId}}; }
Json lf_args(const AISetAircraftFlightPlanPacket& P) {
  return {{"object", P.objectId}, {"path", P.flightPlanPath}, {"request", P.requestId}};
}

// The state of an object as a trace line shows it.
void lf_putState(Json& LINE, const SimObject& O) {
  LINE["id"] = O.id;
  LINE["title"] = O.title;
  LINE["atc_id"] = O.atcId;
  LINE["lat"] = lf_round(O.latDeg, 1e7);
  LINE["lon"] = lf_round(O.lonDeg, 1e7);
  LINE["alt_ft"] = lf_round(O.altFt, 100);
  LINE["pitch_deg"] = lf_round(O.pitchRad / RAD_PER_DEG, 100);
  LINE["bank_deg"] = lf_round(O.bankRad / RAD_PER_DEG, 100);
  LINE["heading_deg"] = lf_round(O.headingRad / RAD_PER_DEG, 100);
  LINE["on_ground"] = O.onGround;
  LINE["lights"] = O.lights;
  LINE["gear"] = O.gearDown ? 1 : 0;
  LINE["flaps"] = lf_round(O.flapsPercent, 10);
  LINE["throttle"] = lf_round(O.throttlePercent[0], 10);
}

// Reads a flight plan; nullopt when it cannot be read or has no flight plan.
std::optional<FlightPlan> lf_readFlightPlan(const std::string& PATH) {
  pugi::xml_document document;
  if (!document.load_file(PATH.c_str())) return std::nullopt;
  const pugi::xml_node plan = document.child("SimBase.Document").child("FlightPlan.FlightPlan");
  if (!plan) return std::nullopt;
  return FlightPlan{PATH, plan.child_value("FPType"), plan.child_value("DepartureID"), plan.child_value("DestinationID")};
}

SimObject lf_userObject(const WorldConfig& CONFIG) {
  const UserAircraftConfig& u = CONFIG.user;
  SimObject user;
  user.id = USER_OBJECT_ID;
  user.origin = ObjectOrigin::user;
  user.title = u.title;
  user.atcModel = u.atcModel;
  user.atcId = u.atcId;
  user.latDeg = u.latDeg;
  user.lonDeg = u.lonDeg;
  user.staticCgHeightFt = u.staticCgHeightFt;
  user.staticPitchRad = u.staticPitchDeg * RAD_PER_DEG;
  user.onGround = u.onGround;
  user.altFt = u.altFt.value_or(CONFIG.groundElevationFt + (u.onGround ? u.staticCgHeightFt : 0.0));
  user.headingRad = u.headingDeg * RAD_PER_DEG;
  user.pitchRad = u.pitchDeg * RAD_PER_DEG;
  user.bankRad = u.bankDeg * RAD_PER_DEG;
  user.groundSpeedKt = u.groundSpeedKt;
  user.airspeedKt = u.groundSpeedKt;
  user.lights = u.lights;
  user.simControlled = false;
  return user;
}

}  // namespace

const DefinitionRecord* ClientRecord::definition(DWORD ID) const {
  for (const auto& d : definitions)
    if (d.id == ID) return &d;
  return nullptr;
}

const GroupRecord* ClientRecord::group(DWORD ID) const {
  for (const auto& g : groups)
    if (g.id == ID) return &g;
  return nullptr;
}

SimWorld::SimWorld(WorldConfig CONFIG, InstalledAircraft INSTALLED)
    : config_(std::move(CONFIG)), installed_(std::move(INSTALLED)), running_(config_.flightRunning) {
  using namespace std::chrono;
  zuluS_ = config_.zuluEpochS.value_or(
      static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count()));
  objects_.emplace(USER_OBJECT_ID, lf_userObject(config_));
  const auto background = config_.backgroundAi ? *config_.backgroundAi : gf_defaultBackgroundAi(config_);
  for (const auto& b : background) {
    SimObject o;
    o.id = nextAiId_++;
    o.origin = ObjectOrigin::background;
    o.type = b.type;
    o.title = b.title;
    o.atcId = b.atcId;
    o.atcModel = b.atcModel;
    o.latDeg = b.latDeg;
    o.lonDeg = b.lonDeg;
    o.staticCgHeightFt = DEFAULT_STATIC_CG_HEIGHT_FT;
    o.staticPitchRad = DEFAULT_STATIC_PITCH_DEG * RAD_PER_DEG;
    o.onGround = b.onGround;
    o.altFt = b.altFt.value_or(config_.groundElevationFt + o.staticCgHeightFt);
    o.headingRad = b.headingDeg * RAD_PER_DEG;
    o.airspeedKt = b.speedKt;
    o.groundSpeedKt = b.speedKt;
    o.gearDown = b.onGround;
    o.enginesRunning = b.speedKt > 0;
    o.lights = b.onGround && b.speedKt == 0 ? LIGHT_NAV : (LIGHT_NAV | LIGHT_BEACON | LIGHT_STROBE);
    objects_.emplace(o.id, std::move(o));
  }
}

// ---- clients ------------------------------------------------------------------

ClientId SimWorld::connect(MessageSink SINK) {
  const ClientId id = nextClientId_++;
  Client& c = clients_[id];
  c.id = id;
  c.sink = std::move(SINK);
  traceLine(Json{{"kind", "connect"}, {"client", id}}.dump());
  return id;
}

void SimWorld::disconnect(ClientId CLIENT) {
  if (!clients_.erase(CLIENT)) return;
  std::erase_if(creations_, [&](const PendingCreation& p) { return p.client == CLIENT; });
  std::vector<DWORD> created;
  for (const auto& [id, o] : objects_)
    if (o.origin == ObjectOrigin::created && o.creator == CLIENT) created.push_back(id);
  for (const DWORD id : created) removeObject(id, 0);
  traceLine(Json{{"kind", "disconnect"}, {"client", CLIENT}}.dump());
}

SimWorld::Client& SimWorld::clientRef(ClientId CLIENT) { return clients_.at(CLIENT); }

void SimWorld::receive(ClientId CLIENT, std::span<const std::byte> PAYLOAD) {
  handle(CLIENT, gf_decodeClientPacket(PAYLOAD));
}

void SimWorld::handle(ClientId CLIENT, const DecodedClientPacket& PACKET) {
  const auto it = clients_.find(CLIENT);
  if (it == clients_.end() || it->second.closing) return;
  Client& c = it->second;
  c.lastSendId = PACKET.sendId;
  traceCall(c, PACKET.sendId, PACKET.packet);
  if (quit_) return;
  if (!c.opened && !std::holds_alternative<OpenPacket>(PACKET.packet)) {
    sendException(c, SIMCONNECT_EXCEPTION_UNOPENED, PACKET.sendId, 0, "the client has not opened");
    return;
  }
  try {
    std::visit([&](const auto& P) { on(c, PACKET.sendId, P); }, PACKET.packet);
  } catch (const SimRefusal& refusal) {
    sendException(c, refusal.exception, PACKET.sendId, refusal.index, refusal.what());
  }
}

template <class M>
void SimWorld::send(Client& C, const M& MESSAGE, std::span<const std::byte> DATA) {
  frame_.clear();
  gf_appendServerFrame(frame_, MESSAGE, DATA);
  if (C.sink) C.sink(frame_);
}

void SimWorld::sendException(Client& C, DWORD EXCEPTION, DWORD SEND_ID, DWORD INDEX, const std::string& WHY) {
  SIMCONNECT_RECV_EXCEPTION message;
  message.dwException = EXCEPTION;
  message.dwSendID = SEND_ID;
  message.dwIndex = INDEX;
  C.exceptions.push_back({EXCEPTION, SEND_ID, INDEX});
  send(C, message);
  traceLine(Json{{"kind", "exception"}, {"client", C.id}, {"exception", EXCEPTION}, {"name", lf_exceptionName(EXCEPTION)},
                 {"send_id", SEND_ID}, {"index", INDEX}, {"why", WHY}}
                .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::sendSystemEvent(std::string_view NAME, DWORD DATA) {
  for (auto& [id, c] : clients_) {
    for (const auto& s : c.subscriptions) {
      if (s.name != NAME) continue;
      SIMCONNECT_RECV_EVENT message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      message.dwData = DATA;
      send(c, message);
    }
  }
}

void SimWorld::sendObjectAddRemove(std::string_view NAME, const SimObject& OBJECT, ClientId EXCEPT) {
  for (auto& [id, c] : clients_) {
    if (id == EXCEPT) continue;
    for (const auto& s : c.subscriptions) {
      if (s.name != NAME) continue;
      SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      message.dwData = OBJECT.id;
      message.eObjType = OBJECT.type;
      send(c, message);
    }
  }
}

SimObject& SimWorld::objectOrRefuse(DWORD ID, DWORD INDEX) {
  const DWORD id = ID == SIMCONNECT_OBJECT_ID_USER ? USER_OBJECT_ID : ID;
  const auto it = objects_.find(id);
  if (it == objects_.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, INDEX, fmt::format("no object {}", ID));
  return it->second;
}

// ---- packets ------------------------------------------------------------------

void SimWorld::on(Client& C, DWORD SEND_ID, const OpenPacket& P) {
  if (C.opened) return;
  if (P.wireVersion != SIMCONNECT_WIRE_VERSION) {
    sendException(C, SIMCONNECT_EXCEPTION_VERSION_MISMATCH, SEND_ID, SIMCONNECT_WIRE_VERSION,
                  fmt::format("wire version {} is not {}", P.wireVersion, SIMCONNECT_WIRE_VERSION));
    C.closing = true;
    return;
  }
  C.opened = true;
  C.name = P.clientName;
  SIMCONNECT_RECV_OPEN message;
  const std::size_t size = std::min(config_.simulatorName.size(), sizeof message.szApplicationName - 1);
  std::memcpy(message.szApplicationName, config_.simulatorName.data(), size);
  message.dwApplicationVersionMajor = config_.version.major;
  message.dwApplicationVersionMinor = config_.version.minor;
  message.dwApplicationBuildMajor = config_.version.buildMajor;
  message.dwApplicationBuildMinor = config_.version.buildMinor;
  message.dwSimConnectVersionMajor = config_.version.major;
  message.dwSimConnectVersionMinor = config_.version.minor;
  message.dwSimConnectBuildMajor = config_.version.buildMajor;
  message.dwSimConnectBuildMinor = config_.version.buildMinor;
  send(C, message);
}

void SimWorld::on(Client& C, DWORD, const ClosePacket&) { C.closing = true; }

void SimWorld::on(Client& C, DWORD, const SubscribeToSystemEventPacket& P) {
  const auto known = std::find_if(std::begin(SYSTEM_EVENT_NAMES), std::end(SYSTEM_EVENT_NAMES),
                                  [&](std::string_view name) { return gf_equalNoCase(name, P.systemEventName); });
  if (known == std::end(SYSTEM_EVENT_NAMES))
    throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown system event '{}'", P.systemEventName));
  C.subscriptions.push_back({P.eventId, std::string(*known)});
  if (*known == "Sim") {
    SIMCONNECT_RECV_EVENT message;
    message.uGroupID = SIMCONNECT_UNUSED;
    message.uEventID = P.eventId;
    message.dwData = running_ ? 1 : 0;
    send(C, message);
  }
}

void SimWorld::on(Client& C, DWORD, const AddToDataDefinitionPacket& P) {
  Datum datum = gf_resolveDatum(P.datumName, P.unitsName, P.datumType, P.epsilon, P.datumId);
  auto it = std::find_if(C.definitions.begin(), C.definitions.end(), [&](const auto& d) { return d.id == P.defineId; });
  if (it == C.definitions.end()) {
    C.definitions.push_back({P.defineId, {}, 0, false});
    it = std::prev(C.definitions.end());
  }
  it->fixedSize += datum.size;
  it->variableSize = it->variableSize || datum.type == SIMCONNECT_DATATYPE_STRINGV;
  it->data.push_back(std::move(datum));
}

void SimWorld::on(Client& C, DWORD, const MapClientEventToSimEventPacket& P) {
  const SimEventAction* action = gf_findSimEvent(P.eventName);
  if (!action) throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown event '{}'", P.eventName));
  for (const auto& m : C.mappedEvents)
    if (m.eventId == P.eventId)
      throw SimRefusal(SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE, 1, fmt::format("event id {} is mapped already", P.eventId));
  C.mappedEvents.push_back({P.eventId, std::string(action->name), action});
}

void SimWorld::on(Client& C, DWORD, const AddClientEventToNotificationGroupPacket& P) {
  auto it = std::find_if(C.groups.begin(), C.groups.end(), [&](const auto& g) { return g.id == P.groupId; });
  if (it == C.groups.end()) {
    C.groups.push_back({P.groupId, {}, std::nullopt});
    it = std::prev(C.groups.end());
  }
  it->events.emplace_back(P.eventId, P.maskable != 0);
}

void SimWorld::on(Client& C, DWORD, const SetNotificationGroupPriorityPacket& P) {
  auto it = std::find_if(C.groups.begin(), C.groups.end(), [&](const auto& g) { return g.id == P.groupId; });
  if (it == C.groups.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 1, fmt::format("no group {}", P.groupId));
  it->priority = P.priority;
}

void SimWorld::on(Client& C, DWORD, const RequestDataOnSimObjectPacket& P) {
  if (!C.definition(P.defineId))
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("no definition {}", P.defineId));
  const SimObject& object = objectOrRefuse(P.objectId, 3);
  if (P.period > SIMCONNECT_PERIOD_SECOND)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_ENUM, 4, fmt::format("period {}", P.period));
  C.periodic.erase(P.requestId);
  DataRequest request;
  request.requestId = P.requestId;
  request.defineId = P.defineId;
  request.objectId = object.id;
  request.period = static_cast<SIMCONNECT_PERIOD>(P.period);
  request.nextDueS = simS_;
  if (request.period == SIMCONNECT_PERIOD_ONCE)
    C.once.push_back(request);
  else if (request.period != SIMCONNECT_PERIOD_NEVER)
    C.periodic.emplace(P.requestId, request);
}

void SimWorld::on(Client& C, DWORD, const RequestDataOnSimObjectTypePacket& P) {
  if (!C.definition(P.defineId))
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("no definition {}", P.defineId));
  if (P.radiusMeters > MAX_BY_TYPE_RADIUS_M)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS, 3,
                     fmt::format("radius {} m is above {} m", P.radiusMeters, MAX_BY_TYPE_RADIUS_M));
  if (P.type > SIMCONNECT_SIMOBJECT_TYPE_GROUND)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_ENUM, 4, fmt::format("object type {}", P.type));
  DataRequest request;
  request.requestId = P.requestId;
  request.defineId = P.defineId;
  request.byType = true;
  request.radiusMeters = P.radiusMeters;
  request.objectType = P.type;
  C.once.push_back(request);
}

void SimWorld::on(Client& C, DWORD, const SetDataOnSimObjectPacket& P) {
  const DefinitionRecord* definition = C.definition(P.defineId);
  if (!definition) throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 1, fmt::format("no definition {}", P.defineId));
  SimObject& object = objectOrRefuse(P.objectId, 2);
  const DWORD count = std::max<DWORD>(P.arrayCount, 1);
  if (definition->variableSize || count != 1 || P.unitSize != definition->fixedSize || P.data.size() != P.unitSize)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, 5,
                     fmt::format("{} x {} bytes for definition {} of {} bytes", count, P.unitSize, P.defineId,
                                 definition->variableSize ? std::string("variable") : std::to_string(definition->fixedSize)));
  std::size_t offset = 0;
  for (const Datum& datum : definition->data) offset += gf_applyDatum(datum, object, P.data.subspan(offset));
  updateAiGround(object);
}

void SimWorld::on(Client& C, DWORD, const TransmitClientEventPacket& P) {
  SimObject& object = objectOrRefuse(P.objectId, 1);
  const auto mapped = std::find_if(C.mappedEvents.begin(), C.mappedEvents.end(),
                                   [&](const auto& m) { return m.eventId == P.eventId; });
  if (mapped == C.mappedEvents.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("event {} is not mapped", P.eventId));
  mapped->action->apply(object, P.data);
  object.events.push_back({wallS_, mapped->name, P.data, P.groupId});
  traceChange(object, "event", fmt::format("{}={}", mapped->name, P.data));
}

void SimWorld::on(Client& C, DWORD SEND_ID, const AICreateNonAtcAircraftPacket& P) {
  const InstalledModel* model = installed_.find(P.containerTitle);
  if (!model || lf_containsNoCase(config_.faults.refuseTitles, P.containerTitle))
    throw SimRefusal(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 1,
                     fmt::format("'{}' is {}", P.containerTitle, model ? "refused" : "not installed"));
  if (lf_containsNoCase(config_.faults.loseTitles, P.containerTitle) || creationsLost_ < config_.faults.loseCount) {
    ++creationsLost_;
    traceLine(Json{{"kind", "lost"}, {"client", C.id}, {"send_id", SEND_ID}, {"title", P.containerTitle}}.dump(
        -1, ' ', false, Json::error_handler_t::replace));
    return;
  }
  creations_.push_back({C.id, SEND_ID, P.requestId, model, P.tailNumber, P.initPos});
}

void SimWorld::on(Client&, DWORD, const AIReleaseControlPacket& P) {
  SimObject& object = objectOrRefuse(P.objectId, 1);
  if (object.origin == ObjectOrigin::user)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1, "the user aircraft is not AI");
  if (!object.simControlled) return;
  object.simControlled = false;
  traceChange(object, "released");
}

void SimWorld::on(Client&, DWORD, const AIRemoveObjectPacket& P) {
  const SimObject& object = objectOrRefuse(P.objectId, 1);
  if (object.origin != ObjectOrigin::created)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1,
                     fmt::format("object {} was not created by a client", object.id));
  if (std::find(removals_.begin(), removals_.end(), object.id) == removals_.end()) removals_.push_back(object.id);
}

void SimWorld::on(Client&, DWORD, const AISetAircraftFlightPlanPacket& P) {
  SimObject& object = objectOrRefuse(P.objectId, 1);
  if (object.origin == ObjectOrigin::user)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1, "the user aircraft is not AI");
  auto plan = lf_readFlightPlan(P.flightPlanPath);
  if (!plan)
    throw SimRefusal(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, 2,
                     fmt::format("cannot read a flight plan from '{}'", P.flightPlanPath));
  object.flightPlan = std::move(plan);
  traceChange(object, "flight_plan",
              fmt::format("{} {} -> {}", object.flightPlan->type, object.flightPlan->departure, object.flightPlan->destination));
}

// ---- frames -------------------------------------------------------------------

void SimWorld::runFrame(double ELAPSED_S) {
  if (quit_) return;
  const double elapsed = std::max(0.0, ELAPSED_S);
  wallS_ += elapsed;
  if (running_) {
    simS_ += elapsed;
    zuluS_ += elapsed;
  }
  ++frames_;
  if (config_.faults.quitAfterS > 0 && wallS_ >= config_.faults.quitAfterS) {
    quit();
    return;
  }
  moveObjects(elapsed);
  removePending();
  createPending();
  for (auto& [id, c] : clients_) {
    for (const auto& s : c.subscriptions) {
      if (s.name != "Frame") continue;
      SIMCONNECT_RECV_EVENT_FRAME message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      message.fFrameRate = static_cast<float>(config_.frameRate);
      message.fSimSpeed = 1.0f;
      send(c, message);
    }
  }
  answerRequests();
  if (wallS_ >= nextStateTraceS_) {
    traceStates();
    nextStateTraceS_ = std::max(nextStateTraceS_ + 1.0, wallS_ - 0.5);
  }
}

void SimWorld::moveObjects(double ELAPSED_S) {
  if (!running_ || ELAPSED_S <= 0) return;
  for (auto& [id, o] : objects_) {
    if (o.origin == ObjectOrigin::user) {
      if (o.groundSpeedKt > 0) gf_moveAlong(o.latDeg, o.lonDeg, o.headingRad, o.groundSpeedKt * METERS_PER_NM / 3600 * ELAPSED_S);
      continue;
    }
    if (!o.simControlled || o.onGround) continue;
    if (!o.freezeLatLon && o.airspeedKt > 0)
      gf_moveAlong(o.latDeg, o.lonDeg, o.headingRad, o.airspeedKt * METERS_PER_NM / 3600 * ELAPSED_S);
    if (!o.freezeAltitude && o.verticalSpeedFps != 0) {
      o.altFt += o.verticalSpeedFps * ELAPSED_S;
      updateAiGround(o);
    }
  }
}

void SimWorld::updateAiGround(SimObject& OBJECT) const {
  if (OBJECT.origin == ObjectOrigin::user) return;
  OBJECT.onGround = OBJECT.altFt - config_.groundElevationFt <= OBJECT.staticCgHeightFt + ON_GROUND_TOLERANCE_FT;
}

void SimWorld::createPending() {
  std::vector<PendingCreation> pending;
  pending.swap(creations_);
  for (const PendingCreation& p : pending) {
    SimObject o;
    o.id = nextAiId_++;
    o.origin = ObjectOrigin::created;
    o.title = p.model->title;
    o.atcId = p.tailNumber;
    o.atcModel = p.model->atcModel;
    o.staticCgHeightFt = p.model->staticCgHeightFt;
    o.staticPitchRad = p.model->staticPitchDeg * RAD_PER_DEG;
    o.latDeg = p.position.Latitude;
    o.lonDeg = p.position.Longitude;
    o.pitchRad = p.position.Pitch * RAD_PER_DEG;
    o.bankRad = p.position.Bank * RAD_PER_DEG;
    o.headingRad = p.position.Heading * RAD_PER_DEG;
    o.onGround = p.position.OnGround != 0;
    o.altFt = o.onGround ? config_.groundElevationFt + o.staticCgHeightFt : p.position.Altitude;
    o.airspeedKt = p.position.Airspeed;
    o.groundSpeedKt = o.onGround ? 0 : p.position.Airspeed;
    o.creator = p.client;
    o.createSendId = p.sendId;
    const DWORD id = o.id;
    const SimObject& created = objects_.emplace(id, std::move(o)).first->second;
    traceChange(created, "added");
    sendObjectAddRemove("ObjectAdded", created);
    if (auto it = clients_.find(p.client); it != clients_.end()) {
      SIMCONNECT_RECV_ASSIGNED_OBJECT_ID message;
      message.dwRequestID = p.requestId;
      message.dwObjectID = id;
      send(it->second, message);
    }
  }
}

void SimWorld::removePending() {
  std::vector<DWORD> pending;
  pending.swap(removals_);
  for (const DWORD id : pending) removeObject(id, 0);
}

void SimWorld::removeObject(DWORD ID, ClientId EXCEPT) {
  const auto it = objects_.find(ID);
  if (it == objects_.end()) return;
  traceChange(it->second, "removed");
  sendObjectAddRemove("ObjectRemoved", it->second, EXCEPT);
  objects_.erase(it);
  for (auto& [cid, c] : clients_) {
    std::erase_if(c.periodic, [&](const auto& entry) { return !entry.second.byType && entry.second.objectId == ID; });
    std::erase_if(c.once, [&](const DataRequest& r) { return !r.byType && r.objectId == ID; });
  }
}

void SimWorld::answer(Client& C, const DataRequest& REQUEST, const SimObject& OBJECT, DWORD ENTRY, DWORD OUT_OF) {
  const DefinitionRecord* definition = C.definition(REQUEST.defineId);
  if (!definition) return;
  data_.clear();
  const WorldView world = view();
  for (const Datum& datum : definition->data) gf_appendDatum(data_, datum, OBJECT, world);
  const auto fill = [&](SIMCONNECT_RECV_SIMOBJECT_DATA& M) {
    M.dwRequestID = REQUEST.requestId;
    M.dwObjectID = OBJECT.id;
    M.dwDefineID = REQUEST.defineId;
    M.dwentrynumber = ENTRY;
    M.dwoutof = OUT_OF;
    M.dwDefineCount = static_cast<DWORD>(definition->data.size());
  };
  if (REQUEST.byType) {
    SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE message;
    fill(message);
    send(C, message, data_);
  } else {
    SIMCONNECT_RECV_SIMOBJECT_DATA message;
    fill(message);
    send(C, message, data_);
  }
}

void SimWorld::answerByType(Client& C, const DataRequest& REQUEST) {
  const SimObject& user = objects_.at(USER_OBJECT_ID);
  std::vector<const SimObject*> found;
  for (const auto& [id, o] : objects_) {
    const bool typeFits = REQUEST.objectType == SIMCONNECT_SIMOBJECT_TYPE_ALL ||
                          (REQUEST.objectType == SIMCONNECT_SIMOBJECT_TYPE_USER ? o.origin == ObjectOrigin::user
                                                                                 : o.type == REQUEST.objectType);
    if (!typeFits) continue;
    const bool inRange = REQUEST.radiusMeters == 0
                             ? o.origin == ObjectOrigin::user
                             : gf_distanceM(user.latDeg, user.lonDeg, o.latDeg, o.lonDeg) <= REQUEST.radiusMeters;
    if (inRange) found.push_back(&o);
  }
  DWORD entry = 0;
  for (const SimObject* o : found) answer(C, REQUEST, *o, ++entry, static_cast<DWORD>(found.size()));
}

void SimWorld::answerRequests() {
  for (auto& [id, c] : clients_) {
    std::vector<DataRequest> once;
    once.swap(c.once);
    for (const DataRequest& r : once) {
      if (r.byType) {
        answerByType(c, r);
      } else if (const auto it = objects_.find(r.objectId); it != objects_.end()) {
        answer(c, r, it->second, 1, 1);
      }
    }
    if (!running_) continue;
    for (auto& [rid, r] : c.periodic) {
      const auto it = objects_.find(r.objectId);
      if (it == objects_.end()) continue;
      if (r.period == SIMCONNECT_PERIOD_SECOND) {
        if (simS_ + 1e-9 < r.nextDueS) continue;
        r.nextDueS = std::max(r.nextDueS + 1.0, simS_ - 0.5);
      }
      answer(c, r, it->second, 1, 1);
    }
  }
}

// ---- control ------------------------------------------------------------------

void SimWorld::setFlightRunning(bool RUNNING) {
  if (RUNNING == running_ || quit_) return;
  running_ = RUNNING;
  traceLine(Json{{"kind", "sim"}, {"running", running_}}.dump());
  sendSystemEvent("Sim", running_ ? 1 : 0);
}

void SimWorld::moveUser(const UserMove& MOVE) {
  SimObject& user = objects_.at(USER_OBJECT_ID);
  if (MOVE.latDeg) user.latDeg = *MOVE.latDeg;
  if (MOVE.lonDeg) user.lonDeg = *MOVE.lonDeg;
  if (MOVE.onGround) user.onGround = *MOVE.onGround;
  if (MOVE.altFt)
    user.altFt = *MOVE.altFt;
  else if (MOVE.onGround && *MOVE.onGround)
    user.altFt = config_.groundElevationFt + user.staticCgHeightFt;
  if (MOVE.headingDeg) user.headingRad = *MOVE.headingDeg * RAD_PER_DEG;
  if (MOVE.pitchDeg) user.pitchRad = *MOVE.pitchDeg * RAD_PER_DEG;
  if (MOVE.bankDeg) user.bankRad = *MOVE.bankDeg * RAD_PER_DEG;
  if (MOVE.groundSpeedKt) user.groundSpeedKt = user.airspeedKt = *MOVE.groundSpeedKt;
  if (MOVE.lights) user.lights = *MOVE.lights;
  traceChange(user, "moved");
}

void SimWorld::sendPositionChanged() {
  traceLine(Json{{"kind", "position_changed"}}.dump());
  sendSystemEvent("PositionChanged", 0);
}

void SimWorld::sendFlightLoaded(const std::string& FILE) {
  traceLine(Json{{"kind", "flight_loaded"}, {"file", FILE}}.dump(-1, ' ', false, Json::error_handler_t::replace));
  for (auto& [id, c] : clients_) {
    for (const auto& s : c.subscriptions) {
      if (s.name != "FlightLoaded") continue;
      SIMCONNECT_RECV_EVENT_FILENAME message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      const std::size_t size = std::min(FILE.size(), sizeof message.szFileName - 1);
      std::memcpy(message.szFileName, FILE.data(), size);
      send(c, message);
    }
  }
}

void SimWorld::quit() {
  if (quit_) return;
  traceLine(Json{{"kind", "quit"}}.dump());
  for (auto& [id, c] : clients_)
    if (c.opened && !c.closing) send(c, SIMCONNECT_RECV_QUIT{});
  quit_ = true;
}

// ---- inspection ---------------------------------------------------------------

const SimObject* SimWorld::object(DWORD ID) const {
  const auto it = objects_.find(ID);
  return it == objects_.end() ? nullptr : &it->second;
}

const SimObject* SimWorld::findByAtcId(std::string_view ATC_ID) const {
  for (const auto& [id, o] : objects_)
    if (o.atcId == ATC_ID) return &o;
  return nullptr;
}

std::vector<const SimObject*> SimWorld::objects() const {
  std::vector<const SimObject*> all;
  for (const auto& [id, o] : objects_) all.push_back(&o);
  return all;
}

const ClientRecord* SimWorld::client(ClientId CLIENT) const {
  const auto it = clients_.find(CLIENT);
  return it == clients_.end() ? nullptr : &it->second;
}

std::vector<ClientId> SimWorld::clientIds() const {
  std::vector<ClientId> ids;
  for (const auto& [id, c] : clients_) ids.push_back(id);
  return ids;
}

// ---- trace --------------------------------------------------------------------

void SimWorld::setTrace(std::ostream* OUT) {
  trace_ = OUT;
  if (!trace_) return;
  traceLine(Json{{"kind", "session"}, {"simulator", config_.simulatorName}, {"installed_titles", installed_.size()},
                 {"ground_ft", config_.groundElevationFt}, {"running", running_}}
                .dump(-1, ' ', false, Json::error_handler_t::replace));
  traceStates();
}

void SimWorld::traceLine(std::string LINE) {
  if (!trace_) return;
  // Every line begins with the session clock.
  *trace_ << fmt::format("{{\"t\":{:.3f},", wallS_) << std::string_view(LINE).substr(1) << '\n';
}

void SimWorld::traceCall(const Client& C, DWORD SEND_ID, const ClientPacket& PACKET) {
  if (!trace_) return;
  Json line{{"kind", "call"}, {"client", C.id}, {"send_id", SEND_ID}, {"op", gf_clientPacketName(PACKET)}};
  line["args"] = std::visit([](const auto& P) { return lf_args(P); }, PACKET);
  traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::traceChange(const SimObject& OBJECT, std::string_view WHAT, const std::string& DETAIL) {
  if (!trace_) return;
  Json line{{"kind", "change"}, {"what", WHAT}};
  if (!DETAIL.empty()) line["detail"] = DETAIL;
  lf_putState(line, OBJECT);
  traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::traceStates() {
  if (!trace_) return;
  for (const auto& [id, o] : objects_) {
    Json line{{"kind", "state"}};
    lf_putState(line, o);
    traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  trace_->flush();
}

}  // namespace qhv::simstandin
