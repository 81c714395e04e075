// The desktop's autostart entry of the program: $XDG_CONFIG_HOME/autostart/<desktop id>.desktop
// (or ~/.config/autostart), written and removed on the user's request.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// The option the entry starts the program with: out of sight, in the tray where there is one.
constexpr const char* kHiddenOption = "--hidden";

// The entry's path; empty when no config folder can be told.
std::string AutostartEntryPath(std::string_view desktopId);
// Whether the entry exists (the state the menu shows: the user may remove the file by hand).
bool AutostartEnabled(std::string_view desktopId);
// Writes the entry (atomically) to start `program` with kHiddenOption, or removes it. True
// when the entry is in the state asked for afterwards; false for a program path the entry
// cannot hold (a control character) or a file that cannot be written or removed.
bool SetAutostart(std::string_view desktopId, bool enabled, const std::string& program);
// The entry's text for `program` (the icon named by the desktop id), empty when the path
// cannot be written into an Exec line.
std::string AutostartEntryText(std::string_view desktopId, const std::string& program);

}  // namespace tavrix
