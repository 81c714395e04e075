// The mousepad's settings: reading its five slots, switching slots, sending the record.
#pragma once

#include "device/device_channel.h"
#include "settings/device_data.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// Information block and all five slots; the slot the mousepad reports as active becomes
// current; the light profile is saved. The reads run on the mousepad's scheduler when the
// hooks have one (the data change once they are done, on the caller's thread), else at once.
void ReadMousepadInFull(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);
// Switches the mousepad and the program to slot 0..4 ("itemselect" on mp_deng_combo_profile).
void SelectMousepadSlot(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int slot);
// The 21-byte record as a 56-byte write at address 0; clears the light-dirty flag. The
// write's result.
int SendMousepadRecord(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);

}  // namespace tavrix
