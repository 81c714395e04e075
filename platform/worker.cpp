// Worker thread helper.
#include "platform/worker.h"

#include <pthread.h>

namespace tavrix {

// Runs one body at a time on a thread. The object and the thread share two events, stop and
// finished; finished tells that the body returned, while joinable() only tells that nobody has
// joined or detached it yet.
WorkerThread::~WorkerThread() {
    RequestStop();
    if (m_thread.joinable()) m_thread.join();
}

bool WorkerThread::Start(std::string name, std::function<void(Event& stop)> body, std::string threadName) {
    if (m_thread.joinable()) {
        if (!m_shared->finished.IsSet()) return false;
        // Assigning over a joinable std::thread terminates the program, so the finished one is
        // joined first.
        m_thread.join();
    }
    m_name = std::move(name);
    m_shared->stop.Reset();
    m_shared->finished.Reset();
    m_thread = std::thread([shared = m_shared, body = std::move(body), threadName = std::move(threadName)] {
        // Shown by top -H, ps -L and debuggers; the kernel keeps 15 bytes.
        if (!threadName.empty()) pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
        body(shared->stop);
        shared->finished.Set();
    });
    return true;
}

bool WorkerThread::WaitFinished(int timeoutMs) {
    if (!m_thread.joinable()) return true;
    if (!m_shared->finished.Wait(timeoutMs)) return false;
    m_thread.join();
    return true;
}

void WorkerThread::Abandon() {
    if (!m_thread.joinable()) return;
    m_thread.detach();
    // A later Start resets the events; on the old pair that would clear a stop request the
    // detached body has yet to see.
    m_shared = std::make_shared<Shared>();
}

bool WorkerThread::Running() const { return m_thread.joinable() && !m_shared->finished.IsSet(); }

}  // namespace tavrix
