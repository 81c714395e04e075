// Tavrix: start-up. One copy per user: a second one asks the first to come forward and
// exits. The first sets up the skin, the main window and the workers, then runs the loop.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "app/owner_commands.h"
#include "app/script_driver.h"
#include "device/wire_trace.h"
#include "emulator/demo_options.h"
#include "platform/autostart.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace {

using namespace tavrix;

struct Options {
    emu::DemoOptions shared;
    std::string script;
    std::string screenshot;
    bool exitWhenShown = false;
    bool hidden = false;
};

// Milliseconds since this process started, from the kernel's start time of the process.
long MillisecondsSinceStart() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char* p = std::strrchr(buffer, ')');  // the command name may hold spaces
    if (!p) return -1;
    unsigned long long start = 0;
    // Field 22 (starttime) is the 20th after the closing parenthesis.
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q)
        if (*q == ' ' && ++field == 22) start = std::strtoull(q + 1, nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double startMs = static_cast<double>(start) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<long>(static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 -
                             startMs);
}

long ResidentKilobytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The CPU time the process has used so far (all its threads), user and system, in milliseconds.
void CpuMilliseconds(long& user, long& system) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000;
    system = usage.ru_stime.tv_sec * 1000 + usage.ru_stime.tv_usec / 1000;
}

const char kUsage[] =
    "usage: tavrix [--demo] [--demo-state FILE] [--demo-model ID]... [--fault FAULT]...\n"
    "              [--trace FILE|-] [--script FILE] [--screenshot FILE] [--exit-when-shown]\n"
    "              [--hidden]\n";

// -1 to go on, otherwise the exit status.
int ReadOptions(int argc, char** argv, Options& o) {
    std::vector<OptionRow> rows = emu::DemoOptionRows(o.shared);
    // clang-format off
    rows.insert(rows.end(), {
        TextOption("--script", o.script),
        TextOption("--screenshot", o.screenshot),
        FlagOption("--exit-when-shown", o.exitWhenShown),
        FlagOption(kHiddenOption, o.hidden),
        // Qt's own options, taken by QApplication with the value that follows them.
        {"-platform", OptionRow::Takes::ValueIfAny, true, nullptr},
        {"--platform", OptionRow::Takes::ValueIfAny, true, nullptr},
    });
    // clang-format on
    return ReportOptions(ParseOptions(argc, argv, rows), "tavrix", kUsage);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ReadOptions(argc, argv, options); status >= 0) return status;

    SingleInstance instance;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool told = false;
    while (!instance.Acquire(app::kInstanceName)) {
        // Another copy runs: it comes forward (or explains why it cannot) and this one ends.
        // The desktop's permission to take the focus goes with the request, as only the
        // running copy has a window to bring forward.
        if (SingleInstance::SignalRunningInstance(app::kInstanceName, ActivationTokenOfStart())) return 0;
        // Nobody answered: tavrixctl acting alone holds the lock for its command, or a copy is
        // still starting. Either lets go or answers soon.
        if (std::chrono::steady_clock::now() >= giveUp) {
            std::fprintf(stderr, "tavrix: another process holds the program's lock and does not answer\n");
            return 1;
        }
        if (!told) {
            std::fprintf(stderr, "tavrix: waiting for tavrixctl to finish its command\n");
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    LogDebug("软件标示：%d", app::kMsgInstance);

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("tavrix");
    // The window's app id on Wayland: shells match it to the desktop entry and its icon.
    QGuiApplication::setDesktopFileName(app::kDesktopId);
    QApplication::setQuitOnLastWindowClosed(false);
    auto& toolkit = ui::qt::QtToolkit::Instance();
    app::SetToolkit(&toolkit);
    const std::string skin = InstallationFolder() + "/skin";
    if (!toolkit.SetSkinFolder(skin)) std::fprintf(stderr, "tavrix: no skin folder at %s\n", skin.c_str());
    ui::qt::RegisterCustomControls();
    QApplication::setWindowIcon(QIcon(QString::fromStdString(skin + "/images/icon/tavrix_256.png")));

    const std::unique_ptr<emu::DemoDesk> desk = emu::StartDemoDesk(options.shared);

    app::CMainWnd mainWnd(desk ? desk->Bus() : nullptr);
    std::shared_ptr<WireTrace> trace;
    if (!options.shared.trace.empty()) {
        trace = WireTrace::Open(options.shared.trace);
        if (!trace) std::fprintf(stderr, "tavrix: cannot write the trace to %s\n", options.shared.trace.c_str());
        for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad})
            mainWnd.Channel(kind).SetTrace(trace, DevicePrefix(kind));
    }
    std::unique_ptr<app::ScriptDriver> driver;
    if (!options.script.empty()) {
        driver = std::make_unique<app::ScriptDriver>(mainWnd, desk.get());
        if (!driver->Load(options.script)) return 2;
    }
    // A script that names the foreground program ("foreground PATH") decides it alone; every
    // other run, scripted or not, follows the desktop's foreground window.
    if (driver && driver->NamesForeground())
        mainWnd.SetForegroundProcess(std::make_shared<FixedForegroundProcess>());
    else
        mainWnd.SetForegroundProcess(CreateForegroundProcess());
    mainWnd.UseDeviceWorkers();
    mainWnd.UseLightWorkers();
    mainWnd.StartHidden(options.hidden);
    if (const char* hang = std::getenv("TAVRIX_TEST_HANG_WORKER")) {
        // Test hook: the worker of this slot never ends, so that a test can watch the
        // shutdown abandon it after its 10 s.
        const long slot = std::strtol(hang, nullptr, 10);
        if (slot >= 0 && slot < app::CMainWnd::kWorkerCount)
            mainWnd.SetWorker(static_cast<app::CMainWnd::WorkerSlot>(slot), [](Event&) {
                for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
            });
    }
    // exit, not quit: quit asks the windows first, and the main window may only minimise.
    mainWnd.onQuit = [] { QCoreApplication::exit(0); };
    if (!mainWnd.Create()) {
        // Nothing to show: the problems of the skin are on standard error above this line.
        std::fprintf(stderr, "tavrix: the skin at %s has no usable main window layout\n", skin.c_str());
        return 1;
    }
    instance.SetOnRaise([&mainWnd, &instance] {
        const std::string token = instance.TakeActivationToken();
        ui::Window* window = mainWnd.Window();
        // Wayland's xdg-activation: Qt hands the token in the environment to the compositor
        // with the window's next activation, which the raise below asks for.
        // Only there: the environment is changed (on the UI thread) while workers may read it.
        if (!token.empty())
            app::Toolkit().Post([token] {
                if (QGuiApplication::platformName() == QLatin1String("wayland"))
                    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
            });
        window->PostMessage(app::kMsgInstance, 0, 0);
    });
    // The raise callback captures the main window, so it goes before the window does, on
    // every way out of here (SetOnRaise waits for a call in progress).
    struct RaiseGuard {
        SingleInstance& instance;
        ~RaiseGuard() { instance.SetOnRaise({}); }
    } raiseGuard{instance};
    // tavrixctl's commands, carried out here while the window runs.
    auto commands = std::make_unique<app::OwnerCommandServer>(instance, mainWnd, desk.get());
    mainWnd.Window()->Show();
    if (!desk) {
        // A device whose node this user may not open is not missing: say so, and how to mend it.
        const std::string denied = InaccessibleNodesMessage(DefaultHidBackend()->InaccessibleNodes());
        if (!denied.empty()) {
            std::fprintf(stderr, "tavrix: %s\n", denied.c_str());
            ui::Window* window = mainWnd.Window();
            app::Toolkit().Post([window, denied] {
                app::ShowTimedMessage(false, window, "",
                                      app::Toolkit().LanguageText("ui_no_device_access") + "\n\n" + denied, false);
            });
        }
    }

    if (driver) driver->Start([](int status) { QCoreApplication::exit(status); });
    if (!options.screenshot.empty()) app::ScreenshotWhenShown(mainWnd, options.screenshot);
    if (options.exitWhenShown) {
        // For the start-up benchmark: the first moment the window is up with a device in it.
        auto* poll = new QTimer(&qtApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&mainWnd, poll] {
            if (!mainWnd.AnyDeviceConnected() || !mainWnd.Window()->IsVisible() || mainWnd.Window()->IsMinimized())
                return;
            poll->stop();
            long user = 0, system = 0;
            CpuMilliseconds(user, system);
            std::printf("shown-ms %ld resident-kb %ld user-cpu-ms %ld system-cpu-ms %ld\n", MillisecondsSinceStart(),
                        ResidentKilobytes(), user, system);
            std::fflush(stdout);
            mainWnd.Shutdown();
        });
        poll->start(2);
    }

    const int status = QApplication::exec();
    commands.reset();
    instance.SetOnRaise({});
    if (!mainWnd.ShutDown()) mainWnd.Shutdown();
    if (desk && !desk->Save()) std::fprintf(stderr, "tavrix: could not save the demo state\n");
    if (mainWnd.AbandonedWorkers() > 0) {
        // A worker still running may use what the destructors would free: the process ends
        // here, which ends that thread too.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
