// Backends of ForegroundProcess: X11 follows _NET_ACTIVE_WINDOW through property-change
// events; Sway and Hyprland are asked over their IPC sockets at each call, and their event
// sockets tell when to ask.
#include "platform/foreground_process.h"

#include <dirent.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/ascii.h"
#include "platform/ipc_events.h"
#include "platform/log.h"
#include "platform/session_bus_foreground.h"

namespace tavrix {

void ForegroundProcess::AddChangeListener(Event* wake) {
    std::lock_guard lock(m_listenersLock);
    m_listeners.push_back(wake);
}

void ForegroundProcess::RemoveChangeListener(Event* wake) {
    std::lock_guard lock(m_listenersLock);
    std::erase(m_listeners, wake);
}

void ForegroundProcess::NotifyChanged() {
    std::lock_guard lock(m_listenersLock);
    for (Event* wake : m_listeners) wake->Set();
}

std::string FixedForegroundProcess::ProgramPath() { return Program().path; }

ForegroundProgram FixedForegroundProcess::Program() {
    std::lock_guard lock(m_lock);
    return m_program;
}

void FixedForegroundProcess::SetProgramPath(std::string path) { SetProgram({std::move(path), {}}); }

void FixedForegroundProcess::SetProgram(ForegroundProgram program) {
    {
        std::lock_guard lock(m_lock);
        m_program = std::move(program);
    }
    NotifyChanged();
}

std::string ExecutableOfProcess(long pid) {
    if (pid <= 0) return {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<size_t>(n));
    // A program replaced on disk while it runs still names its old file.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

std::vector<std::string> RunningPrograms() {
    std::set<std::string> programs;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') continue;
            std::string path = ExecutableOfProcess(pid);
            if (!path.empty()) programs.insert(std::move(path));
        }
        closedir(proc);
    }
    return {programs.begin(), programs.end()};
}

bool LinkablePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool LinkableProgram(const std::string& pathOrAppId) { return IsAppIdLink(pathOrAppId) || LinkablePath(pathOrAppId); }

bool LinkNamesProgram(std::string_view stored, const ForegroundProgram& program) {
    if (IsAppIdLink(stored)) return !program.appId.empty() && ascii::SameName(stored, program.appId);
    return !program.path.empty() && ascii::SameName(stored, program.path);
}

std::string ProgramFileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

// ---------------------------------------------------------------------------------------
// X11

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The first 32-bit value of a property, or 0.
uint32_t Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1),
                                                             nullptr);
    uint32_t value = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&value, xcb_get_property_value(reply), 4);
    std::free(reply);
    return value;
}

// A text property (WM_CLASS, WM_NAME), at most `limit` bytes of it.
std::string PropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, uint32_t limit) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, limit / 4), nullptr);
    std::string value;
    if (reply && reply->format == 8) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0)
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<size_t>(length));
    }
    std::free(reply);
    return value;
}

// The program of one client window: its process's executable through _NET_WM_PID, and its
// WM_CLASS, which is all there is for a client that sets no pid.
ForegroundProgram ProgramOfWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmPid) {
    if (!window) return {};
    const uint32_t pid = Property32(c, window, wmPid, XCB_ATOM_CARDINAL);
    return {ExecutableOfProcess(static_cast<long>(pid)),
            ClassOfWmClass(PropertyText(c, window, XCB_ATOM_WM_CLASS, 2 * kMaxAppIdLength + 4))};
}

class X11ForegroundProcess : public ForegroundProcess {
public:
    // Null when the display does not open or its window manager keeps no _NET_ACTIVE_WINDOW.
    static std::unique_ptr<X11ForegroundProcess> Open() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c)) {
            if (c) xcb_disconnect(c);
            return nullptr;
        }
        auto backend = std::unique_ptr<X11ForegroundProcess>(new X11ForegroundProcess(c));
        if (!backend->Start()) return nullptr;
        return backend;
    }

    ~X11ForegroundProcess() override {
        if (m_thread.joinable()) {
            const char stop = 1;
            [[maybe_unused]] ssize_t n = write(m_stopPipe[1], &stop, 1);
            m_thread.join();
        }
        for (int fd : m_stopPipe)
            if (fd >= 0) close(fd);
        xcb_disconnect(m_connection);
    }

    const char* Name() const override { return "x11"; }
    bool Recognises() const override { return true; }
    bool ReportsChanges() const override { return true; }
    std::string ProgramPath() override { return Program().path; }
    ForegroundProgram Program() override {
        std::lock_guard lock(m_lock);
        return m_program;
    }

    // The window manager's client list; xcb's requests may come from any thread.
    std::vector<OpenProgram> OpenPrograms() override {
        constexpr uint32_t kMaxClients = 1024;
        std::vector<OpenProgram> open;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, kMaxClients),
            nullptr);
        if (reply && reply->format == 32) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i) {
                OpenProgram p{ProgramOfWindow(m_connection, windows[i], m_wmPid),
                              PropertyText(m_connection, windows[i], XCB_ATOM_WM_NAME, 256)};
                if (!p.program.path.empty() || !p.program.appId.empty()) open.push_back(std::move(p));
            }
        }
        std::free(reply);
        return open;
    }

private:
    explicit X11ForegroundProcess(xcb_connection_t* c) : m_connection(c) {}

    bool Start() {
        xcb_connection_t* c = m_connection;
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem) return false;
        m_root = screens.data->root;
        m_activeWindow = InternAtom(c, "_NET_ACTIVE_WINDOW");
        m_wmPid = InternAtom(c, "_NET_WM_PID");
        m_clientList = InternAtom(c, "_NET_CLIENT_LIST");
        if (m_activeWindow == XCB_ATOM_NONE || m_wmPid == XCB_ATOM_NONE) return false;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        if (pipe(m_stopPipe) != 0) return false;
        Refresh();
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    // The foreground program again, from the root window's property.
    void Refresh() {
        const uint32_t window = Property32(m_connection, m_root, m_activeWindow, XCB_ATOM_WINDOW);
        ForegroundProgram program = ProgramOfWindow(m_connection, window, m_wmPid);
        {
            std::lock_guard lock(m_lock);
            if (program == m_program) return;
            m_program = std::move(program);
        }
        NotifyChanged();
    }

    void Run() {
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    changed = changed || notify->atom == m_activeWindow;
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection)) {
                LogDebug("foreground: the X connection was lost");
                {
                    std::lock_guard lock(m_lock);
                    m_program = {};
                }
                NotifyChanged();
                return;
            }
            if (changed) Refresh();
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_wmPid = XCB_ATOM_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_lock;
    ForegroundProgram m_program;
};

// ---------------------------------------------------------------------------------------
// IPC sockets

// Connects to a Unix socket with send and receive time-outs; -1 on failure.
int ConnectSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{0, 500000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadExactly(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

using Json = nlohmann::json;

// The JSON of an IPC answer; a discarded value when it is not JSON (no exception is thrown).
Json ParseIpcJson(std::string_view reply) { return Json::parse(reply.begin(), reply.end(), nullptr, false); }

// A member that is true; anything else (missing, another type) is false.
bool TrueMember(const Json& node, const char* name) {
    const auto it = node.find(name);
    return it != node.end() && it->is_boolean() && it->get<bool>();
}

// A member that is a whole number that fits a long (an integral double too); 0 otherwise.
long WholeMember(const Json& node, const char* name) {
    const auto it = node.find(name);
    if (it == node.end()) return 0;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned())
            return it->get<uint64_t>() > uint64_t(std::numeric_limits<long>::max()) ? 0 : long(it->get<uint64_t>());
        return long(it->get<int64_t>());
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        constexpr double kLimit = 9.2e18;  // inside long's range, beyond any pid
        return d == std::floor(d) && d > -kLimit && d < kLimit ? static_cast<long>(d) : 0;
    }
    return 0;
}

// The pid of the focused node of a Sway tree node; 0 when none has one.
long FocusedPid(const Json& node, int depth) {
    if (depth > 64 || !node.is_object()) return 0;
    if (TrueMember(node, "focused")) return WholeMember(node, "pid");
    for (const char* key : {"nodes", "floating_nodes"}) {
        const auto children = node.find(key);
        if (children == node.end() || !children->is_array()) continue;
        for (const Json& child : *children)
            if (const long pid = FocusedPid(child, depth + 1)) return pid;
    }
    return 0;
}

}  // namespace

long SwayFocusedPid(std::string_view reply) { return FocusedPid(ParseIpcJson(reply), 0); }

long HyprlandWindowPid(std::string_view reply) {
    const Json window = ParseIpcJson(reply);
    return window.is_object() ? WholeMember(window, "pid") : 0;
}

namespace {

constexpr size_t kMaxIpcReply = 16u << 20;  // a window tree of a busy desktop is far smaller

// Reads a compositor's event socket on a thread of its own and calls `moved` for each event
// that may have moved the focus. When the socket goes away (the compositor restarts, or
// sends what is not its protocol) or cannot be reached at first, it connects again after
// 100 ms, doubling up to 5 s (from 100 ms again once a connection has lasted 5 s); each
// connection made so counts as a move, as the focus may have changed while none was open.
class IpcEventReader {
public:
    struct Stream {
        virtual ~Stream() = default;
        // A connected socket ready to read events from, or -1.
        virtual int Connect() = 0;
        // Reads received bytes; false when the stream is broken. Sets `moved` for a move.
        virtual bool Feed(const char* data, size_t size, bool& moved) = 0;
    };

    IpcEventReader(std::unique_ptr<Stream> stream, std::function<void()> moved)
        : m_stream(std::move(stream)), m_moved(std::move(moved)) {
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_stop < 0) return;
        // The first connection is made here: events that follow the backend's creation are
        // not missed, and whether they come is known at once.
        const int fd = m_stream->Connect();
        m_connected = fd >= 0;
        m_thread = std::thread([this, fd] { Run(fd); });
    }

    ~IpcEventReader() {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_stop >= 0) close(m_stop);
    }

    IpcEventReader(const IpcEventReader&) = delete;
    IpcEventReader& operator=(const IpcEventReader&) = delete;

    bool Connected() const { return m_connected.load(); }

private:
    // False once the stop event is set.
    bool Pause(int ms) {
        pollfd stop{m_stop, POLLIN, 0};
        return poll(&stop, 1, ms) == 0;
    }

    void Run(int fd) {
        constexpr int kFirstRetryMs = 100, kLastRetryMs = 5000;
        int retryMs = kFirstRetryMs;
        for (;;) {
            if (fd < 0) {
                if (!Pause(retryMs)) return;
                retryMs = std::min(retryMs * 2, kLastRetryMs);
                fd = m_stream->Connect();
                if (fd < 0) continue;
                m_connected = true;
                LogDebug("foreground: connected to the compositor's event socket");
                m_moved();
            }
            const auto since = std::chrono::steady_clock::now();
            const bool stopped = !ReadEvents(fd);
            close(fd);
            fd = -1;
            m_connected = false;
            if (stopped) return;
            LogDebug("foreground: the compositor's event socket went away");
            m_moved();  // what was in front may be gone with it
            // A compositor that ends each connection at once is not asked again and again.
            if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(kLastRetryMs))
                retryMs = kFirstRetryMs;
        }
    }

    // Reads events until the socket ends or breaks (true) or the stop event is set (false).
    bool ReadEvents(int fd) {
        char buffer[65536];
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;
            }
            if (fds[1].revents) return false;
            if (!fds[0].revents) continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return true;
            bool moved = false;
            const bool ok = m_stream->Feed(buffer, static_cast<size_t>(n), moved);
            if (moved) m_moved();
            if (!ok) return true;
        }
    }

    std::unique_ptr<Stream> m_stream;
    std::function<void()> m_moved;
    int m_stop = -1;
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
};

// Sway's window and workspace events on a connection of their own.
class SwayEventStream : public IpcEventReader::Stream {
public:
    explicit SwayEventStream(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

    int Connect() override {
        const int fd = ConnectSocket(m_socketPath);
        if (fd < 0) return -1;
        m_stream = {};
        const std::string subscribe = I3IpcMessage(kI3IpcSubscribe, R"(["window","workspace"])");
        char header[14];
        uint32_t size = 0, type = 0;
        std::string reply;
        bool ok = WriteAll(fd, subscribe.data(), subscribe.size()) && ReadExactly(fd, header, sizeof header) &&
                  std::memcmp(header, "i3-ipc", 6) == 0;
        if (ok) {
            std::memcpy(&size, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            ok = size <= kMaxI3IpcPayload && type == kI3IpcSubscribe;
        }
        if (ok) {
            reply.resize(size);
            ok = ReadExactly(fd, reply.data(), size) && I3IpcSubscribed(reply);
        }
        if (!ok) {
            close(fd);
            return -1;
        }
        return fd;
    }

    bool Feed(const char* data, size_t size, bool& moved) override {
        m_stream.Append(data, size);
        uint32_t type = 0;
        for (;;) {
            switch (m_stream.Take(type, m_payload)) {
            case I3IpcStream::Next::kNone: return true;
            case I3IpcStream::Next::kBroken: return false;
            case I3IpcStream::Next::kMessage: moved = moved || SwayEventMovesFocus(type, m_payload); break;
            }
        }
    }

private:
    std::string m_socketPath;
    I3IpcStream m_stream;
    std::string m_payload;
};

// Hyprland's event socket: a line for each event, with nothing to send first.
class HyprlandEventStream : public IpcEventReader::Stream {
public:
    explicit HyprlandEventStream(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

    int Connect() override {
        m_lines = {};
        return ConnectSocket(m_socketPath);
    }

    bool Feed(const char* data, size_t size, bool& moved) override {
        m_lines.Append(data, size);
        while (m_lines.Take(m_line)) moved = moved || HyprlandEventMovesFocus(m_line);
        return true;
    }

private:
    std::string m_socketPath;
    LineStream m_lines;
    std::string m_line;
};

// Sway speaks the i3 IPC protocol: "i3-ipc", a 32-bit length and type, then the payload.
// Its window and workspace events say when the focus moves.
class SwayForegroundProcess : public ForegroundProcess {
public:
    explicit SwayForegroundProcess(std::string socketPath)
        : m_socketPath(socketPath),
          m_events(std::make_unique<SwayEventStream>(std::move(socketPath)), [this] { NotifyChanged(); }) {}
    const char* Name() const override { return "sway"; }
    bool Recognises() const override { return true; }
    bool ReportsChanges() const override { return m_events.Connected(); }

    std::string ProgramPath() override {
        const int fd = ConnectSocket(m_socketPath);
        if (fd < 0) return {};
        std::string reply;
        constexpr uint32_t kGetTree = 4;
        const bool ok = Request(fd, kGetTree, reply);
        close(fd);
        if (!ok) return {};
        return ExecutableOfProcess(SwayFocusedPid(reply));
    }

private:
    static bool Request(int fd, uint32_t type, std::string& reply) {
        char header[14] = {'i', '3', '-', 'i', 'p', 'c'};
        const uint32_t length = 0;
        std::memcpy(header + 6, &length, 4);
        std::memcpy(header + 10, &type, 4);
        if (!WriteAll(fd, header, sizeof header) || !ReadExactly(fd, header, sizeof header)) return false;
        if (std::memcmp(header, "i3-ipc", 6) != 0) return false;
        uint32_t size = 0;
        std::memcpy(&size, header + 6, 4);
        if (size > kMaxIpcReply) return false;
        reply.resize(size);
        return ReadExactly(fd, reply.data(), size);
    }

    std::string m_socketPath;
    IpcEventReader m_events;  // last: its thread ends before the rest goes
};

// Hyprland answers "j/activewindow" on its request socket with the window as JSON; the
// lines of its event socket beside it say when to ask.
class HyprlandForegroundProcess : public ForegroundProcess {
public:
    HyprlandForegroundProcess(std::string socketPath, std::string eventSocketPath)
        : m_socketPath(std::move(socketPath)),
          m_events(std::make_unique<HyprlandEventStream>(std::move(eventSocketPath)), [this] { NotifyChanged(); }) {}
    const char* Name() const override { return "hyprland"; }
    bool Recognises() const override { return true; }
    bool ReportsChanges() const override { return m_events.Connected(); }

    std::string ProgramPath() override {
        const int fd = ConnectSocket(m_socketPath);
        if (fd < 0) return {};
        std::string reply;
        constexpr std::string_view kRequest = "j/activewindow";
        if (WriteAll(fd, kRequest.data(), kRequest.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while (reply.size() < kMaxIpcReply && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return ExecutableOfProcess(HyprlandWindowPid(reply));
    }

private:
    std::string m_socketPath;
    IpcEventReader m_events;  // last: its thread ends before the rest goes
};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::unique_ptr<ForegroundProcess> CreateForegroundProcess() {
    if (const std::string signature = Env("HYPRLAND_INSTANCE_SIGNATURE");
        !signature.empty() && signature.find('/') == std::string::npos && signature != "..") {
        // Newer releases keep the sockets in the runtime folder, older ones in /tmp.
        for (const std::string& base : {Env("XDG_RUNTIME_DIR") + "/hypr/", std::string("/tmp/hypr/")}) {
            const std::string folder = base + signature;
            if (access((folder + "/.socket.sock").c_str(), F_OK) == 0)
                return std::make_unique<HyprlandForegroundProcess>(folder + "/.socket.sock", folder + "/.socket2.sock");
        }
    }
    if (const std::string sway = Env("SWAYSOCK"); !sway.empty()) return std::make_unique<SwayForegroundProcess>(sway);
    // KWin and GNOME Shell on Wayland tell no other program which window is active: their
    // scripts report it (X11 would only see the windows of Xwayland).
    if (!Env("WAYLAND_DISPLAY").empty())
        if (std::string script = ReportingScriptOfDesktop(Env("XDG_CURRENT_DESKTOP")); !script.empty())
            if (auto bus = SessionBusForegroundProcess::Open(std::move(script))) return bus;
    // i3 runs on X11, whose window properties give the pid its tree does not.
    if (!Env("DISPLAY").empty())
        if (auto x11 = X11ForegroundProcess::Open()) return x11;
    if (const std::string i3 = Env("I3SOCK"); !i3.empty()) return std::make_unique<SwayForegroundProcess>(i3);
    return std::make_unique<NoForegroundProcess>();
}

}  // namespace tavrix
