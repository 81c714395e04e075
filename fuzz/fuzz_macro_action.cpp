// libFuzzer target: macro action lines, alone and as the lines of a whole action file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "macros/macro_action.h"
#include "macros/macro_library.h"
#include "platform/ini_file.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A line that parses formats to a line that parses to the same action.
    if (const std::optional<tavrix::MacroAction> a = tavrix::parseAction(input)) {
        const std::string line = tavrix::formatAction(*a);
        const std::optional<tavrix::MacroAction> again = tavrix::parseAction(line);
        Check(again.has_value() && *again == *a);
        Check(a->name.find(',') == std::string::npos);
    }
    // The same bytes as an action file: whatever its count says, at most that many actions.
    const tavrix::IniFile file = tavrix::IniFile::FromText(input);
    const std::vector<tavrix::MacroAction> actions = tavrix::readActionsFrom(file);
    Check(actions.size() <= static_cast<size_t>(tavrix::kMaxActionCount));
    return 0;
}
