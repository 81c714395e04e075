// A worker thread with its own manual-reset stop event, which the body polls every pass.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/event.h"

namespace tavrix {

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();  // asks the body to stop and joins it
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread; false when one is still running. The stop event is
    // reset before the body starts.
    bool Start(std::string name, std::function<void(Event& stop)> body);
    void RequestStop() { m_stop.Set(); }
    // Waits up to timeoutMs for the body to return; true when it did (the thread is joined).
    bool WaitFinished(int timeoutMs);
    bool Running() const;
    Event& StopEvent() { return m_stop; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    Event m_stop{Event::ResetMode::Manual};
    Event m_finished{Event::ResetMode::Manual};
    std::thread m_thread;
};

}  // namespace tavrix
