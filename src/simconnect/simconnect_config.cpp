// Reading SimConnect.cfg: INI lines, sections in brackets, name=value pairs
// compared without regard to case, comments after ';' or '#' at the start of
// a line.
#include "simconnect/simconnect_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qhv {
namespace {

std::string_view lf_trim(std::string_view TEXT) {
  while (!TEXT.empty() && std::isspace(static_cast<unsigned char>(TEXT.front()))) TEXT.remove_prefix(1);
  while (!TEXT.empty() && std::isspace(static_cast<unsigned char>(TEXT.back()))) TEXT.remove_suffix(1);
  return TEXT;
}

bool lf_equalNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// [SimConnect] serves index 0 as [SimConnect.0] does.
bool lf_isWantedSection(std::string_view NAME, std::uint32_t CONFIG_INDEX) {
  if (lf_equalNoCase(NAME, "SimConnect")) return CONFIG_INDEX == 0;
  return lf_equalNoCase(NAME, fmt::format("SimConnect.{}", CONFIG_INDEX));
}

}  // namespace

SimConnectEndpoint gf_parseSimConnectConfig(std::string_view TEXT, std::uint32_t CONFIG_INDEX) {
  SimConnectEndpoint endpoint;
  bool inSection = false;
  std::istringstream lines{std::string(TEXT)};
  std::string rawLine;
  while (std::getline(lines, rawLine)) {
    std::string_view line = lf_trim(rawLine);
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line = lf_trim(line.substr(3));  // UTF-8 BOM
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      inSection = close != std::string_view::npos && lf_isWantedSection(lf_trim(line.substr(1, close - 1)), CONFIG_INDEX);
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = lf_trim(line.substr(0, equals));
    const std::string_view value = lf_trim(line.substr(equals + 1));
    if (lf_equalNoCase(name, "Protocol")) {
      if (!lf_equalNoCase(value, "IPv4")) throw std::runtime_error(fmt::format("SimConnect.cfg: protocol '{}' is not supported, only IPv4", value));
    } else if (lf_equalNoCase(name, "Address")) {
      if (value.empty()) throw std::runtime_error("SimConnect.cfg: the address is empty");
      endpoint.address = std::string(value);
    } else if (lf_equalNoCase(name, "Port")) {
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc{} || end != value.data() + value.size() || port == 0 || port > 65535)
        throw std::runtime_error(fmt::format("SimConnect.cfg: port '{}' is not a number from 1 to 65535", value));
      endpoint.port = static_cast<std::uint16_t>(port);
    }
  }
  return endpoint;
}

SimConnectEndpoint gf_readSimConnectConfig(const std::filesystem::path& PATH, std::uint32_t CONFIG_INDEX) {
  std::ifstream in(PATH, std::ios::binary);
  if (!in) return SimConnectEndpoint{};
  std::ostringstream text;
  text << in.rdbuf();
  return gf_parseSimConnectConfig(text.str(), CONFIG_INDEX);
}

}  // namespace qhv
