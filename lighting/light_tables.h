// The fixed tables of the light previews: key geometry, key orders, colour wheels, envelopes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrix {

constexpr int kKeyCount = 126;   // keys 0..125 as row * 21 + position
constexpr uint8_t kNoKey = 126;  // "no key" in every table
constexpr int kKeyColumns = 23;
constexpr int kKeyRows = 6;
constexpr int kSerpentineKeys = 104;  // keys of the serpentine order before its padding
constexpr int kSnakeLength = 106;
constexpr int kRingCount = 12;
constexpr int kRingSize = 12;
constexpr int kSweepSteps = 20;
constexpr int kPairSteps = 16;
constexpr int kCustomLayers = 5;
constexpr int kCustomLayerBytes = kKeyCount * 3;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Key number at column c, row r is KeyMatrix[c * 6 + r] (kNoKey where none).
extern const std::array<uint8_t, kKeyColumns * kKeyRows> KeyMatrix;
extern const std::array<uint8_t, kKeyCount> SerpentineOrder;
extern const std::array<uint8_t, kSnakeLength> SnakeOrder;
extern const std::array<uint8_t, kSerpentineKeys> ShuffleOrder;  // positions in the serpentine order
extern const std::array<std::array<uint8_t, kRingSize>, kRingCount> RingTable;
extern const std::array<Rgb, 192> ColourWheel;
extern const std::array<uint8_t, 96> Wave96;
extern const std::array<uint8_t, 128> Breath128;
extern const std::array<uint8_t, 192> Pulse192;
extern const std::array<std::array<int8_t, 6>, kSweepSteps> SweepSteps;  // -1 = none
extern const std::array<std::array<uint8_t, 2>, kPairSteps> PairSteps;
extern const std::array<uint8_t, kKeyColumns * kKeyRows> StartLevels;  // by cell
// Key number → position in the keyboard's own order (kNoKey: not on that model).
extern const std::array<uint8_t, kKeyCount> DeviceKeyOrderRgb;
extern const std::array<uint8_t, kKeyCount> DeviceKeyOrderSingle;
// The palette of the twinkling mode: 256 entries indexed by an 8-bit hue.
extern const std::array<Rgb, 256> SecondColourTable;

// Devar: seven groups of three light points (point 9 twice), in wave order.
constexpr int kDevarPoints = 20;
constexpr int kDevarGroups = 7;
extern const std::array<std::array<uint8_t, 3>, kDevarGroups> DevarGroups;
extern const std::array<std::array<Rgb, kDevarGroups>, 3> DevarBreathSets;

// Mousepad: 15 edge points on a 5 x 7 grid, -1 = none.
constexpr int kPadPoints = 15;
constexpr int kPadRows = 5;
constexpr int kPadColumns = 7;
extern const std::array<std::array<int8_t, kPadColumns>, kPadRows> PadGrid;

}  // namespace tavrix
