// Headless preview runs for the command-line tool: frames as text or as a picture strip.
#include "lighting/preview_run.h"

#include <algorithm>
#include <cstdio>

namespace tavrix {

// Steps a light preview engine without a window or device and renders the frames it yields.
// RunPreview picks the engine by device and passes each frame to a callback as a pointer and a
// count, the same pair that PreviewLine and PreviewStrip::Add take. That memory belongs to the
// running preview, so the callback must use or copy it before returning. A strip grows by one
// picture with each Add, so the order of calls is the order down the picture.
int PreviewLightCount(PreviewDevice device) {
    switch (device) {
    case PreviewDevice::Keyboard: return kKeyCount;
    case PreviewDevice::Devar: return kDevarPoints;
    case PreviewDevice::Mousepad: return kPadPoints;
    }
    return 0;
}

void RunPreview(const PreviewOptions& options, const std::function<void(int, const LightColour*, int)>& onFrame) {
    const LightBlock& block = options.block;
    // A frame listed twice counts once, and a number outside the run matches nothing; the keyboard
    // branch does not look at presses.
    auto pressed = [&](int frame) {
        return std::find(options.presses.begin(), options.presses.end(), frame) != options.presses.end();
    };
    if (options.device == PreviewDevice::Keyboard) {
        KeyboardPreview engine;
        KeyboardSnapshot snapshot;
        WriteLightBlock(snapshot.record.data(), block);
        snapshot.kind = options.kind;
        snapshot.customLayer = options.customLayer;
        // Without a device's profile the custom layers show every key painted with the colour.
        for (auto& layer : snapshot.custom)
            for (size_t i = 0; i < layer.size(); ++i)
                layer[i] = options.kind == kKeyboardKindSingleColour ? 255
                                                                     : (i % 3 == 0   ? block.red
                                                                        : i % 3 == 1 ? block.green
                                                                                     : block.blue);
        engine.Select(block.mode, options.kind);
        KeyFrame shown{};
        for (int frame = 0; frame < options.frames; ++frame) {
            engine.Step(snapshot);
            // The hue moves only after the step, so frame 0 is computed before the first advance.
            engine.AdvanceHue();
            for (int k = 0; k < kKeyCount; ++k) shown[k] = KeyboardPreview::Shown(engine.Frame()[k], options.kind);
            onFrame(frame, shown.data(), kKeyCount);
        }
        return;
    }
    PointSnapshot snapshot;
    WriteLightBlock(snapshot.record.data(), block);
    if (options.device == PreviewDevice::Devar) {
        DevarPreview engine;
        engine.Select(block.mode, block.direction);
        for (int frame = 0; frame < options.frames; ++frame) {
            // The clock moves before the step: with a total of 50 ms, frames 0 and 1 run at 50 and
            // 100 ms past the start value.
            snapshot.nowMs += static_cast<uint32_t>(kLightPassStopLookMs + DevarFrameDelay(block.mode, block.speed));
            snapshot.keyPressed = pressed(frame);
            engine.Step(snapshot);
            onFrame(frame, engine.Frame().data(), kDevarPoints);
        }
        return;
    }
    MousepadPreview engine;
    engine.Select(block.mode, block.direction);
    for (int frame = 0; frame < options.frames; ++frame) {
        snapshot.nowMs += static_cast<uint32_t>(kLightPassStopLookMs + MousepadFrameDelay(block.mode, block.speed));
        snapshot.keyPressed = pressed(frame);
        // Step returns milliseconds that are added once the frame is computed, so only later
        // frames see them: with 50 ms per pass and 20 returned by frame 0, frame 1 runs at 120 ms.
        snapshot.nowMs += static_cast<uint32_t>(engine.Step(snapshot));
        onFrame(frame, engine.Frame().data(), kPadPoints);
    }
}

std::string PreviewLine(int frame, const LightColour* lights, int count) {
    std::string line = std::to_string(frame);
    char hex[10];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, " %02x%02x%02x%02x", lights[i].r, lights[i].g, lights[i].b, lights[i].a);
        line += hex;
    }
    return line;
}

namespace {

constexpr int kCell = 10;  // pixels per light, 1 of them the gap
constexpr int kGap = 4;    // rows between frames
constexpr uint8_t kUnlit = 40;

// Cell (column, row) of light i on the device picture.
bool LightCell(PreviewDevice device, int i, int& column, int& row) {
    switch (device) {
    case PreviewDevice::Keyboard:
        // KeyMatrix is stored column by column. The first match wins, and a light without a cell
        // returns false with column and row unchanged.
        for (int c = 0; c < kKeyColumns; ++c)
            for (int r = 0; r < kKeyRows; ++r)
                if (KeyMatrix[c * kKeyRows + r] == i) {
                    column = c;
                    row = r;
                    return true;
                }
        return false;
    case PreviewDevice::Devar:  // the seven groups as columns, their three points as rows
        for (int g = 0; g < kDevarGroups; ++g)
            for (int n = 0; n < 3; ++n)
                if (DevarGroups[g][n] == i) {
                    column = g;
                    row = n;
                    return true;
                }
        return false;
    case PreviewDevice::Mousepad:
        for (int r = 0; r < kPadRows; ++r)
            for (int c = 0; c < kPadColumns; ++c)
                if (PadGrid[r][c] == i) {
                    column = c;
                    row = r;
                    return true;
                }
        return false;
    }
    return false;
}

// These sizes must cover each cell LightCell can return, because Add turns cells straight into
// pixel positions inside a picture of this size.
void GridSize(PreviewDevice device, int& columns, int& rows) {
    switch (device) {
    case PreviewDevice::Keyboard:
        columns = kKeyColumns;
        rows = kKeyRows;
        return;
    case PreviewDevice::Devar:
        columns = kDevarGroups;
        rows = 3;
        return;
    case PreviewDevice::Mousepad:
        columns = kPadColumns;
        rows = kPadRows;
        return;
    }
}

}  // namespace

PreviewStrip::PreviewStrip(PreviewDevice device) : m_device(device) {
    int columns = 0, rows = 0;
    GridSize(device, columns, rows);
    m_width = columns * kCell;
    // Seven columns of three rows give a strip 70 pixels wide that grows by 34 rows per frame.
    m_frameHeight = rows * kCell + kGap;
}

void PreviewStrip::Add(const LightColour* lights, int count) {
    const int top = m_height;
    m_height += m_frameHeight;
    // The width is fixed, so growing leaves earlier frames in place; the new bytes are zero, which
    // makes gaps and empty cells black.
    m_pixels.resize(size_t(m_width) * size_t(m_height) * 3, 0);
    for (int i = 0; i < count; ++i) {
        int column = 0, row = 0;
        if (!LightCell(m_device, i, column, row)) continue;
        // The overlay over an unlit key, as the page blends it.
        auto blend = [&](uint8_t v) { return static_cast<uint8_t>(kUnlit + (v - kUnlit) * lights[i].a / 255); };
        // Alpha 255 gives the light's own value and alpha 0 gives 40. At alpha 128, 255 becomes 40
        // + 107 = 147 and 0 becomes 40 - 20 = 20, since the integer division drops the fraction.
        const uint8_t px[3] = {blend(lights[i].r), blend(lights[i].g), blend(lights[i].b)};
        for (int y = 0; y < kCell - 1; ++y)
            for (int x = 0; x < kCell - 1; ++x) {
                // In a strip 70 wide, cell (2, 1) of the second frame starts at row 34 + 10 and
                // column 20, so at byte (44 * 70 + 20) * 3 = 9300.
                uint8_t* p = &m_pixels[(size_t(top + row * kCell + y) * m_width + size_t(column * kCell + x)) * 3];
                std::copy(px, px + 3, p);
            }
    }
}

}  // namespace tavrix
