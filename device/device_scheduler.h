// DeviceScheduler: the thread that runs the device work of one channel for the rest of the
// program. Work is queued from any thread (the UI thread above all) and runs in the order it
// was queued, one job at a time, on the scheduler's own thread with the channel's lock held;
// what came of it is handed back through the post function, which the main window points at
// its UI thread. Whoever queues work therefore never waits for the device, nor for a presence
// pass that holds the channel: the job waits instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <functional>
#include <mutex>
#include <string>

#include "platform/worker.h"

namespace tavrix {

class DeviceChannel;

// One piece of device work: it runs on the scheduler's thread with the channel's lock held and
// gives a result code of the channel (1 success, ...). It must use only what it captured when
// it was queued (a copy of the bytes it writes), never the device data the UI thread owns.
using DeviceJob = std::function<int(DeviceChannel& channel)>;
// What the queuer does with a job's result, run through the scheduler's post function.
using DeviceJobDone = std::function<void(int result)>;

class DeviceScheduler {
public:
    // post runs a function on the thread that owns the results (the UI thread); without one
    // the completions run on the scheduler's thread.
    DeviceScheduler(DeviceChannel& channel, std::function<void(std::function<void()>)> post);
    // Stops and joins the thread (jobs not yet started are dropped).
    ~DeviceScheduler();
    DeviceScheduler(const DeviceScheduler&) = delete;
    DeviceScheduler& operator=(const DeviceScheduler&) = delete;

    // Starts the thread; threadName names it for the system's tools. False when it runs already
    // or was stopped.
    bool Start(const std::string& threadName);
    // Queues job after the work queued before it; done, when given, gets its result later
    // through the post function. False (nothing queued, done never called) once stopping.
    // Any thread; never waits for the device.
    bool Submit(DeviceJob job, DeviceJobDone done = {});
    // Asks the thread to stop: queued jobs that have not started are dropped, a running one
    // finishes its current command. Then waits up to limitMs; true when the thread ended (a
    // thread still running is left to end on its own).
    void RequestStop();
    bool WaitStopped(int limitMs);
    // Jobs queued or running whose completion has not yet been handed back and run; any
    // thread (tests and the window's "work pending" use it).
    size_t Pending() const { return m_pending->load(); }

private:
    struct Entry {
        DeviceJob job;
        DeviceJobDone done;
    };
    void Run(Event& stop);
    void Finished(DeviceJobDone done, int result);

    DeviceChannel& m_channel;
    std::function<void(std::function<void()>)> m_post;
    WorkerThread m_thread;
    mutable std::mutex m_lock;  // guards m_queue and m_stopping
    std::deque<Entry> m_queue;
    bool m_stopping = false;
    Event m_work{Event::ResetMode::Auto};
    // Shared with completions still on their way, which may outlive the scheduler.
    std::shared_ptr<std::atomic<size_t>> m_pending = std::make_shared<std::atomic<size_t>>(0);
};

}  // namespace tavrix
