// The light pages in the whole program on the emulated devices: the edits reaching the
// keyboard with the 100 ms tick, and a scripted run watching the keyboard page animate.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QRegion>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "device/protocol.h"
#include "emulator/demo_desk.h"
#include "settings/device_data.h"
#include "tests/support/run_program.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

class LightShellTest : public testing::GuiTestBase {};

// Guards the send of the light records: two edits within one tick of the 100 ms timer reach
// the keyboard as one 56-byte record write carrying both, the next edit as the next one, and
// the timer stops once nothing is left to send.
TEST_F(LightShellTest, TwoEditsInOneTickGiveOneSend) {
    emu::DemoDesk desk({0x0800}, "");
    desk.PlugAll();
    CMainWnd main(desk.Bus());
    main.UseDeviceWorkers();
    ASSERT_TRUE(main.Create());
    main.Window()->Show();
    emu::EmulatedDevice* keyboard = desk.Find(DeviceKind::Keyboard);
    auto writes = [&] {
        std::vector<emu::Frame> out;
        for (const auto& r : keyboard->Log())
            if (r.frame[3] == kCmdWriteSettings && r.frame[kFrameLength] == kFrameDataSize) out.push_back(r.frame);
        return out;
    };
    auto ended = [&] {
        for (const auto& r : keyboard->Log())
            if (r.frame[3] == kCmdEndTransfer) return true;
        return false;
    };
    // The arrival and the full read that follows it first.
    ASSERT_TRUE(WaitFor(
        [&] { return main.Channel(DeviceKind::Keyboard).IsConnected() && ended() && !main.DeviceWorkPending(); },
        10000));
    ASSERT_TRUE(WaitFor([&] { return !Keyboard().lightDirty; }, 3000));
    keyboard->ClearLog();

    main.Lights().SetBrightness(DeviceKind::Keyboard, 2);
    main.Lights().SetSpeedFromSlider(DeviceKind::Keyboard, 1);
    ASSERT_TRUE(WaitFor([&] { return !writes().empty(); }, 3000));
    main.Lights().SetBrightness(DeviceKind::Keyboard, 1);
    ASSERT_TRUE(WaitFor([&] { return writes().size() >= 2; }, 3000));
    const std::vector<emu::Frame> sent = writes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][kFrameData + kLightBrightness], 2);
    EXPECT_EQ(sent[0][kFrameData + kLightSpeed], 3);
    EXPECT_EQ(sent[1][kFrameData + kLightBrightness], 1);
    EXPECT_EQ(sent[1][kFrameData + kLightSpeed], 3);
    // With nothing left to send the timer rests; the second edit above armed it again.
    ASSERT_TRUE(WaitFor([&] { return !main.SendPending(); }, 3000));
    EXPECT_FALSE(dynamic_cast<ui::qt::QtWindow*>(main.Window())->TimerActive(CMainWnd::kTimerSend));
    main.Shutdown();
}

// Guards the keyboard the light and key pages share: it shows over those two and not over the
// macro page, and a key's click paints in the custom mode only from the light page (on the
// key page it chooses the key to assign, painting nothing).
TEST_F(LightShellTest, TheKeyboardServesTheLightAndKeyPages) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    ui::Control* keyboard = w.FindControl("kb_deng_keyboard");
    ASSERT_NE(keyboard, nullptr);
    auto pick = [&](const char* tab) { w.FindControl(tab)->SetChecked(true); };
    pick("kb_macro_Op_tab");
    EXPECT_FALSE(keyboard->Visible());
    pick("kb_key_Op_tab");
    EXPECT_TRUE(keyboard->Visible());

    Keyboard().keyboardKind = kKeyboardKindRgb;
    Keyboard().current[kLightMode] = 8;  // custom
    Keyboard().sync = {0, 9, 9, 9};
    Keyboard().customColours = {};
    auto click = [&] { w.Raise(ui::Notification{ui::kEventClick, w.FindControl("kb_key_22"), "kb_key_22", 0, 0}); };
    click();
    EXPECT_EQ(Keyboard().customColours[0], (std::array<uint8_t, kCustomLayerSize>{})) << "painted from the key page";
    pick("kb_deng_Op_tab");
    EXPECT_TRUE(keyboard->Visible());
    click();
    EXPECT_EQ(Keyboard().customColours[0][3 * 22], 9);
    ResetDeviceData();
}

// Guards the rest of the keyboard's preview on the key page: the keyboard's picture is there
// but its lights are off, so its light thread is told that no preview is on the screen (as for
// a page not shown) and the repaint slows down; back on the light page both run again.
TEST_F(LightShellTest, TheKeyPageLetsTheKeyboardPreviewRest) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    w.Show();
    auto pick = [&](const char* tab) { w.FindControl(tab)->SetChecked(true); };
    pick("kb_tab");
    ASSERT_NE(main.Painter(), nullptr);
    pick("kb_deng_Op_tab");
    ASSERT_TRUE(WaitFor([&] { return main.Painter()->Tick() && main.LightState().Shown(DeviceKind::Keyboard); }, 5000));
    pick("kb_key_Op_tab");
    ASSERT_TRUE(w.FindControl("kb_deng_keyboard")->Visible());
    EXPECT_FALSE(main.Painter()->Tick());
    EXPECT_FALSE(main.LightState().Shown(DeviceKind::Keyboard));
    EXPECT_FALSE(w.FindControl("kb_key_30")->OverlayOn());
    pick("kb_deng_Op_tab");
    EXPECT_TRUE(main.Painter()->Tick());
    EXPECT_TRUE(main.LightState().Shown(DeviceKind::Keyboard));
    EXPECT_TRUE(w.FindControl("kb_key_30")->OverlayOn());
    main.Shutdown();
}

class LightScriptTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
    }
    // The script's exit status; what it printed lands in `out`.
    int Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        const std::string file = runFolder.File("script.txt");
        std::ofstream(file) << script;
        std::vector<std::string> args = {TAVRIX_BINARY, "--demo", "--script", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string outFile = runFolder.File("out.txt");
        const int status = tavrix::testing::RunProgram(args, outFile, runFolder.File("err.txt"), 60000);
        out = tavrix::testing::ReadWholeFile(outFile);
        return status;
    }
    std::string Path(const char* name) { return runFolder.File(name); }
    std::string out;
};

// The overlay a `print` line reports.
std::string OverlayOf(const std::string& line) {
    const size_t at = line.find("overlay=");
    return at == std::string::npos ? std::string() : line.substr(at + 8, 8);
}

// Guards the preview as the user sees it: on the keyboard page with the fastest colourful
// wave, two screenshots a few frames apart differ, and only where keys are; `print` on a
// key reports its overlay, which changes between the two.
TEST_F(LightScriptTest, KeyboardPageAnimatesOnlyTheKeys) {
    const std::string a = Path("a.png"), b = Path("b.png");
    // clang-format off
    const std::string script = "settle\n"
                               "click kb_tab\n"
                               "select kb_deng_combo_modeSelect 1\n"
                               "select kb_deng_combo_modeSelect 0\n"
                               "check kb_Deng_7color_check off\n"
                               "check kb_Deng_7color_check on\n"
                               "set kb_deng_light_slider 4\n"
                               "set kb_deng_speed_slider 4\n"
                               "wait 800\n"
                               "print kb_key_30\n"
                               "screenshot " + a + "\n"
                               "wait 150\n"
                               "screenshot " + b + "\n"
                               "print kb_key_30\n"
                               "quit\n";
    // clang-format on
    ASSERT_EQ(Run(script, {"--demo-model", "0800"}), 0) << out;
    std::istringstream lines(out);
    std::vector<std::string> prints;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("kb_key_30\t", 0) == 0) prints.push_back(line);
    ASSERT_EQ(prints.size(), 2u) << out;
    EXPECT_EQ(OverlayOf(prints[0]).size(), 8u) << prints[0];
    EXPECT_NE(OverlayOf(prints[0]), OverlayOf(prints[1]));
    EXPECT_NE(OverlayOf(prints[0]).substr(6), "00") << "the key is lit";

    // Where the keys are: the same window laid out here, on the keyboard's light page.
    emu::DemoDesk desk({}, "");
    CMainWnd layout(desk.Bus());
    ASSERT_TRUE(layout.Create());
    ui::Window& w = *layout.Window();
    w.FindControl("kb_tab_panel")->SetVisible(true);
    w.FindControl("device_pages")->SelectTab(1);
    w.Show();
    QRegion keys;
    for (int k = 0; k < 126; ++k) {
        ui::Control* key = w.FindControl("kb_key_" + std::to_string(k));
        ASSERT_NE(key, nullptr) << k;
        if (!key->Visible()) continue;
        const ui::Rect r = key->Position();
        keys += QRect(r.x, r.y, r.width, r.height);
    }
    const QImage first(QString::fromStdString(a)), second(QString::fromStdString(b));
    ASSERT_FALSE(first.isNull());
    ASSERT_EQ(first.size(), second.size());
    int changed = 0, outside = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            if (first.pixel(x, y) == second.pixel(x, y)) continue;
            ++changed;
            if (!keys.contains(QPoint(x, y))) ++outside;
        }
    EXPECT_GT(changed, 1000) << "the keys move";
    EXPECT_EQ(outside, 0) << "nothing but the keys changes";
}

}  // namespace
}  // namespace tavrix::app

namespace tavrix::app {
namespace {

// Pairs of neighbouring device pixels inside `area` (in device pixels, even-aligned) that
// differ, across the columns 2i | 2i+1 and the rows 2j | 2j+1: a picture drawn at half the
// resolution and enlarged has none.
int SplitPairs(const QImage& image, const QRect& area) {
    int differing = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2)
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (p != image.pixel(x + 1, y)) ++differing;
            if (p != image.pixel(x, y + 1)) ++differing;
        }
    return differing;
}

// Guards the keyboard picture on a screen of two device pixels a point: the keys' caps, lights
// and legends are drawn at the screen's resolution, not drawn at one pixel a point and
// doubled (which leaves every 2 x 2 block of a key one colour).
TEST_F(LightScriptTest, KeyboardIsDrawnAtTheScreensPixelRatio) {
    const std::string shot = Path("double.png");
    const std::string script =
        "settle\n"
        "click kb_tab\n"
        "click kb_deng_Op_tab\n"
        "select kb_deng_combo_modeSelect 3\n"
        "wait 300\n"
        "screenshot " +
        shot +
        "\n"
        "quit\n";
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    const int status = Run(script, {"--demo-model", "0800"});
    ::unsetenv("QT_SCALE_FACTOR");
    ASSERT_EQ(status, 0) << out;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());

    emu::DemoDesk desk({}, "");
    CMainWnd layout(desk.Bus());
    ASSERT_TRUE(layout.Create());
    ui::Window& w = *layout.Window();
    w.FindControl("kb_tab_panel")->SetVisible(true);
    w.FindControl("device_pages")->SelectTab(1);
    w.Show();
    const ui::Rect window = w.FindControl("root")->Position();
    ASSERT_EQ(image.width(), 2 * window.width) << "the screenshot is at two pixels a point";
    // Four keys with a legend.
    for (const char* name : {"kb_key_30", "kb_key_31", "kb_key_6", "kb_key_50"}) {
        ui::Control* key = w.FindControl(name);
        ASSERT_NE(key, nullptr) << name;
        ASSERT_TRUE(key->Visible()) << name;
        const ui::Rect r = key->Position();
        // The middle of the key, where its legend is.
        const QRect legend(2 * (r.x + r.width / 4), 2 * (r.y + r.height / 4), r.width, r.height);
        EXPECT_GT(SplitPairs(image, legend), 8) << name << " is drawn at half the resolution and doubled";
    }
}

}  // namespace
}  // namespace tavrix::app
