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

LightBlock ReadLightBlock(const uint8_t* record) {
    return LightBlock{record[kLightMode],      record[kLightBrightness], record[kLightSpeed],
                      record[kLightDirection], record[kLightColourful],  record[kLightRed],
                      record[kLightGreen],     record[kLightBlue]};
}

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

    KeyboardData& k = g_keyboard;
    k.deviceInfo = {};
    k.slots = {};
    k.current = {};
    k.defaultKeyTable = {};
    k.keyTableSet = {};
    k.keyPositionMap = KeyPositionMap{};
    k.lightDirty = false;
    k.recordKnown = false;
    k.keyboardKind = kKeyboardKindRgb;

    MousepadData& p = g_mousepad;
    p.deviceInfo = {};
    p.slots = {};
    p.current = {};
    p.lightDirty = false;
    p.recordKnown = false;
}

void UpdateKeyboardKind(uint16_t productId) {
    if (productId == 0x0800) Keyboard().keyboardKind = kKeyboardKindRgb;
    else if (productId == 0x6556) Keyboard().keyboardKind = kKeyboardKindSingleColour;
}

bool ReadRecordIntoSlot0(DeviceChannel& channel, SettingsSlot& slot0) {
    std::array<uint8_t, kSettingsTransferSize> buffer{};
    if (channel.ReadSettings(buffer.data(), kSettingsTransferSize, 0) != kResultOk) return false;
    buffer[0] = 0;
    std::copy(buffer.begin(), buffer.end(), slot0.begin());
    return true;
}

namespace {

template <class Data>
void ReloadRecordOf(DeviceChannel& channel, Data& d) {
    if (d.current[0] < kSettingsSlotCount)
        std::copy(d.current.begin(), d.current.end(), d.slots[d.current[0]].begin());
    uint8_t activeSlot = 0;
    channel.ReadSettings(&activeSlot, 1, 0);
    d.current[0] = 0;
    if (ReadRecordIntoSlot0(channel, d.slots[0])) d.recordKnown = true;
    std::copy_n(d.slots[0].begin(), d.current.size(), d.current.begin());
}

}  // namespace

void ReloadRecord(DeviceChannel& channel, DevarData& data) { ReloadRecordOf(channel, data); }
void ReloadRecord(DeviceChannel& channel, KeyboardData& data) { ReloadRecordOf(channel, data); }

}  // namespace tavrix
