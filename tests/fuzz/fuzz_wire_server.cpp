// Fuzz target: the byte stream the simulator sends to our client, cut into
// frames and each decoded into its SIMCONNECT_RECV structure.
#include "fuzz_support.h"
#include "simconnect/simconnect_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qhv::WireFrameBuffer frames;
  frames.append(reinterpret_cast<const std::byte*>(data), size);
  try {
    std::span<const std::byte> payload;
    while (frames.next(payload)) {
      try {
        const qhv::RecvMessage message = qhv::gf_decodeServerMessage(payload);
        (void)message.get()->dwID;
      } catch (const qhv::WireError&) {
        // A frame that does not decode closes the connection.
      }
    }
  } catch (const qhv::WireError&) {
    // An oversized frame.
  }
  return 0;
}
