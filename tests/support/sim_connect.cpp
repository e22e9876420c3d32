/*
 * The simulator's paths go to the library through two environment variables; the wanted path is
 * then looked up in the refreshed device list and connected by its index. The variables stay set
 * for the whole process, so later refreshes see them too. Failures are returned as a result with a
 * message, which the caller asserts on.
 */
#include "sim_connect.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lumarc.h"

namespace testsupport {

::testing::AssertionResult ConnectToSimulator(lumarcsim::Simulator& sim,
                                              lumarcsim::Transport transport, int protocol) {
    // An empty path (a transport the simulator does not serve) lists nothing of that kind.
    setenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", sim.HidSocketPath().c_str(), 1);
    // Comes after both variables are set; the indexes used below belong to this new list.
    RF_RefreshDev();
    const std::string wanted =
        transport == lumarcsim::Transport::Serial ? sim.SerialPath() : sim.HidSocketPath();
    for (std::uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        const char* path = RF_GetDevPath(i);
        if (path != nullptr && wanted == path) {
            const std::uint32_t status = RF_ConnectDev(i, "115200,N,8,1", protocol);
            // Done before the status is checked, so the log is emptied after a refused connection
            // too.
            sim.ClearFrames();
            if (status != RF_OK) {
                return ::testing::AssertionFailure()
                       << "connecting to " << wanted << " under protocol " << protocol
                       << " returned status " << status;
            }
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "the library did not list " << wanted;
}

}  // namespace testsupport
