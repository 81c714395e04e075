// Keyboard key tables and keyboard models: the main window on the emulated desk, a first start
// and replugs with every keyboard model of the device table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QComboBox>

#include "app/main_wnd.h"
#include "device/device_ids.h"
#include "device/protocol.h"
#include "emulator/demo_desk.h"
#include "keys/catalogue.h"
#include "platform/ini_file.h"
#include "platform/pointer_settings.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "settings/device_data.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using Bytes = std::vector<uint8_t>;

const DeviceModel& KeyboardModel(uint16_t productId) {
    const DeviceModel* model = FindKeyboardModel(productId);
    EXPECT_NE(model, nullptr) << std::hex << productId;
    return model ? *model : PrimaryModel(DeviceKind::Keyboard);
}

// The key table a keyboard holds in slot 0 and its factory table, its key count of bytes each.
Bytes SlotZero(const emu::EmulatedDevice& keyboard) {
    const emu::DeviceMemory m = keyboard.Memory();
    return Bytes(m.keyArea.begin(), m.keyArea.begin() + static_cast<std::ptrdiff_t>(m.defaultKeys.size()));
}
Bytes FactoryKeys(const emu::EmulatedDevice& keyboard) { return keyboard.Memory().defaultKeys; }

// A 512-byte key table as a profile holds it: the table, then zeros.
Bytes HostTable(const Bytes& table) {
    Bytes host(kKeyTableBytes, 0);
    std::copy_n(table.begin(), std::min(table.size(), host.size()), host.begin());
    return host;
}

template <class Param>
class KeyboardModelsTest : public testing::GuiTestBase, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ::setenv("TAVRIX_INSTALL_DIR", TAVRIX_TEST_INSTALL_DIR, 1);
        SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>());
        ResetDeviceData();
    }
    void TearDown() override {
        if (main) main->Shutdown();
        main.reset();
        spare.reset();
        desk.reset();
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        ::unsetenv("TAVRIX_INSTALL_DIR");
        ResetDeviceData();
    }

    // The desk with this keyboard model and the other devices, the window on it, the
    // keyboard's arrival over (its light record written).
    void StartWith(uint16_t keyboardProduct) {
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{keyboardProduct}, "");
        ASSERT_EQ(desk->Find(DeviceKind::Keyboard)->Model().productId, keyboardProduct);
        desk->PlugAll();
        main = std::make_unique<CMainWnd>(desk->Bus());
        main->UseDeviceWorkers();
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(ArrivalOver(*desk->Find(DeviceKind::Keyboard)));
    }
    // Waits until the keyboard has received its light record at address 0, which the arrival
    // sends after any key table, and the window's ticks have passed.
    bool ArrivalOver(emu::EmulatedDevice& keyboard) {
        const bool arrived = WaitFor([&] { return RecordWrites(keyboard) > 0; }, 8000);
        return arrived && LetTicksPass(3);
    }
    bool LetTicksPass(int ticks) {
        auto* window = dynamic_cast<ui::qt::QtWindow*>(main->Window());
        const int until = window->TimerTicks(CMainWnd::kTimerRepaint) + ticks;
        return WaitFor([&] { return window->TimerTicks(CMainWnd::kTimerRepaint) >= until && !main->SendPending(); },
                       ticks * 1500 + 4000);
    }
    static int RecordWrites(const emu::EmulatedDevice& keyboard) {
        int n = 0;
        for (const auto& r : keyboard.Log())
            if (r.frame[3] == kCmdWriteSettings && r.frame[4] == kFrameDataSize && (r.frame[5] | r.frame[6] << 8) == 0)
                ++n;
        return n;
    }
    static int KeyTableWrites(const emu::EmulatedDevice& keyboard) {
        const auto log = keyboard.Log();
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [](const auto& r) { return r.frame[3] == kCmdWriteKeyTable; }));
    }
    // Takes the keyboard off the bus and waits until the window has seen it go.
    void Unplug(emu::EmulatedDevice& keyboard) {
        keyboard.Unplug();
        ASSERT_TRUE(WaitFor([&] { return !main->Channel(DeviceKind::Keyboard).IsConnected(); }, 5000));
    }
    // Puts a keyboard on the bus, its log cleared, and waits for its arrival.
    void Plug(emu::EmulatedDevice& keyboard) {
        keyboard.ClearLog();
        keyboard.Plug();
        ASSERT_TRUE(ArrivalOver(keyboard));
    }
    // A user's pick of entry `index` in a combo: the selection, then the pick.
    void Pick(const char* combo, int index) {
        auto* control = dynamic_cast<ui::qt::ControlBase*>(main->Window()->FindControl(combo));
        auto* box = control ? dynamic_cast<QComboBox*>(control->Widget()) : nullptr;
        ASSERT_NE(box, nullptr) << combo;
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        // What the pick sends goes through the keyboard's scheduler.
        EXPECT_TRUE(WaitFor([&] { return !main->DeviceWorkPending(); }, 8000));
    }
    static Bytes BlobKeys(const ProfileSet& set, int k) {
        Bytes p(set.payloadBytes, 0);
        EXPECT_EQ(ReadProfileBlob(ProfileBlobPath(set, k), p.data(), p.size()), kBlobRead);
        return Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(kKeyTableBytes));
    }
    // The keyboard device profile "mine" (entry 0, selected) holding `keys`, with `model` as
    // the model its key table was made for (0: none stored, as older versions wrote it).
    static void SaveKeyboardProfile(const Bytes& keys, const KeyTableModel& model) {
        ASSERT_TRUE(EditProfileIndex(DeviceKind::Keyboard, [&](IniFile& ini) {
            ini.SetString(kKeyboardDeviceSet.countSection, "count", "1");
            ini.SetString(kKeyboardDeviceSet.nameSection, "0", "mine");
            ini.SetString(kKeyboardDeviceSet.selectSection, "select", "0");
            return SetProfileKeyModel(ini, kKeyboardDeviceSet, 0, model);
        }));
        Bytes payload(kKeyboardDevicePayload, 0);
        std::copy(keys.begin(), keys.end(), payload.begin());
        ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kKeyboardDeviceSet, 0), payload.data(), payload.size(),
                                     kKeyboardDeviceSet.kindCode));
    }

    std::unique_ptr<emu::DemoDesk> desk;
    std::unique_ptr<emu::EmulatedDevice> spare;  // a keyboard of another model on the same bus
    std::unique_ptr<CMainWnd> main;
};

struct FirstStart {
    const char* name;
    uint16_t product;
    bool olderFiles;  // profile1 made by an older version from the RGB default, no model stored
};
void PrintTo(const FirstStart& c, std::ostream* os) { *os << c.name; }
using FirstStartTest = KeyboardModelsTest<FirstStart>;

// Guards the first start on a keyboard the defaults were not made for: the profile made
// before any keyboard was seen (from the RGB keyboard's 87-key default, or by an older version
// without its model) must give the attached keyboard its own factory table, never remap its
// keypad and modifiers; the profiles then hold that table, so a later apply sends it again.
TEST_P(FirstStartTest, LeavesTheKeyboardItsFactoryKeys) {
    const FirstStart& c = GetParam();
    if (c.olderFiles) {
        const KeyTableBytes rgbDefault = FactoryKeyboardKeyTable(*KeyboardModelLit(KeyboardLighting::Rgb));
        SaveKeyboardProfile(Bytes(rgbDefault.begin(), rgbDefault.end()), KeyTableModel{});
    }
    StartWith(c.product);
    emu::EmulatedDevice& keyboard = *desk->Find(DeviceKind::Keyboard);
    EXPECT_EQ(SlotZero(keyboard), FactoryKeys(keyboard));
    EXPECT_EQ(BlobKeys(kKeyboardDeviceSet, 0), HostTable(FactoryKeys(keyboard)));
    EXPECT_EQ(ReadProfileKeyModel(kKeyboardDeviceSet, 0), (KeyTableModel{c.product, true}));
    // The key profile shown beside it, picked: the keyboard's own table goes out.
    keyboard.ClearLog();
    Pick("kb_key_profile_combo", 0);
    EXPECT_GT(KeyTableWrites(keyboard), 0);
    EXPECT_EQ(SlotZero(keyboard), FactoryKeys(keyboard));
    if (!c.olderFiles) {
        EXPECT_EQ(BlobKeys(kKeyboardKeysSet, 0), HostTable(FactoryKeys(keyboard)));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKeyboard, FirstStartTest,
                         ::testing::Values(FirstStart{"k6556", 0x6556, false}, FirstStart{"k0800", 0x0800, false},
                                           FirstStart{"k7200", 0x7200, false},
                                           FirstStart{"k6556OlderFiles", 0x6556, true},
                                           FirstStart{"k7200OlderFiles", 0x7200, true}),
                         [](const auto& param) { return std::string(param.param.name); });

struct Replacement {
    const char* name;
    uint16_t first, second;
};
void PrintTo(const Replacement& c, std::ostream* os) { *os << c.name; }
using ReplacementTest = KeyboardModelsTest<Replacement>;

// Guards the replacement of one keyboard model by another: an untouched default profile gives
// each its own factory table; a table the user made for one model is never sent to the other
// (which keeps its own keys, and the file keeps the user's table), and the first model gets
// that table back when it returns.
TEST_P(ReplacementTest, KeepsEachKeyboardsOwnKeys) {
    const Replacement& c = GetParam();
    StartWith(c.first);
    emu::EmulatedDevice& a = *desk->Find(DeviceKind::Keyboard);
    spare = std::make_unique<emu::EmulatedDevice>(desk->Bus(), KeyboardModel(c.second));
    emu::EmulatedDevice& b = *spare;

    // The untouched default: each keyboard gets its own factory table.
    Unplug(a);
    Plug(b);
    EXPECT_EQ(SlotZero(b), FactoryKeys(b));
    Unplug(b);
    Plug(a);
    EXPECT_EQ(SlotZero(a), FactoryKeys(a));

    // The user's table for the first model, and keys of the second's own in its memory.
    Unplug(a);
    Bytes mine = FactoryKeys(a);
    mine[2] = 0x29;  // the first key sends Esc
    SaveKeyboardProfile(HostTable(mine), KeyTableModel{c.first, false});
    emu::DeviceMemory own = b.Memory();
    own.keyArea[2] = 0x2C;  // the second keyboard's first key sends Space
    b.SetMemory(own);
    const Bytes bOwn = SlotZero(b);
    Plug(b);
    EXPECT_EQ(KeyTableWrites(b), 0);
    EXPECT_EQ(SlotZero(b), bOwn);
    EXPECT_EQ(BlobKeys(kKeyboardDeviceSet, 0), HostTable(mine));
    Unplug(b);
    Plug(a);
    EXPECT_EQ(SlotZero(a), mine);
}

INSTANTIATE_TEST_SUITE_P(ModelPairs, ReplacementTest,
                         ::testing::Values(Replacement{"k6556ThenK0800", 0x6556, 0x0800},
                                           Replacement{"k0800ThenK7200", 0x0800, 0x7200},
                                           Replacement{"k7200ThenK6556", 0x7200, 0x6556}),
                         [](const auto& param) { return std::string(param.param.name); });

// Guards the key-model values of the index: what is written reads back, and a damaged value
// reads as not known instead of as some model.
TEST(ProfileKeyModelTest, ValuesReadBackAndDamageReadsUnknown) {
    const struct {
        const char* value;
        KeyTableModel read;
    } cases[] = {
        {"6556", {0x6556, false}},
        {"0800:default", {0x0800, true}},
        {"7200:DEFAULT", {}},
        {"", {}},
        {":default", {}},
        {"12345", {}},
        {"zz", {}},
        {"0", {}},
        {"-1", {}},
        {"0x6556", {}},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.SetString(kKeyboardKeysSet.keyModelSection, "3", c.value);
        EXPECT_EQ(ProfileKeyModel(ini, kKeyboardKeysSet, 3), c.read) << '"' << c.value << '"';
    }
    for (const KeyTableModel model : {KeyTableModel{0x6556, true}, KeyTableModel{0x0800, false}}) {
        IniFile ini;
        ASSERT_TRUE(SetProfileKeyModel(ini, kKeyboardDeviceSet, 1, model));
        EXPECT_EQ(ProfileKeyModel(ini, kKeyboardDeviceSet, 1), model);
        ASSERT_TRUE(SetProfileKeyModel(ini, kKeyboardDeviceSet, 1, KeyTableModel{}));
        EXPECT_EQ(ProfileKeyModel(ini, kKeyboardDeviceSet, 1), KeyTableModel{});
    }
    IniFile ini;
    EXPECT_FALSE(SetProfileKeyModel(ini, kMouseKeysSet, 0, KeyTableModel{0x6556, true}));
}

}  // namespace
}  // namespace tavrix::app
