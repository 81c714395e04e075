// Pointer settings backends, the backend choice, and the apply threads of the three values.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <gio/gio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/ini_file.h"
#include "platform/pointer_settings.h"
#include "settings/pointer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/scoped_env.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

using tavrix::testing::ScopedEnv;

using tavrix::testing::TempFolder;

// Guards the speed mapping: 1, 10 and 20 land on -1, 0 and 1, each side is linear, and
// values outside 1..20 are clamped instead of leaving the desktop's range.
TEST(PointerSettings, SpeedToAcceleration) {
    const struct {
        int speed;
        double acceleration;
    } cases[] = {{1, -1.0}, {4, -6.0 / 9}, {10, 0.0},  {11, 0.1}, {15, 0.5},
                 {20, 1.0}, {0, -1.0},     {-7, -1.0}, {99, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(PointerSpeedToAcceleration(c.speed), c.acceleration, 1e-9) << c.speed;
}

// Guards the shared range checks: values outside a setting's range never reach a backend,
// the edges do, and the screen mode 255 is the only wheel value above 100.
TEST(PointerSettings, RangesAndRecording) {
    RecordingPointerSettings recording;
    EXPECT_STREQ(recording.Name(), "recording");
    const struct {
        int setting;  // 0 speed, 1 double-click, 2 wheel
        int value;
        bool accepted;
    } cases[] = {{0, 0, false},  {0, 1, true},    {0, 20, true},    {0, 21, false}, {1, 99, false},
                 {1, 100, true}, {1, 1000, true}, {1, 1001, false}, {2, 0, false},  {2, 1, true},
                 {2, 100, true}, {2, 101, false}, {2, 254, false},  {2, 255, true}};
    int accepted = 0;
    for (const auto& c : cases) {
        auto last = [&] {
            return c.setting == 0   ? recording.PointerSpeed()
                   : c.setting == 1 ? recording.DoubleClickTime()
                                    : recording.WheelScrollLines();
        };
        const int before = last();
        const int applied = recording.Applied();
        const bool result = c.setting == 0   ? recording.SetPointerSpeed(c.value)
                            : c.setting == 1 ? recording.SetDoubleClickTime(c.value)
                                             : recording.SetWheelScrollLines(c.value);
        EXPECT_EQ(result, c.accepted) << c.setting << " " << c.value;
        EXPECT_EQ(recording.Applied(), applied + (c.accepted ? 1 : 0)) << c.setting << " " << c.value;
        EXPECT_EQ(last(), c.accepted ? c.value : before) << c.setting << " " << c.value;
        accepted += c.accepted ? 1 : 0;
    }
    EXPECT_EQ(recording.Applied(), accepted);
}

// Guards the KDE backend: the keys land in kdeglobals and kcminputrc of $XDG_CONFIG_HOME
// (created when missing) next to what the files held, and the screen mode is refused
// without touching the lines already there.
TEST(PointerSettings, KdeWritesConfigFiles) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string home = temp.Path() + "/config";
    ScopedEnv xdg("XDG_CONFIG_HOME", home.c_str());
    fs::create_directories(home);
    std::ofstream(home + "/kdeglobals") << "[General]\nColorScheme=BreezeDark\n\n[KDE]\nSingleClick=false\n";

    auto kde = MakeKdePointerSettings();
    EXPECT_STREQ(kde->Name(), "kde");
    EXPECT_TRUE(kde->SetPointerSpeed(5));
    EXPECT_TRUE(kde->SetDoubleClickTime(700));
    EXPECT_TRUE(kde->SetWheelScrollLines(7));
    EXPECT_FALSE(kde->SetWheelScrollLines(PointerSettings::kWheelScreenMode));
    EXPECT_FALSE(kde->SetPointerSpeed(0));

    const IniFile globals(home + "/kdeglobals");
    EXPECT_EQ(globals.GetString("General", "ColorScheme"), "BreezeDark");
    EXPECT_EQ(globals.GetString("KDE", "SingleClick"), "false");
    EXPECT_EQ(globals.GetString("KDE", "DoubleClickInterval"), "700");
    EXPECT_EQ(globals.GetString("KDE", "WheelScrollLines"), "7");
    EXPECT_EQ(IniFile(home + "/kcminputrc").GetString("Mouse", "PointerAcceleration"), "-0.556");

    const struct {
        int speed;
        const char* text;
    } speeds[] = {{1, "-1"}, {10, "0"}, {15, "0.5"}, {20, "1"}};
    for (const auto& c : speeds) {
        EXPECT_TRUE(kde->SetPointerSpeed(c.speed));
        EXPECT_EQ(IniFile(home + "/kcminputrc").GetString("Mouse", "PointerAcceleration"), c.text) << c.speed;
    }
}

// Guards the KDE reads: what the files hold comes back in the program's units, keys the files
// lack read as KDE's defaults, and reading writes nothing.
TEST(PointerSettings, KdeReadsConfigFiles) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string home = temp.Path() + "/config";
    auto kde = MakeKdePointerSettings(home);
    EXPECT_EQ(kde->PointerSpeed(), 10);
    EXPECT_EQ(kde->DoubleClickTime(), 400);
    EXPECT_EQ(kde->WheelScrollLines(), 3);
    EXPECT_FALSE(fs::exists(home));

    fs::create_directories(home);
    const struct {
        const char* acceleration;
        int speed;
    } cases[] = {{"-1", 1}, {"-0.556", 5}, {"0", 10}, {"0.5", 15}, {"+1", 20}, {"3", 20}, {"fast", 10}};
    for (const auto& c : cases) {
        std::ofstream(home + "/kcminputrc") << "[Mouse]\nPointerAcceleration=" << c.acceleration << "\n";
        EXPECT_EQ(kde->PointerSpeed(), c.speed) << c.acceleration;
    }
    std::ofstream(home + "/kdeglobals") << "[KDE]\nDoubleClickInterval=650\nWheelScrollLines=9\n";
    EXPECT_EQ(kde->DoubleClickTime(), 650);
    EXPECT_EQ(kde->WheelScrollLines(), 9);
    // A value written is the value read.
    EXPECT_TRUE(kde->SetPointerSpeed(7));
    EXPECT_EQ(kde->PointerSpeed(), 7);
}

// Guards failure handling: a config home that cannot hold files gives false, not a crash.
TEST(PointerSettings, KdeUnwritableFolder) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string blocker = temp.Path() + "/file";
    std::ofstream(blocker) << "x";
    auto kde = MakeKdePointerSettings(blocker);
    EXPECT_FALSE(kde->SetDoubleClickTime(500));
    EXPECT_FALSE(kde->SetPointerSpeed(10));
}

// Guards the backend choice: the override wins when it names a backend, otherwise the
// desktop decides, and anything unknown ends with the recording backend.
TEST(PointerSettings, FactoryChoice) {
    const bool gnomeInstalled = MakeGnomePointerSettings() != nullptr;
    const char* gnome = gnomeInstalled ? "gnome" : "recording";
    // clang-format off
    const struct {
        const char* forced;
        const char* desktop;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "recording"},   {nullptr, "KDE", "kde"},
        {nullptr, "ubuntu:GNOME", gnome},  {nullptr, "XFCE", "recording"},
        {"recording", "KDE", "recording"}, {"kde", "ubuntu:GNOME", "kde"},
        {"gnome", "KDE", gnome},           {"bogus", "KDE", "kde"},
        {"", "KDE", "kde"},
    };
    // clang-format on
    for (const auto& c : cases) {
        ScopedEnv forced("TAVRIX_POINTER_BACKEND", c.forced);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        auto backend = MakePointerSettings();
        ASSERT_NE(backend, nullptr);
        EXPECT_STREQ(backend->Name(), c.expected)
            << (c.forced ? c.forced : "(unset)") << " / " << (c.desktop ? c.desktop : "(unset)");
    }
}

// Guards the GNOME backend on the installed schemas, against GSettings' in-memory backend so
// that the user's own settings stay untouched: speed and double-click reach their keys, and
// the wheel, which GNOME lacks, is refused.
TEST(PointerSettings, GnomeWritesGSettings) {
    auto gnome = MakeGnomePointerSettings();
    if (!gnome) GTEST_SKIP() << "the GNOME mouse schema is not installed";
    ScopedEnv memory("GSETTINGS_BACKEND", "memory");
    EXPECT_STREQ(gnome->Name(), "gnome");
    EXPECT_TRUE(gnome->SetPointerSpeed(15));
    EXPECT_TRUE(gnome->SetDoubleClickTime(700));
    EXPECT_FALSE(gnome->SetWheelScrollLines(3));

    GSettings* mouse = g_settings_new("org.gnome.desktop.peripherals.mouse");
    EXPECT_NEAR(g_settings_get_double(mouse, "speed"), 0.5, 1e-9);
    EXPECT_EQ(g_settings_get_int(mouse, "double-click"), 700);
    EXPECT_TRUE(gnome->SetPointerSpeed(1));
    EXPECT_NEAR(g_settings_get_double(mouse, "speed"), -1.0, 1e-9);
    g_object_unref(mouse);
}

// Guards the GNOME reads, against the in-memory backend: the keys come back in the program's
// units (any acceleration rounds to the nearest speed), and the wheel GNOME lacks reads 0.
TEST(PointerSettings, GnomeReadsGSettings) {
    auto gnome = MakeGnomePointerSettings();
    if (!gnome) GTEST_SKIP() << "the GNOME mouse schema is not installed";
    ScopedEnv memory("GSETTINGS_BACKEND", "memory");
    GSettings* mouse = g_settings_new("org.gnome.desktop.peripherals.mouse");
    const struct {
        double acceleration;
        int speed;
    } cases[] = {{-1.0, 1}, {-0.5, 6}, {0.0, 10}, {0.04, 10}, {0.26, 13}, {1.0, 20}};
    for (const auto& c : cases) {
        ASSERT_TRUE(g_settings_set_double(mouse, "speed", c.acceleration));
        EXPECT_EQ(gnome->PointerSpeed(), c.speed) << c.acceleration;
    }
    ASSERT_TRUE(g_settings_set_int(mouse, "double-click", 550));
    EXPECT_EQ(gnome->DoubleClickTime(), 550);
    EXPECT_EQ(gnome->WheelScrollLines(), 0);
    g_object_unref(mouse);
}

// Guards the recording backend's reads: what it was given, then what was applied.
TEST(PointerSettings, RecordingReadsBack) {
    RecordingPointerSettings recording(12, 450, 4);
    EXPECT_EQ(recording.PointerSpeed(), 12);
    EXPECT_EQ(recording.DoubleClickTime(), 450);
    EXPECT_EQ(recording.WheelScrollLines(), 4);
    ASSERT_TRUE(recording.SetWheelScrollLines(8));
    EXPECT_EQ(recording.WheelScrollLines(), 8);
}

// Fixture of the apply threads: a recording backend, values back at 0 afterwards.
class PointerApplyTest : public ::testing::Test {
protected:
    void SetUp() override { SetPointerSettingsBackend(recording); }
    void TearDown() override {
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        PointerSpeed().store(0);
        DoubleClickTime().store(0);
        WheelLines().store(0);
    }
    std::shared_ptr<RecordingPointerSettings> recording = std::make_shared<RecordingPointerSettings>();
};

// Guards the corrections of the apply threads: out-of-range values are clamped, stored back
// and applied; wheel lines go through unchanged.
TEST_F(PointerApplyTest, CorrectsAndStoresBack) {
    const struct {
        int setting;  // 0 speed, 1 double-click
        int value;
        int applied;
    } cases[] = {{0, 0, 1},   {0, -3, 1},  {0, 21, 20},     {0, 300, 20},
                 {0, 10, 10}, {1, 0, 100}, {1, 1100, 1000}, {1, 600, 600}};
    for (const auto& c : cases) {
        std::atomic<int>& value = c.setting == 0 ? PointerSpeed() : DoubleClickTime();
        value.store(c.value);
        if (c.setting == 0)
            ApplyPointerSpeed();
        else
            ApplyDoubleClickTime();
        WaitForPointerApplies();
        EXPECT_EQ(value.load(), c.applied) << c.setting << " " << c.value;
        EXPECT_EQ(c.setting == 0 ? recording->PointerSpeed() : recording->DoubleClickTime(), c.applied);
    }
    WheelLines().store(255);
    ApplyWheelLines();
    WaitForPointerApplies();
    EXPECT_EQ(recording->WheelScrollLines(), 255);
}

// Guards the thread registry and the read-when-run rule: every apply started from two
// threads while the values keep changing reaches the backend, the wait joins them all, the
// last change stands (a correction never overwrites a newer value), and an apply after it
// A desktop whose pointer-speed call does not return until it is let go.
class StuckPointerSettings : public PointerSettings {
public:
    const char* Name() const override { return "stuck"; }
    int PointerSpeed() const override { return 0; }
    int DoubleClickTime() const override { return 0; }
    int WheelScrollLines() const override { return 0; }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_cv.notify_all();
    }

protected:
    bool ApplyPointerSpeed(int) override {
        std::unique_lock lock(m_lock);
        m_cv.wait(lock, [&] { return m_released; });
        return true;
    }
    bool ApplyDoubleClickTime(int) override { return true; }
    bool ApplyWheelScrollLines(int) override { return true; }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_released = false;
};

// Guards the exit against a desktop that does not answer: waiting for the applies ends at its
// limit and leaves the stuck one behind instead of joining it for ever.
TEST_F(PointerApplyTest, WaitEndsAtItsLimitWithAStuckDesktop) {
    auto stuck = std::make_shared<StuckPointerSettings>();
    SetPointerSettingsBackend(stuck);
    PointerSpeed().store(5);
    ApplyPointerSpeed();
    EXPECT_FALSE(WaitForPointerApplies(50));
    stuck->Release();  // the thread left behind ends on its own
    EXPECT_TRUE(WaitForPointerApplies());
}

// applies it. Under ThreadSanitizer it also guards against races on the values.
TEST_F(PointerApplyTest, ConcurrentChangesAllApplied) {
    constexpr int kApplies = 200;
    std::thread other([] {
        for (int i = 0; i < kApplies; ++i) {
            DoubleClickTime().store(i * 10);
            ApplyDoubleClickTime();
        }
    });
    for (int i = 0; i < kApplies; ++i) {
        PointerSpeed().store(i % 30);
        ApplyPointerSpeed();
    }
    other.join();
    WaitForPointerApplies();
    EXPECT_EQ(recording->Applied(), 2 * kApplies);
    EXPECT_EQ(PointerSpeed().load(), (kApplies - 1) % 30);
    EXPECT_EQ(DoubleClickTime().load(), 1000);
    PointerSpeed().store(7);
    ApplyPointerSpeed();
    WaitForPointerApplies();
    EXPECT_EQ(recording->PointerSpeed(), 7);
}

}  // namespace
}  // namespace tavrix
