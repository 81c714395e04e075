// The macro library's files: reading, writing, deleting and renaming macros.
#include "macros/macro_library.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "profiles/profile_set.h"

namespace tavrix {
namespace {

constexpr std::string_view kCountSection = "MACROCOUNT";
constexpr std::string_view kNameSection = "MACRONAME";
constexpr std::string_view kActionCountSection = "MACROACTIONCOUNT";
constexpr std::string_view kActionSection = "MACROACTION";
constexpr std::string_view kSelectNameSection = "MACROSELECTNAME";
constexpr std::string_view kLoopSection = "CIRCLENUM";
constexpr std::string_view kActionExtension = ".mac";

int ClampedCount(const IniFile& file, std::string_view section, int limit) {
    return std::clamp(file.GetInt(section, "count", 0), 0, limit);
}

// Another macro than `position` already has the name.
bool NameTaken(const std::vector<std::string>& names, size_t position, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (i != position && ascii::SameName(names[i], name)) return true;
    return false;
}

// Count and names 0 … n-1; keys past the count that a longer list left stay (readers stop at
// the count).
bool WriteIndex(const MacroLibraryPaths& paths, const std::vector<std::string>& names, bool fresh) {
    IniFile index(paths.index);
    if (index.LoadFailed()) return false;
    if (fresh) {
        index.DeleteSection(kCountSection);
        index.DeleteSection(kNameSection);
    }
    index.SetInt(kCountSection, "count", static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) index.SetString(kNameSection, std::to_string(i), names[i]);
    return index.Save();
}

}  // namespace

MacroLibraryPaths libraryPathsIn(const std::string& folder, std::string_view indexName) {
    if (folder.empty()) return {};
    return {folder + std::string(indexName), folder + "CirNum.ini", folder};
}

MacroLibraryPaths libraryPaths(DeviceKind kind) {
    const std::string folder = DeviceFolder(kind);
    MacroLibraryPaths paths = libraryPathsIn(folder, kind == DeviceKind::Keyboard ? "kbMacro.ini" : "msMacro.ini");
    // The loop counts of both libraries live in the mouse folder.
    if (!paths.index.empty() && kind != DeviceKind::Mouse) {
        const std::string mouse = DeviceFolder(DeviceKind::Mouse);
        paths.loopCounts = mouse.empty() ? std::string() : mouse + "CirNum.ini";
    }
    return paths;
}

bool IsSafeMacroName(std::string_view name) {
    if (!IsSafeFileName(name)) return false;
    if (name.find_first_of(",=") != std::string_view::npos) return false;
    if (name.front() == '[' || name.front() == ';' || name.front() == '#') return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(name.front()) && !blank(name.back());
}

std::vector<std::string> readIndex(const MacroLibraryPaths& paths) {
    const IniFile index(paths.index);
    const int n = ClampedCount(index, kCountSection, kMaxMacroCount);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) names.push_back(index.GetString(kNameSection, std::to_string(i), "0"));
    return names;
}

std::vector<std::string> readIndexForDialogs(const MacroLibraryPaths& paths) {
    const IniFile index(paths.index);
    const int n = ClampedCount(index, kCountSection, kMaxMacroCount);
    std::vector<std::string> names;
    for (int i = 0; i < n && index.HasKey(kNameSection, std::to_string(i)); ++i)
        names.push_back(index.GetString(kNameSection, std::to_string(i)));
    return names;
}

std::string actionFilePath(const MacroLibraryPaths& paths, std::string_view name) {
    // A damaged index may name anything: an unsafe name reads as no file and is never written.
    if (paths.folder.empty() || !IsSafeFileName(name)) return {};
    const std::string file = std::string(name) + std::string(kActionExtension);
    const std::string existing = FindFileIgnoringCase(paths.folder, file);
    return existing.empty() ? paths.folder + file : existing;
}

std::vector<std::optional<std::string>> actionLines(const IniFile& file, size_t count) {
    std::vector<std::optional<std::string>> lines(count);
    for (auto& [key, value] : file.Entries(kActionSection)) {
        // Only the spelling std::to_string gives matches, as a lookup of that key would.
        if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0') ||
            key.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const size_t i = std::stoul(key);
        if (i < count) lines[i] = std::move(value);
    }
    return lines;
}

namespace {

std::vector<StoredAction> StoredActionsOf(const IniFile& file) {
    const int n = ClampedCount(file, kActionCountSection, kMaxActionCount);
    std::vector<StoredAction> actions;
    const std::vector<std::optional<std::string>> lines = actionLines(file, static_cast<size_t>(n));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        if (std::optional<MacroAction> a = parseAction(*lines[i])) actions.push_back({i, std::move(*a)});
    }
    return actions;
}

}  // namespace

std::vector<MacroAction> readActionsFrom(const IniFile& file) {
    std::vector<MacroAction> actions;
    for (StoredAction& s : StoredActionsOf(file)) actions.push_back(std::move(s.action));
    return actions;
}

std::vector<StoredAction> readStoredActions(const MacroLibraryPaths& paths, std::string_view name) {
    const std::string path = actionFilePath(paths, name);
    if (path.empty()) return {};
    return StoredActionsOf(IniFile(path));
}

int writeActionLine(const MacroLibraryPaths& paths, std::string_view name, size_t line, const MacroAction& action) {
    const std::string path = actionFilePath(paths, name);
    if (path.empty()) return kMacroBadName;
    IniFile file(path);
    if (file.LoadFailed()) return kMacroWriteFailed;
    if (line >= static_cast<size_t>(ClampedCount(file, kActionCountSection, kMaxActionCount))) return kMacroNoSuchMacro;
    file.SetString(kActionSection, std::to_string(line), formatAction(action));
    return file.Save() ? kMacroOk : kMacroWriteFailed;
}

std::vector<MacroAction> readActions(const MacroLibraryPaths& paths, std::string_view name) {
    const std::string path = actionFilePath(paths, name);
    if (path.empty()) return {};
    return readActionsFrom(IniFile(path));
}

void storeActions(IniFile& file, const std::vector<MacroAction>& actions) {
    for (size_t i = 0; i < actions.size(); ++i)
        file.SetString(kActionSection, std::to_string(i), formatAction(actions[i]));
    file.SetInt(kActionCountSection, "count", static_cast<int>(actions.size()));
}

std::string readLoopCount(const MacroLibraryPaths& paths, std::string_view name) {
    return ReadIniString(paths.loopCounts, kLoopSection, name, "0");
}

int writeMacro(const MacroLibraryPaths& paths, const std::vector<std::string>& names, size_t selected,
               const std::vector<MacroAction>& actions, std::string_view loopCount) {
    if (selected >= names.size()) return kMacroNoSuchMacro;
    // Only the selected name becomes a file here; the others go back to the index as the
    // index held them, so a damaged entry never blocks saving the rest.
    if (!IsSafeMacroName(names[selected])) return kMacroBadName;
    // The action file first: an index never names a macro whose file was not written.
    IniFile file(actionFilePath(paths, names[selected]));
    if (file.LoadFailed()) return kMacroWriteFailed;
    storeActions(file, actions);
    if (!file.Save()) return kMacroWriteFailed;
    if (!WriteIniString(paths.loopCounts, kLoopSection, names[selected], loopCount)) return kMacroWriteFailed;
    return WriteIndex(paths, names, false) ? kMacroOk : kMacroWriteFailed;
}

int deleteMacro(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position) {
    if (position >= names.size()) return kMacroNoSuchMacro;
    std::vector<std::string> remaining = names;
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
    // The name sections are written afresh; the index's other sections (the cursor list)
    // stay. The index goes first so that a failure leaves the macro whole.
    if (!WriteIndex(paths, remaining, true)) return kMacroWriteFailed;
    const std::string file = actionFilePath(paths, names[position]);
    const bool shared = NameTaken(remaining, names.size(), names[position]);
    if (!file.empty() && !shared) ::unlink(file.c_str());
    names = std::move(remaining);
    return kMacroOk;
}

int renameMacro(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position,
                std::string_view newName, const std::vector<MacroAction>& actions, std::string_view loopCount) {
    if (position >= names.size()) return kMacroNoSuchMacro;
    if (!IsSafeMacroName(newName)) return kMacroBadName;
    // Two macros on one file would share their actions: a taken name is refused here too.
    if (NameTaken(names, position, newName)) return kMacroNameTaken;
    const std::string oldFile = actionFilePath(paths, names[position]);
    std::vector<std::string> renamed = names;
    renamed[position] = std::string(newName);
    // Written under the new name before the old file goes, so a failure loses nothing.
    if (ascii::SameName(names[position], newName) && !oldFile.empty()) {
        const std::string target = paths.folder + std::string(newName) + std::string(kActionExtension);
        if (oldFile != target && std::rename(oldFile.c_str(), target.c_str()) != 0) return kMacroWriteFailed;
    }
    const int written = writeMacro(paths, renamed, position, actions, loopCount);
    if (written != kMacroOk) return written;
    const std::string newFile = actionFilePath(paths, newName);
    if (!oldFile.empty() && oldFile != newFile) ::unlink(oldFile.c_str());
    names = std::move(renamed);
    return kMacroOk;
}

int renameMacroOnPage(const MacroLibraryPaths& paths, std::vector<std::string>& names, size_t position,
                      std::string_view newName, const std::vector<MacroAction>& actions) {
    if (position >= names.size()) return kMacroNoSuchMacro;
    if (!IsSafeMacroName(newName)) return kMacroBadName;
    if (NameTaken(names, position, newName)) return kMacroNameTaken;
    if (names[position] == newName) return kMacroOk;
    if (!IsSafeMacroName(names[position])) return kMacroBadName;
    const std::string oldFile = actionFilePath(paths, names[position]);
    IniFile file(oldFile);
    if (file.LoadFailed()) return kMacroWriteFailed;
    storeActions(file, actions);
    file.SetString(kSelectNameSection, "name", newName);
    // Written in place under the new name, then the old file is removed: the same end as a
    // move, without a moment where neither name holds the actions.
    const std::string newFile = paths.folder + std::string(newName) + std::string(kActionExtension);
    if (!file.SaveAs(newFile)) return kMacroWriteFailed;
    if (oldFile != newFile) ::unlink(oldFile.c_str());
    if (!WriteIniString(paths.index, kNameSection, std::to_string(position), newName)) return kMacroWriteFailed;
    names[position] = std::string(newName);
    return kMacroOk;
}

std::string newMacroName(const std::vector<std::string>& names) {
    for (size_t k = names.size() + 1;; ++k) {
        const std::string candidate = "macro" + std::to_string(k);
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return ascii::SameName(n, candidate); }))
            return candidate;
    }
}

}  // namespace tavrix
