// The real program on the emulated devices, driven by scripts that change the mouse profile
// and read back what the pages show with `print`.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "platform/desktop_scripts.h"
#include "platform/ini_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "settings/device_data.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"
#include "tests/support/virtual_x_server.h"

namespace tavrix::app {
namespace {

using tavrix::testing::ReadWholeFile;
using tavrix::testing::RunProgram;
using tavrix::testing::Spawn;
using tavrix::testing::StillRunning;
using tavrix::testing::VirtualXServer;
using tavrix::testing::WaitExit;

// One `print` line: the name and its fields.
struct Printed {
    std::string name;
    std::map<std::string, std::string> fields;
};

std::vector<Printed> ParsePrinted(const std::string& text) {
    std::vector<Printed> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream parts(line);
        Printed p;
        if (!std::getline(parts, p.name, '\t')) continue;
        for (std::string field; std::getline(parts, field, '\t');) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) p.fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        if (p.fields.count("visible")) out.push_back(std::move(p));
    }
    return out;
}

class ScriptedProfilesTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();
        ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
        defaults.assign(kMouseDevicePayload, 0);
        ASSERT_EQ(ReadProfileBlob(std::string(TAVRIX_TEST_INSTALL_DIR) + "/msdevicedefault.config", defaults.data(),
                                  defaults.size()),
                  kBlobRead);
    }
    void TearDown() override {
        ::unsetenv("TAVRIX_POINTER_BACKEND");
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Mouse device profiles "alpha" and "beta" (remembered) from the defaults, stage 2 at the
    // given steps.
    void SaveMouseProfiles(uint8_t alphaStep, uint8_t betaStep) {
        ASSERT_TRUE(EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
            ini.SetString("PROFILEDEVICECOUNT", "count", "2");
            ini.SetString("PROFILEDEVICENAME", "0", "alpha");
            ini.SetString("PROFILEDEVICENAME", "1", "beta");
            ini.SetString("PROFILEDEVICESELECT", "select", "1");
            return true;
        }));
        for (auto [name, step] : {std::pair{"alpha", alphaStep}, std::pair{"beta", betaStep}}) {
            std::vector<uint8_t> p = defaults;
            p[kKeyTableBytes + kDevarStageStep[1]] = step;
            ASSERT_TRUE(WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, name), p.data(), p.size(), kBlobKindMouse));
        }
    }
    // Runs the script; the lines it printed, in order.
    std::vector<Printed> Run(const std::string& script) {
        const std::string file = runFolder.File("script.txt");
        const std::string out = runFolder.File("out.txt");
        const std::string err = runFolder.File("err.txt");
        std::ofstream(file) << script;
        EXPECT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--script", file}, out, err, 60000), 0) << ReadWholeFile(err);
        return ParsePrinted(ReadWholeFile(out));
    }
    // Starts the script without waiting for it: the program's pid (-1 when it did not start).
    // Its standard output goes to out.txt, which WaitForPrinted reads.
    pid_t Start(const std::string& script) {
        const std::string file = runFolder.File("script.txt");
        std::ofstream(file) << script;
        return Spawn({TAVRIX_BINARY, "--demo", "--script", file}, runFolder.File("err.txt"), runFolder.File("out.txt"));
    }
    // Reads what the running program has printed until `done` holds for it; false when the
    // program ended first, or was still silent after a bound that only catches a hang.
    template <class Done>
    bool WaitForPrinted(pid_t program, Done done) {
        const auto hung = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        for (;;) {
            const bool running = StillRunning(program);  // before reading, so its last lines count
            seen = ParsePrinted(ReadWholeFile(runFolder.File("out.txt")));
            if (done()) return true;
            if (!running || std::chrono::steady_clock::now() > hung) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The first line at or after `from` that prints control `name` with value `value`; -1 none.
    int FindPrinted(size_t from, const std::string& name, const std::string& value) const {
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].name == name && seen[i].fields.at("value") == value) return static_cast<int>(i);
        return -1;
    }
    // Both outputs of the program, for a failure's message.
    std::string PrintedText() const {
        return ReadWholeFile(runFolder.File("out.txt")) + "--- standard error:\n" +
               ReadWholeFile(runFolder.File("err.txt"));
    }

    std::string Value(const Printed& p) { return p.fields.at("value"); }
    std::string Text(const Printed& p) { return p.fields.at("text"); }
    static std::string Sensitivity(int step) { return std::to_string(step * 100 + 100); }  // the emulated base

    std::vector<uint8_t> defaults;
    std::vector<Printed> seen;  // what WaitForPrinted last read
};

// Guards the mouse page after a selection: the stage sliders and labels show the profile just
// chosen, not the one before it (no device read in between).
TEST_F(ScriptedProfilesTest, SelectingAnotherProfileShowsItsStages) {
    SaveMouseProfiles(11, 33);
    const auto printed = Run(
        "settle\nprint config_list\nprint DPI_slider_2\nprint DPI_label_2\n"
        "select config_list 0\nsettle\nprint config_list\nprint DPI_slider_2\nprint DPI_label_2\n"
        "print ms_device_profile_name_edit\nquit\n");
    ASSERT_EQ(printed.size(), 7u);
    EXPECT_EQ(printed[0].name, "config_list");
    EXPECT_EQ(Value(printed[0]), "1");
    EXPECT_EQ(Value(printed[1]), "33");
    EXPECT_EQ(Text(printed[2]), Sensitivity(33));
    EXPECT_EQ(Value(printed[3]), "0");
    EXPECT_EQ(Value(printed[4]), "11");
    EXPECT_EQ(Text(printed[5]), Sensitivity(11));
    EXPECT_EQ(Text(printed[6]), "alpha");
}

// Guards create, delete and restore as a user runs them: each leaves the page showing the
// profile it selected or restored, and the files follow.
TEST_F(ScriptedProfilesTest, CreateDeleteAndRestoreShowTheirProfile) {
    SaveMouseProfiles(11, 33);
    const int defaultStep = defaults[kKeyTableBytes + kDevarStageStep[1]];
    ASSERT_NE(defaultStep, 33);
    const auto printed = Run(
        "settle\nclick new_config_btn\nsettle\nprint config_list\nprint DPI_slider_2\n"
        "select config_list 0\nsettle\nclick config_delete_btn\nsettle\nprint config_list\n"
        "print ms_device_profile_name_edit\nprint DPI_slider_2\n"
        "select config_list 0\nsettle\nprint DPI_slider_2\nclick recover_btn\nsettle\nprint DPI_slider_2\n"
        "print DPI_label_2\nquit\n");
    ASSERT_EQ(printed.size(), 8u);
    // Created: "profile3", selected and shown from the defaults.
    EXPECT_EQ(Value(printed[0]), "2");
    EXPECT_EQ(Value(printed[1]), std::to_string(defaultStep));
    // "alpha" deleted: the last entry, "profile3", selected and shown.
    EXPECT_EQ(Value(printed[2]), "1");
    EXPECT_EQ(Text(printed[3]), "profile3");
    EXPECT_EQ(Value(printed[4]), std::to_string(defaultStep));
    // "beta" shown, then restored to the defaults.
    EXPECT_EQ(Value(printed[5]), "33");
    EXPECT_EQ(Value(printed[6]), std::to_string(defaultStep));
    EXPECT_EQ(Text(printed[7]), Sensitivity(defaultStep));

    EXPECT_FALSE(std::filesystem::exists(ProfileBlobPath(kMouseDeviceSet, "alpha")));
    std::vector<uint8_t> beta(kMouseDevicePayload, 0);
    ASSERT_EQ(ReadProfileBlob(ProfileBlobPath(kMouseDeviceSet, "beta"), beta.data(), beta.size()), kBlobRead);
    EXPECT_EQ(beta[kKeyTableBytes + kDevarStageStep[1]], defaultStep);
}

// Guards the profile watcher of the mouse device list in the running program: the profile
// linked to the program in front is applied while it is there, the user's own comes back after,
// and the stored selection stays the user's throughout. The mouse's DPI button pressed
// meanwhile (a full read, saved) leaves the user's own profile byte for byte as it was.
TEST_F(ScriptedProfilesTest, LinkedProgramInFrontSelectsItsProfile) {
    SaveMouseProfiles(11, 33);
    // "beta" holds the pointer values the scripted run's desktop gives, as its saves put them.
    const std::string beta = ProfileBlobPath(kMouseDeviceSet, "beta");
    std::vector<uint8_t> p(kMouseDevicePayload, 0);
    ASSERT_EQ(ReadProfileBlob(beta, p.data(), p.size()), kBlobRead);
    p[kKeyTableBytes + kDevarPointerSpeed] = 10;
    p[kKeyTableBytes + kDevarWheelLines] = 3;
    ASSERT_TRUE(WriteProfileBlob(beta, p.data(), p.size(), kBlobKindMouse));
    const std::string before = ReadWholeFile(beta);
    ASSERT_TRUE(WriteLinkFlag(kMouseDeviceSet, 0, "1"));
    ASSERT_TRUE(WriteLinkPath(kMouseDeviceSet, 0, "/opt/games/Racer"));
    const auto printed = Run(
        "settle\nprint config_list\nforeground /OPT/games/racer\nwait 2600\nprint config_list\n"
        "print DPI_slider_2\nprint ms_device_profile_link_edit\npress ms dpi\nwait 1000\n"
        "foreground /usr/bin/editor\nwait 2600\nprint config_list\nprint DPI_slider_2\nquit\n");
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(Value(printed[0]), "1");
    EXPECT_EQ(Value(printed[1]), "0");  // the linked "alpha", whatever the case of the path
    EXPECT_EQ(Value(printed[2]), "11");
    EXPECT_EQ(Text(printed[3]), "Racer");
    EXPECT_EQ(Value(printed[4]), "1");  // "beta" again
    EXPECT_EQ(Value(printed[5]), "33");
    EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
    EXPECT_TRUE(ReadWholeFile(beta) == before) << "the user's profile changed";
}

// Guards the profile watcher on the desktop's own answer: while the X server names the
// linked program's window as the active one its profile is applied, after another window
// becomes active the user's own is back, and the stored selection stays the user's.
TEST_F(ScriptedProfilesTest, LinkedProgramsActiveWindowOnXSelectsItsProfile) {
    if (!VirtualXServer::Installed()) GTEST_SKIP() << "no Xvfb";
    VirtualXServer x;
    ASSERT_TRUE(x.Valid());
    // The linked program: a process of this test's own, linked by the path its executable
    // has once links are resolved, as the chooser offers it.
    const std::string linkedProgram = std::filesystem::canonical("/bin/sleep").string();
    const pid_t game = Spawn({linkedProgram, "600"});
    ASSERT_GT(game, 0);
    struct EndGame {
        pid_t pid;
        ~EndGame() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endGame{game};
    const xcb_window_t gameWindow = x.MakeWindow(static_cast<uint32_t>(game));
    const xcb_window_t otherWindow = x.MakeWindow(static_cast<uint32_t>(::getpid()));
    x.Activate(otherWindow);

    SaveMouseProfiles(11, 33);
    ASSERT_TRUE(WriteLinkFlag(kMouseDeviceSet, 0, "1"));
    ASSERT_TRUE(WriteLinkPath(kMouseDeviceSet, 0, linkedProgram));
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No "foreground" line: the program asks the X server. It prints the list and the stage
    // slider every 200 ms, for far longer than two watcher passes per change take.
    std::string script = "wait 2500\n";
    for (int i = 0; i < 64; ++i)
        script += "print config_list\nprint DPI_slider_2\nprint ms_device_profile_link_edit\nwait 200\n";
    const pid_t program = Start(script + "quit\n");
    ASSERT_GT(program, 0);
    struct EndProgram {
        pid_t pid;
        ~EndProgram() {
            if (StillRunning(pid)) WaitExit(pid, 0);  // a check gave up early: it is killed
        }
    } endProgram{program};

    // The user's "beta" while another program is in front.
    ASSERT_TRUE(WaitForPrinted(program, [&] { return seen.size() >= 2; })) << PrintedText();
    EXPECT_EQ(seen[0].name, "config_list");
    EXPECT_EQ(Value(seen[0]), "1");
    EXPECT_EQ(Value(seen[1]), "33");

    x.Activate(gameWindow);
    const size_t gameActivated = seen.size();
    int applied = -1, shown = -1;
    ASSERT_TRUE(WaitForPrinted(program,
                               [&] {
                                   applied = FindPrinted(gameActivated, "config_list", "0");
                                   shown = applied < 0
                                               ? -1
                                               : FindPrinted(static_cast<size_t>(applied), "DPI_slider_2", "11");
                                   return shown >= 0 && seen.size() > static_cast<size_t>(shown) + 1;
                               }))
        << "the linked \"alpha\" never came\n"
        << PrintedText();
    EXPECT_EQ(Text(seen[static_cast<size_t>(shown) + 1]), "sleep");  // the link of the entry shown

    x.Activate(otherWindow);
    const size_t otherActivated = seen.size();
    // Applied once and kept while the linked program stayed in front.
    for (size_t i = static_cast<size_t>(applied); i < otherActivated; ++i)
        if (seen[i].name == "config_list") {
            EXPECT_EQ(Value(seen[i]), "0") << "line " << i;
        }
    ASSERT_TRUE(WaitForPrinted(program,
                               [&] {
                                   const int back = FindPrinted(otherActivated, "config_list", "1");
                                   return back >= 0 &&
                                          FindPrinted(static_cast<size_t>(back), "DPI_slider_2", "33") >= 0;
                               }))
        << "the user's \"beta\" never came back\n"
        << PrintedText();

    EXPECT_EQ(WaitExit(program, 120000), 0) << ReadWholeFile(runFolder.File("err.txt"));
    EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
}

// A process of the test's own, killed and reaped when the scope ends.
struct Child {
    pid_t pid = -1;
    ~Child() { End(); }
    void End() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        if (WaitExit(pid, 10000) < 0) ::kill(pid, SIGKILL);
        pid = -1;
    }
};

// The lines of the wire trace that went to the mouse.
size_t FramesToTheMouse(const std::string& trace) {
    std::istringstream in(ReadWholeFile(trace));
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(" ms > ") != std::string::npos) ++n;
    return n;
}

// The program under a real Wayland compositor whose script reports the active window (run by
// scripts/test-desktops inside a session bus of its own).
class DesktopScriptTest : public ScriptedProfilesTest {
protected:
    void SetUp() override {
        ScriptedProfilesTest::SetUp();
        // scripts/test-desktops names the compositor and gives the run a session bus of its own.
        if (!std::getenv("TAVRIX_KWIN_WAYLAND") && !std::getenv("TAVRIX_GNOME_SHELL"))
            GTEST_SKIP() << "not under scripts/test-desktops";
        ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "needs a session bus of its own";
        SaveMouseProfiles(11, 33);
        beta = ProfileBlobPath(kMouseDeviceSet, "beta");
        betaBefore = ReadWholeFile(beta);
        // Two ordinary programs, told apart by their paths.
        for (const std::string& copy : {game, editor}) {
            std::filesystem::copy_file(TAVRIX_TEST_WINDOW, copy);
            std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        }
        ASSERT_TRUE(WriteLinkFlag(kMouseDeviceSet, 0, "1"));
        ASSERT_TRUE(WriteLinkPath(kMouseDeviceSet, 0, game));
    }
    void TearDown() override {
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ScriptedProfilesTest::TearDown();
    }

    bool WaitForSocket(const std::string& socket, const std::string& log) {
        const bool up = WaitFor([&] { return std::filesystem::exists(runFolder.File(socket)); }, 60000);
        if (!up) ADD_FAILURE() << "no compositor socket\n" << ReadWholeFile(log);
        return up;
    }

    // With the compositor up on `socket`: the program follows the first client's program to
    // its linked "alpha", on the wire, and the second client brings the user's "beta" back,
    // whose file stays byte for byte as it was.
    // `before` are script lines run first.
    void ExpectTheLinkFollowsTheClients(const std::string& socket, const char* desktop,
                                        const std::string& before = {}) {
        ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", desktop, 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the program shows no window that could take the focus
        const std::string trace = runFolder.File("trace.txt");
        std::string commands = "wait 2500\n" + before;
        for (int i = 0; i < 100; ++i)
            commands += "print config_list\nprint DPI_slider_2\nprint ms_device_profile_link_note\nwait 200\n";
        const std::string file = runFolder.File("script.txt");
        std::ofstream(file) << commands + "quit\n";
        Child program{Spawn({TAVRIX_BINARY, "--demo", "--trace", trace, "--script", file}, runFolder.File("err.txt"),
                            runFolder.File("out.txt"))};
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitForPrinted(program.pid, [&] { return FindPrinted(0, "config_list", "1") >= 0; }))
            << PrintedText();  // the user's "beta"

        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        const size_t framesBefore = FramesToTheMouse(trace);
        size_t from = seen.size();
        Child first{Spawn({game, "org.example.game", "Game"}, runFolder.File("game.txt"))};
        ASSERT_TRUE(WaitForPrinted(program.pid,
                                   [&] {
                                       const int applied = FindPrinted(from, "config_list", "0");
                                       return applied >= 0 &&
                                              FindPrinted(static_cast<size_t>(applied), "DPI_slider_2", "11") >= 0;
                                   }))
            << "the linked \"alpha\" never came\n"
            << PrintedText();
        EXPECT_TRUE(WaitFor([&] { return FramesToTheMouse(trace) > framesBefore; }, 5000))
            << "nothing went to the mouse";

        from = seen.size();
        Child second{Spawn({editor, "org.example.editor", "Editor"}, runFolder.File("editor.txt"))};
        ASSERT_TRUE(WaitForPrinted(program.pid,
                                   [&] {
                                       const int back = FindPrinted(from, "config_list", "1");
                                       return back >= 0 &&
                                              FindPrinted(static_cast<size_t>(back), "DPI_slider_2", "33") >= 0;
                                   }))
            << "the user's \"beta\" never came back\n"
            << PrintedText();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        second.End();
        first.End();
        program.End();
        EXPECT_EQ(ReadSelectedProfile(kMouseDeviceSet), 1);
        EXPECT_TRUE(ReadWholeFile(beta) == betaBefore) << "the user's profile changed";
    }

    const std::string game = runFolder.File("game"), editor = runFolder.File("editor");
    std::string beta, betaBefore;
};

// Guards KDE Plasma's Wayland session under a real KWin (TAVRIX_KWIN_WAYLAND names a copy of
// kwin_wayland): the shipped KWin script, loaded as the program loads it, reports the
// activated windows.
TEST_F(DesktopScriptTest, KWinScriptReportsTheActiveWindow) {
    const char* kwin = std::getenv("TAVRIX_KWIN_WAYLAND");
    if (!kwin || !*kwin) GTEST_SKIP() << "not under scripts/test-desktops";
    const std::string socket = "tavrix-kwin-" + std::to_string(::getpid());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // KWin's own output
    Child compositor{Spawn({kwin, "--virtual", "--socket", socket, "--width", "1280", "--height", "800"},
                           runFolder.File("kwin.txt"))};
    ASSERT_GT(compositor.pid, 0);
    ASSERT_TRUE(WaitForSocket(socket, runFolder.File("kwin.txt")));
    // KWin is up once its scripting object answers.
    auto kwinAnswers = [&] {
        return RunProgram({"/usr/bin/gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                           "/Scripting", "--method", "org.kde.kwin.Scripting.isScriptLoaded", kKWinScriptId},
                          "/dev/null", runFolder.File("gdbus.txt"), 10000) == 0;
    };
    ASSERT_TRUE(WaitFor(kwinAnswers, 60000)) << ReadWholeFile(runFolder.File("gdbus.txt"));
    // The script is turned on from the link chooser, which installs it for the user (a data
    // folder of the test's own) from the copy next to the program.
    const std::string dataHome = runFolder.File("data-home");
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", runFolder.File("no-system-data").c_str(), 1);
    const std::string enable =
        "print ms_device_profile_link_note\nclick ms_device_profile_link_btn\nwait 300\nprint link_source\n"
        "print link_enable_btn\nclick link_enable_btn\nwait 300\nclick confirm_btn\nwait 500\nprint MessageText\n"
        "click confirm_btn\nwait 300\nclick cancel_btn\nwait 300\n";
    ExpectTheLinkFollowsTheClients(socket, "KDE", enable);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].fields.at("visible"), "1");  // the page's note: not followed yet
    EXPECT_EQ(Text(seen[1]).rfind(
                  "On KDE Plasma, Tavrix’s KWin script tells which program is in front, and it is not running", 0),
              0u)
        << Text(seen[1]);
    EXPECT_EQ(seen[2].fields.at("visible"), "1");
    EXPECT_EQ(Text(seen[3]), "Turned on: the program in front is followed from now on.");
    EXPECT_TRUE(std::filesystem::exists(dataHome + "/kwin/scripts/tavrix-foreground/contents/code/main.js"));
    // Once the script reports, the pages' note that nothing is followed goes.
    EXPECT_TRUE(std::any_of(seen.begin() + 4, seen.end(), [](const Printed& p) {
        return p.name == "ms_device_profile_link_note" && p.fields.at("visible") == "0";
    })) << PrintedText();
}

// Guards GNOME's Wayland session under a real GNOME Shell (TAVRIX_GNOME_SHELL names it): the
// shipped extension, enabled in the user's settings, reports the focused windows. The shell
// wants a system bus: a private one stands in for it.
TEST_F(DesktopScriptTest, GnomeShellExtensionReportsTheFocusedWindow) {
    const char* shell = std::getenv("TAVRIX_GNOME_SHELL");
    if (!shell || !*shell) GTEST_SKIP() << "not under scripts/test-desktops";
    // The shell's user: its extensions and settings in a home of the test's own.
    const std::string home = runFolder.File("home");
    const std::string extensions = home + "/.local/share/gnome-shell/extensions";
    std::filesystem::create_directories(extensions);
    std::filesystem::create_directories(home + "/.config/glib-2.0/settings");
    for (const std::string& folder :
         {std::string(TAVRIX_SOURCE_DIR) + "/packaging/gnome-shell/tavrix-foreground@tavrix.github.io",
          std::string(TAVRIX_SOURCE_DIR) + "/tests/support/gnome-shell/tavrix-test-no-overview@tavrix.github.io"})
        std::filesystem::copy(folder, extensions + "/" + std::filesystem::path(folder).filename().string());
    std::ofstream(home + "/.config/glib-2.0/settings/keyfile")
        << "[org/gnome/shell]\nenabled-extensions=['tavrix-foreground@tavrix.github.io', "
           "'tavrix-test-no-overview@tavrix.github.io']\ndisable-user-extensions=false\n";
    const std::string addressFile = runFolder.File("system-bus.txt");
    Child systemBus{Spawn({"/bin/sh", "-c",
                           "exec dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --print-address=1",
                           "system-bus"},
                          "/dev/null", addressFile)};
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(addressFile).find('\n') != std::string::npos; }, 30000));
    const std::string systemAddress = ReadWholeFile(addressFile).substr(0, ReadWholeFile(addressFile).find('\n'));

    const std::string socket = "tavrix-gnome-" + std::to_string(::getpid());
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress.c_str(), 1);
    Child compositor{Spawn({shell, "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
                            "--wayland-display", socket},
                           runFolder.File("shell.txt"))};
    ::setenv("HOME", oldHome.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "GSETTINGS_BACKEND", "DBUS_SYSTEM_BUS_ADDRESS"})
        ::unsetenv(name);
    ASSERT_GT(compositor.pid, 0);
    ASSERT_TRUE(WaitForSocket(socket, runFolder.File("shell.txt")));
    // The shell takes clients once it has started; its log says so.
    ASSERT_TRUE(WaitFor(
        [&] { return ReadWholeFile(runFolder.File("shell.txt")).find("GNOME Shell started") != std::string::npos; },
        60000))
        << ReadWholeFile(runFolder.File("shell.txt"));
    ExpectTheLinkFollowsTheClients(socket, "GNOME");
}

// Guards linking from the page: the chooser takes a program file and writes the link flag and
// path of the entry shown; clearing the link check unlinks it and keeps the path.
TEST_F(ScriptedProfilesTest, ChooserLinksAndTheCheckUnlinks) {
    SaveMouseProfiles(11, 33);
    const auto printed = Run(
        "settle\nprint ms_device_profile_link_name_hor\n"
        "click ms_device_profile_link_btn\nwait 300\ntype link_program_edit /usr/bin/env\nclick confirm_btn\n"
        "wait 300\nprint ms_device_profile_link_name_hor\nprint ms_device_profile_link_edit\n"
        "print ms_device_profile_link_check\nclick ms_device_profile_link_check\nwait 200\n"
        "print ms_device_profile_link_name_hor\nquit\n");
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0].fields.at("visible"), "0");
    EXPECT_EQ(printed[1].fields.at("visible"), "1");
    EXPECT_EQ(Text(printed[2]), "env");
    EXPECT_EQ(Value(printed[3]), "1");
    EXPECT_EQ(printed[4].fields.at("visible"), "0");
    const ProfileLink link = ReadProfileLink(kMouseDeviceSet, 1);
    EXPECT_EQ(link.flag, 0);
    EXPECT_EQ(link.path, "/usr/bin/env");
    EXPECT_EQ(ReadProfileLink(kMouseDeviceSet, 0).flag, 0);
}

// Guards the print command's rules: an unknown control stops the script with status 2.
TEST_F(ScriptedProfilesTest, PrintOfAnUnknownControlStopsTheScript) {
    const std::string file = runFolder.File("script.txt");
    std::ofstream(file) << "print no_such_control\nquit\n";
    EXPECT_EQ(RunProgram({TAVRIX_BINARY, "--demo", "--script", file}, "/dev/null", "/dev/null", 30000), 2);
}

}  // namespace
}  // namespace tavrix::app
