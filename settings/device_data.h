// The host's copy of the mouse, keyboard and mousepad data: one process-wide instance each.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "device/device_channel.h"
#include "device/device_ids.h"
#include "device/protocol.h"

namespace tavrix {

// A record's light-dirty flag: set when the record must go to its device, cleared once the
// sender has sent it. Setting it also calls the process-wide wake hook, so that the sender
// runs only while a record waits instead of looking ten times a second. Any thread may set
// it; the hook is installed before the workers start and removed after they stop.
class DirtyFlag {
public:
    constexpr DirtyFlag() = default;
    DirtyFlag(const DirtyFlag&) = delete;
    DirtyFlag& operator=(const DirtyFlag&) = delete;

    DirtyFlag& operator=(bool dirty) noexcept {
        m_dirty.store(dirty);
        if (dirty)
            if (const std::function<void()>* hook = s_wakeHook.load()) (*hook)();
        return *this;
    }
    bool load() const noexcept { return m_dirty.load(); }
    operator bool() const noexcept { return load(); }  // NOLINT(google-explicit-constructor)

    // The hook must outlive its installation.
    static void SetWakeHook(const std::function<void()>* hook) noexcept { s_wakeHook.store(hook); }
    // Removes the hook if it is still this one.
    static void RemoveWakeHook(const std::function<void()>* hook) noexcept {
        s_wakeHook.compare_exchange_strong(hook, nullptr);
    }

private:
    std::atomic<bool> m_dirty{false};
    static inline std::atomic<const std::function<void()>*> s_wakeHook{nullptr};
};

struct LightBlock {
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t direction = 0;
    uint8_t colourful = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const LightBlock&) const = default;
};
// `record` holds at least the 9 bytes 0..8 of a light record.
LightBlock ReadLightBlock(const uint8_t* record);
void WriteLightBlock(uint8_t* record, const LightBlock& block);

// The light level of brightness 0..4.
inline constexpr std::array<uint8_t, 5> BrightnessScale = {0, 97, 149, 201, 255};

// `SyncLightRecord`: byte 0 the custom layer (0..4), bytes 1..3 the custom paint colour
// R, G, B, bytes 4..11 a copy of a `LightBlock` for the synchronised preview. The profiles
// keep bytes 0..3.
constexpr size_t kSyncLightRecordSize = 12;
constexpr size_t kSyncCustomLayer = 0;
constexpr size_t kSyncPaintColour = 1;  // R, G, B
constexpr size_t kSyncLightBlock = 4;   // bytes 4..11 (block offsets 1..8 shifted by 3)
using SyncLightRecord = std::array<uint8_t, kSyncLightRecordSize>;
inline LightBlock SyncBlock(const SyncLightRecord& sync) { return ReadLightBlock(sync.data() + 3); }
inline void SetSyncBlock(SyncLightRecord& sync, const LightBlock& block) { WriteLightBlock(sync.data() + 3, block); }

// `CustomKeyColours`: five layers of 126 keys x (R, G, B) in device key order (the
// single-colour keyboard uses one byte a key); 1890 bytes, contiguous.
constexpr size_t kCustomLayerCount = 5;
constexpr size_t kCustomLayerSize = 126 * 3;
using CustomKeyColours = std::array<std::array<uint8_t, kCustomLayerSize>, kCustomLayerCount>;
static_assert(sizeof(CustomKeyColours) == kCustomLayerCount * kCustomLayerSize);

// `KeyboardKind` values.
constexpr int kKeyboardKindRgb = 0;
constexpr int kKeyboardKindSingleColour = 1;

// Bytes of the mouse record that the device never sees: the profile files keep them.
constexpr size_t kDevarPointerSpeed = 41;
constexpr size_t kDevarWheelLines = 42;

using DeviceInfoBlock = std::array<uint8_t, kDeviceInfoBlockSize>;
using SettingsSlot = std::array<uint8_t, kSettingsSlotSize>;
using SettingsSlots = std::array<SettingsSlot, kSlotCount>;
using KeyTable = std::array<uint8_t, kMaxDataSize>;
using KeyTableSet = std::array<KeyTable, kSlotCount>;
using DevarSettingsRecord = std::array<uint8_t, kDevarRecordSize>;
using KeyboardLightRecord = std::array<uint8_t, kLightRecordSize>;
using MousepadLightRecord = std::array<uint8_t, kLightRecordSize>;

// On-screen key i of the keyboard page → key-table slot; kNoKeyPosition where no slot matches.
constexpr size_t kKeyPositionCount = 126;
constexpr uint8_t kNoKeyPosition = 126;
struct KeyPositionMap {
    constexpr KeyPositionMap() { slot.fill(kNoKeyPosition); }
    std::array<uint8_t, kKeyPositionCount> slot{};
};

struct DevarData {
    DeviceInfoBlock deviceInfo{};
    SettingsSlots slots{};
    DevarSettingsRecord current{};  // bytes 0..40 of the active slot, as the pages edit it
    KeyTable defaultKeyTable{};
    KeyTableSet keyTableSet{};
    DirtyFlag lightDirty;
    // The report-rate slider's third position alternates between 500 and 1000 Hz.
    std::atomic<bool> rateToggle{false};
    // Slot 0's record came from a profile or from the mouse. Until then (the selected
    // profile's blob missing or damaged) a profile selection does not send it and the full
    // read takes the record from the mouse, so that zeros never replace its settings.
    std::atomic<bool> recordKnown{false};
    // Key table slot 0 came from a profile or from the mouse.
    std::atomic<bool> keysKnown{false};
    // A macro image broke off on its way to the mouse (unplugged, no answer): the mouse's
    // macro area may hold part of it, so the whole image goes again before a key table.
    std::atomic<bool> macroImageBroken{false};
};

// Which keyboard model a key table was made for: the model's product id (0: not known, as in
// the files of older versions) and whether it is still the model's default as the program
// put it there, which a keyboard of another model may replace by its own default.
struct KeyTableModel {
    uint16_t productId = 0;
    bool isDefault = false;
    bool operator==(const KeyTableModel&) const = default;
};

struct KeyboardData {
    DeviceInfoBlock deviceInfo{};
    SettingsSlots slots{};
    KeyboardLightRecord current{};
    KeyTable defaultKeyTable{};
    KeyTableSet keyTableSet{};
    KeyPositionMap keyPositionMap;
    DirtyFlag lightDirty;
    std::atomic<bool> recordKnown{false};  // as for the mouse
    std::atomic<bool> keysKnown{false};    // key table slot 0, as for the mouse
    // The synchronised light bytes and custom key colours came from a profile (nothing else
    // holds them).
    std::atomic<bool> lightExtrasKnown{false};
    SyncLightRecord sync{};
    CustomKeyColours customColours{};
    std::atomic<int> keyboardKind{kKeyboardKindRgb};  // written by the presence monitor
    // The product id of the keyboard found last (0 none yet), written by the presence monitor.
    std::atomic<uint16_t> attachedProduct{0};
    // The model key table slot 0 was made for, packed (KeyTableModelOf, SetKeyTableModel).
    std::atomic<uint32_t> keyTableModel{0};
};

KeyTableModel KeyTableModelOf(const KeyboardData& keyboard);
void SetKeyTableModel(KeyboardData& keyboard, KeyTableModel model);
// Whether key table slot 0 may go to the keyboard found last: it was made for that model, or
// one of the two is not known.
bool KeyTableFitsKeyboard(const KeyboardData& keyboard);

struct MousepadData {
    DeviceInfoBlock deviceInfo{};
    SettingsSlots slots{};
    MousepadLightRecord current{};  // byte 0 is the active slot 0..4
    DirtyFlag lightDirty;
    std::atomic<bool> recordKnown{false};  // from a profile or the mousepad's full read
};

DevarData& Devar();
KeyboardData& Keyboard();
MousepadData& Mousepad();
// The light-dirty flag of a device's record.
DirtyFlag& LightDirty(DeviceKind kind);

// Records which keyboard the presence monitor found: its product id, and its KeyboardKind as
// the device table gives its lighting (a model that does not say leaves the kind as it was).
// A product id of no keyboard model changes nothing.
void UpdateKeyboardKind(uint16_t productId);

// Back to the start-up state: zeros, flags cleared, no key positions (tests).
void ResetDeviceData();

// The 56 bytes of the settings record at address 0 into slot0, its byte 0 (the slot) set to
// 0; the read's result (slot0 unchanged unless 1).
int ReadRecordIntoSlot0(DeviceChannel& channel, SettingsSlot& slot0);
// A current record to settings address 0 as one frame: its bytes followed by zeros. The
// write's result.
int WriteRecord(DeviceChannel& channel, std::span<const uint8_t> record);
// Whether a result means the device did not answer at all (nothing sent, or no reply after
// every attempt): the commands after it would fail the same way. Refusals are answers.
bool DeviceSilent(int result);

// Reads of one full read. A failed read, even one that moved some chunks, leaves its
// destination as it was; once the device has not answered at all, nothing more is sent (the
// rest would fail the same way, each after its four attempts).
class FullRead {
public:
    // Runs `command` unless the device has gone silent; true when it succeeded.
    template <class Command>
    bool Run(Command command) {
        if (m_silent) return false;
        const int result = command();
        if (DeviceSilent(result)) m_silent = true;
        return result == kResultOk;
    }
    // A read whose data the host takes: GotData() from then on.
    template <class Command>
    bool Read(Command command) {
        const bool ok = Run(command);
        m_gotData = m_gotData || ok;
        return ok;
    }
    // Reads into a copy of `destination`, which takes it only on success.
    template <class Buffer, class ReadInto>
    bool Replace(Buffer& destination, ReadInto read) {
        Buffer buffer = destination;
        if (!Read([&] { return read(buffer.data()); })) return false;
        destination = buffer;
        return true;
    }
    bool Silent() const { return m_silent; }
    bool GotData() const { return m_gotData; }

private:
    bool m_silent = false;
    bool m_gotData = false;
};

// After a change made on the device: the current record back into the slot its byte 0 names
// (a number beyond the five slots has no place), the active slot asked (as the device
// expects; not used), the record at address 0 into slot 0 and slot 0 made current.
// The device's part (ReadReload, on the channel's thread) apart from the data's
// (ApplyReload, where the data live); ReloadRecord does both at once. True when the record
// came from the device.
struct RecordReload {
    bool answered = false;  // the device answered the active-slot question
    bool read = false;      // and sent its record
    SettingsSlot record{};  // its first kFrameDataSize bytes, byte 0 set to 0
};
RecordReload ReadReload(DeviceChannel& channel);
bool ApplyReload(const RecordReload& reload, DevarData& data);
bool ApplyReload(const RecordReload& reload, KeyboardData& data);
bool ReloadRecord(DeviceChannel& channel, DevarData& data);
bool ReloadRecord(DeviceChannel& channel, KeyboardData& data);

}  // namespace tavrix
