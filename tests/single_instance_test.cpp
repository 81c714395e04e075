// SingleInstance: one lock holder across processes, raise messages to the running copy.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

#include "platform/owner_request.h"
#include "platform/single_instance.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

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

// Guards the activation token a second copy passes on (Wayland's xdg-activation): it reaches
// the running copy with the raise, once; a token that cannot be one (spaces, control
// characters, too long) is dropped, the raise still counts; and a start without a token
// sends only the raise.
TEST_F(SingleInstanceTest, ActivationTokenTravelsWithTheRaise) {
    RaiseCounter raised;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("token"));
    owner.SetOnRaise(raised.Callback());
    const struct {
        std::string payload;
        std::string token;
    } cases[] = {
        {"activation-token sway-1a2b_3C.4\nraise\n", "sway-1a2b_3C.4"},
        {"activation-token two words\nraise\n", ""},
        {"activation-token \x01"
         "bell\nraise\n",
         ""},
        {"activation-token " + std::string(201, 'x') + "\nraise\n", ""},
        {"activation-token " + std::string(200, 'x') + "\nraise\n", std::string(200, 'x')},
        {"raise\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const int before = raised.Count();
        ASSERT_TRUE(SendAndWaitHandled(m_dir + "/token.sock", c.payload));
        EXPECT_EQ(raised.Count() - before, 1);
        EXPECT_EQ(owner.TakeActivationToken(), c.token);
        EXPECT_EQ(owner.TakeActivationToken(), "");
    }

    for (const char* token : {"kwin-42", "", "has space"}) {
        SCOPED_TRACE(token);
        const int before = raised.Count();
        ASSERT_TRUE(SingleInstance::SignalRunningInstance("token", token));
        ASSERT_TRUE(raised.WaitFor(before + 1));
        EXPECT_EQ(owner.TakeActivationToken(), ValidActivationToken(token) ? token : "");
    }
    ::setenv("XDG_ACTIVATION_TOKEN", "from-the-launcher", 1);
    EXPECT_EQ(ActivationTokenOfStart(), "from-the-launcher");
    ::setenv("XDG_ACTIVATION_TOKEN", "bad\ttoken", 1);
    EXPECT_EQ(ActivationTokenOfStart(), "");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(ActivationTokenOfStart(), "");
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

// Answers every request from a thread of its own, as a UI thread would, echoing it.
struct EchoHandler {
    SingleInstance::RequestHandler Handler() {
        return [this](const OwnerRequest& request, std::shared_ptr<PendingReply> reply) {
            ++calls;
            std::thread([request, reply] {
                OwnerReply r;
                r.status = static_cast<int>(request.args.size());
                r.out = request.folder + "\n";
                for (const std::string& a : request.args) r.out += a + "\n";
                r.err = "err\ttab\n";
                reply->Give(r);
            }).detach();
        };
    }
    std::atomic<int> calls{0};
};

int RawConnect(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes, at most limitMs.
std::string ReadUntilClosed(int fd, int limitMs) {
    std::string in;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return in + "<open>";
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return in;
        in.append(buffer, static_cast<size_t>(n));
    }
}

// Guards the request round trip: the client's folder and words reach the handler whole (tabs,
// newlines and all), its reply reaches the client whole; and what is no usable request gets
// a refusal, a copy without a handler says it is not ready (the client then asks again).
TEST_F(SingleInstanceTest, RequestsAreAnswered) {
    EchoHandler echo;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("req"));
    OwnerRequest request{"/some folder", {"set", "ms", "a\tb\nc", "%41", ""}};
    OwnerReply reply;
    std::string why;
    EXPECT_EQ(SingleInstance::AskRunningInstance("req", request, reply, why), 1) << why;
    EXPECT_EQ(reply.status, kReplyNotReady);
    EXPECT_NE(reply.err.find("not ready"), std::string::npos) << reply.err;

    owner.SetOnRequest(echo.Handler());
    ASSERT_EQ(SingleInstance::AskRunningInstance("req", request, reply, why), 1) << why;
    EXPECT_EQ(reply.status, 5);
    EXPECT_EQ(reply.out, "/some folder\nset\nms\na\tb\nc\n%41\n\n");
    EXPECT_EQ(reply.err, "err\ttab\n");

    // A malformed request (relative folder, bad escape) is refused without the handler.
    for (const std::string line : {"run\trelative\tget\n", "run\t/x\t%zz\n"}) {
        const int fd = RawConnect(m_dir + "/req.sock");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        const std::string answer = ReadUntilClosed(fd, 5000);
        ::close(fd);
        EXPECT_EQ(answer.rfind("reply\t2\t", 0), 0u) << line << answer;
    }
    EXPECT_EQ(echo.calls.load(), 1);
    // Nobody runs: the client acts alone.
    owner.Release();
    EXPECT_EQ(SingleInstance::AskRunningInstance("req", request, reply, why), 0);
}

// Guards the listener against clients that hold it up: one that sends half a request and
// keeps its connection open, one that sends nothing; the next client is served at once, and
// the two are let go after their time.
TEST_F(SingleInstanceTest, SilentClientsNeverHoldTheListener) {
    EchoHandler echo;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("slow"));
    owner.SetOnRequest(echo.Handler());
    const int half = RawConnect(m_dir + "/slow.sock");
    const int silent = RawConnect(m_dir + "/slow.sock");
    ASSERT_GE(half, 0);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::send(half, "run\t/tmp\tge", 11, MSG_NOSIGNAL), 11);
    OwnerReply reply;
    std::string why;
    ASSERT_EQ(SingleInstance::AskRunningInstance("slow", OwnerRequest{"/", {"get"}}, reply, why, 1500), 1) << why;
    EXPECT_EQ(reply.out, "/\nget\n");
    EXPECT_EQ(ReadUntilClosed(half, 10000), "");
    EXPECT_EQ(ReadUntilClosed(silent, 10000), "");
    ::close(half);
    ::close(silent);
    EXPECT_EQ(echo.calls.load(), 1);
}

// Guards the refusal of another user's connection (as SO_PEERCRED tells it, here told by the
// peer-uid hook): a reply of status 2 that says why, the handler never called.
TEST_F(SingleInstanceTest, AnotherUsersRequestIsRefused) {
    EchoHandler echo;
    SingleInstance owner;
    owner.SetPeerUid([](int, uid_t& uid) {
        uid = ::getuid() + 1;
        return true;
    });
    ASSERT_TRUE(owner.Acquire("other"));
    owner.SetOnRequest(echo.Handler());
    OwnerReply reply;
    std::string why;
    ASSERT_EQ(SingleInstance::AskRunningInstance("other", OwnerRequest{"/", {"get", "ms"}}, reply, why), 1) << why;
    EXPECT_EQ(reply.status, 2);
    EXPECT_EQ(reply.err, "tavrixctl: the window runs for another user\n");
    EXPECT_EQ(echo.calls.load(), 0);
}

// Guards the real check: a process whose effective uid is another's (root keeps the right to
// reach the private folder) is refused by SO_PEERCRED's answer. Needs root.
TEST_F(SingleInstanceTest, AnotherUidIsRefusedByPeerCredentials) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    EchoHandler echo;
    SingleInstance owner;
    ASSERT_TRUE(owner.Acquire("cred"));
    owner.SetOnRequest(echo.Handler());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user that may still pass the folder's permissions.
        ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
        if (::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(11);
        caps[0].effective |= (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(12);
        OwnerReply reply;
        std::string why;
        const int asked = SingleInstance::AskRunningInstance("cred", OwnerRequest{"/", {"get"}}, reply, why);
        if (asked != 1) std::fprintf(stderr, "asked %d why %s\n", asked, why.c_str());
        ::_exit(asked != 1 ? 13 : reply.status == 2 && reply.err.find("another user") != std::string::npos ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-12: could not become another user, 13: no reply, 14: not refused";
    EXPECT_EQ(echo.calls.load(), 0);
}

// Guards the shutdown while a request waits for a UI that never answers: the release lets
// the listener go and the client gets a reply that says so.
TEST_F(SingleInstanceTest, ReleaseLetsAWaitingRequestGo) {
    std::atomic<int> calls{0};
    std::shared_ptr<PendingReply> kept;
    std::mutex keptLock;
    auto owner = std::make_unique<SingleInstance>();
    ASSERT_TRUE(owner->Acquire("stuck"));
    owner->SetOnRequest([&](const OwnerRequest&, std::shared_ptr<PendingReply> reply) {
        std::lock_guard lock(keptLock);
        kept = std::move(reply);  // never given
        ++calls;
    });
    OwnerReply reply;
    std::string why;
    int asked = -5;
    std::thread client([&] {
        asked = SingleInstance::AskRunningInstance("stuck", OwnerRequest{"/", {"get"}}, reply, why);
    });
    ASSERT_TRUE(testing::WaitFor([&] { return calls.load() == 1; }));
    owner->SetOnRequest({});
    client.join();
    EXPECT_EQ(asked, 1) << why;
    EXPECT_EQ(reply.status, kReplyNotReady);
    EXPECT_NE(reply.err.find("closed"), std::string::npos) << reply.err;
    owner.reset();
}

// Guards one owner per user when no window runs: tavrixctl acting alone holds the lock a
// starting window takes. While another holder that does not answer has it, the tool waits,
// says so once, and carries out its command once the lock is free.
TEST_F(SingleInstanceTest, ToolActingAloneWaitsForTheLock) {
    SingleInstance holder;
    ASSERT_TRUE(holder.Acquire(kProgramInstanceName, false));
    ::setenv("TAVRIX_DATA_DIR", (m_dir + "/data").c_str(), 1);
    const std::string out = m_dir + "/out.txt";
    const std::string err = m_dir + "/err.txt";
    const pid_t tool = testing::Spawn({TAVRIX_CTL, "--demo", "get", "ms"}, err, out);
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(testing::WaitFor(
        [&] { return testing::ReadWholeFile(err).find("waiting for another tavrixctl") != std::string::npos; }, 10000))
        << testing::ReadWholeFile(err);
    EXPECT_TRUE(testing::StillRunning(tool));
    EXPECT_EQ(testing::ReadWholeFile(out), "");
    holder.Release();
    EXPECT_EQ(testing::WaitExit(tool, 30000), 0) << testing::ReadWholeFile(err);
    EXPECT_NE(testing::ReadWholeFile(out).find("dpi 1 "), std::string::npos) << testing::ReadWholeFile(out);
    ::unsetenv("TAVRIX_DATA_DIR");
}

// Guards a window started while tavrixctl acts alone: it finds the lock held and nobody
// answering, and waits for the lock instead of ending; once the tool is done it starts and
// runs.
TEST_F(SingleInstanceTest, WindowStartedWhileAToolHoldsTheLockWaitsForIt) {
    SingleInstance holder;
    ASSERT_TRUE(holder.Acquire(kProgramInstanceName, false));
    ::setenv("TAVRIX_DATA_DIR", (m_dir + "/data").c_str(), 1);
    ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string script = m_dir + "/script.txt";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("print config_list\nquit\n", f);
        std::fclose(f);
    }
    const std::string out = m_dir + "/out.txt";
    const std::string err = m_dir + "/err.txt";
    const pid_t window = testing::Spawn({TAVRIX_BINARY, "--demo", "--script", script}, err, out);
    ASSERT_GT(window, 0);
    EXPECT_TRUE(testing::WaitFor(
        [&] { return testing::ReadWholeFile(err).find("waiting for tavrixctl") != std::string::npos; }, 20000))
        << testing::ReadWholeFile(err);
    EXPECT_TRUE(testing::StillRunning(window));
    holder.Release();
    EXPECT_EQ(testing::WaitExit(window, 60000), 0) << testing::ReadWholeFile(err);
    EXPECT_NE(testing::ReadWholeFile(out).find("config_list"), std::string::npos) << testing::ReadWholeFile(err);
    ::unsetenv("TAVRIX_DATA_DIR");
    ::unsetenv("TAVRIX_POINTER_BACKEND");
    ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace tavrix
