// The base of the tests that run the shell on the real skin: a private data and config
// folder, the toolkit on the build's skin, and a wait that keeps the UI thread serving.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>

#include "app/app_context.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_toolkit.h"

namespace tavrix::app {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid() && config.isValid());
        ::setenv("TAVRIX_DATA_DIR", data.path().toUtf8().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        ::setenv("XDG_CONFIG_DIRS", (config.path() + "/system").toUtf8().constData(), 1);
        ::unsetenv("TAVRIX_TRAY");  // the platform's answer unless a test chooses
        auto& toolkit = ui::qt::QtToolkit::Instance();
        ASSERT_TRUE(toolkit.SetSkinFolder(TAVRIX_TEST_SKIN_DIR));
        ui::qt::RegisterCustomControls();
        SetToolkit(&toolkit);
        toolkit.SetTextQuery({});
    }

    // For tests that run the program itself: its own runtime folder (single-instance socket)
    // and the offscreen platform.
    void PrepareProgramRuns() {
        ASSERT_TRUE(runFolder.isValid());
        ::setenv("XDG_RUNTIME_DIR", runFolder.path().toUtf8().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

    QTemporaryDir data, config, runFolder;
};

}  // namespace tavrix::app
