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
#include "profiles/profile_files.h"
#include "profiles/profile_set.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// Keyboard light data the profiles keep beside the keyboard record; the light pages use them.
using SyncLightBytes = std::array<uint8_t, kSyncLightBytes>;
using CustomKeyColours = std::array<uint8_t, kCustomKeyColourBytes>;
SyncLightBytes& KeyboardSyncLight();
CustomKeyColours& KeyboardKeyColours();

// The set's payload composed from the device data (the stored record brought up to date
// first), and a payload taken back. Taking a mouse device payload keeps the program's
// pointer speed and wheel lines; a mouse light payload brings them.
std::vector<uint8_t> ComposeProfilePayload(const ProfileSet& set);
void TakeProfilePayload(const ProfileSet& set, const uint8_t* payload, size_t size);

// Blob k of the set into the device data: 0 read, 1 missing, -1 damaged (data unchanged).
int LoadProfile(const ProfileSet& set, int k);
// The device data into the blob of the set's selected profile.
void SaveCurrentProfile(const ProfileSet& set);

// What the page side of the operations works on; owned by the main window.
struct ProfileUi {
    ui::Window* window = nullptr;
    std::array<DeviceChannel*, 3> channels{};  // by DeviceKind
    const SettingsHooks* hooks = nullptr;
    std::string installFolder;
    // Runs work on the UI thread later (what a device arrival leaves for the pages).
    std::function<void(std::function<void()>)> post;
    int renaming = -1;                // entry of config_list under the in-place edit
    std::atomic<bool> quiet{false};   // list selections made by the program itself
    // The entry each set's list shows as selected (-1 none), by position in kProfileSets;
    // an arrival reads it on its monitor thread to leave an applied profile alone.
    std::array<std::atomic<int>, std::size(kProfileSets)> shown;

    ProfileUi() {
        for (auto& s : shown) s = -1;
    }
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
// The entry selected in the set's list is stored, loaded and applied to its device and page.
void SelectProfile(ProfileUi& ui, const ProfileSet& set);
// On the monitor thread, under the channel's lock, connected set: the remembered device
// profile (mousepad: light profile) is read and written to the device; the device data,
// the list and the pages take it on the UI thread (through ui.post). A profile the list
// already shows is not applied again; the keyboard's is still loaded into the device data.
void SelectOnArrival(ProfileUi& ui, DeviceKind kind);

// The mouse device list's commands.
void CreateDevarProfile(ProfileUi& ui);
void StartRenameDevarProfile(ProfileUi& ui);
void FinishRenameDevarProfile(ProfileUi& ui);
void CopyDevarProfile(ProfileUi& ui);
void DeleteDevarProfile(ProfileUi& ui);
void RestoreDevarDefaults(ProfileUi& ui);

// Runs what a notification of the profile controls asks for; false when it is for none.
bool RouteProfileNotification(ProfileUi& ui, const ui::Notification& n);

}  // namespace tavrix
