// One macro action and its text line "delay low,delay high,event,code,down,name".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrix {

// Event byte: bit 7 press, bits 0-6 the kind.
constexpr uint8_t kEventPress = 0x80;
constexpr uint8_t kEventKindMask = 0x7F;
constexpr uint8_t kEventDevarButton = 0x01;
constexpr uint8_t kEventMoveX = 0x04;     // with the press bit: left
constexpr uint8_t kEventMoveY = 0x05;     // with the press bit: up
constexpr uint8_t kEventModifier = 0x09;  // code: modifier mask
constexpr uint8_t kEventKey = 0x0A;       // code: HID keyboard usage

constexpr uint32_t kMaxMacroDelay = 65535;

struct MacroAction {
    uint8_t delayLow = 0, delayHigh = 0, event = 0, code = 0;
    uint16_t down = 0;  // the editors' copy of the press bit
    std::string name;   // display-name key of the key or button

    // Milliseconds the device waits after this action.
    uint32_t Delay() const { return delayLow + 256u * delayHigh; }
    // Longer delays than 65535 ms are stored as 65535.
    void SetDelay(uint64_t ms);
    bool operator==(const MacroAction&) const = default;
};

// Read from the right: the name after the last comma, then the fifth to second numbers comma
// by comma, and the first from the text before the first remaining comma. A number that is
// not one reads 0 and each is cut to its field's width. None with fewer than five commas.
std::optional<MacroAction> parseAction(std::string_view line);
std::string formatAction(const MacroAction& action);

// The decimal number at the start of text as the C library reads it (blanks, sign, digits),
// saturating instead of overflowing; 0 when there is none.
int64_t ReadDecimal(std::string_view text);

}  // namespace tavrix
