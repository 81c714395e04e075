// The application shell on the real skin: message box, palette dialog, language settings,
// the main window with its workers on the emulated devices, and single instance across
// two real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app_context.h"
#include "app/help_panel.h"
#include "app/language_settings.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "app/skin_change.h"
#include "keys/assignment.h"
#include "device/protocol.h"
#include "emulator/demo_desk.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using ui::qt::QtToolkit;

class ShellTest : public testing::GuiTestBase {
protected:
    // Clicks the buttons in turn, each once a shown window has it: the windows a modal run
    // opens after this call. It gives up after 5 s, so that nothing is left to click later.
    static void ClickWhenShown(std::vector<std::string> names) {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll, names, next = size_t{0}, ticks = 0]() mutable {
            for (ui::qt::QtWindow* w : QtToolkit::Instance().Windows()) {
                if (next >= names.size() || !w->isVisible()) continue;
                if (auto* c = dynamic_cast<ui::qt::ControlBase*>(w->FindControl(names[next])))
                    if (auto* b = qobject_cast<QAbstractButton*>(c->Widget())) {
                        ++next;
                        b->click();
                        break;
                    }
            }
            if (next >= names.size() || ++ticks > 500) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(10);
    }
};

// Guards the message box results: confirm gives 1, cancel and close give 0, and the timed
// box closes itself with 0.
TEST_F(ShellTest, MessageBoxResults) {
    const struct {
        const char* button;
        int expected;
    } cases[] = {{"confirm_btn", 1}, {"cancel_btn", 0}, {"closebtn", 0}};
    for (const auto& c : cases) {
        ClickWhenShown({c.button});
        EXPECT_EQ(ShowMessage(nullptr, "", "message_text_1", true), c.expected) << c.button;
        EXPECT_FALSE(MessageShown("message_text_1"));
    }
    bool shownMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { shownMeanwhile = shownMeanwhile || MessageShown("message_text_20"); });
    watch.start(10);
    EXPECT_EQ(ShowTimedMessage(true, nullptr, "", "message_text_20", true), 0);
    EXPECT_TRUE(shownMeanwhile);
}

// Guards the palette dialog: a preset then OK gives that colour; closing gives 2 and keeps
// the caller's colour.
TEST_F(ShellTest, PaletteDialog) {
    ui::Argb chosen = 0x12345678;
    ClickWhenShown({"ms_dpi_color_png_1", "okbtn"});
    EXPECT_EQ(PickColour(nullptr, 0xFFFF0000, &chosen), 1);
    EXPECT_EQ(chosen, 0xFF00F6FFu);
    chosen = 0x12345678;
    ClickWhenShown({"closebtn"});
    EXPECT_EQ(PickColour(nullptr, 0xFFFF0000, &chosen), 2);
    EXPECT_EQ(chosen, 0x12345678u);
}

// Guards the language settings: the preset wins over main.ini at start, an unknown setting
// means traditional Chinese, and switching writes both places.
TEST_F(ShellTest, LanguageSettings) {
    MakeFolders(config.Path() + "/tavrix");
    std::ofstream(config.Path() + "/tavrix/language") << "2020\n";
    WriteIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", "0");
    MirrorLanguagePreset();
    EXPECT_EQ(StoredLanguage(), 1);

    std::remove((config.Path() + "/tavrix/language").c_str());
    WriteIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", "2");
    MirrorLanguagePreset();  // no preset: main.ini decides
    EXPECT_EQ(StoredLanguage(), 2);
    ApplyStoredLanguage(QtToolkit::Instance());
    EXPECT_EQ(QtToolkit::Instance().LanguageCode(), "cn_tw");

    auto window = QtToolkit::Instance().CreateWindow("XML_MSG", nullptr);
    ASSERT_TRUE(window);
    SwitchLanguage(QtToolkit::Instance(), *window, 0);
    EXPECT_EQ(StoredLanguage(), 0);
    std::string preset;
    ASSERT_TRUE(ReadLanguagePreset(preset));
    EXPECT_EQ(preset, "1010");
    EXPECT_EQ(QtToolkit::Instance().LanguageText("ui_ok"), "OK");
}

// Guards where the language comes from before anything is shown (the boxes of a first start
// came in Chinese to an English user): main.ini, else the preset, else the desktop's locale;
// unknown settings mean traditional Chinese, unknown presets and locales English.
TEST_F(ShellTest, LanguageComesFromSettingThenPresetThenLocale) {
    const struct {
        const char* locale;   // LC_ALL
        const char* setting;  // main.ini LANGUAGE, nullptr: no main.ini
        const char* preset;   // the user's preset file, nullptr: none
        int expected;
        const char* code;
    } cases[] = {
        {"C.UTF-8", nullptr, nullptr, 0, "en"},
        {"en_GB.UTF-8", nullptr, nullptr, 0, "en"},
        {"zh_CN.UTF-8", nullptr, nullptr, 1, "cn_zh"},
        {"zh_SG", nullptr, nullptr, 1, "cn_zh"},
        {"zh_TW.UTF-8", nullptr, nullptr, 2, "cn_tw"},
        {"zh_HK.Big5HKSCS@stroke", nullptr, nullptr, 2, "cn_tw"},
        {"zh", nullptr, nullptr, 0, "en"},
        {"zh_TWX", nullptr, nullptr, 0, "en"},
        {"", nullptr, nullptr, 0, "en"},
        {"zh_TW.UTF-8", nullptr, "1010", 0, "en"},  // the preset before the locale
        {"C.UTF-8", nullptr, "2020", 1, "cn_zh"},
        {"C.UTF-8", nullptr, "3030", 2, "cn_tw"},
        {"zh_CN.UTF-8", nullptr, "junk", 0, "en"},
        {"zh_CN.UTF-8", "0", nullptr, 0, "en"},  // the stored setting before both
        {"C.UTF-8", "2", "1010", 2, "cn_tw"},
        {"C.UTF-8", "7", nullptr, 2, "cn_tw"},
    };
    const std::string presetFile = config.Path() + "/tavrix/language";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " / " + (c.setting ? c.setting : "-") + " / " +
                     (c.preset ? c.preset : "-"));
        ::setenv("LC_ALL", c.locale, 1);
        std::remove(MainIniPath().c_str());
        std::remove(presetFile.c_str());
        if (c.setting) WriteIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", c.setting);
        if (c.preset) {
            ASSERT_TRUE(WriteLanguagePreset(c.preset));
        }
        EXPECT_EQ(StoredLanguage(), c.expected);
        ApplyStoredLanguage(QtToolkit::Instance());
        EXPECT_EQ(QtToolkit::Instance().LanguageCode(), c.code);
    }
    ::unsetenv("LC_ALL");
}

// Guards traditional Chinese as a choice of its own: chosen from the tray menu it is stored
// as LANGUAGE 2 and preset 3030 and comes back at the next start, the window's first texts
// (the boxes of a start) are traditional, and the mouse button labels stay English.
TEST_F(ShellTest, TraditionalChineseIsChosenAndKept) {
    ::setenv("TAVRIX_TRAY", "on", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    emu::DemoDesk desk({}, "");
    desk.PlugAll();
    {
        auto main = std::make_unique<CMainWnd>(desk.Bus());
        ASSERT_TRUE(main->Create());
        EXPECT_EQ(QtToolkit::Instance().LanguageCode(), "en");
        main->OnMenu(ui::MenuItem{"lan_tw", "", "繁體中文"});
        EXPECT_EQ(ReadIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", ""), "2");
        std::string preset;
        ASSERT_TRUE(ReadLanguagePreset(preset));
        EXPECT_EQ(preset, "3030");
        EXPECT_EQ(main->TrayMenuExtras().back().text, "關閉");
        // The tray icon's own menu speaks the new language at once: a host may show it without
        // asking first.
        QMenu* tray = QtToolkit::Instance().TrayMenu();
        ASSERT_NE(tray, nullptr);
        for (const auto& [name, text] :
             {std::pair{"About_setting", "關於"}, std::pair{"exit", "關閉"}, std::pair{"autostart", "隨桌面啟動"}}) {
            QAction* action = tray->findChild<QAction*>(name);
            ASSERT_NE(action, nullptr) << name;
            EXPECT_EQ(action->text().toStdString(), text) << name;
        }
    }
    // The next start: main.ini gone (a fresh data folder), the preset remains.
    std::remove(MainIniPath().c_str());
    QtToolkit::Instance().SetLanguageCode("en");
    QtToolkit::Instance().LoadLanguageFile("lan_en.xml");
    auto main = std::make_unique<CMainWnd>(desk.Bus());
    main->UseDeviceWorkers();
    ASSERT_TRUE(main->Create());
    // Before the first notification, where a missing default file shows its box.
    EXPECT_EQ(QtToolkit::Instance().LanguageCode(), "cn_tw");
    std::string traditional;
    {
        std::ifstream in(std::string(TAVRIX_TEST_SKIN_DIR) + "/lan_sn.xml");
        std::stringstream text;
        text << in.rdbuf();
        traditional = text.str();
    }
    EXPECT_NE(traditional.find(">" + QtToolkit::Instance().LanguageText("message_text_8") + "<"), std::string::npos);
    main->Window()->Show();
    ASSERT_TRUE(WaitFor([&] { return main->Channel(DeviceKind::Mouse).IsConnected(); }, 8000));
    ASSERT_TRUE(LetQueuedWorkRun());
    EXPECT_EQ(QtToolkit::Instance().LanguageCode(), "cn_tw");
    for (int button = 2; button <= 7; ++button) {
        const ui::Control* label = main->Window()->FindControl("devar_key_" + std::to_string(button));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Text(), DefaultButtonLabel(button)) << button;
    }
    ::unsetenv("LC_ALL");
}

// Guards the main window's life on the emulated devices: the window shows once a device is
// found, the tray menu's exit item follows the language, pulling every device hides the
// window, and shutting down stops every worker.
TEST_F(ShellTest, MainWindowFollowsDevices) {
    ::setenv("TAVRIX_TRAY", "on", 1);  // the behaviour with a tray
    emu::DemoDesk desk({}, "");
    desk.PlugAll();
    auto main = std::make_unique<CMainWnd>(desk.Bus());
    main->UseDeviceWorkers();
    bool quit = false;
    main->onQuit = [&] { quit = true; };
    ASSERT_TRUE(main->Create());
    main->Window()->Show();
    ASSERT_TRUE(WaitFor([&] { return main->AnyDeviceConnected() && main->Window()->IsVisible(); }, 8000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return main->Channel(DeviceKind::Keyboard).IsConnected() &&
                   main->Channel(DeviceKind::Mouse).IsConnected() && main->Channel(DeviceKind::Mousepad).IsConnected();
        },
        8000));
    EXPECT_TRUE(main->Window()->FindControl("ms_tab")->Visible());
    EXPECT_TRUE(main->WorkerRunning(CMainWnd::kMouseListener));

    for (const auto& [language, text] : {std::pair{"0", "Close"}, std::pair{"1", "关闭"}}) {
        WriteIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", language);
        main->OnTray(2);
        QMenu* menu = QtToolkit::Instance().CurrentMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().back()->text().toStdString(), text);
        EXPECT_EQ(menu->actions().back()->objectName(), "exit");
        QtToolkit::Instance().CloseMenu();
    }

    // The close button minimises; the program ends only from the tray menu.
    main->Window()->Raise(ui::Notification{"click", main->Window()->FindControl("closebtn"), "closebtn", 0, 0});
    EXPECT_TRUE(main->Window()->IsMinimized());
    main->Window()->Restore();

    // Pulling the mouse while the keyboard is there selects the keyboard's tab.
    desk.Find(DeviceKind::Mouse)->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !main->Window()->FindControl("ms_tab")->Visible(); }, 8000));
    EXPECT_TRUE(WaitFor([&] { return main->Window()->FindControl("kb_tab")->Checked(); }, 2000));
    EXPECT_TRUE(main->Window()->IsVisible());
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mousepad}) desk.Find(kind)->Unplug();
    EXPECT_TRUE(WaitFor([&] { return !main->AnyDeviceConnected() && !main->Window()->IsVisible(); }, 8000));
    EXPECT_FALSE(main->Window()->FindControl("ms_tab")->Visible());

    main->OnMenu(ui::MenuItem{"exit", "", "Close"});
    EXPECT_TRUE(quit);
    for (int slot = 0; slot < CMainWnd::kWorkerCount; ++slot)
        EXPECT_FALSE(main->WorkerRunning(static_cast<CMainWnd::WorkerSlot>(slot))) << slot;
}

// Guards the path of an edit to the device and of an arrival's full read: a moved stage
// slider reaches the mouse with the next tick as a 56-byte record write carrying the step
// in byte 16, and a mouse plugged back in is shown and then read in full.
TEST_F(ShellTest, EditsAndArrivalsReachTheMouse) {
    emu::DemoDesk desk({}, "");
    desk.PlugAll();
    auto main = std::make_unique<CMainWnd>(desk.Bus());
    main->UseDeviceWorkers();
    ASSERT_TRUE(main->Create());
    main->Window()->Show();
    ASSERT_TRUE(WaitFor([&] { return main->Channel(DeviceKind::Mouse).IsConnected(); }, 8000));
    emu::EmulatedDevice* mouse = desk.Find(DeviceKind::Mouse);
    auto frames = [&](uint8_t command) {
        std::vector<emu::Frame> out;
        for (const auto& r : mouse->Log())
            if (r.frame[3] == command) out.push_back(r.frame);
        return out;
    };

    // Wait out the arrival's read, then edit stage 2.
    ASSERT_TRUE(WaitFor([&] { return !frames(kCmdEndTransfer).empty() && !main->DeviceWorkPending(); }, 8000));
    mouse->ClearLog();
    ui::Control* slider = main->Window()->FindControl("DPI_slider_2");
    ASSERT_NE(slider, nullptr);
    slider->SetRange(0, 79);
    slider->SetValue(37);
    main->Window()->Raise(ui::Notification{ui::kEventValueChanged, slider, "DPI_slider_2", 37, 0});
    ASSERT_TRUE(WaitFor([&] { return !frames(kCmdWriteSettings).empty(); }, 3000));
    const emu::Frame write = frames(kCmdWriteSettings).front();
    EXPECT_EQ(write[4], 56);
    EXPECT_EQ(write[5] | write[6] << 8, 0);
    EXPECT_EQ(write[8 + 16], 37);
    EXPECT_TRUE(std::all_of(write.begin() + 8 + 41, write.begin() + 8 + 56, [](uint8_t b) { return b == 0; }));

    mouse->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !main->Window()->FindControl("ms_tab")->Visible(); }, 5000));
    mouse->ClearLog();
    mouse->Plug();
    ASSERT_TRUE(WaitFor([&] { return main->Window()->FindControl("ms_tab")->Visible(); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return !frames(kCmdEndTransfer).empty() && !main->DeviceWorkPending(); }, 5000));
    // The returning mouse gets the remembered profile (record, key table), then the full read
    // follows.
    std::vector<uint8_t> order;
    for (const auto& r : mouse->Log())
        if (order.empty() || order.back() != r.frame[3]) order.push_back(r.frame[3]);
    EXPECT_EQ(order, (std::vector<uint8_t>{kCmdWriteSettings, kCmdWriteKeyTable, kCmdBeginTransfer, kCmdReadDeviceInfo,
                                           kCmdReadDefaultKeyTable, kCmdReadKeyTable, kCmdEndTransfer}));
    EXPECT_EQ(frames(kCmdReadKeyTable).size(), 15u);  // five slots of three chunks
    main->Shutdown();
}

// Guards the skin-change broadcast reaching the main window's root.
TEST_F(ShellTest, SkinChangeReachesRoot) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    SkinChangeObserver::Instance().Broadcast(SkinChangedParam{true, 0xFF102030, ""});
    EXPECT_EQ(main.Window()->FindControl("root")->BkColor(), 0xFF102030u);
    SkinChangeObserver::Instance().Broadcast(SkinChangedParam{false, 0, "images/bg/carbon.png"});
    EXPECT_EQ(main.Window()->FindControl("root")->BkColor(), 0u);
}

// Guards the panel buttons of the mouse page: each click hides or shows its own panel only,
// and the button's tint follows.
TEST_F(ShellTest, PanelButtonsToggleTheirPanels) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    // clang-format off
    const std::pair<const char*, const char*> pairs[] = {{"DPI_set_btn", "DPI_setting"},
                                                         {"USB_rate_btn", "USB_rate"},
                                                         {"devar_speed_btn", "devar_speed"},
                                                         {"DBC_speed_btn", "db_click_speed"},
                                                         {"gunlun_speed_btn", "gunlun_speed"},
                                                         {"btn_distribute", "devar_key_distribute"},
                                                         {"XY_set_btn", "x_ysetting"},
                                                         {"light_btn", "devar_light"}};
    // clang-format on
    for (const auto& [button, panel] : pairs) {
        SCOPED_TRACE(button);
        ASSERT_NE(w.FindControl(button), nullptr);
        ASSERT_NE(w.FindControl(panel), nullptr);
        const ui::Argb tint = w.FindControl(button)->BkColor();
        for (bool visible : {false, true}) {
            w.Raise(ui::Notification{ui::kEventClick, w.FindControl(button), button, 0, 0});
            EXPECT_EQ(w.FindControl(panel)->Visible(), visible);
            EXPECT_EQ(w.FindControl(button)->BkColor() == tint, visible);
            for (const auto& [other, otherPanel] : pairs) {
                if (other == button) continue;
                EXPECT_TRUE(w.FindControl(otherPanel)->Visible()) << otherPanel;
            }
        }
    }
}

// Guards the title bar's size buttons: maxbtn maximises the window and gives way to restorebtn,
// which brings the normal size back.
TEST_F(ShellTest, MaximiseAndRestoreFromTheTitleBar) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    w.Show();
    auto click = [&w](const char* name) {
        w.Raise(ui::Notification{ui::kEventClick, w.FindControl(name), name, 0, 0});
    };
    ASSERT_TRUE(w.FindControl("maxbtn")->Visible());
    ASSERT_FALSE(w.IsMaximized());
    click("maxbtn");
    EXPECT_TRUE(WaitFor([&] { return w.IsMaximized(); }, 2000));
    EXPECT_FALSE(w.FindControl("maxbtn")->Visible());
    EXPECT_TRUE(w.FindControl("restorebtn")->Visible());
    click("restorebtn");
    EXPECT_TRUE(WaitFor([&] { return !w.IsMaximized() && !w.IsMinimized(); }, 2000));
    EXPECT_TRUE(w.FindControl("maxbtn")->Visible());
    EXPECT_FALSE(w.FindControl("restorebtn")->Visible());
}

// Answers a message box with the key when it opens (a modal run) and records that it did.
class MessageWatch {
public:
    explicit MessageWatch(std::string key) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, key = std::move(key)] {
            if (!MessageShown(key)) return;
            ++shown;
            if (ui::Window* box = OpenMessageBox()) box->Close(0);
        });
        m_poll.start(10);
    }
    int shown = 0;

private:
    QTimer m_poll;
};

// Guards the help panel: the first press shows it at full size inside the window, the second
// collapses it, an entry collapses it so that the next press shows it again, and so does the
// mouse picture taking the focus; the web entry opens the address of the setting (the maker's
// home page by default) and the update entry, with no updater in the program's folder, says so.
TEST_F(ShellTest, HelpPanelAndItsEntries) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    w.Show();
    ui::Control* panel = w.FindControl("ques_click");
    ASSERT_NE(panel, nullptr);
    const int windowWidth = w.FindControl("root")->Position().width;
    auto raise = [&w](const char* type, const char* name) {
        w.Raise(ui::Notification{type, w.FindControl(name), name, 0, 0});
    };
    auto shownWhole = [&] {
        const ui::Rect r = panel->Position();
        const bool whole = panel->Visible() && r.width == 151 && r.height == 85 && r.x >= 0 &&
                           r.x + r.width <= windowWidth;
        if (!whole) ADD_FAILURE() << r.x << "," << r.y << " " << r.width << "x" << r.height << " in " << windowWidth;
        return whole;
    };
    raise(ui::kEventClick, "quesbtn");
    EXPECT_TRUE(shownWhole());
    raise(ui::kEventClick, "QUESBTN");
    EXPECT_EQ(panel->Position().width, 0);
    raise(ui::kEventClick, "quesbtn");
    EXPECT_TRUE(shownWhole());
    raise(ui::kEventClick, "menu_website");
    EXPECT_EQ(panel->Position(), (ui::Rect{0, 0, 0, 0}));
    raise(ui::kEventClick, "quesbtn");
    EXPECT_TRUE(shownWhole());
    raise(ui::kEventSetFocus, "devar_map");
    EXPECT_FALSE(panel->Visible());
    raise(ui::kEventClick, "quesbtn");
    EXPECT_TRUE(shownWhole());

    EXPECT_EQ(MakerWebsite(), kDefaultWebsite);
    raise(ui::kEventClick, "menu_restore");
    WriteIniString(MainIniPath(), "HELP", "WEBSITE", "https://example.org/help");
    raise(ui::kEventClick, "menu_restore");
    EXPECT_EQ(*openedUrls, (std::vector<std::string>{kDefaultWebsite, "https://example.org/help"}));
    EXPECT_EQ(panel->Position().width, 0);

    ASSERT_FALSE(std::filesystem::exists(ExecutableFolder() + "/" + kUpdaterName));
    MessageWatch watch("message_updater_missing");
    raise(ui::kEventClick, "MENU_UPDATE");
    EXPECT_EQ(watch.shown, 1);
}

// Guards the updater's start: the folder's program runs with the one argument "NULL" in that
// folder, whatever the folder's name holds (no shell reads it); a folder whose updater is missing
// or cannot run gets the message and nothing starts.
TEST_F(ShellTest, UpdaterStartsWithNullInItsFolder) {
    const std::string folder = data.File("up date; touch injected");
    ASSERT_TRUE(MakeFolders(folder));
    const std::string updater = folder + "/" + kUpdaterName;
    const std::string out = data.File("updater.out");
    std::ofstream(updater) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(pwd -P)\" > '" << out << ".part' && mv '"
                           << out << ".part' '" << out << "'\n";
    ASSERT_EQ(::chmod(updater.c_str(), 0755), 0);
    EXPECT_EQ(RunUpdater(nullptr, folder), 1);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out); }, 5000));
    std::ifstream lines(out);
    std::string count, argument, workingFolder;
    std::getline(lines, count);
    std::getline(lines, argument);
    std::getline(lines, workingFolder);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, "NULL");
    EXPECT_EQ(workingFolder, std::filesystem::canonical(folder).string());
    EXPECT_FALSE(std::filesystem::exists(data.File("injected")));

    ASSERT_EQ(::chmod(updater.c_str(), 0644), 0);  // there but not runnable
    const std::string empty = data.File("empty");
    ASSERT_TRUE(MakeFolders(empty));
    for (const std::string& f : {folder, empty, std::string()}) {
        SCOPED_TRACE(f);
        MessageWatch watch("message_updater_missing");
        EXPECT_EQ(RunUpdater(nullptr, f), 0);
        EXPECT_EQ(watch.shown, 1);
    }
}

// Guards the mouse picture's two views: a check shows its page of devar_tab and clears the
// other check.
TEST_F(ShellTest, PictureViewsFollowTheirChecks) {
    emu::DemoDesk desk({}, "");
    CMainWnd main(desk.Bus());
    ASSERT_TRUE(main.Create());
    ui::Window& w = *main.Window();
    ui::Control* front = w.FindControl("DevarFront_check");
    ui::Control* side = w.FindControl("DevarSide_check");
    ui::Control* tabs = w.FindControl("devar_tab");
    ASSERT_TRUE(front && side && tabs);
    EXPECT_EQ(tabs->SelectedTab(), 0);
    side->SetChecked(true);  // as a click does: the option announces its selection
    EXPECT_EQ(tabs->SelectedTab(), 1);
    EXPECT_FALSE(front->Checked());
    front->SetChecked(true);
    EXPECT_EQ(tabs->SelectedTab(), 0);
    EXPECT_FALSE(side->Checked());
}

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;
using tavrix::testing::Spawn;
using tavrix::testing::WaitExit;

// Whether a socket inside the folder listens (the kernel's table of Unix sockets: flag
// 0x10000 marks one that accepts connections). Watching it connects to nothing.
bool ListeningIn(const std::string& folder) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
        if (path.rfind(folder + "/", 0) == 0 && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000) != 0) return true;
    }
    return false;
}

// Guards single instance with real processes: the second copy exits 0 at once without a
// window while the first keeps running.
TEST_F(ShellTest, SecondCopyExitsAndFirstStays) {
    PrepareProgramRuns();
    const std::string script = runFolder.File("first.txt");
    std::ofstream(script) << "wait 3000\nquit\n";
    const pid_t first = Spawn({TAVRIX_BINARY, "--demo", "--script", script});
    ASSERT_GT(first, 0);
    // The first copy holds the lock once its socket listens.
    ASSERT_TRUE(WaitFor([&] { return ListeningIn(runFolder.Path()); }, 5000));
    const pid_t second = Spawn({TAVRIX_BINARY, "--demo"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 5000), 0);
    int status = 0;
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0);  // still running
    // Its script ends it after 3 s; the bound only stops a hang, and a sanitizer build on a
    // loaded machine needs many seconds to start and to stop its worker threads.
    EXPECT_EQ(WaitExit(first, 60000), 0);
}

// Guards the program's own wiring of tavrixctl's hand-over: while it runs, the tool's set and
// get are carried out by it on its emulated mouse, so the get finds what the set made (two
// runs of the tool alone, each on fresh emulated devices, never agree so).
TEST_F(ShellTest, RunningProgramCarriesOutTheToolsCommands) {
    PrepareProgramRuns();
    const std::string script = runFolder.File("long.txt");
    std::ofstream(script) << "wait 60000\nquit\n";  // the bound of the run; the test ends it sooner
    const pid_t window = Spawn({TAVRIX_BINARY, "--demo", "--script", script});
    ASSERT_GT(window, 0);
    ASSERT_TRUE(WaitFor([&] { return ListeningIn(runFolder.Path()); }, 10000));
    const std::string out = runFolder.File("ctl-out.txt"), err = runFolder.File("ctl-err.txt");
    auto ctl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), TAVRIX_CTL);
        return RunProgram(args, out, err, 60000);
    };
    // Until the window is up and has found its mouse, the answer is status 1.
    int status = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            return (status = ctl({"--demo", "set", "ms", "dpi", "2", "1600"})) != 1;
        },
        30000))
        << ReadWholeFile(err);
    EXPECT_EQ(status, 0) << ReadWholeFile(err);
    EXPECT_EQ(ReadWholeFile(out), "result 1\n");
    EXPECT_EQ(ctl({"--demo", "--json", "get", "ms"}), 0) << ReadWholeFile(err);
    EXPECT_NE(ReadWholeFile(out).find(",\"dpi\":1600,"), std::string::npos) << ReadWholeFile(out);
    ::kill(window, SIGTERM);
    WaitExit(window, 30000);
}

// Guards the script driver's error rule: a line naming an unknown control or command stops
// the program with status 2 and names the line; a good script ends with 0.
TEST_F(ShellTest, ScriptErrorsNameTheLine) {
    PrepareProgramRuns();
    const struct {
        const char* script;
        int status;
        const char* message;
    } cases[] = {
        {"wait 100\n# a comment\nclick no_such_control\n", 2, "line 3"},
        {"frobnicate ms_tab\n", 2, "line 1"},
        {"settle\nclick kb_tab\nselect DPI_slider_1 0\nquit\n", 2, "line 3"},
        {"settle\nclick KB_TAB\npress ms dpi\nunplug mp\nwait 100\nplug mp\nquit\n", 0, ""},
        {"wait 500\ntray lan_en\nwait 100\ntray no_such_item\nwait 3000\nquit\n", 2, "line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string script = runFolder.File("s.txt");
        const std::string errors = runFolder.File("err.txt");
        std::ofstream(script) << c.script;
        const pid_t pid = Spawn({TAVRIX_BINARY, "--demo", "--script", script}, errors);
        ASSERT_GT(pid, 0);
        const int status = WaitExit(pid, 20000);
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A sanitizer's report (status 66 under ThreadSanitizer) is in what the program wrote.
        EXPECT_EQ(status, c.status) << text;
        if (*c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

// Guards the whole path in the real program on the emulated devices: first start creates
// "profile1" for each set, a moved stage slider goes out as a 56-byte record write with the
// step in byte 16 and lands in the profile's blob, and a mouse plugged back in is read in
// full (begin, information, default table, the slot tables, end).
TEST_F(ShellTest, ScriptedRunOnTheEmulatedDevices) {
    PrepareProgramRuns();
    const std::string script = runFolder.File("run.txt");
    const std::string trace = runFolder.File("trace.txt");
    std::ofstream(script) << "settle\nclick ms_tab\nclick ms_rich_Op_tab\nwait 200\nset DPI_slider_2 20\n"
                             "wait 600\nunplug ms\nwait 2500\nplug ms\nwait 3500\nquit\n";
    const pid_t pid = Spawn({TAVRIX_BINARY, "--demo", "--trace", trace, "--script", script});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitExit(pid, 60000), 0);

    const std::string folder = data.Path();
    for (const char* index : {"/ms/msProfile.ini", "/kb/kbProfile.ini", "/mp/mpProfile.ini"}) {
        IniFile ini(folder + index);
        EXPECT_FALSE(ini.Sections().empty()) << index;
    }
    EXPECT_EQ(ReadIniString(folder + "/ms/msProfile.ini", "PROFILEDEVICENAME", "0", ""), "profile1");

    // The mouse's frames as sent: command byte and data.
    std::vector<std::vector<int>> sent;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string ms, unit, device, direction;
        words >> ms >> device >> direction;
        if (device != "ms" || direction != ">") continue;
        std::vector<int> bytes;
        for (std::string hex; words >> hex;) bytes.push_back(std::stoi(hex, nullptr, 16));
        if (bytes.size() == 64) sent.push_back(bytes);
    }
    ASSERT_FALSE(sent.empty());
    size_t write = sent.size();
    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i][3] == kCmdWriteSettings && sent[i][4] == 56 && sent[i][8 + 16] == 20) write = i;
    ASSERT_LT(write, sent.size()) << "no record write with step 20 in byte 16";
    for (int b = 8 + 41; b < 8 + 56; ++b) EXPECT_EQ(sent[write][b], 0) << b;

    // After the write: the arrival's full read of the returning mouse, in order.
    std::vector<int> order;
    for (size_t i = write + 1; i < sent.size(); ++i)
        if (order.empty() || order.back() != sent[i][3]) order.push_back(sent[i][3]);
    const std::vector<int> read = {kCmdBeginTransfer, kCmdReadDeviceInfo, kCmdReadDefaultKeyTable, kCmdReadKeyTable,
                                   kCmdEndTransfer};
    EXPECT_NE(std::search(order.begin(), order.end(), read.begin(), read.end()), order.end());

    std::ifstream blob(folder + "/ms/profile1.config", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(blob)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 16u + 512u + 16u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16 + 512 + 16]), 20);
}

}  // namespace
}  // namespace tavrix::app
