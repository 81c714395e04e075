// Turning on the desktop's script that reports the window in front to the program: the KWin
// script on KDE Plasma, the Shell extension on GNOME.
#pragma once

#include <string>

namespace tavrix {

constexpr const char* kKWinScriptId = "tavrix-foreground";
constexpr const char* kGnomeExtensionUuid = "tavrix-foreground@tavrix.github.io";

// Results of EnableDesktopScript.
constexpr int kScriptRunning = 1;     // turned on and running now
constexpr int kScriptNextLogin = 2;   // turned on; the desktop takes it at the next login
constexpr int kScriptNotShipped = 0;  // no copy of it was found to install
constexpr int kScriptFailed = -1;     // the desktop refused it or could not be reached

// The folder the script of `source` ("kwin", "gnome-shell") is installed in for this user:
// the data folders the desktop searches (XDG_DATA_HOME, XDG_DATA_DIRS) first, else the copy
// next to the program, which is then installed into XDG_DATA_HOME. Empty when none is found.
// GNOME Shell 45 and later take the ES-module copy of the extension (gnome-shell/45/ next to
// the program), the shells before the other; a copy found first whose metadata does not list
// `shellVersion` is replaced for this user. `shellVersion` -1 asks the running shell (0: not
// known, and any copy serves).
std::string InstallDesktopScript(const std::string& source, const std::string& installationFolder,
                                 int shellVersion = -1);

// The major version of the GNOME Shell of this session (its ShellVersion property on the
// session bus); 0 when no shell answers.
int RunningGnomeShellVersion();

// Installs (as above) and turns on the script of `source` for this user: in KWin's settings
// and loaded into the running KWin over the session bus; in GNOME Shell's list of enabled
// extensions and, where the running shell knows it, at once. One of the results above.
int EnableDesktopScript(const std::string& source, const std::string& installationFolder);

}  // namespace tavrix
