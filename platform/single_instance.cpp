// Single running copy: flock on a lock file, a Unix stream socket and its listener thread.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"

namespace tavrix {
namespace {

constexpr size_t kMaxClients = 16;
constexpr size_t kMaxLine = 256;     // of a line that is no request
constexpr int kLineWaitMs = 2000;    // for a connection's line to come whole
constexpr int kReplyWriteMs = 2000;  // for the reply to be taken

std::string SafeName(const std::string& name) {
    std::string safe;
    for (const char c : name.substr(0, 64)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        safe += ok ? c : '_';
    }
    if (safe.empty()) safe = "tavrix";
    if (safe.front() == '.') safe.front() = '_';  // no hidden files, no "." or ".."
    return safe;
}

// A folder only this user can write to, or empty. With create, /tmp/tavrix-<uid> is made.
std::string RuntimeFolder(bool create) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return xdg;
    }
    const uid_t uid = ::getuid();
    const std::string folder = "/tmp/tavrix-" + std::to_string(uid);
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        LogDebug("single instance: cannot create %s: %s", folder.c_str(), std::strerror(errno));
        return std::string();
    }
    // Another user could have made it first to catch or block our socket.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
        if (create) LogDebug("single instance: %s is not a private folder", folder.c_str());
        return std::string();
    }
    return folder;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int OpenListeningSocket(const std::string& path) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        LogDebug("single instance: socket path too long: %s", path.c_str());
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Only called while holding the lock, so whatever is at the path is left over.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        LogDebug("single instance: cannot listen on %s: %s", path.c_str(), std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PeerCredUid(int fd, uid_t& uid) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    uid = peer.uid;
    return true;
}

struct Client {
    int fd;
    std::string buffer;
    SteadyClock::time_point deadline;
};

// Writes all of text to a non-blocking socket, giving up at the deadline.
bool WriteAll(int fd, const std::string& text, SteadyClock::time_point deadline) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int64_t left = MsUntil(deadline);
        if (left == 0) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

OwnerReply Refusal(int status, const std::string& message) {
    OwnerReply reply;
    reply.status = status;
    reply.err = "tavrixctl: " + message + "\n";
    return reply;
}

// A reply that does not fit a line says so instead.
std::string ReplyLine(const OwnerReply& reply) {
    std::string line = EncodeReply(reply);
    if (line.size() > kMaxReplyLine) line = EncodeReply(Refusal(1, "the reply was too long to pass on"));
    return line;
}

}  // namespace

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire(const std::string& name, bool listen) {
    try {
        const std::string safe = SafeName(name);
        if (Held()) {
            if (safe == m_name) return true;
            Release();
        }
        const std::string folder = RuntimeFolder(true);
        if (folder.empty()) return true;
        const std::string lockPath = folder + "/" + safe + ".lock";
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            LogDebug("single instance: cannot open %s: %s", lockPath.c_str(), std::strerror(errno));
            return true;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const bool heldElsewhere = errno == EWOULDBLOCK;
            if (!heldElsewhere) LogDebug("single instance: flock: %s", std::strerror(errno));
            ::close(fd);
            return !heldElsewhere;
        }
        m_lockFd = fd;
        m_name = safe;
        if (!listen) return true;
        m_socketPath = folder + "/" + safe + ".sock";
        m_listenFd = OpenListeningSocket(m_socketPath);
        if (m_listenFd < 0) {
            m_socketPath.clear();
            return true;
        }
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            CloseFd(m_listenFd);
            return true;
        }
        m_stop.store(false);
        m_thread = std::thread([this] { ListenLoop(); });
        return true;
    } catch (...) {
        // Thread creation or memory failed: the lock, if taken, still counts.
        return true;
    }
}

void SingleInstance::Release() {
    if (m_thread.joinable()) {
        m_stop.store(true);
        std::shared_ptr<PendingReply> current;
        {
            std::lock_guard lock(m_mutex);
            current = m_current;
        }
        if (current) {
            { std::lock_guard lock(current->m_mutex); }  // a waiter between its check and its wait sees the stop
            current->m_changed.notify_all();
        }
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // The thread cannot join itself; it ends after the callback and a later Release
            // from another thread (the destructor) cleans up.
            LogDebug("single instance: Release called from the raise callback");
            return;
        }
        const char byte = 's';
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
    if (m_listenFd >= 0) {
        CloseFd(m_listenFd);
        // Still holding the lock, so the socket cannot be a newer copy's.
        ::unlink(m_socketPath.c_str());
    }
    m_socketPath.clear();
    CloseFd(m_lockFd);  // releases the flock; the lock file stays, removing it would race
    m_name.clear();
}

std::string ActivationTokenOfStart() {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    return token && ValidActivationToken(token) ? std::string(token) : std::string();
}

bool ValidActivationToken(const std::string& token) {
    if (token.empty() || token.size() > 200) return false;
    for (const char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::string SingleInstance::TakeActivationToken() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_activationToken, std::string());
}

void SingleInstance::SetOnRaise(std::function<void()> onRaise) {
    // Waiting for a call in progress means the old callback never runs after this returns,
    // so what it captured may go. From inside the callback there is nothing to wait for.
    std::unique_lock<std::mutex> calling(m_callLock, std::defer_lock);
    if (std::this_thread::get_id() != m_thread.get_id()) calling.lock();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_onRaise = std::move(onRaise);
        wake = m_onRaise && m_pending > 0;
    }
    if (wake && m_wake[1] >= 0) {
        const char byte = 'c';
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

void PendingReply::Give(OwnerReply reply) {
    {
        std::lock_guard lock(m_mutex);
        if (m_given) return;
        m_given = true;
        m_reply = std::move(reply);
    }
    m_changed.notify_all();
}

void SingleInstance::SetOnRequest(RequestHandler onRequest) {
    std::unique_lock<std::mutex> calling(m_callLock, std::defer_lock);
    if (std::this_thread::get_id() != m_thread.get_id()) calling.lock();
    std::shared_ptr<PendingReply> current;
    {
        std::lock_guard lock(m_mutex);
        m_onRequest = std::move(onRequest);
        current = m_current;
    }
    // The old handler's reply may never come now: the listener stops waiting for it.
    if (current) {
        {
            std::lock_guard lock(current->m_mutex);
            current->m_abandoned = true;
        }
        current->m_changed.notify_all();
    }
}

OwnerReply SingleInstance::Answer(const OwnerRequest& request) {
    auto pending = std::make_shared<PendingReply>();
    {
        std::lock_guard calling(m_callLock);
        RequestHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_onRequest;
            if (handler) m_current = pending;
        }
        if (!handler) return Refusal(kReplyNotReady, "the window is not ready for commands yet; try again");
        try {
            handler(request, pending);
        } catch (...) {
            LogDebug("single instance: the request handler threw");
            pending->Give(Refusal(1, "the window could not carry the command out"));
        }
    }
    OwnerReply reply;
    {
        std::unique_lock lock(pending->m_mutex);
        pending->m_changed.wait(lock, [&] { return pending->m_given || pending->m_abandoned || m_stop.load(); });
        reply = pending->m_given ? pending->m_reply
                                 : Refusal(kReplyNotReady, "the window closed before it carried the command out");
    }
    std::lock_guard lock(m_mutex);
    if (m_current == pending) m_current.reset();
    return reply;
}

void SingleInstance::Deliver(int count) {
    std::lock_guard calling(m_callLock);
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        m_pending += count;
        if (!m_onRaise || m_pending == 0) return;
        callback = m_onRaise;
        count = m_pending;
        m_pending = 0;
    }
    for (int i = 0; i < count; ++i) {
        try {
            callback();
        } catch (...) {
            LogDebug("single instance: the raise callback threw");
        }
    }
}

void SingleInstance::ListenLoop() {
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    const std::function<bool(int, uid_t&)> peerUid = m_peerUid ? m_peerUid : PeerCredUid;
    auto drop = [&clients](size_t i) {
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (!m_stop.load()) {
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        int timeout = -1;
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            const int left = static_cast<int>(MsUntil(c.deadline));
            if (timeout < 0 || left < timeout) timeout = left;
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            LogDebug("single instance: poll: %s", std::strerror(errno));
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            if (m_stop.load()) break;
            Deliver(0);  // a callback was set while raises were waiting
        }
        // Clients first: their indices in fds match clients until accept adds more.
        for (size_t i = clients.size(); i-- > 0;) {
            Client& c = clients[i];
            if (!fds[i + 2].revents) {
                // A client that sent nothing, or half a line, in its time is let go.
                if (MsUntil(c.deadline) == 0) drop(i);
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            bool ended = n <= 0;
            if (n > 0) c.buffer.append(chunk, static_cast<size_t>(n));
            if (ended && !c.buffer.empty()) c.buffer += '\n';  // a last line without LF counts
            int raises = 0;
            bool answered = false;
            size_t newline;
            while (!answered && !(ended && c.buffer.empty()) && (newline = c.buffer.find('\n')) != std::string::npos) {
                std::string line = c.buffer.substr(0, newline);
                c.buffer.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line == "raise") {
                    ++raises;
                    continue;
                }
                if (constexpr std::string_view kToken = "activation-token "; line.rfind(kToken, 0) == 0) {
                    // Kept for the raise that follows; a token that could not be one is dropped.
                    std::string token = line.substr(kToken.size());
                    if (ValidActivationToken(token)) {
                        std::lock_guard lock(m_mutex);
                        m_activationToken = std::move(token);
                    }
                    continue;
                }
                OwnerRequest request;
                const int parsed = ParseRequestLine(line, request);
                if (parsed == kRequestUnknown) {
                    // Other lines are ignored, as they always were; a long one ends the connection.
                    if (line.size() > kMaxLine) ended = true;
                    if (ended) break;
                    continue;
                }
                if (raises > 0) Deliver(raises);
                raises = 0;
                const OwnerReply reply = parsed == kRequestOk ? Answer(request)
                                                              : Refusal(2, "the window could not read the request");
                WriteAll(c.fd, ReplyLine(reply), DeadlineIn(kReplyWriteMs));
                answered = true;  // one request a connection
            }
            // Before the close, so a client that sees its connection end knows it was handled.
            if (raises > 0) Deliver(raises);
            // A line that may still become a request may be long; any other line is short.
            const bool request = c.buffer.compare(0, 4, "run\t", 0, std::min<size_t>(4, c.buffer.size())) == 0;
            if (answered || ended || c.buffer.size() > (request ? kMaxRequestLine : kMaxLine)) {
                if (!answered && !ended && request)
                    WriteAll(c.fd, ReplyLine(Refusal(2, "the request is too long")), DeadlineIn(kReplyWriteMs));
                drop(i);
            }
        }
        if (fds[1].revents) {
            for (;;) {
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    // Out of descriptors: the socket stays readable, so do not spin on it.
                    if (errno == EMFILE || errno == ENFILE) ::usleep(100000);
                    break;
                }
                uid_t uid = 0;
                // Connections from other users are refused even if the folder's permissions let them in.
                if (!peerUid(fd, uid) || uid != ::getuid()) {
                    WriteAll(fd, ReplyLine(Refusal(2, "the window runs for another user")), DeadlineIn(100));
                    ::close(fd);
                    continue;
                }
                if (clients.size() >= kMaxClients) {
                    ::close(fd);
                    continue;
                }
                clients.push_back(Client{fd, {}, DeadlineIn(kLineWaitMs)});
            }
        }
    }
    for (Client& c : clients) ::close(c.fd);
}

namespace {

// Connects to the running copy's socket: the descriptor, -1 when nobody runs, -2 on another
// failure. A copy between taking its lock and listening is waited for, about half a second.
int ConnectToRunning(const std::string& name) {
    const std::string folder = RuntimeFolder(false);
    if (folder.empty()) return -1;
    const std::string safe = SafeName(name);
    sockaddr_un address{};
    if (!FillAddress(folder + "/" + safe + ".sock", address)) return -2;
    const std::string lockPath = folder + "/" + safe + ".lock";
    const auto deadline = DeadlineIn(500);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -2;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        const int error = errno;
        ::close(fd);
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN) return -2;
        const int lockFd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lockFd < 0) return -1;
        const bool free = ::flock(lockFd, LOCK_SH | LOCK_NB) == 0;
        ::close(lockFd);
        if (free) return -1;
        if (MsUntil(deadline) == 0) return -3;  // held by a copy that does not listen
        ::usleep(10000);
    }
}

}  // namespace

int SingleInstance::AskRunningInstance(const std::string& name, const OwnerRequest& request, OwnerReply& reply,
                                       std::string& why, int waitMs) {
    try {
        const int fd = ConnectToRunning(name);
        if (fd == -1) return 0;
        if (fd == -3) {
            why = "the lock is held by a copy that does not answer";
            return -2;
        }
        if (fd < 0) {
            why = "the window runs, but its socket cannot be reached";
            return -1;
        }
        const std::string line = EncodeRequest(request);
        const auto deadline = DeadlineIn(waitMs);
        std::string in;
        if (line.size() > kMaxRequestLine) {
            ::close(fd);
            why = "the command line is too long to hand to the window";
            return -1;
        }
        // A copy that refuses the request (another user's, say) answers and closes at once,
        // maybe before the whole line is written: its answer is read all the same.
        const bool sent = WriteAll(fd, line, deadline);
        ::shutdown(fd, SHUT_WR);
        bool ok = true;
        while (ok && in.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            const int64_t left = MsUntil(deadline);
            const int ready = left == 0 ? 0 : ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                why = "the window did not answer in time";
                ok = false;
                break;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || in.size() + static_cast<size_t>(n) > kMaxReplyLine) {
                why = n > 0   ? "the window's answer is too long"
                      : !sent ? "the window did not take the command"
                              : "the window ended the connection without an answer";
                ok = false;
                break;
            }
            in.append(chunk, static_cast<size_t>(n));
        }
        ::close(fd);
        if (!ok) return -1;
        in.erase(in.find('\n'));
        if (ParseReplyLine(in, reply) != kRequestOk) {
            why = "the window's answer could not be read";
            return -1;
        }
        return 1;
    } catch (...) {
        why = "out of memory";
        return -1;
    }
}

bool SingleInstance::SignalRunningInstance(const std::string& name, const std::string& activationToken) {
    try {
        const std::string folder = RuntimeFolder(false);
        if (folder.empty()) return false;
        const std::string safe = SafeName(name);
        sockaddr_un address{};
        if (!FillAddress(folder + "/" + safe + ".sock", address)) return false;
        const std::string lockPath = folder + "/" + safe + ".lock";

        const auto deadline = DeadlineIn(500);
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                timeval timeout{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                // The token first: a copy that does not know the line ignores it and still raises.
                std::string lines = "raise\n";
                if (ValidActivationToken(activationToken)) lines = "activation-token " + activationToken + "\n" + lines;
                const ssize_t sent = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
                ::close(fd);
                return sent == static_cast<ssize_t>(lines.size());
            }
            const int error = errno;
            ::close(fd);
            if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN) return false;
            // No socket yet: either the owner is between taking the lock and listening, or
            // nobody runs. A shared probe of the lock tells which without waiting.
            const int lockFd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (lockFd < 0) return false;
            const bool free = ::flock(lockFd, LOCK_SH | LOCK_NB) == 0;
            ::close(lockFd);
            if (free || MsUntil(deadline) == 0) return false;
            ::usleep(10000);
        }
    } catch (...) {
        return false;
    }
}

}  // namespace tavrix
