// tavrixctl while the window runs: its commands are carried out by the window, on the window's
// own emulated devices, and the pages show what they changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "app/owner_commands.h"
#include "device/protocol.h"
#include "emulator/demo_desk.h"
#include "emulator/emulated_device.h"
#include "platform/pointer_settings.h"
#include "platform/single_instance.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/pointer.h"
#include "tests/support/gui_test_base.h"
#include "tests/support/run_program.h"

namespace tavrix::app {
namespace {

struct CtlResult {
    int status = -1;
    std::string out, err;
};

class OwnerCommandsTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        PrepareProgramRuns();  // this test's own runtime folder: the tool finds this window only
        ::setenv("TAVRIX_INSTALL_DIR", TAVRIX_TEST_INSTALL_DIR, 1);
        SetPointerSettingsBackend(std::make_shared<RecordingPointerSettings>());
        ResetDeviceData();
        desk = std::make_unique<emu::DemoDesk>(std::vector<uint16_t>{}, "");
        desk->PlugAll();
        main = std::make_unique<CMainWnd>(desk->Bus());
        main->UseDeviceWorkers();
        ASSERT_TRUE(main->Create());
        main->Window()->Show();
        ASSERT_TRUE(WaitFor([&] { return main->Window()->FindControl("config_list")->ItemCount() > 0; }, 5000));
        // The mouse's full read is over (it ends its transfer): the pages show the device.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& r : desk->Find(DeviceKind::Mouse)->Log())
                    if (r.frame[3] == kCmdEndTransfer) return true;
                return false;
            },
            8000));
        ASSERT_TRUE(instance.Acquire(kInstanceName));
        server = std::make_unique<OwnerCommandServer>(instance, *main, desk.get());
    }
    void TearDown() override {
        server.reset();
        instance.Release();
        if (main) main->Shutdown();
        main.reset();
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        ::unsetenv("TAVRIX_INSTALL_DIR");
    }

    // tavrixctl run as a separate process while this window serves it, in folder when given.
    CtlResult Ctl(std::vector<std::string> args, const std::string& folder = {}) {
        args.insert(args.begin(), TAVRIX_CTL);
        const std::string out = runFolder.File("ctl-out.txt"), err = runFolder.File("ctl-err.txt");
        CtlResult r;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only plain calls here: this is a copy of a threaded process.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(121);
            ::execv(argv[0], argv.data());
            ::_exit(122);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0) return r;
        EXPECT_TRUE(WaitFor([&] { return !testing::StillRunning(pid); }, 60000));
        r.status = testing::WaitExit(pid, 10000);
        r.out = testing::ReadWholeFile(out);
        r.err = testing::ReadWholeFile(err);
        return r;
    }
    std::string Text(const char* control) { return main->Window()->FindControl(control)->Text(); }
    int Value(const char* control) { return main->Window()->FindControl(control)->Value(); }
    static int SavedStep(int stage) {
        std::vector<uint8_t> payload;
        EXPECT_EQ(LoadProfilePayload(kMouseDeviceSet, ReadSelectedProfile(kMouseDeviceSet), payload), kBlobRead);
        return payload.empty() ? -1 : payload[kKeyTableBytes + kDevarStageStep[stage - 1]];
    }

    std::unique_ptr<emu::DemoDesk> desk;
    std::unique_ptr<CMainWnd> main;
    SingleInstance instance;
    std::unique_ptr<OwnerCommandServer> server;
};

// Guards the hand-over of a set: the window's page shows the new sensitivity at once, the
// window's own next save keeps it, an edit the window made just before stays, and a get
// reads the window's state; the tool's output and status are those it gives alone.
TEST_F(OwnerCommandsTest, SetIsShownOnThePageAndKept) {
    ASSERT_NE(Text("DPI_label_2"), "1600");
    ASSERT_NE(Devar().current[kDevarStageStep[0]], 5);
    SetDpiStage(main->Channel(DeviceKind::Mouse), main->Window(), main->Hooks(), 1, 5);  // a page's edit
    const CtlResult set = Ctl({"--demo", "set", "ms", "dpi", "2", "1600"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "result 1\n");
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(Text("DPI_label_2"), "1600");
    const int step = Devar().current[kDevarStageStep[1]];
    EXPECT_EQ(SensitivityValue(step, Devar().deviceInfo[kInfoSensitivityBase] |
                                         Devar().deviceInfo[kInfoSensitivityBase + 1] << 8),
              1600);
    EXPECT_EQ(Value("DPI_slider_2"), step);
    // The window saves the mouse's device profile as it does after a page's change.
    main->Hooks().saveProfile(DeviceKind::Mouse, ProfileClass::Device);
    EXPECT_EQ(SavedStep(2), step);
    EXPECT_EQ(SavedStep(1), 5);
    EXPECT_EQ(Value("DPI_slider_1"), 5);

    const CtlResult get = Ctl({"--demo", "--json", "get", "ms"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_NE(get.out.find("{\"stage\":2,\"step\":" + std::to_string(step) + ",\"dpi\":1600,"), std::string::npos)
        << get.out;
}

// Guards the refusals of a client whose mode is not the window's, or whose options would
// change the window's devices: exit 2, one line that says why, nothing carried out.
TEST_F(OwnerCommandsTest, ClientsOfAnotherModeAreRefused) {
    const std::string before = Text("DPI_label_2");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"set", "ms", "dpi", "2", "1600"},
         "tavrixctl: the window runs on the emulated devices: add --demo, or close it\n"},
        {{"--demo", "--fault", "ms:silent", "set", "ms", "dpi", "2", "1600"},
         "tavrixctl: --fault, --demo-state, --demo-model, --trace and --data-size work only while the window is "
         "closed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CtlResult r = Ctl(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(Text("DPI_label_2"), before);
}

// Guards profile commands through the window: a new profile shows in the window's list,
// selected, and an export's relative file name is taken in the client's folder.
TEST_F(OwnerCommandsTest, ProfileCommandsReachTheListAndTheClientsFolder) {
    ui::Control* list = main->Window()->FindControl("config_list");
    const CtlResult made = Ctl({"--demo", "profile", "new", "ms-device", "fresh"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.rfind("made 'fresh' as entry ", 0), 0u) << made.out;
    ASSERT_GT(list->ItemCount(), 0);
    EXPECT_EQ(list->ItemText(list->ItemCount() - 1), "fresh");
    EXPECT_EQ(list->SelectedIndex(), list->ItemCount() - 1);

    const std::string client = runFolder.File("client");
    ASSERT_TRUE(std::filesystem::create_directory(client));
    const CtlResult exported = Ctl({"--demo", "profile", "export", "ms-device", "fresh", "fresh.tvx"}, client);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(std::filesystem::exists(client + "/fresh.tvx"));
}

// Guards the sameness of what the tool prints and its status, through the window and alone,
// for commands whose answer does not hang on the devices' state: listings, refusals, errors.
TEST_F(OwnerCommandsTest, OutputAndStatusAreThoseOfTheToolAlone) {
    const std::vector<std::vector<std::string>> commands = {
        {"--demo", "profile", "list"},
        {"--demo", "--json", "profile", "list", "ms-device"},
        {"--demo", "profile", "apply", "ms-device", "no such profile"},
        {"--demo", "set", "ms", "brightness", "9"},
        {"--demo", "set", "kb", "dpi", "1", "800"},
        {"--demo", "macro", "list", "ms"},
        {"--demo", "read-settings", "ms", "0", "99"},
    };
    std::vector<CtlResult> through;
    for (const auto& args : commands) through.push_back(Ctl(args));
    server.reset();
    instance.Release();
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(commands[i]));
        const CtlResult alone = Ctl(commands[i]);
        EXPECT_EQ(through[i].status, alone.status);
        EXPECT_EQ(through[i].out, alone.out);
        EXPECT_EQ(through[i].err, alone.err);
    }
    // The refusals among them did refuse: the table is no table of successes.
    EXPECT_EQ(through[2].status, 3);
    EXPECT_EQ(through[3].status, 2);
}

}  // namespace
}  // namespace tavrix::app
