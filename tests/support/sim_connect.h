// Points the library at an in-process simulated reader and connects to one of its devices.
#pragma once

#include <gtest/gtest.h>

#include "lumarcsim/simulator.h"

namespace testsupport {

// Lists only the simulator's devices (no port of the machine gets in the way), connects to the
// one on `transport` under `protocol` and empties the simulator's request log, so a test sees
// only its own requests. Fails when the library does not list the device or refuses to connect.
::testing::AssertionResult ConnectToSimulator(lumarcsim::Simulator& sim,
                                              lumarcsim::Transport transport, int protocol);

}  // namespace testsupport
