// What the UI thread and the four light threads share: copies of the light records, the
// requests of mode selections, the key-press signals, which previews are on the screen, and
// the latest frame of each device.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "device/device_ids.h"
#include "lighting/light_preview.h"
#include "platform/event.h"
#include "settings/device_data.h"

namespace tavrix {

// The records the light threads compute from, copied on the UI thread as one snapshot.
struct LightRecords {
    KeyboardLightRecord keyboard{};
    std::array<uint8_t, kLightRecordSize> mouse{};  // bytes 0..20 of the mouse's record
    MousepadLightRecord mousepad{};
    SyncLightRecord sync{};
    CustomKeyColours custom{};
    KeyboardKind kind = kKeyboardKindRgb;
    bool operator==(const LightRecords&) const = default;
};

// The records as the device data hold them now (UI thread).
LightRecords CurrentLightRecords();

// The lights of one device with the number of the frame that drew them (0: none yet).
template <size_t N>
struct LightFrame {
    std::array<LightColour, N> lights{};
    uint64_t serial = 0;
};

class LightShared {
public:
    // UI thread: the device data as they are now reach the light threads (only a change
    // costs anything). True when something changed.
    bool Publish();
    // Light threads: the latest records, when they are newer than `serial` (which follows).
    bool Take(LightRecords& out, uint64_t& serial) const;

    // A mode selection of a device: its thread resets its preview and runs the mode's
    // initialiser (from the records published before the request) ahead of its next frame.
    void RequestSelect(DeviceKind kind) {
        m_select[Index(kind)].fetch_add(1);
        WakeAll();
    }
    uint32_t SelectSerial(DeviceKind kind) const { return m_select[Index(kind)].load(); }
    // The mode-5 preview of the mouse or mousepad restarted in a direction.
    void RequestSeed(DeviceKind kind, uint8_t direction) { m_seed[Index(kind)].store(direction); }
    int TakeSeed(DeviceKind kind) { return m_seed[Index(kind)].exchange(-1); }

    // The key-press signal of the mouse notification listener, for the reactive modes of the
    // mouse and the mousepad; a signal raised twice before a frame gives one flash.
    void RaiseKeyPress() {
        m_keyPress[Index(DeviceKind::Mouse)] = true;
        m_keyPress[Index(DeviceKind::Mousepad)] = true;
    }
    bool TakeKeyPress(DeviceKind kind) { return m_keyPress[Index(kind)].exchange(false); }

    // Whether a device's preview is on the screen (its page shown in a window that is shown
    // and not minimised). The threads compute no frames for a preview nobody sees.
    void SetShown(DeviceKind kind, bool shown) {
        if (m_shown[Index(kind)].exchange(shown) != shown) WakeAll();
    }
    bool Shown(DeviceKind kind) const { return m_shown[Index(kind)].load(); }

    // A thread with nothing to draw sleeps long; what may give it work wakes it: a preview
    // coming on the screen, new records, a mode selection, a pause set or lifted.
    void WakeAll() {
        for (Event& e : m_wake) e.Set();
    }
    // The event that wakes the thread of a device (Keyboard, Mouse, Mousepad) or, with no
    // device, the synchronised thread.
    Event& WakeEvent(DeviceKind kind) { return m_wake[Index(kind)]; }
    Event& SyncWakeEvent() { return m_wake[3]; }

    // Frames: a light thread puts the lights it drew, the UI thread gets the latest.
    void PutKeys(const KeyFrame& lights);
    void PutMouse(const DevarFrame& lights);
    void PutMousepad(const PadFrame& lights);
    // The latest frame when it is newer than `serial` (which follows).
    bool GetKeys(KeyFrame& out, uint64_t& serial) const;
    bool GetMouse(DevarFrame& out, uint64_t& serial) const;
    bool GetMousepad(PadFrame& out, uint64_t& serial) const;

    // Where a preview's breathing counter (record byte 9) goes when it moves: the device
    // data, on the UI thread (the caller posts). Called on the light threads.
    std::function<void(DeviceKind, uint8_t counter)> storeCounter;

private:
    static size_t Index(DeviceKind kind) { return static_cast<size_t>(kind); }

    mutable std::mutex m_recordsLock;
    LightRecords m_records;                // guarded by m_recordsLock
    uint64_t m_recordsSerial = 0;          // guarded by m_recordsLock
    std::atomic<uint64_t> m_published{0};  // a cheap look before the lock

    mutable std::mutex m_framesLock;
    LightFrame<kKeyCount> m_keys;       // guarded by m_framesLock
    LightFrame<kDevarPoints> m_mouse;   // guarded by m_framesLock
    LightFrame<kPadPoints> m_mousepad;  // guarded by m_framesLock
    uint64_t m_frameCounter = 0;        // guarded by m_framesLock

    std::array<std::atomic<uint32_t>, 3> m_select{};
    std::array<std::atomic<int>, 3> m_seed{-1, -1, -1};
    std::array<std::atomic<bool>, 3> m_keyPress{};
    std::array<std::atomic<bool>, 3> m_shown{};
    std::array<Event, 4> m_wake{Event(Event::ResetMode::Auto), Event(Event::ResetMode::Auto),
                                Event(Event::ResetMode::Auto), Event(Event::ResetMode::Auto)};
};

}  // namespace tavrix
