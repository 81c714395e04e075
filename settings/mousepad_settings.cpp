// The mousepad's settings operations on its channel.
#include "settings/mousepad_settings.h"

#include <algorithm>

namespace tavrix {
namespace {

void RefreshLightPage(const SettingsHooks& hooks) {
    if (hooks.refreshLightPage) hooks.refreshLightPage(DeviceKind::Mousepad);
}

// Bytes 0..55 of slot `slot` from its address; a failed read leaves the slot as it was.
void ReadSlot(DeviceChannel& channel, MousepadData& d, size_t slot) {
    std::array<uint8_t, kSettingsTransferSize> buffer{};
    const auto address = static_cast<uint16_t>(slot * kSettingsSlotSize);
    if (channel.ReadSettings(buffer.data(), kSettingsTransferSize, address) == kResultOk)
        std::copy(buffer.begin(), buffer.end(), d.slots[slot].begin());
}

void MakeCurrent(MousepadData& d, uint8_t slot) {
    std::copy_n(d.slots[slot].begin(), kLightRecordSize, d.current.begin());
    d.current[0] = slot;
}

// The program's own slot, kept when the mousepad names none of the five.
uint8_t CurrentSlot(const MousepadData& d) {
    return d.current[0] < kSettingsSlotCount ? d.current[0] : 0;
}

}  // namespace

void ReadMousepadInFull(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    MousepadData& d = Mousepad();
    channel.BeginTransfer();
    DeviceInfoBlock info = d.deviceInfo;
    if (channel.ReadDeviceInfo(info.data()) == kResultOk) d.deviceInfo = info;
    for (size_t slot = 0; slot < kSettingsSlotCount; ++slot) ReadSlot(channel, d, slot);
    uint8_t active = 0;
    const bool known = channel.ReadSettings(&active, 1, 0) == kResultOk && active < kSettingsSlotCount;
    MakeCurrent(d, known ? active : CurrentSlot(d));
    if (known) d.recordKnown = true;
    channel.EndTransfer();
    if (hooks.saveProfile) hooks.saveProfile(DeviceKind::Mousepad, ProfileClass::Light);
    RefreshLightPage(hooks);
}

void SelectMousepadSlot(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks, int slot) {
    if (slot < 0 || slot >= static_cast<int>(kSettingsSlotCount)) return;
    MousepadData& d = Mousepad();
    const auto target = static_cast<uint8_t>(slot);
    uint8_t active = 0;
    if (channel.ReadSettings(&active, 1, 0) != kResultOk || active == target) return;
    // The record being edited belongs to the slot the mousepad had; a slot number beyond
    // the five is taken as the program's own slot.
    const uint8_t previous = active < kSettingsSlotCount ? active : CurrentSlot(d);
    std::copy(d.current.begin(), d.current.end(), d.slots[previous].begin());
    channel.WriteSettings(&target, 1, 0);
    ReadSlot(channel, d, target);
    MakeCurrent(d, target);
    RefreshLightPage(hooks);
}

void SendMousepadRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks&) {
    MousepadData& d = Mousepad();
    std::array<uint8_t, kSettingsTransferSize> buffer{};
    std::copy(d.current.begin(), d.current.end(), buffer.begin());
    channel.WriteSettings(buffer.data(), kSettingsTransferSize, 0);
    d.lightDirty = false;  // whatever the result
}

}  // namespace tavrix
