// Events with manual or automatic reset and waits on one or several of them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tavrix {

// A signalled/non-signalled flag threads can wait on. An auto-reset event is consumed by the
// one wait it releases; a manual-reset event stays signalled until Reset.
class Event {
public:
    enum class ResetMode { Manual, Auto };
    explicit Event(ResetMode mode = ResetMode::Manual, bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;  // peeks without consuming an auto-reset signal

    // True when the event was (or became) signalled within timeoutMs; negative waits forever.
    bool Wait(int timeoutMs);

private:
    friend int WaitForAny(std::initializer_list<Event*> events, int timeoutMs);
    struct Waiter;
    bool TryConsumeLocked();

    const bool m_autoReset;
    bool m_signalled;
    std::vector<Waiter*> m_waiters;  // the waits on this event now, each woken alone by Set
};

// Waits until any of the events is signalled; returns its index (consuming it if it is an
// auto-reset event), or -1 when timeoutMs ran out. Earlier events win when several are set.
int WaitForAny(std::initializer_list<Event*> events, int timeoutMs);

constexpr int kInfinite = -1;

}  // namespace tavrix
