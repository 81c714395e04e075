// The profile sets' table lookups, the device folders and the blob paths.
#include "profiles/profile_set.h"

#include <cstring>

#include "platform/paths.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "ui/ui.h"

namespace tavrix {

// Lookups over the constant table kProfileSets and the steps from a set to a path on disk. Callers
// pass references into that table, because ProcessSectionShared tells sets apart by address and
// would take a copy for another set. A blob path by number goes through the index for its name,
// then through the name check, the device folder and the spelling on disk.
const ProfileSet* FindProfileSet(DeviceKind kind, ProfileClass profileClass) {
    for (const ProfileSet& set : kProfileSets) {
        if (set.kind == kind && set.profileClass == profileClass) return &set;
    }
    return nullptr;
}

const ProfileSet* ProfileSetOfList(std::string_view listControl) {
    for (const ProfileSet& set : kProfileSets)
        if (ui::SameName(set.listControl, listControl)) return &set;
    return nullptr;
}

const char* DefaultBlobName(const ProfileSet& set, bool singleColourKeyboard) {
    if (singleColourKeyboard && set.singleColourDefaultBlob) return set.singleColourDefaultBlob;
    return set.defaultBlob;
}

bool ProcessSectionShared(const ProfileSet& set) {
    for (const ProfileSet& other : kProfileSets) {
        // Section names repeat across devices, so the index file has to match too: "PROCESS" also
        // stands in msProfile.ini, where the mouse key set has it to itself.
        if (&other != &set && std::strcmp(other.indexFile, set.indexFile) == 0 &&
            std::strcmp(other.processSection, set.processSection) == 0) {
            return true;
        }
    }
    return false;
}

std::string DeviceFolder(DeviceKind kind) {
    const std::string root = UserDataFolder();
    if (root.empty()) return std::string();
    std::string folder = root;
    if (folder.back() != '/') folder += '/';
    folder += DevicePrefix(kind);
    MakeFolders(folder);
    return folder + '/';
}

std::string ProfileBlobPath(const ProfileSet& set, std::string_view name) {
    std::string fileName(name);
    fileName += set.extension;
    // Both forms are tested, before DeviceFolder creates anything, because the extension changes
    // what is judged: an empty name would become ".led".
    if (!IsSafeFileName(name) || !IsSafeFileName(fileName)) return std::string();
    const std::string folder = DeviceFolder(set.kind);
    if (folder.empty()) return std::string();
    return ResolveFileIgnoringCase(folder + fileName);
}

std::string ProfileBlobPath(const ProfileSet& set, int k) { return ProfileBlobPath(set, ReadProfileName(set, k)); }

}  // namespace tavrix
