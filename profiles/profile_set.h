// The seven profile sets: where each keeps its index keys and blobs, and what a blob holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/device_ids.h"
// Device profiles hold key table and light data, light profiles the light data only, key
// profiles the key table only; one definition shared with the settings hooks.
#include "settings/profile_class.h"
#include "settings/device_data.h"

namespace tavrix {

struct ProfileSet {
    DeviceKind kind;
    ProfileClass profileClass;
    const char* indexFile;                // in the DeviceFolder of the kind
    const char* countSection;             // key "count"
    const char* nameSection;              // keys "0" ... "n-1"
    const char* selectSection;            // key "select"
    const char* linkSection;              // keys "0" ... "n-1": "1" linked
    const char* processSection;           // keys "0" ... "n-1": the linked program's path
    const char* extension;                // of the blob files
    uint8_t kindCode;                     // written at offset 4 of the blob header
    size_t payloadBytes;                  // after the 16-byte header
    const char* defaultBlob;              // in the installation folder; null when the set has none
    const char* singleColourDefaultBlob;  // the single-colour keyboard's; null when the same
    const char* listControl;
    // Sets holding a keyboard key table: the index section remembering, per profile, which
    // keyboard model its table was made for (KeyTableModel). Null for every other set.
    const char* keyModelSection = nullptr;
};

// Payload sizes and the offsets of the parts inside them. The blobs hold the host's key-table
// buffer and settings records whole.
constexpr size_t kKeyTableBytes = std::tuple_size_v<KeyTable>;
constexpr size_t kSettingsRecordBytes = std::tuple_size_v<SettingsSlot>;
constexpr size_t kSyncLightBytes = 4;                                          // bytes 0-3 of the sync record
constexpr size_t kCustomKeyColourBytes = 5 * 126 * 3;                          // five layers of 126 keys, RGB
constexpr size_t kMouseDevicePayload = kKeyTableBytes + kSettingsRecordBytes;  // 576
constexpr size_t kKeyboardLightPayload = kSettingsRecordBytes + kSyncLightBytes + kCustomKeyColourBytes;  // 1958
constexpr size_t kKeyboardDevicePayload = kKeyTableBytes + kKeyboardLightPayload;                         // 2470

inline constexpr ProfileSet kProfileSets[] = {
    {DeviceKind::Mouse, ProfileClass::Device, "msProfile.ini", "PROFILEDEVICECOUNT", "PROFILEDEVICENAME",
     "PROFILEDEVICESELECT", "PROFILELIKEDEVICEEXE", "DEVICEPROCESS", ".config", 2, kMouseDevicePayload,
     "msdevicedefault.config", nullptr, "config_list"},
    {DeviceKind::Mouse, ProfileClass::Light, "msProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME",
     "PROFILEDENGSELECT", "PROFILELIKEDENGEXE", "DENGPROCESS", ".led", 2, kSettingsRecordBytes, nullptr, nullptr,
     "ms_deng_profile_combo"},
    {DeviceKind::Mouse, ProfileClass::Keys, "msProfile.ini", "PROFILECOUNT", "PROFILENAME", "PROFILESELECT",
     "PROFILELIKEEXE", "PROCESS", ".pro", 2, kKeyTableBytes, nullptr, nullptr, "ms_key_profile_combo"},
    {DeviceKind::Keyboard, ProfileClass::Device, "kbProfile.ini", "PROFILEDEVICECOUNT", "PROFILEDEVICENAME",
     "PROFILEDEVICESELECT", "PROFILELIKEDEVICEEXE", "PROCESS", ".config", 1, kKeyboardDevicePayload,
     "kbdevicedefault.config", "kbdevice15default.config", "kb_device_profile_combo", "PROFILEDEVICEKEYMODEL"},
    {DeviceKind::Keyboard, ProfileClass::Light, "kbProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME",
     "PROFILEDENGSELECT", "PROFILELIKEDENGEXE", "DENGPROCESS", ".led", 1, kKeyboardLightPayload, "kbdengdefault.led",
     "kb15dengdefault.led", "kb_deng_profile_combo"},
    {DeviceKind::Keyboard, ProfileClass::Keys, "kbProfile.ini", "PROFILECOUNT", "PROFILENAME", "PROFILESELECT",
     "PROFILELIKEEXE", "PROCESS", ".pro", 1, kKeyTableBytes, "kbkeydefault.pro", "kbkey15default.pro",
     "kb_key_profile_combo", "PROFILEKEYMODEL"},
    {DeviceKind::Mousepad, ProfileClass::Light, "mpProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME",
     "PROFILEDENGSELECT", "PROFILELIKEDENGEXE", "DENGPROCESS", ".led", 3, kSettingsRecordBytes, "mpdengdefault.Led",
     nullptr, "mp_deng_profile_combo"},
};

inline constexpr const ProfileSet& kMouseDeviceSet = kProfileSets[0];
inline constexpr const ProfileSet& kMouseLightSet = kProfileSets[1];
inline constexpr const ProfileSet& kMouseKeysSet = kProfileSets[2];
inline constexpr const ProfileSet& kKeyboardDeviceSet = kProfileSets[3];
inline constexpr const ProfileSet& kKeyboardLightSet = kProfileSets[4];
inline constexpr const ProfileSet& kKeyboardKeysSet = kProfileSets[5];
inline constexpr const ProfileSet& kMousepadLightSet = kProfileSets[6];

// The set of that kind and class; null for the mousepad's device and key classes.
const ProfileSet* FindProfileSet(DeviceKind kind, ProfileClass profileClass);
// The set whose list control has this name (without regard to case); null when none.
const ProfileSet* ProfileSetOfList(std::string_view listControl);

// The default blob's file name: for the keyboard sets the single-colour keyboard has its
// own. Null when the set has no default.
const char* DefaultBlobName(const ProfileSet& set, bool singleColourKeyboard);

// Whether another set of the same index file keeps its programs in the same process section
// (the keyboard's device and key sets share "PROCESS").
bool ProcessSectionShared(const ProfileSet& set);

// UserDataFolder() + "/ms/", "/kb/" or "/mp/", created if missing on every call. Ends with
// '/' so that a file name can be appended; empty when there is no user data folder.
std::string DeviceFolder(DeviceKind kind);

// DeviceFolder + name + extension, for an existing file the spelling on disk when only the
// case differs. Empty for a name that is not a safe file name (a damaged index must not
// lead a read, write or delete out of the folder) or when there is no folder.
std::string ProfileBlobPath(const ProfileSet& set, std::string_view name);
// The same for profile k, its name read from the index (a missing name reads "0").
std::string ProfileBlobPath(const ProfileSet& set, int k);

}  // namespace tavrix
