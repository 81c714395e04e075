// The profile operations through the main window on the real skin: start-up lists, saves,
// selection reaching the emulated mouse, and the mouse profile list's commands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "device/protocol.h"
#include "emulator/demo_desk.h"
#include "platform/ini_file.h"
#include "platform/pointer_settings.h"
#include "platform/variant.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_transfer.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/pointer.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_dac_override.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using ui::qt::QtToolkit;

class ProfileOpsTest : public testing::GuiTestBase {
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
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        ::unsetenv("TAVRIX_INSTALL_DIR");
    }

    // The main window, shown and past "windowinit" (the mouse list then has its entries).
    void Start(std::shared_ptr<HidBackend> backend = nullptr) {
        main = std::make_unique<CMainWnd>(std::move(backend));
        if (desk) main->UseDeviceWorkers();
        if (foreground) main->SetForegroundProcess(foreground);
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(WaitFor([&] { return List("config_list")->ItemCount() > 0; }, 5000));
    }
    ui::Control* List(const char* name) { return main->Window()->FindControl(name); }
    // Lets the window's periodic timer go off `ticks` more times and the record sender come
    // to rest: what the program was going to send and save has happened then. A send round
    // may wait for a device that does not answer (four attempts, 1.2 s, per device).
    bool LetTicksPass(int ticks) {
        auto* window = dynamic_cast<ui::qt::QtWindow*>(main->Window());
        const int until = window->TimerTicks(CMainWnd::kTimerRepaint) + ticks;
        return WaitFor([&] { return window->TimerTicks(CMainWnd::kTimerRepaint) >= until && !main->SendPending(); },
                       ticks * 1500 + 4000);
    }
    // A click, and the device work it asked for done (the devices' schedulers run it).
    void Click(const char* name) {
        main->Window()->Raise(ui::Notification{ui::kEventClick, List(name), name, 0, 0});
        EXPECT_TRUE(DeviceWorkDone());
    }
    bool DeviceWorkDone() {
        return WaitFor([&] { return !main->DeviceWorkPending(); }, 8000);
    }
    std::vector<std::string> Entries(const char* name) {
        std::vector<std::string> out;
        for (int i = 0; i < List(name)->ItemCount(); ++i) out.push_back(List(name)->ItemUserData(i));
        return out;
    }
    // Runs act; a message box it opens is closed (whileOpen runs just before). Whether the
    // box showed the text of `key`.
    static bool ShowsMessage(const char* key, const std::function<void()>& act,
                             const std::function<void()>& whileOpen = {}) {
        bool shown = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (ui::Window* box = OpenMessageBox()) {
                shown = shown || MessageShown(key);
                if (whileOpen) whileOpen();
                box->Close(0);
            }
        });
        answer.start(20);
        act();
        return shown;
    }
    // The emulated desk with every device plugged, the window on it, the mouse's first read done.
    void StartOnDesk() {
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        desk->PlugAll();
        Start(desk->Bus());
        ASSERT_TRUE(WaitFor([&] { return !Frames(kCmdEndTransfer).empty() && !main->DeviceWorkPending(); }, 8000));
    }
    std::vector<emu::Frame> Frames(uint8_t command) {
        std::vector<emu::Frame> out;
        for (const auto& r : desk->Find(DeviceKind::Mouse)->Log())
            if (r.frame[3] == command) out.push_back(r.frame);
        return out;
    }
    static std::vector<uint8_t> Payload(const ProfileSet& set, const std::string& name) {
        std::vector<uint8_t> p(set.payloadBytes, 0);
        EXPECT_EQ(ReadProfileBlob(ProfileBlobPath(set, name), p.data(), p.size()), kBlobRead) << name;
        return p;
    }

    std::unique_ptr<emu::DemoDesk> desk;
    std::unique_ptr<CMainWnd> main;
    std::shared_ptr<FixedForegroundProcess> foreground;  // set before Start: the program in front
};

// Guards the payload tables: each part of the device data sits at its byte of the set's
// payload, and taking the payload back restores it.
TEST_F(ProfileOpsTest, PayloadLayoutPerSet) {
    const struct {
        const char* what;
        const ProfileSet* set;
        uint8_t* field;
        size_t offset;
    } cases[] = {
        {"mouse device keys", &kMouseDeviceSet, &Devar().keyTableSet[0][5], 5},
        {"mouse device record", &kMouseDeviceSet, &Devar().current[16], kKeyTableBytes + 16},
        {"mouse light record", &kMouseLightSet, &Devar().current[16], 16},
        {"mouse keys", &kMouseKeysSet, &Devar().keyTableSet[0][7], 7},
        {"keyboard device keys", &kKeyboardDeviceSet, &Keyboard().keyTableSet[0][9], 9},
        {"keyboard device record", &kKeyboardDeviceSet, &Keyboard().current[3], kKeyTableBytes + 3},
        {"keyboard device sync", &kKeyboardDeviceSet, &Keyboard().sync[2], 578},
        {"keyboard device colours", &kKeyboardDeviceSet, &Keyboard().customColours[0][1], 581},
        {"keyboard light record", &kKeyboardLightSet, &Keyboard().current[3], 3},
        {"keyboard light sync", &kKeyboardLightSet, &Keyboard().sync[2], 66},
        {"keyboard light colours", &kKeyboardLightSet, &Keyboard().customColours[0][1], 69},
        {"keyboard keys", &kKeyboardKeysSet, &Keyboard().keyTableSet[0][11], 11},
        {"mousepad record", &kMousepadLightSet, &Mousepad().current[4], 4},
    };
    for (const auto& c : cases) {
        *c.field = 0x5A;
        std::vector<uint8_t> p = ComposeProfilePayload(*c.set);
        ASSERT_EQ(p.size(), c.set->payloadBytes) << c.what;
        EXPECT_EQ(p[c.offset], 0x5A) << c.what;
        *c.field = 0;
        p[c.offset] = 0xA5;
        TakeProfilePayload(*c.set, p.data(), p.size());
        EXPECT_EQ(*c.field, 0xA5) << c.what;
        *c.field = 0;
    }
    // The mouse device profile keeps the pointer speed and wheel lines at 553 and 554.
    PointerSpeed() = 7;
    WheelLines() = 9;
    const std::vector<uint8_t> p = ComposeProfilePayload(kMouseDeviceSet);
    EXPECT_EQ(p[553], 7);
    EXPECT_EQ(p[554], 9);
    PointerSpeed() = 0;
    WheelLines() = 0;
}

// Guards the start-up step: every prepared set lists "profile1", selected, with its blob and
// index keys; the mouse light and key sets stay without profiles.
TEST_F(ProfileOpsTest, FirstStartCreatesProfile1) {
    Start();
    for (const ProfileSet* set :
         {&kKeyboardDeviceSet, &kKeyboardLightSet, &kKeyboardKeysSet, &kMouseDeviceSet, &kMousepadLightSet}) {
        ui::Control* list = List(set->listControl);
        ASSERT_NE(list, nullptr) << set->listControl;
        EXPECT_EQ(Entries(set->listControl), std::vector<std::string>{"profile1"}) << set->listControl;
        EXPECT_EQ(list->SelectedIndex(), 0) << set->listControl;
        EXPECT_TRUE(std::filesystem::exists(ProfileBlobPath(*set, "profile1"))) << set->listControl;
        EXPECT_EQ(ReadProfileCount(*set), 1) << set->listControl;
    }
    EXPECT_EQ(ReadProfileCount(kMouseLightSet), 0);
    EXPECT_EQ(ReadProfileCount(kMouseKeysSet), 0);
}

// Guards the save path: a DPI stage change lands in the selected profile's blob at
// settings-record offset 512 + the stage's byte.
TEST_F(ProfileOpsTest, DpiStageChangeIsSavedIntoSelectedBlob) {
    Start();
    for (int stage = 1; stage <= 6; ++stage) {
        const std::string name = "DPI_slider_" + std::to_string(stage);
        ui::Control* slider = List(name.c_str());
        ASSERT_NE(slider, nullptr) << name;
        slider->SetRange(0, 79);
        const int step = 20 + stage;
        slider->SetValue(step);
        main->Window()->Raise(ui::Notification{ui::kEventValueChanged, slider, name, step, 0});
        const std::vector<uint8_t> p = Payload(kMouseDeviceSet, "profile1");
        EXPECT_EQ(p[kKeyTableBytes + kDevarStageStep[stage - 1]], step) << name;
    }
}

// Guards the hooks of the main window: the report rate and the pointer slider reach the
// selected profile's side file, and the pointer speed its blob.
TEST_F(ProfileOpsTest, HooksReachSideFileAndBlob) {
    Start();
    struct Case {
        const char* control;
        int value;
        std::function<int()> stored;
    };
    std::vector<Case> cases = {{kPointerSpeedSlider, 7, [] { return ButtonNameFile("profile1").MouseSpeed(); }}};
    // The reduced variant has rate buttons instead of the slider: they keep the rate code.
    if (kReducedVariant) {
        Click("rate_slider2");
        EXPECT_EQ(ButtonNameFile("profile1").UsbRate(), 1);
    } else {
        cases.push_back({"USB_rate_slider", 2, [] { return ButtonNameFile("profile1").UsbRate(); }});
    }
    for (const auto& c : cases) {
        ui::Control* slider = List(c.control);
        ASSERT_NE(slider, nullptr) << c.control;
        slider->SetValue(c.value);
        main->Window()->Raise(ui::Notification{ui::kEventValueChanged, slider, c.control, c.value, 0});
        EXPECT_EQ(c.stored(), c.value) << c.control;
    }
    EXPECT_EQ(Payload(kMouseDeviceSet, "profile1")[kKeyTableBytes + kDevarPointerSpeed], 14);
}

// Guards the selection: choosing another mouse profile writes its 41-byte record at 0 and
// its key table (slot 0) to the mouse.
TEST_F(ProfileOpsTest, SelectingAProfileWritesItToTheMouse) {
    StartOnDesk();
    emu::EmulatedDevice* mouse = desk->Find(DeviceKind::Mouse);
    auto frames = [&](uint8_t command) { return Frames(command); };
    Click("config_copy_btn");
    ASSERT_EQ(Entries("config_list"), (std::vector<std::string>{"profile1", "profile1_copy"}));
    std::vector<uint8_t> pattern(kMouseDevicePayload);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    pattern[kKeyTableBytes] = 0;  // active slot
    ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, "profile1_copy"), pattern.data(), pattern.size(),
                                 kBlobKindMouse));
    mouse->ClearLog();
    List("config_list")->SelectItem(1);
    ASSERT_TRUE(WaitFor([&] { return !frames(kCmdWriteKeyTable).empty(); }, 3000));
    bool recordSeen = false;
    for (const emu::Frame& f : frames(kCmdWriteSettings))
        if (f[4] == kDevarRecordSize && (f[5] | f[6] << 8) == 0) {
            recordSeen = true;
            EXPECT_TRUE(std::equal(f.begin() + 8, f.begin() + 8 + kDevarRecordSize, pattern.begin() + kKeyTableBytes));
        }
    EXPECT_TRUE(recordSeen);
    std::vector<uint8_t> sent;
    for (const emu::Frame& f : frames(kCmdWriteKeyTable)) sent.insert(sent.end(), f.begin() + 8, f.begin() + 8 + f[4]);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), pattern.begin()));
    EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
}

// Guards the routing of the profile controls: names compare without regard to case, as
// every control name of the skin does.
TEST_F(ProfileOpsTest, ProfileRoutingIgnoresCase) {
    Start();
    Click("CONFIG_COPY_BTN");
    EXPECT_EQ(Entries("config_list"), (std::vector<std::string>{"profile1", "profile1_copy"}));
    Click("Config_Btn");
    EXPECT_TRUE(List("config_display")->Visible());
    Click("CONFIG_close_btn");
    EXPECT_FALSE(List("config_display")->Visible());
}

// Guards the saves against data the program never had: a part not known yet (nothing loaded
// nor read) keeps the blob's bytes; a blob that cannot give them (missing, damaged) is left
// as it is rather than filled with zeros.
TEST_F(ProfileOpsTest, SaveKeepsWhatTheProgramDoesNotKnow) {
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Keyboard, [](IniFile& ini) {
        ini.SetString("PROFILEDEVICECOUNT", "count", "1");
        ini.SetString("PROFILEDEVICENAME", "0", "mine");
        return true;
    }));
    const std::string path = ProfileBlobPath(kKeyboardDeviceSet, "mine");
    std::vector<uint8_t> stored(kKeyboardDevicePayload);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i % 241 + 3);
    const struct {
        const char* name;
        const char* file;  // "blob", "damaged" or "missing"
        bool keysKnown;
        int result;
    } cases[] = {
        {"keys known, the rest from the blob", "blob", true, 1},
        {"nothing known, blob kept", "blob", false, 1},
        {"damaged blob kept", "damaged", true, 0},
        {"missing blob not made of zeros", "missing", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDeviceData();
        std::filesystem::remove(path);
        if (std::string(c.file) == "blob") {
            ASSERT_TRUE(WriteProfileBlob(path, stored.data(), stored.size(), kBlobKindKeyboard));
        } else if (std::string(c.file) == "damaged") {
            std::ofstream(path, std::ios::binary) << "not a profile";
        }
        Keyboard().keyTableSet[0].fill(0xEE);
        Keyboard().keysKnown = c.keysKnown;
        EXPECT_EQ(SaveCurrentProfile(kKeyboardDeviceSet), c.result);
        if (std::string(c.file) == "missing") {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else if (std::string(c.file) == "damaged") {
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                      "not a profile");
        } else {
            std::vector<uint8_t> expected = stored;
            if (c.keysKnown) std::fill_n(expected.begin(), kKeyTableBytes, 0xEE);
            EXPECT_EQ(Payload(kKeyboardDeviceSet, "mine"), expected);
        }
    }
}

// Profiles a user saved in an earlier run: each prepared set lists "alpha" and "beta" with
// "beta" remembered, every blob a distinct pattern the devices can hold (light records name
// slot 0 and hold light values their pages offer, the mousepad record's unused bytes are zero
// as the mousepad gives them back).
class SavedProfilesTest : public ProfileOpsTest {
protected:
    static std::vector<uint8_t> PatternFor(const ProfileSet& set, int k) {
        std::vector<uint8_t> p(set.payloadBytes);
        const size_t seed = static_cast<size_t>(&set - kProfileSets) * 31 + static_cast<size_t>(k) * 7 + 1;
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 13 + seed * 29) % 251 + 1);
        const size_t record = set.profileClass == ProfileClass::Light || set.kind == DeviceKind::Mousepad
                                  ? 0
                                  : kKeyTableBytes;
        if (set.profileClass != ProfileClass::Keys) {
            p[record] = 0;
            // Mode, brightness and speed 0..4, direction and colourful 0 or 1.
            for (size_t f = 1; f <= 5; ++f) p[record + f] = static_cast<uint8_t>(p[record + f] % (f <= 3 ? 5 : 2));
        }
        if (set.kind == DeviceKind::Mousepad) std::fill(p.begin() + kLightRecordSize, p.begin() + 56, 0);
        return p;
    }
    // Every device plugged and the window on them, until each device's full read is over: the
    // mouse's and the keyboard's end their transfer, the mousepad's asks its active slot last.
    void StartWithEveryFullRead() {
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        desk->PlugAll();
        Start(desk->Bus());
        ASSERT_TRUE(WaitFor(
            [&] {
                return !FramesOf(DeviceKind::Mouse, kCmdEndTransfer).empty() &&
                       !FramesOf(DeviceKind::Keyboard, kCmdEndTransfer).empty() &&
                       !FramesOf(DeviceKind::Mousepad, kCmdEndTransfer).empty() && !main->DeviceWorkPending();
            },
            8000));
    }
    void SaveBeforeStart() {
        for (const ProfileSet* set :
             {&kMouseDeviceSet, &kKeyboardDeviceSet, &kKeyboardLightSet, &kKeyboardKeysSet, &kMousepadLightSet}) {
            ASSERT_TRUE(EditProfileIndex(set->kind, [&](IniFile& ini) {
                ini.SetString(set->countSection, "count", "2");
                ini.SetString(set->nameSection, "0", "alpha");
                ini.SetString(set->nameSection, "1", "beta");
                ini.SetString(set->selectSection, "select", "1");
                return true;
            }));
            for (int k = 0; k < 2; ++k) {
                const std::vector<uint8_t> p = PatternFor(*set, k);
                ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(*set, k), p.data(), p.size(), set->kindCode));
                files[ProfileBlobPath(*set, k)] = ReadBytes(ProfileBlobPath(*set, k));
            }
        }
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<emu::Frame> FramesOf(DeviceKind kind, uint8_t command) {
        std::vector<emu::Frame> out;
        for (const auto& r : desk->Find(kind)->Log())
            if (r.frame[3] == command) out.push_back(r.frame);
        return out;
    }
    // The data of the key-table writes (the program writes slot 0 only), in order.
    std::vector<uint8_t> KeyTableSent(DeviceKind kind) {
        std::vector<uint8_t> sent;
        for (const emu::Frame& f : FramesOf(kind, kCmdWriteKeyTable))
            sent.insert(sent.end(), f.begin() + 8, f.begin() + 8 + f[4]);
        return sent;
    }
    // The last record write at address 0 (56 bytes), empty when none.
    std::vector<uint8_t> LastRecordSent(DeviceKind kind) {
        std::vector<uint8_t> record;
        for (const emu::Frame& f : FramesOf(kind, kCmdWriteSettings))
            if (f[4] == kFrameDataSize && (f[5] | f[6] << 8) == 0) record.assign(f.begin() + 8, f.begin() + 8 + 56);
        return record;
    }
    // A user's pick in a combo: the selection (raised when it changes), then the pick.
    void Pick(const char* combo, int index) {
        auto* box = dynamic_cast<QComboBox*>(dynamic_cast<ui::qt::ControlBase*>(List(combo))->Widget());
        ASSERT_NE(box, nullptr) << combo;
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        EXPECT_TRUE(DeviceWorkDone());
    }
    void ExpectFilesAsSaved(const std::set<std::string>& except = {}) {
        for (const auto& [path, bytes] : files)
            if (!except.count(path)) {
                EXPECT_TRUE(ReadBytes(path) == bytes) << path << " changed";
            }
    }

    std::map<std::string, std::string> files;  // every saved blob as it was written
};

// Guards the arrival of every device with profiles saved earlier: the keyboard gets the saved
// key table (command 9, slot 0) and light record, the mousepad its light record, and the
// full reads that follow leave every file as it was; the mouse device blob takes the
// desktop's pointer speed and wheel lines.
TEST_F(SavedProfilesTest, SavedProfilesReachTheDevicesAndStayAsSaved) {
    SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>(14, 400, 6));
    SaveBeforeStart();
    ASSERT_NO_FATAL_FAILURE(StartWithEveryFullRead());
    ASSERT_TRUE(LetTicksPass(3));

    const std::vector<uint8_t> kbDevice = PatternFor(kKeyboardDeviceSet, 1);
    const size_t keyBytes = main->Channel(DeviceKind::Keyboard).DataSize();
    ASSERT_GT(keyBytes, 0u);
    const std::vector<uint8_t> keys = KeyTableSent(DeviceKind::Keyboard);
    ASSERT_EQ(keys.size(), keyBytes);
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), kbDevice.begin()));
    const auto kbMemory = desk->Find(DeviceKind::Keyboard)->Memory();
    EXPECT_TRUE(std::equal(kbDevice.begin() + kKeyTableBytes + 1, kbDevice.begin() + kKeyTableBytes + kLightRecordSize,
                           kbMemory.slots[0].begin() + 1));
    const std::vector<uint8_t> mpLight = PatternFor(kMousepadLightSet, 1);
    const auto mpMemory = desk->Find(DeviceKind::Mousepad)->Memory();
    EXPECT_EQ(mpMemory.activeSlot, 0);
    EXPECT_TRUE(std::equal(mpLight.begin() + 1, mpLight.begin() + kLightRecordSize, mpMemory.slots[0].begin() + 1));
    EXPECT_EQ(List("kb_device_profile_combo")->SelectedIndex(), 1);
    EXPECT_EQ(List("mp_deng_profile_combo")->SelectedIndex(), 1);

    const std::string mouseBlob = ProfileBlobPath(kMouseDeviceSet, 1);
    ExpectFilesAsSaved({mouseBlob});
    std::string expectedMouse = files[mouseBlob];
    expectedMouse[16 + kKeyTableBytes + kDevarPointerSpeed] = 14;
    expectedMouse[16 + kKeyTableBytes + kDevarWheelLines] = 6;
    EXPECT_TRUE(ReadBytes(mouseBlob) == expectedMouse);
}

// A program linked to "alpha" in every set a watcher follows, with the user's "beta"
// remembered; the devices then report changes of their own (the mouse's DPI button, the
// keyboard's and the mousepad's light keys). What they report goes to "alpha", whose data the
// program holds: "beta" stays byte for byte as it was and the stored selections stay the
// user's throughout; once another program is in front "beta" is applied again.
class LinkedProgramTest : public SavedProfilesTest {
protected:
    static constexpr const char* kGame = "/opt/games/Racer";
    static constexpr const ProfileSet* kWatched[] = {&kMouseDeviceSet, &kKeyboardDeviceSet, &kKeyboardKeysSet,
                                                     &kMousepadLightSet};

    void Run(bool startedInFront) {
        // The desktop's pointer values are the ones "beta" holds: its full read saves nothing new.
        SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>(14, 400, 6));
        SaveBeforeStart();
        std::vector<uint8_t> beta = PatternFor(kMouseDeviceSet, 1);
        beta[kKeyTableBytes + kDevarPointerSpeed] = 14;
        beta[kKeyTableBytes + kDevarWheelLines] = 6;
        const std::string betaBlob = ProfileBlobPath(kMouseDeviceSet, 1);
        ASSERT_TRUE(WriteProfileBlob(betaBlob, beta.data(), beta.size(), kMouseDeviceSet.kindCode));
        files[betaBlob] = ReadBytes(betaBlob);
        for (const ProfileSet* set : kWatched) {
            ASSERT_TRUE(WriteLinkFlag(*set, 0, "1"));
            ASSERT_TRUE(WriteLinkPath(*set, 0, kGame));
        }
        std::map<std::string, std::string> users;  // "beta"'s files
        for (const auto& [path, bytes] : files)
            if (path.find("beta") != std::string::npos) users[path] = bytes;
        const std::map<const ProfileSet*, int> selections = Selections();

        foreground = std::make_shared<FixedForegroundProcess>();
        if (startedInFront) foreground->SetProgramPath(kGame);
        ASSERT_NO_FATAL_FAILURE(StartWithEveryFullRead());
        foreground->SetProgramPath(kGame);
        ASSERT_TRUE(WaitFor([&] { return ShowsEverywhere("alpha"); }, 8000)) << "the linked profile never came";
        ASSERT_TRUE(LetTicksPass(3));
        EXPECT_EQ(Selections(), selections);

        // The devices change on their own: each notification's read is saved into "alpha".
        // The listeners hold the consumer interfaces open once they listen.
        emu::EmulatedDevice* mouse = desk->Find(DeviceKind::Mouse);
        ASSERT_TRUE(WaitFor(
            [&] {
                return mouse->Interfaces().consumer->OpenConnections() == 1 &&
                       desk->Find(DeviceKind::Keyboard)->Interfaces().consumer->OpenConnections() == 1;
            },
            5000));
        // The DPI button makes the program read the mouse in full; the light keys step the
        // mode, which it reads back and saves.
        auto reported = [&](DeviceKind kind) {
            const auto memory = desk->Find(kind)->Memory();
            return memory.slots[memory.activeSlot][kLightMode];
        };
        auto saved = [&](const ProfileSet& set) { return Payload(set, "alpha")[kKeyTableBytes + kLightMode]; };
        const uint8_t mouseMode = reported(DeviceKind::Mouse);
        const size_t readsBefore = FramesOf(DeviceKind::Mouse, kCmdEndTransfer).size();
        ASSERT_TRUE(mouse->Action("dpi"));
        ASSERT_TRUE(WaitFor(
            [&] {
                return FramesOf(DeviceKind::Mouse, kCmdEndTransfer).size() > readsBefore && !main->DeviceWorkPending();
            },
            8000));
        ASSERT_TRUE(mouse->Action("light"));
        ASSERT_TRUE(desk->Find(DeviceKind::Keyboard)->Action("light"));
        ASSERT_NE(reported(DeviceKind::Mouse), mouseMode);
        ASSERT_TRUE(WaitFor(
            [&] {
                return saved(kMouseDeviceSet) == reported(DeviceKind::Mouse) &&
                       saved(kKeyboardDeviceSet) == reported(DeviceKind::Keyboard);
            },
            8000))
            << "what the devices reported never reached the linked profile";
        ASSERT_TRUE(LetTicksPass(3));
        for (const auto& [path, bytes] : users) EXPECT_TRUE(ReadBytes(path) == bytes) << path << " changed";
        EXPECT_EQ(Selections(), selections);

        // Another program in front: the user's own profile is back, on the devices too.
        foreground->SetProgramPath("/usr/bin/editor");
        ASSERT_TRUE(WaitFor([&] { return ShowsEverywhere("beta"); }, 8000)) << "the user's profile never came back";
        ASSERT_TRUE(LetTicksPass(3));
        for (const auto& [path, bytes] : users) EXPECT_TRUE(ReadBytes(path) == bytes) << path << " changed";
        EXPECT_EQ(Selections(), selections);
        const std::vector<uint8_t> record = LastRecordSent(DeviceKind::Mouse);
        ASSERT_FALSE(record.empty());
        EXPECT_TRUE(std::equal(record.begin() + 1, record.begin() + kDevarRecordSize,
                               beta.begin() + kKeyTableBytes + 1));
    }
    // The stored selection of every watched set.
    static std::map<const ProfileSet*, int> Selections() {
        std::map<const ProfileSet*, int> out;
        for (const ProfileSet* set : kWatched) out[set] = ReadSelectedProfile(*set);
        return out;
    }
    // Every watched list shows the profile and the program holds its data.
    bool ShowsEverywhere(const std::string& name) {
        for (const ProfileSet* set : kWatched) {
            ui::Control* list = List(set->listControl);
            if (!list || list->SelectedIndex() < 0 || list->ItemUserData(list->SelectedIndex()) != name ||
                AppliedProfileOf(*set).name != name)
                return false;
        }
        return true;
    }
};

TEST_F(LinkedProgramTest, BroughtToTheFront) { Run(false); }
TEST_F(LinkedProgramTest, InFrontAtStart) { Run(true); }

// Guards the picks in the keyboard's and the mousepad's lists: an entry shown since start-up
// but never applied is applied when the user picks it, another entry too; the entry applied
// already is left alone.
TEST_F(SavedProfilesTest, PicksInTheListsSendTheirProfiles) {
    SaveBeforeStart();
    desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
    desk->PlugAll();
    Start(desk->Bus());
    ASSERT_TRUE(WaitFor(
        [&] {
            return !FramesOf(DeviceKind::Keyboard, kCmdEndTransfer).empty() &&
                   !FramesOf(DeviceKind::Mousepad, kCmdEndTransfer).empty() && !main->DeviceWorkPending();
        },
        8000));
    ASSERT_TRUE(LetTicksPass(3));
    auto clear = [&] {
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mousepad}) desk->Find(kind)->ClearLog();
    };
    auto recordOf = [](const std::vector<uint8_t>& payload, size_t at) {
        std::vector<uint8_t> r(kFrameDataSize, 0);
        std::copy_n(payload.begin() + static_cast<long>(at), kLightRecordSize, r.begin());
        return r;
    };
    // The pick's record is the last one the device gets, and stays the last: a record on its
    // way when the pick came (a round of the send tick, an arrival's) may reach it first.
    auto endsWith = [&](DeviceKind kind, const std::vector<uint8_t>& record) {
        const bool came = WaitFor([&] { return LastRecordSent(kind) == record; }, 5000);
        return came && LetTicksPass(3) && LastRecordSent(kind) == record;
    };

    // The shown key profile "beta", never applied: its table goes out at once.
    clear();
    Pick("kb_key_profile_combo", 1);
    const std::vector<uint8_t> kbKeys = PatternFor(kKeyboardKeysSet, 1);
    const std::vector<uint8_t> keys = KeyTableSent(DeviceKind::Keyboard);
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), kbKeys.begin()));

    // The shown light profile "beta": its record goes out with the next tick.
    clear();
    Pick("kb_deng_profile_combo", 1);
    EXPECT_TRUE(endsWith(DeviceKind::Keyboard, recordOf(PatternFor(kKeyboardLightSet, 1), 0)))
        << ::testing::PrintToString(LastRecordSent(DeviceKind::Keyboard));

    // The mousepad's "beta" was applied on arrival: picking it again sends nothing; "alpha" does.
    clear();
    Pick("mp_deng_profile_combo", 1);
    ASSERT_TRUE(LetTicksPass(3));
    EXPECT_TRUE(FramesOf(DeviceKind::Mousepad, kCmdWriteSettings).empty());
    Pick("mp_deng_profile_combo", 0);
    EXPECT_TRUE(endsWith(DeviceKind::Mousepad, recordOf(PatternFor(kMousepadLightSet, 0), 0)))
        << ::testing::PrintToString(LastRecordSent(DeviceKind::Mousepad));

    // The keyboard device's other entry: its key table and record.
    clear();
    Pick("kb_device_profile_combo", 0);
    const std::vector<uint8_t> kbDevice = PatternFor(kKeyboardDeviceSet, 0);
    const std::vector<uint8_t> deviceKeys = KeyTableSent(DeviceKind::Keyboard);
    ASSERT_FALSE(deviceKeys.empty());
    EXPECT_TRUE(std::equal(deviceKeys.begin(), deviceKeys.end(), kbDevice.begin()));
    EXPECT_TRUE(endsWith(DeviceKind::Keyboard, recordOf(kbDevice, kKeyTableBytes)))
        << ::testing::PrintToString(LastRecordSent(DeviceKind::Keyboard));
}

// Guards the user's files against a device that is missing or does not answer: nothing the
// program failed to read (zeros at start-up) is saved over its profiles.
TEST_F(SavedProfilesTest, SilentOrMissingDeviceLeavesItsProfilesAlone) {
    const struct {
        const char* name;
        DeviceKind kind;
        bool plugged;
        int framesToWaitFor;  // what the device receives before the program gives up on it
    } cases[] = {
        {"keyboard silent", DeviceKind::Keyboard, true, 8},
        {"keyboard missing", DeviceKind::Keyboard, false, 0},
        {"mousepad silent", DeviceKind::Mousepad, true, 8},
        {"mousepad missing", DeviceKind::Mousepad, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDeviceData();
        SaveBeforeStart();
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
            if (kind != c.kind || c.plugged) desk->Find(kind)->Plug();
        if (c.plugged) {
            emu::FaultSpec silent;
            ASSERT_TRUE(emu::ParseFault(std::string(DevicePrefix(c.kind)) + ":silent", silent));
            desk->AddFaults({silent});
        }
        Start(desk->Bus());
        ASSERT_TRUE(WaitFor([&] { return !FramesOf(DeviceKind::Mouse, kCmdEndTransfer).empty(); }, 8000));
        ASSERT_TRUE(WaitFor([&] { return static_cast<int>(desk->Find(c.kind)->Log().size()) >= c.framesToWaitFor; },
                            15000));
        ASSERT_TRUE(LetTicksPass(7));  // the last attempt's time-out and the ticks after it
        const std::string mouseBlob = ProfileBlobPath(kMouseDeviceSet, 1);
        ExpectFilesAsSaved({mouseBlob});
        main->Shutdown();
        main.reset();
        desk.reset();
        files.clear();
    }
}

// Guards the window against devices that stop answering: with all three silent from the
// start (arrivals, ticks and full reads all fail), the UI thread is never held longer than
// one command's four attempts (1.2 s, timed in the same run); two commands in a row, or a
// wait for a presence pass that is itself waiting on a device, would hold it twice as long.
TEST_F(SavedProfilesTest, SilentDevicesNeverHoldTheWindowLong) {
    SaveBeforeStart();
    desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
    desk->PlugAll();
    for (const char* fault : {"kb:silent", "ms:silent", "mp:silent"}) {
        emu::FaultSpec parsed;
        ASSERT_TRUE(emu::ParseFault(fault, parsed));
        desk->AddFaults({parsed});
    }
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    // From the window's first turn on: building it is not what this measures.
    Start(desk->Bus());
    last = std::chrono::steady_clock::now();
    beat.start(5);
    // Each device has had its arrival, its full read (the mouse's after its arrival) and a tick.
    ASSERT_TRUE(WaitFor(
        [&] {
            return desk->Find(DeviceKind::Keyboard)->Log().size() >= 8 &&
                   desk->Find(DeviceKind::Mouse)->Log().size() >= 8 &&
                   desk->Find(DeviceKind::Mousepad)->Log().size() >= 8;
        },
        30000));
    ASSERT_TRUE(LetTicksPass(15));
    beat.stop();
    // One command to a silent device, timed on this machine in this run: the hold is measured
    // against it, not against a time that a busy machine may exceed.
    std::chrono::steady_clock::duration oneCommand{};
    {
        DeviceChannel& mouse = main->Channel(DeviceKind::Mouse);
        std::unique_lock lock(mouse.IoLock());
        std::array<uint8_t, kDeviceInfoBlockSize> info{};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(mouse.ReadDeviceInfo(info.data()), kResultOk);
        oneCommand = std::chrono::steady_clock::now() - start;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    const auto oneMs = std::chrono::duration_cast<std::chrono::milliseconds>(oneCommand).count();
    RecordProperty("longest_hold_ms", static_cast<int>(ms));
    RecordProperty("one_command_ms", static_cast<int>(oneMs));
    // Two commands in a row would hold it twice as long as one.
    EXPECT_LT(ms * 2, oneMs * 3) << "the UI thread was held " << ms << " ms; one command takes " << oneMs << " ms";
    ExpectFilesAsSaved();
}

// Guards the list commands: each ends with the right entries, selection and blob files.
TEST_F(ProfileOpsTest, ListCommandsKeepListAndFilesInStep) {
    Start();
    const struct {
        const char* step;
        std::function<void()> act;
        std::vector<std::string> entries;
        int selected;
        std::vector<const char*> gone;
    } steps[] = {
        {"create", [&] { Click("new_config_btn"); }, {"profile1", "profile2"}, 1, {}},
        {"rename",
         [&] {
             Click("config_edit_btn");
             List("list_edit")->SetText("fast");
             main->Window()->Raise(ui::Notification{ui::kEventKillFocus, List("list_edit"), "list_edit", 0, 0});
         },
         {"profile1", "fast"},
         1,
         {"profile2"}},
        {"copy", [&] { Click("config_copy_btn"); }, {"profile1", "fast", "fast_copy"}, 1, {}},
        {"delete", [&] { Click("config_delete_btn"); }, {"profile1", "fast_copy"}, 1, {"fast"}},
    };
    for (const auto& s : steps) {
        const unsigned reads = ProfileIndexReads();
        s.act();
        // The rename reads the index once: the name it replaces comes with its outcome.
        if (std::string_view(s.step) == "rename") {
            EXPECT_EQ(ProfileIndexReads() - reads, 1u);
        }
        EXPECT_EQ(Entries("config_list"), s.entries) << s.step;
        EXPECT_EQ(List("config_list")->SelectedIndex(), s.selected) << s.step;
        EXPECT_EQ(ReadProfileNames(kMouseDeviceSet), s.entries) << s.step;
        EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), s.selected) << s.step;
        for (const auto& name : s.entries)
            EXPECT_TRUE(std::filesystem::exists(ProfileBlobPath(kMouseDeviceSet, name))) << s.step << " " << name;
        for (const char* name : s.gone)
            EXPECT_FALSE(std::filesystem::exists(DeviceFolder(DeviceKind::Mouse) + name + ".config")) << s.step;
    }

    // Restore: the selected profile takes the default key table and the restored side file.
    std::vector<uint8_t> custom(kMouseDevicePayload, 0x11);
    ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, "fast_copy"), custom.data(), custom.size(),
                                 kBlobKindMouse));
    Click("recover_btn");
    std::vector<uint8_t> defaults(kMouseDevicePayload, 0);
    ASSERT_EQ(ReadProfileBlob(std::string(TAVRIX_TEST_INSTALL_DIR) + "/msdevicedefault.config", defaults.data(),
                              defaults.size()),
              kBlobRead);
    const std::vector<uint8_t> restored = Payload(kMouseDeviceSet, "fast_copy");
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.begin() + kKeyTableBytes, restored.begin()));
    EXPECT_EQ(restored[kKeyTableBytes + kDevarPointerSpeed], kRestoredPointerSpeed);
    const ButtonNameFile side("fast_copy");
    EXPECT_EQ(side.KeyName(2), "Middle Click");
    EXPECT_EQ(side.UsbRate(), kReducedVariant ? 2 : kUsbRate1000Hz);
}

// Guards the arrival: the remembered profile is written to the returning mouse before its
// read, whether the list shows it already or not (chosen meanwhile by another writer of the
// index): a device that has just appeared holds none of it. The list and name edit show it.
TEST_F(ProfileOpsTest, ArrivalWritesTheRememberedProfile) {
    StartOnDesk();
    emu::EmulatedDevice* mouse = desk->Find(DeviceKind::Mouse);
    Click("config_copy_btn");
    ASSERT_TRUE(WriteSelectedProfile(kMouseDeviceSet, 1));
    const struct {
        const char* pass;
        bool applies;
    } passes[] = {{"remembered entry not shown", true}, {"remembered entry shown", true}};
    for (const auto& [pass, applies] : passes) {
        SCOPED_TRACE(pass);
        mouse->Unplug();
        ASSERT_TRUE(WaitFor([&] { return !List("ms_tab")->Visible(); }, 5000));
        mouse->ClearLog();
        mouse->Plug();
        ASSERT_TRUE(WaitFor([&] { return !Frames(kCmdEndTransfer).empty(); }, 5000));
        EXPECT_EQ(Frames(kCmdWriteKeyTable).empty(), !applies);
        const std::vector<emu::Frame> writes = Frames(kCmdWriteSettings);
        EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                                [](const emu::Frame& f) { return f[4] == kDevarRecordSize; }),
                  applies ? 1 : 0);
        if (applies) {
            EXPECT_EQ(mouse->Log().front().frame[3], kCmdWriteSettings);
        }
        EXPECT_EQ(List("config_list")->SelectedIndex(), 1);
        EXPECT_EQ(List("ms_device_profile_name_edit")->Text(), "profile1_copy");
    }
}

// Guards the mouse's own settings against a missing blob: the selected profile has none at
// start-up, so nothing is sent over the mouse's record; its full read takes the record from
// the mouse, which the pages and the new blob then show.
TEST_F(ProfileOpsTest, MissingBlobAtStartKeepsTheMouseSettings) {
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
        ini.SetString("PROFILEDEVICECOUNT", "count", "1");
        ini.SetString("PROFILEDEVICENAME", "0", "arena");
        return true;
    }));
    desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
    desk->PlugAll();
    const auto before = desk->Find(DeviceKind::Mouse)->Memory().slots[0];
    Start(desk->Bus());
    ASSERT_TRUE(WaitFor([&] { return !Frames(kCmdEndTransfer).empty(); }, 8000));
    ASSERT_TRUE(LetTicksPass(3));
    EXPECT_TRUE(Frames(kCmdWriteSettings).empty());
    EXPECT_EQ(desk->Find(DeviceKind::Mouse)->Memory().slots[0], before);
    const int step = before[kDevarStageStep[1]];
    EXPECT_EQ(Devar().current[kDevarStageStep[1]], step);
    EXPECT_EQ(Payload(kMouseDeviceSet, "arena")[kKeyTableBytes + kDevarStageStep[1]], step);
}

// Guards the link display: a flag other than 0 shows the program's file name, sets the check
// box and shows the row, also for a path without a separator (the profile is still applied);
// flag 0 clears the check box. An entry shown at start-up without being applied shows its
// link too.
TEST_F(ProfileOpsTest, LinkDisplayFollowsTheSelectedEntry) {
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Keyboard, [](IniFile& ini) {
        ini.SetString("PROFILEDENGCOUNT", "count", "2");
        ini.SetString("PROFILEDENGNAME", "0", "calm");
        ini.SetString("PROFILEDENGNAME", "1", "party");
        ini.SetString("PROFILEDENGSELECT", "select", "1");
        ini.SetString("PROFILELIKEDENGEXE", "1", "1");
        ini.SetString("DENGPROCESS", "1", "/usr/bin/vlc");
        return true;
    }));
    Start();
    EXPECT_EQ(List("kb_deng_profile_combo")->SelectedIndex(), 1);
    EXPECT_TRUE(List("kb_deng_profile_link_check")->Checked());
    EXPECT_EQ(List("kb_deng_profile_link_edit")->Text(), "vlc");

    Click("config_copy_btn");
    Click("config_copy_btn");  // profile1, profile1_copy, profile1_copy2
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
        ini.SetString("PROFILELIKEDEVICEEXE", "1", "1");
        ini.SetString("DEVICEPROCESS", "1", "C:\\Games\\Quake\\QUAKE.EXE");
        ini.SetString("PROFILELIKEDEVICEEXE", "2", "2");
        ini.SetString("DEVICEPROCESS", "2", "/usr/games/doom");
        return true;
    }));
    const struct {
        int entry;
        bool checked;
        const char* program;  // null: the edit keeps what it showed
    } cases[] = {{1, true, "QUAKE.EXE"}, {0, false, nullptr}, {2, true, "doom"}};
    // The name and link float over the page titles, anchored at their right edge: the link
    // row widens them to the left only.
    ui::Control* chip = List("ms_profile_chip");
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(WaitFor([&] { return chip->Position().width > 0; }, 1000));
    const ui::Rect unlinked = chip->Position();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        List("config_list")->SelectItem(c.entry);
        EXPECT_EQ(List("ms_device_profile_link_check")->Checked(), c.checked);
        if (c.program) {
            EXPECT_EQ(List("ms_device_profile_link_edit")->Text(), c.program);
            EXPECT_TRUE(List("ms_device_profile_link_name_hor")->Visible());
        }
        EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), c.entry);
    }
    ASSERT_TRUE(WaitFor([&] { return chip->Position().width > unlinked.width; }, 1000));
    EXPECT_EQ(chip->Position().x + chip->Position().width, unlinked.x + unlinked.width);
    // A linked path without any separator: shown whole, and the selection still goes through.
    ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
        ini.SetString("PROFILELIKEDEVICEEXE", "0", "1");
        ini.SetString("DEVICEPROCESS", "0", "quake.exe");
        return true;
    }));
    std::vector<uint8_t> marked(kMouseDevicePayload, 0);
    marked[kKeyTableBytes + kDevarStageStep[0]] = 42;
    ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, "profile1"), marked.data(), marked.size(),
                                 kBlobKindMouse));
    List("config_list")->SelectItem(0);
    EXPECT_EQ(List("ms_device_profile_link_edit")->Text(), "quake.exe");
    EXPECT_EQ(Devar().current[kDevarStageStep[0]], 42);
}

// Guards the messages of the list commands: a missing or damaged default blob stops "new"
// and "restore" with their message (the new entry and its keys stay, without a blob; the
// restored profile keeps its blob); unusable or taken names are refused with a message.
TEST_F(ProfileOpsTest, ListCommandsShowTheirMessages) {
    testing::TempFolder install;
    ASSERT_TRUE(install.Valid());
    const std::string defaults = install.File("msdevicedefault.config");
    for (const auto& entry : std::filesystem::directory_iterator(TAVRIX_TEST_INSTALL_DIR))
        std::filesystem::copy(entry.path(), install.File(entry.path().filename().string()));
    ::setenv("TAVRIX_INSTALL_DIR", install.Path().c_str(), 1);
    Start();
    std::vector<uint8_t> custom(kMouseDevicePayload, 0x11);
    custom[kKeyTableBytes] = 0;
    ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, "profile1"), custom.data(), custom.size(),
                                 kBlobKindMouse));

    std::filesystem::remove(defaults);
    EXPECT_TRUE(ShowsMessage("message_text_8", [&] { Click("new_config_btn"); }));
    EXPECT_EQ(Entries("config_list"), (std::vector<std::string>{"profile1", "profile2"}));
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet), Entries("config_list"));
    EXPECT_FALSE(std::filesystem::exists(DeviceFolder(DeviceKind::Mouse) + "profile2.config"));
    EXPECT_TRUE(ShowsMessage("message_text_8", [&] { Click("recover_btn"); }));
    // The "+" label: one click, one entry and one message. While the box is open the window's
    // focus is no longer on the label, so closing the box does not run the command again.
    Click("config_btn");
    auto* window = dynamic_cast<QWidget*>(main->Window());
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QWidget* focusedUnderBox = nullptr;
    EXPECT_TRUE(ShowsMessage(
        "message_text_8",
        [&] {
            List("new_label")->SetFocus();
            // The command ran and its box closed; what the closing queued (focus, activation)
            // runs too, so that a second run would show.
            ASSERT_TRUE(WaitFor([&] { return Entries("config_list").size() >= 3 && !OpenMessageBox(); }, 3000));
            ASSERT_TRUE(LetQueuedWorkRun());
        },
        [&] { focusedUnderBox = window->focusWidget(); }));
    EXPECT_EQ(Entries("config_list").size(), 3u);
    ASSERT_NE(focusedUnderBox, nullptr);
    EXPECT_EQ(ui::qt::ControlOf(focusedUnderBox)->Name(), "config_list");

    ASSERT_TRUE(WriteFileAtomically(defaults, std::string(600, 'x')));
    EXPECT_TRUE(ShowsMessage("message_text_9", [&] { Click("recover_btn"); }));
    EXPECT_EQ(Payload(kMouseDeviceSet, "profile1"), custom);
    EXPECT_TRUE(ShowsMessage("message_text_9", [&] { Click("new_config_btn"); }));

    List("config_list")->SelectItem(0);
    for (const auto& [badName, key] : std::vector<std::pair<std::string, const char*>>{
             {"../evil", "profile_name_invalid"}, {"", "profile_name_empty"}, {"PROFILE2", "profile_name_taken"}}) {
        const std::string& name = badName;  // a lambda cannot capture a structured binding in clang 14
        SCOPED_TRACE(name);
        EXPECT_TRUE(ShowsMessage(key, [&] {
            Click("config_edit_btn1");
            List("list_edit")->SetText(name);
            main->Window()->Raise(ui::Notification{ui::kEventKillFocus, List("list_edit"), "list_edit", 0, 0});
        }));
        EXPECT_EQ(Entries("config_list")[0], "profile1");
        EXPECT_EQ(Payload(kMouseDeviceSet, "profile1"), custom);
    }
}

ssize_t FullDiskWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[it->path().string()] = testing::ReadWholeFile(it->path().string());
    return files;
}

// Guards saves and profile commands that fail in silence, a message per slider step, and a
// failure that loses or changes a file: on a full disk, in a read-only mouse folder and with
// hand-edited selected names that cannot be file names, three steps of one stage slider show
// one message naming the blob, a step of another slider one more, New, Copy and Rename one
// each (naming the file they could not write), and no file of the data folder changes.
TEST_F(ProfileOpsTest, FailedSavesAreToldOncePerOperationAndChangeNoFile) {
    const std::string folder = DeviceFolder(DeviceKind::Mouse);
    const struct {
        const char* name;
        bool commands;     // New, Copy and Rename fail too
        const char* blob;  // the file the stage sliders' message names
    } cases[] = {
        {"full disk", true, "profile1.config"},
        {"read-only folder", true, "profile1.config"},
        {"unsafe names in the index", false, "../evil.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(data.Path()))
            std::filesystem::remove_all(entry.path());
        ResetDeviceData();
        Start();
        const std::string row = c.name;
        std::unique_ptr<testing::WithoutDacOverride> unprivileged;
        if (row == "full disk") {
            SetFileWriteFunction(FullDiskWrite);
        } else if (row == "read-only folder") {
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            unprivileged = std::make_unique<testing::WithoutDacOverride>();
        } else {
            for (const ProfileSet* set : {&kMouseDeviceSet, &kMouseLightSet})
                ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [&](IniFile& index) {
                    return index.SetInt(set->countSection, "count", 1) &&
                           index.SetString(set->nameSection, "0", "../evil");
                }));
        }
        // Whether this thread is refused by the read-only folder (root who cannot drop the
        // right to write anywhere is not); the other rows fail whoever writes.
        bool refused = true;
        if (unprivileged) {
            const std::string probe = folder + "probe";
            const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            refused = fd < 0;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.c_str());
            }
        }
        const auto before = FilesBelow(data.Path());
        auto step = [&](const char* slider, int value) {
            ui::Control* s = List(slider);
            ASSERT_NE(s, nullptr);
            s->SetValue(value);
            main->Window()->Raise(ui::Notification{ui::kEventValueChanged, s, slider, value, 0});
        };
        std::vector<std::vector<std::string>> told;
        auto tell = [&](const std::function<void()>& act) {
            told.push_back({});
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                ui::Window* box = OpenMessageBox();
                if (!box) return;
                std::string text;
                ui::WithControl(*box, "MessageText", [&](ui::Control& t) { text = t.Text(); });
                told.back().push_back(MessageShown("profile_save_failed") ? text : "another message: " + text);
                box->Close(0);
            });
            answer.start(5);
            act();
            ASSERT_TRUE(LetQueuedWorkRun());
            ASSERT_TRUE(WaitFor([] { return !OpenMessageBox(); }, 5000));
        };
        if (refused) {
            tell([&] {
                // Steps of a drag come on turns of their own: each one's message would show.
                // The box takes the focus from whichever control held it (here the rename
                // field, which acts when it loses the focus): that is not the user's next act.
                for (int value : {30, 31, 32}) {
                    step("DPI_slider_1", value);
                    ASSERT_TRUE(LetQueuedWorkRun());
                    if (value == 30)
                        main->Window()->Raise(ui::Notification{ui::kEventKillFocus, List("list_edit"), "list_edit", 0,
                                                               0});
                }
            });
            tell([&] { step("DPI_slider_2", 40); });
            if (c.commands) {
                tell([&] { Click("new_config_btn"); });
                tell([&] { Click("config_copy_btn1"); });
                tell([&] {
                    Click("config_edit_btn1");
                    List("list_edit")->SetText("renamed");
                    main->Window()->Raise(ui::Notification{ui::kEventKillFocus, List("list_edit"), "list_edit", 0, 0});
                });
            }
        }
        const auto after = FilesBelow(data.Path());
        unprivileged.reset();
        SetFileWriteFunction(nullptr);
        ::chmod(folder.c_str(), 0755);
        main->Shutdown();
        main.reset();
        if (!refused) {
            std::cout << "[  SKIPPED ] " << c.name << ": root's right to write anywhere cannot be dropped here\n";
            continue;
        }
        const std::vector<std::string> names = {folder + c.blob, folder + "profile2.config",
                                                folder + "profile1_copy.config", folder + "renamed.config"};
        ASSERT_EQ(told.size(), c.commands ? 5u : 2u);
        for (size_t i = 0; i < told.size(); ++i) {
            SCOPED_TRACE("act " + std::to_string(i));
            ASSERT_EQ(told[i].size(), 1u) << ::testing::PrintToString(told[i]);
            EXPECT_NE(told[i][0].find(names[i < 2 ? 0 : i - 1]), std::string::npos) << told[i][0];
        }
        EXPECT_TRUE(before == after) << "a file changed";
    }
}

// Guards the panel controls: the profile button opens the panel with the dimmed area beside
// it, a click there closes both; the "+" label makes a profile each time it is clicked.
TEST_F(ProfileOpsTest, PanelOpensClosesAndCreates) {
    Start();
    auto focus = [&](const char* name) {
        main->Window()->Raise(ui::Notification{ui::kEventSetFocus, List(name), name, 0, 0});
    };
    Click("config_btn");
    EXPECT_TRUE(List("config_display")->Visible());
    EXPECT_TRUE(List("close_label")->Visible());
    focus("new_label");
    focus("new_label");
    EXPECT_EQ(Entries("config_list"), (std::vector<std::string>{"profile1", "profile2", "profile3"}));
    EXPECT_EQ(List("config_list")->SelectedIndex(), 2);
    focus("close_label");
    EXPECT_FALSE(List("config_display")->Visible());
    EXPECT_FALSE(List("close_label")->Visible());
}

// Guards the tray menu's export and import doing nothing, reaching the wrong set, or taking in
// what an import must refuse: the shown device's profile goes out whole through the file
// chooser, and a file coming in joins the list it names, or is refused with its message and
// the list unchanged.
TEST_F(ProfileOpsTest, TrayMenuExportsAndImportsProfiles) {
    Start();
    const testing::TempFolder files("tavrix-tray-files");
    std::string chosen;  // what the file chooser answers
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The chooser's folder fills in the background, so a file is not picked from its list:
        // the path is typed into its file box, as a user would, and taken once the chooser
        // names it (never with the name it suggested).
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            const QString want = QString::fromStdString(chosen);
            if (auto* box = dialog->findChild<QLineEdit*>("fileNameEdit")) box->setText(want);
            const QStringList now = dialog->selectedFiles();
            if (now.size() == 1 && QFileInfo(now[0]).absoluteFilePath() == QFileInfo(want).absoluteFilePath())
                static_cast<QDialog*>(dialog)->accept();  // public on the base, the chooser's own check runs
        }
    });
    answer.start(20);

    chosen = files.File("mouse.tavrixprofile");
    EXPECT_TRUE(ShowsMessage("profile_export_done", [&] { main->OnMenu(ui::MenuItem{"Menu_Export", "", ""}); }));
    ExportedProfile exported;
    std::string why;
    ASSERT_EQ(ParseExportedProfile(testing::ReadWholeFile(chosen), exported, &why), TransferResult::Ok)
        << why << " size " << testing::ReadWholeFile(chosen).size();
    EXPECT_EQ(exported.set, &kMouseDeviceSet);
    EXPECT_EQ(exported.name, "profile1");
    EXPECT_EQ(exported.blob, testing::ReadWholeFile(ProfileBlobPath(kMouseDeviceSet, "profile1")));

    ExportedProfile renamed = exported;
    renamed.name = "imported";
    const std::string good = PackProfile(renamed);
    const struct {
        const char* what;
        std::string file;
        const char* message;
        std::vector<std::string> entries;  // of config_list afterwards
    } cases[] = {
        {"a new name", good, "profile_import_done", {"profile1", "imported"}},
        {"the same again", good, "profile_import_name_taken", {"profile1", "imported"}},
        {"a damaged file", good.substr(0, good.size() - 1), "profile_import_damaged", {"profile1", "imported"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chosen = files.File("in.tavrixprofile");
        std::ofstream(chosen, std::ios::binary | std::ios::trunc) << c.file;
        EXPECT_TRUE(ShowsMessage(c.message, [&] { main->OnMenu(ui::MenuItem{"Menu_Import", "", ""}); }));
        EXPECT_EQ(Entries("config_list"), c.entries);
    }
    EXPECT_EQ(testing::ReadWholeFile(ProfileBlobPath(kMouseDeviceSet, "imported")), exported.blob);
    EXPECT_EQ(List("config_list")->SelectedIndex(), 0);  // an import applies nothing
}

// Whether a control's background is `image` (its style sheet names the file).
bool ShowsImage(ui::Control* control, const char* image) {
    auto* c = dynamic_cast<ui::qt::ControlBase*>(control);
    return c && image && c->StyleSheet().contains(QString("/") + image + "\"");
}

// The report-rate writes the mouse received: (address, byte) of each one-byte WriteSettings.
std::vector<std::pair<int, int>> RateWrites(const std::vector<emu::Frame>& frames) {
    std::vector<std::pair<int, int>> writes;
    for (const emu::Frame& f : frames)
        if (f[4] == 1) writes.emplace_back(f[5] | f[6] << 8, f[8]);
    return writes;
}

// Guards the report-rate control of each variant on the wire: the reduced variant's four
// buttons send their rate code at once (one byte at offset 14 of the current slot), keep it in
// the record, the mouse's memory and the side file (as the code), and picture it; the full
// variant has the slider, whose third stop alternates between 500 and 1000 Hz, and no buttons.
TEST_F(ProfileOpsTest, ReportRateControlOfTheVariantReachesTheMouse) {
    StartOnDesk();
    emu::EmulatedDevice* mouse = desk->Find(DeviceKind::Mouse);
    EXPECT_EQ(List("USB_rate_slider") != nullptr, !kReducedVariant);
    EXPECT_EQ(List("USB_rate_slider1") != nullptr, kReducedVariant);
    for (const char* button : {"rate_slider1", "rate_slider2", "rate_slider3", "rate_slider4"})
        EXPECT_EQ(List(button) != nullptr, kReducedVariant) << button;
    const int slot = Devar().current[0];
    const int address = slot * static_cast<int>(kSettingsSlotSize) + static_cast<int>(kDevarReportRate);
    if (kReducedVariant) {
        for (const int code : {0, 3, 1, 2, 2}) {
            SCOPED_TRACE(code);
            mouse->ClearLog();
            const std::string button = "rate_slider" + std::to_string(code + 1);
            Click(button.c_str());
            EXPECT_EQ(RateWrites(Frames(kCmdWriteSettings)), (std::vector<std::pair<int, int>>{{address, code}}));
            EXPECT_EQ(mouse->Memory().slots[static_cast<size_t>(slot)][kDevarReportRate], code);
            EXPECT_EQ(Devar().current[kDevarReportRate], code);
            EXPECT_EQ(ButtonNameFile("profile1").UsbRate(), code);
            EXPECT_TRUE(ShowsImage(List("USB_rate_slider1"), ReportRateImage(code)));
            EXPECT_FALSE(Devar().rateToggle);
        }
        return;
    }
    mouse->ClearLog();
    for (int i = 0; i < 3; ++i) {
        List("USB_rate_slider")->SetValue(3);
        main->Window()->Raise(ui::Notification{ui::kEventValueChanged, List("USB_rate_slider"), "USB_rate_slider", 3,
                                               0});
        ASSERT_TRUE(DeviceWorkDone());
    }
    EXPECT_EQ(RateWrites(Frames(kCmdWriteSettings)),
              (std::vector<std::pair<int, int>>{{address, 2}, {address, 3}, {address, 2}}));
    EXPECT_EQ(mouse->Memory().slots[static_cast<size_t>(slot)][kDevarReportRate], 2);
    EXPECT_EQ(ButtonNameFile("profile1").UsbRate(), 3);
}

// Guards what a new profile shows: the reduced variant opens the profile list at 0,0 264 x 600
// (also when it was closed), the full variant leaves the panel as it was.
TEST_F(ProfileOpsTest, NewProfileShowsTheListInTheReducedVariant) {
    Start();
    ASSERT_FALSE(List("config_display")->Visible());
    Click("new_config_btn");
    EXPECT_EQ(Entries("config_list"), (std::vector<std::string>{"profile1", "profile2"}));
    EXPECT_EQ(List("config_display")->Visible(), kReducedVariant);
    if (kReducedVariant) {
        const ui::Rect at = List("config_display")->Position();
        EXPECT_EQ((std::vector<int>{at.x, at.y, at.width, at.height}), (std::vector<int>{0, 0, 264, 600}));
    }
}

// Guards the restore of each variant on the wire and on the page: the report-rate byte sent at
// once is 1000 Hz (3), or 500 Hz (2) in the reduced variant, which also sets the double-click
// slider to 5 and applies 600 ms; the full variant leaves the double-click time alone.
TEST_F(ProfileOpsTest, RestoreOfTheVariantReachesTheMouseAndThePage) {
    auto recording = std::make_shared<RecordingPointerSettings>();
    SetPointerSettingsBackend(recording);
    StartOnDesk();
    emu::EmulatedDevice* mouse = desk->Find(DeviceKind::Mouse);
    List(kDoubleClickSlider)->SetValue(2);
    DoubleClickTime() = 300;
    mouse->ClearLog();
    Click("recover_btn");
    const int slot = Devar().current[0];
    const int address = slot * static_cast<int>(kSettingsSlotSize) + static_cast<int>(kDevarReportRate);
    const int rate = kReducedVariant ? 2 : 3;
    EXPECT_EQ(RateWrites(Frames(kCmdWriteSettings)), (std::vector<std::pair<int, int>>{{address, rate}}));
    EXPECT_EQ(mouse->Memory().slots[static_cast<size_t>(slot)][kDevarReportRate], rate);
    EXPECT_EQ(Devar().current[kDevarReportRate], rate);
    EXPECT_TRUE(ShowsImage(List(kReportRateImageControl), ReportRateImage(rate)));
    ASSERT_TRUE(WaitForPointerApplies());
    EXPECT_EQ(List(kDoubleClickSlider)->Value(), kReducedVariant ? 5 : 2);
    EXPECT_EQ(DoubleClickTime().load(), kReducedVariant ? 600 : 300);
    EXPECT_EQ(recording->DoubleClickTime(), kReducedVariant ? 600 : 0);
    EXPECT_EQ(ReadIniString(ButtonNameFile("profile1").Path(), "DBCLICK", "select"), kReducedVariant ? "5" : "");
    DoubleClickTime() = 0;
}

}  // namespace
}  // namespace tavrix::app
