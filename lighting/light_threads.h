// The four light threads (keyboard, mouse, mousepad, synchronised) and the painting of their
// frames on the preview controls by the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/device_channel.h"
#include "lighting/light_shared.h"
#include "platform/event.h"
#include "ui/ui.h"

namespace tavrix {

// The diagnostic line each light thread writes as it ends.
inline constexpr const char* kKeyboardLightExitText = "键盘灯光线程设定退出";
inline constexpr const char* kDevarLightExitText = "鼠标灯光线程设定退出";
inline constexpr const char* kMousepadLightExitText = "鼠标垫灯光线程设定退出";
inline constexpr const char* kSyncLightExitText = "同步灯光线程设定退出";

// Waits of the threads that are not frame delays; tests shorten the first ones.
struct LightThreadTiming {
    int keyboardStartMs = 1000;  // before the keyboard thread's first loop
    int pointStartMs = 3000;     // before the mouse and mousepad threads' first loops
    // A pass with nothing to draw (no device, nothing on the screen, paused): the thread
    // sleeps this long unless woken (LightShared::WakeAll) by what may give it work.
    int idleMs = 1000;
    int syncIdleMs = 1000;  // the synchronised thread without any device
};

// Each runs until `stop` is set (every wait ends at once when it is) and logs its exit text.
// A thread draws only while its device is present, its preview is not paused and on the
// screen; the synchronised thread draws the previews that are paused.
void RunKeyboardLightThread(LightShared& shared, const DeviceChannel& keyboard, Event& stop,
                            const LightThreadTiming& timing = {});
void RunDevarLightThread(LightShared& shared, const DeviceChannel& mouse, Event& stop,
                         const LightThreadTiming& timing = {});
void RunMousepadLightThread(LightShared& shared, const DeviceChannel& mousepad, Event& stop,
                            const LightThreadTiming& timing = {});
// `channels` by DeviceKind.
void RunSyncLightThread(LightShared& shared, const std::array<const DeviceChannel*, 3>& channels, Event& stop,
                        const LightThreadTiming& timing = {});

// The UI thread's side: which previews are on the screen, and the latest frames on the
// controls. Only a light whose colour or alpha changed since the last paint is touched
// (which repaints that control alone).
class LightPainter {
public:
    LightPainter(LightShared& shared, ui::Window& window);
    // The preview controls of the window, looked up once ("kb_key_0".."kb_key_125",
    // "ms_dkey_0".."ms_dkey_19", "mp_dkey_0".."mp_dkey_14"); the light points' overlays are
    // switched on with alpha 0.
    void FindControls();
    bool ControlsFound() const { return m_controlsFound; }
    // One repaint: the records published, the previews' visibility passed to the threads, the
    // changed lights painted. True while some preview is on the screen.
    bool Tick();
    // Lights painted since the start (tests, benchmarks).
    uint64_t Painted() const { return m_painted; }

private:
    struct Light {
        ui::Control* control = nullptr;
        uint32_t colour = 0;
        int alpha = -1;  // what was last painted; -1 nothing yet
    };
    bool ShownOnScreen(const std::array<Light, kKeyCount>& lights, int count) const;
    void Paint(Light& light, uint32_t colour, int alpha);

    LightShared& m_shared;
    ui::Window& m_window;
    std::array<Light, kKeyCount> m_keys{};
    std::array<Light, kKeyCount> m_mouse{};     // the first 20 are used
    std::array<Light, kKeyCount> m_mousepad{};  // the first 15 are used
    ui::Control* m_keyTab = nullptr;
    bool m_keysOverlayOn = false;
    bool m_controlsFound = false;
    uint64_t m_keysSerial = 0, m_mouseSerial = 0, m_mousepadSerial = 0;
    KeyFrame m_keyFrame{};
    DevarFrame m_mouseFrame{};
    PadFrame m_mousepadFrame{};
    uint64_t m_painted = 0;
};

}  // namespace tavrix
