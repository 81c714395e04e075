// A daemon a test starts for itself (a virtual X server, a session bus) that reports where it
// listens on one line of a pipe. The daemon gets /dev/null for its standard output and error,
// so it never holds the test runner's output pipe, and it dies with the test process even when
// that ends without running its destructors (a sanitizer's exit, an abort).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace tavrix::testing {

class TestDaemon {
public:
    // The descriptor the daemon writes its one report line to.
    static constexpr int kReportFd = 3;

    // Starts `program` with `args` (without argv[0]) and reads its first line from kReportFd.
    TestDaemon(const char* program, const std::vector<std::string>& args) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);  // dup2 keeps it open across exec
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // setpriv (util-linux, always installed) sets the parent-death signal and then runs the daemon.
        std::vector<std::string> line;
        const bool guarded = ::access(kGuard, X_OK) == 0;
        if (guarded)
            line = {"setpriv", "--pdeathsig", "KILL", "--", program};
        else
            line = {program};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : line) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, guarded ? kGuard : program, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        if (m_pid > 0) m_report = ReadLine(report[0]);
        ::close(report[0]);
    }
    ~TestDaemon() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    bool Running() const { return m_pid > 0; }
    // The daemon's report line without its newline; empty when none came.
    const std::string& Report() const { return m_report; }

private:
    static constexpr const char* kGuard = "/usr/bin/setpriv";
    static constexpr int kStartLimitMs = 60000;  // a bound against a daemon that never reports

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

    pid_t m_pid = -1;
    std::string m_report;
};

}  // namespace tavrix::testing
