// Fuzz target: the byte stream a client sends to the simulator, cut into
// frames and each decoded as the simulator side does.
#include "fuzz_support.h"
#include "simconnect/simconnect_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qhv::WireFrameBuffer frames;
  frames.append(reinterpret_cast<const std::byte*>(data), size);
  try {
    std::span<const std::byte> payload;
    while (frames.next(payload)) {
      try {
        const auto decoded = qhv::gf_decodeClientPacket(payload);
        (void)qhv::gf_clientPacketName(decoded.packet);
      } catch (const qhv::WireError&) {
        // A frame that does not decode closes the connection.
      }
    }
  } catch (const qhv::WireError&) {
    // An oversized frame.
  }
  return 0;
}
