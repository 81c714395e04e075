// SingleInstance: one lock holder across processes, raise messages to the running copy.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

// A private XDG_RUNTIME_DIR per test, so tests never meet a real running copy.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) m_oldRuntime = old;
        ASSERT_TRUE(m_folder.Valid());
        m_dir = m_folder.Path();
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_oldRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.insert(e.path().filename());
        return names;
    }

    std::optional<std::string> m_oldRuntime;
    testing::TempFolder m_folder{"tavrix-si"};
    std::string m_dir;
};

// Counts callback runs and remembers the thread they ran on.
struct RaiseCounter {
    std::function<void()> Callback() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
                thread = std::this_thread::get_id();
            }
            changed.notify_all();
        };
    }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard lock(mutex);
        return count;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::thread::id thread;
};

// Sends payload as a client would, then waits until the server has closed the connection,
// which it does only after handling every line.
bool SendAndWaitHandled(const std::string& socketPath, const std::string& payload) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (ok && !payload.empty()) {
        ok = ::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(payload.size());
    }
    ::shutdown(fd, SHUT_WR);
    bool closed = false;
    while (ok && !closed) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        char buffer[64];
        closed = ::read(fd, buffer, sizeof buffer) <= 0;
    }
    ::close(fd);
    return closed;
}

// Guards the main scenario across processes: a second process cannot acquire, its signal
// reaches the first, whose callback runs on its listener thread.
TEST_F(SingleInstanceTest, SecondProcessSignalsFirst) {
    const std::string name = "tavrix-test";
    RaiseCounter raised;  // outlives the listener thread that calls it
    SingleInstance first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.Held());
    first.SetOnRaise(raised.Callback());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain calls and _exit here: the parent's objects must not be destroyed twice.
        SingleInstance second;
        int code = 0;
        if (second.Acquire(name)) code |= 1;
        if (!SingleInstance::SignalRunningInstance(name)) code |= 2;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: child acquired, 2: its signal failed";
    ASSERT_TRUE(raised.WaitFor(1));
    EXPECT_EQ(raised.Count(), 1);
    std::lock_guard lock(raised.mutex);
    EXPECT_NE(raised.thread, std::this_thread::get_id());
}

// Guards the race of copies started at the same instant: exactly one of them wins.
TEST_F(SingleInstanceTest, SimultaneousStartsHaveOneWinner) {
    constexpr int kCopies = 4;
    int go[2], results[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kCopies; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char byte;
            ::close(go[1]);
            ::close(done[1]);
            if (::read(go[0], &byte, 1) != 0) ::_exit(3);  // starts when the parent closes it
            SingleInstance copy;
            byte = copy.Acquire("race") ? '1' : '0';
            if (::write(results[1], &byte, 1) != 1) ::_exit(4);
            // Hold on until every copy has tried.
            if (::read(done[0], &byte, 1) != 0) ::_exit(5);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // all children start together
    int winners = 0;
    for (int i = 0; i < kCopies; ++i) {
        char byte = 0;
        ASSERT_EQ(::read(results[0], &byte, 1), 1);
        winners += byte == '1';
    }
    ::close(done[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(winners, 1);
    for (int fd : {results[0], results[1], done[0]}) ::close(fd);
}

// Guards the lock's lifetime within one process: a second holder is refused, Release (and
// the destructor) free the name and remove the socket, a signal to nobody fails at once.
TEST_F(SingleInstanceTest, ReleaseFreesTheName) {
    {
        SingleInstance first, second;
        ASSERT_TRUE(first.Acquire("app"));
        EXPECT_TRUE(first.Acquire("app"));  // again on the holder: still held
        EXPECT_FALSE(second.Acquire("app"));
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(Entries(), (std::set<std::string>{"app.lock", "app.sock"}));
        first.Release();
        EXPECT_FALSE(first.Held());
        EXPECT_EQ(Entries(), (std::set<std::string>{"app.lock"}));
        EXPECT_TRUE(second.Acquire("app"));
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"app.lock"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SingleInstance::SignalRunningInstance("app"));
    EXPECT_FALSE(SingleInstance::SignalRunningInstance("never-started"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// Guards the clean-up of a crashed copy's leftovers: a stale socket or a file in its place
// is replaced, and the new owner is reachable.
TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
    const std::string socketPath = m_dir + "/stale.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket file stays, with nobody listening

    RaiseCounter raised;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("stale"));
    owner.SetOnRaise(raised.Callback());
    EXPECT_TRUE(SingleInstance::SignalRunningInstance("stale"));
    EXPECT_TRUE(raised.WaitFor(1));
}

// Guards the line protocol: only whole "raise" lines count (CRLF and a last line without LF
// accepted), other lines are ignored, an endless line drops the connection.
TEST_F(SingleInstanceTest, LineProtocol) {
    RaiseCounter raised;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("proto"));
    owner.SetOnRaise(raised.Callback());
    struct Case {
        std::string payload;
        int raises;
    };
    // clang-format off
    const Case cases[] = {
        {"raise\n", 1},          {"raise", 1},           {"raise\r\n", 1},
        {"raise\nraise\n", 2},   {"hello\nraise\n", 1},  {"", 0},
        {"RAISE\n", 0},          {" raise\n", 0},        {"raisee\n", 0},
        {std::string(1000, 'a') + "\nraise\n", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const int before = raised.Count();
        ASSERT_TRUE(SendAndWaitHandled(m_dir + "/proto.sock", c.payload)) << c.payload;
        EXPECT_EQ(raised.Count() - before, c.raises) << c.payload;
    }
}

// Guards raises that arrive before the UI set its callback (kept, then delivered) and a
// callback that throws (the listener survives).
TEST_F(SingleInstanceTest, EarlyRaisesAndThrowingCallback) {
    RaiseCounter raised;
    std::mutex mutex;
    int calls = 0;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("early"));
    ASSERT_TRUE(SendAndWaitHandled(m_dir + "/early.sock", "raise\nraise\n"));
    owner.SetOnRaise(raised.Callback());
    EXPECT_TRUE(raised.WaitFor(2));

    owner.SetOnRaise([&] {
        std::lock_guard lock(mutex);
        if (++calls == 1) throw std::runtime_error("UI gone");
    });
    EXPECT_TRUE(SendAndWaitHandled(m_dir + "/early.sock", "raise\n"));
    EXPECT_TRUE(SendAndWaitHandled(m_dir + "/early.sock", "raise\n"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 2);
}

// Guards the callback's lifetime: replacing it waits for a call in progress, so what the old
// callback captured (the main window) can go as soon as SetOnRaise returns.
TEST_F(SingleInstanceTest, ReplacedCallbackNeverRunsAfterward) {
    struct Target {
        std::atomic<bool> alive{true};
        std::atomic<int> usesAfterDeath{0};
    };
    auto target = std::make_shared<Target>();
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("lifetime"));
    owner.SetOnRaise([&, target] {
        {
            std::lock_guard lock(mutex);
            entered = true;
        }
        changed.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // still running
        if (!target->alive) ++target->usesAfterDeath;
    });
    std::thread client([&] { SendAndWaitHandled(m_dir + "/lifetime.sock", "raise\n"); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    owner.SetOnRaise({});
    target->alive = false;
    client.join();
    EXPECT_EQ(target->usesAfterDeath.load(), 0);
}

// Guards names that would reach outside the runtime folder: they become plain file names.
TEST_F(SingleInstanceTest, UnsafeNamesStayInTheFolder) {
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("../../etc/x y"));
    const std::set<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& e : entries) {
        EXPECT_EQ(e.find('/'), std::string::npos);
        EXPECT_NE(e.front(), '.');
    }
    EXPECT_TRUE(SingleInstance::SignalRunningInstance("../../etc/x y"));
}

}  // namespace
}  // namespace tavrix
