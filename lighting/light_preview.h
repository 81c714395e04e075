// The light preview engines of keyboard, mouse and mousepad: pure frame computation, no UI.
//
// Each engine owns its preview state and its frame, and computes one frame per Step from a
// snapshot (a plain copy of the record bytes), so that a light thread can run it away from the
// UI thread and hand over the frame. Steps never allocate.
//
// Choices made here where the design leaves room or would misbehave:
// - An 8-bit hue past the colour wheel's 192 entries (the hue counter is 8-bit) wraps by
//   subtracting 192 before the wheel is read, on every device, as the mouse's mode 5 does.
// - The mouse's mode-5 decay of -4 on levels 1..16 stops at 0 instead of wrapping round.
// - The snake of keyboard mode 12 going backwards starts at index 106, one past its end; an
//   index beyond the snake lights nothing (one frame of pause), as its padding entries do.
// - Each engine keeps its own hue counter; the devices' colours are independent.
// - Out-of-range record bytes (modes, brightness above 4, a breathing set above 2, a custom
//   layer above 4) read as: no step, full brightness, set 0 and layer 0.
// - Single-colour keyboard modes 11..16 have steps of their own (alpha only):
//   11 twinkle: the pulse of mode 8 from the start levels, two phase steps a frame;
//   12 rows: a Wave96 wave down the six rows (direction 0: up);
//   13 spread/gather: a Wave96 wave through the rings around the centre key, outwards with
//      direction 1 ("spread") and inwards with direction 0 ("gather");
//   14 comet: one Pulse192 pulse travelling along the columns, left to right with direction 1;
//   15 the column pulse of mode 9; 16 the same at three phase steps a frame.
// - Synchronised steps (sync modes 0..3) draw one wave over 23 columns: keyboard column c,
//   mouse group g = column g, mousepad point i = column i; P steps in the copied direction:
//   0 wave: colourful — wheel entry P + 7c; single colour — RGB at Wave96[P + 10c] (P over 96);
//   1 spectrum: every light the wheel entry P;
//   2 breathing: Breath128 over P, colour the wheel at P + 50 when colourful, else RGB;
//   3 steady: RGB at full level. Any other sync mode draws nothing.
#pragma once

#include <array>
#include <cstdint>

#include "lighting/light_tables.h"
#include "settings/device_data.h"

namespace tavrix {

// `KeyboardKind` of the attached keyboard: kKeyboardKindRgb (0) or kKeyboardKindSingleColour (1).
using KeyboardKind = int;

// The light modes of each device by the number its record holds, named as its page lists them.
enum class KeyboardMode : uint8_t {  // the RGB keyboard's
    Wave,
    SpectrumCycle,
    Breathing,
    Steady,
    Kaleidoscope,
    Bounce,
    Showtime,
    SerpentineWave,
    Custom,
    Raindrops,
    VerticalRainbow,
    Twinkle,
    Snake,
    Vortex,
    Flow,
    CornerRipple,
    PulseWaves,
};
enum class SingleColourMode : uint8_t {  // the single-colour keyboard's
    Wave,
    Breathing,
    Steady,
    Bounce,
    Showtime,
    SerpentineWave,
    Custom,
    Raindrops,
    Twinkle,
    ColumnPulse,
    Snake,
    Sparkle,
    Rows,
    SpreadAndGather,
    Comet,
    Pulse,
    FastPulse,
};
enum class DevarMode : uint8_t { Wave, SpectrumCycle, Breathing, Steady, Fill, Trail, Reactive };
enum class MousepadMode : uint8_t {
    Wave,
    SpectrumCycle,
    Breathing,
    Steady,
    Fill,
    Trail,
    RainbowColumns,
    SweepingBar,
    Reactive,
    Onboard,
};
enum class SyncMode : uint8_t { Wave, Spectrum, Breathing, Steady };
// The mode of the mouse and the mousepad whose preview a register of lit cells drives.
inline constexpr uint8_t kTrailMode = static_cast<uint8_t>(DevarMode::Trail);
static_assert(kTrailMode == static_cast<uint8_t>(MousepadMode::Trail));

// `SyncLightRecord` and `CustomKeyColours` are the keyboard's device data (settings/device_data.h).
static_assert(kCustomLayerBytes == kCustomLayerSize && kCustomLayers == kCustomLayerCount);

// One light as the page shows it: colour and overlay alpha.
struct LightColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const LightColour&) const = default;
};
using KeyFrame = std::array<LightColour, kKeyCount>;
using DevarFrame = std::array<LightColour, kDevarPoints>;
using PadFrame = std::array<LightColour, kPadPoints>;

// The overlay colour property of a light: R + (B << 8) + (G << 16).
constexpr uint32_t OverlayColour(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(b) << 8 | uint32_t(g) << 16;
}
// The single-colour keyboard always shows this colour (R 0, G 0xF6, B 0xFF).
constexpr Rgb kSingleColourKey = {0x00, 0xF6, 0xFF};

// Step(v, d, N): one step forwards (d = 1) or backwards, wrapping within 0..N-1.
uint8_t StepPosition(uint8_t v, uint8_t direction, int size);
// Level of brightness 0..4 (anything above reads as 4).
uint8_t LightLevel(uint8_t brightness);

// Frame waits in milliseconds.
int KeyboardFrameDelay(uint8_t mode, uint8_t speed);
int KeyboardExtraWait(uint8_t mode, KeyboardKind kind);
int DevarFrameDelay(uint8_t mode, uint8_t speed);     // both waits and the modes' extra
int MousepadFrameDelay(uint8_t mode, uint8_t speed);  // the delay and the modes' extra
// Every pass of a light thread also looks at its stop event for 1 ms: a frame lasts this much
// longer than its delay, in the window's threads and in headless runs alike.
inline constexpr int kLightPassStopLookMs = 1;

// What the keyboard engine reads. `record` byte 9 (the breathing counter) is advanced by
// mode 2 in the snapshot; the caller writes it back to the device data.
struct KeyboardSnapshot {
    KeyboardLightRecord record{};
    KeyboardKind kind = kKeyboardKindRgb;
    uint8_t customLayer = 0;
    CustomKeyColours custom{};
};

// Overlay of one key control as Show frame sets it.
struct KeyOverlay {
    uint32_t colour = 0;
    uint8_t alpha = 0;
    bool operator==(const KeyOverlay&) const = default;
};

using KeyOverlays = std::array<KeyOverlay, kKeyCount>;

// Show frame: the overlay of every key control; returns whether the overlay is on (it is off
// while the key-assignment tab is open, though the frames still advance).
bool ShowFrame(const KeyFrame& frame, KeyboardKind kind, bool keyTabSelected, KeyOverlays& out);

class KeyboardPreview {
public:
    // The reset of a mode selection, then the mode's initialiser.
    void Select(uint8_t mode, KeyboardKind kind);
    void Reset();
    void Initialise(uint8_t mode, KeyboardKind kind);
    // One frame of the snapshot's mode into Frame(); a mode without a step leaves it as it was.
    void Step(KeyboardSnapshot& snapshot);
    // The light thread advances the hue counter after every frame, drawn or not.
    void AdvanceHue() { ++m_hue; }
    const KeyFrame& Frame() const { return m_frame; }
    // Show frame: overlay colour and alpha of every key control for the keyboard kind.
    static KeyOverlay Overlay(const LightColour& light, KeyboardKind kind);
    // The colour a key shows (the single-colour keyboard's fixed colour).
    static LightColour Shown(const LightColour& light, KeyboardKind kind);

    // Inspection for tests and tools.
    uint8_t Position() const { return m_p; }
    uint8_t Stage() const { return m_stage; }
    uint8_t KeyLevel(int key) const { return m_level[key]; }

private:
    void StepRgb(KeyboardSnapshot& s);
    void StepSingle(KeyboardSnapshot& s);
    void Decay(int key, bool rgbMode5);
    void LightKey(int key, uint8_t level, bool colourful, uint8_t hueStep);
    void SeedRipple(int key);
    void SetFrontBits(int column, uint8_t bits);
    uint8_t FrontColumn(int column) const;
    void LightFronts(bool colourful, uint8_t setLevel, bool clearOthers);
    void AdvanceFronts();
    void Script(const KeyboardSnapshot& s);
    void Drops(uint8_t& counter);
    void Snake(uint8_t direction);
    void PhasePulse(int entries, int stepBy);
    Rgb Keyed(int key, const LightBlock& block) const;

    uint8_t m_p = 0, m_q = 0, m_stage = 0, m_drop1 = 0, m_drop2 = 0, m_hue = 0;
    std::array<uint8_t, kKeyCount> m_hues{}, m_level{}, m_phase{};
    std::array<std::array<uint8_t, kKeyColumns>, 4> m_fronts{};
    KeyFrame m_frame{};
};

// What the mouse and mousepad engines read.
struct PointSnapshot {
    std::array<uint8_t, kLightRecordSize> record{};  // bytes 0..20 of the record (mouse: of its 41)
    bool visible = true;                             // the mouse page's light points are shown
    bool keyPressed = false;                         // the device's key-press signal, taken by the caller
    uint32_t nowMs = 0;                              // a steady clock for the reactive flash
};

class PointPreview {
public:
    // Mode selection: reset, then the mode-5 seed when mode is 5.
    void Select(uint8_t mode, uint8_t direction);
    void Reset();
    // Mode 5 restarted in the given direction.
    void SeedMode5(uint8_t direction);
    int8_t Counter() const { return m_c; }

protected:
    explicit PointPreview(int registerCells, bool mouse);
    // The reactive flash on points 0..count-1; every point up to total is dark outside it.
    void Flash(const PointSnapshot& s, LightColour* points, int count, int total);
    void Register(const LightBlock& block, int lightCells);
    uint8_t m_p = 0, m_hue = 0;
    std::array<uint8_t, 23> m_hues{}, m_level{}, m_cells{};
    int8_t m_c = 0;
    bool m_turn = false;
    bool m_flashing = false;
    uint8_t m_flashHue = 0;
    uint32_t m_flashStart = 0;
    int m_registerCells;
    bool m_mouse;
};

class DevarPreview : public PointPreview {
public:
    DevarPreview() : PointPreview(23, true) {}
    // One frame; returns nothing to wait beyond the frame delay.
    void Step(PointSnapshot& snapshot);
    const DevarFrame& Frame() const { return m_frame; }
    DevarFrame& MutableFrame() { return m_frame; }

private:
    void SetGroup(int group, Rgb colour, uint8_t alpha, bool visible);
    DevarFrame m_frame{};
};

class MousepadPreview : public PointPreview {
public:
    MousepadPreview() : PointPreview(kPadPoints, false) {}
    // One frame; returns the milliseconds of a pause the step asked for (mode 7), else 0.
    int Step(PointSnapshot& snapshot);
    const PadFrame& Frame() const { return m_frame; }
    PadFrame& MutableFrame() { return m_frame; }

private:
    int SweepBar(const LightBlock& block, uint8_t level);
    void SetColumn(int column, Rgb colour, uint8_t alpha);
    PadFrame m_frame{};
    int16_t m_bar = 0x3F00;
    bool m_barForward = true;
    uint8_t m_barCount = 0;
};

// The synchronised preview of all three devices from the `SyncLightRecord` block.
class SyncPreview {
public:
    // Draws sync mode block.mode into the three frames; false when that mode has no step.
    bool Step(const LightBlock& block, KeyFrame& keys, DevarFrame& mouse, PadFrame& pad);

private:
    uint8_t m_p = 0;
};

}  // namespace tavrix
