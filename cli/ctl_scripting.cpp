// The scripting commands of tavrixctl: profiles and macros on disk, and the settings of a
// device read, changed through the window's own page operations, sent and saved.
#include "cli/ctl_scripting.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/ctl_functions.h"
#include "cli/ctl_profile_edits.h"
#include "lighting/light_settings.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "macros/macro_transfer.h"
#include "platform/paths.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_transfer.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/keyboard_settings.h"
#include "settings/mousepad_settings.h"
#include "settings/pointer.h"

namespace tavrix::ctl {
namespace {

// There is no default case, so that a compiler's switch warning can point out a new result that
// has no status yet. The return after the switch answers for a value outside the list.
int ExitOf(TransferResult r) {
    switch (r) {
    case TransferResult::Ok: return kExitOk;
    case TransferResult::NoSuchProfile: return kExitNotFound;
    case TransferResult::ReadFailed:
    case TransferResult::WriteFailed:
    case TransferResult::ListFull: return kExitFile;
    case TransferResult::Damaged:
    case TransferResult::WrongSet: return kExitDamaged;
    case TransferResult::UnsafeName: return kExitUnsafeName;
    case TransferResult::NameTaken: return kExitNameTaken;
    }
    return kExitFile;
}

// Gives the same statuses for the same kinds of failure as the profile version above, so a script
// can treat both alike. There is no case for a full list or a wrong set here.
int ExitOf(MacroTransferResult r) {
    switch (r) {
    case MacroTransferResult::Ok: return kExitOk;
    case MacroTransferResult::NoSuchMacro: return kExitNotFound;
    case MacroTransferResult::ReadFailed:
    case MacroTransferResult::WriteFailed: return kExitFile;
    case MacroTransferResult::Damaged: return kExitDamaged;
    case MacroTransferResult::UnsafeName: return kExitUnsafeName;
    case MacroTransferResult::NameTaken: return kExitNameTaken;
    }
    return kExitFile;
}

void PrintJson(const std::string& object) { Print("%s\n", object.c_str()); }

// Prints the complaint itself, so a caller that gets null only has to return kExitUsage.
const ProfileSet* SetArgument(const std::string& word) {
    const ProfileSet* set = ProfileSetByName(word);
    if (!set)
        UsageError("unknown profile set '" + word +
                   "' (ms-device, ms-light, ms-keys, kb-device, kb-light, kb-keys, mp-light)");
    return set;
}

// ---- profiles ----

int ListProfiles(const std::vector<const ProfileSet*>& sets, bool json) {
    std::string out = "{\"sets\":[";
    for (size_t i = 0; i < sets.size(); ++i) {
        const ProfileSet& set = *sets[i];
        // The index is loaded once for each set, and both the names and the selected entry are
        // taken from that one copy, so they belong together.
        const IniFile index = LoadProfileIndex(set.kind);
        const std::vector<std::string> names = ProfileNames(index, set);
        const int selected = SelectedProfile(index, set);
        if (json) {
            out += i ? "," : "";
            out += "{\"set\":" + JsonString(SetName(set)) + ",\"selected\":" + std::to_string(selected) +
                   ",\"profiles\":[";
        }
        for (size_t k = 0; k < names.size(); ++k) {
            // Called with no buffer, this only asks whether the blob reads well. A damaged blob is
            // therefore shown like a missing one, as "(no blob)" or false.
            const bool blob = ReadProfileBlob(ProfileBlobPath(set, names[k]), nullptr, 0) == kBlobRead;
            const bool isSelected = static_cast<int>(k) == selected;
            if (json) {
                out += (k ? "," : "") + std::string("{\"entry\":") + std::to_string(k) +
                       ",\"name\":" + JsonString(names[k]) + ",\"selected\":" + (isSelected ? "true" : "false") +
                       ",\"blob\":" + (blob ? "true" : "false") + "}";
            } else {
                Print("%s\t%zu\t%s%s%s\n", SetName(set), k, names[k].c_str(), isSelected ? "\tselected" : "",
                      blob ? "" : "\t(no blob)");
            }
        }
        if (json) out += "]}";
    }
    if (json) PrintJson(out + "]}");
    return kExitOk;
}

// Selects the profile on disk first and sends it to the device afterwards. The selection therefore
// stays even when the device is absent or does not take the profile, and the exit status then
// still reports a device failure.
int ApplyProfile(const ProfileSet& set, const std::string& name, const Options& options) {
    const int k = FindProfileEntry(set, name);
    if (k < 0) return Fail(kExitNotFound, "no profile '" + name + "' in " + SetName(set));
    const ProfileOutcome selected = SelectProfileFiles(set, k);
    // A missing and a damaged blob get different exit statuses, and both end the command before
    // the device is opened.
    if (selected.result == kBlobMissing)
        return Fail(kExitNotFound, "the profile '" + selected.name + "' has no blob yet");
    if (selected.result != kBlobRead) return Fail(kExitDamaged, "the blob of '" + selected.name + "' is damaged");
    DeviceLink link(set.kind, options);
    const int found = link.Open();
    if (found == -2) return kExitUsage;
    // Nothing is sent to a device that was not found; the result is then set to "no reply", so the
    // output and the exit status take the same path as for a failed write.
    const int result = found == 1 ? WriteProfileToDevice(link.Channel(), set, selected.payload) : kResultNoReply;
    if (found != 1)
        PrintError("tavrixctl: '%s' is selected; the %s takes it when it arrives\n", selected.name.c_str(),
                   KindName(set.kind));
    if (options.json)
        PrintJson("{\"set\":" + JsonString(SetName(set)) + ",\"name\":" + JsonString(selected.name) +
                  ",\"entry\":" + std::to_string(k) + ",\"result\":" + std::to_string(result) + "}");
    else
        Print("result %d\n", result);
    return result == kResultOk ? kExitOk : kExitDevice;
}

}  // namespace

// args[0] is the operation. Each branch checks its own number of words before it touches a file or
// a device, and a wrong set name is reported by SetArgument.
int ProfileCommand(const std::vector<std::string>& args, const Options& options) {
    if (args.empty()) return UsageError("'profile' needs list, export, import, apply, new, rename, copy or delete");
    const std::string& what = args[0];
    // The editing operations get the full list, operation included, as ProfileEditCommand expects
    // it.
    if (IsProfileEdit(what)) return ProfileEditCommand(args, options);
    if (what == "list") {
        if (args.size() > 2) return UsageError("profile list [SET]");
        std::vector<const ProfileSet*> sets;
        if (args.size() == 2) {
            const ProfileSet* set = SetArgument(args[1]);
            if (!set) return kExitUsage;
            sets.push_back(set);
        } else {
            // The loop variable has to be a reference: the address kept is that of the element in
            // kProfileSets. The address of a copy would be invalid after the pass.
            for (const ProfileSet& s : kProfileSets) sets.push_back(&s);
        }
        return ListProfiles(sets, options.json);
    }
    if (what == "export") {
        if (args.size() != 4) return UsageError("profile export SET NAME FILE");
        const ProfileSet* set = SetArgument(args[1]);
        if (!set) return kExitUsage;
        const TransferResult r = ExportProfile(*set, args[2], args[3]);
        // A successful export prints nothing unless --json is given; the exit status tells the
        // rest.
        if (r != TransferResult::Ok) return Fail(ExitOf(r), "export of '" + args[2] + "': " + TransferMessage(r));
        if (options.json)
            PrintJson("{\"set\":" + JsonString(SetName(*set)) + ",\"name\":" + JsonString(args[2]) +
                      ",\"file\":" + JsonString(args[3]) + "}");
        return kExitOk;
    }
    if (what == "import") {
        if (args.size() != 3) return UsageError("profile import SET FILE [--name NAME] [--replace]");
        const ProfileSet* set = SetArgument(args[1]);
        if (!set) return kExitUsage;
        const ImportOutcome out = ImportProfile(args[2], set, options.name, options.replace);
        if (out.result != TransferResult::Ok) {
            // The message grows from up to three parts: the general text, the detail in brackets
            // if there is one, and the clashing name if the name was taken. The name tells the
            // user what to avoid with --name or overwrite with --replace.
            std::string message = "import of '" + args[2] + "': " + TransferMessage(out.result);
            if (!out.why.empty()) message += " (" + out.why + ")";
            if (out.result == TransferResult::NameTaken) message += ": '" + out.name + "'";
            return Fail(ExitOf(out.result), message);
        }
        if (options.json)
            PrintJson("{\"set\":" + JsonString(SetName(*set)) + ",\"name\":" + JsonString(out.name) + ",\"entry\":" +
                      std::to_string(out.entry) + ",\"replaced\":" + (out.replaced ? "true" : "false") + "}");
        else
            Print("%s '%s' as entry %d of %s\n", out.replaced ? "replaced" : "imported", out.name.c_str(), out.entry,
                  SetName(*set));
        return kExitOk;
    }
    if (what == "apply") {
        if (args.size() != 3) return UsageError("profile apply SET NAME");
        const ProfileSet* set = SetArgument(args[1]);
        if (!set) return kExitUsage;
        return ApplyProfile(*set, args[2], options);
    }
    return UsageError("unknown profile command '" + what + "'");
}

// ---- macros ----

int MacroCommand(const std::vector<std::string>& args, const Options& options) {
    // The library is required and read before the operation is looked at, so "macro list xx"
    // complains about the library, and so does an unknown operation with a wrong library.
    if (args.size() < 2) return UsageError("'macro' needs list, export or import and a library (ms or kb)");
    const std::string& what = args[0];
    DeviceKind kind;
    if (args[1] == "ms")
        kind = DeviceKind::Mouse;
    else if (args[1] == "kb")
        kind = DeviceKind::Keyboard;
    else
        return UsageError("the macro libraries are ms and kb, not '" + args[1] + "'");
    if (what == "list") {
        if (args.size() != 2) return UsageError("macro list ms|kb");
        const std::vector<MacroSummary> list = ListMacros(kind);
        if (options.json) {
            std::string out = "{\"library\":" + JsonString(args[1]) + ",\"macros\":[";
            // The entry number is the position in the list, from 0. The loop count is held as text
            // and goes into the JSON as a string, while the number of actions is a number.
            for (size_t i = 0; i < list.size(); ++i)
                out += (i ? "," : "") + std::string("{\"entry\":") + std::to_string(i) +
                       ",\"name\":" + JsonString(list[i].name) + ",\"actions\":" + std::to_string(list[i].actions) +
                       ",\"loop\":" + JsonString(list[i].loopCount) + "}";
            PrintJson(out + "]}");
        } else {
            for (size_t i = 0; i < list.size(); ++i)
                Print("%zu\t%s\t%zu actions\tloop %s\n", i, list[i].name.c_str(), list[i].actions,
                      list[i].loopCount.c_str());
        }
        return kExitOk;
    }
    if (what == "export") {
        if (args.size() != 4) return UsageError("macro export ms|kb NAME FILE");
        const MacroTransferResult r = ExportMacro(kind, args[2], args[3]);
        if (r != MacroTransferResult::Ok)
            return Fail(ExitOf(r), "export of '" + args[2] + "': " + MacroTransferMessage(r));
        if (options.json)
            PrintJson("{\"library\":" + JsonString(args[1]) + ",\"name\":" + JsonString(args[2]) +
                      ",\"file\":" + JsonString(args[3]) + "}");
        return kExitOk;
    }
    if (what == "import") {
        if (args.size() != 3) return UsageError("macro import ms|kb FILE [--name NAME] [--replace]");
        // Follows the profile import in its failure message and in --name and --replace, but
        // reports no entry number.
        const MacroImportOutcome out = ImportMacro(kind, args[2], options.name, options.replace);
        if (out.result != MacroTransferResult::Ok) {
            std::string message = "import of '" + args[2] + "': " + MacroTransferMessage(out.result);
            if (!out.why.empty()) message += " (" + out.why + ")";
            if (out.result == MacroTransferResult::NameTaken) message += ": '" + out.name + "'";
            return Fail(ExitOf(out.result), message);
        }
        if (options.json)
            PrintJson("{\"library\":" + JsonString(args[1]) + ",\"name\":" + JsonString(out.name) +
                      ",\"replaced\":" + (out.replaced ? "true" : "false") + "}");
        else
            Print("%s '%s'\n", out.replaced ? "replaced" : "imported", out.name.c_str());
        return kExitOk;
    }
    return UsageError("unknown macro command '" + what + "'");
}

// ---- device settings ----

namespace {

// On false, kind is left untouched. The callers pass an uninitialised variable, so they must
// return without reading it.
bool ParseDevice(const std::string& word, DeviceKind& kind) {
    if (word == "ms")
        kind = DeviceKind::Mouse;
    else if (word == "kb")
        kind = DeviceKind::Keyboard;
    else if (word == "mp")
        kind = DeviceKind::Mousepad;
    else
        return false;
    return true;
}

// Points into the live data of the device and is not a copy, so later edits show through it. The
// values mean something only once ReadDevice has filled the record.
const uint8_t* LightRecord(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? Keyboard().current.data()
           : kind == DeviceKind::Mouse  ? Devar().current.data()
                                        : Mousepad().current.data();
}

// The mode list the device's light page shows.
ModeList ListOf(DeviceKind kind) {
    if (kind == DeviceKind::Mouse) return ModeList::Devar2;  // the one the skin carries
    if (kind == DeviceKind::Mousepad) return ModeList::Mousepad;
    // The keyboard's kind is settled in ReadDevice, so for a keyboard this has to be asked after
    // the read. The other two devices have one fixed list each.
    return Keyboard().keyboardKind == kKeyboardKindSingleColour ? ModeList::KeyboardSingle : ModeList::KeyboardRgb;
}

// The device read as the window reads it after an arrival, saving nothing; true when its
// settings record came. Inside the window its device data are what the pages show, edits
// not sent yet included: they are taken as they are once the window has read the device.
bool ReadDevice(DeviceLink& link) {
    if (link.InWindow()) {
        // The mouse's ranges come with its information block, read after its arrival.
        const bool known = link.Kind() == DeviceKind::Mouse      ? Devar().recordKnown.load() && HighestDpiStep() > 0
                           : link.Kind() == DeviceKind::Keyboard ? Keyboard().recordKnown.load()
                                                                 : Mousepad().recordKnown.load();
        if (known) return true;
    }
    const SettingsHooks quiet;
    DeviceChannel& channel = link.Channel();
    switch (link.Kind()) {
    case DeviceKind::Mouse: ReadDevarInFull(channel, nullptr, quiet, false); return Devar().recordKnown;
    case DeviceKind::Keyboard:
        // The kind comes from the product id and is set before the read, because ListOf uses it to
        // choose between the two keyboard mode lists.
        UpdateKeyboardKind(channel.Interface().Attributes().ProductID);
        ReadKeyboardInFull(channel, nullptr, quiet);
        return Keyboard().recordKnown;
    case DeviceKind::Mousepad: ReadMousepadInFull(channel, nullptr, quiet); return Mousepad().recordKnown;
    }
    // Reached only for a value outside the three kinds, which counts as a device that was not
    // read.
    return false;
}

// Codes 0..3 double from 125: code 2 gives 125 << 2 = 500, code 3 gives 1000. A higher code gives
// 0, which PrintSettings takes as "none of the four".
int RateHz(uint8_t code) { return code <= 3 ? 125 << code : 0; }

// The sensitivity values of the mouse as read: the lowest and highest it takes, and the step
// whose value lies nearest to a value (the lower one of two as near).
int MouseSensitivityBase() {
    const DevarData& d = Devar();
    // The low byte comes first. Bytes 0x90 and 0x01 give 0x90 + 0x100 = 400. Both come from the
    // information block, so the mouse must have been read.
    return d.deviceInfo[kInfoSensitivityBase] | d.deviceInfo[kInfoSensitivityBase + 1] << 8;
}
int NearestDpiStep(int value) {
    const int base = MouseSensitivityBase();
    int best = 0;
    // The strict comparison is what keeps the lower step on a tie. If two neighbouring steps stood
    // for 400 and 800, then 600 is 200 away from both and the step for 400 stays. With a highest
    // step of 0 the loop does not run and the answer is step 0.
    for (int step = 1; step <= HighestDpiStep(); ++step)
        if (std::abs(SensitivityValue(step, base) - value) < std::abs(SensitivityValue(best, base) - value))
            best = step;
    return best;
}

// The plain text uses the keys and values that SetCommand takes, with remarks after a "#", so its
// setting lines can serve as input for set. The JSON is gathered in out whether wanted or not. If
// result is not kResultOk, only the device and the result are shown, as the record may hold
// nothing of this device.
void PrintSettings(DeviceKind kind, int result, bool json) {
    const uint8_t* r = LightRecord(kind);
    auto colour = [](const uint8_t* rgb) { return ColourText(rgb[0], rgb[1], rgb[2]); };
    std::string out = "{\"device\":" + JsonString(KindTag(kind)) + ",\"result\":" + std::to_string(result);
    if (result == kResultOk && kind == DeviceKind::Mouse) {
        const DevarData& d = Devar();
        const int base = MouseSensitivityBase();
        out += ",\"highestStep\":" + std::to_string(HighestDpiStep()) +
               ",\"lowestDpi\":" + std::to_string(SensitivityValue(0, base)) +
               ",\"highestDpi\":" + std::to_string(SensitivityValue(HighestDpiStep(), base)) + ",\"dpi\":[";
        for (size_t k = 0; k < kDevarStageCount; ++k) {
            // The record holds a step for each stage, not a dpi value; SensitivityValue turns it
            // into one. The place of each step is looked up in a table, while the colours lie
            // three bytes apart: stage 3 (k = 2) starts 6 bytes after the first. Stages are shown
            // from 1.
            const int step = d.current[kDevarStageStep[k]];
            const std::string c = colour(&d.current[kDevarStageColour + 3 * k]);
            const int value = SensitivityValue(step, base);
            out += (k ? "," : "") + std::string("{\"stage\":") + std::to_string(k + 1) +
                   ",\"step\":" + std::to_string(step) + ",\"dpi\":" + std::to_string(value) +
                   ",\"colour\":" + JsonString(c) + "}";
            if (!json) {
                Print("dpi %zu %d\t# step %d\n", k + 1, value, step);
                Print("dpi-colour %zu %s\n", k + 1, c.c_str());
            }
        }
        out += "]";
        const uint8_t code = d.current[kDevarReportRate];
        // The raw code goes out next to the rate, so that a rate of 0 in the JSON can still be
        // traced to the code the mouse holds.
        out += ",\"rate\":" + std::to_string(RateHz(code)) + ",\"rateCode\":" + std::to_string(code);
        if (!json) {
            if (RateHz(code))
                Print("rate %d\n", RateHz(code));
            else
                Print("# rate code %u is none of the four rates\n", code);
        }
    }
    if (result == kResultOk) {
        // The light settings are read the same way for the three devices, through the pointer
        // LightRecord gave for this kind.
        const LightBlock b = ReadLightBlock(r);
        const std::string c = ColourText(b.red, b.green, b.blue);
        out += ",\"light\":{\"mode\":" + std::to_string(b.mode) + ",\"brightness\":" + std::to_string(b.brightness) +
               ",\"speed\":" + std::to_string(b.speed) + ",\"direction\":" + std::to_string(b.direction) +
               ",\"colourful\":" + std::to_string(b.colourful) + ",\"colour\":" + JsonString(c) + "}";
        if (!json)
            Print("mode %u\nbrightness %u\nspeed %u\ndirection %u\ncolourful %u\ncolour %s\n", b.mode, b.brightness,
                  b.speed, b.direction, b.colourful, c.c_str());
    }
    if (json)
        PrintJson(out + "}");
    else
        Print("result %d\n", result);
}

// The limit for either sign; ParseChanges applies it to each value, also to those that have no
// range of their own at that point, such as dpi and mode.
constexpr int kLargestNumber = 1000000;
constexpr int kLightLevels = 4;  // brightness and speed run 0..4

// One change of a set command.
struct Change {
    std::string key;
    // Counted from 1 as the user types it; 0 for a change that has no stage.
    int stage = 0;
    int value = 0;
    uint8_t rgb[3] = {0, 0, 0};
    KeyAssignment assignment;  // button, key
};

// Reads the KEY VALUE pairs; an empty string when they are good, else what is wrong.
std::string ParseChanges(DeviceKind kind, const std::vector<std::string>& words, std::vector<Change>& changes) {
    // The loop has no step of its own: the key and each call of next move i on. "dpi 2 800 rate
    // 500" gives one change of three words and one of two.
    for (size_t i = 0; i < words.size();) {
        Change c;
        c.key = words[i++];
        // At the end of the words this returns false and leaves the target as it was, so a stays
        // empty when the value is missing. The message for brightness and speed relies on that.
        auto next = [&](std::string& to) {
            if (i >= words.size()) return false;
            to = words[i++];
            return true;
        };
        std::string a, b;
        const bool mouseOnly = c.key == "dpi" || c.key == "dpi-colour" || c.key == "rate";
        // The device is checked before the values are read, so a setting of another device is
        // reported as such and not as a bad value.
        if (mouseOnly && kind != DeviceKind::Mouse) return "'" + c.key + "' is a setting of the mouse";
        if ((c.key == "button" && kind != DeviceKind::Mouse) || (c.key == "key" && kind != DeviceKind::Keyboard))
            return std::string("'") + c.key + "' is a setting of the " + (c.key == "key" ? "keyboard" : "mouse");
        if (c.key == "dpi" || c.key == "dpi-colour") {
            if (!next(a) || !next(b)) return c.key + " takes a stage and a value";
            if (!ParseInteger(a, c.stage) || c.stage < 1 || c.stage > static_cast<int>(kDevarStageCount))
                return "the stages are 1..6, not '" + a + "'";
            // The key decides the parser: a sensitivity goes into value, a colour into rgb.
            // Whether the mouse takes the sensitivity is checked later in SetCommand, against what
            // the device reports.
            if (c.key == "dpi" ? !ParseInteger(b, c.value) : !ParseColour(b, c.rgb))
                return c.key + (c.key == "dpi" ? " takes a sensitivity value" : " takes a colour RRGGBB") + ", not '" +
                       b + "'";
        } else if (c.key == "button" || c.key == "key") {
            if (!next(a) || !next(b))
                return c.key + " takes " + (c.key == "key" ? "a key" : "a button") + " and a function";
            // Works on the words alone, with no device read yet. SetCommand completes the check
            // with ResolveAssignment after the read.
            if (const std::string wrong = ParseAssignment(kind, a, b, c.assignment); !wrong.empty()) return wrong;
        } else if (c.key == "rate") {
            if (!next(a) || !ParseInteger(a, c.value) ||
                (c.value != 125 && c.value != 250 && c.value != 500 && c.value != 1000))
                return "rate takes 125, 250, 500 or 1000";
        } else if (c.key == "colour") {
            if (!next(a) || !ParseColour(a, c.rgb)) return "colour takes RRGGBB";
        } else if (c.key == "mode") {
            if (!next(a) || !ParseInteger(a, c.value)) return c.key + " takes a number";  // its range is the device's
        } else if (c.key == "brightness" || c.key == "speed") {
            // The slider's range.
            if (!next(a) || !ParseInteger(a, c.value) || c.value < 0 || c.value > kLightLevels)
                return c.key + " takes 0.." + std::to_string(kLightLevels) + (a.empty() ? "" : ", not '" + a + "'");
        } else if (c.key == "direction" || c.key == "colourful") {
            if (!next(a) || !ParseInteger(a, c.value) || c.value < 0 || c.value > 1) return c.key + " takes 0 or 1";
        } else {
            return "unknown setting '" + c.key + "'";
        }
        // Beyond any setting's range, and far from overflowing what the pages compute.
        if (c.value < -kLargestNumber || c.value > kLargestNumber) return c.key + " takes a smaller number";
        // A change is kept only when its words are good. After an error the list may hold the
        // earlier ones, and the caller has to drop them.
        changes.push_back(c);
    }
    return changes.empty() ? "set needs at least one KEY VALUE" : std::string();
}

// The key table of slot 0 sent as the window's pages send it: for the mouse with its macro
// image (as an assignment from the picture menu), for the keyboard as the tabs' Apply. The
// device's result.
int SendKeyTable(DeviceChannel& channel, DeviceKind kind) {
    if (kind == DeviceKind::Mouse) {
        MacroImageResult image;
        MacroSendOutcome outcome;
        // The macro capacity and the key table come from the mouse's data, so ReadDevice must have
        // gone before. The table sent already holds the edits SetCommand made in it.
        const int sent = transferMacros(channel, libraryPaths(DeviceKind::Mouse),
                                        Devar().deviceInfo[kInfoMacroCapacity], Devar().keyTableSet[0], 0, &image,
                                        &outcome);
        if (sent == kMacroTransferSent) return kResultOk;
        // A refusal means the macros are too large. It is passed on with the code of a device
        // refusal, so that SetCommand saves nothing.
        if (sent == kMacroTransferRefused) {
            PrintError("tavrixctl: the mouse's macros do not fit its memory; nothing was sent\n");
            return kResultStatusFE;
        }
        // The transfer failed, yet the device's own result may still say kResultOk. "No reply" is
        // returned then, so that a failure cannot pass for a success.
        return outcome.device != kResultOk ? outcome.device : kResultNoReply;
    }
    // A table made for another keyboard model never goes to this one.
    if (!KeyTableFitsKeyboard(Keyboard())) {
        PrintError("tavrixctl: the key table was made for another keyboard model; nothing was sent\n");
        return kResultStatusFE;
    }
    // The write stands between begin and end, and the end is sent even after a failed write, so
    // that the transfer does not stay open. Only the result of the write is reported.
    channel.BeginTransfer();
    const int result = channel.WriteKeyTable(Keyboard().keyTableSet[0].data(), 0);
    channel.EndTransfer();
    return result;
}

// What an edit leaves to save once the device has taken it: the sets whose profiles it
// changed, in the order first asked, and the report rate for the side file.
struct HeldSaves {
    // Each set is held once: both places in SetCommand that add one look for it first. Otherwise
    // the same profile would be written twice.
    std::vector<const ProfileSet*> sets;
    // The position of the rate slider, 1..4, and not a rate in Hz.
    int reportRate = -1;                                   // none
    std::vector<std::pair<int, std::string>> buttonNames;  // the labels of mouse buttons 2-7
};

// Saves what the edit changed. Every target is checked first, so that a name that cannot be
// a file name writes none of them; then each is written. Empty when all went well, else the
// file that could not be written (any written before it, on a disk that filled meanwhile,
// stay written).
std::string SaveHeld(const HeldSaves& held) {
    std::string file;
    // The first pass only asks for the paths and writes nothing. file receives the path in
    // question, which goes back to the caller for its message.
    for (const ProfileSet* set : held.sets)
        if (SelectedBlobFile(*set, file) != kProfileOk) return file;
    ButtonNameFile side = AppliedSideFile();
    // The side file matters only when there is a rate or a button name to store, so an edit of the
    // lights alone does not fail on its path.
    if ((held.reportRate >= 0 || !held.buttonNames.empty()) && side.Path().empty()) return side.Where();
    for (const ProfileSet* set : held.sets)
        if (SaveCurrentProfile(*set, &file) < 0) return file;  // 0: nothing known to write yet
    if (held.reportRate >= 0 && !side.SetUsbRate(held.reportRate)) return side.Where();
    // The names are written in the order of the command line, so for a button given twice the
    // later name is written last.
    for (const auto& [button, name] : held.buttonNames)
        if (!side.SetKeyName(button, name)) return side.Where();
    return {};
}

}  // namespace

int GetCommand(const std::vector<std::string>& args, const Options& options) {
    DeviceKind kind;
    if (args.size() != 1 || !ParseDevice(args[0], kind)) return UsageError("get DEV (kb, ms or mp)");
    DeviceLink link(kind, options);
    const int found = link.Open();
    if (found == -2) return kExitUsage;
    // The device is read only when it was found. Absent and silent devices end in the same result;
    // the message below is just for one that is there but does not answer.
    const int result = found == 1 && ReadDevice(link) ? kResultOk : kResultNoReply;
    if (found == 1 && result != kResultOk) PrintError("tavrixctl: the %s did not give its settings\n", KindName(kind));
    PrintSettings(kind, result, options.json);
    return result == kResultOk ? kExitOk : kExitDevice;
}

// Runs in stages, and their order is what keeps a failed command without effect on the profiles:
// read the words, open and read the device, check the values against it, edit the data in memory,
// send them, and save only what the device took. The edits go through the page operations of the
// window, with hooks that note what needs saving instead of writing it.
int SetCommand(const std::vector<std::string>& args, const Options& options) {
    DeviceKind kind;
    if (args.empty() || !ParseDevice(args[0], kind)) return UsageError("set DEV KEY VALUE ... (DEV kb, ms or mp)");
    std::vector<Change> changes;
    // The full list of words is checked before the device is opened, so a mistake in the last pair
    // means that none of the earlier ones takes effect.
    if (const std::string wrong = ParseChanges(kind, {args.begin() + 1, args.end()}, changes); !wrong.empty())
        return UsageError(wrong);

    DeviceLink link(kind, options);
    const int found = link.Open();
    if (found == -2) return kExitUsage;
    if (found != 1 || !ReadDevice(link)) {
        if (found == 1) PrintError("tavrixctl: the %s did not give its settings; nothing changed\n", KindName(kind));
        PrintSettings(kind, kResultNoReply, options.json);
        return kExitDevice;
    }
    // The ranges of the device as read; a value out of them changes nothing at all.
    const int lowestDpi = SensitivityValue(0, MouseSensitivityBase());
    // Worked out for every kind, but used only for dpi, which ParseChanges lets through for the
    // mouse alone.
    const int highestDpi = SensitivityValue(HighestDpiStep(), MouseSensitivityBase());
    // Goes through the whole list before the first edit. With a range of 400..3200, "dpi 1 800 dpi
    // 2 9000" is refused as a whole and stage 1 keeps its value.
    for (const Change& c : changes) {
        if (c.key == "mode" && (c.value < 0 || c.value >= static_cast<int>(ModeTableOf(ListOf(kind)).rows.size())))
            return UsageError("the " + std::string(KindName(kind)) + " has modes 0.." +
                              std::to_string(ModeTableOf(ListOf(kind)).rows.size() - 1) + ", not " +
                              std::to_string(c.value));
        if (c.key == "dpi" && (c.value < lowestDpi || c.value > highestDpi))
            return UsageError("the mouse takes dpi " + std::to_string(lowestDpi) + ".." + std::to_string(highestDpi) +
                              ", not " + std::to_string(c.value));
    }
    // Like the ranges, the assignments are settled before the first edit, so an assignment refused
    // here leaves the key table untouched. The editing loop below relies on the slot and code
    // being ready.
    for (Change& c : changes)
        if (c.key == "button" || c.key == "key")
            if (const std::string wrong = ResolveAssignment(kind, c.assignment); !wrong.empty())
                return UsageError(wrong);

    // The profile sets as the window finds them at start-up (a fresh data folder gets its
    // first profiles from the defaults), so that the edits are saved where it saves them.
    // Inside the window they are prepared, and its pointer values are the ones it keeps.
    if (!options.window) PrepareProfileSetsAtStart(InstallationFolder());
    if (kind == DeviceKind::Mouse && !options.window) {
        // The device profile keeps the pointer values it holds: this tool leaves the desktop's alone.
        std::vector<uint8_t> payload;
        // The payload holds the key table first and the mouse's record after it, hence the offset
        // by kKeyTableBytes. If the blob cannot be read, the two pointer values stay as they are.
        if (LoadProfilePayload(kMouseDeviceSet, ReadSelectedProfile(kMouseDeviceSet), payload) == kBlobRead) {
            PointerSpeed() = payload[kKeyTableBytes + kDevarPointerSpeed];
            WheelLines() = payload[kKeyTableBytes + kDevarWheelLines];
        }
    }
    // The window's hooks, its saves held back until the device has taken the edit: a refused
    // edit leaves every profile file as it was.
    const Change* colourChange = nullptr;
    // The hooks capture held and colourChange by reference, so both must live as long as the hooks
    // are in use.
    HeldSaves held;
    SettingsHooks hooks;
    // Only notes the set; SaveHeld does the writing. A pair of device and class without a set is
    // passed over, and a set already noted is not added again.
    hooks.saveProfile = [&held](DeviceKind k, ProfileClass c) {
        const ProfileSet* set = FindProfileSet(k, c);
        if (set && std::find(held.sets.begin(), held.sets.end(), set) == held.sets.end()) held.sets.push_back(set);
    };
    hooks.storeReportRate = [&held](int position) { held.reportRate = position; };
    // Answers the question for a colour without asking anyone: it gives the colour of the change
    // being worked on and reports it as chosen. colourChange must therefore be set before
    // SetDpiColour is called.
    hooks.pickColour = [&colourChange](ui::Argb, ui::Argb& chosen) {
        chosen = ArgbFromRgb(colourChange->rgb[0], colourChange->rgb[1], colourChange->rgb[2]);
        return true;
    };
    // The target keeps a pointer to hooks, so hooks has to outlive pages.
    LightPages pages(LightPageTarget{nullptr, &hooks, {}, nullptr});
    bool keysChanged = false;
    DeviceChannel& channel = link.Channel();
    // The changes are made in the order given, so when a key is repeated the later value stands.
    for (const Change& c : changes) {
        if (c.key == "dpi") {
            // The value lies within the mouse's range by now, but need not be one of its steps.
            // The nearest step is used, and the difference is only mentioned as a note: the
            // command goes on and can still succeed.
            const int step = NearestDpiStep(c.value);
            const int value = SensitivityValue(step, MouseSensitivityBase());
            if (value != c.value)
                PrintError("tavrixctl: dpi %d: %d is no step of the mouse; set to %d, the nearest\n", c.stage, c.value,
                           value);
            SetDpiStage(channel, nullptr, hooks, c.stage, step);
        } else if (c.key == "dpi-colour") {
            // The address stays valid because changes no longer grows at this point.
            colourChange = &c;
            SetDpiColour(channel, nullptr, hooks, c.stage);
        } else if (c.key == "rate") {
            // Positions run from 1, one above the codes RateHz reads: 500 Hz is position 3 and
            // code 2. ParseChanges let only four rates through, so the last case can only be 1000.
            const int position = c.value == 125 ? 1 : c.value == 250 ? 2 : c.value == 500 ? 3 : 4;
            Devar().rateToggle = false;  // the slider's third position then means 500 Hz
            SetReportRate(channel, nullptr, hooks, position);
        } else if (c.key == "button" || c.key == "key") {
            KeyTable& table = kind == DeviceKind::Mouse ? Devar().keyTableSet[0] : Keyboard().keyTableSet[0];
            // Each slot takes three bytes, type, p1 and p2: slot 10 starts at byte 30. The table
            // is changed in memory only and is sent after the loop.
            const auto at = static_cast<size_t>(c.assignment.slot) * kKeyEntrySize;
            table[at] = c.assignment.code.type;
            table[at + 1] = c.assignment.code.p1;
            table[at + 2] = c.assignment.code.p2;
            keysChanged = true;
            const int button = c.assignment.button;
            // Only the buttons in the named range have a label in the side file. A button set back
            // to its default gets "0" in place of a label.
            if (kind == DeviceKind::Mouse && button >= kFirstNamedButton && button <= kLastNamedButton)
                held.buttonNames.emplace_back(button, c.assignment.toDefault ? std::string("0")
                                                                             : EnglishLabel(c.assignment.labelKey));
        } else if (c.key == "mode") {
            pages.SelectMode(ListOf(kind), c.value);
        } else if (c.key == "brightness") {
            pages.SetBrightness(kind, c.value);
        } else if (c.key == "speed") {
            // The scale is turned round: speed 4 is passed as 0, speed 1 as 3.
            pages.SetSpeedFromSlider(kind, 4 - c.value);  // the slider runs from slow to fast
        } else if (c.key == "direction") {
            pages.SetDirection(kind, c.value == 1, true);
        } else if (c.key == "colourful") {
            pages.SetColourful(kind, c.value == 1);
        } else if (c.key == "colour") {
            // Takes the colour directly, so unlike dpi-colour this does not need colourChange.
            pages.ApplyColour(kind, ArgbFromRgb(c.rgb[0], c.rgb[1], c.rgb[2]), true);
        }
    }
    // What the window's 100 ms tick sends.
    int result = kResultOk;
    // One record carries the edits together, however many there were. If none of them marked the
    // record as changed, nothing is sent here and result stays kResultOk.
    if (kind == DeviceKind::Mouse && Devar().lightDirty)
        result = SendDevarRecord(channel, nullptr, hooks);
    else if (kind == DeviceKind::Keyboard && Keyboard().lightDirty)
        result = SendKeyboardRecord(channel, nullptr, hooks);
    else if (kind == DeviceKind::Mousepad && Mousepad().lightDirty)
        result = SendMousepadRecord(channel, nullptr, hooks);
    // The key table goes only after the record was taken or did not need sending, so a refused
    // record stops the command before the keys.
    if (result == kResultOk && keysChanged) {
        result = SendKeyTable(channel, kind);
        // The key edits were written straight into the table, so no hook has asked for their
        // profile to be saved; it is added here. The mouse's keys belong to its device set, the
        // keyboard's to a set of their own.
        if (result == kResultOk)
            if (const ProfileSet* set = &(kind == DeviceKind::Mouse ? kMouseDeviceSet : kKeyboardKeysSet);
                std::find(held.sets.begin(), held.sets.end(), set) == held.sets.end())
                held.sets.push_back(set);
    }
    // An empty string has two meanings here: all was saved, or the device did not take the edit
    // and no save was tried. The JSON therefore tests result as well before it says saved.
    const std::string unsaved = result == kResultOk ? SaveHeld(held) : std::string();
    if (options.json)
        PrintJson("{\"device\":" + JsonString(KindTag(kind)) + ",\"result\":" + std::to_string(result) +
                  ",\"saved\":" + (result == kResultOk && unsaved.empty() ? "true" : "false") + "}");
    else
        Print("result %d\n", result);
    // The result line is already out and says that the device took the change. The file status
    // tells this case apart from a refusal by the device.
    if (!unsaved.empty())
        return Fail(kExitFile, "the " + std::string(KindName(kind)) + " took the change, but " + unsaved +
                                   " could not be written and keeps what it held");
    return result == kResultOk ? kExitOk : kExitDevice;
}

}  // namespace tavrix::ctl
