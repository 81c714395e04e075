// The base of every test of the toolkit, the pages and the shell on Qt: private data, config
// and runtime folders, the toolkit on the build's skin, and waits for conditions that keep the
// UI thread serving (never waits for a fixed time).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "tests/support/temp_folder.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_toolkit.h"

namespace tavrix::testing {

class GuiTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.Valid() && config.Valid() && runFolder.Valid());
        ::setenv("TAVRIX_DATA_DIR", data.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", config.File("system").c_str(), 1);
        // Its own runtime folder too: a program or tool a test starts never meets another copy.
        ::setenv("XDG_RUNTIME_DIR", runFolder.Path().c_str(), 1);
        ::unsetenv("TAVRIX_TRAY");  // the platform's answer unless a test chooses
        UseSkin(TAVRIX_TEST_SKIN_DIR);
        ui::qt::RegisterCustomControls();
        app::SetToolkit(&Toolkit());
        // No test opens a browser: the addresses the program opens are recorded.
        Toolkit().SetUrlOpener([urls = openedUrls](std::string_view url) {
            urls->emplace_back(url);
            return true;
        });
    }

    static ui::qt::QtToolkit& Toolkit() { return ui::qt::QtToolkit::Instance(); }

    // The toolkit on a skin folder, with no text answers of a program.
    static void UseSkin(const std::string& folder) {
        ASSERT_TRUE(Toolkit().SetSkinFolder(folder)) << folder;
        Toolkit().SetTextQuery({});
    }

    // For tests that run the program itself: its own runtime folder (single-instance socket),
    // the offscreen platform, and no desktop to ask which program is in the foreground (a
    // test that wants one starts its own).
    void PrepareProgramRuns() {
        ::setenv("XDG_RUNTIME_DIR", runFolder.Path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char* desktop : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "HYPRLAND_INSTANCE_SIGNATURE"})
            ::unsetenv(desktop);
    }

    // Runs the event loop until pred holds; false when ms ran out first.
    template <class Pred>
    static bool WaitFor(Pred pred, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Runs the event loop until the work queued now, and the work that queues in turn, has run.
    static bool LetQueuedWorkRun() {
        auto turns = std::make_shared<int>(0);
        Toolkit().Post([turns] {
            ++*turns;
            Toolkit().Post([turns] { ++*turns; });
        });
        return WaitFor([&] { return *turns == 2; }, 5000);
    }

    TempFolder data{"tavrix-data"}, config{"tavrix-config"}, runFolder{"tavrix-run"};
    std::shared_ptr<std::vector<std::string>> openedUrls = std::make_shared<std::vector<std::string>>();
};

}  // namespace tavrix::testing
