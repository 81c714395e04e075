// The file halves of the profile operations.
// Each is ordered so that a failure or a crash part-way never leaves a listed profile
// without its data.
#include "profiles/profile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/ascii.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"

namespace tavrix {
namespace {

constexpr const char* kFirstProfileName = "profile1";

// Whether an entry other than `except` is named name, ignoring case as Windows file names do.
bool NameTaken(const std::vector<std::string>& names, std::string_view name, int except = -1) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (static_cast<int>(i) != except && ascii::SameName(names[i], name)) return true;
    }
    return false;
}

bool IsMouseDeviceSet(const ProfileSet& set) {
    return set.kind == DeviceKind::Mouse && set.profileClass == ProfileClass::Device;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveFile(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

// The whole file, or false when it cannot be read (blobs are small: the limit only keeps a
// huge foreign file from being copied).
bool ReadWholeFile(const std::string& path, std::string& out) {
    constexpr size_t kLimit = 1 << 20;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kLimit) {
        ::close(fd);
        return false;
    }
    out.assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    bool ok = true;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return ok;
}

// Copies a blob file byte for byte (a damaged one stays as damaged as it was); the target is
// replaced atomically.
bool CopyBlobFile(const std::string& from, const std::string& to) {
    std::string bytes;
    return ReadWholeFile(from, bytes) && WriteFileAtomically(to, bytes);
}

ProfileOutcome Failed(int result, std::vector<std::string> names = {}) {
    ProfileOutcome outcome;
    outcome.result = result;
    outcome.messageKey = ProfileMessageKey(result);
    outcome.names = std::move(names);
    return outcome;
}

ProfileOutcome WriteFailed(std::string file, std::vector<std::string> names = {}) {
    ProfileOutcome outcome = Failed(kProfileWriteFailed, std::move(names));
    outcome.file = std::move(file);
    return outcome;
}

std::string InstalledFile(const std::string& installFolder, const char* name) {
    if (installFolder.empty() || !name) return std::string();
    std::string path = installFolder;
    if (path.back() != '/') path += '/';
    return ResolveFileIgnoringCase(path + name);
}

// Reads a default blob of the set into a zeroed payload: 0, 1 or -1.
int ReadDefault(const ProfileSet& set, const std::string& installFolder, bool singleColour,
                std::vector<uint8_t>& payload) {
    payload.assign(set.payloadBytes, 0);
    const std::string path = InstalledFile(installFolder, DefaultBlobName(set, singleColour));
    if (path.empty()) return kBlobMissing;
    return ReadProfileBlob(path, payload.data(), payload.size());
}

// The model a set's default key table was made for: the RGB or the single-colour keyboard of
// the device table. Not known for a set without a keyboard key table.
KeyTableModel DefaultKeyModel(const ProfileSet& set, bool singleColour) {
    if (!set.keyModelSection) return {};
    const DeviceModel* model = KeyboardModelLit(singleColour ? KeyboardLighting::SingleColour : KeyboardLighting::Rgb);
    return model ? KeyTableModel{model->productId, true} : KeyTableModel{};
}

// Stores a new last entry: count, name and a "0" link, in one replace of the index.
// A new entry n: count and name, and the link flag "0" when `linkKey`. Without it (a copy) no
// link or process key is written for n; stale ones of an entry deleted by another writer are
// dropped, so the copy is never linked to that entry's program.
// keyModel is the model of the entry's key table (not known: no key, a stale one dropped).
bool AppendEntry(ProfileIndex& list, const ProfileSet& set, int n, const std::string& name, bool linkKey,
                 const KeyTableModel& keyModel = {}) {
    return list.Change([&](IniFile& index) {
        const std::string key = std::to_string(n);
        if (set.keyModelSection) SetProfileKeyModel(index, set, n, keyModel);
        if (!linkKey) {
            index.DeleteKey(set.linkSection, key);
            index.DeleteKey(set.processSection, key);
        }
        return index.SetInt(set.countSection, "count", n + 1) && index.SetString(set.nameSection, key, name) &&
               (!linkKey || index.SetString(set.linkSection, key, "0"));
    });
}

}  // namespace

const char* ProfileMessageKey(int result) {
    switch (result) {
    case kProfileDefaultMissing: return "message_text_8";
    case kProfileDefaultDamaged: return "message_text_9";
    case kProfileNameEmpty: return "profile_name_empty";
    case kProfileNameUnsafe: return "profile_name_invalid";
    case kProfileNameTaken: return "profile_name_taken";
    case kProfileWriteFailed: return "profile_save_failed";
    default: return nullptr;
    }
}

bool IsSafeProfileName(std::string_view name) {
    return IsSafeFileName(name) && name.front() != '.' && name.front() != ' ' && name.front() != '\t' &&
           name.back() != ' ' && name.back() != '\t';
}

int LoadProfilePayload(const ProfileSet& set, int k, std::vector<uint8_t>& payload, KeyTableModel* keyModel) {
    const ProfileIndex index(set.kind, ProfileIndex::Use::Read);
    if (keyModel) *keyModel = ProfileKeyModel(index.Values(), set, k);
    return LoadNamedPayload(set, ProfileName(index.Values(), set, k), payload);
}

// The blob of the profile of that name, in file: kProfileOk; for a name that cannot be a file
// name (or without a data folder) file shows the folder, the name and the extension, for a
// message only.
int NamedBlobFile(const ProfileSet& set, const std::string& name, std::string& file) {
    const std::string path = ProfileBlobPath(set, name);
    file = path.empty() ? DeviceFolder(set.kind) + name + set.extension : path;
    if (!path.empty()) return kProfileOk;
    return IsSafeFileName(name) ? kProfileWriteFailed : kProfileNameUnsafe;
}

std::string SelectedName(const IniFile& index, const ProfileSet& set) {
    return ProfileName(index, set, SelectedProfile(index, set));
}

int SelectedBlobFile(const ProfileSet& set, std::string& file) {
    return NamedBlobFile(set, SelectedName(ProfileIndex(set.kind, ProfileIndex::Use::Read).Values(), set), file);
}

// A blob that is not one goes out of the way before a save of the profile writes over it.
void KeepDamagedBlobAside(const std::string& path) {
    if (const std::string aside = KeepDamagedFileAside(ResolveFileIgnoringCase(path)); !aside.empty())
        NoteKeptAside(false, aside);
}

int SaveNamedPayload(const ProfileSet& set, const std::string& name, const uint8_t* payload, size_t size,
                     std::string* file) {
    std::string path;
    const int target = NamedBlobFile(set, name, path);
    if (file) *file = path;
    if (target != kProfileOk) {
        LogDebug("文件打开失败");
        return target;
    }
    std::vector<uint8_t> bytes(set.payloadBytes, 0);
    if (payload) std::memcpy(bytes.data(), payload, std::min(size, bytes.size()));
    if (ReadProfileBlob(path, nullptr, 0) == kBlobDamaged) KeepDamagedBlobAside(path);
    return WriteProfileBlob(path, bytes.data(), bytes.size(), set.kindCode) ? kProfileOk : kProfileWriteFailed;
}

int SaveProfilePayload(const ProfileSet& set, const uint8_t* payload, size_t size, std::string* file) {
    const ProfileIndex index(set.kind);
    if (!index.Held()) return kProfileWriteFailed;
    return SaveNamedPayload(set, SelectedName(index.Values(), set), payload, size, file);
}

int LoadNamedPayload(const ProfileSet& set, const std::string& name, std::vector<uint8_t>& payload) {
    payload.assign(set.payloadBytes, 0);
    const int result = ReadProfileBlob(ProfileBlobPath(set, name), payload.data(), payload.size());
    if (result == kBlobMissing) LogDebug("配置文件丢失");
    if (result == kBlobDamaged) LogDebug("配置文件格式错误");
    return result;
}

ProfileOutcome SelectProfileFiles(ProfileIndex& index, const ProfileSet& set, int k, bool storeSelection) {
    ProfileOutcome outcome;
    outcome.select = k;
    const IniFile& values = index.Values();
    outcome.name = ProfileName(values, set, k);
    outcome.names = ProfileNames(values, set);
    outcome.link = ProfileLinkOf(values, set, k);
    outcome.keyModel = ProfileKeyModel(values, set, k);
    // When the file cannot be changed, what could be read of it is shown all the same.
    if (storeSelection)
        index.Change([&](IniFile& file) { return file.SetString(set.selectSection, "select", std::to_string(k)); });
    outcome.result = LoadNamedPayload(set, outcome.name, outcome.payload);
    return outcome;
}

ProfileOutcome SelectProfileFiles(const ProfileSet& set, int k, bool storeSelection) {
    ProfileIndex index(set.kind, storeSelection ? ProfileIndex::Use::Write : ProfileIndex::Use::Read);
    return SelectProfileFiles(index, set, k, storeSelection);
}

ProfileOutcome PrepareProfileSet(const ProfileSet& set, const std::string& installFolder, bool singleColourKeyboard) {
    ProfileIndex index(set.kind);
    if (!index.Held()) return WriteFailed(index.Path());
    ProfileOutcome outcome;
    outcome.names = ProfileNames(index.Values(), set);
    outcome.remembered = SelectedProfile(index.Values(), set);
    // The link of the entry the list shows as selected.
    const auto shown = [&] {
        const int last = std::max(0, static_cast<int>(outcome.names.size()) - 1);
        outcome.link = ProfileLinkOf(index.Values(), set, std::clamp(outcome.remembered, 0, last));
    };
    if (!outcome.names.empty()) {
        shown();
        if (IsMouseDeviceSet(set)) {
            const int selected = outcome.remembered;
            outcome.select = selected < static_cast<int>(outcome.names.size()) ? selected : 0;
        }
        return outcome;
    }
    if (!DefaultBlobName(set, singleColourKeyboard)) return outcome;  // stays empty

    std::vector<uint8_t> payload;
    const int read = ReadDefault(set, installFolder, singleColourKeyboard, payload);
    if (read != kBlobRead) return Failed(read);
    const std::string path = ProfileBlobPath(set, kFirstProfileName);
    // A blob whose index was lost is still the user's profile: take it over as it is.
    std::vector<uint8_t> existing(set.payloadBytes, 0);
    const int existingRead = ReadProfileBlob(path, existing.data(), existing.size());
    if (existingRead == kBlobDamaged) KeepDamagedBlobAside(path);
    const bool keepExisting = existingRead == kBlobRead;
    if (!keepExisting && !WriteProfileBlob(path, payload.data(), payload.size(), set.kindCode)) {
        return WriteFailed(path);
    }
    outcome.names = {kFirstProfileName};
    outcome.name = kFirstProfileName;
    // The key table's model goes with it: a keyboard of another model takes its own default
    // instead when it arrives. A blob taken over keeps a model that is not known.
    const KeyTableModel keyModel = keepExisting ? KeyTableModel{} : DefaultKeyModel(set, singleColourKeyboard);
    const bool stored = index.Change([&](IniFile& file) {
        if (set.keyModelSection) SetProfileKeyModel(file, set, 0, keyModel);
        return file.SetInt(set.countSection, "count", 1) && file.SetString(set.linkSection, "0", "0") &&
               file.SetString(set.nameSection, "0", kFirstProfileName) && file.SetInt(set.selectSection, "select", 0);
    });
    if (stored) outcome.remembered = 0;
    shown();
    if (!stored) {
        outcome.result = kProfileWriteFailed;
        outcome.messageKey = ProfileMessageKey(outcome.result);
        outcome.file = index.Path();
    }
    if (IsMouseDeviceSet(set)) outcome.select = 0;
    return outcome;
}

std::vector<PreparedSet> PrepareProfileSetsAtStart(const std::string& installFolder, bool singleColourKeyboard) {
    std::vector<PreparedSet> prepared;
    bool keyboardStopped = false;
    for (const ProfileSet* set :
         {&kKeyboardDeviceSet, &kKeyboardLightSet, &kKeyboardKeysSet, &kMouseDeviceSet, &kMousepadLightSet}) {
        const bool keyboard = set->kind == DeviceKind::Keyboard;
        if (keyboard && keyboardStopped) continue;
        ProfileOutcome outcome = PrepareProfileSet(*set, installFolder, singleColourKeyboard);
        if (keyboard && (outcome.result == kProfileDefaultMissing || outcome.result == kProfileDefaultDamaged)) {
            keyboardStopped = true;
        }
        prepared.push_back({set, std::move(outcome)});
    }
    return prepared;
}

namespace {

// The start of an operation on the list of a set: its kind's index taken and read once, and
// the names in it. refused is the outcome to hand back when the operation cannot go on: the
// index kept by another process, or (when one is given) entry no profile of the list.
struct ListOperation {
    explicit ListOperation(const ProfileSet& set, std::optional<int> entry = std::nullopt) : index(set.kind) {
        if (!index.Held()) {
            refused = WriteFailed(index.Path());
            return;
        }
        names = ProfileNames(index.Values(), set);
        n = static_cast<int>(names.size());
        if (entry && (*entry < 0 || *entry >= n)) refused = Failed(kProfileNoEntry, names);
    }
    ProfileIndex index;
    std::vector<std::string> names;
    int n = 0;
    std::optional<ProfileOutcome> refused;
};

}  // namespace

ProfileOutcome CreateProfile(const ProfileSet& set, const std::string& installFolder, bool singleColourKeyboard) {
    ListOperation op(set);
    if (op.refused) return std::move(*op.refused);
    std::vector<std::string>& names = op.names;
    const int n = op.n;
    if (n >= kMaxProfileCount) return Failed(kProfileListFull, std::move(names));
    std::string name;
    for (int m = n + 1;; ++m) {
        name = "profile" + std::to_string(m);
        if (!NameTaken(names, name)) break;
    }

    std::vector<uint8_t> payload;
    const int read = ReadDefault(set, installFolder, singleColourKeyboard, payload);
    const std::string path = ProfileBlobPath(set, name);
    // The new name is no entry's, so a file of that name is a leftover: the default replaces
    // it, or it goes.
    if (read == kBlobRead) {
        if (!WriteProfileBlob(path, payload.data(), payload.size(), set.kindCode)) {
            return WriteFailed(path, std::move(names));
        }
    } else {
        RemoveFile(ResolveFileIgnoringCase(path));
    }
    if (IsMouseDeviceSet(set)) ButtonNameFile(name).Remove();
    const KeyTableModel keyModel = read == kBlobRead ? DefaultKeyModel(set, singleColourKeyboard) : KeyTableModel{};
    if (!AppendEntry(op.index, set, n, name, true, keyModel)) {
        if (read == kBlobRead) RemoveFile(path);
        return WriteFailed(op.index.Path(), std::move(names));
    }
    names.push_back(name);

    ProfileOutcome outcome = Failed(read, std::move(names));
    outcome.name = name;
    if (read == kBlobRead) outcome.select = n;
    return outcome;
}

ProfileOutcome RenameProfile(const ProfileSet& set, int k, std::string_view newName) {
    ListOperation op(set, k);
    if (op.refused) return std::move(*op.refused);
    std::vector<std::string>& names = op.names;
    while (!newName.empty() && (newName.front() == ' ' || newName.front() == '\t')) newName.remove_prefix(1);
    while (!newName.empty() && (newName.back() == ' ' || newName.back() == '\t')) newName.remove_suffix(1);
    if (newName.empty()) return Failed(kProfileNameEmpty, names);
    if (!IsSafeProfileName(newName)) return Failed(kProfileNameUnsafe, names);
    if (NameTaken(names, newName, k)) return Failed(kProfileNameTaken, names);

    const std::string oldName = names[static_cast<size_t>(k)];
    const std::string name(newName);
    ProfileOutcome outcome;
    outcome.name = name;
    outcome.previous = oldName;
    if (oldName == name) {
        outcome.names = std::move(names);
        return outcome;
    }
    // Only the case changes: the blob is found under either spelling, so it stays untouched.
    const bool sameFile = ascii::SameName(oldName, name);
    const std::string oldPath = sameFile ? std::string() : ProfileBlobPath(set, oldName);
    const std::string newPath = sameFile ? std::string() : ProfileBlobPath(set, name);
    const bool moveBlob = IsRegularFile(oldPath);
    if (moveBlob && !CopyBlobFile(oldPath, newPath)) return WriteFailed(newPath, names);
    if (!op.index.Change([&](IniFile& index) { return index.SetString(set.nameSection, std::to_string(k), name); })) {
        if (moveBlob) RemoveFile(newPath);
        return WriteFailed(op.index.Path(), names);
    }
    names[static_cast<size_t>(k)] = name;
    if (moveBlob) {
        // Entries sharing one name (made by older versions) share its blob: keep it for them.
        if (!NameTaken(names, oldName)) RemoveFile(oldPath);
    } else if (!sameFile) {
        RemoveFile(newPath);  // a leftover of no entry must not pass for this profile's data
    }
    outcome.names = std::move(names);
    return outcome;
}

ProfileOutcome CopyProfile(const ProfileSet& set, int k) {
    ListOperation op(set, k);
    if (op.refused) return std::move(*op.refused);
    std::vector<std::string>& names = op.names;
    const int n = op.n;
    if (n >= kMaxProfileCount) return Failed(kProfileListFull, names);
    const std::string source = names[static_cast<size_t>(k)];
    const std::string base = source + "_copy";
    std::string name = base;
    for (int i = 2; NameTaken(names, name); ++i) name = base + std::to_string(i);
    if (!IsSafeProfileName(name) || ProfileBlobPath(set, source).empty()) {
        return Failed(kProfileNameUnsafe, names);
    }

    const std::string from = ProfileBlobPath(set, source);
    const std::string to = ProfileBlobPath(set, name);
    const bool copyBlob = IsRegularFile(from);
    if (copyBlob && !CopyBlobFile(from, to)) return WriteFailed(to, names);
    if (!copyBlob) RemoveFile(ResolveFileIgnoringCase(to));  // a leftover, no entry's blob
    if (!AppendEntry(op.index, set, n, name, false, ProfileKeyModel(op.index.Values(), set, k))) {
        if (copyBlob) RemoveFile(to);
        return WriteFailed(op.index.Path(), names);
    }
    names.push_back(name);
    ProfileOutcome outcome;
    outcome.names = std::move(names);
    outcome.name = name;
    return outcome;
}

ProfileOutcome DeleteProfile(const ProfileSet& set, int k) {
    ListOperation op(set);
    if (op.refused) return std::move(*op.refused);
    std::vector<std::string>& names = op.names;
    const int n = op.n;
    if (n <= 1) return Failed(kProfileLastOne, names);
    if (k < 0 || k >= n) return Failed(kProfileNoEntry, names);
    const std::string name = names[static_cast<size_t>(k)];
    // The index first: a crash after it leaves an unlisted file, never a listed profile
    // without its blob.
    const bool stored = op.index.Change([&](IniFile& index) {
        return RemoveProfileFromIndex(index, set, k) && index.SetInt(set.selectSection, "select", n - 2);
    });
    if (!stored) return WriteFailed(op.index.Path(), names);
    names.erase(names.begin() + k);
    if (!NameTaken(names, name)) {
        RemoveFile(ProfileBlobPath(set, name));
        if (IsMouseDeviceSet(set)) ButtonNameFile(name).Remove();
    }
    ProfileOutcome outcome;
    outcome.names = std::move(names);
    outcome.name = name;
    outcome.select = n - 2;
    return outcome;
}

ProfileOutcome RestoreDevarDefaultFiles(const std::string& installFolder, int listSelected, uint8_t lightPointerSpeed,
                                        uint8_t lightWheelLines) {
    const ProfileSet& set = kMouseDeviceSet;
    ListOperation op(set, listSelected);
    if (op.refused) return std::move(*op.refused);
    std::vector<std::string>& names = op.names;
    std::vector<uint8_t> payload;
    const int read = ReadDefault(set, installFolder, false, payload);
    if (read != kBlobRead) return Failed(read, names);

    uint8_t* record = payload.data() + kKeyTableBytes;
    record[kDevarPointerSpeed] = lightPointerSpeed;
    record[kDevarWheelLines] = lightWheelLines;
    ProfileOutcome outcome;
    std::string lightFile;
    // The mouse light set is in the same index: its selected profile is the one read.
    const int light = SaveNamedPayload(kMouseLightSet, SelectedName(op.index.Values(), kMouseLightSet), record,
                                       kSettingsRecordBytes, &lightFile);
    record[kDevarPointerSpeed] = kRestoredPointerSpeed;
    record[kDevarWheelLines] = kRestoredWheelLines;
    const std::string& name = names[static_cast<size_t>(listSelected)];
    outcome.result = SaveNamedPayload(set, name, payload.data(), payload.size(), &outcome.file);
    if (outcome.result == kProfileOk) {
        outcome.result = light;
        outcome.file = lightFile;
    }

    ButtonNameFile side(name);
    bool written = side.SetMouseSpeed(kRestoredMouseSpeedSlider) && side.SetUsbRate(kRestoredUsbRate);
    if (kRestoresDoubleClick) written = side.SetDoubleClick(kRestoredDoubleClickSlider) && written;
    for (int button = kFirstNamedButton; button <= kLastNamedButton; ++button) {
        written = side.SetKeyName(button, kRestoredButtonNames[button - kFirstNamedButton]) && written;
    }
    if (!written && outcome.result == kProfileOk) {
        outcome.result = kProfileWriteFailed;
        outcome.file = side.Where();
    }
    if (outcome.result == kProfileOk) outcome.file.clear();
    outcome.messageKey = ProfileMessageKey(outcome.result);
    outcome.names = std::move(names);
    outcome.name = name;
    outcome.payload = std::move(payload);
    return outcome;
}

}  // namespace tavrix
