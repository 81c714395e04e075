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

// A failed read, even one that moved some chunks, leaves the destination as it was.
template <class Buffer, class Read>
void ReadReplacing(Buffer& destination, Read read) {
    Buffer buffer = destination;
    if (read(buffer.data()) == kResultOk) destination = buffer;
}

}  // namespace

void ReadKeyboardInFull(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    KeyboardData& d = Keyboard();
    channel.BeginTransfer();
    ReadReplacing(d.deviceInfo, [&](uint8_t* b) { return channel.ReadDeviceInfo(b); });
    if (channel.SetDataSize(3u * d.deviceInfo[kInfoKeyCount]) != kResultOk) {
        if (hooks.showMessage) hooks.showMessage(kKeyCountRefusedMessage);
        return;
    }
    // The channel moves the first 3 × N bytes; the rest of each buffer stays as it was.
    ReadReplacing(d.defaultKeyTable, [&](uint8_t* b) { return channel.ReadDefaultKeyTable(b); });
    ReadReplacing(d.keyTableSet[0], [&](uint8_t* b) { return channel.ReadKeyTable(b, 0); });
    // Slot 0 holds the loaded profile's record; without one, the keyboard's own.
    if (!d.recordKnown && ReadRecordIntoSlot0(channel, d.slots[0])) d.recordKnown = true;
    std::copy_n(d.slots[0].begin(), kLightRecordSize, d.current.begin());
    d.current[0] = 0;
    channel.EndTransfer();
    RebuildKeyPositionMap(d);
    Save(hooks, ProfileClass::Keys);
    Save(hooks, ProfileClass::Device);
    RefreshLightPage(hooks);
}

void ReloadKeyboardSettings(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    ReloadRecord(channel, Keyboard());
    Save(hooks, ProfileClass::Device);
    RefreshLightPage(hooks);
}

void SendKeyboardRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks&) {
    KeyboardData& d = Keyboard();
    std::array<uint8_t, kSettingsTransferSize> buffer{};
    std::copy(d.current.begin(), d.current.end(), buffer.begin());
    channel.WriteSettings(buffer.data(), kSettingsTransferSize, 0);
    d.lightDirty = false;  // whatever the result
}

}  // namespace tavrix
