// The device scheduler: order, the channel's lock, completions handed back, waiting for a
// pass that holds the channel, and stopping.
#include "device/device_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/device_channel.h"
#include "tests/support/wait_for.h"

namespace tavrix {
namespace {

using testing::WaitFor;

// Completions are kept here and run when the test (standing in for the UI thread) says so.
struct PostedWork {
    std::mutex lock;
    std::vector<std::function<void()>> work;
    std::function<void(std::function<void()>)> Post() {
        return [this](std::function<void()> fn) {
            std::lock_guard hold(lock);
            work.push_back(std::move(fn));
        };
    }
    size_t Size() {
        std::lock_guard hold(lock);
        return work.size();
    }
    void RunAll() {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard hold(lock);
            taken.swap(work);
        }
        for (auto& fn : taken) fn();
    }
};

// Whether another thread could take the channel's lock just now.
bool LockFreeForOthers(DeviceChannel& channel) {
    bool free = false;
    std::thread([&] {
        std::unique_lock lock(channel.IoLock(), std::try_to_lock);
        free = lock.owns_lock();
    }).join();
    return free;
}

// Guards the order and the lock: jobs run one after another in the order queued, each with
// the channel's lock held, and their results come back through the post function in that
// order, counted as pending until they have run there.
TEST(DeviceScheduler, RunsJobsInOrderUnderTheLockAndHandsBackResults) {
    DeviceChannel channel;
    PostedWork posted;
    DeviceScheduler scheduler(channel, posted.Post());
    ASSERT_TRUE(scheduler.Start("test-sched"));
    std::vector<int> ran, results;
    std::atomic<int> lockedDuringJob{0};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(scheduler.Submit(
            [&, i](DeviceChannel& c) {
                if (!LockFreeForOthers(c)) ++lockedDuringJob;
                ran.push_back(i);  // one job at a time: no lock needed
                return i * 10;
            },
            [&](int result) { results.push_back(result); }));
    ASSERT_TRUE(WaitFor([&] { return posted.Size() == 5; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(lockedDuringJob.load(), 5);
    EXPECT_TRUE(results.empty()) << "a completion ran on the scheduler's thread";
    EXPECT_EQ(scheduler.Pending(), 5u);
    posted.RunAll();
    EXPECT_EQ(results, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(scheduler.Pending(), 0u);
    EXPECT_TRUE(LockFreeForOthers(channel));
}

// Guards the UI thread against a presence pass: while another thread holds the channel, queuing
// returns at once and the job waits; it runs as soon as the holder lets go.
TEST(DeviceScheduler, JobWaitsForAPassHoldingTheChannel) {
    DeviceChannel channel;
    PostedWork posted;
    DeviceScheduler scheduler(channel, posted.Post());
    ASSERT_TRUE(scheduler.Start("test-sched"));
    std::atomic<bool> holding{false}, release{false};
    std::thread pass([&] {
        std::lock_guard hold(channel.IoLock());
        holding = true;
        while (!release) std::this_thread::yield();
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    std::atomic<bool> ran{false};
    ASSERT_TRUE(scheduler.Submit([&](DeviceChannel&) {
        ran = true;
        return kResultOk;
    }));
    EXPECT_EQ(scheduler.Pending(), 1u);
    EXPECT_FALSE(ran.load());
    release = true;
    pass.join();
    ASSERT_TRUE(WaitFor([&] { return ran.load(); }));
    ASSERT_TRUE(WaitFor([&] { return posted.Size() == 1; }));
    posted.RunAll();
    EXPECT_EQ(scheduler.Pending(), 0u);
}

// Guards the stop: work queued behind a running job is dropped (its completion never runs),
// nothing is queued afterwards, and the pending count comes back to 0.
TEST(DeviceScheduler, StopDropsQueuedWork) {
    DeviceChannel channel;
    PostedWork posted;
    DeviceScheduler scheduler(channel, posted.Post());
    ASSERT_TRUE(scheduler.Start("test-sched"));
    std::atomic<bool> started{false}, finish{false};
    std::atomic<int> ran{0}, done{0};
    ASSERT_TRUE(scheduler.Submit(
        [&](DeviceChannel&) {
            started = true;
            while (!finish) std::this_thread::yield();
            ++ran;
            return kResultOk;
        },
        [&](int) { ++done; }));
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(scheduler.Submit(
            [&](DeviceChannel&) {
                ++ran;
                return kResultOk;
            },
            [&](int) { ++done; }));
    EXPECT_EQ(scheduler.Pending(), 4u);
    scheduler.RequestStop();
    EXPECT_FALSE(scheduler.Submit([](DeviceChannel&) { return kResultOk; }));
    finish = true;
    ASSERT_TRUE(scheduler.WaitStopped(5000));
    posted.RunAll();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(scheduler.Pending(), 0u);
}

}  // namespace
}  // namespace tavrix
