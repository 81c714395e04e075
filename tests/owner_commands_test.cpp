// tavrixctl while the window runs: its commands are carried out by the window, on the window's
// own emulated devices, and the pages show what they changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <string>
#include <thread>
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
        // The mouse's full read is over (it ends its transfer, and what it found is taken):
        // the pages show the device.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& r : desk->Find(DeviceKind::Mouse)->Log())
                    if (r.frame[3] == kCmdEndTransfer) return !main->DeviceWorkPending();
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

    // tavrixctl started as a separate process while this window serves it, in folder when
    // given; its output goes to files of its own, read by Finish.
    struct Running {
        pid_t pid = -1;
        std::string out, err;
    };
    Running Start(std::vector<std::string> args, const std::string& folder = {}) {
        args.insert(args.begin(), TAVRIX_CTL);
        Running run;
        run.out = runFolder.File("ctl-out-" + std::to_string(++runs) + ".txt");
        run.err = runFolder.File("ctl-err-" + std::to_string(runs) + ".txt");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        run.pid = ::fork();
        if (run.pid == 0) {
            // Only plain calls here: this is a copy of a threaded process.
            const int o = ::open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int e = ::open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(121);
            ::execv(argv[0], argv.data());
            ::_exit(122);
        }
        EXPECT_GT(run.pid, 0);
        return run;
    }
    CtlResult Finish(const Running& run) {
        CtlResult r;
        if (run.pid <= 0) return r;
        EXPECT_TRUE(WaitFor([&] { return !testing::StillRunning(run.pid); }, 60000));
        r.status = testing::WaitExit(run.pid, 10000);
        r.out = testing::ReadWholeFile(run.out);
        r.err = testing::ReadWholeFile(run.err);
        return r;
    }
    CtlResult Ctl(std::vector<std::string> args, const std::string& folder = {}) {
        return Finish(Start(std::move(args), folder));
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
    int runs = 0;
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

// Guards the window against a forwarded command that finds a channel held, as a presence pass
// holds it for its whole pass (seconds with a silent device): the command waits for it without
// holding the UI thread, then runs, and its change is shown.
TEST_F(OwnerCommandsTest, ACommandWaitsForAHeldChannelWithoutHoldingTheWindow) {
    std::mutex gate;
    std::condition_variable changed;
    bool holding = false, letGo = false;
    std::thread pass([&] {
        std::lock_guard device(main->Channel(DeviceKind::Mouse).IoLock());
        std::unique_lock lock(gate);
        holding = true;
        changed.notify_all();
        // Bounded, so that a window that does wait here still ends the test.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return letGo; });
    });
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return holding; });
    }
    const Running set = Start({"--demo", "set", "ms", "dpi", "2", "1600"});
    // The command reached the window and waits; the window still runs what it is given.
    EXPECT_TRUE(WaitFor([&] { return main->AllChannelsWorkWaiting() == 1; }, 10000));
    bool ran = false;
    Toolkit().Post([&ran] { ran = true; });
    EXPECT_TRUE(WaitFor([&] { return ran; }, 2000));
    EXPECT_TRUE(testing::StillRunning(set.pid));
    EXPECT_NE(Text("DPI_label_2"), "1600");
    {
        std::lock_guard lock(gate);
        letGo = true;
    }
    changed.notify_all();
    pass.join();
    const CtlResult done = Finish(set);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "result 1\n");
    EXPECT_EQ(Text("DPI_label_2"), "1600");
    EXPECT_EQ(main->AllChannelsWorkWaiting(), 0u);
}

// Guards a tool started while the window cannot take commands yet (it is starting): the tool
// says it waits and asks again, and the window then carries the command out.
TEST_F(OwnerCommandsTest, AToolWaitsForAWindowNotReadyYet) {
    server.reset();  // the instance is held, nobody answers requests yet
    const Running list = Start({"--demo", "profile", "list", "ms-device"});
    EXPECT_TRUE(WaitFor(
        [&] { return testing::ReadWholeFile(list.err).find("waiting for the window") != std::string::npos; }, 10000));
    server = std::make_unique<OwnerCommandServer>(instance, *main, desk.get());
    const CtlResult done = Finish(list);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("ms-device"), std::string::npos) << done.out;
    EXPECT_EQ(done.err, "tavrixctl: waiting for the window to take commands\n");
}

}  // namespace
}  // namespace tavrix::app
