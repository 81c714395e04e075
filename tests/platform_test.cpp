// Events, worker threads, name comparison and the clock helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/worker.h"

namespace tavrix {
namespace {

// Guards the one name comparison: ASCII letters fold and nothing else does, whatever the
// locale (a fold by bit 0x20 would take "[" for "{", a locale's rules "\xC4" for "\xE4").
TEST(AsciiNames, SameName) {
    // clang-format off
    const struct {
        std::string_view a, b;
        bool same;
    } cases[] = {
        {"ms_tab", "MS_TAB", true},       {"DPI_slider_2", "dpi_SLIDER_2", true},
        {"", "", true},                   {"abc", "abd", false},
        {"abc", "abcd", false},           {"[x]", "{x}", false},
        {"@", "`", false},                {"\xC4", "\xE4", false},
        {"a_1", "A_1", true},             {"Z", "z", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(ascii::SameName(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_EQ(ascii::Lowered("Res.XML \xC4["), "res.xml \xC4[");
}

// Guards the time left before a deadline: rounded up, so that a wait of that long never
// wakes before it (and then spins on zero-length waits), and 0 once it has passed.
TEST(Clock, MsUntilRoundsUp) {
    using std::chrono::microseconds;
    const SteadyClock::time_point t0 = SteadyClock::now();
    const struct {
        SteadyClock::time_point deadline;
        int64_t left;
    } cases[] = {
        {t0, 0},
        {t0 - microseconds(1500), 0},
        {t0 + microseconds(1), 1},
        {t0 + microseconds(1000), 1},
        {t0 + microseconds(1001), 2},
        {t0 + microseconds(300000), 300},
    };
    for (const auto& c : cases) EXPECT_EQ(MsUntil(c.deadline, t0), c.left);
    // A negative time-out is a deadline that has already come.
    const SteadyClock::time_point past = DeadlineIn(-5);
    EXPECT_EQ(MsUntil(past), 0);
}

// Guards the two reset modes: an auto-reset signal releases exactly one wait, a manual one
// stays until Reset.
TEST(Event, ResetModes) {
    Event manual(Event::ResetMode::Manual), automatic(Event::ResetMode::Auto);
    EXPECT_FALSE(manual.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    manual.Set();
    automatic.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));
    EXPECT_TRUE(Event(Event::ResetMode::Manual, true).IsSet());
}

// Guards waits on several events: the index of the signalled one, earlier ones first, only
// the returned auto-reset event consumed, -1 on time-out.
TEST(Event, WaitForAny) {
    Event abort(Event::ResetMode::Auto), done(Event::ResetMode::Auto);
    EXPECT_EQ(WaitForAny({&abort, &done}, 5), -1);
    done.Set();
    EXPECT_EQ(WaitForAny({&abort, &done}, 0), 1);
    abort.Set();
    done.Set();
    EXPECT_EQ(WaitForAny({&abort, &done}, 0), 0);
    EXPECT_EQ(WaitForAny({&abort, &done}, 0), 1);

    std::thread setter([&] { done.Set(); });
    EXPECT_EQ(WaitForAny({&abort, &done}, kInfinite), 1);
    setter.join();
}

// Guards the wake-ups of threads already waiting: a manual Set releases every one of them, an
// automatic Set exactly one, and a wait on several events is released by any of them.
TEST(Event, SetReleasesTheThreadsWaitingOnIt) {
    Event manual(Event::ResetMode::Manual), automatic(Event::ResetMode::Auto), other(Event::ResetMode::Auto);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (manual.Wait(kInfinite)) ++released;
        });
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (WaitForAny({&other, &automatic}, kInfinite) == 1) ++released;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them block (the result holds either way)
    manual.Set();
    automatic.Set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (released.load() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(released.load(), 4);  // three on the manual event, one of the two on the automatic
    automatic.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 5);
    EXPECT_FALSE(automatic.IsSet());
}

// Guards the worker's stop path: the body sees its stop event and the thread is joined.
TEST(WorkerThread, StopsOnRequest) {
    WorkerThread worker;
    std::atomic<int> passes{0};
    ASSERT_TRUE(worker.Start("test", [&](Event& stop) {
        while (!stop.Wait(1)) ++passes;
    }));
    EXPECT_FALSE(worker.Start("again", [](Event&) {}));  // one body at a time
    while (passes.load() < 3) std::this_thread::yield();
    EXPECT_TRUE(worker.Running());
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitFinished(10000));
    EXPECT_FALSE(worker.Running());
    // It can be started again, with a fresh stop event.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(worker.Start("test", [&](Event& stop) { ran = !stop.IsSet(); }));
    EXPECT_TRUE(worker.WaitFinished(10000));
    EXPECT_TRUE(ran.load());
}

// Guards the abandonment of a body that ignores its stop: nothing waits for it, the object
// starts another body, and the abandoned thread, released after the object is gone, still
// has the stop event it was given (ASan sees any touch of the freed object).
TEST(WorkerThread, AbandonedBodyOutlivesItsObject) {
    struct Signals {
        Event release{Event::ResetMode::Manual};
        Event finished{Event::ResetMode::Manual};
        std::atomic<bool> sawStop{false};
    };
    auto signals = std::make_shared<Signals>();  // the abandoned thread may outlive this test
    {
        WorkerThread worker;
        ASSERT_TRUE(worker.Start("stuck", [signals](Event& stop) {
            signals->release.Wait(kInfinite);
            signals->sawStop = stop.IsSet();
            signals->finished.Set();
        }));
        worker.RequestStop();
        EXPECT_FALSE(worker.WaitFinished(20));
        worker.Abandon();
        EXPECT_FALSE(worker.Running());
        EXPECT_TRUE(worker.WaitFinished(0));
        std::atomic<bool> ran{false};
        ASSERT_TRUE(worker.Start("next", [&](Event& stop) { ran = !stop.IsSet(); }));
        EXPECT_TRUE(worker.WaitFinished(10000));
        EXPECT_TRUE(ran.load());
    }
    signals->release.Set();
    ASSERT_TRUE(signals->finished.Wait(10000));
    EXPECT_TRUE(signals->sawStop.load());
}

}  // namespace
}  // namespace tavrix
