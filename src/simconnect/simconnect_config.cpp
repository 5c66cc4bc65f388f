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

// Turns configuration text into an address and port by walking it line by line, with defaults
// filled in first and overwritten as keys are found. The file reader only loads the bytes and
// hands them to the text parser, which tracks whether the current section is the wanted one.
// Trimming yields views into the caller's text, and also removes the carriage return that the
// binary read keeps on CRLF lines.
std::string_view lf_trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter since tolower is undefined for negative char values.
bool lf_equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// [SimConnect] serves index 0 as [SimConnect.0] does.
bool lf_isWantedSection(std::string_view name, std::uint32_t configIndex) {
  if (lf_equalNoCase(name, "SimConnect")) return configIndex == 0;
  return lf_equalNoCase(name, fmt::format("SimConnect.{}", configIndex));
}

}  // namespace

SimConnectEndpoint gf_parseSimConnectConfig(std::string_view text, std::uint32_t configIndex) {
  SimConnectEndpoint endpoint;
  bool inSection = false;
  std::istringstream lines{std::string(text)};
  std::string rawLine;
  while (std::getline(lines, rawLine)) {
    std::string_view line = lf_trim(rawLine);
    // Without this, a first line "[SimConnect]" behind a BOM would not start with '[' and its
    // section would be missed.
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line = lf_trim(line.substr(3));  // UTF-8 BOM
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header without ']' ends the current section, so its keys are skipped. For "[ SimConnect
      // ]" close is 13, and the 12 characters between the brackets are trimmed before the
      // comparison.
      inSection = close != std::string_view::npos && lf_isWantedSection(lf_trim(line.substr(1, close - 1)), configIndex);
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
      // Copied, because value points into rawLine, which the next getline overwrites. A repeated
      // key replaces the earlier one.
      endpoint.address = std::string(value);
    } else if (lf_equalNoCase(name, "Port")) {
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      // The end check rejects "4506x". Parsing into a wider type lets 70000 be refused here
      // instead of wrapping to 4464 in the cast below.
      if (error != std::errc{} || end != value.data() + value.size() || port == 0 || port > 65535)
        throw std::runtime_error(fmt::format("SimConnect.cfg: port '{}' is not a number from 1 to 65535", value));
      endpoint.port = static_cast<std::uint16_t>(port);
    }
  }
  return endpoint;
}

SimConnectEndpoint gf_readSimConnectConfig(const std::filesystem::path& path, std::uint32_t configIndex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return SimConnectEndpoint{};
  std::ostringstream text;
  text << in.rdbuf();
  return gf_parseSimConnectConfig(text.str(), configIndex);
}

}  // namespace qhv
