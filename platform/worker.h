// A worker thread with its own manual-reset stop event, which the body polls every pass.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/event.h"

namespace tavrix {

class WorkerThread {
public:
    WorkerThread() = default;
    // Asks the body to stop and joins it: callers that must not wait for ever stop it with
    // WaitFinished and Abandon first.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread; false when one is still running. The stop event is
    // reset before the body starts. threadName, when given, names the thread for the system's
    // tools (at most 15 bytes are kept).
    bool Start(std::string name, std::function<void(Event& stop)> body, std::string threadName = {});
    void RequestStop() { m_shared->stop.Set(); }
    // Waits up to timeoutMs for the body to return; true when it did (the thread is joined).
    bool WaitFinished(int timeoutMs);
    // Lets go of a thread whose body did not return: it is detached and keeps its own stop
    // event, and this object can start another. Nothing is waited for.
    void Abandon();
    bool Running() const;
    Event& StopEvent() { return m_shared->stop; }
    const std::string& Name() const { return m_name; }

private:
    // What the thread itself uses; it keeps its own reference, so an abandoned thread never
    // touches this object again.
    struct Shared {
        Event stop{Event::ResetMode::Manual};
        Event finished{Event::ResetMode::Manual};
    };

    std::string m_name;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
};

}  // namespace tavrix
