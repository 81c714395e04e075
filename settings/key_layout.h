// The keyboard page's on-screen keys and where each sits in the keyboard's key table.
#pragma once

#include <array>
#include <cstdint>

#include "keys/key_function.h"
#include "settings/device_data.h"

namespace tavrix {

// A key function as the key tables hold it: type, p1, p2 (the catalogue's type).
using KeyCode = KeyFunction;

// Function types of the layout's codes.
constexpr uint8_t kKeyTypeKeyboard = FunctionType::Keyboard;  // p1 modifier mask, p2 usage
constexpr uint8_t kKeyTypeSpecial = FunctionType::Special;

// Factory code of on-screen key i (controls "kb_key_0" … "kb_key_125"), in screen order.
// Places without a key hold 20 00 00.
extern const std::array<KeyCode, kKeyPositionCount> kKeyLayoutTable;

// For every on-screen key, the first slot below the keyboard's key count (byte 5 of its
// information block; at most what a table buffer holds) whose default function equals the
// key's factory code; kNoKeyPosition where none does.
void RebuildKeyPositionMap(KeyboardData& keyboard);

}  // namespace tavrix
