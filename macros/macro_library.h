// The macro library of one device kind on disk: index file, action files, loop counts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_ids.h"
#include "macros/macro_action.h"

namespace tavrix {

class IniFile;

// Results of the library's writers.
enum MacroResult : int {
    kMacroOk = 1,
    kMacroWriteFailed = 0,   // a file could not be written; the old one is intact
    kMacroBadName = -1,      // not a name the library can keep as a file name
    kMacroNameTaken = -2,    // another macro has it (ignoring case): "message_text_5"
    kMacroNoSuchMacro = -3,  // position outside the list
};

struct MacroLibraryPaths {
    std::string index;       // msMacro.ini / kbMacro.ini
    std::string loopCounts;  // CirNum.ini (in the mouse folder for both kinds)
    std::string folder;      // the action files' folder, ending with '/'
};

// The library of a device kind in its DeviceFolder; empty paths when there is no folder.
MacroLibraryPaths libraryPaths(DeviceKind kind);
// A library in a folder of the caller's (ending with '/'), with the given index file name.
MacroLibraryPaths libraryPathsIn(const std::string& folder, std::string_view indexName);

// A name becomes a file name and an INI key, so it must be a safe file name (no separators,
// no "..", not over-long), without commas (the line format), '=' or a leading '[', ';' or
// '#' (keys of CirNum.ini), and without blanks at either end (INI values are trimmed).
bool IsSafeMacroName(std::string_view name);

// Counts read from the files are cut to this: no library holds more, and a damaged count
// must not make a reader walk billions of keys.
constexpr int kMaxMacroCount = 65535;
constexpr int kMaxActionCount = 65535;

// Every name of the index, a missing one as "0" (what the transfer and the labels use).
std::vector<std::string> readIndex(const MacroLibraryPaths& paths);
// The names up to the first missing one (what the macro dialogs list).
std::vector<std::string> readIndexForDialogs(const MacroLibraryPaths& paths);

// The action file of a name: the folder's file name + ".mac" (an existing file in any case);
// empty for a name that is not safe.
std::string actionFilePath(const MacroLibraryPaths& paths, std::string_view name);
// The lines 0 … count-1 that parse; a missing file or a damaged line gives fewer actions,
// never a failure.
std::vector<MacroAction> readActions(const MacroLibraryPaths& paths, std::string_view name);
std::vector<MacroAction> readActionsFrom(const IniFile& file);
// The same actions with the line ("MACROACTION" key) each came from.
struct StoredAction {
    size_t line = 0;
    MacroAction action;
};
std::vector<StoredAction> readStoredActions(const MacroLibraryPaths& paths, std::string_view name);
// Rewrites one line of a macro's action file in place; the count and every other line stay as
// they are. kMacroNoSuchMacro for a line at or past the count.
int writeActionLine(const MacroLibraryPaths& paths, std::string_view name, size_t line, const MacroAction& action);
// The lines "MACROACTION"/"0" … count-1 of a file in one pass; a missing line is empty.
std::vector<std::optional<std::string>> actionLines(const IniFile& file, size_t count);
// Writes the actions into file (count and lines), keeping everything else in it.
void storeActions(IniFile& file, const std::vector<MacroAction>& actions);
// The loop count text stored for a macro name ("0" when none).
std::string readLoopCount(const MacroLibraryPaths& paths, std::string_view name);

// Saves the editor's state: the selected macro's action file and loop count, then the index
// (count and every name). Refuses an unsafe name for the selected macro.
int writeMacro(const MacroLibraryPaths& paths, const std::vector<std::string>& names, size_t selected,
               const std::vector<MacroAction>& actions, std::string_view loopCount);
// Removes macro `position`: its action file and its name; later macros move down one place.
// names is updated to what the index now holds.
int deleteMacro(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position);
// The macro manager's rename: the actions are written under the new name, the old file goes.
int renameMacro(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position,
                std::string_view newName, const std::vector<MacroAction>& actions, std::string_view loopCount);
// The macro page's rename: the actions go into the old file, which is then moved to the new
// name and given "MACROSELECTNAME"/"name"; the index entry follows.
int renameMacroOnPage(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position,
                      std::string_view newName, const std::vector<MacroAction>& actions);
// "macro<k>" with the smallest k above the current count that no name has (ignoring case).
std::string newMacroName(const std::vector<std::string>& names);

}  // namespace tavrix
