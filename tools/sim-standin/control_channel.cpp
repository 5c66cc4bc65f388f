// Parsing and applying the control channel's JSON lines.
#include "control_channel.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace qhv::simstandin {
namespace {

using Json = nlohmann::json;

template <class T>
void lf_field(const Json& COMMAND, const char* KEY, std::optional<T>& TARGET) {
  const auto it = COMMAND.find(KEY);
  if (it == COMMAND.end()) return;
  try {
    TARGET = it->get<T>();
  } catch (const Json::exception&) {
    throw std::runtime_error(fmt::format("'{}' has the wrong type", KEY));
  }
}

UserMove lf_move(const Json& COMMAND) {
  static const char* const KNOWN[] = {"cmd",       "lat",      "lon",       "alt_ft",          "heading_deg",
                                      "pitch_deg", "bank_deg", "on_ground", "ground_speed_kt", "lights"};
  for (const auto& [key, value] : COMMAND.items()) {
    bool known = false;
    for (const char* name : KNOWN) known = known || key == name;
    if (!known) throw std::runtime_error(fmt::format("unknown field '{}'", key));
  }
  UserMove move;
  lf_field(COMMAND, "lat", move.latDeg);
  lf_field(COMMAND, "lon", move.lonDeg);
  lf_field(COMMAND, "alt_ft", move.altFt);
  lf_field(COMMAND, "heading_deg", move.headingDeg);
  lf_field(COMMAND, "pitch_deg", move.pitchDeg);
  lf_field(COMMAND, "bank_deg", move.bankDeg);
  lf_field(COMMAND, "on_ground", move.onGround);
  lf_field(COMMAND, "ground_speed_kt", move.groundSpeedKt);
  lf_field(COMMAND, "lights", move.lights);
  return move;
}

bool lf_movesSomething(const UserMove& MOVE) {
  return MOVE.latDeg || MOVE.lonDeg || MOVE.altFt || MOVE.headingDeg || MOVE.pitchDeg || MOVE.bankDeg ||
         MOVE.groundSpeedKt || MOVE.onGround || MOVE.lights;
}

void lf_apply(SimWorld& WORLD, const Json& COMMAND) {
  if (!COMMAND.is_object() || !COMMAND.contains("cmd") || !COMMAND["cmd"].is_string())
    throw std::runtime_error("a command is an object with a text field \"cmd\"");
  const std::string cmd = COMMAND["cmd"].get<std::string>();
  if (cmd == "move_user") {
    WORLD.moveUser(lf_move(COMMAND));
  } else if (cmd == "position_changed") {
    const UserMove move = lf_move(COMMAND);
    if (lf_movesSomething(move)) WORLD.moveUser(move);
    WORLD.sendPositionChanged();
  } else if (cmd == "pause") {
    WORLD.setFlightRunning(false);
  } else if (cmd == "resume") {
    WORLD.setFlightRunning(true);
  } else if (cmd == "flight_loaded") {
    std::string file = DEFAULT_FLIGHT_FILE;
    if (const auto it = COMMAND.find("file"); it != COMMAND.end()) {
      if (!it->is_string()) throw std::runtime_error("'file' must be a text");
      file = it->get<std::string>();
    }
    WORLD.sendFlightLoaded(file);
  } else if (cmd == "quit") {
    WORLD.quit();
  } else {
    throw std::runtime_error(fmt::format("unknown command '{}'", cmd));
  }
}

}  // namespace

std::string gf_applyControlLine(SimWorld& WORLD, std::string_view LINE) {
  try {
    lf_apply(WORLD, Json::parse(LINE));
    return Json{{"ok", true}}.dump();
  } catch (const std::exception& e) {
    return Json{{"ok", false}, {"error", e.what()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace qhv::simstandin
