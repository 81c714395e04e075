// The light threads and the painting of their frames.
#include "lighting/light_threads.h"

#include <chrono>
#include <string>

#include "platform/log.h"

namespace tavrix {
namespace {

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A preview's breathing counter (record byte 9): the thread moves it between frames and the
// device data keep it, so a published record brings it back only when the data changed it.
class BreathCounter {
public:
    void Adopt(uint8_t published) {
        if (m_known && published == m_published) return;
        m_value = m_published = published;
        m_known = true;
    }
    // Into the record the step reads; afterwards, what the step made of it goes to the data.
    template <class Record>
    void Before(Record& record) const {
        record[kPreviewCounter] = m_value;
    }
    template <class Record>
    void After(const Record& record, LightShared& shared, DeviceKind kind) {
        if (record[kPreviewCounter] == m_value) return;
        m_value = record[kPreviewCounter];
        if (shared.storeCounter) shared.storeCounter(kind, m_value);
    }

private:
    uint8_t m_value = 0;
    uint8_t m_published = 0;
    bool m_known = false;
};

// What every device thread does with the published records: its own copy, and a restart of
// the preview for a mode selection or for a mode (or keyboard kind) that changed otherwise.
class RecordFollower {
public:
    RecordFollower(LightShared& shared, DeviceKind kind) : m_shared(shared), m_kind(kind) {
        m_select = shared.SelectSerial(kind);
    }
    // True when the preview must be selected again (first time, request, mode change).
    bool Refresh() {
        const uint32_t select = m_shared.SelectSerial(m_kind);
        m_shared.Take(m_records, m_serial);
        bool restart = select != m_select || !m_selected;
        m_select = select;
        const uint8_t mode = Record()[kLightMode];
        if (m_selected && (mode != m_mode || m_records.kind != m_keyboardKind)) restart = true;
        m_mode = mode;
        m_keyboardKind = m_records.kind;
        m_selected = true;
        return restart;
    }
    const LightRecords& Records() const { return m_records; }
    const std::array<uint8_t, kLightRecordSize>& Record() const {
        return m_kind == DeviceKind::Keyboard ? m_records.keyboard
               : m_kind == DeviceKind::Mouse  ? m_records.mouse
                                              : m_records.mousepad;
    }

private:
    LightShared& m_shared;
    DeviceKind m_kind;
    LightRecords m_records;
    uint64_t m_serial = 0;
    uint32_t m_select = 0;
    uint8_t m_mode = 0;
    KeyboardKind m_keyboardKind = kKeyboardKindRgb;
    bool m_selected = false;
};

// Waits `ms` unless the stop event comes first; true when it did.
bool Stopped(Event& stop, int ms) { return ms > 0 ? stop.Wait(ms) : stop.IsSet(); }

}  // namespace

void RunKeyboardLightThread(LightShared& shared, const DeviceChannel& keyboard, Event& stop,
                            const LightThreadTiming& timing) {
    KeyboardPreview preview;
    KeyboardSnapshot snapshot;
    RecordFollower follow(shared, DeviceKind::Keyboard);
    BreathCounter counter;
    auto refresh = [&] {
        const bool restart = follow.Refresh();
        const LightRecords& r = follow.Records();
        snapshot.record = r.keyboard;
        snapshot.kind = r.kind;
        snapshot.customLayer = r.sync[kSyncCustomLayer];
        snapshot.custom = r.custom;
        counter.Adopt(r.keyboard[kPreviewCounter]);
        if (restart) preview.Select(snapshot.record[kLightMode], snapshot.kind);
    };
    if (!Stopped(stop, timing.keyboardStartMs)) {
        while (!stop.Wait(1)) {
            refresh();
            if (Stopped(stop, KeyboardFrameDelay(snapshot.record[kLightMode], snapshot.record[kLightSpeed]))) break;
            if (!keyboard.IsConnected() || !shared.Shown(DeviceKind::Keyboard)) {
                if (Stopped(stop, timing.idleMs)) break;
                continue;
            }
            if (!keyboard.PreviewPaused()) {
                refresh();
                if (Stopped(stop, KeyboardExtraWait(snapshot.record[kLightMode], snapshot.kind))) break;
                counter.Before(snapshot.record);
                preview.Step(snapshot);
                counter.After(snapshot.record, shared, DeviceKind::Keyboard);
                shared.PutKeys(preview.Frame());
            }
            preview.AdvanceHue();
        }
    }
    LogDebug("%s", kKeyboardLightExitText);
}

void RunDevarLightThread(LightShared& shared, const DeviceChannel& mouse, Event& stop, const LightThreadTiming& timing) {
    DevarPreview preview;
    PointSnapshot snapshot;
    RecordFollower follow(shared, DeviceKind::Mouse);
    BreathCounter counter;
    uint8_t unknownMode = 0;
    auto refresh = [&] {
        const bool restart = follow.Refresh();
        snapshot.record = follow.Record();
        counter.Adopt(snapshot.record[kPreviewCounter]);
        if (restart) preview.Select(snapshot.record[kLightMode], snapshot.record[kLightDirection]);
        if (const int seed = shared.TakeSeed(DeviceKind::Mouse); seed >= 0) preview.SeedMode5(static_cast<uint8_t>(seed));
    };
    if (!Stopped(stop, timing.pointStartMs)) {
        while (!stop.Wait(1)) {
            refresh();
            if (Stopped(stop, DevarFrameDelay(snapshot.record[kLightMode], snapshot.record[kLightSpeed]))) break;
            if (!mouse.IsConnected() || !shared.Shown(DeviceKind::Mouse)) {
                shared.TakeKeyPress(DeviceKind::Mouse);  // a press nobody saw flashes no later
                if (Stopped(stop, timing.idleMs)) break;
                continue;
            }
            if (mouse.PreviewPaused()) continue;
            refresh();
            const uint8_t mode = snapshot.record[kLightMode];
            if (mode > 6 && mode != unknownMode) LogDebug("鼠标灯光线程设定2");
            unknownMode = mode > 6 ? mode : 0;
            snapshot.keyPressed = shared.TakeKeyPress(DeviceKind::Mouse);
            snapshot.nowMs = NowMs();
            snapshot.visible = true;  // the thread draws only while the points are on the screen
            counter.Before(snapshot.record);
            preview.Step(snapshot);
            counter.After(snapshot.record, shared, DeviceKind::Mouse);
            shared.PutMouse(preview.Frame());
        }
    }
    LogDebug("%s", kDevarLightExitText);
}

void RunMousepadLightThread(LightShared& shared, const DeviceChannel& mousepad, Event& stop,
                            const LightThreadTiming& timing) {
    MousepadPreview preview;
    PointSnapshot snapshot;
    RecordFollower follow(shared, DeviceKind::Mousepad);
    BreathCounter counter;
    auto refresh = [&] {
        const bool restart = follow.Refresh();
        snapshot.record = follow.Record();
        counter.Adopt(snapshot.record[kPreviewCounter]);
        if (restart) preview.Select(snapshot.record[kLightMode], snapshot.record[kLightDirection]);
        if (const int seed = shared.TakeSeed(DeviceKind::Mousepad); seed >= 0)
            preview.SeedMode5(static_cast<uint8_t>(seed));
    };
    if (!Stopped(stop, timing.pointStartMs)) {
        while (!stop.Wait(1)) {
            refresh();
            if (Stopped(stop, MousepadFrameDelay(snapshot.record[kLightMode], snapshot.record[kLightSpeed]))) break;
            if (!mousepad.IsConnected() || !shared.Shown(DeviceKind::Mousepad)) {
                shared.TakeKeyPress(DeviceKind::Mousepad);
                if (Stopped(stop, timing.idleMs)) break;
                continue;
            }
            if (mousepad.PreviewPaused()) continue;
            refresh();
            snapshot.keyPressed = shared.TakeKeyPress(DeviceKind::Mousepad);
            snapshot.nowMs = NowMs();
            counter.Before(snapshot.record);
            const int pause = preview.Step(snapshot);
            counter.After(snapshot.record, shared, DeviceKind::Mousepad);
            shared.PutMousepad(preview.Frame());
            // The sweeping bar's rest between its passes: nothing is drawn meanwhile.
            if (Stopped(stop, pause)) break;
        }
    }
    LogDebug("%s", kMousepadLightExitText);
}

void RunSyncLightThread(LightShared& shared, const std::array<const DeviceChannel*, 3>& channels, Event& stop,
                        const LightThreadTiming& timing) {
    SyncPreview preview;
    LightRecords records;
    uint64_t serial = 0;
    KeyFrame keys{};
    DevarFrame mouse{};
    PadFrame pad{};
    auto present = [&](DeviceKind kind) { return channels[static_cast<size_t>(kind)]->IsConnected(); };
    // A device whose own preview is paused is drawn by this thread, while it is on the screen.
    auto drawn = [&](DeviceKind kind) {
        const DeviceChannel& c = *channels[static_cast<size_t>(kind)];
        return c.IsConnected() && c.PreviewPaused() && shared.Shown(kind);
    };
    while (!stop.Wait(1)) {
        shared.Take(records, serial);
        const LightBlock block = SyncBlock(records.sync);
        if (Stopped(stop, 4 * block.speed)) break;
        if (!present(DeviceKind::Keyboard) && !present(DeviceKind::Mouse) && !present(DeviceKind::Mousepad)) {
            if (Stopped(stop, timing.syncIdleMs)) break;
            continue;
        }
        const bool drawKeys = drawn(DeviceKind::Keyboard);
        const bool drawMouse = drawn(DeviceKind::Mouse);
        const bool drawPad = drawn(DeviceKind::Mousepad);
        // Nothing synchronised on the screen: no reason to wake every millisecond.
        if (!drawKeys && !drawMouse && !drawPad) {
            if (Stopped(stop, timing.idleMs)) break;
            continue;
        }
        if (!preview.Step(block, keys, mouse, pad)) continue;
        if (drawKeys) shared.PutKeys(keys);
        if (drawMouse) shared.PutMouse(mouse);
        if (drawPad) shared.PutMousepad(pad);
    }
    LogDebug("%s", kSyncLightExitText);
}

// ---- the UI thread's side ----

LightPainter::LightPainter(LightShared& shared, ui::Window& window) : m_shared(shared), m_window(window) {}

void LightPainter::FindControls() {
    auto find = [&](auto& lights, const char* prefix, int count, bool points) {
        for (int i = 0; i < count; ++i) {
            lights[i] = Light{m_window.FindControl(prefix + std::to_string(i)), 0, -1};
            if (points && lights[i].control) {
                lights[i].control->SetOverlayOn(true);
                lights[i].control->SetOverlayAlpha(0);
            }
        }
    };
    find(m_keys, "kb_key_", kKeyCount, false);
    find(m_mouse, "ms_dkey_", kDevarPoints, true);
    find(m_mousepad, "mp_dkey_", kPadPoints, true);
    m_keyTab = m_window.FindControl("kb_key_Op_tab");
    m_keysOverlayOn = false;
}

bool LightPainter::ShownOnScreen(const std::array<Light, kKeyCount>& lights, int count) const {
    for (int i = 0; i < count; ++i)
        if (lights[i].control && lights[i].control->Visible()) return lights[i].control->ShownOnScreen();
    return false;
}

void LightPainter::Paint(Light& light, uint32_t colour, int alpha) {
    if (!light.control || (light.colour == colour && light.alpha == alpha)) return;
    if (light.colour != colour || light.alpha < 0) light.control->SetOverlayColor(colour);
    if (light.alpha != alpha) light.control->SetOverlayAlpha(alpha);
    light.colour = colour;
    light.alpha = alpha;
    ++m_painted;
}

bool LightPainter::Tick() {
    m_shared.Publish();
    const bool keys = ShownOnScreen(m_keys, kKeyCount);
    const bool mouse = ShownOnScreen(m_mouse, kDevarPoints);
    const bool pad = ShownOnScreen(m_mousepad, kPadPoints);
    m_shared.SetShown(DeviceKind::Keyboard, keys);
    m_shared.SetShown(DeviceKind::Mouse, mouse);
    m_shared.SetShown(DeviceKind::Mousepad, pad);

    // The keys' overlays are off while the key-assignment tab is open; the frames go on.
    const bool overlayOn = !(m_keyTab && m_keyTab->Checked());
    if (overlayOn != m_keysOverlayOn) {
        for (Light& key : m_keys)
            if (key.control) key.control->SetOverlayOn(overlayOn);
        m_keysOverlayOn = overlayOn;
    }
    if (keys && m_shared.GetKeys(m_keyFrame, m_keysSerial)) {
        const KeyboardKind kind = Keyboard().keyboardKind.load();
        for (int k = 0; k < kKeyCount; ++k) {
            if (!m_keys[k].control || !m_keys[k].control->Visible()) continue;
            const KeyOverlay overlay = KeyboardPreview::Overlay(m_keyFrame[k], kind);
            Paint(m_keys[k], overlay.colour, overlay.alpha);
        }
    }
    if (mouse && m_shared.GetMouse(m_mouseFrame, m_mouseSerial))
        for (int i = 0; i < kDevarPoints; ++i) {
            const LightColour& c = m_mouseFrame[i];
            Paint(m_mouse[i], OverlayColour(c.r, c.g, c.b), c.a);
        }
    if (pad && m_shared.GetMousepad(m_mousepadFrame, m_mousepadSerial))
        for (int i = 0; i < kPadPoints; ++i) {
            const LightColour& c = m_mousepadFrame[i];
            Paint(m_mousepad[i], OverlayColour(c.r, c.g, c.b), c.a);
        }
    return keys || mouse || pad;
}

}  // namespace tavrix
