// Where the program's files live: documents, user data, configuration, installation.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// $HOME, else the password database's home folder, else "/". No trailing slash.
std::string HomeFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (or
// ~/.config), with "$HOME" expanded, else ~/Documents. HOME comes from the environment, else
// from the password database. No trailing slash.
std::string DocumentsFolder();
// Profiles, macros and the other user files: DocumentsFolder() + "/QZ418", or
// $TAVRIX_DATA_DIR when set (tests and demos keep away from the real files that way).
std::string UserDataFolder();
// $XDG_CONFIG_HOME (or ~/.config) + "/tavrix".
std::string ConfigFolder();
// $XDG_CONFIG_HOME (or ~/.config) itself, where the desktop's own folders (autostart) live.
std::string UserConfigFolder();
// The folder of the running executable; empty when /proc/self/exe cannot be read.
std::string ExecutableFolder();
// The folder holding "skin/res.xml": $TAVRIX_INSTALL_DIR when set, else the first of the
// executable's folder, its parent (build trees keep the app one level below the skin) and
// <parent>/share/tavrix (installed under a prefix) that has it; empty when none does.
std::string InstallationFolder();
// The search of InstallationFolder() from a given executable folder, without the override.
std::string FindInstallationFolder(const std::string& executableFolder);

// mkdir -p with mode 0777 less the umask; true when path is a folder afterwards.
bool MakeFolders(const std::string& path);

// The path of the entry in folder named name ignoring ASCII case (files written on Windows
// come with any case); the exact spelling wins, else the first in byte order. Empty when
// there is none or name is not a plain file name.
std::string FindFileIgnoringCase(const std::string& folder, std::string_view name);

// Profile and macro names typed by the user become file names, so a name must not climb out
// of its folder ("..", '/', '\\' which Windows-made names use), hide as ".", break C-string
// APIs (NUL) or terminals and lists (control characters), or exceed file system limits once
// an extension is added (more than 200 bytes). Empty is refused too.
bool IsSafeFileName(std::string_view name);

}  // namespace tavrix
