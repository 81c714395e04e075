// Exported macros: packing, checking and taking back the one-file form of a macro.
#include "macros/macro_transfer.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "macros/macro_library.h"
#include "platform/ascii.h"
#include "platform/ini_file.h"

namespace tavrix {
namespace {

// ParseExportedMacro takes the "version" key in this section as the mark of an exported macro; the
// action sections alone do not pass.
constexpr std::string_view kHeaderSection = "TAVRIXMACRO";
// The parser accepts exactly this number, so raising it shuts out files packed before unless the
// check is widened too.
constexpr int kMacroExportVersion = 1;

// One to five decimal digits: "0" and "99999" pass, "", "-1" and "100000" do not. The text is kept
// as it stands, so "007" stays "007".
bool IsLoopCount(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Builds a fresh outcome, so a refusal carries no name and no replaced flag even when
// ImportMacroText had already set them.
MacroImportOutcome Refused(MacroTransferResult result, std::string why = {}) {
    MacroImportOutcome out;
    out.result = result;
    out.why = std::move(why);
    return out;
}

// The first match wins. Callers must test for -1 before casting the result to an index.
int FindMacro(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (ascii::SameName(names[i], name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

const char* MacroTransferMessage(MacroTransferResult result) {
    switch (result) {
    case MacroTransferResult::Ok: return "done";
    case MacroTransferResult::NoSuchMacro: return "no macro of that name";
    case MacroTransferResult::ReadFailed: return "the file could not be read";
    case MacroTransferResult::WriteFailed: return "a file could not be written; what was there is unchanged";
    case MacroTransferResult::Damaged: return "the file is not an exported macro, or it is damaged";
    case MacroTransferResult::UnsafeName:
        return "the name cannot be a macro name (empty, over 200 bytes, a separator, '..', a comma, '=', or "
               "blanks at either end)";
    case MacroTransferResult::NameTaken: return "a macro of that name exists (--replace overwrites it)";
    }
    return "unknown result";
}

// Name and loop count go in unchecked; ExportMacro checks both first, since ParseExportedMacro
// would refuse a bad one.
std::string PackMacro(const ExportedMacro& macro) {
    IniFile file;
    file.SetInt(kHeaderSection, "version", kMacroExportVersion);
    file.SetString(kHeaderSection, "name", macro.name);
    file.SetString(kHeaderSection, "loop", macro.loopCount);
    storeActions(file, macro.actions);
    return file.ToText();
}

// Every Damaged return comes before out is touched, so out then keeps its old content. The name is
// judged last, with out already filled: ImportMacroText relies on this to take the actions under
// another name.
MacroTransferResult ParseExportedMacro(std::string_view text, ExportedMacro& out, std::string* why) {
    auto damaged = [why](const char* what) {
        if (why) *why = what;
        return MacroTransferResult::Damaged;
    };
    const IniFile file = IniFile::FromText(text);
    if (!file.HasKey(kHeaderSection, "version")) return damaged("no exported macro (its header section is missing)");
    if (file.GetInt(kHeaderSection, "version", 0) != kMacroExportVersion)
        return damaged("a format version this program does not know");
    // A missing loop key reads as "0" and passes; only a value that is present and malformed is
    // refused.
    const std::string loop = file.GetString(kHeaderSection, "loop", "0");
    if (!IsLoopCount(loop)) return damaged("the loop count is not a number");
    if (!file.HasKey("MACROACTIONCOUNT", "count")) return damaged("no action count");
    const int count = file.GetInt("MACROACTIONCOUNT", "count", -1);
    // Comparing the text with the number written back admits just the plain decimal form: "007"
    // can never equal std::to_string's result. The range is checked before the count sizes the
    // reserve below.
    if (count < 0 || count > kMaxActionCount || file.GetString("MACROACTIONCOUNT", "count") != std::to_string(count))
        return damaged("the action count is out of range");
    std::vector<MacroAction> actions;
    actions.reserve(static_cast<size_t>(count));
    for (const auto& line : actionLines(file, static_cast<size_t>(count))) {
        if (!line) return damaged("an action line is missing");
        std::optional<MacroAction> action = parseAction(*line);
        if (!action) return damaged("an action line does not parse");
        actions.push_back(std::move(*action));
    }
    out.name = file.GetString(kHeaderSection, "name");
    out.loopCount = loop;
    out.actions = std::move(actions);
    if (!IsSafeMacroName(out.name)) {
        if (why) *why = "unsafe name";
        return MacroTransferResult::UnsafeName;
    }
    return MacroTransferResult::Ok;
}

std::vector<MacroSummary> ListMacros(DeviceKind kind) {
    const MacroLibraryPaths paths = libraryPaths(kind);
    std::vector<MacroSummary> list;
    // The action count is of lines that parse, so a damaged line makes it smaller than the count
    // stored in the file.
    for (const std::string& name : readIndex(paths))
        list.push_back({name, readActions(paths, name).size(), readLoopCount(paths, name)});
    return list;
}

MacroTransferResult ExportMacro(DeviceKind kind, std::string_view name, const std::string& path) {
    const MacroLibraryPaths paths = libraryPaths(kind);
    const std::vector<std::string> names = readIndex(paths);
    const int k = FindMacro(names, name);
    if (k < 0) return MacroTransferResult::NoSuchMacro;
    ExportedMacro macro;
    // From here on the index's spelling is used, not the caller's: asking for "FIRE" exports
    // "fire" if the index says so.
    macro.name = names[static_cast<size_t>(k)];
    // An unsafe name has no action file path, and an import would refuse it, so nothing is written
    // for it.
    if (!IsSafeMacroName(macro.name)) return MacroTransferResult::UnsafeName;
    macro.actions = readActions(paths, macro.name);
    macro.loopCount = readLoopCount(paths, macro.name);
    // A stored count that is not one to five digits would make an export the parser calls damaged;
    // it falls back to "0".
    if (!IsLoopCount(macro.loopCount)) macro.loopCount = "0";
    return WriteFileAtomically(path, PackMacro(macro)) ? MacroTransferResult::Ok : MacroTransferResult::WriteFailed;
}

MacroImportOutcome ImportMacro(DeviceKind kind, const std::string& path, std::string_view name, bool replace) {
    struct stat st {};
    // Only regular files go on: a folder cannot be read as text, and opening a pipe could block.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Refused(MacroTransferResult::ReadFailed);
    // Tested before reading, so an oversized file is not loaded into memory. A file of exactly the
    // limit still passes.
    if (static_cast<unsigned long long>(st.st_size) > kMaxMacroExportBytes)
        return Refused(MacroTransferResult::Damaged, "longer than any exported macro");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refused(MacroTransferResult::ReadFailed);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ImportMacroText(kind, text, name, replace);
}

MacroImportOutcome ImportMacroText(DeviceKind kind, std::string_view text, std::string_view name, bool replace) {
    ExportedMacro macro;
    std::string why;
    const MacroTransferResult parsed = ParseExportedMacro(text, macro, &why);
    // An unsafe name in the file is forgiven only when the caller gives another: a file naming
    // "a,b" imports under "fire", but fails when name is empty. Damage is refused either way.
    if (parsed != MacroTransferResult::Ok && !(parsed == MacroTransferResult::UnsafeName && !name.empty()))
        return Refused(parsed, why);
    if (!name.empty()) macro.name = std::string(name);
    // The parser judged only the file's own name; this covers the caller's as well.
    if (!IsSafeMacroName(macro.name)) return Refused(MacroTransferResult::UnsafeName, "unsafe name");
    const MacroLibraryPaths paths = libraryPaths(kind);
    std::vector<std::string> names = readIndex(paths);
    MacroImportOutcome out;
    const int existing = FindMacro(names, macro.name);
    // Nothing has been written yet. The outcome names the macro in the way, in the library's
    // spelling.
    if (existing >= 0 && !replace) {
        out.result = MacroTransferResult::NameTaken;
        out.name = names[static_cast<size_t>(existing)];
        return out;
    }
    size_t position;
    if (existing >= 0) {
        position = static_cast<size_t>(existing);
        out.replaced = true;
    } else {
        // Readers cut the index count to this limit, so a macro appended beyond it would be stored
        // but not listed.
        if (names.size() >= static_cast<size_t>(kMaxMacroCount)) return Refused(MacroTransferResult::WriteFailed);
        position = names.size();
        names.push_back(macro.name);
    }
    // A replaced macro keeps its old spelling: importing "FIRE" over "fire" leaves "fire" in the
    // index.
    out.name = names[position];
    // The whole list is passed because the index is rewritten with every name; position picks the
    // one macro whose actions and loop count are stored. names is a local copy, so a failure needs
    // no undoing here.
    const int written = writeMacro(paths, names, position, macro.actions, macro.loopCount);
    if (written == kMacroBadName) return Refused(MacroTransferResult::UnsafeName, "unsafe name");
    if (written != kMacroOk) return Refused(MacroTransferResult::WriteFailed);
    return out;
}

}  // namespace tavrix
