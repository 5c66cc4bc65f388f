// Parsing and applying the control channel's JSON lines.
#include "control_channel.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace qhv::simstandin {
namespace {

using Json = nlohmann::json;

// Turns one line of JSON into calls on the SimWorld and gives back one line of JSON as the reply.
// The text in "cmd" picks the branch, and the two commands that move the aircraft first gather
// their fields into a UserMove, where an absent field stays unset. Refusals are thrown as
// exceptions along the way, and gf_applyControlLine turns them into the error reply in one place.
template <class T>
void lf_field(const Json& command, const char* key, std::optional<T>& target) {
  const auto it = command.find(key);
  if (it == command.end()) return;
  try {
    target = it->get<T>();
  } catch (const Json::exception&) {
    throw std::runtime_error(fmt::format("'{}' has the wrong type", key));
  }
}

UserMove lf_move(const Json& command) {
  static const char* const KNOWN[] = {"cmd",       "lat",      "lon",       "alt_ft",          "heading_deg",
                                      "pitch_deg", "bank_deg", "on_ground", "ground_speed_kt", "lights"};
  // Names are checked before any value is read, so {"cmd":"move_user","altitude":900} is refused
  // rather than ignored. "cmd" has to be in the list because the loop walks the whole command.
  for (const auto& [key, value] : command.items()) {
    bool known = false;
    for (const char* name : KNOWN) known = known || key == name;
    if (!known) throw std::runtime_error(fmt::format("unknown field '{}'", key));
  }
  UserMove move;
  lf_field(command, "lat", move.latDeg);
  lf_field(command, "lon", move.lonDeg);
  lf_field(command, "alt_ft", move.altFt);
  lf_field(command, "heading_deg", move.headingDeg);
  lf_field(command, "pitch_deg", move.pitchDeg);
  lf_field(command, "bank_deg", move.bankDeg);
  lf_field(command, "on_ground", move.onGround);
  lf_field(command, "ground_speed_kt", move.groundSpeedKt);
  lf_field(command, "lights", move.lights);
  return move;
}

// Asks whether a field was given, not what it holds: a latitude of 0 or "on_ground":false still
// counts as a move.
bool lf_movesSomething(const UserMove& move) {
  return move.latDeg || move.lonDeg || move.altFt || move.headingDeg || move.pitchDeg || move.bankDeg ||
         move.groundSpeedKt || move.onGround || move.lights;
}

void lf_apply(SimWorld& world, const Json& command) {
  if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string())
    throw std::runtime_error("a command is an object with a text field \"cmd\"");
  const std::string cmd = command["cmd"].get<std::string>();
  if (cmd == "move_user") {
    world.moveUser(lf_move(command));
  } else if (cmd == "position_changed") {
    // Reading the fields first means a bad one throws before the world is moved or the event is
    // sent.
    const UserMove move = lf_move(command);
    if (lf_movesSomething(move)) world.moveUser(move);
    world.sendPositionChanged();
  } else if (cmd == "pause") {
    world.setFlightRunning(false);
  } else if (cmd == "resume") {
    world.setFlightRunning(true);
  } else if (cmd == "flight_loaded") {
    std::string file = DEFAULT_FLIGHT_FILE;
    if (const auto it = command.find("file"); it != command.end()) {
      if (!it->is_string()) throw std::runtime_error("'file' must be a text");
      file = it->get<std::string>();
    }
    world.sendFlightLoaded(file);
  } else if (cmd == "remove_object") {
    const auto it = command.find("id");
    if (it == command.end() || !it->is_number_unsigned()) throw std::runtime_error("'id' must be an object id");
    if (!world.removeBySimulator(it->get<DWORD>())) throw std::runtime_error("no such AI object");
  } else if (cmd == "quit") {
    world.quit();
  } else {
    throw std::runtime_error(fmt::format("unknown command '{}'", cmd));
  }
}

}  // namespace

std::string gf_applyControlLine(SimWorld& world, std::string_view line) {
  try {
    lf_apply(world, Json::parse(line));
    return Json{{"ok", true}}.dump();
  } catch (const std::exception& e) {
    // The error text can quote bytes of the line that are not valid UTF-8. A plain dump() would
    // throw on them, here outside the try block; the replace handler writes U+FFFD instead.
    return Json{{"ok", false}, {"error", e.what()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace qhv::simstandin
