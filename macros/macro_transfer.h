// Exported macros: one INI file holding a macro's name, loop count and actions.
//
//   [TAVRIXMACRO]         version=1, name=<the macro's name>, loop=<its loop count, decimal>
//   [MACROACTIONCOUNT]    count=<n>
//   [MACROACTION]         0 ... n-1: the action lines of the library's own .mac files
//
// The same sections and lines as an action file, so the library's reader takes the actions
// and a user can read the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/device_ids.h"
#include "macros/macro_action.h"

namespace tavrix {

enum class MacroTransferResult : int {
    Ok = 0,
    NoSuchMacro,  // export: no macro of that name
    ReadFailed,
    WriteFailed,
    Damaged,     // not an exported macro, a missing or damaged action line, a bad count
    UnsafeName,  // see IsSafeMacroName
    NameTaken,   // the library has the name and replacing was not asked
};

const char* MacroTransferMessage(MacroTransferResult result);

struct ExportedMacro {
    std::string name;
    std::string loopCount = "0";
    std::vector<MacroAction> actions;
};

// Longest file an import reads: the longest action list with long names.
constexpr size_t kMaxMacroExportBytes = 16u << 20;

std::string PackMacro(const ExportedMacro& macro);
// Ok, Damaged (with `why`) or UnsafeName.
MacroTransferResult ParseExportedMacro(std::string_view text, ExportedMacro& out, std::string* why = nullptr);

// Macros of a kind's library: names in list order (a missing name reads "0").
struct MacroSummary {
    std::string name;
    size_t actions = 0;
    std::string loopCount;
};
std::vector<MacroSummary> ListMacros(DeviceKind kind);

MacroTransferResult ExportMacro(DeviceKind kind, std::string_view name, const std::string& path);

struct MacroImportOutcome {
    MacroTransferResult result = MacroTransferResult::Ok;
    std::string why;
    std::string name;
    bool replaced = false;
};
// Into the kind's library under `name` (empty: the file's); a taken name (ignoring case) is
// refused unless `replace`, which overwrites that macro's actions and loop count.
MacroImportOutcome ImportMacro(DeviceKind kind, const std::string& path, std::string_view name, bool replace);
MacroImportOutcome ImportMacroText(DeviceKind kind, std::string_view text, std::string_view name, bool replace);

}  // namespace tavrix
