// The daemons the tests start for themselves must not outlive a test process that ends
// without its destructors: an orphan keeps the runner's output pipe open and the run hangs.
#include "tests/support/test_daemon.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/wait_for.h"

namespace tavrix::testing {
namespace {

// Gone, or only a zombie waiting for whoever adopted it.
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    stat >> pidField >> name >> state;
    return state == "Z" || state == "X";
}

TEST(TestDaemonTest, EndsWithAProcessThatSkipsItsDestructors) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        ::close(report[0]);
        // The daemon reports its own pid and writes to its standard output, as a chatty daemon would.
        TestDaemon daemon("/bin/sh", {"-c", "echo $$ >&3; echo noise; exec sleep 600"});
        const std::string line = daemon.Report() + "\n";
        if (::write(report[1], line.data(), line.size()) < 0) ::_exit(2);
        ::_exit(0);  // no destructors: the way a sanitizer or an abort ends a test
    }
    ::close(report[1]);
    std::string pidText;
    char c = 0;
    while (::read(report[0], &c, 1) == 1 && c != '\n') pidText += c;
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(pidText.empty());
    const pid_t daemon = static_cast<pid_t>(std::stol(pidText));
    EXPECT_TRUE(WaitFor([&] { return Ended(daemon); }, 10000)) << "the daemon outlived its test process";
    if (!Ended(daemon)) ::kill(daemon, SIGKILL);
}

TEST(TestDaemonTest, ADaemonThatNeverReportsIsNotRunningForTheTest) {
    TestDaemon daemon("/bin/sh", {"-c", "exit 0"});
    EXPECT_TRUE(daemon.Report().empty());
}

}  // namespace
}  // namespace tavrix::testing
