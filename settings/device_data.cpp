// The process-wide device data and the light block's byte layout.
#include "settings/device_data.h"

#include <algorithm>

#include "device/device_channel.h"

namespace tavrix {
namespace {

// Constant-initialised: ready before any other start-up code runs, whatever the order.
constinit DevarData g_devar;
constinit KeyboardData g_keyboard;
constinit MousepadData g_mousepad;

}  // namespace

// A kind other than keyboard or mouse gets the mousepad's flag. The caller receives the flag
// itself, so assigning true through it also calls the wake hook.
DirtyFlag& LightDirty(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? g_keyboard.lightDirty
           : kind == DeviceKind::Mouse  ? g_devar.lightDirty
                                        : g_mousepad.lightDirty;
}

LightBlock ReadLightBlock(const uint8_t* record) {
    return LightBlock{record[kLightMode],      record[kLightBrightness], record[kLightSpeed], record[kLightDirection],
                      record[kLightColourful], record[kLightRed],        record[kLightGreen], record[kLightBlue]};
}

// Byte 0 is left alone: in a light record it holds the slot number, and in the synchronised
// record, passed in 3 bytes further on, it falls on the last paint colour byte.
void WriteLightBlock(uint8_t* record, const LightBlock& block) {
    record[kLightMode] = block.mode;
    record[kLightBrightness] = block.brightness;
    record[kLightSpeed] = block.speed;
    record[kLightDirection] = block.direction;
    record[kLightColourful] = block.colourful;
    record[kLightRed] = block.red;
    record[kLightGreen] = block.green;
    record[kLightBlue] = block.blue;
}

DevarData& Devar() { return g_devar; }
KeyboardData& Keyboard() { return g_keyboard; }
MousepadData& Mousepad() { return g_mousepad; }

// Members are reset one by one because the atomics and DirtyFlag cannot be copy-assigned, so
// assigning a fresh struct would not compile. Clearing a light-dirty flag does not call the wake
// hook.
void ResetDeviceData() {
    DevarData& m = g_devar;
    m.deviceInfo = {};
    m.slots = {};
    m.current = {};
    m.defaultKeyTable = {};
    m.keyTableSet = {};
    m.lightDirty = false;
    m.rateToggle = false;
    m.recordKnown = false;
    m.keysKnown = false;
    m.macroImageBroken = false;

    KeyboardData& k = g_keyboard;
    k.deviceInfo = {};
    k.slots = {};
    k.current = {};
    k.defaultKeyTable = {};
    k.keyTableSet = {};
    // This does not become zeros: the constructor fills the map with kNoKeyPosition, since 0 would
    // point at key-table slot 0.
    k.keyPositionMap = KeyPositionMap{};
    k.lightDirty = false;
    k.recordKnown = false;
    k.keysKnown = false;
    k.lightExtrasKnown = false;
    k.sync = {};
    k.customColours = {};
    k.keyboardKind = kKeyboardKindRgb;
    k.attachedProduct = 0;
    k.keyTableModel = 0;

    MousepadData& p = g_mousepad;
    p.deviceInfo = {};
    p.slots = {};
    p.current = {};
    p.lightDirty = false;
    p.recordKnown = false;
}

void UpdateKeyboardKind(uint16_t productId) {
    const DeviceModel* model = FindKeyboardModel(productId);
    if (!model) return;
    // Stored before the lighting is looked at, so a model whose lighting sets no kind still counts
    // as attached for KeyTableFitsKeyboard.
    Keyboard().attachedProduct = productId;
    if (model->lighting == KeyboardLighting::Rgb)
        Keyboard().keyboardKind = kKeyboardKindRgb;
    else if (model->lighting == KeyboardLighting::SingleColour)
        Keyboard().keyboardKind = kKeyboardKindSingleColour;
}

KeyTableModel KeyTableModelOf(const KeyboardData& keyboard) {
    // A single load keeps the product id and the default flag from the same write. For example,
    // 0x00011234 unpacks to product 0x1234 with isDefault true.
    const uint32_t packed = keyboard.keyTableModel.load();
    return KeyTableModel{static_cast<uint16_t>(packed & 0xFFFF), (packed >> 16) != 0};
}

void SetKeyTableModel(KeyboardData& keyboard, KeyTableModel model) {
    keyboard.keyTableModel = static_cast<uint32_t>(model.productId) | (model.isDefault ? 1u << 16 : 0u);
}

bool KeyTableFitsKeyboard(const KeyboardData& keyboard) {
    const uint16_t made = KeyTableModelOf(keyboard).productId;
    const uint16_t attached = keyboard.attachedProduct.load();
    return made == 0 || attached == 0 || made == attached;
}

int ReadRecordIntoSlot0(DeviceChannel& channel, SettingsSlot& slot0) {
    std::array<uint8_t, kFrameDataSize> buffer{};
    const int result = channel.ReadSettings(buffer.data(), kFrameDataSize, 0);
    if (result != kResultOk) return result;
    // The slot number the device sent is replaced, because ApplyReloadOf later takes byte 0 of the
    // current record as the index of the slot to store it in.
    buffer[0] = 0;
    std::copy(buffer.begin(), buffer.end(), slot0.begin());
    return result;
}

int WriteRecord(DeviceChannel& channel, std::span<const uint8_t> record) {
    std::array<uint8_t, kFrameDataSize> buffer{};
    // A shorter record leaves zeros behind it and a longer one is cut at the frame. A 41-byte
    // mouse record is followed by 15 zeros, so slot bytes 41 and 42 stay on the host.
    std::copy_n(record.begin(), std::min(record.size(), buffer.size()), buffer.begin());
    return channel.WriteSettings(buffer.data(), kFrameDataSize, 0);
}

namespace {

template <class Data>
bool ApplyReloadOf(const RecordReload& reload, Data& d) {
    // A device that does not answer changes nothing, not even which slot is current.
    if (!reload.answered) return false;
    // Edits must be put back before slot 0 is overwritten and made current. With current[0] at 3
    // they go to slots[3]; a 7 would index past the array, so it is skipped. If slot 0 was
    // current, a record read from the device replaces them.
    if (d.current[0] < kSlotCount) std::copy(d.current.begin(), d.current.end(), d.slots[d.current[0]].begin());
    d.current[0] = 0;
    if (reload.read) {
        // The record's frame; the rest of the slot stays as it was.
        std::copy_n(reload.record.begin(), kFrameDataSize, d.slots[0].begin());
        d.recordKnown = true;
    }
    // This runs even when the record could not be read: slot 0 as the host holds it becomes
    // current, and the false result lets ReloadKeyboardSettings skip saving the profile.
    std::copy_n(d.slots[0].begin(), d.current.size(), d.current.begin());
    return reload.read;
}

}  // namespace

// Works only on its own result and never on the shared device data, so it can run on the channel's
// thread. A refused slot question still counts as answered and the record is asked for; silence
// ends it at once.
RecordReload ReadReload(DeviceChannel& channel) {
    RecordReload reload;
    uint8_t activeSlot = 0;
    if (DeviceSilent(channel.ReadSettings(&activeSlot, 1, 0))) return reload;
    reload.answered = true;
    reload.read = ReadRecordIntoSlot0(channel, reload.record) == kResultOk;
    return reload;
}

bool ApplyReload(const RecordReload& reload, DevarData& data) { return ApplyReloadOf(reload, data); }
bool ApplyReload(const RecordReload& reload, KeyboardData& data) { return ApplyReloadOf(reload, data); }

bool DeviceSilent(int result) { return result == kResultNoReply || result == kResultWriteFailed; }

bool ReloadRecord(DeviceChannel& channel, DevarData& data) { return ApplyReload(ReadReload(channel), data); }
bool ReloadRecord(DeviceChannel& channel, KeyboardData& data) { return ApplyReload(ReadReload(channel), data); }

}  // namespace tavrix
