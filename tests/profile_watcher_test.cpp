// The profile watchers' passes over real index files, and the foreground backends against a
// virtual X server and stand-ins for the Sway and Hyprland sockets and their events.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/desktop_scripts.h"
#include "platform/foreground_process.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/session_bus_foreground.h"
#include "profiles/profile_index.h"
#include "profiles/profile_watcher.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_x_server.h"
#include "tests/support/wait_for.h"
#include "tests/support/scoped_env.h"

namespace tavrix {
namespace {

using tavrix::testing::ScopedEnv;

using testing::WaitFor;

// ---------------------------------------------------------------------------------------
// Watcher passes

// A list the watcher selects in: selecting an entry other than the selected one applies it,
// and leaves the select section alone as the watcher's selection in the window does.
struct FakeList {
    const ProfileSet* set = nullptr;
    int entries = 3;
    int selected = 0;
    std::vector<int> applied;

    ProfileWatcherUi Ui() {
        ProfileWatcherUi ui;
        ui.entryCount = [this] { return entries; };
        ui.select = [this](int k) {
            if (k < 0 || k >= entries || k == selected) return;
            selected = k;
            applied.push_back(k);
        };
        return ui;
    }
};

// What a watcher on its own thread applied, in order: an entry other than the selected one.
struct AppliedEntries {
    void Select(int k) {
        std::lock_guard hold(lock);
        if (k == selected) return;
        selected = k;
        applied.push_back(k);
    }
    std::vector<int> Now() {
        std::lock_guard hold(lock);
        return applied;
    }

private:
    std::mutex lock;
    std::vector<int> applied;
    int selected = 0;
};

class ProfileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
            const std::string index = ProfileIndexPath(kind);
            ASSERT_TRUE(MakeFolders(std::filesystem::path(index).parent_path().string()));
            ASSERT_TRUE(WriteFileAtomically(index, ""));
        }
    }

    static void Link(const ProfileSet& set, int k, const char* flag, const char* path) {
        ASSERT_TRUE(WriteLinkFlag(set, k, flag));
        ASSERT_TRUE(WriteLinkPath(set, k, path));
    }

    // One pass with the given program in front; no waiting.
    static bool Pass(const ProfileSet& set, FakeList& list, const std::string& program) {
        FixedForegroundProcess foreground;
        foreground.SetProgramPath(program);
        list.set = &set;
        const ProfileWatcherRow row{&set, "stop"};
        return RunProfileWatcherPass(row, foreground, list.Ui(), [](int) { return true; });
    }

    testing::TempFolder folder{"tavrix-watch"};
    ScopedEnv data{"TAVRIX_DATA_DIR", folder.Path().c_str()};
};

// Guards which entry a program selects: exactly flag 1, the whole path without regard to
// case, the lowest of several, nothing for an empty or unknown program.
TEST_F(ProfileWatcherTest, LinkedEntryRules) {
    const ProfileSet& set = kMousepadLightSet;
    Link(set, 0, "2", "/usr/bin/game");    // shown as linked, never matches
    Link(set, 1, "1", "/usr/bin/Game");    // matches /usr/bin/game without regard to case
    Link(set, 2, "1", "/usr/bin/game");    // the same program: the lower entry wins
    Link(set, 3, "1", "/opt/other/game");  // the same file name in another folder
    // clang-format off
    const struct {
        const char* program;
        int entries;
        int expected;
    } cases[] = {
        {"/usr/bin/game", 4, 1},  {"/USR/BIN/GAME", 4, 1}, {"/usr/local/bin/game", 4, -1},
        {"/opt/other/game", 4, 3}, {"/opt/other/game", 3, -1},  // entry 3 is not in the list
        {"", 4, -1},              {"game", 4, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(LinkedEntry(set, c.entries, c.program), c.expected);
    }
}

// Guards links by window class or app id: they match the class without regard to case, never
// a path, and a path link never matches a class; a window known by both matches either.
TEST_F(ProfileWatcherTest, LinksByClassOrPath) {
    const ProfileSet& set = kKeyboardDeviceSet;
    Link(set, 0, "1", "XEyes");           // a class link
    Link(set, 1, "1", "/usr/bin/xeyes");  // a path link
    Link(set, 2, "1", "0");               // the missing-path default never names a class
    // clang-format off
    const struct {
        ForegroundProgram program;
        int expected;
    } cases[] = {
        {{"", "xeyes"}, 0},               {{"", "XEYES"}, 0},
        {{"/usr/bin/xeyes", ""}, 1},      {{"/usr/bin/xeyes", "XEyes"}, 0},
        {{"/usr/bin/other", "XEyes"}, 0}, {{"", "/usr/bin/xeyes"}, -1},
        {{"XEyes", ""}, -1},              {{"", "0"}, -1},
        {{"", "xeye"}, -1},               {{"", ""}, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.path + " | " + c.program.appId);
        EXPECT_EQ(LinkedEntry(set, 3, c.program), c.expected);
    }
}

// Guards the hand-back: while the linked program stays in front its profile is applied once
// and the select section keeps the user's choice; when it leaves, the user's profile returns.
TEST_F(ProfileWatcherTest, LinkedProfileAppliesOnceAndTheUsersChoiceReturns) {
    const ProfileSet& set = kMouseKeysSet;
    Link(set, 2, "1", "/usr/bin/game");
    ASSERT_TRUE(WriteSelectedProfile(set, 1));
    FakeList list;
    list.selected = 1;
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(Pass(set, list, "/usr/bin/game"));
        EXPECT_EQ(ReadSelectedProfile(set), 1) << "pass " << pass;
    }
    EXPECT_EQ(list.applied, std::vector<int>{2});
    ASSERT_TRUE(Pass(set, list, "/usr/bin/editor"));
    ASSERT_TRUE(Pass(set, list, "/usr/bin/editor"));
    EXPECT_EQ(list.applied, (std::vector<int>{2, 1}));
    EXPECT_EQ(ReadSelectedProfile(set), 1);
}

// Guards a user's pick made while a pass waits: it is not replaced by the number the pass
// read before.
TEST_F(ProfileWatcherTest, UsersPickDuringAPassStands) {
    const ProfileSet& set = kKeyboardLightSet;
    Link(set, 0, "1", "/usr/bin/game");
    ASSERT_TRUE(WriteSelectedProfile(set, 1));
    FakeList list;
    list.set = &set;
    list.selected = 1;
    FixedForegroundProcess foreground;
    foreground.SetProgramPath("/usr/bin/game");
    const ProfileWatcherRow row{&set, "stop"};
    ASSERT_TRUE(RunProfileWatcherPass(row, foreground, list.Ui(), [&](int) {
        WriteSelectedProfile(set, 2);  // the user picks entry 2 during the pause
        return true;
    }));
    EXPECT_EQ(ReadSelectedProfile(set), 2);
}

// Guards the shared program paths of the keyboard's device and key sets: each set keeps its
// own flags over one stored path.
TEST_F(ProfileWatcherTest, KeyboardSetsShareTheirPaths) {
    Link(kKeyboardDeviceSet, 0, "1", "/usr/bin/game");
    EXPECT_EQ(LinkedEntry(kKeyboardKeysSet, 2, "/usr/bin/game"), -1);  // its own flag is 0
    ASSERT_TRUE(WriteLinkFlag(kKeyboardKeysSet, 0, "1"));
    EXPECT_EQ(LinkedEntry(kKeyboardKeysSet, 2, "/usr/bin/game"), 0);
}

// Guards the ends of a watcher: a missing list ends it in its first pass, and a stop request
// ends it within its wait.
TEST_F(ProfileWatcherTest, WatcherEndsWithoutItsListOrWhenAskedToStop) {
    FixedForegroundProcess foreground;
    Event stop;
    int counted = 0;
    ProfileWatcherUi gone;
    gone.entryCount = [&] { return ++counted, -1; };
    gone.select = [](int) { ADD_FAILURE() << "nothing to select in"; };
    RunProfileWatcher(kProfileWatchers[0], foreground, gone, stop);
    EXPECT_EQ(counted, 1);

    FakeList list;
    list.set = kProfileWatchers[4].set;
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        RunProfileWatcher(kProfileWatchers[4], foreground, list.Ui(), stop);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.Set();
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 1000));
    watcher.join();
}

// Guards the wake-up: a change of the foreground program starts a pass at once, with no
// fallback pass to fall back on, and a linked program applies its profile once per change.
TEST_F(ProfileWatcherTest, ChangeOfTheForegroundProgramWakesTheWatcher) {
    const ProfileSet& set = kMousepadLightSet;
    Link(set, 1, "1", "/usr/bin/game");
    ASSERT_TRUE(WriteSelectedProfile(set, 0));
    FixedForegroundProcess foreground;
    AppliedEntries entries;
    std::atomic<int> passes{0};
    ProfileWatcherUi ui;
    ui.entryCount = [&] { return ++passes, 3; };
    ui.select = [&](int k) { entries.Select(k); };
    Event stop;
    std::thread watcher([&] { RunProfileWatcher({&set, "stop"}, foreground, ui, stop, kInfinite); });
    ASSERT_TRUE(WaitFor([&] { return passes.load() == 1; }));
    foreground.SetProgramPath("/usr/bin/game");
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == std::vector<int>{1}; }));
    foreground.SetProgramPath("/usr/bin/game");  // the same program reported again
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= 3; }));
    foreground.SetProgramPath("/usr/bin/editor");
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == (std::vector<int>{1, 0}); }));
    EXPECT_EQ(ReadSelectedProfile(set), 0);
    stop.Set();
    watcher.join();
}

// ---------------------------------------------------------------------------------------
// Foreground backends

std::string SelfExecutable() { return ExecutableOfProcess(::getpid()); }

// Guards the X11 backend: it follows _NET_ACTIVE_WINDOW as it changes, through the window's
// _NET_WM_PID, without being asked again.
TEST(ForegroundProcessTest, X11FollowsTheActiveWindow) {
    if (!testing::VirtualXServer::Installed()) GTEST_SKIP() << "no Xvfb";
    testing::VirtualXServer x;
    ASSERT_TRUE(x.Valid());
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), sway("SWAYSOCK", nullptr),
        display("DISPLAY", x.Display().c_str());
    const xcb_window_t ours = x.MakeWindow(static_cast<uint32_t>(::getpid()));
    const xcb_window_t anonymous = x.MakeWindow(std::nullopt);

    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "x11");
    EXPECT_EQ(foreground->ProgramPath(), "");  // nothing active yet
    x.Activate(ours);
    EXPECT_TRUE(WaitFor([&] { return foreground->ProgramPath() == SelfExecutable(); }));
    x.Activate(anonymous);
    EXPECT_TRUE(WaitFor([&] { return foreground->ProgramPath().empty(); }));
    x.Activate(ours);
    EXPECT_TRUE(WaitFor([&] { return foreground->ProgramPath() == SelfExecutable(); }));
    foreground.reset();  // stops its thread while the server is still there
}

// Guards windows whose client sets no _NET_WM_PID (xeyes): they are known by their WM_CLASS,
// a change sets the change listeners, and the chooser finds the client list's windows.
TEST(ForegroundProcessTest, X11KnowsWindowsWithoutAPidByTheirClass) {
    if (!testing::VirtualXServer::Installed()) GTEST_SKIP() << "no Xvfb";
    testing::VirtualXServer x;
    ASSERT_TRUE(x.Valid());
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), sway("SWAYSOCK", nullptr),
        display("DISPLAY", x.Display().c_str()), wayland("WAYLAND_DISPLAY", nullptr);
    const xcb_window_t eyes = x.MakeWindow(std::nullopt);
    x.SetClass(eyes, "xeyes", "XEyes");
    const xcb_window_t ours = x.MakeWindow(static_cast<uint32_t>(::getpid()));
    x.SetClass(ours, "tests", "");  // no class: the instance stands for it
    x.SetClientList({eyes, ours});

    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "x11");
    EXPECT_TRUE(foreground->ReportsChanges());
    Event changed(Event::ResetMode::Auto);
    foreground->AddChangeListener(&changed);
    x.Activate(eyes);
    EXPECT_TRUE(changed.Wait(5000));
    EXPECT_TRUE(WaitFor([&] { return foreground->Program() == ForegroundProgram{"", "XEyes"}; }));
    x.Activate(ours);
    EXPECT_TRUE(WaitFor([&] { return foreground->Program() == ForegroundProgram{SelfExecutable(), "tests"}; }));
    EXPECT_TRUE(changed.Wait(5000));

    const std::vector<OpenProgram> open = foreground->OpenPrograms();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].program, (ForegroundProgram{"", "XEyes"}));
    EXPECT_EQ(open[1].program, (ForegroundProgram{SelfExecutable(), "tests"}));
    foreground->RemoveChangeListener(&changed);
    foreground.reset();
}

// Guards the class taken from a WM_CLASS value and what may be stored as a class link.
TEST(ProgramLinks, WindowClassesAndAppIds) {
    using namespace std::string_literals;
    // clang-format off
    const struct {
        std::string property;
        std::string expected;
    } cases[] = {
        {"xeyes\0XEyes\0"s, "XEyes"},  {"navigator\0firefox-esr\0"s, "firefox-esr"},
        {"only\0"s, "only"},            {"only"s, "only"},
        {"inst\0\0"s, "inst"},         {"\0\0"s, ""},
        {"a/b\0c\\d\0"s, ""},        {"x\0bad\nclass\0"s, "x"},
        {std::string(300, 'a') + '\0' + "ok"s, "ok"},
        {""s, ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ClassOfWmClass(c.property), c.expected) << c.property;
    EXPECT_TRUE(LinkableProgram("org.kde.dolphin"));
    EXPECT_TRUE(LinkableProgram("Google-chrome"));
    for (const char* bad : {"", "0", " x", "x ", "a/b", "C:\\x.exe", "line\nbreak"})
        EXPECT_FALSE(LinkableProgram(bad)) << bad;
    EXPECT_FALSE(LinkableProgram(std::string(kMaxAppIdLength + 1, 'a')));
}

// The side of a desktop script: a connection to the bus that calls the program's object.
class BusCaller {
public:
    explicit BusCaller(const std::string& address) {
        m_connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~BusCaller() {
        if (!m_connection) return;
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    BusCaller(const BusCaller&) = delete;
    BusCaller& operator=(const BusCaller&) = delete;
    bool Valid() const { return m_connection != nullptr; }

    // Calls `method` with `args` (floating, consumed); the error's text, empty when it succeeded.
    std::string Call(const char* method, GVariant* args) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_connection, kForegroundBusName, kForegroundObjectPath,
                                                      kForegroundInterface, method, args, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            return {};
        }
        std::string text = error ? error->message : "failed";
        g_clear_error(&error);
        return text;
    }
    std::string Activated(int32_t pid, const std::string& appId, const std::string& caption) {
        return Call("WindowActivated", g_variant_new("(iss)", pid, appId.c_str(), caption.c_str()));
    }

private:
    GDBusConnection* m_connection = nullptr;
};

// Guards the session-bus backend of KWin and GNOME Shell: chosen on their Wayland sessions, it
// owns its name, takes each activation a script reports (path through the pid, class), wakes
// the listeners, and is recognised only once a script has reported.
TEST(ForegroundProcessTest, SessionBusTakesTheScriptsReports) {
    if (!testing::PrivateSessionBus::Installed()) GTEST_SKIP() << "no dbus-daemon";
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.Valid());
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), sway("SWAYSOCK", nullptr),
        address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str()), wayland("WAYLAND_DISPLAY", "wayland-test"),
        desktop("XDG_CURRENT_DESKTOP", "KDE");
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "kwin");
    auto* busBackend = dynamic_cast<SessionBusForegroundProcess*>(foreground.get());
    ASSERT_NE(busBackend, nullptr);
    EXPECT_TRUE(WaitFor([&] { return busBackend->OwnsName(); }));
    EXPECT_FALSE(foreground->Recognises());  // no script has reported yet

    Event changed(Event::ResetMode::Auto);
    foreground->AddChangeListener(&changed);
    BusCaller script(bus.Address());
    ASSERT_TRUE(script.Valid());
    EXPECT_EQ(script.Activated(::getpid(), "org.example.Game", "Level 1"), "");
    EXPECT_TRUE(changed.Wait(5000));
    EXPECT_TRUE(foreground->Recognises());
    EXPECT_EQ(foreground->Program(), (ForegroundProgram{SelfExecutable(), "org.example.Game"}));

    // A client without a process the program may read, and a caption far too long.
    const std::string longCaption = "a\nb" + std::string(1000, 'c');
    EXPECT_EQ(script.Activated(0, "XEyes", longCaption), "");
    EXPECT_TRUE(changed.Wait(5000));
    EXPECT_EQ(foreground->Program(), (ForegroundProgram{"", "XEyes"}));
    const std::vector<OpenProgram> open = foreground->OpenPrograms();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].program.appId, "XEyes");
    EXPECT_EQ(open[0].caption.size(), kMaxCaptionLength);
    EXPECT_EQ(open[0].caption.substr(0, 3), "a b");
    EXPECT_EQ(open[1].program.appId, "org.example.Game");

    // Calls the interface does not take leave the program as it was.
    // clang-format off
    const struct {
        const char* method;
        GVariant* args;
    } refused[] = {
        {"WindowActivated", g_variant_new("(sss)", "1", "Other", "")},
        {"WindowActivated", g_variant_new("(is)", 1, "Other")},
        {"Quit", g_variant_new("()")},
    };
    // clang-format on
    for (const auto& c : refused) EXPECT_NE(script.Call(c.method, c.args), "") << c.method;
    EXPECT_EQ(foreground->Program(), (ForegroundProgram{"", "XEyes"}));
    // Class values that are not names are dropped; the pid still counts.
    for (const std::string& bad : {std::string(kMaxAppIdLength + 1, 'a'), std::string("a/b"), std::string("0")}) {
        EXPECT_EQ(script.Activated(::getpid(), bad, ""), "");
        EXPECT_EQ(foreground->Program(), (ForegroundProgram{SelfExecutable(), ""}));
    }
    foreground->RemoveChangeListener(&changed);
    foreground.reset();
}

// Guards which desktops' scripts report over the bus.
TEST(ForegroundProcessTest, ReportingScriptOfTheDesktop) {
    // clang-format off
    const struct {
        const char* desktop;
        const char* script;
    } cases[] = {
        {"KDE", "kwin"},           {"kde", "kwin"},       {"GNOME", "gnome-shell"},
        {"ubuntu:GNOME", "gnome-shell"}, {"GNOME-Classic:GNOME", "gnome-shell"},
        {"XFCE", ""},              {"", ""},              {"KDEX", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ReportingScriptOfDesktop(c.desktop), c.script) << c.desktop;
}

// Guards where a desktop script is looked for and installed: a copy the desktop already finds
// (the user's or the package's) is used as it is; else the copy next to the program is put
// whole into the user's data folder; with neither nothing is installed.
TEST(DesktopScripts, FoundWhereTheDesktopLooksOrInstalledForTheUser) {
    testing::TempFolder folder("tavrix-scripts");
    const std::string user = folder.File("user"), system = folder.File("system"), program = folder.File("program");
    ScopedEnv dataHome("XDG_DATA_HOME", user.c_str()), dataDirs("XDG_DATA_DIRS", ("relative:" + system).c_str());
    auto ship = [](const std::string& dir) {
        ASSERT_TRUE(MakeFolders(dir + "/contents/code"));
        ASSERT_TRUE(WriteFileAtomically(dir + "/metadata.json", "{}"));
        ASSERT_TRUE(WriteFileAtomically(dir + "/contents/code/main.js", "// script\n"));
    };
    EXPECT_EQ(InstallDesktopScript("kwin", program), "");  // shipped nowhere
    EXPECT_EQ(InstallDesktopScript("other", program), "");
    ship(program + "/kwin/tavrix-foreground");
    const std::string installed = user + "/kwin/scripts/tavrix-foreground";
    EXPECT_EQ(InstallDesktopScript("kwin", program), installed);
    EXPECT_TRUE(std::filesystem::exists(installed + "/contents/code/main.js"));
    EXPECT_FALSE(std::filesystem::exists(user + "/kwin/scripts/.tavrix-foreground.partial"));
    std::filesystem::remove_all(user);
    ship(system + "/kwin/scripts/tavrix-foreground");  // as the package installs it
    EXPECT_EQ(InstallDesktopScript("kwin", program), system + "/kwin/scripts/tavrix-foreground");
    EXPECT_FALSE(std::filesystem::exists(installed));
    ship(program + "/gnome-shell/" + kGnomeExtensionUuid);
    EXPECT_EQ(InstallDesktopScript("gnome-shell", program, 0), user + "/gnome-shell/extensions/" + kGnomeExtensionUuid);
}

// Guards the choice of the Shell extension's copy: GNOME Shell 45 and later get the ES-module
// copy, the shells before the other; a copy the Shell would find first (the package's, or the
// user's from before an upgrade) is used only where its metadata lists the running version,
// else the right copy is installed for the user over it.
TEST(DesktopScripts, TheShellExtensionForTheRunningShell) {
    testing::TempFolder folder("tavrix-scripts");
    const std::string user = folder.File("user"), system = folder.File("system"), program = folder.File("program");
    ScopedEnv dataHome("XDG_DATA_HOME", user.c_str()), dataDirs("XDG_DATA_DIRS", system.c_str());
    auto ship = [](const std::string& dir, const std::string& versions, const std::string& code) {
        ASSERT_TRUE(MakeFolders(dir));
        ASSERT_TRUE(WriteFileAtomically(dir + "/metadata.json", R"({"uuid":"x","shell-version":)" + versions + "}"));
        ASSERT_TRUE(WriteFileAtomically(dir + "/extension.js", code));
    };
    const std::string uuid = kGnomeExtensionUuid;
    const std::string userCopy = user + "/gnome-shell/extensions/" + uuid;
    const std::string systemCopy = system + "/gnome-shell/extensions/" + uuid;
    ship(program + "/gnome-shell/" + uuid, R"(["43","44"])", "legacy");
    ship(program + "/gnome-shell/45/" + uuid, R"(["45","46","47.1"])", "module");
    auto code = [](const std::string& dir) { return testing::ReadWholeFile(dir + "/extension.js"); };

    EXPECT_EQ(InstallDesktopScript("gnome-shell", program, 44), userCopy);
    EXPECT_EQ(code(userCopy), "legacy");
    EXPECT_EQ(InstallDesktopScript("gnome-shell", program, 44), userCopy);  // found as it is
    EXPECT_EQ(InstallDesktopScript("gnome-shell", program, 47), userCopy);  // after an upgrade
    EXPECT_EQ(code(userCopy), "module");
    std::filesystem::remove_all(user);

    ship(systemCopy, R"(["43","44"])", "package");
    const struct {
        int shell;
        std::string folder, code;
    } cases[] = {
        {43, systemCopy, "package"},
        {0, systemCopy, "package"},  // a shell that does not say
        {45, userCopy, "module"},
        {48, userCopy, "module"},  // the newest there is; the Shell decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        std::filesystem::remove_all(user);
        EXPECT_EQ(InstallDesktopScript("gnome-shell", program, c.shell), c.folder);
        EXPECT_EQ(code(c.folder), c.code);
    }
    // Metadata that is not what the Shell reads serves no version.
    for (const std::string metadata : {"not json", R"({"shell-version":"45"})", R"({"shell-version":[45]})"}) {
        SCOPED_TRACE(metadata);
        std::filesystem::remove_all(user);
        ASSERT_TRUE(WriteFileAtomically(systemCopy + "/metadata.json", metadata));
        EXPECT_EQ(InstallDesktopScript("gnome-shell", program, 45), userCopy);
    }
}

// A stand-in IPC server on a Unix socket: answers every connection with `answer(request)`.
class FakeIpcServer {
public:
    FakeIpcServer(std::string path, std::function<std::string(int fd)> answer)
        : m_path(std::move(path)), m_answer(std::move(answer)) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0 || m_stop) {
                    if (client >= 0) ::close(client);
                    return;
                }
                const std::string reply = m_answer(client);
                [[maybe_unused]] ssize_t n = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~FakeIpcServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    bool ok = false;

private:
    std::string m_path;
    std::function<std::string(int fd)> m_answer;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A stand-in compositor socket that keeps its connections open: `greet` runs on each new
// one (on the server's thread), sets what to answer and says whether to keep it; a kept one
// counts before its answer is sent. Send writes to every kept one. Destroying it closes them
// all and removes the socket, as a compositor that ends does.
class FakeEventServer {
public:
    using Greet = std::function<bool(int fd, std::string& answer)>;
    FakeEventServer(std::string path, Greet greet) : m_path(std::move(path)), m_greet(std::move(greet)) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0 || m_stop) {
                    if (client >= 0) ::close(client);
                    return;
                }
                std::string answer;
                const bool keep = m_greet(client, answer);
                if (keep) {
                    std::lock_guard hold(m_lock);
                    m_clients.push_back(client);
                }
                [[maybe_unused]] ssize_t n = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                if (!keep) ::close(client);
            }
        });
    }
    ~FakeEventServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        for (int client : m_clients) ::close(client);
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    FakeEventServer(const FakeEventServer&) = delete;
    FakeEventServer& operator=(const FakeEventServer&) = delete;

    // True when a kept connection took the bytes (those closed by their client do not).
    bool Send(const std::string& bytes) {
        std::lock_guard hold(m_lock);
        bool sent = false;
        for (int client : m_clients)
            if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()))
                sent = true;
        return sent;
    }
    // The connections kept so far, open or not.
    size_t Kept() {
        std::lock_guard hold(m_lock);
        return m_clients.size();
    }

    bool ok = false;

private:
    std::string m_path;
    Greet m_greet;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<int> m_clients;
    std::thread m_thread;
};

// One i3 IPC message, framed by hand.
std::string I3Frame(uint32_t type, const std::string& payload, const char* magic = "i3-ipc") {
    std::string frame(magic, 6);
    const auto size = static_cast<uint32_t>(payload.size());
    frame.append(reinterpret_cast<const char*>(&size), 4);
    frame.append(reinterpret_cast<const char*>(&type), 4);
    return frame + payload;
}

constexpr uint32_t kWindowEvent = 0x80000003u, kWorkspaceEvent = 0x80000000u;

// A stand-in Sway: the tree request (4) answered with `Tree()` on a connection of its own, the
// subscribe request (2) answered with success and its connection kept for the events.
class FakeSway {
public:
    explicit FakeSway(const std::string& path)
        : server(path, [this](int fd, std::string& answer) {
              char header[14];
              if (::recv(fd, header, sizeof header, MSG_WAITALL) != 14) return false;
              uint32_t size = 0, type = 0;
              std::memcpy(&size, header + 6, 4);
              std::memcpy(&type, header + 10, 4);
              std::string payload(size, '\0');
              if (size > 0 && ::recv(fd, payload.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size)) return false;
              std::lock_guard hold(m_lock);
              if (type == 2) m_subscribed.push_back(payload);
              if (type == 4) ++m_treeRequests;
              answer = I3Frame(type, type == 2 ? R"({"success":true})" : m_tree);
              return type == 2;
          }) {}

    void SetTree(std::string tree) {
        std::lock_guard hold(m_lock);
        m_tree = std::move(tree);
    }
    int TreeRequests() {
        std::lock_guard hold(m_lock);
        return m_treeRequests;
    }
    std::vector<std::string> Subscribed() {
        std::lock_guard hold(m_lock);
        return m_subscribed;
    }

private:
    std::mutex m_lock;
    std::string m_tree = "{}";
    int m_treeRequests = 0;
    std::vector<std::string> m_subscribed;

public:
    FakeEventServer server;  // last: its thread ends before the rest goes
};

// Guards the Sway backend: the i3 IPC tree request, and the pid of its focused node found
// however deep (floating windows too).
TEST(ForegroundProcessTest, SwayAsksForTheFocusedNode) {
    testing::TempFolder folder("tavrix-sway");
    const std::string socket = folder.File("sway.sock");
    FakeSway sway(socket);
    ASSERT_TRUE(sway.server.ok);
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), swaysock("SWAYSOCK", socket.c_str());
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "sway");
    const std::string pid = std::to_string(::getpid());
    const struct {
        std::string tree;
        std::string expected;
    } cases[] = {
        {R"({"focused":false,"nodes":[{"focused":false,"nodes":[{"focused":true,"pid":)" + pid + "}]}]}",
         SelfExecutable()},
        {R"({"nodes":[{"floating_nodes":[{"focused":true,"pid":)" + pid + "}]}]}", SelfExecutable()},
        {R"({"nodes":[{"focused":false,"pid":)" + pid + "}]}", ""},
        {"not json", ""},
    };
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        sway.SetTree(c.tree);
        EXPECT_EQ(foreground->ProgramPath(), c.expected);
        EXPECT_EQ(sway.TreeRequests(), ++asked);
    }
}

// Guards the wake-up under Sway: the backend subscribes to the window and workspace events on
// a connection of its own, and a focus event starts a watcher's pass at once, with no
// fallback pass to fall back on.
TEST_F(ProfileWatcherTest, SwayFocusEventsWakeTheWatcher) {
    testing::TempFolder sockets("tavrix-sway");
    const std::string socket = sockets.File("sway.sock");
    FakeSway sway(socket);
    ASSERT_TRUE(sway.server.ok);
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), swaysock("SWAYSOCK", socket.c_str());
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "sway");
    EXPECT_TRUE(foreground->ReportsChanges());
    EXPECT_EQ(sway.Subscribed(), std::vector<std::string>{R"(["window","workspace"])"});

    const ProfileSet& set = kMousepadLightSet;
    Link(set, 1, "1", SelfExecutable().c_str());
    ASSERT_TRUE(WriteSelectedProfile(set, 0));
    AppliedEntries entries;
    ProfileWatcherUi ui;
    ui.entryCount = [] { return 3; };
    ui.select = [&](int k) { entries.Select(k); };
    Event stop;
    std::thread watcher([&] { RunProfileWatcher({&set, "stop"}, *foreground, ui, stop, kInfinite); });
    ASSERT_TRUE(WaitFor([&] { return sway.TreeRequests() == 1; }));
    const std::string focusedHere = R"({"nodes":[{"focused":true,"pid":)" + std::to_string(::getpid()) + "}]}";
    sway.SetTree(focusedHere);
    ASSERT_TRUE(sway.server.Send(I3Frame(kWindowEvent, R"({"change":"focus","container":{}})")));
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == std::vector<int>{1}; }));
    sway.SetTree("{}");  // an empty workspace in front
    ASSERT_TRUE(sway.server.Send(I3Frame(kWorkspaceEvent, R"({"change":"focus","current":{}})")));
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == (std::vector<int>{1, 0}); }));
    stop.Set();
    watcher.join();
}

// Guards the event connection against what goes wrong: a frame without the magic or with a
// length beyond reason closes it, a compositor that goes away sets the listeners, and the
// backend connects again (also to a compositor started anew) and follows its events.
TEST(ForegroundProcessTest, SwayEventsSurviveBadFramesAndARestart) {
    testing::TempFolder folder("tavrix-sway");
    const std::string socket = folder.File("sway.sock");
    auto sway = std::make_unique<FakeSway>(socket);
    ASSERT_TRUE(sway->server.ok);
    ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", nullptr), swaysock("SWAYSOCK", socket.c_str());
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "sway");
    Event changed(Event::ResetMode::Auto);
    foreground->AddChangeListener(&changed);
    ASSERT_EQ(sway->server.Kept(), 1u);

    std::string oversized = I3Frame(kWindowEvent, "");
    const uint32_t huge = 0xFFFFFFF0u;
    oversized.replace(6, 4, reinterpret_cast<const char*>(&huge), 4);
    const std::string badFrames[] = {I3Frame(kWindowEvent, R"({"change":"focus"})", "i3-ipd"), oversized};
    size_t connections = 1;
    for (const std::string& bad : badFrames) {
        ASSERT_TRUE(sway->server.Send(bad));
        EXPECT_TRUE(changed.Wait(5000));  // the connection was dropped
        EXPECT_TRUE(WaitFor([&] { return sway->server.Kept() == connections + 1; }));
        ++connections;
        EXPECT_TRUE(changed.Wait(5000));  // and made again
    }
    ASSERT_TRUE(sway->server.Send(I3Frame(kWindowEvent, R"({"change":"focus"})")));
    EXPECT_TRUE(changed.Wait(5000));

    sway.reset();  // the compositor ends
    EXPECT_TRUE(changed.Wait(5000));
    EXPECT_FALSE(foreground->ReportsChanges());
    EXPECT_EQ(foreground->ProgramPath(), "");
    sway = std::make_unique<FakeSway>(socket);
    ASSERT_TRUE(sway->server.ok);
    EXPECT_TRUE(WaitFor([&] { return sway->server.Kept() == 1; }));
    EXPECT_TRUE(changed.Wait(5000));
    EXPECT_TRUE(foreground->ReportsChanges());
    ASSERT_TRUE(sway->server.Send(I3Frame(kWindowEvent, R"({"change":"close"})")));
    EXPECT_TRUE(changed.Wait(5000));
    foreground->RemoveChangeListener(&changed);
    foreground.reset();
}

// Guards the Hyprland backend: its request socket under the runtime folder and the active
// window's pid, and its event socket, read once it appears.
TEST(ForegroundProcessTest, HyprlandAsksForTheActiveWindow) {
    testing::TempFolder folder("tavrix-hypr");
    ASSERT_TRUE(MakeFolders(folder.File("hypr/abc")));
    std::string request;
    FakeIpcServer server(folder.File("hypr/abc/.socket.sock"), [&](int fd) {
        char buffer[64] = {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
        request.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        return R"({"class":"x","pid":)" + std::to_string(::getpid()) + "}";
    });
    ASSERT_TRUE(server.ok);
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path().c_str()), hypr("HYPRLAND_INSTANCE_SIGNATURE", "abc");
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "hyprland");
    EXPECT_EQ(foreground->ProgramPath(), SelfExecutable());
    EXPECT_EQ(request, "j/activewindow");

    // Its event socket was not there at first: it is read once it is.
    EXPECT_FALSE(foreground->ReportsChanges());
    Event changed(Event::ResetMode::Auto);
    foreground->AddChangeListener(&changed);
    FakeEventServer events(folder.File("hypr/abc/.socket2.sock"), [](int, std::string&) { return true; });
    ASSERT_TRUE(events.ok);
    EXPECT_TRUE(WaitFor([&] { return events.Kept() == 1; }));
    EXPECT_TRUE(changed.Wait(10000));  // connected: the focus may have moved meanwhile
    EXPECT_TRUE(foreground->ReportsChanges());
    ASSERT_TRUE(events.Send("activewindow>>x,title\n"));
    EXPECT_TRUE(changed.Wait(5000));
    foreground->RemoveChangeListener(&changed);
    foreground.reset();
}

// Guards the wake-up under Hyprland: a line of its event socket that tells of a new active
// window starts a watcher's pass, which asks the request socket; other lines and a partial
// line do not stop it, and a restarted event socket is read again.
TEST_F(ProfileWatcherTest, HyprlandActiveWindowEventsWakeTheWatcher) {
    testing::TempFolder sockets("tavrix-hypr");
    ASSERT_TRUE(MakeFolders(sockets.File("hypr/abc")));
    std::mutex lock;
    long activePid = 0;
    std::atomic<int> requests{0};
    FakeIpcServer requestSocket(sockets.File("hypr/abc/.socket.sock"), [&](int fd) {
        char buffer[64];
        [[maybe_unused]] ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ++requests;
        std::lock_guard hold(lock);
        return activePid ? R"({"class":"tests","pid":)" + std::to_string(activePid) + "}" : std::string("{}");
    });
    ASSERT_TRUE(requestSocket.ok);
    const std::string eventPath = sockets.File("hypr/abc/.socket2.sock");
    auto events = std::make_unique<FakeEventServer>(eventPath, [](int, std::string&) { return true; });
    ASSERT_TRUE(events->ok);
    ScopedEnv runtime("XDG_RUNTIME_DIR", sockets.Path().c_str()), hypr("HYPRLAND_INSTANCE_SIGNATURE", "abc");
    std::unique_ptr<ForegroundProcess> foreground = CreateForegroundProcess();
    ASSERT_STREQ(foreground->Name(), "hyprland");
    EXPECT_TRUE(foreground->ReportsChanges());

    const ProfileSet& set = kMousepadLightSet;
    Link(set, 1, "1", SelfExecutable().c_str());
    ASSERT_TRUE(WriteSelectedProfile(set, 0));
    AppliedEntries entries;
    ProfileWatcherUi ui;
    ui.entryCount = [] { return 3; };
    ui.select = [&](int k) { entries.Select(k); };
    auto setActive = [&](long pid) {
        std::lock_guard hold(lock);
        activePid = pid;
    };
    Event stop;
    std::thread watcher([&] { RunProfileWatcher({&set, "stop"}, *foreground, ui, stop, kInfinite); });
    ASSERT_TRUE(WaitFor([&] { return requests.load() == 1 && events->Kept() == 1; }));
    setActive(::getpid());
    // A line in pieces, after others of no interest.
    ASSERT_TRUE(events->Send("workspace>>2\nopenwindow>>5f3a,2,tests,t\nactivewin"));
    ASSERT_TRUE(events->Send("dow>>tests,title\n"));
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == std::vector<int>{1}; }));
    setActive(0);
    ASSERT_TRUE(events->Send("activewindowv2>>,\n"));
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == (std::vector<int>{1, 0}); }));

    events.reset();  // Hyprland restarts its event socket
    events = std::make_unique<FakeEventServer>(eventPath, [](int, std::string&) { return true; });
    ASSERT_TRUE(events->ok);
    ASSERT_TRUE(WaitFor([&] { return events->Kept() == 1; }));
    setActive(::getpid());
    ASSERT_TRUE(events->Send("activewindowv2>>5f3a\n"));
    EXPECT_TRUE(WaitFor([&] { return entries.Now() == (std::vector<int>{1, 0, 1}); }));
    stop.Set();
    watcher.join();
}

// Guards the reading of the IPC answers: the focused node however deep, members of the wrong
// type, numbers that are no pid, deep nesting and what is not JSON give 0, never a throw.
TEST(ForegroundProcessTest, IpcAnswersGiveTheirPid) {
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    std::string deepNodes;
    for (int i = 0; i < 80; ++i) deepNodes += R"({"nodes":[)";
    deepNodes += R"({"focused":true,"pid":7})";
    for (int i = 0; i < 80; ++i) deepNodes += "]}";
    const struct {
        std::string reply;
        long sway, hyprland;
    } cases[] = {
        {R"({"focused":false,"nodes":[{"nodes":[{"focused":true,"pid":42}]}]})", 42, 0},
        {R"({"nodes":[{"focused":false,"pid":1},{"floating_nodes":[{"focused":true,"pid":43}]}]})", 43, 0},
        {R"({"focused":true,"pid":44.0})", 44, 44},
        {R"({"focused":true,"pid":44.5})", 0, 0},
        {R"({"focused":true,"pid":"45"})", 0, 0},
        {R"({"focused":1,"pid":46})", 0, 46},
        {R"({"focused":true,"pid":1e300})", 0, 0},
        {R"({"focused":true,"pid":18446744073709551615})", 0, 0},
        {R"({"nodes":{"focused":true,"pid":47}})", 0, 0},
        {R"({"class":"x","pid":48})", 0, 48},
        {R"([{"pid":49}])", 0, 0},
        {deepNodes, 0, 0},  // deeper than a real tree: not followed
        {deep, 0, 0},
        {R"({"pid":50)", 0, 0},
        {"not json", 0, 0},
        {"", 0, 0},
        {std::string("{\"pid\":51,\"class\":\"\xff\"}"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 80));
        EXPECT_EQ(SwayFocusedPid(c.reply), c.sway);
        EXPECT_EQ(HyprlandWindowPid(c.reply), c.hyprland);
    }
}

// Guards what a link may name: a program file by its full path, one line in the index file.
TEST(ProgramLinks, OnlyProgramFilesByFullPath) {
    testing::TempFolder folder("tavrix-link");
    const std::string program = folder.File("game"), text = folder.File("notes.txt");
    ASSERT_TRUE(WriteFileAtomically(program, "#!/bin/sh\n") && WriteFileAtomically(text, "notes\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(text.c_str(), 0644), 0);
    // clang-format off
    const struct {
        std::string path;
        bool linkable;
    } cases[] = {
        {program, true},         {program.substr(1), false},  {folder.File("missing"), false},
        {folder.Path(), false},  {text, false},               {program + "\n[X]", false},
        {"", false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(LinkablePath(c.path), c.linkable) << c.path;
}

// Guards the chooser's list and the names shown for stored paths.
TEST(ForegroundProcessTest, RunningProgramsAndFileNames) {
    const std::vector<std::string> programs = RunningPrograms();
    EXPECT_TRUE(std::binary_search(programs.begin(), programs.end(), SelfExecutable()));
    EXPECT_EQ(ProgramFileName("/usr/bin/game"), "game");
    EXPECT_EQ(ProgramFileName("C:\\Games\\game.exe"), "game.exe");
    EXPECT_EQ(ProgramFileName("game"), "game");
}

}  // namespace
}  // namespace tavrix
