// The real program on the emulated devices, driven by scripts that change the mouse profile
// and read back what the pages show with `print`.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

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
        "wait 2500\nprint config_list\nforeground /OPT/games/racer\nwait 2600\nprint config_list\n"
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

// Guards linking from the page: the chooser takes a program file and writes the link flag and
// path of the entry shown; clearing the link check unlinks it and keeps the path.
TEST_F(ScriptedProfilesTest, ChooserLinksAndTheCheckUnlinks) {
    SaveMouseProfiles(11, 33);
    const auto printed = Run(
        "wait 2500\nprint ms_device_profile_link_name_hor\n"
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
