// The tests of a stand use against an aircraft.
#include "parking/stand_options.h"

namespace qhv {

// Tests one stand use against an aircraft: a callsign match is enough, and equal airline and type
// are the other way to match.
bool sameAirlineType(const StandOption& option, const AircraftData& aircraft) {
  return option.airline == aircraft.airline && option.type == aircraft.type;
}

bool matchesAircraft(const StandOption& option, const AircraftData& aircraft) {
  if (option.number == 0 || option.real == 0) return false;
  // Without the empty test, an aircraft that has no callsign would match options whose callsign or
  // coupled callsign is empty.
  const bool byCallsign = !aircraft.callsign.empty() &&
                          (option.callsign == aircraft.callsign || option.coupledCallsign == aircraft.callsign);
  return byCallsign || sameAirlineType(option, aircraft);
}

}  // namespace qhv
