// Events on one process-wide mutex and condition variable: waits on several events need
// no registration lists, and the handful of events this program has makes contention moot.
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

std::condition_variable& EventCv() {
    static auto* cv = new std::condition_variable;
    return *cv;
}

}  // namespace

Event::Event(ResetMode mode, bool initiallySignalled)
    : m_autoReset(mode == ResetMode::Auto), m_signalled(initiallySignalled) {}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard lock(EventMutex());
        m_signalled = true;
    }
    EventCv().notify_all();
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
    for (;;) {
        int index = 0;
        for (Event* e : events) {
            if (e && e->TryConsumeLocked()) return index;
            ++index;
        }
        if (timeoutMs < 0) {
            EventCv().wait(lock);
        } else if (EventCv().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: a Set racing the time-out still counts.
            index = 0;
            for (Event* e : events) {
                if (e && e->TryConsumeLocked()) return index;
                ++index;
            }
            return -1;
        }
    }
}

}  // namespace tavrix
