// Cursor macros: the mouse's four gun macros of timed pointer moves, their list, the shipped
// default set and the step editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macro_library.h"

namespace tavrix {

constexpr size_t kCursorSlotCount = 4;
constexpr size_t kCursorFirstStepLine = 3;
constexpr size_t kCursorStepLines = 6;
constexpr uint32_t kCursorMaxDistance = 255;
constexpr uint32_t kCursorMaxDelay = 65535;

// The shipped files "name_1.cur" … "name_4.cur".
std::string DefaultCursorName(size_t slot);
// The cursor list of the mouse index ("CURSORCOUNT", "CURSORNAME"); a missing name reads "0".
std::vector<std::string> readCursorList(const MacroLibraryPaths& paths);
// The action file of a cursor macro: folder + name + ".cur"; empty for an unsafe name.
std::string cursorFilePath(const MacroLibraryPaths& paths, std::string_view name);

// When the list is missing or empty: the list becomes name_1 … name_4 and the shipped files
// are copied from installFolder. A file already in the data folder is kept: it may hold the
// user's edits. False when a write or copy failed.
bool EnsureDefaultCursorSet(const MacroLibraryPaths& paths, const std::string& installFolder);

// The three lines of step k the editor owns, as numbers.
struct CursorStep {
    uint32_t delay = 0;  // 0-65535 ms, on line 6k+3
    uint32_t x = 0;      // 0-255, on line 6k+4
    bool left = false;
    uint32_t y = 0;  // 0-255, on line 6k+5
    bool up = false;
    bool operator==(const CursorStep&) const = default;
};
// Steps whose six lines all lie below the file's action count.
size_t CursorStepCount(const std::string& path);
// The stored values of step k; none for a step outside the file.
std::optional<CursorStep> ReadCursorStep(const std::string& path, size_t step);
// Rewrites lines 6k+3 … 6k+5 from the step (values clamped); the carrier line keeps its other
// fields. False for a step outside the file (it is never grown) or a failed write.
bool EditCursorStep(const std::string& path, size_t step, const CursorStep& values);

// A field's text as the panel keeps it: a number that is not one reads 0, larger values than
// max become max.
uint32_t ClampFieldText(std::string_view text, uint32_t max);

}  // namespace tavrix
