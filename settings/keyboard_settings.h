// The keyboard's settings: reading it in full, reloading its record, sending the record.
#pragma once

#include <functional>

#include "device/device_channel.h"
#include "settings/device_data.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// The keyboard's message key for a key count whose tables would exceed 512 bytes.
inline constexpr const char* kKeyCountRefusedMessage = "message_text_11";

// Information block, data size (3 bytes a key), default table and slot 0's table; slot 0
// becomes current; key positions rebuilt; key and device profiles saved. A key count above
// 170 shows the message and stops at once, leaving the transfer open as the keyboard expects.
// The reads run on the keyboard's scheduler when the hooks have one (the data change once
// they are done, on the caller's thread, then `then` runs), else at once; so does the reload.
void ReadKeyboardInFull(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks,
                        std::function<void()> then = {});
// The record at address 0 into slot 0, made current after a change made on the keyboard.
void ReloadKeyboardSettings(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);
// The 21-byte record as a 56-byte write at address 0; clears the light-dirty flag. The
// write's result.
int SendKeyboardRecord(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);

}  // namespace tavrix
