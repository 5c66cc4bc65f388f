// The simulator endpoint of SimConnect.cfg, the client configuration file in
// the working folder: section [SimConnect] (or [SimConnect.N] for
// configuration index N) with Protocol=IPv4, Address and Port. A missing
// file, section or key leaves the default for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

inline constexpr std::string_view SIMCONNECT_CFG_FILE_NAME = "SimConnect.cfg";
inline constexpr std::string_view SIMCONNECT_DEFAULT_ADDRESS = "127.0.0.1";
inline constexpr std::uint16_t SIMCONNECT_DEFAULT_PORT = 4506;

struct SimConnectEndpoint {
  std::string address{SIMCONNECT_DEFAULT_ADDRESS};
  std::uint16_t port = SIMCONNECT_DEFAULT_PORT;
};

// Reads the endpoint for configIndex from the file at path. Throws
// std::runtime_error for a protocol other than IPv4, an empty address or a
// port that is not a number from 1 to 65535; a missing file gives the
// defaults.
SimConnectEndpoint gf_readSimConnectConfig(const std::filesystem::path& path, std::uint32_t configIndex);

// The same from the text of such a file.
SimConnectEndpoint gf_parseSimConnectConfig(std::string_view text, std::uint32_t configIndex);

}  // namespace qhv
