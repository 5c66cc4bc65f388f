// Fuzz target: the text of SimConnect.cfg in the working folder; the first
// byte picks the configuration index.
#include <stdexcept>

#include "fuzz_support.h"
#include "simconnect/simconnect_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  try {
    qhv::gf_parseSimConnectConfig(qhv::fuzz::asText(data + 1, size - 1), data[0] % 4);
  } catch (const std::runtime_error&) {
    // A protocol, address or port the client cannot use: said as an error.
  }
  return 0;
}
