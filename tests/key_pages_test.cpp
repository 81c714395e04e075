// The key, macro and cursor pages in the real main window on the emulated devices: the picture
// menu, the key-set and macro choice dialogs, the function tabs with their clamps and key
// capture, the macro manager's refusals, the cursor panel, and damaged files left whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/key_pages.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "emulator/demo_desk.h"
#include "emulator/emulated_device.h"
#include "keys/catalogue.h"
#include "macros/cursor_macro.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "platform/ini_file.h"
#include "platform/key_capture.h"
#include "platform/paths.h"
#include "platform/variant.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "settings/device_data.h"
#include "tests/support/run_program.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using ui::qt::QtToolkit;
using ui::qt::QtWindow;

// Guards a fill inside another ending the outer one's quiet early: the pages' loading flag is
// what it was before once an inner scope ends, and clear once the outer one does.
TEST(LoadingScopeTest, NestedFillsKeepTheOuterLoading) {
    PageShared shared;
    {
        const LoadingScope outer(shared);
        {
            const LoadingScope inner(shared);
            EXPECT_TRUE(shared.loading);
        }
        EXPECT_TRUE(shared.loading) << "the inner scope cleared the outer one's flag";
    }
    EXPECT_FALSE(shared.loading);
}

class KeyPagesTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ::setenv("TAVRIX_INSTALL_DIR", TAVRIX_TEST_INSTALL_DIR, 1);
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
        ResetDeviceData();
    }
    void TearDown() override {
        main.reset();
        desk.reset();
        ResetDeviceData();
        ::unsetenv("TAVRIX_INSTALL_DIR");
        ::unsetenv("TAVRIX_POINTER_BACKEND");
    }

    // The main window on the emulated devices, shown, with the mouse read in full.
    void Start() {
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        desk->PlugAll();
        main = std::make_unique<CMainWnd>(desk->Bus());
        main->UseDeviceWorkers();
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(WaitFor([&] { return main->Channel(DeviceKind::Mouse).IsConnected(); }, 8000));
        ASSERT_TRUE(WaitFor([&] { return Devar().deviceInfo[kInfoMacroCapacity] != 0 && Devar().keysKnown; }, 8000));
        // A full read of the keyboard too, for the keyboard page.
        ASSERT_TRUE(WaitFor([&] { return Keyboard().deviceInfo[kInfoKeyCount] != 0; }, 8000));
        // The start settled: the keyboard's and the mousepad's full reads ran, no device work
        // or record send is on its way, and the page refresh the keyboard's read posted ran.
        auto* window = dynamic_cast<QtWindow*>(main->Window());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitFor(
            [&] {
                return !window->TimerActive(CMainWnd::kTimerKeyboardRead) &&
                       !window->TimerActive(CMainWnd::kTimerMousepadRead) && !main->DeviceWorkPending() &&
                       !main->SendPending();
            },
            8000));
        ASSERT_TRUE(LetQueuedWorkRun());
    }

    ui::Window& W() { return *main->Window(); }
    ui::Control& C(const std::string& name) {
        ui::Control* c = W().FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        return c ? *c : *W().FindControl("root");
    }
    void Raise(const char* type, const std::string& name, int64_t w = 0) {
        W().Raise(ui::Notification{type, W().FindControl(name), name, w, 0});
    }
    void Click(const std::string& name) { Raise(ui::kEventClick, name); }
    void Type(const std::string& name, const std::string& text) {
        C(name).SetText(text);
        Raise(ui::kEventTextChanged, name);
    }

    // Runs fn inside the next window that shows a control named `control` (a modal dialog
    // blocks the caller until it closes).
    static void InDialog(const std::string& control, std::function<void(ui::Window&)> fn) {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, control, fn] {
            for (QtWindow* w : QtToolkit::Instance().Windows())
                if (w->isVisible() && w->FindControl(control)) {
                    timer->stop();
                    timer->deleteLater();
                    fn(*w);
                    return;
                }
        });
        timer->start(10);
    }
    static void DialogClick(ui::Window& w, const std::string& name) {
        w.Raise(ui::Notification{ui::kEventClick, w.FindControl(name), name, 0, 0});
    }
    // A key as the display server gives it: its Linux code in the native key code, sent where
    // the keyboard goes (the grab, else the focus).
    static void Key(uint32_t linuxCode, int qtKey, bool press, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QWidget::keyboardGrabber() ? QWidget::keyboardGrabber() : QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, linuxCode + kNativeKeyCodeOffset, 0, 0);
        QApplication::sendEvent(target, &e);
    }
    static void Tap(uint32_t linuxCode, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Key(linuxCode, qtKey, true, mods);
        Key(linuxCode, qtKey, false, mods);
    }

    static KeyFunction Slot(int slot) {
        return KeyAt(Devar().keyTableSet[static_cast<size_t>(KeyPages::CurrentSlot(false))], static_cast<size_t>(slot));
    }
    KeyFunction DeviceSlot(int slot) {
        const emu::DeviceMemory m = desk->Find(DeviceKind::Mouse)->Memory();
        const size_t at = static_cast<size_t>(KeyPages::CurrentSlot(false)) * kKeyTableSlotStride +
                          static_cast<size_t>(slot) * 3;
        return KeyFunction{m.keyArea.at(at), m.keyArea.at(at + 1), m.keyArea.at(at + 2)};
    }
    static ButtonNameFile SideFile() {
        return ButtonNameFile(ReadProfileName(kMouseDeviceSet, ReadSelectedProfile(kMouseDeviceSet)));
    }
    static void WriteLibrary(int macros) {
        const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
        std::vector<std::string> names;
        for (int i = 0; i < macros; ++i) {
            names.push_back("m" + std::to_string(i));
            std::vector<MacroAction> actions(static_cast<size_t>(i + 1), *parseAction("10,0,138,4,1,keyboard_key_A"));
            ASSERT_EQ(writeMacro(paths, names, static_cast<size_t>(i), actions, "1"), kMacroOk);
        }
    }

    std::unique_ptr<emu::DemoDesk> desk;
    std::unique_ptr<CMainWnd> main;
};

// Guards the picture menu: button 5 opens it at its place, middle_key writes 10 04 00 into
// slot 4 of the current slot's table and the mouse, the item's text names the button in
// "KEYNAME" 5; the list closes; a click on devar_key_1 opens nothing.
TEST_F(KeyPagesTest, MiddleClickToButtonFive) {
    Start();
    Click("devar_key_1");
    EXPECT_FALSE(C("devar_key_list").Visible());
    Click("devar_key_5");
    ASSERT_TRUE(C("devar_key_list").Visible());
    EXPECT_EQ(C("devar_key_list").Position().x, 253);
    EXPECT_EQ(C("devar_key_list").Position().y, 228);
    Raise(ui::kEventMouseEnter, "office_key");
    EXPECT_TRUE(C("office_key_list").Visible());
    Raise(ui::kEventMouseEnter, "left_key");
    EXPECT_FALSE(C("office_key_list").Visible());
    Click("middle_key");
    EXPECT_EQ(Slot(4), (KeyFunction{0x10, 0x04, 0x00}));
    EXPECT_EQ(DeviceSlot(4), (KeyFunction{0x10, 0x04, 0x00}));
    const std::string label = QtToolkit::Instance().LanguageText("devar_key_middle");
    EXPECT_EQ(SideFile().KeyName(5), label);
    EXPECT_EQ(C("devar_key_5").Text(), label);
    EXPECT_FALSE(C("devar_key_list").Visible());
    // A label-only entry names the button and leaves its function.
    Click("devar_key_5");
    Click("max_key");
    EXPECT_EQ(Slot(4), (KeyFunction{0x10, 0x04, 0x00}));
    EXPECT_EQ(SideFile().KeyName(5), QtToolkit::Instance().LanguageText("ui_menu_maximize"));
}

// Guards the refused transfer: a library larger than the mouse's macro memory shows
// "message_text_16" with the number of actions to remove, and nothing reaches the mouse, not
// even the key table; the table in memory keeps the edit.
TEST_F(KeyPagesTest, TooLargeALibraryIsRefusedWithTheCount) {
    Start();
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    const size_t capacity = static_cast<size_t>(Devar().deviceInfo[kInfoMacroCapacity]) * kMacroUnitSize;
    const size_t actions = (capacity - 16 - 6) / 4 + 10;  // ten actions too many
    ASSERT_EQ(writeMacro(paths, {"big"}, 0,
                         std::vector<MacroAction>(actions, *parseAction("1,0,138,4,1,keyboard_key_A")), "1"),
              kMacroOk);
    const uint64_t size = 16 + 6 + 4 * static_cast<uint64_t>(actions);
    const std::string count = std::to_string((size - capacity) / 4 + 1);
    const KeyFunction before = DeviceSlot(1);
    std::string shown;
    InDialog("MessageText", [&shown](ui::Window& box) {
        shown = box.FindControl("MessageText")->Text();
        box.Close(0);
    });
    Click("devar_key_2");
    Click("back_key");
    EXPECT_NE(shown.find(count), std::string::npos) << shown;
    EXPECT_EQ(shown.find("%d"), std::string::npos) << shown;
    EXPECT_EQ(Slot(1), (KeyFunction{0x10, 0x08, 0x00}));
    EXPECT_EQ(DeviceSlot(1), before);
}

// Guards the wording and buttons of the capacity notice: one action to remove is "1 macro
// action", more are "actions"; the notice offers no Cancel, since it cancels nothing.
TEST_F(KeyPagesTest, CapacityNoticeCountsInTheSingularAndOffersOnlyOk) {
    Start();
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    const size_t capacity = static_cast<size_t>(Devar().deviceInfo[kInfoMacroCapacity]) * kMacroUnitSize;
    const struct {
        size_t actions;
        const char* wording;
        const char* notWording;
    } cases[] = {
        {(capacity - 20) / 4, "1 macro action ", "actions"},     // two bytes too many
        {(capacity - 16 - 6) / 4 + 3, "3 macro actions", "%d"},  // ten bytes too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wording);
        ASSERT_EQ(writeMacro(paths, {"big"}, 0,
                             std::vector<MacroAction>(c.actions, *parseAction("1,0,138,4,1,keyboard_key_A")), "1"),
                  kMacroOk);
        std::string shown;
        bool cancelShown = true, okShown = false;
        InDialog("MessageText", [&](ui::Window& box) {
            shown = box.FindControl("MessageText")->Text();
            cancelShown = box.FindControl("cancel_btn")->Visible();
            okShown = box.FindControl("confirm_btn")->Visible();
            box.Close(0);
        });
        Click("devar_key_2");
        Click("back_key");
        EXPECT_NE(shown.find(c.wording), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.notWording), std::string::npos) << shown;
        EXPECT_FALSE(cancelShown);
        EXPECT_TRUE(okShown);
    }
}

// Guards a picture-menu transfer that breaks off: with the mouse unplugged at each frame of a
// transfer whose image takes four frames, the user is told, the button's function (in memory
// and in the profile), its name and its label stay as they were; after replugging, the mouse
// gets the whole image again before any key table, and its table is the old one, whose macro
// button plays a macro of that whole image.
TEST_F(KeyPagesTest, BrokenMacroTransferKeepsTheButtonAndTheImageComesFirst) {
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    auto library = [&](size_t firstActions) {
        std::vector<MacroAction> actions(firstActions, *parseAction("10,0,138,4,1,keyboard_key_A"));
        ASSERT_EQ(writeMacro(paths, {"m0", "m1"}, 0, actions, "1"), kMacroOk);
        ASSERT_EQ(writeMacro(paths, {"m0", "m1"}, 1, std::vector<MacroAction>(20, actions[0]), "1"), kMacroOk);
    };
    library(20);
    Start();
    // Button 3 plays macro 1, sent whole.
    Click("devar_key_3");
    InDialog("macro_combo_select", [](ui::Window& w) {
        w.FindControl("macro_combo_select")->SelectItem(1);
        w.FindControl("end_down_check")->SetChecked(true);
        DialogClick(w, "macro_select_confirm");
    });
    Click("marco_key");
    const KeyFunction macroCode{0x70, 0x01, 0x02};
    ASSERT_TRUE(WaitFor([&] { return DeviceSlot(2) == macroCode; }, 8000));
    // A longer first macro: the next image differs from the one the mouse holds.
    library(21);
    const MacroImageResult image = BuildMacroImage(paths, Devar().deviceInfo[kInfoMacroCapacity]);
    ASSERT_EQ(image.status, MacroImageResult::Built);
    ASSERT_EQ((image.image.size() + kFrameDataSize - 1) / kFrameDataSize, 4u);
    const int imageFrames = 1 + 4 + 1, allFrames = imageFrames + 1 + 3 + 1;
    const std::string blob = ProfileBlobPath(kMouseDeviceSet, ReadSelectedProfile(kMouseDeviceSet));
    emu::EmulatedDevice& mouse = *desk->Find(DeviceKind::Mouse);
    auto commandOf = [](const emu::EmulatedDevice::Received& r) { return r.frame[kFrameCommand]; };

    for (int frame = 1; frame <= allFrames; ++frame) {
        SCOPED_TRACE("unplugged at frame " + std::to_string(frame));
        const KeyFunction before = Slot(3);
        const std::string name = SideFile().KeyName(4), label = C("devar_key_4").Text();
        const std::string blobBefore = tavrix::testing::ReadWholeFile(blob);
        ASSERT_FALSE(blobBefore.empty());
        emu::FaultSpec unplug;
        unplug.kind = emu::FaultSpec::Kind::Unplug;
        unplug.count = static_cast<uint32_t>(frame);
        mouse.ClearFaults();
        mouse.AddFault(unplug);
        auto shown = std::make_shared<std::string>();
        InDialog("MessageText", [shown](ui::Window& box) {
            *shown = box.FindControl("MessageText")->Text();
            box.Close(0);
        });
        Click("devar_key_4");
        Click("middle_key");
        ASSERT_TRUE(WaitFor([&] { return !shown->empty(); }, 15000));
        EXPECT_EQ(*shown, QtToolkit::Instance().LanguageText("message_macro_transfer_failed"));
        EXPECT_FALSE(mouse.Plugged());
        EXPECT_EQ(Slot(3), before);
        EXPECT_EQ(SideFile().KeyName(4), name);
        EXPECT_EQ(C("devar_key_4").Text(), label);
        EXPECT_EQ(tavrix::testing::ReadWholeFile(blob), blobBefore);

        // Replugged: the arrival, then the full read 500 ms later (its key table reads end
        // with the bracket's end).
        mouse.ClearFaults();
        mouse.ClearLog();
        mouse.Plug();
        ASSERT_TRUE(WaitFor(
            [&] {
                bool readTables = false;
                for (const auto& r : mouse.Log()) {
                    if (commandOf(r) == kCmdReadKeyTable) readTables = true;
                    if (readTables && commandOf(r) == kCmdEndTransfer) return true;
                }
                return false;
            },
            15000));
        LetQueuedWorkRun();
        const auto log = mouse.Log();
        size_t firstTable = log.size(), lastImage = 0, imageChunks = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            if (commandOf(log[i]) == kCmdWriteKeyTable) firstTable = std::min(firstTable, i);
            if (commandOf(log[i]) == kCmdWriteMacroImage) lastImage = i, ++imageChunks;
        }
        ASSERT_LT(firstTable, log.size()) << "the arrival sent no key table";
        if (frame <= imageFrames) {
            EXPECT_EQ(imageChunks, 4u) << "the broken image was not sent again";
            EXPECT_LT(lastImage, firstTable);
        } else {
            EXPECT_EQ(imageChunks, 0u);  // the image had gone out whole
        }
        const emu::DeviceMemory m = mouse.Memory();
        EXPECT_TRUE(std::equal(image.image.begin(), image.image.end(), m.macroArea.begin()));
        EXPECT_EQ(DeviceSlot(3), before);
        EXPECT_EQ(DeviceSlot(2), macroCode);
        EXPECT_EQ(Slot(3), before);
    }
}

// Guards the macro choice dialog's start when the profile keeps no choice yet: the fixed count
// (end style 0) is the one checked, not "until released".
TEST_F(KeyPagesTest, MacroChoiceWithNoStoredStyleOffersTheFixedCount) {
    WriteLibrary(2);
    Start();
    ASSERT_EQ(SideFile().Read(kMacroSetSection, kEndStyleKey, "none"), "none");
    std::vector<std::string> checked;
    Click("devar_key_3");
    InDialog("macro_combo_select", [&checked](ui::Window& w) {
        for (const char* option : {"end_num_check", "end_down_check", "end_up_check"})
            if (w.FindControl(option)->Checked()) checked.emplace_back(option);
        DialogClick(w, "macro_select_cancel");
    });
    Click("marco_key");
    EXPECT_EQ(checked, std::vector<std::string>{"end_num_check"});
}

// Guards the macro choice dialog: each end option writes its code and "MACROSET", a count
// above 255 shows 255 on leaving the field, and cancelling changes nothing.
TEST_F(KeyPagesTest, MacroChoiceEndStyles) {
    WriteLibrary(3);
    Start();
    const struct {
        const char* option;
        const char* count;
        KeyFunction code;
        const char* style;
    } cases[] = {
        {"end_down_check", "1", {0x70, 0x02, 0x02}, "1"},
        {"end_up_check", "1", {0x70, 0x02, 0x01}, "2"},
        {"end_num_check", "5", {0x71, 0x02, 0x05}, "0"},
    };
    for (const auto& c : cases) {
        Click("devar_key_3");
        InDialog("macro_combo_select", [c](ui::Window& w) {
            w.FindControl("macro_combo_select")->SelectItem(2);
            w.FindControl(c.option)->SetChecked(true);
            w.FindControl("num_edit")->SetText(c.count);
            DialogClick(w, "macro_select_confirm");
        });
        Click("marco_key");
        EXPECT_EQ(Slot(2), c.code) << c.option;
        EXPECT_EQ(DeviceSlot(2), c.code) << c.option;
        EXPECT_EQ(SideFile().Read(kMacroSetSection, kEndStyleKey, "x"), c.style);
        EXPECT_EQ(SideFile().Read(kMacroSetSection, kMacroNameKey, "x"), "2");
        EXPECT_EQ(C("devar_key_3").Text(), "m2");
    }
    // 300 becomes 255 when the field is left; then cancelled: nothing changes.
    std::string shown;
    Click("devar_key_3");
    InDialog("macro_combo_select", [&shown](ui::Window& w) {
        w.FindControl("num_edit")->SetText("300");
        w.Raise(ui::Notification{ui::kEventKillFocus, w.FindControl("num_edit"), "num_edit", 0, 0});
        shown = w.FindControl("num_edit")->Text();
        DialogClick(w, "macro_select_cancel");
    });
    Click("marco_key");
    EXPECT_EQ(shown, "255");
    EXPECT_EQ(Slot(2), (KeyFunction{0x71, 0x02, 0x05}));
    EXPECT_EQ(C("devar_key_3").Text(), "m2");
}

// Guards the key-set dialog: keypad Enter shows "Num Enter" and gives 20 00 58, Volume Up
// keeps nothing, and the capture ends with the dialog.
TEST_F(KeyPagesTest, KeySetDialogTakesKeyboardKeysOnly) {
    Start();
    std::string afterVolume, afterEnter;
    bool captured = false;
    Click("devar_key_6");
    InDialog("kb_name_edit", [&](ui::Window& w) {
        WaitFor([] { return QtToolkit::Instance().Capture().Active(); }, 2000);
        captured = QtToolkit::Instance().Capture().Target() == &w &&
                   QtToolkit::Instance().Capture().Mode() == kCaptureDevarSingleKey;
        Tap(115, Qt::Key_VolumeUp);
        afterVolume = w.FindControl("kb_name_edit")->Text();
        Tap(96, Qt::Key_Enter, Qt::KeypadModifier);
        afterEnter = w.FindControl("kb_name_edit")->Text();
        DialogClick(w, "kb_set_confirm");
    });
    Click("gunlun_key");
    EXPECT_TRUE(captured);
    EXPECT_EQ(afterVolume, "");
    EXPECT_EQ(afterEnter, "Num Enter");
    EXPECT_EQ(Slot(5), (KeyFunction{0x20, 0x00, 0x58}));
    EXPECT_EQ(C("devar_key_6").Text(), "Num Enter");
    EXPECT_FALSE(QtToolkit::Instance().Capture().Active());
    // Only Volume Up, then confirmed: nothing kept, nothing changed.
    Click("devar_key_6");
    InDialog("kb_name_edit", [&](ui::Window& w) {
        WaitFor([] { return QtToolkit::Instance().Capture().Active(); }, 2000);
        Tap(115, Qt::Key_VolumeUp);
        DialogClick(w, "kb_set_confirm");
    });
    Click("gunlun_key");
    EXPECT_EQ(Slot(5), (KeyFunction{0x20, 0x00, 0x58}));
}

// Guards the function tabs: a click on a slot loads its code, the clamps write back their
// values (20 → 15 giving the high nibble F, 0 → 1), edits change the table only, and the apply
// button sends it.
TEST_F(KeyPagesTest, FunctionTabsClampAndApply) {
    Start();
    Click("ms_key_2");
    EXPECT_EQ(main->Keys()->Key().Edit(false).slot, 2);
    EXPECT_EQ(C("ms_key_fct_combo").SelectedIndex(), 0);  // the default right click
    C("ms_key_fct_combo").SelectItem(2);                  // horizontal wheel
    EXPECT_TRUE(C("ms_tab_function_2").Visible());
    EXPECT_FALSE(C("ms_tab_function_0").Visible());
    Type("ms_key_fct_edit_17", "20");
    EXPECT_EQ(C("ms_key_fct_edit_17").Text(), "15");
    EXPECT_EQ(Slot(2).type, 0x11);
    EXPECT_EQ(Slot(2).p1 >> 4, 0xF);
    const KeyFunction before = DeviceSlot(2);
    EXPECT_NE(before, Slot(2));  // the table only, until applied
    Click("ms_key_fct_apply");
    EXPECT_EQ(DeviceSlot(2), Slot(2));

    C("ms_key_fct_combo").SelectItem(9);  // macro: nothing chosen, nothing written
    EXPECT_EQ(Slot(2).type, 0x11);
    C("ms_key_fct_combo_24").SelectItem(4);
    EXPECT_TRUE(C("ms_tab_function_26").Visible());
    Type("ms_key_fct_edit_25", "0");
    EXPECT_EQ(C("ms_key_fct_edit_25").Text(), "1");
    // Back to the default restores the slot's default entry.
    Click("ms_key_fct_default");
    EXPECT_EQ(Slot(2), KeyAt(Devar().defaultKeyTable, 2));
}

// Guards one name per button: a function given from the tabs (or the default restored) names
// the button in the picture and in its side file as the list names it, where a name from the
// picture menu stood before.
TEST_F(KeyPagesTest, TabEditsNameThePictureButtonAsTheListDoes) {
    Start();
    Click("devar_key_5");
    Click("middle_key");
    ASSERT_EQ(C("devar_key_5").Text(), QtToolkit::Instance().LanguageText("devar_key_middle"));
    Click("ms_key_4");
    ASSERT_EQ(main->Keys()->Key().Edit(false).slot, 4);
    C("ms_key_fct_combo").SelectItem(2);  // horizontal wheel
    Type("ms_key_fct_edit_17", "3");
    ASSERT_EQ(Slot(4).type, 0x11);
    EXPECT_FALSE(C("ms_key_4").Text().empty());
    EXPECT_EQ(C("devar_key_5").Text(), C("ms_key_4").Text());
    EXPECT_EQ(SideFile().KeyName(5), C("ms_key_4").Text());
    Click("ms_key_fct_default");
    EXPECT_EQ(C("devar_key_5").Text(), C("ms_key_4").Text());
    EXPECT_EQ(SideFile().KeyName(5), C("ms_key_4").Text());
}

// Guards the tabs' key capture: choosing the category captures on the main window, a key is
// named and written, another category ends the capture, and so does deactivating the window.
TEST_F(KeyPagesTest, TabCaptureTakesAKeyAndEndsWithTheWindow) {
    Start();
    Click("ms_key_3");
    C("ms_key_fct_combo").SelectItem(6);
    ui::KeyCapture& capture = QtToolkit::Instance().Capture();
    ASSERT_TRUE(capture.Active());
    EXPECT_EQ(capture.Target(), main->Window());
    EXPECT_EQ(capture.Mode(), kCaptureDevarSingleKey);
    Tap(30, Qt::Key_A);
    EXPECT_EQ(C("ms_key_fct_edit_21").Text(), "A");
    EXPECT_EQ(Slot(3), (KeyFunction{0x20, 0x00, 0x04}));
    Tap(115, Qt::Key_VolumeUp);  // no keyboard function: ignored
    EXPECT_EQ(Slot(3), (KeyFunction{0x20, 0x00, 0x04}));
    C("ms_key_fct_combo").SelectItem(1);
    EXPECT_FALSE(capture.Active());
    C("ms_key_fct_combo").SelectItem(6);
    ASSERT_TRUE(capture.Active());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(static_cast<QtWindow*>(main->Window()), &deactivate);
    EXPECT_FALSE(capture.Active());
}

// Guards the keyboard page: a key control chooses its slot, and an assigned key gets its
// marker and a tooltip naming the assignment.
TEST_F(KeyPagesTest, KeyboardKeyChoosesItsSlot) {
    Start();
    const uint8_t slot = Keyboard().keyPositionMap.slot[64];  // A
    ASSERT_NE(slot, kNoKeyPosition);
    Click("kb_key_64");
    EXPECT_EQ(main->Keys()->Key().Edit(true).slot, slot);
    C("kb_key_fct_combo").SelectItem(7);  // media
    C("kb_key_fct_combo_21").SelectItem(1);
    EXPECT_EQ(KeyAt(Keyboard().keyTableSet[static_cast<size_t>(KeyPages::CurrentSlot(true))], slot),
              (KeyFunction{0x30, 0xCD, 0x00}));
    // The tooltip is the default name, "Key_Set" and the function, in that order.
    const std::string a = QtToolkit::Instance().LanguageText("keyboard_key_A");
    const std::string play = QtToolkit::Instance().LanguageText("media_play");
    auto* key = static_cast<QtWindow*>(main->Window())->findChild<QWidget*>("kb_key_64");
    ASSERT_NE(key, nullptr);
    const std::string tip = key->toolTip().toStdString();
    EXPECT_EQ(tip.find(a), 0u) << tip;
    EXPECT_NE(tip.find(play), std::string::npos) << tip;
}

// Guards the cursor panel: the gun option and step choose what is shown and edited, and the
// clamps write back (300 → 255 on line 4, the up move line, 70000 → 255,255 on line 3). The
// reduced variant has no gun options: its panel keeps editing the first cursor macro.
TEST_F(KeyPagesTest, CursorPanelEditsTheChosenStep) {
    Start();
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    ASSERT_EQ(readCursorList(paths).size(), 4u);
    const std::string first = cursorFilePath(paths, "name_1");
    Type("ms_cursor_x_eidt", "300");
    EXPECT_EQ(C("ms_cursor_x_eidt").Text(), "255");
    EXPECT_EQ(ReadCursorStep(first, 0)->x, 255u);
    IniFile one(first);
    EXPECT_EQ(parseAction(one.GetString("MACROACTION", "4", ""))->code, 255);
    C("ms_cursor_y_check").SetChecked(true);
    Type("ms_cursor_y_eidt", "12");
    EXPECT_EQ(IniFile(first).GetString("MACROACTION", "5", ""), "0,0,133,12,1,devar_move_to_up_text");
    Type("ms_cursor_delay_eidt", "70000");
    EXPECT_EQ(C("ms_cursor_delay_eidt").Text(), "65535");
    const auto carrier = parseAction(IniFile(first).GetString("MACROACTION", "3", ""));
    EXPECT_EQ(carrier->delayLow, 255);
    EXPECT_EQ(carrier->delayHigh, 255);
    // Slot 3 (the reduced variant: still slot 1), step 2: shown from its file, edited there only.
    std::string chosen = first;
    if (kReducedVariant) {
        EXPECT_EQ(W().FindControl("ms_gun_op_2"), nullptr);
        EXPECT_EQ(main->Keys()->Cursor().CursorSlot(), 0);
    } else {
        chosen = cursorFilePath(paths, "name_3");
        C("ms_gun_op_2").SetChecked(true);
        EXPECT_EQ(main->Keys()->Cursor().CursorSlot(), 2);
    }
    if (CursorStepCount(chosen) > 1) {
        C("ms_cursor_step_combo").SelectItem(1);
        EXPECT_EQ(main->Keys()->Cursor().CursorStep(), 1);
        EXPECT_EQ(C("ms_cursor_x_eidt").Text(), std::to_string(ReadCursorStep(chosen, 1)->x));
        Type("ms_cursor_x_eidt", "7");
        EXPECT_EQ(ReadCursorStep(chosen, 1)->x, 7u);
    }
    EXPECT_EQ(ReadCursorStep(first, 0)->x, 255u);
}

// Guards the variant's cursor panel: the full variant names the four slots with gun options,
// the reduced variant has none of them but keeps the panel with every field of a step.
TEST_F(KeyPagesTest, GunOptionsFollowTheVariant) {
    Start();
    for (int slot = 0; slot < 4; ++slot) {
        const std::string name = "ms_gun_op_" + std::to_string(slot);
        EXPECT_EQ(W().FindControl(name) != nullptr, !kReducedVariant) << name;
    }
    for (const char* field : {"ms_cursor_page", "ms_cursor_step_combo", "ms_cursor_delay_eidt", "ms_cursor_x_eidt",
                              "ms_cursor_x_check", "ms_cursor_y_eidt", "ms_cursor_y_check"})
        EXPECT_NE(W().FindControl(field), nullptr) << field;
}

// Guards where "insert key" opens the key-set dialog: at the pointer less (10, 30), not centred.
TEST_F(KeyPagesTest, ManagerInsertKeyOpensAtThePointer) {
    WriteLibrary(2);
    Start();
    QCursor::setPos(300, 200);
    ASSERT_EQ(QCursor::pos(), QPoint(300, 200));
    ui::Rect place{-1, -1, 0, 0};
    InDialog("start_btn", [&](ui::Window& w) {
        w.FindControl("ms_MacroName_list")->SelectItem(1);
        w.FindControl("ms_Macro_list")->SelectItem(0);
        InDialog("kb_name_edit", [&](ui::Window& keySet) {
            place = keySet.Geometry();
            DialogClick(keySet, "kb_set_cancel");
        });
        DialogClick(w, "btn_insert_kb");
        DialogClick(w, "confirm_btn");
    });
    Click("marco_manager_btn");
    EXPECT_EQ(place.x, 290);
    EXPECT_EQ(place.y, 170);
}

// Guards the manager's refusals and edits in the real dialog: a delay row cannot be deleted
// (the fixed English text), a left click goes before the first action and is saved.
TEST_F(KeyPagesTest, ManagerRefusesAndInserts) {
    WriteLibrary(3);
    Start();
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    std::string refusal;
    size_t rows = 0;
    InDialog("start_btn", [&](ui::Window& w) {
        ui::Control* names = w.FindControl("ms_MacroName_list");
        names->SelectItem(2);  // m2: three actions
        w.FindControl("ms_Macro_list")->SelectItem(1);
        InDialog("MessageText", [&](ui::Window& box) {
            refusal = box.FindControl("MessageText")->Text();
            box.Close(0);
        });
        DialogClick(w, "btn_delete");
        w.FindControl("ms_Macro_list")->SelectItem(0);
        DialogClick(w, "btn_insert_left");
        rows = static_cast<size_t>(w.FindControl("ms_Macro_list")->ItemCount());
        DialogClick(w, "confirm_btn");
    });
    Click("marco_manager_btn");
    EXPECT_EQ(refusal, "Do Not Delete Delay");
    EXPECT_EQ(rows, 10u);
    const auto actions = readActions(paths, "m2");
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(formatAction(actions[0]), "0,0,129,1,1,devar_key_left");
    EXPECT_EQ(formatAction(actions[1]), "0,0,1,1,0,devar_key_left");
}

// Guards the macro pages' row edits (mouse and keyboard): an edited delay and key are saved at
// once, so picking another macro and coming back shows them; only the edited action's own line
// changes, and a line the page could not show stays in the file as it was.
TEST_F(KeyPagesTest, MacroPageEditsAreKeptWhenAnotherMacroIsPicked) {
    for (bool keyboard : {false, true}) {
        const MacroLibraryPaths paths = libraryPaths(keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse);
        ASSERT_TRUE(MakeFolders(paths.folder));
        ASSERT_EQ(writeMacro(paths, {"first", "second"}, 0, {*parseAction("5,0,138,5,1,keyboard_key_B")}, "1"),
                  kMacroOk);
        std::ofstream(paths.folder + "second.mac") << "[MACROACTIONCOUNT]\ncount=3\n[MACROACTION]\n"
                                                      "0=200,0,138,4,1,keyboard_key_A\n1=not,a,line\n"
                                                      "2=0,0,10,4,0,keyboard_key_A\n";
    }
    Start();
    for (bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard page" : "mouse page");
        const std::string p = keyboard ? "kb_" : "ms_";
        const MacroLibraryPaths paths = libraryPaths(keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse);
        C(p + "MacroName_list").SelectItem(1);
        ASSERT_EQ(C(p + "Macro_list").ItemCount(), 2);
        C(p + "Macro_list").SelectItem(1);  // file line 2, the release
        Type(p + "_macro_edit_ActionDelay", "250");
        C(p + "Macro_list").SelectItem(0);
        C(p + "macro_combo_keyselect").SelectItem(static_cast<int>(*findKeyboardRow(0x43, 0)));  // C
        // Another macro, then back: the edits are there, from the file.
        C(p + "MacroName_list").SelectItem(0);
        EXPECT_EQ(C(p + "Macro_list").ItemCount(), 1);
        C(p + "MacroName_list").SelectItem(1);
        C(p + "Macro_list").SelectItem(1);
        EXPECT_EQ(C(p + "_macro_edit_ActionDelay").Text(), "250");
        const IniFile file(actionFilePath(paths, "second"));
        EXPECT_EQ(file.GetString("MACROACTION", "0", ""), "200,0,138,6,1,keyboard_key_C");
        EXPECT_EQ(file.GetString("MACROACTION", "1", ""), "not,a,line");
        EXPECT_EQ(file.GetString("MACROACTION", "2", ""), "250,0,10,4,0,keyboard_key_A");
        EXPECT_EQ(file.GetInt("MACROACTIONCOUNT", "count", 0), 3);
        EXPECT_EQ(readIndex(paths), (std::vector<std::string>{"first", "second"}));
    }
}

// Guards a recording cut off by closing the manager: the keys reach the recorder, but the
// macro's file keeps what it held; the capture ends with the dialog.
TEST_F(KeyPagesTest, ClosingWhileRecordingSavesNothing) {
    WriteLibrary(2);
    Start();
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    const std::string before = tavrix::testing::ReadWholeFile(actionFilePath(paths, "m1"));
    int rows = 0;
    bool capturing = false;
    InDialog("start_btn", [&](ui::Window& w) {
        w.FindControl("ms_MacroName_list")->SelectItem(1);
        DialogClick(w, "start_btn");
        capturing = QtToolkit::Instance().Capture().Target() == &w &&
                    QtToolkit::Instance().Capture().Mode() == kCaptureDevarMacro;
        Tap(30, Qt::Key_A);
        Tap(31, Qt::Key_S);
        // The last release shows once no auto-repeat press can pair with it.
        WaitFor([&] { return w.FindControl("ms_Macro_list")->ItemCount() >= 2 * (2 + 4); }, 2000);
        rows = w.FindControl("ms_Macro_list")->ItemCount();
        DialogClick(w, "cancel_btn");
    });
    Click("marco_manager_btn");
    EXPECT_TRUE(capturing);
    EXPECT_EQ(rows, 2 * (2 + 4));
    EXPECT_EQ(tavrix::testing::ReadWholeFile(actionFilePath(paths, "m1")), before);
    EXPECT_FALSE(QtToolkit::Instance().Capture().Active());
}

// Guards damaged files: a library and cursor macros with bad numbers, missing fields, huge
// counts and lines without end load what they can, and looking at them (manager, macro page,
// cursor panel) never rewrites them.
TEST_F(KeyPagesTest, DamagedFilesAreShownAndNeverRewritten) {
    const MacroLibraryPaths paths = libraryPaths(DeviceKind::Mouse);
    ASSERT_TRUE(MakeFolders(paths.folder));
    std::ofstream(paths.index) << "[MACROCOUNT]\ncount=99999999999\n[MACRONAME]\n0=bad\n1=worse\n"
                                  "[CURSORCOUNT]\ncount=4\n[CURSORNAME]\n0=name_1\n1=name_2\n2=name_3\n3=name_4\n";
    std::ofstream(paths.folder + "bad.mac")
        << "[MACROACTIONCOUNT]\ncount=4000000000\n[MACROACTION]\n"
           "0=x,y,z,q,w,keyboard_key_A\n1=5,0,138\n2=300,1,138,4,1,keyboard_key_A\n3=1,2,3";
    std::ofstream(paths.folder + "name_1.cur") << "[MACROACTIONCOUNT]\ncount=7\n[MACROACTION]\n0=1,2\n3=zz,0,0,0,0\n4";
    auto snapshot = [&] {
        std::string all;
        for (const auto& f : {paths.index, paths.folder + "bad.mac", paths.folder + "name_1.cur"})
            all += tavrix::testing::ReadWholeFile(f) + "\n--\n";
        return all;
    };
    const std::string before = snapshot();
    Start();
    C("ms_MacroName_list").SelectItem(0);
    C("ms_Macro_list").SelectItem(0);
    if (!kReducedVariant) C("ms_gun_op_0").SetChecked(true);
    InDialog("start_btn", [](ui::Window& w) {
        w.FindControl("ms_MacroName_list")->SelectItem(0);
        w.FindControl("ms_MacroName_list")->SelectItem(1);
        DialogClick(w, "cancel_btn");
    });
    Click("marco_manager_btn");
    EXPECT_EQ(snapshot(), before);
    EXPECT_GE(C("ms_Macro_list").ItemCount(), 1);
}

// Guards a damaged keyboard index at start: the window tells the user in a box where the file
// was kept, and the keyboard's list is made again from the blob in the folder.
TEST_F(KeyPagesTest, DamagedIndexIsToldInABoxAndTheListRebuilt) {
    const std::string folder = DeviceFolder(DeviceKind::Keyboard);
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "kbProfile.ini", std::ios::binary) << std::string("\x01\x02\xfe garbage\n\0\0", 14);
    const std::vector<uint8_t> payload(kKeyboardDevicePayload, 0);
    ASSERT_TRUE(WriteProfileBlob(folder + "mine.config", payload.data(), payload.size(), kBlobKindKeyboard));
    std::string told;
    InDialog("MessageText", [&told](ui::Window& box) {
        told = box.FindControl("MessageText")->Text();
        box.Close(0);
    });
    Start();
    ASSERT_TRUE(WaitFor([&] { return !told.empty(); }, 8000));
    EXPECT_NE(told.find(folder + "kbProfile.ini.damaged"), std::string::npos) << told;
    EXPECT_TRUE(std::filesystem::exists(folder + "kbProfile.ini.damaged"));
    ui::Control& list = C("kb_device_profile_combo");
    ASSERT_GE(list.ItemCount(), 1);
    EXPECT_EQ(list.ItemUserData(0), "mine");
}

}  // namespace
}  // namespace tavrix::app
