// Fuzz target: a weather datagram on the QNH port (the JSON with "QNH").
#include "feed/qnh_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qhv::gf_qnhFromDatagram(qhv::fuzz::asText(data, size));
  return 0;
}
