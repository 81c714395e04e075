// Which program owns the window in the foreground: X11, the Sway/i3 and Hyprland IPC
// sockets, the desktop's own script reporting over the session bus, or a fixed answer for
// tests and scripts.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/program_identity.h"

namespace tavrix {

// A program whose window is open, as the link chooser offers it.
struct OpenProgram {
    ForegroundProgram program;
    std::string caption;  // the window's title; may be empty
};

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
    // The path and the window class or app id of the program in front, read together.
    // Backends that know no class give the path alone.
    virtual ForegroundProgram Program() { return {ProgramPath(), {}}; }
    // True where a change of the foreground program sets the change listeners as it happens;
    // elsewhere the watchers only see it at their next pass.
    virtual bool ReportsChanges() const { return false; }
    // The programs whose windows are open, as far as the desktop tells; empty where it does not.
    virtual std::vector<OpenProgram> OpenPrograms() { return {}; }

    // `wake` is set each time the foreground program may have changed, until it is removed.
    // Safe from any thread; remove it before it is destroyed.
    void AddChangeListener(Event* wake);
    void RemoveChangeListener(Event* wake);

protected:
    // Sets every change listener.
    void NotifyChanged();

private:
    std::mutex m_listenersLock;
    std::vector<Event*> m_listeners;
};

// The backend for this session: Hyprland when HYPRLAND_INSTANCE_SIGNATURE names a running
// instance, Sway when SWAYSOCK is set, the session bus on a Wayland session of KDE or GNOME
// (XDG_CURRENT_DESKTOP), X11 when DISPLAY opens, i3 when I3SOCK is set, else one that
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
    bool ReportsChanges() const override { return true; }
    std::string ProgramPath() override;
    ForegroundProgram Program() override;
    // Each setting counts as a change of the foreground program.
    void SetProgramPath(std::string path);
    void SetProgram(ForegroundProgram program);

private:
    std::mutex m_lock;
    ForegroundProgram m_program;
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

// What a link may name: a linkable path, or a window class or app id (ValidAppId).
bool LinkableProgram(const std::string& pathOrAppId);

// Whether the value stored for a link names this program: a path as the whole path without
// regard to case, a class or app id as the program's class or app id without regard to case.
bool LinkNamesProgram(std::string_view stored, const ForegroundProgram& program);

// The file name of a stored program path: the part after its last '/' or '\'.
std::string ProgramFileName(const std::string& path);

}  // namespace tavrix
