// Events on one process-wide mutex. Each wait has its own condition variable, registered with
// the events it waits on, so that a Set wakes only the threads waiting on that event: a
// shared condition variable woke every worker of the program at every frame of a preview.
#include "platform/event.h"

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace tavrix {
namespace {

// Never destroyed: a thread left running at exit (an abandoned worker) may still set or wait
// on an event while the program's static objects are being destroyed.
std::mutex& EventMutex() {
    static auto* m = new std::mutex;
    return *m;
}

}  // namespace

struct Event::Waiter {
    std::condition_variable cv;
};

Event::Event(ResetMode mode, bool initiallySignalled)
    : m_autoReset(mode == ResetMode::Auto), m_signalled(initiallySignalled) {}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard lock(EventMutex());
        m_signalled = true;
        for (Waiter* w : m_waiters) w->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(EventMutex());
    m_signalled = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(EventMutex());
    return m_signalled;
}

bool Event::TryConsumeLocked() {
    if (!m_signalled) return false;
    if (m_autoReset) m_signalled = false;
    return true;
}

bool Event::Wait(int timeoutMs) { return WaitForAny({this}, timeoutMs) == 0; }

int WaitForAny(std::initializer_list<Event*> events, int timeoutMs) {
    const auto deadline = DeadlineIn(timeoutMs);
    std::unique_lock lock(EventMutex());
    auto consume = [&] {
        int index = 0;
        for (Event* e : events) {
            if (e && e->TryConsumeLocked()) return index;
            ++index;
        }
        return -1;
    };
    if (const int index = consume(); index >= 0 || timeoutMs == 0) return index;
    Event::Waiter self;
    for (Event* e : events)
        if (e) e->m_waiters.push_back(&self);
    int index = -1;
    for (;;) {
        if ((index = consume()) >= 0) break;
        if (timeoutMs < 0) {
            self.cv.wait(lock);
        } else if (self.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            index = consume();  // one last look: a Set racing the time-out still counts
            break;
        }
    }
    for (Event* e : events)
        if (e) std::erase(e->m_waiters, &self);
    return index;
}

}  // namespace tavrix
