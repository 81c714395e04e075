// Profile operations that join the profile files, the device data, the devices and the pages.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "device/device_channel.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_files.h"
#include "profiles/profile_set.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// The set's payload composed from the device data (the stored record brought up to date
// first), and a payload taken back. Taking a mouse device payload gives the program the
// desktop's pointer speed and wheel lines; a mouse light payload brings its own.
std::vector<uint8_t> ComposeProfilePayload(const ProfileSet& set);
// desktopPointer false keeps the program's pointer values (restoring the defaults).
void TakeProfilePayload(const ProfileSet& set, const uint8_t* payload, size_t size, bool desktopPointer = true);

// A profile's payload written to its device as a selection or an arrival sends it: the mouse
// gets the first 41 bytes of its record, then its key table; the keyboard its key table
// (sized by its information block) and its light record as one 56-byte write; the mousepad
// its light record. A set sends only the parts it holds, and nothing more once the device has
// not answered. The result of the record write (of the key-table write for the key sets).
int WriteProfileToDevice(DeviceChannel& channel, const ProfileSet& set, const std::vector<uint8_t>& payload);

// The profile whose data the device data hold for a set: the one applied last, by a user's
// selection, a device's arrival or a linked program. Every save of the set writes into its
// blob and nowhere else, so a linked profile never spills into the user's own. Empty while
// this process has applied none of the set: saves then go to the set's selected profile.
// `linked`: applied for the program in front, without being stored as the user's choice.
// Any thread.
struct AppliedProfile {
    std::string name;
    bool linked = false;
    unsigned generation = 0;  // counts the set's applications; SetAppliedProfile sets it
};
AppliedProfile AppliedProfileOf(const ProfileSet& set);
void SetAppliedProfile(const ProfileSet& set, AppliedProfile applied);
// None applied, as at start-up.
void ForgetAppliedProfiles();
// The name a save of the set writes to: the applied profile, else the selected one. When the
// applied profile is no entry of the index any more (changed outside the program), the
// selected one if the applied was the user's choice; empty for a linked program's, which is
// then saved nowhere rather than into another profile.
std::string ProfileSaveTarget(const ProfileSet& set);
// The ButtonNameFile of the mouse device profile a save writes to.
ButtonNameFile AppliedSideFile();

// Blob k of the set into the device data: 0 read, 1 missing, -1 damaged (data unchanged).
int LoadProfile(const ProfileSet& set, int k);
// The device data into the blob of the set's profile (ProfileSaveTarget). Parts the device data do not
// know yet (never loaded from a profile nor read from the device) keep the bytes the blob
// has; when it has none to give (missing or damaged), nothing is written: a file changes only
// through data that came from the device or from the user. A keyboard key table saved takes
// along, in the index, the model it was made for. 1 written, 0 not written as there is
// nothing to write yet (no failure; also when the applied profile is no entry any more), or
// the write failed: kProfileWriteFailed, or kProfileNameUnsafe when the name cannot be a file
// name. *file (when given) names the blob written or not written; empty on 0.
int SaveCurrentProfile(const ProfileSet& set, std::string* file = nullptr);

// What the page side of the operations works on; owned by the main window.
struct ProfileUi {
    ui::Window* window = nullptr;
    std::array<DeviceChannel*, 3> channels{};  // by DeviceKind
    const SettingsHooks* hooks = nullptr;
    std::string installFolder;
    // Runs work on the UI thread later (what a device arrival leaves for the pages).
    std::function<void(std::function<void()>)> post;
    int renaming = -1;               // entry of config_list under the in-place edit
    std::atomic<bool> quiet{false};  // list selections made by the program itself
    // The entry of each set (by position in kProfileSets) whose data the device data and the
    // device have taken, -1 none. An entry a list only shows counts for nothing: a user's pick
    // of it applies it. UI thread only.
    std::array<int, std::size(kProfileSets)> applied;
    // An arrival's profile is on its way to the UI thread (by DeviceKind): until it lands
    // there, the device's full read must not save what it finds into the profile files.
    std::array<std::atomic<bool>, 3> arrivalPending{};

    ProfileUi() { applied.fill(-1); }
};

// The prefix of a set's controls ("ms_device", "kb_deng", ...), the control showing its
// selected name, and the link display of profile k: the program's file name in the link
// edit, the check box set and the link row shown when the link flag is not 0; the check
// box cleared otherwise.
const char* ProfileControlPrefix(const ProfileSet& set);
std::string ProfileNameEdit(const ProfileSet& set);
void ShowProfileLink(ui::Window& window, const ProfileSet& set, const ProfileLink& link);

// Start-up: the sets in their order, each list filled; the keyboard and mousepad lists show
// their remembered entry without applying it (their device selects it on arrival), the
// mouse device profile is selected and applied.
void PrepareProfileSets(ProfileUi& ui);
// The entry selected in the set's list is stored as selected (unless storeSelection is false),
// loaded and applied to its device and page.
// A keyboard key table made for another model than the attached keyboard's is never sent:
// an untouched default gives way to the keyboard's own default (in the blob too), a table
// the user made stays in its file while the keyboard keeps, and the device data take, its
// own keys. The arrival below does the same.
void SelectProfile(ProfileUi& ui, const ProfileSet& set, bool storeSelection = true);
// On the monitor thread, under the channel's lock, connected set: the remembered device
// profile (mousepad: light profile), or the one applied for the linked program in front, is
// read and written to the device, which has just appeared and holds none of it; the device
// data, the list and the pages take it on the UI thread (through ui.post).
void SelectOnArrival(ProfileUi& ui, DeviceKind kind);
// A user's pick of entry k in the set's list: applied unless it is the entry applied already
// (a pick that changes the selection arrives as the list's selection instead).
void PickProfile(ProfileUi& ui, const ProfileSet& set, int k);

// The set's list filled again from the index, its selection kept without applying anything:
// profiles came in from outside the window.
void RefillProfileList(ProfileUi& ui, const ProfileSet& set);
// The same with the names read already.
void RefillProfileList(ProfileUi& ui, const ProfileSet& set, const std::vector<std::string>& names);

// Entries in the set's list; -1 without a window or list.
int ProfileEntryCount(const ProfileUi& ui, const ProfileSet& set);
// Selects entry k of the set's list (0 <= k < entries) and applies it unless it is the entry
// selected already: the selection the profile watchers make. The stored selection stays the
// user's.
void SelectProfileEntry(ProfileUi& ui, const ProfileSet& set, int k);

// The mouse device list's commands (the panel's placements are app/profile_panel.h's).
void CreateDevarProfile(ProfileUi& ui);
// Entry ui.renaming takes the text of the in-place edit, which is hidden.
void FinishRenameDevarProfile(ProfileUi& ui);
void CopyDevarProfile(ProfileUi& ui);
void DeleteDevarProfile(ProfileUi& ui);
void RestoreDevarDefaults(ProfileUi& ui);

}  // namespace tavrix
