// Which program owns the window in the foreground: X11, the Sway/i3 and Hyprland IPC
// sockets, or a fixed answer for tests and scripts.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class ForegroundProcess {
public:
    virtual ~ForegroundProcess() = default;

    virtual const char* Name() const = 0;
    // False where the desktop does not say which window is in the foreground: no program is
    // ever recognised then, and the user's choices stand.
    virtual bool Recognises() const = 0;
    // The full path of the executable whose window is in the foreground; empty when none is
    // known at this moment. Safe to call from any thread.
    virtual std::string ProgramPath() = 0;
};

// The backend for this session: Hyprland when HYPRLAND_INSTANCE_SIGNATURE names a running
// instance, Sway or i3 when SWAYSOCK or I3SOCK is set, X11 when DISPLAY opens, else one that
// recognises nothing.
std::unique_ptr<ForegroundProcess> CreateForegroundProcess();

// Recognises nothing (a desktop the program cannot ask).
class NoForegroundProcess : public ForegroundProcess {
public:
    const char* Name() const override { return "none"; }
    bool Recognises() const override { return false; }
    std::string ProgramPath() override { return {}; }
};

// The answer given to it: tests and scripted runs.
class FixedForegroundProcess : public ForegroundProcess {
public:
    const char* Name() const override { return "fixed"; }
    bool Recognises() const override { return true; }
    std::string ProgramPath() override;
    void SetProgramPath(std::string path);

private:
    std::mutex m_lock;
    std::string m_path;
};

// The pid in an IPC answer, read as JSON; 0 when the answer is not JSON or names none. Sway
// (and i3): the focused node of the GET_TREE answer, however deep. Hyprland: the window of
// the "j/activewindow" answer.
long SwayFocusedPid(std::string_view reply);
long HyprlandWindowPid(std::string_view reply);

// The executable of process `pid` (/proc/PID/exe); empty when it cannot be read.
std::string ExecutableOfProcess(long pid);

// The executables of the running processes this user may read, each once, sorted: what a
// user can link a profile to.
std::vector<std::string> RunningPrograms();

// A program path a profile may be linked to: absolute, an existing regular file that may be
// run, with no control characters (the index file keeps it as one line).
bool LinkablePath(const std::string& path);

// The file name of a stored program path: the part after its last '/' or '\'.
std::string ProgramFileName(const std::string& path);

}  // namespace tavrix
