// One running copy per user: a lock file decides, a Unix socket lets later copies raise it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tavrix {

// The files live in $XDG_RUNTIME_DIR, else in /tmp/tavrix-<uid> (created 0700 and refused
// when another user owns it or can write to it): "<name>.lock" holds an exclusive flock for
// as long as the first copy runs, "<name>.sock" is where it listens for "raise\n" lines.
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
    // Characters of name outside [A-Za-z0-9._-] become '_'.
    bool Acquire(const std::string& name);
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

    // For the copy whose Acquire returned false: sends "raise\n" to the running copy. True
    // when the line was handed to it; false when nobody is running or it did not answer
    // within about half a second.
    static bool SignalRunningInstance(const std::string& name);

private:
    void ListenLoop();
    void Deliver(int count);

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
    int m_pending = 0;
};

}  // namespace tavrix
