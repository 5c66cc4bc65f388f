// Fuzz target: RealTraffic's answer to "Qs999=version" on the TCP link.
#include "feed/realtraffic_link.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qhv::gf_realTrafficLink().parseRtVersion(qhv::fuzz::asText(data, size));
  return 0;
}
