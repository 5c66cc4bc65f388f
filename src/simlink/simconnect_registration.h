// The registration of the program's SimConnect identifiers, made once right
// after every successful SimConnect_Open on the SimClient thread.
#pragma once

#include "simconnect/simconnect.h"

namespace qhv {

// Subscribes the six system events, adds the variables of the definitions
// 407, 408, 409, 402, 403, 405, 406, 404 and 401, maps the seventeen client
// events, adds sixteen of them (not ENGINE_AUTO_START) to group 301 and sets
// its priority to the highest. No result is tested: a failed registration
// shows later as an exception message of the simulator. simConnect is the
// connection's handle (`simConnectHandle`).
void registerSimConnect(HANDLE simConnect);

}  // namespace qhv
