// Profile operations that join the profile files, the device data, the devices and the pages.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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
};

// The control showing the selected name of a set.
std::string ProfileNameEdit(const ProfileSet& set);

// Start-up: the sets in their order; each list filled and its remembered entry selected
// without raising a selection; the mouse device profile loaded into the device data.
void PrepareProfileSets(ProfileUi& ui);
// The entry selected in the set's list is stored, loaded and applied to its device and page.
void SelectProfile(ProfileUi& ui, const ProfileSet& set);
// On the monitor thread, under the channel's lock, connected set: the remembered device
// profile (mousepad: light profile) is read and written to the device; the device data,
// the list and the pages take it on the UI thread (through ui.post).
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
