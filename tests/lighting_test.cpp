// Tests of the light tables and the preview engines of keyboard, mouse and mousepad.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "lighting/light_preview.h"
#include "lighting/light_tables.h"
#include "lighting/preview_run.h"

namespace tavrix {
namespace {

KeyboardSnapshot KeyboardRecord(uint8_t mode, KeyboardKind kind, uint8_t direction = 1, uint8_t colourful = 0,
                                uint8_t brightness = 4) {
    KeyboardSnapshot s;
    WriteLightBlock(s.record.data(), {mode, brightness, 0, direction, colourful, 10, 200, 30});
    s.kind = kind;
    return s;
}

PointSnapshot PointRecord(uint8_t mode, uint8_t direction = 1, uint8_t colourful = 0, uint8_t brightness = 4) {
    PointSnapshot s;
    WriteLightBlock(s.record.data(), {mode, brightness, 0, direction, colourful, 10, 200, 30});
    return s;
}

LightColour WheelLight(int index, uint8_t alpha = 255) {
    const Rgb c = ColourWheel[index % 192];
    return {c.r, c.g, c.b, alpha};
}

std::vector<uint8_t> ColumnKeys(int column) {
    std::vector<uint8_t> keys;
    for (int r = 0; r < kKeyRows; ++r)
        if (KeyMatrix[column * kKeyRows + r] != kNoKey) keys.push_back(KeyMatrix[column * kKeyRows + r]);
    return keys;
}

// Keys whose alpha is exactly `alpha` in the frame.
std::set<int> KeysAt(const KeyFrame& frame, uint8_t alpha) {
    std::set<int> keys;
    for (int k = 0; k < kKeyCount; ++k)
        if (frame[k].a == alpha) keys.insert(k);
    return keys;
}

// Guards typing slips in the tables: each order holds every key once, the shuffle is a
// permutation, the curves have the shape the effects rely on.
TEST(LightTables, KeyOrdersAndCurvesAreConsistent) {
    std::set<int> matrixKeys;
    for (uint8_t k : KeyMatrix)
        if (k != kNoKey) {
            EXPECT_TRUE(matrixKeys.insert(k).second) << "key twice in the matrix: " << int(k);
        }
    std::set<int> serpentine(SerpentineOrder.begin(), SerpentineOrder.begin() + kSerpentineKeys);
    EXPECT_EQ(serpentine.size(), size_t(kSerpentineKeys));
    EXPECT_EQ(serpentine, matrixKeys);
    EXPECT_TRUE(std::all_of(SerpentineOrder.begin() + kSerpentineKeys, SerpentineOrder.end(),
                            [](uint8_t k) { return k == kNoKey; }));
    std::set<int> shuffle(ShuffleOrder.begin(), ShuffleOrder.end());
    EXPECT_EQ(shuffle.size(), size_t(kSerpentineKeys));
    EXPECT_EQ(*shuffle.rbegin(), kSerpentineKeys - 1);
    std::set<int> snake;
    for (uint8_t k : SnakeOrder)
        if (k != kNoKey) snake.insert(k);
    EXPECT_EQ(snake, matrixKeys);
    std::set<int> rings;
    int ringKeys = 0;
    for (const auto& ring : RingTable)
        for (uint8_t k : ring)
            if (k != kNoKey) {
                rings.insert(k);
                ++ringKeys;
            }
    EXPECT_EQ(int(rings.size()), ringKeys) << "a key in two rings";

    EXPECT_EQ(ColourWheel[0], (Rgb{255, 1, 0}));
    EXPECT_EQ(ColourWheel[191], (Rgb{255, 0, 0}));
    EXPECT_EQ(ColourWheel[64], (Rgb{0, 255, 1}));
    EXPECT_EQ(Wave96[0], 22);
    EXPECT_EQ(Wave96[47], 255);
    EXPECT_EQ(Wave96[48], 255);
    EXPECT_EQ(Wave96[95], 22);
    EXPECT_EQ(Breath128[63], 255);
    EXPECT_EQ(Breath128[125], 2);
    EXPECT_EQ(Breath128[127], 0);
    EXPECT_EQ(Pulse192[16], 255);
    EXPECT_EQ(Pulse192[17], 248);
    EXPECT_EQ(Pulse192[79], 1);
    EXPECT_TRUE(std::all_of(Pulse192.begin() + 80, Pulse192.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(StartLevels[0], 72);
    EXPECT_EQ(StartLevels[137], 32);

    EXPECT_EQ(SecondColourTable[1], (Rgb{255, 96, 0}));
    EXPECT_EQ(SecondColourTable[15], (Rgb{128, 128, 128}));
    EXPECT_EQ(SecondColourTable[254], (Rgb{229, 84, 81}));
    EXPECT_EQ(SecondColourTable[255], (Rgb{194, 70, 65}));
}

// Guards the key-to-device-position tables: positions unique and within each model's range.
TEST(LightTables, DeviceKeyOrdersGiveEachKeyItsOwnPosition) {
    struct Case {
        const std::array<uint8_t, kKeyCount>* order;
        int highest;
        int keys;
    };
    for (const Case& c : {Case{&DeviceKeyOrderRgb, 124, 104}, Case{&DeviceKeyOrderSingle, 107, 104}}) {
        std::set<int> positions;
        for (uint8_t p : *c.order)
            if (p != kNoKey) {
                EXPECT_LE(p, c.highest);
                EXPECT_TRUE(positions.insert(p).second) << "position twice: " << int(p);
            }
        EXPECT_EQ(int(positions.size()), c.keys);
    }
    EXPECT_EQ(DeviceKeyOrderRgb[13], 14);
    EXPECT_EQ(DeviceKeyOrderRgb[119], 62);
    EXPECT_EQ(DeviceKeyOrderSingle[41], 89);
    EXPECT_EQ(DeviceKeyOrderSingle[119], 107);
}

// Guards the overlay's channel order (R + B << 8 + G << 16) and the single-colour keyboard's
// fixed colour.
TEST(KeyboardPreviewTest, ShowFrameUsesTheOverlayChannelOrder) {
    EXPECT_EQ(OverlayColour(0x12, 0x34, 0x56), 0x345612u);
    const LightColour light{0x12, 0x34, 0x56, 77};
    EXPECT_EQ(KeyboardPreview::Overlay(light, kKeyboardKindRgb), (KeyOverlay{0x345612u, 77}));
    EXPECT_EQ(KeyboardPreview::Overlay(light, kKeyboardKindSingleColour), (KeyOverlay{0xF6FF00u, 77}));
    KeyFrame frame{};
    frame[40] = light;
    KeyOverlays overlays{};
    EXPECT_TRUE(ShowFrame(frame, kKeyboardKindRgb, false, overlays));
    EXPECT_EQ(overlays[40], (KeyOverlay{0x345612u, 77}));
    EXPECT_FALSE(ShowFrame(frame, kKeyboardKindRgb, true, overlays)) << "the key tab switches the overlay off";
}

struct DeviceMode {
    PreviewDevice device;
    KeyboardKind kind;
    int mode;
};

std::vector<DeviceMode> EveryDrawingMode() {
    std::vector<DeviceMode> modes;
    for (int m = 0; m <= 16; ++m) modes.push_back({PreviewDevice::Keyboard, kKeyboardKindRgb, m});
    for (int m = 0; m <= 16; ++m) modes.push_back({PreviewDevice::Keyboard, kKeyboardKindSingleColour, m});
    for (int m = 0; m <= 6; ++m) modes.push_back({PreviewDevice::Devar, 0, m});
    for (int m = 0; m <= 8; ++m) modes.push_back({PreviewDevice::Mousepad, 0, m});
    return modes;
}

// Guards a mode that lights a key from its own envelope without the brightness: brightness 0
// must leave every light dark, while brightness 4 lights something in every mode that draws.
TEST(PreviewEveryMode, BrightnessZeroIsDarkEverywhere) {
    for (const DeviceMode& dm : EveryDrawingMode())
        for (uint8_t colourful : {uint8_t(0), uint8_t(1)})
            for (uint8_t direction : {uint8_t(0), uint8_t(1)}) {
                PreviewOptions options;
                options.device = dm.device;
                options.kind = dm.kind;
                options.frames = 250;
                for (int f = 0; f < 250; f += 20) options.presses.push_back(f);
                int litAtFull = 0;
                for (uint8_t brightness : {uint8_t(0), uint8_t(4)}) {
                    options.block = {uint8_t(dm.mode), brightness, 0, direction, colourful, 200, 100, 50};
                    int lit = 0;
                    RunPreview(options, [&](int, const LightColour* lights, int count) {
                        for (int i = 0; i < count; ++i) lit += lights[i].a != 0;
                    });
                    if (brightness == 0)
                        EXPECT_EQ(lit, 0) << "device " << int(dm.device) << " kind " << dm.kind << " mode " << dm.mode;
                    else
                        litAtFull = lit;
                }
                EXPECT_GT(litAtFull, 0) << "device " << int(dm.device) << " kind " << dm.kind << " mode " << dm.mode;
            }
}

// Guards the column walk of the colour wave: column 22 is 22 steps of 7 (154 entries) after
// column 0, in both directions.
TEST(KeyboardPreviewTest, ColourfulWaveOffsetsColumn22By154) {
    for (uint8_t direction : {uint8_t(0), uint8_t(1)}) {
        KeyboardPreview engine;
        KeyboardSnapshot s = KeyboardRecord(0, kKeyboardKindRgb, direction, 1);
        engine.Select(0, kKeyboardKindRgb);
        int p = 0;
        for (int frame = 0; frame < 200; ++frame) {
            engine.Step(s);
            p = direction == 1 ? (p + 1) % 192 : (p + 191) % 192;
            for (uint8_t k : ColumnKeys(0)) ASSERT_EQ(engine.Frame()[k], WheelLight(p)) << frame;
            for (uint8_t k : ColumnKeys(22)) ASSERT_EQ(engine.Frame()[k], WheelLight(p + 154)) << frame;
        }
    }
}

// Guards the mode-5 decay: levels 9..16 hold (keys stay faintly lit), while 1..8 go dark.
TEST(KeyboardPreviewTest, RippleModeKeepsLevelsNineToSixteenLit) {
    KeyboardPreview engine;
    KeyboardSnapshot s = KeyboardRecord(5, kKeyboardKindRgb);
    engine.Select(5, kKeyboardKindRgb);
    for (int frame = 0; frame < 300; ++frame) engine.Step(s);
    int faint = 0;
    for (int i = 0; i < kSerpentineKeys; ++i) {
        const uint8_t k = SerpentineOrder[i];
        const uint8_t level = engine.KeyLevel(k);
        EXPECT_FALSE(level >= 1 && level <= 8) << "key " << int(k) << " level " << int(level);
        if (level >= 9 && level <= 16) {
            ++faint;
            EXPECT_GT(engine.Frame()[k].a, 0) << "key " << int(k);
        }
    }
    EXPECT_GT(faint, 0);
}

// Guards the scripted sequence: 20 sweep frames, 31 pair frames, a seed frame, then one ripple
// from key 52 that fades to dark. Keys just lit show 255 decayed once (alpha 224).
TEST(KeyboardPreviewTest, ScriptedSequenceSweepsPairsThenOneRipple) {
    KeyboardPreview engine;
    KeyboardSnapshot s = KeyboardRecord(6, kKeyboardKindRgb);
    engine.Select(6, kKeyboardKindRgb);
    constexpr uint8_t kJustLit = 255 * 225 >> 8;
    for (int frame = 0; frame < 20; ++frame) {
        engine.Step(s);
        std::set<int> expected;
        for (int8_t k : SweepSteps[frame])
            if (k >= 0) expected.insert(k);
        EXPECT_EQ(KeysAt(engine.Frame(), kJustLit), expected) << "sweep frame " << frame;
    }
    for (int pair = 0; pair < 31; ++pair) {
        engine.Step(s);
        const std::set<int> expected = {PairSteps[pair % 16][0], PairSteps[pair % 16][1]};
        EXPECT_EQ(KeysAt(engine.Frame(), kJustLit), expected) << "pair frame " << pair;
    }
    EXPECT_EQ(engine.Stage(), 2);
    engine.Step(s);  // the seed
    EXPECT_TRUE(KeysAt(engine.Frame(), kJustLit).empty());
    engine.Step(s);
    EXPECT_EQ(KeysAt(engine.Frame(), kJustLit), std::set<int>{52});
    for (int frame = 0; frame < 200; ++frame) engine.Step(s);
    EXPECT_EQ(KeysAt(engine.Frame(), 0).size(), size_t(kKeyCount)) << "the keyboard stays dark";
}

// Guards mode 13 going backwards: 0, then 192 (drawn as 0), then 190.
TEST(KeyboardPreviewTest, RingModeBackwardsPassesThrough192) {
    KeyboardPreview engine;
    KeyboardSnapshot s = KeyboardRecord(13, kKeyboardKindRgb, 0);
    engine.Select(13, kKeyboardKindRgb);
    EXPECT_EQ(engine.Position(), 0);
    engine.Step(s);
    EXPECT_EQ(engine.Position(), 192);
    for (int i = 0; i < kRingCount; ++i)
        for (uint8_t k : RingTable[i])
            if (k != kNoKey) {
                EXPECT_EQ(engine.Frame()[k], WheelLight(21 * (i + 1))) << "ring " << i;
            }
    engine.Step(s);
    EXPECT_EQ(engine.Position(), 190);
    EXPECT_EQ(engine.Frame()[51], WheelLight(190 + 21));
}

// Guards the custom mode reading the selected layer through the device key order.
TEST(KeyboardPreviewTest, CustomModePaintsKeysFromTheSelectedLayer) {
    KeyboardPreview engine;
    KeyboardSnapshot s = KeyboardRecord(8, kKeyboardKindRgb, 1, 0, 2);
    s.customLayer = 2;
    s.custom[2][14 * 3] = 1;  // key 13 is device position 14
    s.custom[2][14 * 3 + 1] = 2;
    s.custom[2][14 * 3 + 2] = 3;
    s.custom[0][14 * 3] = 99;
    engine.Select(8, kKeyboardKindRgb);
    engine.Step(s);
    EXPECT_EQ(engine.Frame()[13], (LightColour{1, 2, 3, 149}));
    s.kind = kKeyboardKindSingleColour;
    s.record[kLightMode] = 6;
    s.custom[2][13] = 128;  // key 13 is single-colour position 13, one byte a key
    engine.Step(s);
    EXPECT_EQ(engine.Frame()[13].a, 149 * 128 >> 8);
}

// Guards the reactive flash: only points 0..14 light, also when the points are hidden, and
// the flash ends once 100 ms have passed.
TEST(DevarPreviewTest, ReactiveFlashLightsPointsZeroToFourteen) {
    DevarPreview engine;
    PointSnapshot s = PointRecord(6);
    s.visible = false;
    engine.Select(6, 1);
    s.keyPressed = true;
    s.nowMs = 1000;
    engine.Step(s);
    for (int i = 0; i < kDevarPoints; ++i) EXPECT_EQ(engine.Frame()[i].a, i < 15 ? 255 : 0) << "point " << i;
    s.keyPressed = false;
    s.nowMs = 1099;
    engine.Step(s);
    EXPECT_EQ(engine.Frame()[14].a, 255);
    s.nowMs = 1100;
    engine.Step(s);
    for (int i = 0; i < kDevarPoints; ++i) EXPECT_EQ(engine.Frame()[i], LightColour{}) << "point " << i;
}

// Guards the start of a reactive mode: it is dark from its first frame, before any press, on
// every point (the mouse's points 15..19 too), whatever the mode before it had lit.
TEST(PointPreviewTest, ReactiveModeStartsDark) {
    for (bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "mousepad");
        const uint8_t reactive = mouse ? 6 : 8;
        PointSnapshot lit = PointRecord(3), dark = PointRecord(reactive);
        DevarPreview devar;
        MousepadPreview pad;
        auto step = [&](PointSnapshot& s) -> std::vector<LightColour> {
            if (mouse) {
                devar.Step(s);
                return {devar.Frame().begin(), devar.Frame().end()};
            }
            pad.Step(s);
            return {pad.Frame().begin(), pad.Frame().end()};
        };
        ASSERT_EQ(step(lit).back().a, 255);
        // A press seen by the earlier mode leaves no flash behind either.
        devar.Select(reactive, 1);
        pad.Select(reactive, 1);
        for (const LightColour& point : step(dark)) EXPECT_EQ(point, LightColour{});
    }
}

// The passes of the mouse and mousepad light threads, frame by frame: each frame is stamped with
// the time it fell due and takes the press raised before it; the next falls due the frame's
// delay, the pass's look at its stop event and any pause of the step later.
std::vector<std::vector<LightColour>> ThreadFrames(const PreviewOptions& o) {
    PointSnapshot s;
    WriteLightBlock(s.record.data(), o.block);
    DevarPreview devar;
    MousepadPreview pad;
    devar.Select(o.block.mode, o.block.direction);
    pad.Select(o.block.mode, o.block.direction);
    std::vector<std::vector<LightColour>> frames;
    uint32_t due = 5000;
    for (int frame = 0; frame < o.frames; ++frame) {
        s.nowMs = due;
        s.keyPressed = std::find(o.presses.begin(), o.presses.end(), frame) != o.presses.end();
        if (o.device == PreviewDevice::Devar) {
            devar.Step(s);
            frames.emplace_back(devar.Frame().begin(), devar.Frame().end());
            due += static_cast<uint32_t>(kLightPassStopLookMs + DevarFrameDelay(o.block.mode, o.block.speed));
        } else {
            const int pause = pad.Step(s);
            frames.emplace_back(pad.Frame().begin(), pad.Frame().end());
            due += static_cast<uint32_t>(kLightPassStopLookMs + MousepadFrameDelay(o.block.mode, o.block.speed) +
                                         pause);
        }
    }
    return frames;
}

// Guards the headless preview against drifting from the window's threads: for the reactive
// modes with presses its frames are the threads' frames, and a flash lasts the frames of
// 100 ms at the threads' pace (mouse, speed 0: 25 frames of 4 ms; mousepad: 10 of 10 ms).
TEST(PreviewRunTest, ReactiveFramesAreTheLightThreadsFrames) {
    const struct {
        PreviewDevice device;
        uint8_t mode, speed;
        int flashFrames;
    } cases[] = {
        {PreviewDevice::Devar, 6, 0, 25},
        {PreviewDevice::Devar, 6, 2, 4},  // 1 + 7 + 20 ms a pass
        {PreviewDevice::Mousepad, 8, 0, 10},
        {PreviewDevice::Mousepad, 8, 3, 5},  // 1 + 21 ms a pass
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.device == PreviewDevice::Devar ? "mouse" : "mousepad") << " speed "
                                        << int(c.speed));
        PreviewOptions o;
        o.device = c.device;
        o.block = LightBlock{c.mode, 4, c.speed, 1, 0, 200, 10, 40};
        o.presses = {2, 40, 41};
        o.frames = 80;
        std::vector<std::vector<LightColour>> tool;
        RunPreview(o, [&](int, const LightColour* lights, int count) { tool.emplace_back(lights, lights + count); });
        EXPECT_EQ(tool, ThreadFrames(o));
        int lit = 0;
        for (int frame = 2; frame < 40 && tool[static_cast<size_t>(frame)][0].a == 255; ++frame) ++lit;
        EXPECT_EQ(lit, c.flashFrames);
        EXPECT_EQ(tool[1][0], LightColour{});
    }
}

// Guards the sweeping counter of mouse mode 4: which groups are lit at its two ends.
TEST(DevarPreviewTest, SweepLightsGroupsOnEachSideOfTheCounter) {
    struct Case {
        uint8_t direction;
        int frames;
        int counter;
        int litGroups;
    };
    const Case cases[] = {{1, 8, 8, 0}, {1, 17, -1, 7}, {0, 8, 8, 7}, {0, 17, -1, 0}, {1, 4, 4, 2}};
    for (const Case& c : cases) {
        DevarPreview engine;
        PointSnapshot s = PointRecord(4, c.direction);
        engine.Select(4, c.direction);
        for (int f = 0; f < c.frames; ++f) engine.Step(s);
        EXPECT_EQ(engine.Counter(), c.counter);
        int lit = 0;
        for (int g = 0; g < kDevarGroups; ++g) {
            const bool groupLit = engine.Frame()[DevarGroups[g][0]].a != 0;
            lit += groupLit;
            for (uint8_t p : DevarGroups[g]) EXPECT_EQ(engine.Frame()[p].a != 0, groupLit);
        }
        EXPECT_EQ(lit, c.litGroups) << "direction " << int(c.direction) << " counter " << c.counter;
    }
}

// Guards the colourful group wave of mouse mode 0: group 6 is 90 wheel entries after group 0.
TEST(DevarPreviewTest, ColourfulWaveGivesGroupSixTheEntry90After) {
    DevarPreview engine;
    PointSnapshot s = PointRecord(0, 1, 1);
    engine.Select(0, 1);
    for (int frame = 1; frame <= 150; ++frame) {
        engine.Step(s);
        for (uint8_t p : DevarGroups[0]) ASSERT_EQ(engine.Frame()[p], WheelLight(frame % 192));
        for (uint8_t p : DevarGroups[6]) ASSERT_EQ(engine.Frame()[p], WheelLight(frame % 192 + 90));
    }
}

// Guards the mended decay of mouse mode 5: a fading group never wraps round to a bright level
// before the register lights it again.
TEST(DevarPreviewTest, TrailDecayStopsAtZero) {
    DevarPreview engine;
    PointSnapshot s = PointRecord(5);
    engine.Select(5, 1);
    int previous = 0, relit = 0;
    for (int frame = 0; frame < 80; ++frame) {
        engine.Step(s);
        const int alpha = engine.Frame()[0].a;
        if (alpha > previous) {
            EXPECT_EQ(alpha, 255 * 215 >> 8) << "frame " << frame << ": only a fresh light may raise it";
            ++relit;
        }
        previous = alpha;
    }
    EXPECT_EQ(relit, 4);
}

// Guards the pauses of the sweeping bar: on them the step asks for 1000 ms and writes no point.
TEST(MousepadPreviewTest, SweepingBarDrawsNothingOnItsPauseFrames) {
    MousepadPreview engine;
    PointSnapshot s = PointRecord(7);
    engine.Select(7, 1);
    std::vector<int> pauses;
    const LightColour sentinel{1, 2, 3, 4};
    for (int frame = 0; frame < 64; ++frame) {
        engine.MutableFrame().fill(sentinel);
        const int wait = engine.Step(s);
        int untouched = 0;
        for (const LightColour& p : engine.Frame()) untouched += p == sentinel;
        if (wait == 1000) {
            pauses.push_back(frame);
            EXPECT_EQ(untouched, kPadPoints) << "frame " << frame;
        } else {
            EXPECT_EQ(wait, 0);
            EXPECT_EQ(untouched, 0) << "frame " << frame;
        }
    }
    EXPECT_EQ(pauses, (std::vector<int>{14, 30, 45, 61}));
}

// Guards the synchronised wave: keyboard column c, mouse group c and mousepad point c share
// one colour; an unknown sync mode draws nothing.
TEST(SyncPreviewTest, OneWaveAcrossTheThreeDevices) {
    for (uint8_t mode = 0; mode <= 3; ++mode)
        for (uint8_t colourful : {uint8_t(0), uint8_t(1)}) {
            SyncPreview engine;
            KeyFrame keys{};
            DevarFrame mouse{};
            PadFrame pad{};
            const LightBlock block{mode, 4, 0, 1, colourful, 9, 8, 7};
            for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(engine.Step(block, keys, mouse, pad));
            for (int c = 0; c < kKeyColumns; ++c) {
                const LightColour k = keys[ColumnKeys(c).front()];
                if (c < kDevarGroups) {
                    for (uint8_t p : DevarGroups[c]) EXPECT_EQ(mouse[p], k) << "mode " << int(mode);
                }
                if (c < kPadPoints) {
                    EXPECT_EQ(pad[c], k) << "mode " << int(mode);
                }
            }
        }
    SyncPreview engine;
    KeyFrame keys{};
    DevarFrame mouse{};
    PadFrame pad{};
    EXPECT_FALSE(engine.Step({4, 4, 0, 1, 1, 9, 8, 7}, keys, mouse, pad));
    EXPECT_EQ(keys, KeyFrame{});
}

}  // namespace
}  // namespace tavrix
