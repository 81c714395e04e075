// Runs a light preview headless, frame by frame, as the device's light thread would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lighting/light_preview.h"

namespace tavrix {

enum class PreviewDevice { Keyboard, Devar, Mousepad };

struct PreviewOptions {
    PreviewDevice device = PreviewDevice::Keyboard;
    LightBlock block{};
    KeyboardKind kind = kKeyboardKindRgb;
    uint8_t customLayer = 0;
    std::vector<int> presses;  // key-press signals raised before these frames (from 0)
    int frames = 0;
};

// Lights of one device: 126 keys, 20 mouse points or 15 mousepad points.
int PreviewLightCount(PreviewDevice device);

// Selects the mode on fresh state (reset and initialiser), then runs `frames` steps with the
// frame delays of the device's thread as the clock; after each step `onFrame` gets the frame
// number and the lights as shown (last written values kept).
void RunPreview(const PreviewOptions& options,
                const std::function<void(int frame, const LightColour* lights, int count)>& onFrame);

// The lights of one frame as text: frame number, then rrggbbaa per light.
std::string PreviewLine(int frame, const LightColour* lights, int count);

// A picture of the device per frame, one under the other, drawn over dark unlit lights.
class PreviewStrip {
public:
    explicit PreviewStrip(PreviewDevice device);
    void Add(const LightColour* lights, int count);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }

private:
    PreviewDevice m_device;
    int m_width = 0, m_frameHeight = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace tavrix
