// Worker thread helper.
#include "platform/worker.h"

#include "platform/log.h"

namespace tavrix {

WorkerThread::~WorkerThread() {
    RequestStop();
    if (m_thread.joinable()) m_thread.join();
}

bool WorkerThread::Start(std::string name, std::function<void(Event& stop)> body) {
    if (m_thread.joinable()) {
        if (!m_finished.IsSet()) return false;
        m_thread.join();
    }
    m_name = std::move(name);
    m_stop.Reset();
    m_finished.Reset();
    m_thread = std::thread([this, body = std::move(body)] {
        body(m_stop);
        m_finished.Set();
    });
    return true;
}

bool WorkerThread::WaitFinished(int timeoutMs) {
    if (!m_thread.joinable()) return true;
    if (!m_finished.Wait(timeoutMs)) {
        LogDebug("worker %s did not stop within %d ms", m_name.c_str(), timeoutMs);
        return false;
    }
    m_thread.join();
    return true;
}

bool WorkerThread::Running() const { return m_thread.joinable() && !m_finished.IsSet(); }

}  // namespace tavrix
