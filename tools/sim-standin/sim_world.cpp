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

// Seconds since the epoch: the trace's session line ties its clock to it, so
// that a tool can place another program's events on the trace's time line.
double lf_wallClockS() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The canonical spellings. Subscriptions store one of these whatever case the client used, so the
// senders can compare names exactly.
constexpr std::string_view SYSTEM_EVENT_NAMES[] = {"Sim",      "ObjectAdded", "ObjectRemoved", "PositionChanged",
                                                   "FlightLoaded", "Frame"};

// scale is the number of steps per unit: lf_round(12.3456, 100) rounds 1234.56 to 1235 and gives
// 12.35.
double lf_round(double value, double scale) { return std::round(value * scale) / scale; }

bool lf_containsNoCase(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return gf_equalNoCase(entry, text); });
}

// Used for the trace only; the client gets the number. A code without a case here shows as OTHER.
std::string_view lf_exceptionName(DWORD exception) {
  switch (exception) {
    case SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID: return "UNRECOGNIZED_ID";
    case SIMCONNECT_EXCEPTION_UNOPENED: return "UNOPENED";
    case SIMCONNECT_EXCEPTION_VERSION_MISMATCH: return "VERSION_MISMATCH";
    case SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED: return "NAME_UNRECOGNIZED";
    case SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE: return "EVENT_ID_DUPLICATE";
    case SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE: return "INVALID_DATA_TYPE";
    case SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE: return "INVALID_DATA_SIZE";
    case SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED: return "CREATE_OBJECT_FAILED";
    case SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS: return "TOO_MANY_OBJECTS";
    case SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED: return "LOAD_FLIGHTPLAN_FAILED";
    case SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE: return "OPERATION_INVALID_FOR_OBJECT_TYPE";
    case SIMCONNECT_EXCEPTION_INVALID_ENUM: return "INVALID_ENUM";
    case SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS: return "OUT_OF_BOUNDS";
    default: return "OTHER";
  }
}

// The arguments of each packet for the trace.
Json lf_args(const OpenPacket& p) { return {{"name", p.clientName}, {"wire_version", p.wireVersion}}; }
// An explicit empty object, since a default Json would be written as null.
Json lf_args(const ClosePacket&) { return Json::object(); }
Json lf_args(const SubscribeToSystemEventPacket& p) { return {{"event", p.eventId}, {"name", p.systemEventName}}; }
Json lf_args(const AddToDataDefinitionPacket& p) {
  // The datum id goes through a signed type so that SIMCONNECT_UNUSED reads as -1 and not as
  // 4294967295.
  return {{"define", p.defineId}, {"name", p.datumName}, {"unit", p.unitsName}, {"type", p.datumType},
          {"epsilon", p.epsilon}, {"datum_id", static_cast<std::int64_t>(static_cast<std::int32_t>(p.datumId))}};
}
Json lf_args(const MapClientEventToSimEventPacket& p) { return {{"event", p.eventId}, {"name", p.eventName}}; }
Json lf_args(const AddClientEventToNotificationGroupPacket& p) {
  return {{"group", p.groupId}, {"event", p.eventId}, {"maskable", p.maskable != 0}};
}
Json lf_args(const SetNotificationGroupPriorityPacket& p) { return {{"group", p.groupId}, {"priority", p.priority}}; }
Json lf_args(const RequestDataOnSimObjectPacket& p) {
  return {{"request", p.requestId}, {"define", p.defineId}, {"object", p.objectId}, {"period", p.period}};
}
Json lf_args(const RequestDataOnSimObjectTypePacket& p) {
  return {{"request", p.requestId}, {"define", p.defineId}, {"radius_m", p.radiusMeters}, {"type", p.type}};
}
Json lf_args(const SetDataOnSimObjectPacket& p) {
  return {{"define", p.defineId}, {"object", p.objectId}, {"count", p.arrayCount}, {"unit_size", p.unitSize},
          {"bytes", p.data.size()}};
}
Json lf_args(const TransmitClientEventPacket& p) {
  return {{"object", p.objectId}, {"event", p.eventId}, {"data", p.data}, {"group", p.groupId}};
}
Json lf_args(const AICreateNonAtcAircraftPacket& p) {
  return {{"title", p.containerTitle}, {"tail", p.tailNumber}, {"request", p.requestId},
          {"lat", p.initPos.Latitude}, {"lon", p.initPos.Longitude}, {"alt_ft", p.initPos.Altitude},
          {"heading_deg", p.initPos.Heading}, {"on_ground", p.initPos.OnGround != 0}, {"airspeed_kt", p.initPos.Airspeed}};
}
Json lf_args(const AIReleaseControlPacket& p) { return {{"object", p.objectId}, {"request", p.requestId}}; }
Json lf_args(const AIRemoveObjectPacket& p) { return {{"object", p.objectId}, {"request", p.requestId}}; }
Json lf_args(const AISetAircraftFlightPlanPacket& p) {
  return {{"object", p.objectId}, {"path", p.flightPlanPath}, {"request", p.requestId}};
}

// The state of an object as a trace line shows it.
void lf_putState(Json& line, const SimObject& o) {
  // Angles are stored in radians and shown in degrees. Seven decimals of latitude are about one
  // centimetre on the ground. Of the throttles only the first engine's is shown.
  line["id"] = o.id;
  line["title"] = o.title;
  line["atc_id"] = o.atcId;
  line["lat"] = lf_round(o.latDeg, 1e7);
  line["lon"] = lf_round(o.lonDeg, 1e7);
  line["alt_ft"] = lf_round(o.altFt, 100);
  line["pitch_deg"] = lf_round(o.pitchRad / RAD_PER_DEG, 100);
  line["bank_deg"] = lf_round(o.bankRad / RAD_PER_DEG, 100);
  line["heading_deg"] = lf_round(o.headingRad / RAD_PER_DEG, 100);
  line["on_ground"] = o.onGround;
  line["lights"] = o.lights;
  line["gear"] = o.gearDown ? 1 : 0;
  line["flaps"] = lf_round(o.flapsPercent, 10);
  line["throttle"] = lf_round(o.throttlePercent[0], 10);
  line["engines"] = o.enginesRunning;
  line["gs_kt"] = lf_round(o.groundSpeedKt, 10);
}

// Reads a flight plan; nullopt when it cannot be read or has no flight plan.
std::optional<FlightPlan> lf_readFlightPlan(const std::string& path) {
  pugi::xml_document document;
  // pugixml returns null nodes and empty strings for what is absent, so the chained lookups need
  // no checks. A plan that lacks a type or an airport is accepted with that field empty.
  if (!document.load_file(path.c_str())) return std::nullopt;
  const pugi::xml_node plan = document.child("SimBase.Document").child("FlightPlan.FlightPlan");
  if (!plan) return std::nullopt;
  return FlightPlan{path, plan.child_value("FPType"), plan.child_value("DepartureID"), plan.child_value("DestinationID")};
}

SimObject lf_userObject(const WorldConfig& config) {
  const UserAircraftConfig& u = config.user;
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
  // Without a given altitude a parked aircraft rests on its gear: ground at 100 ft and a CG height
  // of 5 ft give 105 ft. One in the air starts at ground elevation.
  user.altFt = u.altFt.value_or(config.groundElevationFt + (u.onGround ? u.staticCgHeightFt : 0.0));
  user.headingRad = u.headingDeg * RAD_PER_DEG;
  user.pitchRad = u.pitchDeg * RAD_PER_DEG;
  user.bankRad = u.bankDeg * RAD_PER_DEG;
  user.groundSpeedKt = u.groundSpeedKt;
  // There is no wind in the model, so both speeds start equal.
  user.airspeedKt = u.groundSpeedKt;
  user.lights = u.lights;
  // The flag concerns AI aircraft; moveObjects handles the user in a branch of its own.
  user.simControlled = false;
  return user;
}

}  // namespace

const DefinitionRecord* ClientRecord::definition(DWORD idIn) const {
  // The returned pointer leads into the vector, so it is good only until another definition is
  // added.
  for (const auto& d : definitions)
    if (d.id == idIn) return &d;
  return nullptr;
}

const GroupRecord* ClientRecord::group(DWORD idIn) const {
  for (const auto& g : groups)
    if (g.id == idIn) return &g;
  return nullptr;
}

SimWorld::SimWorld(WorldConfig config, InstalledAircraft installed)
    : config_(std::move(config)), installed_(std::move(installed)), running_(config_.flightRunning) {
  using namespace std::chrono;
  // Without a time in the scenario the session starts at the computer's current time, cut to whole
  // seconds.
  zuluS_ = config_.zuluEpochS.value_or(
      static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count()));
  objects_.emplace(USER_OBJECT_ID, lf_userObject(config_));
  // An empty list in the scenario means no background traffic; only a missing list brings in the
  // default one.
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
    // Parked aircraft show NAV alone. Those moving or in the air show NAV, BEACON and STROBE,
    // which is 0x0013.
    o.lights = b.onGround && b.speedKt == 0 ? LIGHT_NAV : (LIGHT_NAV | LIGHT_BEACON | LIGHT_STROBE);
    objects_.emplace(o.id, std::move(o));
  }
}

// ---- clients ------------------------------------------------------------------

ClientId SimWorld::connect(MessageSink sink) {
  // The client is known from here on, but until its Open packet arrives any other packet is
  // answered with UNOPENED.
  const ClientId id = nextClientId_++;
  Client& c = clients_[id];
  c.id = id;
  c.sink = std::move(sink);
  traceLine(Json{{"kind", "connect"}, {"client", id}}.dump());
  return id;
}

void SimWorld::disconnect(ClientId client) {
  // The client goes first, so that the removals below are not sent to a sink whose owner is about
  // to vanish. Unknown ids are ignored.
  if (!clients_.erase(client)) return;
  // Otherwise a queued creation would still produce an aircraft that nobody owns.
  std::erase_if(creations_, [&](const PendingCreation& p) { return p.client == client; });
  // The ids are gathered first because removeObject erases from objects_, which would break the
  // loop over it.
  std::vector<DWORD> created;
  for (const auto& [id, o] : objects_)
    if (o.origin == ObjectOrigin::created && o.creator == client) created.push_back(id);
  for (const DWORD id : created) removeObject(id, 0);
  traceLine(Json{{"kind", "disconnect"}, {"client", client}}.dump());
}

SimWorld::Client& SimWorld::clientRef(ClientId client) { return clients_.at(client); }

void SimWorld::receive(ClientId client, std::span<const std::byte> payload) {
  handle(client, gf_decodeClientPacket(payload));
}

void SimWorld::handle(ClientId client, const DecodedClientPacket& packet) {
  // Packets from a client that is closing are dropped, including those already read together with
  // its Close.
  const auto it = clients_.find(client);
  if (it == clients_.end() || it->second.closing) return;
  Client& c = it->second;
  // Recorded and traced before the checks, so the trace also shows calls that are refused and
  // calls that arrive after quit, which get no answer.
  c.lastSendId = packet.sendId;
  traceCall(c, packet.sendId, packet.packet);
  if (quit_) return;
  if (!c.opened && !std::holds_alternative<OpenPacket>(packet.packet)) {
    sendException(c, SIMCONNECT_EXCEPTION_UNOPENED, packet.sendId, 0, "the client has not opened");
    return;
  }
  try {
    // Picks the on() overload for the packet type. A handler refuses by throwing SimRefusal, which
    // becomes an exception message carrying the packet's send id; by this the client can match it
    // to its call.
    std::visit([&](const auto& p) { on(c, packet.sendId, p); }, packet.packet);
  } catch (const SimRefusal& refusal) {
    sendException(c, refusal.exception, packet.sendId, refusal.index, refusal.what());
  }
}

template <class M>
void SimWorld::send(Client& c, const M& message, std::span<const std::byte> data) {
  // frame_ is one buffer reused for every message. A sink has to copy the bytes before it returns,
  // as the next send overwrites them.
  frame_.clear();
  gf_appendServerFrame(frame_, message, data);
  if (c.sink) c.sink(frame_);
}

void SimWorld::sendException(Client& c, DWORD exception, DWORD sendId, DWORD index, const std::string& why) {
  SIMCONNECT_RECV_EXCEPTION message;
  message.dwException = exception;
  message.dwSendID = sendId;
  message.dwIndex = index;
  // Kept in the client's record for later inspection as well as sent. The text in why goes to the
  // trace only.
  c.exceptions.push_back({exception, sendId, index});
  send(c, message);
  // Names from clients need not be valid UTF-8. The replace handler substitutes bad bytes, where
  // the default one would throw in the middle of a call.
  traceLine(Json{{"kind", "exception"}, {"client", c.id}, {"exception", exception}, {"name", lf_exceptionName(exception)},
                 {"send_id", sendId}, {"index", index}, {"why", why}}
                .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::sendSystemEvent(std::string_view name, DWORD data) {
  for (auto& [id, c] : clients_) {
    // One message per matching subscription: a client that subscribed twice under two event ids
    // gets both.
    for (const auto& s : c.subscriptions) {
      if (s.name != name) continue;
      SIMCONNECT_RECV_EVENT message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      message.dwData = data;
      send(c, message);
    }
  }
}

void SimWorld::sendObjectAddRemove(std::string_view name, const SimObject& object, ClientId except) {
  for (auto& [id, c] : clients_) {
    if (id == except) continue;
    for (const auto& s : c.subscriptions) {
      if (s.name != name) continue;
      SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      message.dwData = object.id;
      message.eObjType = object.type;
      send(c, message);
    }
  }
}

SimObject& SimWorld::objectOrRefuse(DWORD idIn, DWORD index) {
  // Clients may address their own aircraft by the SimConnect alias; it is stored under
  // USER_OBJECT_ID. index names the refused parameter and differs from caller to caller.
  const DWORD id = idIn == SIMCONNECT_OBJECT_ID_USER ? USER_OBJECT_ID : idIn;
  const auto it = objects_.find(id);
  if (it == objects_.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, index, fmt::format("no object {}", idIn));
  return it->second;
}

// ---- packets ------------------------------------------------------------------

void SimWorld::on(Client& c, DWORD sendId, const OpenPacket& p) {
  // A repeated Open is ignored without an answer.
  if (c.opened) return;
  if (p.wireVersion != SIMCONNECT_WIRE_VERSION) {
    // In this exception the index field carries the version that would be accepted, not a
    // parameter number.
    sendException(c, SIMCONNECT_EXCEPTION_VERSION_MISMATCH, sendId, SIMCONNECT_WIRE_VERSION,
                  fmt::format("wire version {} is not {}", p.wireVersion, SIMCONNECT_WIRE_VERSION));
    // The connection is not cut here: the server closes it after the exception has been sent.
    c.closing = true;
    return;
  }
  c.opened = true;
  c.name = p.clientName;
  SIMCONNECT_RECV_OPEN message;
  // Longer names are cut so that the last byte of the field is left for the terminator.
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
  send(c, message);
}

void SimWorld::on(Client& c, DWORD, const ClosePacket&) { c.closing = true; }

void SimWorld::on(Client& c, DWORD, const SubscribeToSystemEventPacket& p) {
  const auto known = std::find_if(std::begin(SYSTEM_EVENT_NAMES), std::end(SYSTEM_EVENT_NAMES),
                                  [&](std::string_view name) { return gf_equalNoCase(name, p.systemEventName); });
  if (known == std::end(SYSTEM_EVENT_NAMES))
    throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown system event '{}'", p.systemEventName));
  c.subscriptions.push_back({p.eventId, std::string(*known)});
  // A new subscriber learns the current state at once; otherwise it would know nothing until the
  // flight next starts or stops.
  if (*known == "Sim") {
    SIMCONNECT_RECV_EVENT message;
    message.uGroupID = SIMCONNECT_UNUSED;
    message.uEventID = p.eventId;
    message.dwData = running_ ? 1 : 0;
    send(c, message);
  }
}

void SimWorld::on(Client& c, DWORD, const AddToDataDefinitionPacket& p) {
  // Resolved before the definition is looked up, so a refused datum does not leave an empty
  // definition behind.
  Datum datum = gf_resolveDatum(p.datumName, p.unitsName, p.datumType, p.epsilon, p.datumId);
  auto it = std::find_if(c.definitions.begin(), c.definitions.end(), [&](const auto& d) { return d.id == p.defineId; });
  if (it == c.definitions.end()) {
    c.definitions.push_back({p.defineId, {}, 0, false});
    it = std::prev(c.definitions.end());
  }
  // The sum is what SetDataOnSimObject checks against: a FLOAT64 and an INT32 make 12 bytes. A
  // STRINGV adds 0 and marks the whole definition as variable, which bars it from being set.
  it->fixedSize += datum.size;
  it->variableSize = it->variableSize || datum.type == SIMCONNECT_DATATYPE_STRINGV;
  it->data.push_back(std::move(datum));
}

void SimWorld::on(Client& c, DWORD, const MapClientEventToSimEventPacket& p) {
  const SimEventAction* action = gf_findSimEvent(p.eventName);
  if (!action) throw SimRefusal(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 2, fmt::format("unknown event '{}'", p.eventName));
  // An id stays bound to its first event; mapping it again is refused even for the same name.
  for (const auto& m : c.mappedEvents)
    if (m.eventId == p.eventId)
      throw SimRefusal(SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE, 1, fmt::format("event id {} is mapped already", p.eventId));
  c.mappedEvents.push_back({p.eventId, std::string(action->name), action});
}

void SimWorld::on(Client& c, DWORD, const AddClientEventToNotificationGroupPacket& p) {
  // The first event added creates the group. Setting a priority does not, so it has to come
  // afterwards.
  auto it = std::find_if(c.groups.begin(), c.groups.end(), [&](const auto& g) { return g.id == p.groupId; });
  if (it == c.groups.end()) {
    c.groups.push_back({p.groupId, {}, std::nullopt});
    it = std::prev(c.groups.end());
  }
  it->events.emplace_back(p.eventId, p.maskable != 0);
}

void SimWorld::on(Client& c, DWORD, const SetNotificationGroupPriorityPacket& p) {
  auto it = std::find_if(c.groups.begin(), c.groups.end(), [&](const auto& g) { return g.id == p.groupId; });
  if (it == c.groups.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 1, fmt::format("no group {}", p.groupId));
  it->priority = p.priority;
}

void SimWorld::on(Client& c, DWORD, const RequestDataOnSimObjectPacket& p) {
  if (!c.definition(p.defineId))
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("no definition {}", p.defineId));
  // The resolved id is stored below, not the one sent, because later lookups in objects_ do not
  // know the user alias.
  const SimObject& object = objectOrRefuse(p.objectId, 3);
  if (p.period > SIMCONNECT_PERIOD_SECOND)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_ENUM, 4, fmt::format("period {}", p.period));
  // A new request replaces the periodic one with the same id. A request with PERIOD_NEVER
  // therefore just stops it, as nothing is added below.
  c.periodic.erase(p.requestId);
  DataRequest request;
  request.requestId = p.requestId;
  request.defineId = p.defineId;
  request.objectId = object.id;
  request.period = static_cast<SIMCONNECT_PERIOD>(p.period);
  // Due immediately, so a once-a-second request gets its first answer in the next running frame
  // rather than a second later.
  request.nextDueS = simS_;
  if (request.period == SIMCONNECT_PERIOD_ONCE)
    c.once.push_back(request);
  else if (request.period != SIMCONNECT_PERIOD_NEVER)
    c.periodic.emplace(p.requestId, request);
}

void SimWorld::on(Client& c, DWORD, const RequestDataOnSimObjectTypePacket& p) {
  if (!c.definition(p.defineId))
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("no definition {}", p.defineId));
  // Exactly the maximum is still accepted. All checks come before the request is queued.
  if (p.radiusMeters > MAX_BY_TYPE_RADIUS_M)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS, 3,
                     fmt::format("radius {} m is above {} m", p.radiusMeters, MAX_BY_TYPE_RADIUS_M));
  if (p.type > SIMCONNECT_SIMOBJECT_TYPE_GROUND)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_ENUM, 4, fmt::format("object type {}", p.type));
  DataRequest request;
  request.requestId = p.requestId;
  request.defineId = p.defineId;
  request.byType = true;
  request.radiusMeters = p.radiusMeters;
  request.objectType = p.type;
  // Answered once, in the next frame, with the objects as they are then.
  c.once.push_back(request);
  c.byTypeRadiusM = p.radiusMeters;
}

void SimWorld::on(Client& c, DWORD, const SetDataOnSimObjectPacket& p) {
  const DefinitionRecord* definition = c.definition(p.defineId);
  if (!definition) throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 1, fmt::format("no definition {}", p.defineId));
  SimObject& object = objectOrRefuse(p.objectId, 2);
  // A count of 0 is taken as 1, and higher counts are refused. With two FLOAT64 and one INT32 the
  // unit size and the data must both be exactly 20 bytes; this guarantees gf_applyDatum the bytes
  // it needs for each datum.
  const DWORD count = std::max<DWORD>(p.arrayCount, 1);
  if (definition->variableSize || count != 1 || p.unitSize != definition->fixedSize || p.data.size() != p.unitSize)
    throw SimRefusal(SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, 5,
                     fmt::format("{} x {} bytes for definition {} of {} bytes", count, p.unitSize, p.defineId,
                                 definition->variableSize ? std::string("variable") : std::to_string(definition->fixedSize)));
  std::size_t offset = 0;
  bool moved = false;
  for (const Datum& datum : definition->data) {
    offset += gf_applyDatum(datum, object, p.data.subspan(offset));
    // True when the definition contains a latitude or longitude, whether or not the value differs
    // from before.
    moved = moved || (datum.variable && (datum.variable->name == "PLANE LATITUDE" || datum.variable->name == "PLANE LONGITUDE"));
  }
  // Runs after all values are set, since the ground state follows from the final altitude and
  // replaces what was there.
  updateAiGround(object);
  if (moved) tracePosition(object);
}

void SimWorld::on(Client& c, DWORD, const TransmitClientEventPacket& p) {
  SimObject& object = objectOrRefuse(p.objectId, 1);
  const auto mapped = std::find_if(c.mappedEvents.begin(), c.mappedEvents.end(),
                                   [&](const auto& m) { return m.eventId == p.eventId; });
  if (mapped == c.mappedEvents.end())
    throw SimRefusal(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, 2, fmt::format("event {} is not mapped", p.eventId));
  mapped->action->apply(object, p.data);
  // The object keeps a log of its events with the session clock. The group id is just recorded
  // here.
  object.events.push_back({wallS_, mapped->name, p.data, p.groupId});
  traceChange(object, "event", fmt::format("{}={}", mapped->name, p.data));
}

void SimWorld::on(Client& c, DWORD sendId, const AICreateNonAtcAircraftPacket& p) {
  // Queued creations count as well, so a burst of requests within one frame cannot pass the limit:
  // 7 objects and 3 queued fill a limit of 10. The user and background aircraft are included.
  if (objects_.size() + creations_.size() >= static_cast<std::size_t>(config_.objectLimit))
    throw SimRefusal(SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS, 1,
                     fmt::format("the session holds {} objects already", config_.objectLimit));
  const InstalledModel* model = installed_.find(p.containerTitle);
  if (!model || lf_containsNoCase(config_.faults.refuseTitles, p.containerTitle))
    throw SimRefusal(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 1,
                     fmt::format("'{}' is {}", p.containerTitle, model ? "refused" : "not installed"));
  // An injected loss: the client gets neither an object id nor an exception. Losses by title also
  // use up loseCount, so with a count of 1 and a listed title lost first, the next unlisted one
  // goes through.
  if (lf_containsNoCase(config_.faults.loseTitles, p.containerTitle) || creationsLost_ < config_.faults.loseCount) {
    ++creationsLost_;
    traceLine(Json{{"kind", "lost"}, {"client", c.id}, {"send_id", sendId}, {"title", p.containerTitle}}.dump(
        -1, ' ', false, Json::error_handler_t::replace));
    return;
  }
  const auto delay = static_cast<std::uint64_t>(std::max(0, config_.faults.creationDelayFrames));
  // runFrame raises frames_ before it creates, so a request after frame 100 is due in frame 101,
  // and with a delay of 3 in frame 104.
  creations_.push_back({c.id, sendId, p.requestId, model, p.tailNumber, p.initPos, frames_ + 1 + delay});
}

void SimWorld::on(Client&, DWORD, const AIReleaseControlPacket& p) {
  SimObject& object = objectOrRefuse(p.objectId, 1);
  if (object.origin == ObjectOrigin::user)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1, "the user aircraft is not AI");
  // Releasing twice is accepted silently. After the release moveObjects leaves the aircraft alone
  // and its position changes through the client's data.
  if (!object.simControlled) return;
  object.simControlled = false;
  traceChange(object, "released");
}

void SimWorld::on(Client&, DWORD, const AIRemoveObjectPacket& p) {
  const SimObject& object = objectOrRefuse(p.objectId, 1);
  if (object.origin != ObjectOrigin::created)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1,
                     fmt::format("object {} was not created by a client", object.id));
  // The aircraft stays in the session until the next frame. Repeated requests before then are
  // accepted and queued once.
  if (std::find(removals_.begin(), removals_.end(), object.id) == removals_.end()) removals_.push_back(object.id);
}

void SimWorld::on(Client&, DWORD, const AISetAircraftFlightPlanPacket& p) {
  SimObject& object = objectOrRefuse(p.objectId, 1);
  if (object.origin == ObjectOrigin::user)
    throw SimRefusal(SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, 1, "the user aircraft is not AI");
  // Read at once, so the refusal belongs to this call, and a plan assigned earlier survives a
  // failed load. The plan is stored and traced; moveObjects does not fly it.
  auto plan = lf_readFlightPlan(p.flightPlanPath);
  if (!plan)
    throw SimRefusal(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, 2,
                     fmt::format("cannot read a flight plan from '{}'", p.flightPlanPath));
  object.flightPlan = std::move(plan);
  traceChange(object, "flight_plan",
              fmt::format("{} {} -> {}", object.flightPlan->type, object.flightPlan->departure, object.flightPlan->destination));
}

// ---- frames -------------------------------------------------------------------

void SimWorld::runFrame(double elapsedS) {
  if (quit_) return;
  const double elapsed = std::max(0.0, elapsedS);
  // The session clock runs even when the flight is stopped; simulation and zulu time stand still
  // then. Trace times and the quit fault follow the session clock, once-a-second data follows
  // simS_.
  wallS_ += elapsed;
  if (running_) {
    simS_ += elapsed;
    zuluS_ += elapsed;
  }
  ++frames_;
  // 0 turns this fault off. The frame ends here, without movement or answers.
  if (config_.faults.quitAfterS > 0 && wallS_ >= config_.faults.quitAfterS) {
    quit();
    return;
  }
  // The order matters to clients: objects move, leave and appear first, then the Frame event goes
  // out, and the answers come last. Data thus describes this very frame, including aircraft just
  // created.
  moveObjects(elapsed);
  removePending();
  createPending();
  // Sent in stopped flights too. The rate reported is the configured one, not a measured one.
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
    // Due times stay on a one-second grid: due at 5.0 and traced at 5.02, the next is 6.0. After a
    // long gap the due time is pulled up to half a second before now, so missed traces are not all
    // made up.
    nextStateTraceS_ = std::max(nextStateTraceS_ + 1.0, wallS_ - 0.5);
  }
}

void SimWorld::passStalledTime(double seconds) {
  // Moves the session clock alone; aircraft, simulation time and zulu time do not notice the gap.
  // Zero, negative and NaN values are ignored.
  if (quit_ || !(seconds > 0)) return;
  wallS_ += seconds;
}

void SimWorld::moveObjects(double elapsedS) {
  if (!running_ || elapsedS <= 0) return;
  for (auto& [id, o] : objects_) {
    if (o.origin == ObjectOrigin::user) {
      // Knots become metres per second: 90 kt x 1852 / 3600 is 46.3 m/s, or about 11.6 m in 0.25
      // s. The heading serves as the course, and the altitude stays.
      if (o.groundSpeedKt > 0) gf_moveAlong(o.latDeg, o.lonDeg, o.headingRad, o.groundSpeedKt * METERS_PER_NM / 3600 * elapsedS);
      continue;
    }
    // Released aircraft belong to their client, and those on the ground stay where they are even
    // with a speed set.
    if (!o.simControlled || o.onGround) continue;
    if (!o.freezeLatLon && o.airspeedKt > 0)
      gf_moveAlong(o.latDeg, o.lonDeg, o.headingRad, o.airspeedKt * METERS_PER_NM / 3600 * elapsedS);
    if (!o.freezeAltitude && o.verticalSpeedFps != 0) {
      o.altFt += o.verticalSpeedFps * elapsedS;
      // Needed so that a descending aircraft is marked as on the ground and stops there; the check
      // above then skips it.
      updateAiGround(o);
    }
  }
}

void SimWorld::updateAiGround(SimObject& object) const {
  // The user's ground state comes from the scenario or from moveUser and is not derived from the
  // altitude.
  if (object.origin == ObjectOrigin::user) return;
  object.onGround = object.altFt - config_.groundElevationFt <= object.staticCgHeightFt + ON_GROUND_TOLERANCE_FT;
}

void SimWorld::createPending() {
  // Swapped out first because entries that are not yet due go back into creations_ during the
  // loop. They keep their order.
  std::vector<PendingCreation> pending;
  pending.swap(creations_);
  for (PendingCreation& p : pending) {
    if (p.dueFrame > frames_) {
      creations_.push_back(std::move(p));
      continue;
    }
    SimObject o;
    o.id = nextAiId_++;
    o.origin = ObjectOrigin::created;
    // The type decides which by-type requests find the object: a helicopter does not show up in a
    // request for aircraft.
    o.type = p.model->rotorcraft ? SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER : SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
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
    // On the ground the altitude sent by the client is ignored: with ground at 100 ft and a CG
    // height of 5 ft it becomes 105 ft.
    o.altFt = o.onGround ? config_.groundElevationFt + o.staticCgHeightFt : p.position.Altitude;
    o.airspeedKt = p.position.Airspeed;
    o.groundSpeedKt = o.onGround ? 0 : p.position.Airspeed;
    o.creator = p.client;
    o.createSendId = p.sendId;
    const DWORD id = o.id;
    const SimObject& created = objects_.emplace(id, std::move(o)).first->second;
    traceChange(created, "added");
    // Subscribers, the creator among them, see ObjectAdded before the creator gets the id below. A
    // client can therefore be told of an object it does not yet recognise as its own.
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
  // An id may be gone by now, for instance because its creator disconnected; removeObject ignores
  // it.
  pending.swap(removals_);
  for (const DWORD id : pending) removeObject(id, 0);
}

bool SimWorld::removeBySimulator(DWORD id) {
  const auto it = objects_.find(id);
  // Takes background and created aircraft, at once and without the queue. The user aircraft cannot
  // be removed.
  if (it == objects_.end() || it->second.origin == ObjectOrigin::user) return false;
  removeObject(id, 0);
  return true;
}

void SimWorld::removeObject(DWORD idIn, ClientId except) {
  const auto it = objects_.find(idIn);
  if (it == objects_.end()) return;
  // Trace and message read the object, so both come before the erase.
  traceChange(it->second, "removed");
  sendObjectAddRemove("ObjectRemoved", it->second, except);
  objects_.erase(it);
  for (auto& [cid, c] : clients_) {
    // Requests for the lost object end silently, with no exception. By-type requests name no
    // object and stay.
    std::erase_if(c.periodic, [&](const auto& entry) { return !entry.second.byType && entry.second.objectId == idIn; });
    std::erase_if(c.once, [&](const DataRequest& r) { return !r.byType && r.objectId == idIn; });
  }
}

void SimWorld::answer(Client& c, const DataRequest& request, const SimObject& object, DWORD entry, DWORD outOf) {
  // Looked up when answering, not when requesting, so a datum added to the definition in between
  // is included.
  const DefinitionRecord* definition = c.definition(request.defineId);
  if (!definition) return;
  // Like frame_ this is a reused buffer, but a separate one: send() reads these bytes while it
  // builds the frame.
  data_.clear();
  const WorldView world = view();
  for (const Datum& datum : definition->data) gf_appendDatum(data_, datum, object, world);
  const auto fill = [&](SIMCONNECT_RECV_SIMOBJECT_DATA& m) {
    m.dwRequestID = request.requestId;
    m.dwObjectID = object.id;
    m.dwDefineID = request.defineId;
    m.dwentrynumber = entry;
    m.dwoutof = outOf;
    m.dwDefineCount = static_cast<DWORD>(definition->data.size());
  };
  if (request.byType) {
    SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE message;
    fill(message);
    send(c, message, data_);
  } else {
    SIMCONNECT_RECV_SIMOBJECT_DATA message;
    fill(message);
    send(c, message, data_);
  }
}

void SimWorld::answerByType(Client& c, const DataRequest& request) {
  const SimObject& user = objects_.at(USER_OBJECT_ID);
  // Collected before sending because every message states the total. Two hits go out as 1 of 2 and
  // 2 of 2; with no hit nothing is sent.
  std::vector<const SimObject*> found;
  for (const auto& [id, o] : objects_) {
    const bool typeFits = request.objectType == SIMCONNECT_SIMOBJECT_TYPE_ALL ||
                          (request.objectType == SIMCONNECT_SIMOBJECT_TYPE_USER ? o.origin == ObjectOrigin::user
                                                                                 : o.type == request.objectType);
    if (!typeFits) continue;
    // Radius 0 means the user aircraft alone. Otherwise distances are measured from the user, who
    // is at distance 0 and so is found as well if the type fits.
    const bool inRange = request.radiusMeters == 0
                             ? o.origin == ObjectOrigin::user
                             : gf_distanceM(user.latDeg, user.lonDeg, o.latDeg, o.lonDeg) <= request.radiusMeters;
    if (inRange) found.push_back(&o);
  }
  DWORD entry = 0;
  for (const SimObject* o : found) answer(c, request, *o, ++entry, static_cast<DWORD>(found.size()));
}

void SimWorld::answerRequests() {
  for (auto& [id, c] : clients_) {
    std::vector<DataRequest> once;
    // Emptying the list first makes each of these requests good for one answer. They are served in
    // stopped flights too, unlike the periodic ones below.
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
        // simS_ is a sum of many small steps and can end a hair below a whole second; the margin
        // keeps the answer from slipping to the next frame.
        if (simS_ + 1e-9 < r.nextDueS) continue;
        // Same grid as for the state trace: due at 5.0 and answered at 5.02, the next is 6.0, so
        // the delays do not add up. Other periods are answered in every running frame.
        r.nextDueS = std::max(r.nextDueS + 1.0, simS_ - 0.5);
      }
      answer(c, r, it->second, 1, 1);
    }
  }
}

// ---- control ------------------------------------------------------------------

void SimWorld::setFlightRunning(bool running) {
  // Setting the state it already has sends nothing, so clients see real changes only.
  if (running == running_ || quit_) return;
  running_ = running;
  traceLine(Json{{"kind", "sim"}, {"running", running_}}.dump());
  sendSystemEvent("Sim", running_ ? 1 : 0);
}

void SimWorld::moveUser(const UserMove& move) {
  SimObject& user = objects_.at(USER_OBJECT_ID);
  if (move.latDeg) user.latDeg = *move.latDeg;
  if (move.lonDeg) user.lonDeg = *move.lonDeg;
  if (move.onGround) user.onGround = *move.onGround;
  // A given altitude wins. Without one, putting the aircraft on the ground also sets its resting
  // altitude; a move in latitude and longitude alone keeps the old altitude and ground state.
  if (move.altFt)
    user.altFt = *move.altFt;
  else if (move.onGround && *move.onGround)
    user.altFt = config_.groundElevationFt + user.staticCgHeightFt;
  if (move.headingDeg) user.headingRad = *move.headingDeg * RAD_PER_DEG;
  if (move.pitchDeg) user.pitchRad = *move.pitchDeg * RAD_PER_DEG;
  if (move.bankDeg) user.bankRad = *move.bankDeg * RAD_PER_DEG;
  if (move.groundSpeedKt) user.groundSpeedKt = user.airspeedKt = *move.groundSpeedKt;
  if (move.lights) user.lights = *move.lights;
  // Clients get no event from this; sendPositionChanged is a separate action.
  traceChange(user, "moved");
}

void SimWorld::sendPositionChanged() {
  traceLine(Json{{"kind", "position_changed"}}.dump());
  sendSystemEvent("PositionChanged", 0);
}

void SimWorld::sendFlightLoaded(const std::string& file) {
  traceLine(Json{{"kind", "flight_loaded"}, {"file", file}}.dump(-1, ' ', false, Json::error_handler_t::replace));
  for (auto& [id, c] : clients_) {
    for (const auto& s : c.subscriptions) {
      if (s.name != "FlightLoaded") continue;
      SIMCONNECT_RECV_EVENT_FILENAME message;
      message.uGroupID = SIMCONNECT_UNUSED;
      message.uEventID = s.eventId;
      const std::size_t size = std::min(file.size(), sizeof message.szFileName - 1);
      std::memcpy(message.szFileName, file.data(), size);
      send(c, message);
    }
  }
}

void SimWorld::quit() {
  if (quit_) return;
  traceLine(Json{{"kind", "quit"}}.dump());
  // Clients that never opened, or are closing, get no QUIT. Once quit_ is set, frames and packets
  // have no further effect, and a second quit returns at once.
  for (auto& [id, c] : clients_)
    if (c.opened && !c.closing) send(c, SIMCONNECT_RECV_QUIT{});
  quit_ = true;
}

// ---- inspection ---------------------------------------------------------------

const SimObject* SimWorld::object(DWORD idIn) const {
  // Expects the real id; the user alias is not translated here. The pointer is good until the
  // object is removed.
  const auto it = objects_.find(idIn);
  return it == objects_.end() ? nullptr : &it->second;
}

const SimObject* SimWorld::findByAtcId(std::string_view atcId) const {
  // The comparison is exact, including case. With duplicate ids the first in the order of objects_
  // is returned.
  for (const auto& [id, o] : objects_)
    if (o.atcId == atcId) return &o;
  return nullptr;
}

std::vector<const SimObject*> SimWorld::objects() const {
  std::vector<const SimObject*> all;
  for (const auto& [id, o] : objects_) all.push_back(&o);
  return all;
}

const ClientRecord* SimWorld::client(ClientId client) const {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

std::vector<ClientId> SimWorld::clientIds() const {
  std::vector<ClientId> ids;
  for (const auto& [id, c] : clients_) ids.push_back(id);
  return ids;
}

// ---- trace --------------------------------------------------------------------

void SimWorld::setTrace(std::ostream* out) {
  trace_ = out;
  if (!trace_) return;
  // The last field is the wall-clock time at which the session clock stood at 0: with a trace
  // started at 12 s it is now minus 12. Adding it to a line's t gives absolute time.
  traceLine(Json{{"kind", "session"}, {"simulator", config_.simulatorName}, {"installed_titles", installed_.size()},
                 {"ground_ft", config_.groundElevationFt}, {"running", running_},
                 {"wall_clock_at_t0_s", lf_wallClockS() - wallS_}}
                .dump(-1, ' ', false, Json::error_handler_t::replace));
  traceStates();
}

void SimWorld::traceLine(std::string line) {
  // line has to be a JSON object with at least one member, as its opening brace is replaced by the
  // clock: {"kind":"quit"} at 12.5 s becomes {"t":12.500,"kind":"quit"}.
  if (!trace_) return;
  // Every line begins with the session clock.
  *trace_ << fmt::format("{{\"t\":{:.3f},", wallS_) << std::string_view(line).substr(1) << '\n';
}

void SimWorld::traceCall(const Client& c, DWORD sendId, const ClientPacket& packet) {
  // Checked here as well as in traceLine, so that no JSON is built when nobody is tracing.
  if (!trace_) return;
  Json line{{"kind", "call"}, {"client", c.id}, {"send_id", sendId}, {"op", gf_clientPacketName(packet)}};
  line["args"] = std::visit([](const auto& p) { return lf_args(p); }, packet);
  traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::traceChange(const SimObject& object, std::string_view what, const std::string& detail) {
  if (!trace_) return;
  Json line{{"kind", "change"}, {"what", what}};
  if (!detail.empty()) line["detail"] = detail;
  lf_putState(line, object);
  traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void SimWorld::tracePosition(const SimObject& object) {
  // Numbers and a boolean alone go into this line, so nothing needs escaping.
  if (!trace_) return;
  // Written by hand: one line per applied update, many per second.
  traceLine(fmt::format(R"({{"kind":"position","frame":{},"id":{},"lat":{:.8f},"lon":{:.8f},"alt_ft":{:.3f},)"
                        R"("heading_deg":{:.4f},"pitch_deg":{:.4f},"bank_deg":{:.4f},"on_ground":{}}})",
                        frames_, object.id, object.latDeg, object.lonDeg, object.altFt,
                        object.headingRad / RAD_PER_DEG, object.pitchRad / RAD_PER_DEG, object.bankRad / RAD_PER_DEG,
                        object.onGround ? "true" : "false"));
}

void SimWorld::traceStates() {
  if (!trace_) return;
  for (const auto& [id, o] : objects_) {
    Json line{{"kind", "state"}};
    lf_putState(line, o);
    traceLine(line.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // Flushed with the periodic states, about once a second, so that a reader can follow the file
  // while other lines stay buffered and cheap.
  trace_->flush();
}

}  // namespace qhv::simstandin
