// The icons of the installed applications, from their desktop entries
// ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications): the entry's Icon
// value, a theme icon name or an image file's full path, for a window's class or app id or a
// program's path.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/program_identity.h"

namespace tavrix {

// What a desktop entry says of its application's icon.
struct DesktopEntry {
    std::string icon;     // the Icon value: a theme icon name or an absolute file path
    std::string program;  // the first word of Exec (or TryExec): a full path or a file name
    std::string wmClass;  // StartupWMClass; may be empty
    bool operator==(const DesktopEntry&) const = default;
};

// The entry in a desktop file's text; false when it is none to take an icon from: no
// "[Desktop Entry]" group, not of type Application, Hidden, or no usable Icon (empty, a
// relative path, control characters).
bool ReadDesktopEntry(std::string_view text, DesktopEntry& entry);

class DesktopIcons {
public:
    // Reads every desktop entry once; the first of an id found wins, as for the desktop.
    static DesktopIcons Load();

    // The Icon value for a program: by its class or app id (the entry's id, then its
    // StartupWMClass, without regard to case), else by its path (an Exec naming the full
    // path, then one naming its file name alone, then one whose full path ends in the same
    // file name). Empty when no entry names it.
    std::string IconOf(const ForegroundProgram& program) const;

    // Adds one entry with its desktop id (the file name without ".desktop"); the first of an
    // id stays.
    void Add(const std::string& id, DesktopEntry entry);

private:
    std::map<std::string, std::string> m_byId;            // lower-case id or StartupWMClass
    std::map<std::string, std::string> m_byPath;          // Exec's full path
    std::map<std::string, std::string> m_byFileName;      // Exec's file name alone
    std::map<std::string, std::string> m_byPathFileName;  // the file name of Exec's full path
    std::set<std::string> m_ids;                          // lower-case ids taken
};

}  // namespace tavrix
