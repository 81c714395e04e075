// The keyboard's settings operations on its channel.
#include "settings/keyboard_settings.h"

#include <algorithm>

#include "settings/key_layout.h"

namespace tavrix {
namespace {

void Save(const SettingsHooks& hooks, ProfileClass profileClass) {
    if (hooks.saveProfile) hooks.saveProfile(DeviceKind::Keyboard, profileClass);
}

void RefreshLightPage(const SettingsHooks& hooks) {
    if (hooks.refreshLightPage) hooks.refreshLightPage(DeviceKind::Keyboard);
}

}  // namespace

void ReadKeyboardInFull(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    KeyboardData& d = Keyboard();
    const KeyTable keysBefore = d.keyTableSet[0];
    const bool keysKnownBefore = d.keysKnown;
    const SettingsSlot recordBefore = d.slots[0];
    FullRead read;
    read.Run([&] { return channel.BeginTransfer(); });
    read.Replace(d.deviceInfo, [&](uint8_t* b) { return channel.ReadDeviceInfo(b); });
    // A keyboard that is not answering keeps the key-table size of the last one that did.
    if (read.Silent()) return;
    if (channel.SetDataSize(static_cast<uint32_t>(kKeyEntrySize * d.deviceInfo[kInfoKeyCount])) != kResultOk) {
        if (hooks.showMessage) hooks.showMessage(kKeyCountRefusedMessage);
        return;
    }
    // The channel moves the first 3 × N bytes; the rest of each buffer stays as it was.
    read.Replace(d.defaultKeyTable, [&](uint8_t* b) { return channel.ReadDefaultKeyTable(b); });
    if (read.Replace(d.keyTableSet[0], [&](uint8_t* b) { return channel.ReadKeyTable(b, 0); })) {
        // Keys the keyboard holds other than the program's are its own, made for its model.
        if (!keysKnownBefore || d.keyTableSet[0] != keysBefore)
            SetKeyTableModel(d, KeyTableModel{d.attachedProduct.load(), false});
        d.keysKnown = true;
    }
    // Slot 0 holds the loaded profile's record; without one, the keyboard's own.
    if (!d.recordKnown && read.Read([&] { return ReadRecordIntoSlot0(channel, d.slots[0]); })) d.recordKnown = true;
    std::copy_n(d.slots[0].begin(), kLightRecordSize, d.current.begin());
    d.current[0] = 0;
    read.Run([&] { return channel.EndTransfer(); });
    RebuildKeyPositionMap(d);
    // Only what the keyboard changed is saved: after an arrival it holds the device profile
    // just applied, and the key profile shown beside it keeps its own table.
    if (d.keyTableSet[0] != keysBefore || d.slots[0] != recordBefore) {
        Save(hooks, ProfileClass::Keys);
        Save(hooks, ProfileClass::Device);
    }
    RefreshLightPage(hooks);
}

void ReloadKeyboardSettings(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    if (ReloadRecord(channel, Keyboard())) Save(hooks, ProfileClass::Device);
    RefreshLightPage(hooks);
}

int SendKeyboardRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks&) {
    KeyboardData& d = Keyboard();
    const int result = WriteRecord(channel, d.current);
    d.lightDirty = false;  // whatever the result
    return result;
}

}  // namespace tavrix
