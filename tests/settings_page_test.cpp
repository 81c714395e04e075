// The mouse's sensitivity edits on the real performance page of the skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/device_channel.h"
#include "emulator/virtual_hid_bus.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_toolkit.h"

namespace tavrix {
namespace {

using ui::qt::QtToolkit;

class SettingsPageTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ResetDeviceData();
        window = QtToolkit::Instance().CreateWindow("Devar_DPI.xml", nullptr);
        ASSERT_TRUE(window);
        hooks.saveProfile = [this](DeviceKind kind, ProfileClass c) {
            if (kind == DeviceKind::Mouse) saves.push_back(c);
        };
        hooks.refreshLightPage = [this](DeviceKind kind) { lightPages.push_back(kind); };
    }
    void TearDown() override { ResetDeviceData(); }

    ui::Control& Find(const std::string& name) {
        // A missing control fails the test and falls back to the page, which ignores the calls.
        ui::Control* c = window->FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        return c ? *c : *window->FindControl("ms_dpi_page");
    }

    static void SetMouseInfo(int highest, int base) {
        Devar().deviceInfo[kInfoHighestStep] = static_cast<uint8_t>(highest);
        Devar().deviceInfo[kInfoSensitivityBase] = static_cast<uint8_t>(base & 0xFF);
        Devar().deviceInfo[kInfoSensitivityBase + 1] = static_cast<uint8_t>(base >> 8);
    }

    DeviceChannel channel{std::make_shared<emu::VirtualHidBus>()};
    std::unique_ptr<ui::Window> window;
    SettingsHooks hooks;
    std::vector<ProfileClass> saves;
    std::vector<DeviceKind> lightPages;
};

// Guards the page fill: each stage's slider range and step, its DPI text and its colour,
// with the range following information byte 12 down to 0..0.
TEST_F(SettingsPageTest, ShowFillsStages) {
    const int steps[6] = {0, 10, 48, 49, 60, 79};
    const struct { int highest, base; } cases[] = {{79, 100}, {0, 200}, {79, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highest);
        SetMouseInfo(c.highest, c.base);
        for (size_t k = 0; k < 6; ++k) {
            Devar().current[kDevarStageStep[k]] = static_cast<uint8_t>(steps[k]);
            Devar().current[kDevarStageColour + 3 * k] = static_cast<uint8_t>(0x10 * k);
            Devar().current[kDevarStageColour + 3 * k + 1] = static_cast<uint8_t>(0x80 + k);
            Devar().current[kDevarStageColour + 3 * k + 2] = static_cast<uint8_t>(0xF0 - k);
        }
        lightPages.clear();
        ShowDevarSettings(channel, window.get(), hooks);
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(k);
            const auto n = static_cast<uint8_t>(k - 1);
            ui::Control& slider = Find("DPI_slider_" + std::to_string(k));
            EXPECT_EQ(slider.Minimum(), 0);
            EXPECT_EQ(slider.Maximum(), c.highest);
            EXPECT_EQ(slider.Value(), std::min(steps[k - 1], c.highest));
            EXPECT_EQ(Find("DPI_label_" + std::to_string(k)).Text(),
                      std::to_string(SensitivityValue(steps[k - 1], c.base)));
            EXPECT_EQ(Find("DPI_btn_" + std::to_string(k)).BkColor(),
                      ArgbFromRgb(static_cast<uint8_t>(0x10 * n), static_cast<uint8_t>(0x80 + n),
                                  static_cast<uint8_t>(0xF0 - n)));
        }
        EXPECT_EQ(lightPages, std::vector<DeviceKind>{DeviceKind::Mouse});
    }
}

// Guards the stage edit: the step lands in its own byte (19 and 22 are skipped), the label
// shows its DPI, the record is marked for sending and both profiles are saved.
TEST_F(SettingsPageTest, StageEditStoresStep) {
    SetMouseInfo(79, 100);
    const struct {
        int stage;
        size_t byte;
    } cases[] = {{1, 15}, {2, 16}, {3, 17}, {4, 18}, {5, 20}, {6, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        Devar().current.fill(0);
        Devar().lightDirty = false;
        saves.clear();
        SetDpiStage(channel, window.get(), hooks, c.stage, 50);
        for (size_t i = 0; i < kDevarRecordSize; ++i) EXPECT_EQ(Devar().current[i], i == c.byte ? 50 : 0) << i;
        EXPECT_TRUE(Devar().lightDirty);
        EXPECT_EQ(Find("DPI_label_" + std::to_string(c.stage)).Text(), "5300");
        EXPECT_EQ(saves, (std::vector{ProfileClass::Light, ProfileClass::Device}));
    }
    Devar().lightDirty = false;
    Devar().current.fill(0);
    for (int stage : {0, 7}) SetDpiStage(channel, window.get(), hooks, stage, 50);
    EXPECT_FALSE(Devar().lightDirty);
    EXPECT_TRUE(std::all_of(Devar().current.begin(), Devar().current.end(), [](uint8_t b) { return b == 0; }));
}

// Guards the colour edit: the dialog opens on the button's colour; OK stores R, G, B of the
// chosen colour, cancel changes nothing.
TEST_F(SettingsPageTest, StageColourFromDialog) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Devar().current.fill(0);
        Devar().lightDirty = false;
        saves.clear();
        ui::Control& button = Find("DPI_btn_3");
        button.SetBkColor(0xFF102030);
        ui::Argb offered = 0;
        hooks.pickColour = [&](ui::Argb current, ui::Argb& chosen) {
            offered = current;
            chosen = 0xFFA1B2C3;
            return ok;
        };
        SetDpiColour(channel, window.get(), hooks, 3);
        EXPECT_EQ(offered, 0xFF102030u);
        EXPECT_EQ(button.BkColor(), ok ? 0xFFA1B2C3u : 0xFF102030u);
        const std::vector<uint8_t> rgb(Devar().current.begin() + 29, Devar().current.begin() + 32);
        EXPECT_EQ(rgb, ok ? (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}) : std::vector<uint8_t>(3, 0));
        EXPECT_EQ(Devar().lightDirty, ok);
        EXPECT_EQ(saves, ok ? std::vector{ProfileClass::Device} : std::vector<ProfileClass>{});
    }
}

}  // namespace
}  // namespace tavrix
