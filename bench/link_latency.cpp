// Latency of a program-linked profile: from the activation of a window to the first report
// the program sends to the (emulated) mouse for it, read from its wire trace. The program runs
// on the emulated devices with a mouse device profile linked to one window's program; the
// bench activates that window and another in turn.
//   tavrix_link_bench x11 [RUNS]    a virtual X server; the bench sets _NET_ACTIVE_WINDOW
//   tavrix_link_bench kwin [RUNS]   under kwin_wayland --virtual (TAVRIX_KWIN_WAYLAND names a
//                                   copy of it), inside a session bus of its own; the bench
//                                   asks KWin to activate the window through a script
//   tavrix_link_bench sway [RUNS]   under a headless sway (WLR_BACKENDS=headless); the bench
//                                   focuses the window with a command on sway's IPC socket
//                                   (run as root, sway and the windows run as nobody)
// Prints the median, least and greatest latency; exits 1 when the median is above 100 ms.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/protocol.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_x_server.h"

namespace {

using namespace tavrix;
using Clock = std::chrono::steady_clock;
using testing::ReadWholeFile;
using testing::Spawn;

// Each Bench function puts up a display server, starts two window programs, links one of them to a
// profile with PrepareProfiles, starts the program under test and then switches focus back and
// forth. Measure times one switch by polling the trace file that StartProgram named, and Report
// turns the samples into the exit status. The trace is the one channel from the program back to
// the bench. Profiles and environment variables have to be in place before the program starts.
// Child objects end the processes when a Bench function returns, in reverse order of their
// declaration.
constexpr double kGoalMs = 100;

// Owns one spawned process and ends it on leaving scope, on early returns too. Every Child here is
// built in place and handed on by reference; a copy would signal the same pid a second time.
struct Child {
    pid_t pid = -1;
    ~Child() {
        // To kill(), pid 0 means the caller's own process group and -1 every process it may
        // signal, so a Child that was never started, or whose start failed, must stop here.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        // The process gets time to end on SIGTERM; a negative wait result is taken as still
        // running, and SIGKILL follows.
        if (testing::WaitExit(pid, 10000) < 0) ::kill(pid, SIGKILL);
    }
};

// Counts the trace's marker for a report going out to the device. The whole file is read again on
// each call, so the count is a total since the program started and callers compare two totals.
size_t FramesToTheMouse(const std::string& trace) {
    const std::string text = ReadWholeFile(trace);
    size_t n = 0;
    for (size_t at = text.find(" ms > "); at != std::string::npos; at = text.find(" ms > ", at + 1)) ++n;
    return n;
}

// Polls `done` until it holds or the limit has passed. The condition is tested before the clock,
// so one that already holds succeeds at once, and one that comes true during the last sleep still
// counts. The short default step keeps the polling error of a measurement small; waits for a
// start-up pass a longer one.
bool WaitUntil(const std::function<bool()>& done, int limitMs, int stepUs = 200) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(stepUs));
    }
    return true;
}

// Waits until the trace has been quiet for `quietMs`.
void WaitForQuiet(const std::string& trace, int quietMs) {
    // The quiet stretch is counted from the latest change: with quietMs 300, a report seen after
    // 250 ms starts a fresh 300 ms. A program that keeps sending therefore keeps this waiting.
    size_t last = FramesToTheMouse(trace);
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(quietMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = FramesToTheMouse(trace);
        if (now != last) {
            last = now;
            since = Clock::now();
        }
    }
}

// Mouse device profiles "alpha" (linked to `linked`) and "beta" (the user's), from the
// defaults, told apart by their second sensitivity stage.
bool PrepareProfiles(const std::string& linked) {
    // Both profiles start from the installed default blob, so they are complete and differ in a
    // single byte. The first step that fails ends the function with false and leaves what was
    // written before it.
    std::vector<uint8_t> defaults(kMouseDevicePayload, 0);
    const std::string install = TAVRIX_BENCH_INSTALL_DIR;
    if (ReadProfileBlob(install + "/msdevicedefault.config", defaults.data(), defaults.size()) != kBlobRead)
        return false;
    // The index lives in a folder of the fresh data directory, which has to exist before the index
    // can be edited.
    if (!MakeFolders(std::filesystem::path(ProfileIndexPath(DeviceKind::Mouse)).parent_path().string())) return false;
    if (!EditProfileIndex(DeviceKind::Mouse, [](IniFile& ini) {
            // Entry 0 is alpha and entry 1 is beta; selecting 1 makes beta the profile in force
            // while the linked program is not in front.
            return ini.SetString("PROFILEDEVICECOUNT", "count", "2") &&
                   ini.SetString("PROFILEDEVICENAME", "0", "alpha") &&
                   ini.SetString("PROFILEDEVICENAME", "1", "beta") &&
                   ini.SetString("PROFILEDEVICESELECT", "select", "1");
        }))
        return false;
    for (auto [name, step] : {std::pair{"alpha", uint8_t{11}}, std::pair{"beta", uint8_t{33}}}) {
        std::vector<uint8_t> p = defaults;
        // The stage table follows the key table in the payload, hence the added offset; index 1 is
        // the second stage. Alpha gets step 11 and beta 33, so the two blobs can't be equal.
        p[kKeyTableBytes + kDevarStageStep[1]] = step;
        if (!WriteProfileBlob(ProfileBlobPath(kMouseDeviceSet, name), p.data(), p.size(), kBlobKindMouse)) return false;
    }
    // The link goes on entry 0, alpha. `linked` has to be the path of the executable that the
    // first window's process runs.
    return WriteLinkFlag(kMouseDeviceSet, 0, "1") && WriteLinkPath(kMouseDeviceSet, 0, linked);
}

// One measurement: the time from `activate` to the first new report to the mouse.
double Measure(const std::string& trace, const std::function<bool()>& activate) {
    // Late reports of the previous switch would otherwise be taken for the answer to this one and
    // give a latency near zero.
    WaitForQuiet(trace, 300);
    // Counted before the clock starts, so that reading the file is not part of the result.
    const size_t before = FramesToTheMouse(trace);
    // The clock starts before `activate`, so the cost of asking for the switch is included: next
    // to nothing on X11, but two gdbus runs and a script file under KWin.
    const auto start = Clock::now();
    if (!activate()) return -1;
    // No new report within 10 s gives -1, as a failed activation does; callers leave negative
    // results out of the samples.
    if (!WaitUntil([&] { return FramesToTheMouse(trace) > before; }, 10000)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value because it sorts them. The result is the exit status: 0 when the goal
// is met, 1 when it is missed or nothing was measured.
int Report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%s: no measurement\n", what);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values, not their mean: 10 runs over
    // two windows give 20 samples, and index 10 is the 11th smallest.
    const double median = ms[ms.size() / 2];
    std::printf(
        "%s: activation to the first report on the wire: median %.1f ms, least %.1f ms, greatest %.1f ms "
        "(%zu activations; goal: median <= %.0f ms)\n",
        what, median, ms.front(), ms.back(), ms.size(), kGoalMs);
    return median <= kGoalMs ? 0 : 1;
}

// Starts the program under test and returns the path of its trace. The pid goes into the caller's
// Child, so the program lives as long as the caller's scope. Display variables meant for the
// program have to be set before this call.
std::string StartProgram(testing::TempFolder& run, Child& program) {
    const std::string trace = run.File("trace.txt");
    const std::string script = run.File("script.txt");
    // The script does nothing but wait, far longer than a bench takes, so the program stays up
    // until its Child ends it.
    std::ofstream(script) << "wait 3600000\nquit\n";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    program.pid = Spawn({TAVRIX_BENCH_BINARY, "--demo", "--trace", trace, "--script", script}, run.File("err.txt"),
                        run.File("out.txt"));
    return trace;
}

int BenchX11(int runs, testing::TempFolder& run) {
    if (!testing::VirtualXServer::Installed()) {
        std::printf("x11: no Xvfb\n");
        return 1;
    }
    testing::VirtualXServer x;
    if (!x.Valid()) return 1;
    // Two programs of the bench's own for the windows' _NET_WM_PID.
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    const std::string other = run.File("other");
    std::filesystem::copy_file(sleep, other);
    // Same program, two paths: only the first matches the profile's link. The pids matter, since
    // each window carries the pid of one of them.
    Child game{Spawn({sleep, "3600"})}, editor{Spawn({other, "3600"})};
    if (!PrepareProfiles(sleep)) return 1;
    const xcb_window_t gameWindow = x.MakeWindow(static_cast<uint32_t>(game.pid));
    const xcb_window_t editorWindow = x.MakeWindow(static_cast<uint32_t>(editor.pid));
    // The window without a link is in front first, so the first measured activation, of the game
    // window, is a real change.
    x.Activate(editorWindow);
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    Child program;
    const std::string trace = StartProgram(run, program);
    // The first report shows that the program is up and talking to the mouse; measuring earlier
    // would time its start.
    if (!WaitUntil([&] { return FramesToTheMouse(trace) > 0; }, 60000, 10000)) return 1;
    std::vector<double> ms;
    // Each run gives two samples, one into the linked window and one out of it.
    for (int i = 0; i < runs; ++i)
        for (xcb_window_t w : {gameWindow, editorWindow}) {
            const double t = Measure(trace, [&] {
                x.Activate(w);
                return true;
            });
            if (t >= 0) ms.push_back(t);
        }
    return Report("x11", ms);
}

int BenchKWin(int runs, testing::TempFolder& run) {
    const char* kwin = std::getenv("TAVRIX_KWIN_WAYLAND");
    if (!kwin || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::printf("kwin: run inside dbus-run-session with TAVRIX_KWIN_WAYLAND naming a copy of kwin_wayland\n");
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", run.Path().c_str(), 1);
    // The pid keeps the socket name apart from that of another bench. The compositor creates it in
    // XDG_RUNTIME_DIR, which is the run folder, so its appearance there is the sign of a started
    // compositor.
    const std::string socket = "tavrix-bench-" + std::to_string(::getpid());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Child compositor{
        Spawn({kwin, "--virtual", "--socket", socket, "--width", "1280", "--height", "800"}, run.File("kwin.txt"))};
    if (!WaitUntil([&] { return std::filesystem::exists(run.File(socket)); }, 60000, 10000)) return 1;
    // Calls one method of KWin's scripting object; the first argument is the method's name, the
    // rest its parameters. True means gdbus ended with status 0.
    auto gdbus = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"/usr/bin/gdbus", "call",          "--session",  "--dest",
                                        "org.kde.KWin",   "--object-path", "/Scripting", "--method"};
        all.insert(all.end(), args.begin(), args.end());
        return testing::RunProgram(all, "/dev/null", "/dev/null", 10000) == 0;
    };
    const std::string script = std::string(TAVRIX_BENCH_SOURCE_DIR) +
                               "/packaging/kwin/tavrix-foreground/contents/code/main.js";
    // The Wayland socket can exist before KWin answers on the session bus, so loading is retried,
    // at 100 ms steps because each try runs a process. Loading alone does not run a script; the
    // start call does.
    if (!WaitUntil(
            [&] {
                return gdbus({"org.kde.kwin.Scripting.loadScript", script, "tavrix-foreground"});
            },
            60000, 100000) ||
        !gdbus({"org.kde.kwin.Scripting.start"}))
        return 1;
    // Two copies of one test window give the two processes different executable paths; only the
    // first is linked.
    const std::string game = run.File("game"), editor = run.File("editor");
    for (const std::string& copy : {game, editor}) {
        std::filesystem::copy_file(TAVRIX_BENCH_TEST_WINDOW, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    }
    if (!PrepareProfiles(game)) return 1;
    ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    Child program;
    const std::string trace = StartProgram(run, program);
    if (!WaitUntil([&] { return FramesToTheMouse(trace) > 0; }, 60000, 10000)) return 1;
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    // The windows need the wayland platform, while StartProgram put the program itself on
    // offscreen; hence the change of variable between the two. The last argument is the caption
    // that the activation script looks for.
    Child gameWindow{Spawn({game, "org.example.game", "Game"})};
    Child editorWindow{Spawn({editor, "org.example.editor", "Editor"})};
    std::this_thread::sleep_for(std::chrono::seconds(2));  // both windows mapped; not a measurement
    // Each activation is a script of its own that KWin loads and runs at once.
    int serial = 0;
    // The counter gives each activation a script name and file not used before, starting with
    // tavrix-bench-activate-1.
    auto activate = [&](const char* caption) {
        const std::string name = "tavrix-bench-activate-" + std::to_string(++serial);
        const std::string file = run.File(name + ".js");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before KWin is asked to load it. The script tests for windowList and falls
        // back to the older clientList and activeClient names.
        std::ofstream(file) << "var all = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                               "for (var i = 0; i < all.length; ++i) if (all[i].caption === \""
                            << caption
                            << "\") {\n"
                               "  if (workspace.windowList) workspace.activeWindow = all[i];\n"
                               "  else workspace.activeClient = all[i];\n}\n";
        return gdbus({"org.kde.kwin.Scripting.loadScript", file, name}) && gdbus({"org.kde.kwin.Scripting.start"});
    };
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        for (const char* caption : {"Game", "Editor"}) {
            const double t = Measure(trace, [&] { return activate(caption); });
            if (t >= 0) ms.push_back(t);
        }
    return Report("kwin", ms);
}

// Sway refuses to run as root: run by root, the compositor and its windows run as nobody.
std::vector<std::string> AsOrdinaryUser(std::vector<std::string> args) {
    if (::geteuid() != 0) return args;
    // The closing "--" ends setpriv's own options, so that sway's -c is not read as one of them.
    // Setpriv replaces itself with the command, so the pid in Child is that of sway or the window.
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return args;
}

// Runs one sway command over its IPC socket (RUN_COMMAND, type 0) and reads the answer.
bool SwayCommand(const std::string& socketPath, const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // The message is the 6-byte magic, a 4-byte payload length and a 4-byte type in the machine's
    // byte order, then the command. Focusing org.example.game takes 33 bytes of command, 47 in
    // all.
    std::string message = "i3-ipc";
    const auto size = static_cast<uint32_t>(command.size());
    const uint32_t type = 0;
    message.append(reinterpret_cast<const char*>(&size), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += command;
    char header[14];
    // Each step runs only if the one before succeeded. MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE that would end the bench, and MSG_WAITALL gathers the whole
    // 14-byte answer header.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()) &&
              ::recv(fd, header, sizeof header, MSG_WAITALL) == 14;
    if (ok) {
        uint32_t length = 0;
        // The length follows the 6-byte magic; copying it avoids a read at an unaligned address.
        std::memcpy(&length, header + 6, 4);
        std::string reply(length, '\0');
        ok = length < (1u << 20) && ::recv(fd, reply.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length);
        std::erase_if(reply, [](char c) { return c == ' ' || c == '\n'; });  // sway spaces its JSON out
        ok = ok && reply.find("\"success\":true") != std::string::npos;
    }
    ::close(fd);
    return ok;
}

int BenchSway(int runs, testing::TempFolder& run) {
    if (::access("/usr/bin/sway", X_OK) != 0) {
        std::printf("sway: not installed\n");
        return 1;
    }
    namespace fs = std::filesystem;
    const std::string game = run.File("game"), editor = run.File("editor");
    for (const std::string& copy : {game, editor}) {
        fs::copy_file(TAVRIX_BENCH_TEST_WINDOW, copy);
        // Run by root, the windows are started as nobody, so the copies need the execute right for
        // others as well as for their owner.
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    std::ofstream(run.File("sway.conf")) << "xwayland disable\noutput HEADLESS-1 resolution 1280x720\n";
    // Sway, running as nobody, has to create its sockets in this folder. The change of owner comes
    // after the files above are written and before sway starts.
    if (::geteuid() == 0) {
        [[maybe_unused]] const int rc = ::chown(run.Path().c_str(), 65534, 65534);
        for (const auto& e : fs::directory_iterator(run.Path()))
            [[maybe_unused]] const int each = ::chown(e.path().c_str(), 65534, 65534);
    }
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    ::setenv("WLR_RENDERER", "pixman", 1);
    Child compositor{Spawn(AsOrdinaryUser({"/usr/bin/sway", "-c", run.File("sway.conf")}), run.File("sway.txt"))};
    std::string display, ipc;
    // Gives the first name in the run folder with this prefix, or an empty string. The lock file
    // beside a socket is passed over: wayland-1 matches, wayland-1.lock does not.
    auto find = [&](const std::string& prefix) {
        for (const auto& e : fs::directory_iterator(run.Path())) {
            const std::string name = e.path().filename();
            if (name.rfind(prefix, 0) == 0 && !name.ends_with(".lock")) return name;
        }
        return std::string();
    };
    if (!WaitUntil(
            [&] {
                display = find("wayland-");
                ipc = find("sway-ipc.");
                return !display.empty() && !ipc.empty();
            },
            20000, 10000)) {
        std::printf("sway: did not start (%s)\n", run.File("sway.txt").c_str());
        return 1;
    }
    // The IPC name becomes a full path here, while `display` stays a bare name, which Wayland
    // clients look up in XDG_RUNTIME_DIR.
    const std::string socket = run.File(ipc);
    if (!PrepareProfiles(game)) return 1;
    ::setenv("SWAYSOCK", socket.c_str(), 1);
    // At this point SWAYSOCK is set and WAYLAND_DISPLAY is not: the program is given the IPC
    // socket alone, and the display is set afterwards for the two windows.
    Child program;
    const std::string trace = StartProgram(run, program);
    if (!WaitUntil([&] { return FramesToTheMouse(trace) > 0; }, 60000, 10000)) return 1;
    ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    Child gameWindow{Spawn(AsOrdinaryUser({game, "org.example.game", "Game"}), run.File("game.txt"))};
    Child editorWindow{Spawn(AsOrdinaryUser({editor, "org.example.editor", "Editor"}), run.File("editor.txt"))};
    // Both windows mapped: focusing each succeeds.
    for (const char* id : {"org.example.game", "org.example.editor"})
        if (!WaitUntil([&] { return SwayCommand(socket, std::string("[app_id=\"") + id + "\"] focus"); }, 30000,
                       50000)) {
            std::printf("sway: no window %s\n", id);
            return 1;
        }
    std::vector<double> ms;
    // The readiness check focused the editor last, so the first measured focus, on the game,
    // changes the window in front.
    for (int i = 0; i < runs; ++i)
        for (const char* id : {"org.example.game", "org.example.editor"}) {
            const double t = Measure(trace,
                                     [&] { return SwayCommand(socket, std::string("[app_id=\"") + id + "\"] focus"); });
            if (t >= 0) ms.push_back(t);
        }
    return Report("sway", ms);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "x11";
    // Text that is not a number counts as 0 and is raised to 1; without the argument there are 10
    // runs.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    // Declared here, the folders outlive the processes that the Bench functions start in them.
    testing::TempFolder data("tavrix-bench-data"), run("tavrix-bench-run");
    ::setenv("TAVRIX_DATA_DIR", data.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.Path().c_str(), 1);
    ::setenv("TAVRIX_POINTER_BACKEND", "recording", 1);
    // Cleared so that neither the program nor the windows reach the desktop the bench was started
    // from; each Bench function sets only what its own server needs.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "HYPRLAND_INSTANCE_SIGNATURE"})
        ::unsetenv(name);
    if (mode == "x11") return BenchX11(runs, run);
    if (mode == "kwin") return BenchKWin(runs, run);
    if (mode == "sway") return BenchSway(runs, run);
    std::fprintf(stderr, "usage: tavrix_link_bench x11|kwin|sway [RUNS]\n");
    return 2;
}
