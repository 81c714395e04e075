// A session bus of a test's own (dbus-daemon --session on an address it picks itself), so
// that tests running at the same time never meet on one bus.
#pragma once

#include <unistd.h>

#include <string>

#include "test_daemon.h"

namespace tavrix::testing {

class PrivateSessionBus {
public:
    static constexpr const char* kProgram = "/usr/bin/dbus-daemon";
    // False where the daemon is not installed (tests skip then).
    static bool Installed() { return ::access(kProgram, X_OK) == 0; }

    PrivateSessionBus()
        : m_daemon(kProgram, {"--session", "--nofork", "--nopidfile",
                              "--print-address=" + std::to_string(TestDaemon::kReportFd)}) {}

    bool Valid() const { return !m_daemon.Report().empty(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return m_daemon.Report(); }

private:
    TestDaemon m_daemon;
};

}  // namespace tavrix::testing
