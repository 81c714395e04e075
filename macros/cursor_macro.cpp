// The cursor-macro list, the shipped default set and the step editor.
#include "macros/cursor_macro.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tavrix {
namespace {

constexpr std::string_view kCursorCountSection = "CURSORCOUNT";
constexpr std::string_view kCursorNameSection = "CURSORNAME";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    return WriteFileAtomically(to, contents.str());
}

MacroAction Move(uint8_t kind, bool pressSide, uint32_t distance, const char* pressName, const char* releaseName) {
    MacroAction a;
    // The press bit carries the direction, set for left or up, and the code byte carries the
    // distance without a sign. The distance is capped before the cast, so 300 is stored as 255 and
    // not as 44.
    a.event = static_cast<uint8_t>(pressSide ? kEventPress | kind : kind);
    a.code = static_cast<uint8_t>(std::min(distance, kCursorMaxDistance));
    a.down = pressSide ? 1 : 0;
    a.name = pressSide ? pressName : releaseName;
    return a;
}

}  // namespace

std::string DefaultCursorName(size_t slot) { return "name_" + std::to_string(slot + 1); }

std::vector<std::string> readCursorList(const MacroLibraryPaths& paths) {
    const IniFile index(paths.index);
    const int n = std::clamp(index.GetInt(kCursorCountSection, "count", 0), 0, kMaxMacroCount);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(index.GetString(kCursorNameSection, std::to_string(i), "0"));
    return names;
}

std::string cursorFilePath(const MacroLibraryPaths& paths, std::string_view name) {
    if (paths.folder.empty() || !IsSafeFileName(name)) return {};
    const std::string file = std::string(name) + ".cur";
    // A file whose name differs only in case is reused; otherwise the result is the path for a new
    // file. The folder is joined as it is, so it must already end with a separator.
    const std::string existing = FindFileIgnoringCase(paths.folder, file);
    return existing.empty() ? paths.folder + file : existing;
}

bool EnsureDefaultCursorSet(const MacroLibraryPaths& paths, const std::string& installFolder) {
    IniFile index(paths.index);
    // An index that could not be loaded must not pass for an empty one, or the save below could
    // replace the user's list.
    if (index.LoadFailed()) return false;
    if (index.GetInt(kCursorCountSection, "count", 0) > 0) return true;
    bool ok = true;
    for (size_t i = 0; i < kCursorSlotCount; ++i) {
        const std::string name = DefaultCursorName(i);
        const std::string target = cursorFilePath(paths, name);
        // CopyFile stands before ok, so the remaining files are still copied after one copy has
        // failed.
        if (!Exists(target)) ok = CopyFile(installFolder + "/" + name + ".cur", target) && ok;
        index.SetString(kCursorNameSection, std::to_string(i), name);
    }
    index.SetInt(kCursorCountSection, "count", static_cast<int>(kCursorSlotCount));
    return index.Save() && ok;
}

size_t CursorStepCount(const std::string& path) {
    const int count = std::clamp(IniFile(path).GetInt("MACROACTIONCOUNT", "count", 0), 0, kMaxActionCount);
    const size_t lines = static_cast<size_t>(count);
    // The guard keeps the unsigned subtraction from wrapping, and the division drops an incomplete
    // last step: 20 lines give (20 - 3) / 6 = 2 steps, 2 lines give none.
    return lines < kCursorFirstStepLine ? 0 : (lines - kCursorFirstStepLine) / kCursorStepLines;
}

std::optional<CursorStep> ReadCursorStep(const std::string& path, size_t step) {
    if (step >= CursorStepCount(path)) return std::nullopt;
    const IniFile file(path);
    const size_t first = kCursorFirstStepLine + kCursorStepLines * step;
    auto line = [&](size_t i) {
        // A line that does not parse counts as a default action, so one bad line does not fail the
        // whole step.
        return parseAction(file.GetString("MACROACTION", std::to_string(first + i))).value_or(MacroAction{});
    };
    const MacroAction carrier = line(0), x = line(1), y = line(2);
    CursorStep s;
    s.delay = carrier.Delay();
    s.x = x.code;
    // This is the reverse of Move: a set press bit means left here and up for y.
    s.left = (x.event & kEventPress) != 0;
    s.y = y.code;
    s.up = (y.event & kEventPress) != 0;
    return s;
}

bool EditCursorStep(const std::string& path, size_t step, const CursorStep& values) {
    if (path.empty() || step >= CursorStepCount(path)) return false;
    IniFile file(path);
    if (file.LoadFailed()) return false;
    const size_t first = kCursorFirstStepLine + kCursorStepLines * step;
    const std::string carrierKey = std::to_string(first);
    // The carrier is read back and only its delay replaced, while the x and y lines are built
    // afresh from the values.
    MacroAction carrier = parseAction(file.GetString("MACROACTION", carrierKey)).value_or(MacroAction{});
    carrier.SetDelay(std::min(values.delay, kCursorMaxDelay));
    const MacroAction x = Move(kEventMoveX, values.left, values.x, "devar_move_to_left_text",
                               "devar_move_to_right_text");
    const MacroAction y = Move(kEventMoveY, values.up, values.y, "devar_move_to_up_text", "devar_move_to_down_text");
    file.SetString("MACROACTION", carrierKey, formatAction(carrier));
    file.SetString("MACROACTION", std::to_string(first + 1), formatAction(x));
    file.SetString("MACROACTION", std::to_string(first + 2), formatAction(y));
    return file.Save();
}

uint32_t ClampFieldText(std::string_view text, uint32_t max) {
    const int64_t v = ReadDecimal(text);
    if (v <= 0) return 0;
    // The comparison is made in 64 bits before narrowing, so 4294967297 becomes max and not 1.
    return v > int64_t{max} ? max : static_cast<uint32_t>(v);
}

}  // namespace tavrix
