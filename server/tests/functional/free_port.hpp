#pragma once
#include <string>

namespace tavelo::testing {

// A loopback TCP port that was free a moment ago; a peer started on it may still lose a race with
// a parallel test, so callers retry their start.
unsigned short free_loopback_port();

// Whether something accepts connections on 127.0.0.1:port.
bool accepting(unsigned short port);

}  // namespace tavelo::testing
