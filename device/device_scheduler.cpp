// The device scheduler of one channel.
#include "device/device_scheduler.h"

#include <memory>
#include <utility>

#include "device/device_channel.h"

namespace tavrix {

DeviceScheduler::DeviceScheduler(DeviceChannel& channel, std::function<void(std::function<void()>)> post)
    : m_channel(channel), m_post(std::move(post)) {}

DeviceScheduler::~DeviceScheduler() {
    RequestStop();
    // A job ends with its last command, each bounded by the channel's time-outs.
    m_thread.WaitFinished(kInfinite);
}

bool DeviceScheduler::Start(const std::string& threadName) {
    {
        std::lock_guard hold(m_lock);
        if (m_stopping) return false;
    }
    return m_thread.Start(
        threadName + " scheduler", [this](Event& stop) { Run(stop); }, threadName);
}

bool DeviceScheduler::Submit(DeviceJob job, DeviceJobDone done) {
    if (!job) return false;
    {
        std::lock_guard hold(m_lock);
        if (m_stopping) return false;
        ++*m_pending;
        m_queue.push_back(Entry{std::move(job), std::move(done)});
    }
    m_work.Set();
    return true;
}

void DeviceScheduler::RequestStop() {
    size_t dropped = 0;
    {
        std::lock_guard hold(m_lock);
        m_stopping = true;
        dropped = m_queue.size();
        m_queue.clear();
    }
    *m_pending -= dropped;
    m_thread.RequestStop();
}

bool DeviceScheduler::WaitStopped(int limitMs) { return m_thread.WaitFinished(limitMs); }

void DeviceScheduler::Run(Event& stop) {
    for (;;) {
        Entry entry;
        {
            std::lock_guard hold(m_lock);
            if (!m_queue.empty()) {
                entry = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!entry.job) {
            if (WaitForAny({&stop, &m_work}, kInfinite) == 0) return;
            continue;
        }
        // A presence pass holds the lock for its whole pass: the job waits for it here, and a
        // stop meanwhile drops the job.
        std::unique_lock channelLock(m_channel.IoLock(), std::defer_lock);
        while (!channelLock.try_lock()) {
            if (stop.Wait(1)) {
                --*m_pending;
                return;
            }
        }
        const int result = entry.job(m_channel);
        channelLock.unlock();
        Finished(std::move(entry.done), result);
        if (stop.IsSet()) return;
    }
}

void DeviceScheduler::Finished(DeviceJobDone done, int result) {
    if (!m_post) {
        if (done) done(result);
        --*m_pending;
        return;
    }
    // Counted as pending until the completion has run, or been dropped by the post function
    // (the window is gone): the count goes down when the posted work is destroyed.
    struct Settle {
        std::shared_ptr<std::atomic<size_t>> pending;
        ~Settle() {
            if (pending) --*pending;
        }
    };
    auto settle = std::make_shared<Settle>();
    settle->pending = m_pending;
    m_post([done = std::move(done), result, settle = std::move(settle)] {
        if (done) done(result);
    });
}

}  // namespace tavrix
