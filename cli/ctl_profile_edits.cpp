// tavrixctl profile new|rename|copy|delete: the list operations of the profile page, through
// the same file operations, with the messages the window shows for their refusals.
#include "cli/ctl_profile_edits.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_transfer.h"

namespace tavrix::ctl {

const char* ProfileMessageText(const char* key) {
    // The English texts of the language file (lan_en.xml) for the keys the operations give.
    static const struct {
        std::string_view key;
        const char* text;
    } kTexts[] = {
        {"message_text_8", "The default settings file is missing. Please reinstall the program."},
        {"message_text_9", "The default settings file is damaged. Please reinstall the program."},
        {"profile_name_empty", "A profile needs a name."},
        {"profile_name_invalid",
         "This name cannot be used for a profile: leave out / \\ and names such as “..”, and keep it short."},
        {"profile_name_taken", "A profile with this name already exists. Choose another name."},
        {"profile_save_failed",
         "The settings could not be saved to %s. The file keeps what it held before; check that the disk has room and "
         "that its folder may be written."},
    };
    if (!key) return nullptr;
    for (const auto& t : kTexts)
        if (t.key == key) return t.text;
    return nullptr;
}

namespace {

int ExitOfProfileResult(int result) {
    switch (result) {
    case kProfileOk: return kExitOk;
    case kProfileDefaultMissing: return kExitFile;
    case kProfileDefaultDamaged: return kExitDamaged;
    case kProfileNameEmpty:
    case kProfileNameUnsafe: return kExitUnsafeName;
    case kProfileNameTaken: return kExitNameTaken;
    case kProfileLastOne: return kExitUsage;  // refused as a value out of range is
    case kProfileNoEntry: return kExitNotFound;
    case kProfileListFull:
    case kProfileWriteFailed: return kExitFile;
    }
    return kExitFile;
}

// The one line for a refused operation, with its status.
int Refused(const ProfileSet& set, const ProfileOutcome& outcome, const std::string& name) {
    std::string message;
    if (const char* text = ProfileMessageText(outcome.messageKey)) {
        message = text;
        if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, outcome.file);
    } else if (outcome.result == kProfileLastOne) {
        message = "'" + name + "' is the last profile of " + SetName(set) + " and is kept";
    } else if (outcome.result == kProfileListFull) {
        message = std::string(SetName(set)) + " holds " + std::to_string(kMaxProfileCount) + " profiles already";
    } else if (outcome.result == kProfileNoEntry) {
        message = "no profile '" + name + "' in " + SetName(set);
    } else {
        message = "the profile files of " + std::string(SetName(set)) + " could not be changed";
    }
    return Fail(ExitOfProfileResult(outcome.result), message);
}

std::string Trimmed(std::string_view name) {
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(name.substr(first, name.find_last_not_of(" \t") - first + 1));
}

// A name the operation would refuse, checked before any file is written: its outcome, or
// kProfileOk in result.
ProfileOutcome CheckNewName(const ProfileSet& set, std::string_view wanted) {
    ProfileOutcome outcome;
    const std::string name = Trimmed(wanted);
    outcome.result = name.empty()                       ? kProfileNameEmpty
                     : !IsSafeProfileName(name)         ? kProfileNameUnsafe
                     : FindProfileEntry(set, name) >= 0 ? kProfileNameTaken
                                                        : kProfileOk;
    outcome.messageKey = ProfileMessageKey(outcome.result);
    return outcome;
}

// Entry k selected as a click in the list selects it, and sent to the device when it is
// there: the device's result, kResultNoReply when it is not there or the entry has no
// settings yet, or -2 for a command line the device link refused.
int SelectAndSend(const ProfileSet& set, int k, const Options& options) {
    const ProfileOutcome selected = SelectProfileFiles(set, k);
    if (selected.result != kBlobRead) {
        PrintError("tavrixctl: '%s' is selected; it holds no settings to send yet\n", selected.name.c_str());
        return kResultNoReply;
    }
    DeviceLink link(set.kind, options);
    const int found = link.Open();
    if (found == -2) return -2;
    if (found != 1) {
        PrintError("tavrixctl: '%s' is selected; the %s takes it when it arrives\n", selected.name.c_str(),
                   KindName(set.kind));
        return kResultNoReply;
    }
    return WriteProfileToDevice(link.Channel(), set, selected.payload);
}

// The status of an operation that selected an entry: the device's refusal is 1, a device
// that is not there is no failure (the selection waits for it).
int SelectedStatus(int result) { return result == -2 ? kExitUsage : result < 0 ? kExitDevice : kExitOk; }

std::string Entry(const ProfileSet& set, const std::string& name, int k) {
    return "\"set\":" + JsonString(SetName(set)) + ",\"name\":" + JsonString(name) + ",\"entry\":" + std::to_string(k);
}

int NewProfile(const ProfileSet& set, const std::vector<std::string>& args, const Options& options) {
    // A new profile starts from the set's default; a set without one gets its profiles by copy.
    if (!set.defaultBlob)
        return UsageError(std::string(SetName(set)) + " has no default to make a profile from; copy one instead");
    if (args.size() == 3)
        if (const ProfileOutcome wrong = CheckNewName(set, args[2]); wrong.result != kProfileOk)
            return Refused(set, wrong, args[2]);
    // The set as the window finds it at start-up, so that the first profile is its default's.
    PrepareProfileSet(set, InstallationFolder());
    ProfileOutcome made = CreateProfile(set, InstallationFolder());
    if (made.result != kProfileOk && made.result != kProfileDefaultMissing && made.result != kProfileDefaultDamaged)
        return Refused(set, made, made.name);
    if (args.size() == 3) {
        const ProfileOutcome renamed = RenameProfile(set, made.select, args[2]);
        if (renamed.result != kProfileOk) return Refused(set, renamed, made.name);
        made.name = renamed.name;
    }
    if (made.result != kProfileOk) {
        // As the window keeps it: the entry is there, without settings until a save writes them.
        Refused(set, made, made.name);
        PrintError("tavrixctl: '%s' is made without settings\n", made.name.c_str());
        return ExitOfProfileResult(made.result);
    }
    const int result = SelectAndSend(set, made.select, options);
    if (options.json)
        Print("{%s,\"result\":%d}\n", Entry(set, made.name, made.select).c_str(), result);
    else
        Print("made '%s' as entry %d of %s, selected\nresult %d\n", made.name.c_str(), made.select, SetName(set),
              result);
    return SelectedStatus(result);
}

int RenameEntry(const ProfileSet& set, int k, const std::string& from, const std::string& to, const Options& options) {
    const ProfileOutcome renamed = RenameProfile(set, k, to);
    if (renamed.result != kProfileOk) return Refused(set, renamed, from);
    const std::string name = k < static_cast<int>(renamed.names.size()) ? renamed.names[k] : Trimmed(to);
    if (options.json)
        Print("{%s,\"from\":%s}\n", Entry(set, name, k).c_str(), JsonString(from).c_str());
    else
        Print("renamed '%s' to '%s' (entry %d of %s)\n", from.c_str(), name.c_str(), k, SetName(set));
    return kExitOk;
}

int CopyEntry(const ProfileSet& set, int k, const std::vector<std::string>& args, const Options& options) {
    if (args.size() == 4)
        if (const ProfileOutcome wrong = CheckNewName(set, args[3]); wrong.result != kProfileOk)
            return Refused(set, wrong, args[3]);
    const ProfileOutcome copied = CopyProfile(set, k);
    if (copied.result != kProfileOk) return Refused(set, copied, args[2]);
    const int entry = static_cast<int>(copied.names.size()) - 1;
    std::string name = copied.name;
    if (args.size() == 4) {
        const ProfileOutcome renamed = RenameProfile(set, entry, args[3]);
        if (renamed.result != kProfileOk) return Refused(set, renamed, name);
        name = renamed.names[static_cast<size_t>(entry)];
    }
    if (options.json)
        Print("{%s,\"from\":%s}\n", Entry(set, name, entry).c_str(), JsonString(args[2]).c_str());
    else
        Print("copied '%s' to '%s' as entry %d of %s\n", args[2].c_str(), name.c_str(), entry, SetName(set));
    return kExitOk;
}

int DeleteEntry(const ProfileSet& set, int k, const std::string& name, const Options& options) {
    const ProfileOutcome deleted = DeleteProfile(set, k);
    if (deleted.result != kProfileOk) return Refused(set, deleted, name);
    // The list then selects its new last entry, which applies it.
    const int result = deleted.select >= 0 ? SelectAndSend(set, deleted.select, options) : kResultNoReply;
    const std::string selected = deleted.select >= 0 && deleted.select < static_cast<int>(deleted.names.size())
                                     ? deleted.names[deleted.select]
                                     : std::string();
    if (options.json)
        Print("{\"set\":%s,\"name\":%s,\"selected\":%s,\"entry\":%d,\"result\":%d}\n", JsonString(SetName(set)).c_str(),
              JsonString(name).c_str(), JsonString(selected).c_str(), deleted.select, result);
    else
        Print("deleted '%s' from %s; '%s' is selected\nresult %d\n", name.c_str(), SetName(set), selected.c_str(),
              result);
    return SelectedStatus(result);
}

}  // namespace

bool IsProfileEdit(const std::string& word) {
    return word == "new" || word == "rename" || word == "copy" || word == "delete";
}

int ProfileEditCommand(const std::vector<std::string>& args, const Options& options) {
    const std::string& what = args.at(0);
    const bool shapeGood = what == "new"      ? args.size() == 2 || args.size() == 3
                           : what == "rename" ? args.size() == 4
                           : what == "copy"   ? args.size() == 3 || args.size() == 4
                                              : args.size() == 3;
    if (!shapeGood)
        return UsageError(what == "new"      ? "profile new SET [NAME]"
                          : what == "rename" ? "profile rename SET NAME NEWNAME"
                          : what == "copy"   ? "profile copy SET NAME [NEWNAME]"
                                             : "profile delete SET NAME");
    const ProfileSet* set = ProfileSetByName(args[1]);
    if (!set)
        return UsageError("unknown profile set '" + args[1] +
                          "' (ms-device, ms-light, ms-keys, kb-device, kb-light, kb-keys, mp-light)");
    if (what == "new") return NewProfile(*set, args, options);

    const int k = FindProfileEntry(*set, args[2]);
    if (k < 0) return Fail(kExitNotFound, "no profile '" + args[2] + "' in " + SetName(*set));
    const std::string name = ProfileNames(LoadProfileIndex(set->kind), *set)[static_cast<size_t>(k)];
    if (what == "rename") return RenameEntry(*set, k, name, args[3], options);
    if (what == "copy") return CopyEntry(*set, k, args, options);
    return DeleteEntry(*set, k, name, options);
}

}  // namespace tavrix::ctl
