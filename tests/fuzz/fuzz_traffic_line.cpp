// Fuzz target: a datagram on the traffic port, through the Traffic Reader's
// whole path (oversize and repeat checks, the split, the traffic line rules).
#include "feed/traffic_reader.h"
#include "fuzz_support.h"

using namespace qhv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TrafficQueue queue;
  static TrafficReader* reader = [] {
    auto* made = new TrafficReader(queue);
    FeedSettings settings;
    settings.range_NM = [] { return 1e9; };
    made->configure(settings);
    made->setReferencePosition({36.08, -115.15});
    made->setReferenceElevation(2181.0);
    made->setParkAirport(ParkAirportPoint{{36.08, -115.15}, 2181.0});
    made->collectCallsigns = true;
    queue.setIntakeEnabled(true);
    return made;
  }();
  reader->deliver(fuzz::asText(data, size), size % 2 == 0);
  queue.clear();
  return 0;
}
