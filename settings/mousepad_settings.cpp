// The mousepad's settings operations on its channel.
#include "settings/mousepad_settings.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tavrix {
namespace {

void RefreshLightPage(const SettingsHooks& hooks) {
    if (hooks.refreshLightPage) hooks.refreshLightPage(DeviceKind::Mousepad);
}

void MakeCurrent(MousepadData& d, uint8_t slot) {
    std::copy_n(d.slots[slot].begin(), kLightRecordSize, d.current.begin());
    d.current[0] = slot;
}

// The program's own slot, kept when the mousepad names none of the five.
uint8_t CurrentSlot(const MousepadData& d) { return d.current[0] < kSlotCount ? d.current[0] : 0; }

}  // namespace

void ReadMousepadInFull(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    // The reads run on the mousepad's scheduler; what came whole goes into the device data
    // afterwards, on this thread.
    struct Found {
        DeviceInfoBlock info;
        std::array<std::array<uint8_t, kFrameDataSize>, kSlotCount> slots{};
        std::array<bool, kSlotCount> fresh{};
        bool infoRead = false, activeKnown = false;
        uint8_t active = 0;
    };
    auto found = std::make_shared<Found>();
    found->info = Mousepad().deviceInfo;
    RunDeviceWork(
        &hooks, DeviceKind::Mousepad, &channel,
        [found](DeviceChannel& c) {
            FullRead read;
            read.Run([&] { return c.BeginTransfer(); });
            found->infoRead = read.Replace(found->info, [&](uint8_t* b) { return c.ReadDeviceInfo(b); });
            for (size_t slot = 0; slot < kSlotCount; ++slot) {
                const auto address = static_cast<uint16_t>(slot * kSettingsSlotSize);
                found->fresh[slot] = read.Read([&] {
                    return c.ReadSettings(found->slots[slot].data(), kFrameDataSize, address);
                });
            }
            found->activeKnown = read.Run([&] { return c.ReadSettings(&found->active, 1, 0); }) &&
                                 found->active < kSlotCount;
            read.Run([&] { return c.EndTransfer(); });
            return kResultOk;
        },
        [found, &hooks](int) {
            MousepadData& d = Mousepad();
            const MousepadLightRecord recordBefore = d.current;
            const SettingsSlot slotBefore = d.slots[0];
            if (found->infoRead) d.deviceInfo = found->info;
            // A failed read leaves its slot as it was.
            for (size_t slot = 0; slot < kSlotCount; ++slot)
                if (found->fresh[slot])
                    std::copy(found->slots[slot].begin(), found->slots[slot].end(), d.slots[slot].begin());
            const uint8_t slot = found->activeKnown ? found->active : CurrentSlot(d);
            // The record being edited is replaced only by one the mousepad has just sent.
            if (found->fresh[slot]) {
                MakeCurrent(d, slot);
                d.recordKnown = true;
            }
            // Only a record the mousepad changed is saved (its profile is slot 0's record with
            // the current one in its first bytes).
            const bool changed = d.current != recordBefore || d.slots[0] != slotBefore;
            if (changed && d.recordKnown && hooks.saveProfile)
                hooks.saveProfile(DeviceKind::Mousepad, ProfileClass::Light);
            RefreshLightPage(hooks);
        });
}

void SelectMousepadSlot(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks, int slot) {
    if (slot < 0 || slot >= static_cast<int>(kSlotCount)) return;
    const auto target = static_cast<uint8_t>(slot);
    // The device's part runs on its scheduler: the slot it has, the switch, the new slot's
    // record. The records change afterwards, on this thread.
    struct Outcome {
        uint8_t active = 0;
        bool named = false;  // the mousepad named its slot, another than the target
        bool switched = false;
        int readResult = kResultNoReply;
        std::array<uint8_t, kFrameDataSize> record{};
    };
    auto outcome = std::make_shared<Outcome>();
    const SettingsHooks* pageHooks = &hooks;
    RunDeviceWork(
        &hooks, DeviceKind::Mousepad, &channel,
        [outcome, target](DeviceChannel& device) {
            int result = device.ReadSettings(&outcome->active, 1, 0);
            if (result != kResultOk || outcome->active == target) return result;
            outcome->named = true;
            // A mousepad that stops answering keeps the program on the slot it had.
            result = device.WriteSettings(&target, 1, 0);
            if (DeviceSilent(result)) return result;
            outcome->switched = true;
            const auto address = static_cast<uint16_t>(target * kSettingsSlotSize);
            outcome->readResult = device.ReadSettings(outcome->record.data(), kFrameDataSize, address);
            return outcome->readResult;
        },
        [outcome, target, pageHooks](int) {
            if (!outcome->named) return;
            MousepadData& d = Mousepad();
            // The record being edited belongs to the slot the mousepad had; a slot number
            // beyond the five is taken as the program's own slot.
            const uint8_t previous = outcome->active < kSlotCount ? outcome->active : CurrentSlot(d);
            std::copy(d.current.begin(), d.current.end(), d.slots[previous].begin());
            if (!outcome->switched) return;
            // A failed read leaves the slot as it was; a silent mousepad changes nothing more.
            if (outcome->readResult == kResultOk)
                std::copy(outcome->record.begin(), outcome->record.end(), d.slots[target].begin());
            if (DeviceSilent(outcome->readResult)) return;
            MakeCurrent(d, target);
            RefreshLightPage(*pageHooks);
        });
}

int SendMousepadRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks&) {
    MousepadData& d = Mousepad();
    const int result = WriteRecord(channel, d.current);
    d.lightDirty = false;  // whatever the result
    return result;
}

}  // namespace tavrix
