// libFuzzer target: INI parsing, the text round trip, and edits with hostile names and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string Flattened(std::string_view value) {
    std::string flat(value);
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    const size_t first = flat.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return flat.substr(first, flat.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using tavrix::IniFile;

    // Whatever the bytes, what is parsed is written and parsed back the same, and the
    // written form is stable.
    IniFile ini = IniFile::FromText(input);
    const std::string text = ini.ToText();
    const IniFile again = IniFile::FromText(text);
    Check(again == ini);
    Check(again.ToText() == text);
    for (const std::string& section : ini.Sections()) {
        Check(ini.HasSection(section));
        for (const std::string& key : ini.Keys(section)) {
            Check(again.GetString(section, key, "\x01missing") == ini.GetString(section, key));
        }
    }

    // The last bytes, split at the first two NULs, are used as section, key and value of an
    // edit: it either is refused and changes nothing, or reads back as set and adds at most
    // the one key and section, however the value tries to break lines.
    const size_t tail = input.size() > 64 ? input.size() - 64 : 0;
    std::string_view edit = input.substr(tail);
    const size_t a = edit.find('\0');
    const size_t b = a == std::string_view::npos ? a : edit.find('\0', a + 1);
    if (b == std::string_view::npos) return 0;
    const std::string_view section = edit.substr(0, a), key = edit.substr(a + 1, b - a - 1), value = edit.substr(b + 1);
    const size_t sectionsBefore = ini.Sections().size();
    if (!ini.SetString(section, key, value)) {
        Check(ini.ToText() == text);
        return 0;
    }
    const IniFile edited = IniFile::FromText(ini.ToText());
    Check(edited == ini);
    Check(edited.GetString(section, key) == Flattened(value));
    Check(edited.Sections().size() <= sectionsBefore + 1);
    return 0;
}
