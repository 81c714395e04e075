// The state the UI thread shares with the light threads.
#include "lighting/light_shared.h"

#include <algorithm>

namespace tavrix {

// Moves light records from the device data to the light threads and finished frames back, by copy,
// under two separate mutexes. Publish takes its snapshot before locking and stores it under a new
// serial; Take hands it to a reader whose own serial differs. Put and Get do the same for frames
// but lock nothing themselves, so their callers must hold m_framesLock.
LightRecords CurrentLightRecords() {
    LightRecords r;
    const KeyboardData& k = Keyboard();
    r.keyboard = k.current;
    std::copy_n(Devar().current.begin(), kLightRecordSize, r.mouse.begin());
    r.mousepad = Mousepad().current;
    r.sync = k.sync;
    r.custom = k.customColours;
    r.kind = k.keyboardKind.load();
    return r;
}

bool LightShared::Publish() {
    LightRecords now = CurrentLightRecords();
    std::lock_guard lock(m_recordsLock);
    // Serial 0 means nothing was published yet, so the first call goes through even when the
    // records equal the default ones.
    if (m_recordsSerial != 0 && now == m_records) return false;
    m_records = now;
    m_published = ++m_recordsSerial;
    WakeAll();
    return true;
}

bool LightShared::Take(LightRecords& out, uint64_t& serial) const {
    if (m_published.load() == serial) return false;
    std::lock_guard lock(m_recordsLock);
    // The serial is compared again under the lock, so that the number handed out belongs to the
    // records copied.
    if (m_recordsSerial == serial) return false;
    out = m_records;
    serial = m_recordsSerial;
    return true;
}

namespace {

template <size_t N>
void Put(LightFrame<N>& slot, const std::array<LightColour, N>& lights, uint64_t& counter) {
    slot.lights = lights;
    // The three devices share this counter, so one device's serials may jump, say from 4 to 7; Get
    // therefore tests for a different number, not the next one.
    slot.serial = ++counter;
}

template <size_t N>
bool Get(const LightFrame<N>& slot, std::array<LightColour, N>& out, uint64_t& serial) {
    if (slot.serial == serial) return false;
    out = slot.lights;
    serial = slot.serial;
    return true;
}

}  // namespace

void LightShared::PutKeys(const KeyFrame& lights) {
    std::lock_guard lock(m_framesLock);
    Put(m_keys, lights, m_frameCounter);
}

void LightShared::PutMouse(const DevarFrame& lights) {
    std::lock_guard lock(m_framesLock);
    Put(m_mouse, lights, m_frameCounter);
}

void LightShared::PutMousepad(const PadFrame& lights) {
    std::lock_guard lock(m_framesLock);
    Put(m_mousepad, lights, m_frameCounter);
}

bool LightShared::GetKeys(KeyFrame& out, uint64_t& serial) const {
    std::lock_guard lock(m_framesLock);
    return Get(m_keys, out, serial);
}

bool LightShared::GetMouse(DevarFrame& out, uint64_t& serial) const {
    std::lock_guard lock(m_framesLock);
    return Get(m_mouse, out, serial);
}

bool LightShared::GetMousepad(PadFrame& out, uint64_t& serial) const {
    std::lock_guard lock(m_framesLock);
    return Get(m_mousepad, out, serial);
}

}  // namespace tavrix
