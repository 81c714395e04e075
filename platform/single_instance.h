// One running copy per user: a lock file decides, a Unix socket lets later copies raise it
// and hand it their commands.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/owner_request.h"

namespace tavrix {

// The name the program and its command-line tool meet under.
constexpr const char* kProgramInstanceName = "TAVRIXDRVER1";

// What a desktop gives a program it starts to let it take the focus (Wayland's xdg-activation
// token in XDG_ACTIVATION_TOKEN): the process's own, empty when it has none or it is not valid.
std::string ActivationTokenOfStart();
// A token may travel on one line: 1..200 printable ASCII characters, no space.
bool ValidActivationToken(const std::string& token);

// The reply a request waits for; Give may be called from any thread, the first call counts.
class PendingReply {
public:
    void Give(OwnerReply reply);

private:
    friend class SingleInstance;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_given = false;
    bool m_abandoned = false;  // the owner stops or replaced the handler: nobody will give it
    OwnerReply m_reply;
};

// The files live in $XDG_RUNTIME_DIR, else in /tmp/tavrix-<uid> (created 0700 and refused
// when another user owns it or can write to it): "<name>.lock" holds an exclusive flock for
// as long as the first copy runs, "<name>.sock" is where it listens for "raise\n" lines and
// "run" requests (platform/owner_request.h), one request a connection, answered with a reply
// line before the connection closes. Only connections of this user are served: another
// user's gets a refusal (status 2). A connection has a couple of seconds to send its line, so
// that a client that sends nothing or half a line never holds the listener up.
// flock decides between copies started at the same instant: exactly one gets the lock.
// Acquire, Release and SetOnRaise belong to the thread that owns the object.
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();  // Release()
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy is the one to run: it holds the lock (and listens, unless the
    // socket could not be made). False only when another process or object holds the lock.
    // When no lock can be made at all (no usable folder) the answer is true, so that a broken
    // set-up never stops the program from starting; the reason goes to the log.
    // Characters of name outside [A-Za-z0-9._-] become '_'. With listen false only the lock
    // is taken (a command-line tool acting alone): no socket, no listener.
    bool Acquire(const std::string& name, bool listen = true);
    // Stops the listener thread, removes the socket and releases the lock. Must not be called
    // from the raise callback (the thread cannot join itself; such a call only stops it).
    void Release();
    bool Held() const { return m_lockFd >= 0; }

    // onRaise runs on the listener thread this object owns, once per "raise" line received;
    // a UI must hop to its own thread from there (a queued call). Raises that arrive before a
    // callback is set are kept and delivered, on that thread, once it is. When this returns,
    // the callback it replaced is not running and never runs again (called from inside the
    // callback, the current call still finishes).
    void SetOnRaise(std::function<void()> onRaise);

    // The handler of "run" requests: called on the listener thread, which then waits (without
    // serving other connections) until the reply is given, the handler is replaced, or the
    // object is released; a UI hands the request to its own thread and gives the reply there.
    // Without a handler a request is answered with status 1 and a line that says why.
    using RequestHandler = std::function<void(const OwnerRequest&, std::shared_ptr<PendingReply>)>;
    void SetOnRequest(RequestHandler onRequest);

    // Who the peer of an accepted connection is; by default SO_PEERCRED's uid. False when it
    // cannot be told (the connection is then refused). Set before Acquire.
    void SetPeerUid(std::function<bool(int fd, uid_t& uid)> peerUid) { m_peerUid = std::move(peerUid); }

    // For a command-line client: sends the request to the running copy and waits for its
    // reply, at most waitMs. 1 with reply filled; 0 when no copy listens (the client then acts
    // alone); -1 when one listens but the exchange failed or gave no reply line (why says so);
    // -2 when the lock is held by a copy that does not listen (tavrixctl acting alone, or a
    // window still starting).
    static int AskRunningInstance(const std::string& name, const OwnerRequest& request, OwnerReply& reply,
                                  std::string& why, int waitMs = 120000);

    // For the copy whose Acquire returned false: sends "raise\n" to the running copy, after
    // an "activation-token TOKEN" line when a valid token is given (ValidActivationToken). True
    // when the lines were handed to it; false when nobody is running or it did not answer
    // within about half a second.
    static bool SignalRunningInstance(const std::string& name, const std::string& activationToken = {});
    // The latest activation token a raise brought, once (empty when none came since).
    std::string TakeActivationToken();

private:
    void ListenLoop();
    void Deliver(int count);
    OwnerReply Answer(const OwnerRequest& request);

    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};  // self-pipe: wakes the listener's poll for a stop or a callback
    std::string m_name;
    std::string m_socketPath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    std::mutex m_callLock;  // held while the callback runs; taken before m_mutex
    std::mutex m_mutex;     // guards the two below
    std::function<void()> m_onRaise;
    RequestHandler m_onRequest;
    std::shared_ptr<PendingReply> m_current;  // the request the listener waits on
    int m_pending = 0;
    std::string m_activationToken;
    std::function<bool(int, uid_t&)> m_peerUid;
};

}  // namespace tavrix
