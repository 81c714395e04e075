// The four light threads on the shared state: when they draw, what restarts a preview, the
// key-press flash, the synchronised thread's share, the breathing counter's way back to the
// device data, and their stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "device/device_channel.h"
#include "emulator/virtual_hid_bus.h"
#include "lighting/light_threads.h"
#include "platform/worker.h"
#include "settings/device_data.h"
#include "tests/support/wait_for.h"

namespace tavrix {
namespace {

using testing::WaitFor;

class LightThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDeviceData();
        for (auto& c : channels) {
            c = std::make_unique<DeviceChannel>(std::make_shared<emu::VirtualHidBus>());
            c->SetConnected(true);
        }
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
            shared.SetShown(kind, true);
    }
    void TearDown() override {
        for (auto& w : workers) w.RequestStop();
        for (auto& w : workers) EXPECT_TRUE(w.WaitFinished(2000));
        ResetDeviceData();
    }
    DeviceChannel& Channel(DeviceKind kind) { return *channels[static_cast<size_t>(kind)]; }
    // The records as the UI thread publishes them.
    void Publish(DeviceKind kind, const LightBlock& block) {
        uint8_t* record = kind == DeviceKind::Keyboard ? Keyboard().current.data()
                          : kind == DeviceKind::Mouse  ? Devar().current.data()
                                                       : Mousepad().current.data();
        WriteLightBlock(record, block);
        shared.Publish();
    }
    void Start(DeviceKind kind) {
        WorkerThread& w = workers[static_cast<size_t>(kind)];
        if (kind == DeviceKind::Keyboard)
            w.Start("keyboard",
                    [this](Event& stop) { RunKeyboardLightThread(shared, Channel(DeviceKind::Keyboard), stop, fast); });
        else if (kind == DeviceKind::Mouse)
            w.Start("mouse",
                    [this](Event& stop) { RunDevarLightThread(shared, Channel(DeviceKind::Mouse), stop, fast); });
        else
            w.Start("mousepad",
                    [this](Event& stop) { RunMousepadLightThread(shared, Channel(DeviceKind::Mousepad), stop, fast); });
    }
    void StartSync() {
        workers[3].Start("sync", [this](Event& stop) {
            RunSyncLightThread(shared, {channels[0].get(), channels[1].get(), channels[2].get()}, stop, fast);
        });
    }
    // The latest keyboard frame; true when a new one came.
    bool Keys(KeyFrame& frame) { return shared.GetKeys(frame, keysSerial); }
    bool Mouse(DevarFrame& frame) { return shared.GetMouse(frame, mouseSerial); }

    std::array<std::unique_ptr<DeviceChannel>, 3> channels;
    LightShared shared;
    LightThreadTiming fast{0, 0, 5, 5};
    std::array<WorkerThread, 4> workers;
    uint64_t keysSerial = 0, mouseSerial = 0;
};

// Guards the conditions of drawing: the keyboard thread draws while its keyboard is present,
// its preview on the screen and not paused, and goes on from there when they hold again.
TEST_F(LightThreadsTest, DrawsOnlyWhilePresentShownAndNotPaused) {
    Publish(DeviceKind::Keyboard, LightBlock{3, 4, 0, 0, 0, 10, 20, 30});  // steady
    Start(DeviceKind::Keyboard);
    KeyFrame frame{};
    ASSERT_TRUE(WaitFor([&] { return Keys(frame); }, 3000));
    EXPECT_EQ(frame[30], (LightColour{10, 20, 30, 255}));
    const struct {
        const char* what;
        std::function<void(bool)> set;
    } conditions[] = {
        {"absent", [&](bool on) { Channel(DeviceKind::Keyboard).SetConnected(!on); }},
        {"not on the screen", [&](bool on) { shared.SetShown(DeviceKind::Keyboard, !on); }},
        {"paused", [&](bool on) { Channel(DeviceKind::Keyboard).SetPreviewPaused(on); }},
    };
    for (const auto& c : conditions) {
        SCOPED_TRACE(c.what);
        c.set(true);
        // Frames drawn before the thread saw the change may still come; then none.
        int late = 0;
        while (late < 20 && WaitFor([&] { return Keys(frame); }, 60)) ++late;
        EXPECT_LT(late, 3);
        EXPECT_FALSE(WaitFor([&] { return Keys(frame); }, 150));
        c.set(false);
        EXPECT_TRUE(WaitFor([&] { return Keys(frame); }, 3000));
    }
}

// Guards the restart of a preview: the scripted show of RGB mode 6 runs once and leaves the
// keyboard dark; a mode selection (a request of the page) starts it again from its first
// sweep step, keys 0 and 118 (still bright a few frames later, which is what a batch of
// frames shows last).
TEST_F(LightThreadsTest, ModeSelectionRestartsThePreview) {
    Publish(DeviceKind::Keyboard, LightBlock{6, 4, 0, 0, 0, 255, 255, 255});
    Start(DeviceKind::Keyboard);
    KeyFrame frame{};
    bool started = false;
    // Faded: levels 1..8 never fade further, a glow of a few steps of alpha at most.
    auto dark = [&] {
        for (const LightColour& key : frame)
            if (key.a > 16) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Keys(frame) && frame[0].a > 60 && frame[118].a > 60) started = true;
            return started && dark();
        },
        10000))
        << "the show runs and fades out";
    shared.RequestSelect(DeviceKind::Keyboard);
    EXPECT_TRUE(WaitFor([&] { return Keys(frame) && frame[0].a > 60 && frame[118].a > 60; }, 3000));
}

// Guards the key-press signal of the mouse listener: the reactive mode of the mouse flashes
// points 0..14 only, and the flash ends by itself.
TEST_F(LightThreadsTest, KeyPressFlashesTheReactiveMode) {
    Publish(DeviceKind::Mouse, LightBlock{6, 4, 0, 0, 0, 255, 0, 0});
    Start(DeviceKind::Mouse);
    DevarFrame frame{};
    ASSERT_TRUE(WaitFor([&] { return Mouse(frame); }, 3000));
    EXPECT_EQ(frame[0].a, 0);
    shared.RaiseKeyPress();
    ASSERT_TRUE(WaitFor([&] { return Mouse(frame) && frame[0].a == 255; }, 3000));
    EXPECT_EQ(frame[14].a, 255);
    EXPECT_EQ(frame[15].a, 0);
    EXPECT_EQ(frame[0], (LightColour{255, 0, 0, 255}));
    EXPECT_TRUE(WaitFor([&] { return Mouse(frame) && frame[0].a == 0; }, 3000));
}

// Guards the switch to a reactive mode in the window: the mouse's points go dark without a
// press, 15..19 too, rather than keeping the earlier mode's picture.
TEST_F(LightThreadsTest, ReactiveModeStartsDarkWithoutAPress) {
    Publish(DeviceKind::Mouse, LightBlock{3, 4, 0, 0, 0, 255, 0, 0});
    Start(DeviceKind::Mouse);
    DevarFrame frame{};
    ASSERT_TRUE(WaitFor([&] { return Mouse(frame) && frame[19].a == 255; }, 3000));
    Publish(DeviceKind::Mouse, LightBlock{6, 4, 0, 0, 0, 255, 0, 0});
    EXPECT_TRUE(WaitFor(
        [&] {
            return Mouse(frame) &&
                   std::all_of(frame.begin(), frame.end(), [](const LightColour& p) { return p.a == 0; });
        },
        3000));
}

// Guards the synchronised thread's share: it draws the previews that are paused (and only
// those), from the block copied into SyncLightRecord.
TEST_F(LightThreadsTest, SyncThreadDrawsThePausedPreviews) {
    SetSyncBlock(Keyboard().sync, LightBlock{3, 4, 0, 0, 0, 7, 8, 9});  // steady
    shared.Publish();
    Channel(DeviceKind::Keyboard).SetPreviewPaused(true);
    StartSync();
    KeyFrame keys{};
    int frames = 0;
    ASSERT_TRUE(WaitFor([&] { return (Keys(keys) ? ++frames : frames) >= 5; }, 3000));
    EXPECT_EQ(keys[30], (LightColour{7, 8, 9, 255}));
    DevarFrame mouse{};
    EXPECT_FALSE(Mouse(mouse)) << "the mouse draws its own preview";
    Channel(DeviceKind::Mouse).SetPreviewPaused(true);
    EXPECT_TRUE(WaitFor([&] { return Mouse(mouse); }, 3000));
    EXPECT_EQ(mouse[0], (LightColour{7, 8, 9, 255}));
}

// Guards the breathing counter: when mouse mode 2 finishes a breath, the new counter goes to
// the device data through the hook (the UI thread writes it), and the next breath goes on
// from it.
TEST_F(LightThreadsTest, BreathingCounterGoesBackToTheRecord) {
    std::atomic<int> stored{-1};
    shared.storeCounter = [&](DeviceKind kind, uint8_t counter) {
        if (kind == DeviceKind::Mouse) stored = counter;
    };
    Publish(DeviceKind::Mouse, LightBlock{2, 4, 0, 0, 1, 0, 0, 0});
    Start(DeviceKind::Mouse);
    ASSERT_TRUE(WaitFor([&] { return stored == 1; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return stored == 2; }, 5000));
}

// Guards the stop: every thread ends at once when asked, even in its first long wait (one
// and three seconds), so the shutdown's 10 s are never at risk.
TEST_F(LightThreadsTest, StopEndsEveryThreadAtOnce) {
    fast = LightThreadTiming{};  // the real first waits
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) Start(kind);
    StartSync();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    for (auto& w : workers) w.RequestStop();
    for (auto& w : workers) EXPECT_TRUE(w.WaitFinished(900));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

}  // namespace
}  // namespace tavrix
