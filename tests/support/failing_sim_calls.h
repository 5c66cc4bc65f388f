// SimConnect calls for tests: every call fails, as on a connection that is
// not there, until a test overrides the calls it records or scripts.
#pragma once

#include "simlink/sim_calls.h"

namespace qhv::test {

class FailingSimCalls : public NoSimulatorCalls {};

}  // namespace qhv::test
