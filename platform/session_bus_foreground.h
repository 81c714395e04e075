// The foreground program as the desktop's own script reports it over the session bus: a KWin
// script on KDE Plasma, a Shell extension on GNOME. The program owns a well-known name there
// and the script calls one method on each activation of a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foreground_process.h"

namespace tavrix {

// The name the program owns on the session bus, the object and the interface the scripts
// call: WindowActivated(int32 pid, string resourceClassOrAppId, string caption).
constexpr const char* kForegroundBusName = "org.tavrix.Tavrix";
constexpr const char* kForegroundObjectPath = "/Foreground";
constexpr const char* kForegroundInterface = "org.tavrix.Tavrix.Foreground";

// Longest caption kept from a report; a longer one is cut at a character boundary.
constexpr size_t kMaxCaptionLength = 256;

// What one report names, its strings taken as untrusted: the executable of `pid` when it is a
// process this user may read, the class when it is a valid app id (else none), the caption
// cut to kMaxCaptionLength bytes with control characters replaced by spaces.
OpenProgram ProgramOfReport(int32_t pid, std::string_view appId, std::string_view caption);

// Which desktop script reports here, from XDG_CURRENT_DESKTOP: "kwin" on KDE, "gnome-shell" on
// GNOME, empty elsewhere.
std::string ReportingScriptOfDesktop(std::string_view currentDesktop);

class SessionBusForegroundProcess : public ForegroundProcess {
public:
    // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS), serves the object and asks for
    // the name; null when there is no session bus. `source` names the script ("kwin",
    // "gnome-shell").
    static std::unique_ptr<SessionBusForegroundProcess> Open(std::string source);
    ~SessionBusForegroundProcess() override;

    const char* Name() const override { return m_source.c_str(); }
    // Once a first report arrived: until then the script is not running (not installed or
    // not enabled), and no program is recognised.
    bool Recognises() const override;
    bool ReportsChanges() const override { return true; }
    std::string ProgramPath() override { return Program().path; }
    ForegroundProgram Program() override;
    // The programs whose windows were reported active since the start, the latest first.
    std::vector<OpenProgram> OpenPrograms() override;

    // Whether the program holds its well-known name (another owner keeps it otherwise).
    bool OwnsName() const;

    struct State;

private:
    explicit SessionBusForegroundProcess(std::string source);
    std::string m_source;
    std::unique_ptr<State> m_state;
};

}  // namespace tavrix
