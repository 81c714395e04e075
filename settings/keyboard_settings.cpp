// The keyboard's settings operations on its channel.
#include "settings/keyboard_settings.h"

#include <algorithm>
#include <memory>
#include <utility>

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

void ReadKeyboardInFull(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks, std::function<void()> then) {
    // The reads run on the keyboard's scheduler into copies of what they replace; the copies
    // that came whole go into the device data afterwards, on this thread.
    const KeyboardData& d = Keyboard();
    struct Found {
        DeviceInfoBlock info;
        KeyTable defaults, keys;
        SettingsSlot record;
        bool infoRead = false, stopped = false, sizeRefused = false;
        bool defaultsRead = false, keysRead = false, recordRead = false;
    };
    auto found = std::make_shared<Found>();
    found->info = d.deviceInfo;
    found->defaults = d.defaultKeyTable;
    found->keys = d.keyTableSet[0];
    found->record = d.slots[0];
    // Slot 0 holds the loaded profile's record; without one, the keyboard's own.
    const bool wantRecord = !d.recordKnown;
    RunDeviceWork(
        &hooks, DeviceKind::Keyboard, &channel,
        [found, wantRecord](DeviceChannel& c) {
            FullRead read;
            read.Run([&] { return c.BeginTransfer(); });
            found->infoRead = read.Replace(found->info, [&](uint8_t* b) { return c.ReadDeviceInfo(b); });
            // A keyboard that is not answering keeps the key-table size of the last one that did.
            if (read.Silent()) {
                found->stopped = true;
                return kResultNoReply;
            }
            if (c.SetDataSize(static_cast<uint32_t>(kKeyEntrySize * found->info[kInfoKeyCount])) != kResultOk) {
                found->stopped = found->sizeRefused = true;
                return kResultOk;
            }
            // The channel moves the first 3 × N bytes; the rest of each buffer stays as it was.
            found->defaultsRead = read.Replace(found->defaults, [&](uint8_t* b) { return c.ReadDefaultKeyTable(b); });
            found->keysRead = read.Replace(found->keys, [&](uint8_t* b) { return c.ReadKeyTable(b, 0); });
            if (wantRecord) found->recordRead = read.Read([&] { return ReadRecordIntoSlot0(c, found->record); });
            read.Run([&] { return c.EndTransfer(); });
            return kResultOk;
        },
        [found, &hooks, then = std::move(then)](int) {
            KeyboardData& data = Keyboard();
            if (found->infoRead) data.deviceInfo = found->info;
            if (found->sizeRefused && hooks.showMessage) hooks.showMessage(kKeyCountRefusedMessage);
            if (found->stopped) return;
            const KeyTable keysBefore = data.keyTableSet[0];
            const SettingsSlot recordBefore = data.slots[0];
            if (found->defaultsRead) data.defaultKeyTable = found->defaults;
            if (found->keysRead) {
                // Keys the keyboard holds other than the program's are its own, made for its model.
                if (!data.keysKnown || found->keys != keysBefore)
                    SetKeyTableModel(data, KeyTableModel{data.attachedProduct.load(), false});
                data.keyTableSet[0] = found->keys;
                data.keysKnown = true;
            }
            // A profile loaded meanwhile keeps its record.
            if (found->recordRead && !data.recordKnown) {
                std::copy_n(found->record.begin(), kFrameDataSize, data.slots[0].begin());
                data.recordKnown = true;
            }
            std::copy_n(data.slots[0].begin(), kLightRecordSize, data.current.begin());
            data.current[0] = 0;
            RebuildKeyPositionMap(data);
            // Only what the keyboard changed is saved: after an arrival it holds the device
            // profile just applied, and the key profile shown beside it keeps its own table.
            if (data.keyTableSet[0] != keysBefore || data.slots[0] != recordBefore) {
                Save(hooks, ProfileClass::Keys);
                Save(hooks, ProfileClass::Device);
            }
            RefreshLightPage(hooks);
            if (then) then();
        });
}

void ReloadKeyboardSettings(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    auto reload = std::make_shared<RecordReload>();
    RunDeviceWork(
        &hooks, DeviceKind::Keyboard, &channel,
        [reload](DeviceChannel& c) {
            *reload = ReadReload(c);
            return kResultOk;
        },
        [reload, &hooks](int) {
            if (ApplyReload(*reload, Keyboard())) Save(hooks, ProfileClass::Device);
            RefreshLightPage(hooks);
        });
}

int SendKeyboardRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks&) {
    KeyboardData& d = Keyboard();
    const int result = WriteRecord(channel, d.current);
    d.lightDirty = false;  // whatever the result
    return result;
}

}  // namespace tavrix
