// The light threads and the painting of their frames.
#include "lighting/light_threads.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <type_traits>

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
// Sleeps with nothing to do: until `ms` passed or `wake` came; true when stop came.
bool Idle(Event& stop, Event& wake, int ms) { return WaitForAny({&stop, &wake}, ms) == 0; }

// The frames of a preview fall due one after another, each its frame delay (and the 1 ms
// look at the stop event) after the last. A thread computes them in batches: it wakes at
// most every kBatchMs and runs every frame that fell due meanwhile, in order, with the
// same steps, so the effect moves exactly as fast as frame by frame; only the batch's last
// frame goes to the screen, which shows one every 50 ms anyway. A waking thread costs far
// more than a step.
constexpr int kBatchMs = 40;
// More frames due than this (the thread was held up): the rest are dropped, not run late.
constexpr int kMaxCatchUp = 200;

class FrameClock {
public:
    // After a pause (device away, preview not on the screen) the frames go on from now.
    void Restart() { m_due = NowMs(); }
    // Runs frame() while frames are due; frame() returns how long its frame lasts. True
    // when any ran.
    template <class Frame>
    bool RunDue(Frame frame) {
        const uint32_t now = NowMs();
        int ran = 0;
        while (static_cast<int32_t>(now - m_due) >= 0) {
            if (++ran > kMaxCatchUp) {
                m_due = now;
                break;
            }
            m_due += static_cast<uint32_t>(std::max(1, frame(m_due)));
        }
        return ran > 0;
    }
    // How long to sleep before the next batch.
    int WaitMs() const {
        const int32_t until = static_cast<int32_t>(m_due - NowMs());
        return std::max(kBatchMs, static_cast<int>(until));
    }

private:
    uint32_t m_due = 0;
};

// A step of a preview over its snapshot, the breathing counter carried through it; what the
// step returns (the mousepad's pause), 0 for a step that returns nothing.
template <class Preview, class Snapshot>
int CountedStep(Preview& preview, Snapshot& snapshot, BreathCounter& counter, LightShared& shared, DeviceKind kind) {
    counter.Before(snapshot.record);
    int result = 0;
    if constexpr (std::is_void_v<decltype(preview.Step(snapshot))>)
        preview.Step(snapshot);
    else
        result = preview.Step(snapshot);
    counter.After(snapshot.record, shared, kind);
    return result;
}

// How the device threads differ in their loop.
struct DeviceLoop {
    DeviceKind kind;
    int startMs;  // before the first pass
    // The keyboard's frames go on while its preview is paused (the synchronised thread draws
    // it), only not to the screen; the other threads sleep meanwhile.
    bool stepsWhilePaused;
    // The reactive modes' key presses: one that came while the thread slept flashes no later.
    bool dropsIdlePresses;
};

// The loop of a device's light thread: while its device is present and its preview on the
// screen, the frames fallen due (frame(due) returns how long one lasts), the last of them put
// on the screen (put()) unless the preview is paused.
template <class Frame, class Put>
void RunDeviceLoop(LightShared& shared, const DeviceChannel& channel, Event& stop, const LightThreadTiming& timing,
                   const DeviceLoop& loop, Frame frame, Put put) {
    FrameClock clock;
    bool running = false;
    if (Stopped(stop, loop.startMs)) return;
    for (int wait = 0;;) {
        if (Stopped(stop, wait)) break;
        const bool paused = channel.PreviewPaused();
        if (!channel.IsConnected() || !shared.Shown(loop.kind) || (paused && !loop.stepsWhilePaused)) {
            if (loop.dropsIdlePresses) shared.TakeKeyPress(loop.kind);
            running = false;
            if (Idle(stop, shared.WakeEvent(loop.kind), timing.idleMs)) break;
            wait = 0;
            continue;
        }
        if (!running) clock.Restart();
        running = true;
        if (clock.RunDue(frame) && !paused) put();
        wait = clock.WaitMs();
    }
}

// The mouse's and the mousepad's preview with what it reads: the published record, the
// restarts and mode-5 seeds the pages ask for, the key presses of the reactive modes.
template <class Preview>
class PointThread {
public:
    PointThread(LightShared& shared, DeviceKind kind) : m_shared(shared), m_kind(kind), m_follow(shared, kind) {}

    // The snapshot of the frame due at `due`, the preview restarted or seeded when asked.
    const PointSnapshot& Take(uint32_t due) {
        const bool restart = m_follow.Refresh();
        m_snapshot.record = m_follow.Record();
        m_counter.Adopt(m_snapshot.record[kPreviewCounter]);
        if (restart) m_preview.Select(m_snapshot.record[kLightMode], m_snapshot.record[kLightDirection]);
        if (const int seed = m_shared.TakeSeed(m_kind); seed >= 0) m_preview.SeedMode5(static_cast<uint8_t>(seed));
        m_snapshot.keyPressed = m_shared.TakeKeyPress(m_kind);
        m_snapshot.nowMs = due;
        m_snapshot.visible = true;  // the thread draws only while the points are on the screen
        return m_snapshot;
    }
    int Step() { return CountedStep(m_preview, m_snapshot, m_counter, m_shared, m_kind); }
    const Preview& View() const { return m_preview; }

private:
    LightShared& m_shared;
    DeviceKind m_kind;
    RecordFollower m_follow;
    BreathCounter m_counter;
    PointSnapshot m_snapshot;
    Preview m_preview;
};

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
    // One frame: the mode's delay, then (unless paused) its extra wait and its step; the
    // hue counter advances whether drawn or not.
    auto frame = [&](uint32_t) {
        refresh();
        const uint8_t mode = snapshot.record[kLightMode];
        int lasts = kLightPassStopLookMs + KeyboardFrameDelay(mode, snapshot.record[kLightSpeed]);
        if (!keyboard.PreviewPaused()) {
            lasts += KeyboardExtraWait(mode, snapshot.kind);
            CountedStep(preview, snapshot, counter, shared, DeviceKind::Keyboard);
        }
        preview.AdvanceHue();
        return lasts;
    };
    RunDeviceLoop(shared, keyboard, stop, timing, {DeviceKind::Keyboard, timing.keyboardStartMs, true, false}, frame,
                  [&] { shared.PutKeys(preview.Frame()); });
    LogDebug("%s", kKeyboardLightExitText);
}

void RunDevarLightThread(LightShared& shared, const DeviceChannel& mouse, Event& stop,
                         const LightThreadTiming& timing) {
    PointThread<DevarPreview> thread(shared, DeviceKind::Mouse);
    uint8_t unknownMode = 0;
    auto frame = [&](uint32_t due) {
        const PointSnapshot& snapshot = thread.Take(due);
        const uint8_t mode = snapshot.record[kLightMode];
        const int lasts = kLightPassStopLookMs + DevarFrameDelay(mode, snapshot.record[kLightSpeed]);
        if (mode > 6 && mode != unknownMode) LogDebug("鼠标灯光线程设定2");
        unknownMode = mode > 6 ? mode : 0;
        thread.Step();
        return lasts;
    };
    RunDeviceLoop(shared, mouse, stop, timing, {DeviceKind::Mouse, timing.pointStartMs, false, true}, frame,
                  [&] { shared.PutMouse(thread.View().Frame()); });
    LogDebug("%s", kDevarLightExitText);
}

void RunMousepadLightThread(LightShared& shared, const DeviceChannel& mousepad, Event& stop,
                            const LightThreadTiming& timing) {
    PointThread<MousepadPreview> thread(shared, DeviceKind::Mousepad);
    auto frame = [&](uint32_t due) {
        const PointSnapshot& snapshot = thread.Take(due);
        const int lasts = kLightPassStopLookMs +
                          MousepadFrameDelay(snapshot.record[kLightMode], snapshot.record[kLightSpeed]);
        // The sweeping bar rests between its passes: nothing is drawn meanwhile.
        return lasts + thread.Step();
    };
    RunDeviceLoop(shared, mousepad, stop, timing, {DeviceKind::Mousepad, timing.pointStartMs, false, true}, frame,
                  [&] { shared.PutMousepad(thread.View().Frame()); });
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
    FrameClock clock;
    bool running = false;
    auto present = [&](DeviceKind kind) { return channels[static_cast<size_t>(kind)]->IsConnected(); };
    // A device whose own preview is paused is drawn by this thread, while it is on the screen.
    auto drawn = [&](DeviceKind kind) {
        const DeviceChannel& c = *channels[static_cast<size_t>(kind)];
        return c.IsConnected() && c.PreviewPaused() && shared.Shown(kind);
    };
    bool drew = false;
    auto frame = [&](uint32_t) {
        shared.Take(records, serial);
        const LightBlock block = SyncBlock(records.sync);
        drew = preview.Step(block, keys, mouse, pad) || drew;
        return 1 + 4 * block.speed;
    };
    for (int wait = 0;;) {
        if (Stopped(stop, wait)) break;
        if (!present(DeviceKind::Keyboard) && !present(DeviceKind::Mouse) && !present(DeviceKind::Mousepad)) {
            running = false;
            if (Idle(stop, shared.SyncWakeEvent(), timing.syncIdleMs)) break;
            wait = 0;
            continue;
        }
        const bool drawKeys = drawn(DeviceKind::Keyboard);
        const bool drawMouse = drawn(DeviceKind::Mouse);
        const bool drawPad = drawn(DeviceKind::Mousepad);
        // Nothing synchronised on the screen: no reason to wake often.
        if (!drawKeys && !drawMouse && !drawPad) {
            running = false;
            if (Idle(stop, shared.SyncWakeEvent(), timing.idleMs)) break;
            wait = 0;
            continue;
        }
        if (!running) clock.Restart();
        running = true;
        drew = false;
        clock.RunDue(frame);
        if (drew && drawKeys) shared.PutKeys(keys);
        if (drew && drawMouse) shared.PutMouse(mouse);
        if (drew && drawPad) shared.PutMousepad(pad);
        wait = clock.WaitMs();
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
    m_controlsFound = true;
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
    // The window builds the pages not shown at first after its first showing: the controls
    // are found then, or at the first tick before that.
    if (!m_controlsFound) FindControls();
    m_shared.Publish();
    const bool keys = ShownOnScreen(m_keys, kKeyCount);
    const bool mouse = ShownOnScreen(m_mouse, kDevarPoints);
    const bool pad = ShownOnScreen(m_mousepad, kPadPoints);
    // The keys' overlays are off while the key-assignment tab is open: the keyboard's lights
    // are not on the screen then, and its thread rests as it does while no page shows them.
    const bool overlayOn = !(m_keyTab && m_keyTab->Checked());
    if (overlayOn != m_keysOverlayOn) {
        for (Light& key : m_keys)
            if (key.control) key.control->SetOverlayOn(overlayOn);
        m_keysOverlayOn = overlayOn;
    }
    const bool keysLit = keys && overlayOn;
    m_shared.SetShown(DeviceKind::Keyboard, keysLit);
    m_shared.SetShown(DeviceKind::Mouse, mouse);
    m_shared.SetShown(DeviceKind::Mousepad, pad);

    if (keysLit && m_shared.GetKeys(m_keyFrame, m_keysSerial)) {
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
    return keysLit || mouse || pad;
}

}  // namespace tavrix
