// The ways out of the shell on the real skin: the tray menu and its queued choices, closing
// with and without a tray, the bounded shutdown with its workers, timers and late messages,
// the small windows (Escape, Alt+F4, the window manager's close, placement, button rows),
// the profile list's item menu, and whole runs of the program driven through its tray menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/language_settings.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "device/presence_monitor.h"
#include "emulator/demo_desk.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/pointer_settings.h"
#include "profiles/profile_index.h"
#include "settings/device_data.h"
#include "settings/pointer.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::app {
namespace {

using ui::qt::ControlBase;
using ui::qt::QtToolkit;
using ui::qt::QtWindow;

QWidget* WidgetOf(ui::Control* control) {
    auto* base = dynamic_cast<ControlBase*>(control);
    return base ? base->Widget() : nullptr;
}

QtWindow* QtOf(ui::Window* window) { return dynamic_cast<QtWindow*>(window); }

// A key pressed and released on a widget as the keyboard does it: a key the widget does not
// use travels up to its window.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// A left click at a point of a widget (its middle by default), as the mouse does it.
void MouseClick(QWidget* target, QPointF at = QPointF(-1, -1)) {
    ASSERT_NE(target, nullptr);
    if (at.x() < 0) at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

QAction* MenuAction(QMenu* menu, const char* name) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == name) return action;
    return nullptr;
}

std::vector<std::string> MenuNames(QMenu* menu) {
    std::vector<std::string> names;
    if (menu)
        for (QAction* action : menu->actions()) names.push_back(action->objectName().toStdString());
    return names;
}

// Runs `open`, which runs a window modally, and `act` on that window once it is up. A window
// still open 3 s after `act` is closed with -7, so a window that ignores `act` fails the test
// instead of hanging it.
template <class Open>
auto WhileModal(const std::function<void(QtWindow&)>& act, Open open) {
    QTimer poll;
    int acted = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = dynamic_cast<QtWindow*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        if (acted++ == 0)
            act(*w);
        else if (acted > 300 && w->InModalRun())
            w->Close(-7);
    });
    poll.start(10);
    return open();
}

class ShellExitTest : public testing::GuiTestBase {
public:  // the tables of ways below act through it
    void TearDown() override {
        if (main) main->Shutdown();
        main.reset();
        desk.reset();
    }

    // The main window on the emulated devices, with its workers, shown and with the mouse in.
    void StartOnDesk(const char* tray) {
        ::setenv("TAVRIX_TRAY", tray, 1);
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        desk->PlugAll();
        main = std::make_unique<CMainWnd>(desk->Bus());
        main->UseDeviceWorkers();
        main->onQuit = [this] { quit = true; };
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(WaitFor([&] { return main->Channel(DeviceKind::Mouse).IsConnected(); }, 8000));
        ASSERT_TRUE(WaitFor([&] { return main->Window()->IsVisible() && !main->Window()->IsMinimized(); }, 8000));
    }
    // The main window with only the workers a test gives it.
    void StartBare() {
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        main = std::make_unique<CMainWnd>(desk->Bus());
        main->onQuit = [this] { quit = true; };
    }
    void ShowBare() {
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
    }
    ui::Control* Find(const char* name) { return main->Window()->FindControl(name); }
    void RaiseClick(const char* name) {
        main->Window()->Raise(ui::Notification{ui::kEventClick, Find(name), name, 0, 0});
    }
    void ExpectEveryWorkerStopped() {
        for (int slot = 0; slot < CMainWnd::kWorkerCount; ++slot)
            EXPECT_FALSE(main->WorkerRunning(static_cast<CMainWnd::WorkerSlot>(slot))) << slot;
    }

    std::unique_ptr<emu::DemoDesk> desk;
    std::unique_ptr<CMainWnd> main;
    bool quit = false;
};

// Guards the tray menu's exit: its choice runs after the menu has finished with the click
// (run inside the menu's own click handling, the shutdown tore the menu down under it), and
// the shutdown ends with the menu and the tray icon gone and every worker stopped.
TEST_F(ShellExitTest, TrayMenuChoiceRunsAfterTheMenuHasFinished) {
    StartOnDesk("on");
    main->OpenTrayMenu(100, 100);
    QPointer<QMenu> menu = QtToolkit::Instance().CurrentMenu();
    ASSERT_FALSE(menu.isNull());
    QAction* exit = MenuAction(menu, "exit");
    ASSERT_NE(exit, nullptr);
    MouseClick(menu, menu->actionGeometry(exit).center());
    EXPECT_FALSE(quit) << "the choice ran inside the menu's click";
    ASSERT_TRUE(WaitFor([&] { return quit; }, 3000));
    EXPECT_TRUE(main->ShutDown());
    EXPECT_TRUE(menu.isNull());
    EXPECT_FALSE(QtToolkit::Instance().TrayIconShown());
    EXPECT_EQ(main->AbandonedWorkers(), 0);
    ExpectEveryWorkerStopped();
}

// Guards desktops without a tray: the close button, the window manager's close and Alt+F4
// end the program (with every worker stopped), and the title bar offers the tray menu.
TEST_F(ShellExitTest, WithoutATrayClosingEndsTheProgram) {
    const struct {
        const char* way;
        std::function<void(ShellExitTest&)> close;
    } ways[] = {
        {"close button", [](ShellExitTest& t) { MouseClick(WidgetOf(t.Find("closebtn"))); }},
        {"window close", [](ShellExitTest& t) { QtOf(t.main->Window())->close(); }},
        {"Alt+F4", [](ShellExitTest& t) { Key(WidgetOf(t.Find("minbtn")), Qt::Key_F4, Qt::AltModifier); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        quit = false;
        StartOnDesk("off");
        EXPECT_FALSE(main->HasTray());
        EXPECT_FALSE(QtToolkit::Instance().TrayIconShown());
        ASSERT_TRUE(Find("menubtn")->Visible());
        w.close(*this);
        EXPECT_TRUE(quit);
        EXPECT_TRUE(main->ShutDown());
        EXPECT_EQ(main->AbandonedWorkers(), 0);
        ExpectEveryWorkerStopped();
        main.reset();
        desk.reset();
    }
}

// Guards the title bar's menu button and the window's presence without a tray: the button
// opens the tray menu's items, and the window is minimised, not hidden, while no device is
// there (a hidden window could not be reached again), and comes back with a device.
TEST_F(ShellExitTest, WithoutATrayTheWindowOffersTheMenuAndStaysReachable) {
    StartOnDesk("off");
    MouseClick(WidgetOf(Find("menubtn")));
    QMenu* menu = QtToolkit::Instance().CurrentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuNames(menu), (std::vector<std::string>{"lan_en", "lan_cn", "lan_tw", "Menu_Export", "Menu_Import",
                                                         "About_setting", "autostart", "exit"}));
    const ui::Rect button = Find("menubtn")->Position();
    const ui::Rect window = main->Window()->Geometry();
    EXPECT_EQ(menu->pos().y(), window.y + button.y + button.height);
    QtToolkit::Instance().CloseMenu();

    // The first search's raise may still be on its way when the devices go (their departure is
    // noticed at once): it then finds no device and shows its box, which the user closes.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    answer.start(50);
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) desk->Find(kind)->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !main->AnyDeviceConnected() && main->Window()->IsMinimized(); }, 8000));
    EXPECT_TRUE(main->Window()->IsVisible());
    desk->Find(DeviceKind::Mouse)->Plug();
    EXPECT_TRUE(WaitFor([&] { return !main->Window()->IsMinimized(); }, 8000));
}

// Guards desktops with a tray: closing only minimises (the program stays in the tray), and
// the title bar still shows the menu button (a tray host may never open the icon's menu).
TEST_F(ShellExitTest, WithATrayClosingMinimises) {
    StartOnDesk("on");
    EXPECT_TRUE(main->HasTray());
    EXPECT_TRUE(Find("menubtn")->Visible());
    MouseClick(WidgetOf(Find("closebtn")));
    EXPECT_TRUE(main->Window()->IsMinimized());
    main->Window()->Restore();
    QtOf(main->Window())->close();
    EXPECT_TRUE(main->Window()->IsMinimized());
    EXPECT_FALSE(quit);
    EXPECT_FALSE(main->ShutDown());
}

// Guards the stop of a worker that waits for the UI thread while the window goes, both by
// Shutdown and by destruction without it: the UI thread serves nothing then, so the waiting
// send must be let go; otherwise the worker is abandoned after 10 s (or, before, the
// destructor waited for ever).
TEST_F(ShellExitTest, WorkersWaitingForTheUiThreadAreLetGo) {
    for (bool byShutdown : {true, false}) {
        SCOPED_TRACE(byShutdown ? "Shutdown" : "destruction");
        StartBare();
        auto sends = std::make_shared<std::atomic<int>>(0);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        ui::Window* window = nullptr;
        main->SetWorker(CMainWnd::kMouseListener, [&window, sends, ended](Event& stop) {
            while (!stop.IsSet()) {
                window->SendMessage(kMsgMouseReload + 1000, 0, 0);  // a message nobody handles
                ++*sends;
            }
            *ended = true;
        });
        ShowBare();
        window = main->Window();
        ASSERT_TRUE(WaitFor([&] { return sends->load() >= 3; }, 5000));
        if (byShutdown) {
            main->Shutdown();
            EXPECT_TRUE(quit);
            EXPECT_EQ(main->AbandonedWorkers(), 0);
        } else {
            main.reset();
        }
        EXPECT_TRUE(ended->load());
        main.reset();
        desk.reset();
    }
}

// Guards the bound of the stop: a worker that never ends is abandoned once the limit has
// passed (lowered here from 10 s), the others are stopped, the program still quits, and
// destroying the window afterwards waits for nothing.
TEST_F(ShellExitTest, ShutdownAbandonsAWorkerThatDoesNotEnd) {
    StartBare();
    auto release = std::make_shared<Event>(Event::ResetMode::Manual);
    main->SetWorker(CMainWnd::kMouseListener, [release](Event&) { release->Wait(kInfinite); });
    main->SetWorker(CMainWnd::kKeyboardPresence, [](Event& stop) {
        while (!stop.Wait(1)) {
        }
    });
    main->SetWorkerStopLimit(300);
    ShowBare();
    ASSERT_TRUE(WaitFor(
        [&] {
            return main->WorkerRunning(CMainWnd::kMouseListener) && main->WorkerRunning(CMainWnd::kKeyboardPresence);
        },
        5000));
    main->Shutdown();
    EXPECT_TRUE(quit);
    EXPECT_EQ(main->AbandonedWorkers(), 1);
    ExpectEveryWorkerStopped();
    main.reset();
    release->Set();
}

// Guards the order of the shutdown: the timers are stopped (no device writes while the
// monitors stop), and a raise from another copy, a tray click or a worker's page change
// arriving afterwards neither shows the window nor opens a box or a menu.
TEST_F(ShellExitTest, ShutdownStopsTimersAndIgnoresWhatArrivesLate) {
    StartOnDesk("on");
    QtWindow* window = QtOf(main->Window());
    // A send on its way as well: the shutdown stops it with the other timers.
    ASSERT_TRUE(WaitFor([&] { return !main->SendPending(); }, 5000));
    Devar().lightDirty = true;
    ASSERT_TRUE(WaitFor([&] { return window->TimerActive(CMainWnd::kTimerSend); }, 3000));
    main->Shutdown();
    for (int id : {CMainWnd::kTimerSend, CMainWnd::kTimerRepaintOnce, CMainWnd::kTimerMouseRead,
                   CMainWnd::kTimerRepaint, CMainWnd::kTimerKeyboardRead, CMainWnd::kTimerMousepadRead})
        EXPECT_FALSE(window->TimerActive(id)) << id;

    window->PostMessage(kMsgInstance, 0, 0);
    window->PostMessage(kMsgNoDeviceLeft, 0, 0);
    main->OnTray(1);
    main->OnTray(2);
    bool done = false, boxShown = false;
    Toolkit().Post([&] {
        done = true;
        boxShown = OpenMessageBox() != nullptr;
        if (ui::Window* box = OpenMessageBox()) box->Close(0);
    });
    ASSERT_TRUE(WaitFor([&] { return done; }, 3000));
    EXPECT_FALSE(boxShown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QtToolkit::Instance().MenuOpen());
}

// Guards the about window's single owner: opening it twice shows one window, and the main
// window going while it is open frees it once (it was freed twice, by a static and by its
// Qt parent; ASan sees a second free).
TEST_F(ShellExitTest, AboutWindowHasOneOwner) {
    StartBare();
    ShowBare();
    auto aboutWindows = [] {
        int n = 0;
        for (QtWindow* w : QtToolkit::Instance().Windows())
            if (w->isVisible() && w->FindControl("NetText")) ++n;
        return n;
    };
    main->OnMenu(ui::MenuItem{"About_setting", "", ""});
    main->OnMenu(ui::MenuItem{"About_setting", "", ""});
    EXPECT_EQ(aboutWindows(), 1);
    main.reset();
    EXPECT_EQ(aboutWindows(), 0);
}

// Guards the small windows against the ways a user closes them: Escape (pressed on one of
// their buttons), Alt+F4 and the window manager's close end the message box as "Cancel"
// (0), the palette dialog as cancelled (2, colour unchanged) and hide the about window.
TEST_F(ShellExitTest, SmallWindowsCloseOnEscapeAltF4AndWindowClose) {
    const struct {
        const char* way;
        std::function<void(QtWindow&)> act;
    } ways[] = {
        {"Escape", [](QtWindow& w) { Key(WidgetOf(w.FindControl("closebtn")), Qt::Key_Escape); }},
        {"Alt+F4", [](QtWindow& w) { Key(WidgetOf(w.FindControl("closebtn")), Qt::Key_F4, Qt::AltModifier); }},
        {"window close", [](QtWindow& w) { w.close(); }},
    };
    auto owner = Toolkit().CreateWindow("XML_MSG", nullptr);
    ASSERT_TRUE(owner);
    owner->Show();
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        EXPECT_EQ(WhileModal(w.act, [] { return ShowMessage(nullptr, "", "message_text_1", true); }), 0);
        EXPECT_FALSE(MessageShown("message_text_1"));

        ui::Argb chosen = 0x12345678;
        EXPECT_EQ(WhileModal(w.act, [&] { return PickColour(nullptr, 0xFFFF0000, &chosen); }), 2);
        EXPECT_EQ(chosen, 0x12345678u);

        std::unique_ptr<ui::Window> about;
        OpenAbout(*owner, about);
        ASSERT_TRUE(about);
        ASSERT_TRUE(about->IsVisible());
        w.act(*QtOf(about.get()));
        EXPECT_FALSE(about->IsVisible());
    }
}

// Guards the palette dialog's place: opened at the cursor near any corner of the screen it
// lies wholly inside the screen's available area; where it fits it sits 10 px left of and
// 10 px below the cursor.
TEST_F(ShellExitTest, PaletteDialogStaysOnTheScreenNearEachCorner) {
    const ui::Rect a = Toolkit().AvailableArea(0, 0);
    ASSERT_GT(a.width, 0);
    const QRect area(a.x, a.y, a.width, a.height);
    const QPoint roomy = area.topLeft() + QPoint(50, 50);
    const QPoint points[] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight(), roomy};
    for (const QPoint& p : points) {
        SCOPED_TRACE(::testing::Message() << "cursor at " << p.x() << "," << p.y());
        QCursor::setPos(p);
        ASSERT_EQ(QCursor::pos(), p);
        QRect placed;
        WhileModal(
            [&](QtWindow& w) {
                placed = w.frameGeometry();
                w.close();
            },
            [] { return PickColour(nullptr, 0xFFFF0000, nullptr); });
        ASSERT_FALSE(placed.isEmpty());
        EXPECT_TRUE(area.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        if (p == roomy) {
            EXPECT_EQ(placed.x(), p.x() - 10);
            EXPECT_EQ(placed.y(), p.y() + 10);
        }
    }
}

// Guards the button rows of the small windows: OK and Cancel are as high as their row
// (they were drawn at their text's height, about 14 px, in a 34 px row).
TEST_F(ShellExitTest, DialogButtonsTakeTheirRowsHeight) {
    const struct {
        const char* layout;
        std::vector<const char*> buttons;
    } windows[] = {{"XML_MSG", {"cancel_btn", "confirm_btn"}}, {"GmPalletDialog.xml", {"Pallet_BTN_CANCEL", "okbtn"}}};
    for (const auto& w : windows) {
        auto window = Toolkit().CreateWindow(w.layout, nullptr);
        ASSERT_TRUE(window);
        window->Show();
        for (const char* name : w.buttons) {
            SCOPED_TRACE(name);
            QWidget* button = WidgetOf(window->FindControl(name));
            ASSERT_NE(button, nullptr);
            QWidget* row = button->parentWidget();
            WaitFor([&] { return row->height() >= 30 && button->height() == row->height(); }, 1000);
            EXPECT_GE(row->height(), 30);
            EXPECT_EQ(button->height(), row->height());
        }
    }
}

// Guards the tooltips of the title buttons: each language file has their texts (the keys
// showed as tooltips before).
TEST_F(ShellExitTest, TitleButtonTooltipsComeFromTheLanguageFiles) {
    auto window = Toolkit().CreateWindow("XML_MAIN", nullptr);
    ASSERT_TRUE(window);
    for (const char* file : {"lan_en.xml", "lan_cn.xml", "lan_sn.xml"}) {
        ASSERT_TRUE(Toolkit().LoadLanguageFile(file));
        Toolkit().ReloadTexts();
        for (const char* name : {"closebtn", "minbtn", "skinbtn", "menubtn"}) {
            auto* control = dynamic_cast<ControlBase*>(window->FindControl(name));
            ASSERT_NE(control, nullptr) << name;
            ASSERT_FALSE(control->ToolTipKey().empty()) << name;
            const std::string tip = control->Widget()->toolTip().toStdString();
            EXPECT_FALSE(tip.empty()) << file << " " << name;
            EXPECT_NE(tip, control->ToolTipKey()) << file << " " << name;
        }
    }
    Toolkit().LoadLanguageFile("lan_en.xml");
}

// The main window with the profile lists filled, for the list's item menu.
class ProfileMenuTest : public ShellExitTest {
public:
    void SetUp() override {
        ShellExitTest::SetUp();
        ::setenv("TAVRIX_INSTALL_DIR", TAVRIX_TEST_INSTALL_DIR, 1);
        SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>());
        ResetDeviceData();
        StartBare();
        ShowBare();
        ASSERT_TRUE(WaitFor([&] { return Find("config_list")->ItemCount() > 0; }, 5000));
    }
    void TearDown() override {
        ShellExitTest::TearDown();
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        ::unsetenv("TAVRIX_INSTALL_DIR");
    }
    // The panel open and the item menu shown beside the selected entry.
    void OpenItemMenu() {
        RaiseClick("config_btn");
        Find("config_list")->SelectItem(0);
        main->Window()->Raise(ui::Notification{ui::kEventMenu, Find("config_list"), "config_list", 0, 0});
        ASSERT_TRUE(ItemMenuShown());
    }
    bool ItemMenuShown() {
        ui::Control* menu = Find("menu_clicked");
        return menu->Visible() && menu->Position().width > 0 && menu->Position().height > 0;
    }
};

// Guards the profile list's item menu: it goes with the panel, on a click elsewhere and on
// Escape, while a click on one of its own buttons still runs that button.
TEST_F(ProfileMenuTest, ItemMenuClosesWithThePanelAClickElsewhereAndEscape) {
    const struct {
        const char* way;
        std::function<void(ProfileMenuTest&)> act;
    } ways[] = {
        {"panel's close button", [](ProfileMenuTest& t) { t.RaiseClick("config_close_btn"); }},
        {"dimmed area",
         [](ProfileMenuTest& t) {
             t.main->Window()->Raise(ui::Notification{ui::kEventSetFocus, t.Find("close_label"), "close_label", 0, 0});
         }},
        {"click elsewhere", [](ProfileMenuTest& t) { MouseClick(WidgetOf(t.Find("config_display_title"))); }},
        {"click on another page's control", [](ProfileMenuTest& t) { MouseClick(WidgetOf(t.Find("ms_rich_Op_tab"))); }},
        {"Escape", [](ProfileMenuTest& t) { Key(WidgetOf(t.Find("config_list")), Qt::Key_Escape); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        OpenItemMenu();
        w.act(*this);
        EXPECT_FALSE(ItemMenuShown());
    }
    OpenItemMenu();
    const size_t before = ReadProfileNames(kMouseDeviceSet).size();
    MouseClick(WidgetOf(Find("config_copy_btn")));
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet).size(), before + 1);
    EXPECT_FALSE(ItemMenuShown());
}

// Guards Enter in the rename edit: it finishes the rename as leaving the edit does.
TEST_F(ProfileMenuTest, EnterFinishesTheRename) {
    RaiseClick("config_btn");
    Find("config_list")->SelectItem(0);
    RaiseClick("config_edit_btn");
    auto* edit = dynamic_cast<QLineEdit*>(WidgetOf(Find("list_edit")));
    ASSERT_NE(edit, nullptr);
    edit->setText("fast");
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(Find("config_list")->ItemText(0), "fast");
    EXPECT_EQ(ReadProfileNames(kMouseDeviceSet).front(), "fast");
}

// Runs the program itself on the emulated devices under the offscreen platform, with the
// diagnostic log in a file.
class ShellRunTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_LOG", "debug", 1);
    }
    void TearDown() override {
        ::unsetenv("TAVRIX_LOG");
        ::unsetenv("TAVRIX_TEST_HANG_WORKER");
    }
    // The exit status of a run of the script; its log lands in `log`.
    int Run(const std::string& script, int timeoutMs) {
        const std::string file = runFolder.File("script.txt");
        const std::string errors = runFolder.File("log.txt");
        std::ofstream(file) << script;
        const pid_t pid = tavrix::testing::Spawn(
            {TAVRIX_BINARY, "--demo", "--demo-state", StatePath(), "--script", file}, errors);
        if (pid <= 0) return -2;
        const int status = tavrix::testing::WaitExit(pid, timeoutMs);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        log = text.str();
        return status;
    }
    std::string StatePath() { return runFolder.File("state.ini"); }
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    // Whether a whole line of the log is this text.
    bool LoggedLine(const std::string& text) const {
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line == text) return true;
        return false;
    }
    // Every worker the program starts logs its exit line (the program watchers are not
    // started by this build).
    void ExpectExitLines(int exceptListenerOf = -1) const {
        for (const char* text :
             {kKeyboardLightExitText, kDevarLightExitText, kMousepadLightExitText, kSyncLightExitText})
            EXPECT_TRUE(LoggedLine(text)) << text;
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
            EXPECT_TRUE(LoggedLine(PresenceExitText(kind))) << PresenceExitText(kind);
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse}) {
            if (static_cast<int>(kind) == exceptListenerOf) {
                EXPECT_FALSE(LoggedLine(ListenerExitText(kind))) << ListenerExitText(kind);
            } else {
                EXPECT_TRUE(LoggedLine(ListenerExitText(kind))) << ListenerExitText(kind);
            }
        }
    }
    void ExpectStateSaved() {
        IniFile state(StatePath());
        EXPECT_FALSE(state.Sections().empty()) << "no emulated device state at " << StatePath();
    }

    std::string log;
};

// A script ends with a line naming no control: reached only when the run did not end.
constexpr const char* kFailIfStillRunning = "wait 15000\nclick no_such_control_the_run_should_have_ended\n";

// Guards the whole way out through the real tray menu widget, with no tray shown: About
// (closed by its own button), both languages, then exit. Status 0, every worker's exit line,
// the emulated devices' state saved. It crashed at the exit item before, every time.
TEST_F(ShellRunTest, ThroughTheRealTrayMenu) {
    ::setenv("TAVRIX_TRAY", "off", 1);
    const std::string script = std::string(
                                   "settle\n"
                                   "tray About_setting\n"
                                   "click closebtn\n"  // the about window's own
                                   "tray lan_cn\nsettle\n"
                                   "tray lan_en\nsettle\n"
                                   "tray exit\n") +
                               kFailIfStillRunning;
    ASSERT_EQ(Run(script, 60000), 0) << log;
    ExpectExitLines();
    EXPECT_TRUE(Logged("所有对象处于激发状态"));
    EXPECT_FALSE(Logged("abandoned"));
    // The about window took the click: the main window's close button (which ends a run
    // without a tray) was never clicked.
    EXPECT_FALSE(Logged("click closebtn"));
    size_t switches = 0;
    for (size_t at = log.find("写成功！"); at != std::string::npos; at = log.find("写成功！", at + 1)) ++switches;
    EXPECT_EQ(switches, 2u);
    EXPECT_EQ(ReadIniString(MainIniPath(), "SKINIMAGE", "LANGUAGE", ""), "0");
    ExpectStateSaved();
}

// Guards the close button where the desktop has no tray: it ends the run with status 0, the
// workers stopped and the emulated devices' state saved.
TEST_F(ShellRunTest, WithoutATrayTheCloseButtonEndsTheRun) {
    ::setenv("TAVRIX_TRAY", "off", 1);
    ASSERT_EQ(Run(std::string("settle\nclick closebtn\n") + kFailIfStillRunning, 60000), 0) << log;
    ExpectExitLines();
    ExpectStateSaved();
}

// SLOW (about 12 s): the real 10 s bound of the shutdown. With the mouse listener made to
// hang (test hook), the exit through the tray menu still ends the run with status 0 after
// the bound, naming the abandoned worker; the other workers end and the state is saved.
TEST_F(ShellRunTest, SlowShutdownAbandonsAHungWorkerAfterTenSeconds) {
    ::setenv("TAVRIX_TEST_HANG_WORKER", std::to_string(CMainWnd::kMouseListener).c_str(), 1);
    ASSERT_EQ(
        Run(std::string("settle\ntray exit\nwait 25000\nclick no_such_control_the_run_should_have_ended\n"), 90000), 0)
        << log;
    EXPECT_TRUE(Logged("worker 3 (鼠标同步线程设定测试退出) did not end within 10000 ms and is abandoned")) << log;
    EXPECT_TRUE(Logged("所有对象处于非激发状态，超时"));
    ExpectExitLines(static_cast<int>(DeviceKind::Mouse));
    ExpectStateSaved();
}

}  // namespace
}  // namespace tavrix::app
