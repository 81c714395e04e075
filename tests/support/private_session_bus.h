// A session bus of a test's own (dbus-daemon --session on an address it picks itself), so
// that tests running at the same time never meet on one bus.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace tavrix::testing {

class PrivateSessionBus {
public:
    static constexpr const char* kProgram = "/usr/bin/dbus-daemon";
    // False where the daemon is not installed (tests skip then).
    static bool Installed() { return ::access(kProgram, X_OK) == 0; }

    PrivateSessionBus() {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
        // Its complaints about limits it may not raise are no test's business.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string fd = "--print-address=" + std::to_string(kReportFd);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(), nullptr};
        if (::posix_spawn(&m_daemon, kProgram, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_daemon = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        if (m_daemon > 0) m_address = ReadLine(report[0]);
        ::close(report[0]);
    }
    ~PrivateSessionBus() {
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Valid() const { return !m_address.empty(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return m_address; }

private:
    static constexpr int kReportFd = 3;
    static constexpr int kStartLimitMs = 30000;  // a bound against a daemon that never reports

    static std::string ReadLine(int fd) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(fd, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    pid_t m_daemon = -1;
    std::string m_address;
};

}  // namespace tavrix::testing
