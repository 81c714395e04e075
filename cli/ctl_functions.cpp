// The functions of the buttons and keys by the catalogue's names: the list tavrixctl
// functions prints, and the assignments of set ms button and set kb key.
#include "cli/ctl_functions.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol.h"
#include "keys/catalogue.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "settings/device_data.h"

namespace tavrix::ctl {
namespace {

// Button and key functions are handled through one list, built by FunctionCatalogue, which both
// the printed listing and the lookup of a typed name go through. An assignment is made in two
// steps that share a KeyAssignment: ParseAssignment works from the words and the catalogue alone,
// then ResolveAssignment turns the button or key into a table slot. The second step needs the
// device data already read, and for "default" only it supplies the code. Both report failure as a
// message, and an empty string means success.
constexpr std::string_view kDefaultWord = "default";

using ascii::SameName;

// Entries without a name are skipped, as no word could select them. The label key stays empty,
// which makes the name itself the label's language key.
void AddTable(std::vector<NamedFunction>& out, const CatalogueTable& table) {
    for (const CatalogueEntry& e : table.entries)
        if (e.name) out.push_back({e.name, e.code, {}});
}

}  // namespace

std::vector<NamedFunction> FunctionCatalogue(DeviceKind kind) {
    std::vector<NamedFunction> out;
    // The mouse's own tables go in before the shared ones, because the pass at the end keeps the
    // first entry of a name.
    if (kind == DeviceKind::Mouse) {
        AddTable(out, kDevarButtonFunctions);
        AddTable(out, kDpiFunctions);
        AddTable(out, kFireKeyFunctions);
        out.push_back({"double_click", kDoubleClickFunction, "ui_menu_double_click"});  // the picture menu's items
        out.push_back({"off", kButtonOffFunction, "ui_menu_button_off"});
        // The position in kGunNames becomes the first parameter of the code, so reordering that
        // table changes what the names assign.
        for (size_t slot = 0; slot < kGunNames.size(); ++slot)
            out.push_back({kGunNames[slot], {FunctionType::Gun, static_cast<uint8_t>(slot), 0}, {}});
    }
    AddTable(out, kOfficeShortcuts);
    AddTable(out, kMediaKeys);
    AddTable(out, kSystemKeys);
    for (size_t row = 0; row < kKeyboardRowCount; ++row)
        out.push_back({kVirtualKeyMap[row].name, kVirtualKeyMap[row].code, {}});
    // One name one function: the first of a name is kept.
    std::vector<NamedFunction> unique;
    // This comparison is exact, while FindFunction ignores case; of two names differing only in
    // case, the lookup returns the earlier.
    for (const NamedFunction& f : out)
        if (std::none_of(unique.begin(), unique.end(), [&](const NamedFunction& u) { return u.name == f.name; }))
            unique.push_back(f);
    return unique;
}

// The first match in catalogue order wins, whether by full name or short label; found is left
// untouched when nothing matches.
bool FindFunction(DeviceKind kind, std::string_view word, NamedFunction& found) {
    for (const NamedFunction& f : FunctionCatalogue(kind)) {
        // The prefix test has to come before the second substr, which throws when its start lies
        // past the end, as it would for a name as short as "off".
        const std::string_view name = f.name;
        // A keyboard key also goes by its short label ("F5" for "keyboard_key_F5").
        const bool shortLabel = name.substr(0, kKeyNamePrefix.size()) == kKeyNamePrefix &&
                                SameName(name.substr(kKeyNamePrefix.size()), word);
        if (SameName(name, word) || shortLabel) {
            found = f;
            return true;
        }
    }
    return false;
}

int FunctionsCommand(const std::vector<std::string>& args, const Options& options) {
    std::vector<DeviceKind> kinds;
    if (args.empty())
        kinds = {DeviceKind::Mouse, DeviceKind::Keyboard};
    else if (args.size() == 1 && args[0] == "ms")
        kinds = {DeviceKind::Mouse};
    else if (args.size() == 1 && args[0] == "kb")
        kinds = {DeviceKind::Keyboard};
    else
        return UsageError("functions [ms|kb]");
    std::string json = "{\"functions\":[";
    // Declared outside both loops, so that the comma is also right between the last mouse entry
    // and the first keyboard entry.
    bool first = true;
    for (const DeviceKind kind : kinds) {
        for (const NamedFunction& f : FunctionCatalogue(kind)) {
            // Type, then the two parameters, gives six hex digits; the gun entry of slot 2 ends in
            // "0200".
            const uint8_t bytes[3] = {f.code.type, f.code.p1, f.code.p2};
            const std::string code = HexText(bytes, 3);
            if (options.json) {
                json += (first ? "{\"device\":" : ",{\"device\":") + JsonString(KindTag(kind)) +
                        ",\"name\":" + JsonString(f.name) + ",\"code\":" + JsonString(code) + "}";
                first = false;
            } else {
                Print("%s\t%s\t%s\n", KindTag(kind), f.name.c_str(), code.c_str());
            }
        }
    }
    if (options.json) Print("%s]}\n", json.c_str());
    return kExitOk;
}

std::string ParseAssignment(DeviceKind kind, const std::string& target, const std::string& function,
                            KeyAssignment& out) {
    if (kind == DeviceKind::Mouse) {
        unsigned long button = 0;
        // ParseNumber only checks the upper limit, so 0 is refused separately.
        if (!ParseNumber(target, kMouseButtons, button) || button == 0)
            return "the mouse's buttons are 1.." + std::to_string(kMouseButtons) + ", not '" + target + "'";
        out.button = static_cast<int>(button);
    } else {
        // The key goes by the name of the function its factory table gives it.
        NamedFunction key;
        // The catalogue also holds media, system and office functions, so a match must start with
        // the key prefix to count as a key.
        if (!FindFunction(DeviceKind::Keyboard, target, key) || key.name.rfind(kKeyNamePrefix, 0) != 0)
            return "no key '" + target +
                   "' (a key goes by its name in tavrixctl functions kb, e.g. F5 or keyboard_key_A)";
        out.keyName = key.name;
        out.keyCode = key.code;
    }
    // Tested before the catalogue lookup; out.code is not set here, since the default is known
    // only from the device's table.
    if (SameName(function, kDefaultWord)) {
        out.toDefault = true;
        out.name = std::string(kDefaultWord);
        return {};
    }
    NamedFunction f;
    if (!FindFunction(kind, function, f))
        return "unknown function '" + function + "' (tavrixctl functions " + KindTag(kind) + " lists them)";
    out.code = f.code;
    out.name = f.name;
    out.labelKey = f.labelKey.empty() ? f.name : f.labelKey;
    return {};
}

std::string ResolveAssignment(DeviceKind kind, KeyAssignment& a) {
    std::span<const uint8_t> defaults;
    if (kind == DeviceKind::Mouse) {
        defaults = Devar().defaultKeyTable;
        // Buttons count from 1 and slots from 0: button 1 is slot 0, button 7 is slot 6.
        a.slot = a.button - 1;
    } else {
        const KeyboardData& kb = Keyboard();
        defaults = kb.defaultKeyTable;
        // The key count the device reports is capped at the number of entries that fit in
        // kMaxDataSize, which bounds the scan below.
        const size_t entries = std::min<size_t>(kb.deviceInfo[kInfoKeyCount], kMaxDataSize / kKeyEntrySize);
        a.slot = -1;
        // The scan ends at the first slot whose factory function equals the key's code.
        for (size_t s = 0; s < entries && a.slot < 0; ++s)
            if (KeyAt(defaults, s) == a.keyCode) a.slot = static_cast<int>(s);
        if (a.slot < 0) return "the keyboard has no key '" + a.keyName + "'";
    }
    // The default function writes back the slot's entry of the device's default table.
    if (a.toDefault) a.code = KeyAt(defaults, static_cast<size_t>(a.slot));
    return {};
}

// A file that cannot be opened leaves text empty, so the search fails and the key is returned.
std::string EnglishLabel(const std::string& key) {
    std::string text;
    const std::string path = InstallationFolder() + "/skin/lan_en.xml";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    const std::string open = "<Text key=\"" + key + "\">";
    const size_t at = text.find(open);
    if (at == std::string::npos) return key;
    const size_t start = at + open.size(), end = text.find("</Text>", start);
    if (end == std::string::npos) return key;
    std::string label = text.substr(start, end - start);
    // "&amp;" is decoded last: "&amp;lt;" ends as the text "&lt;", whereas decoding it first would
    // turn it into "<".
    for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&lt;", '<'},
                                    {"&gt;", '>'},
                                    {"&quot;", '"'},
                                    {"&apos;", '\''},
                                    {"&amp;", '&'}})
        for (size_t i; (i = label.find(entity)) != std::string::npos;) label.replace(i, entity.size(), 1, c);
    return label;
}

}  // namespace tavrix::ctl
