// The function catalogue: ready-made functions, the virtual-key map, default key tables and
// the display name of any function. Pure data and lookups; no Qt, no device traffic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/device_ids.h"
#include "keys/key_function.h"

namespace tavrix {

// One ready-made function; name is a language key, null where the table has none.
struct CatalogueEntry {
    KeyFunction code;
    const char* name;
};

// A catalogue table. Its positions are the item indexes of the assignment screens' lists.
// p1Only: entries are told apart by p1 alone (mouse buttons, sensitivity steps).
struct CatalogueTable {
    std::span<const CatalogueEntry> entries;
    bool p1Only = false;
};

extern const CatalogueTable kDevarButtonFunctions;      // 5: left, middle, right, forward, back
extern const CatalogueTable kHorizontalWheelFunctions;  // 2, seeds of the type only
extern const CatalogueTable kVerticalWheelFunctions;    // 2, seeds of the type only
extern const CatalogueTable kDpiFunctions;              // 3: higher, lower, cycle
extern const CatalogueTable kFireKeyFunctions;          // 1
extern const CatalogueTable kReserved15Functions;       // 1, offered nowhere
extern const CatalogueTable kOfficeShortcuts;           // 16
extern const CatalogueTable kMediaKeys;                 // 18
extern const CatalogueTable kSystemKeys;                // 3

// The picture menu's ready-made double click.
constexpr KeyFunction kDoubleClickFunction{FunctionType::FireKey, 0x01, 0x02};
// The function that switches a button off.
constexpr KeyFunction kButtonOffFunction{FunctionType::Special, 0x00, 0x00};

extern const std::array<const char*, 4> kGunNames;  // Gun slots 0-3
// Wheel names by direction bit: [0] left/up, [1] right/down.
extern const std::array<const char*, 2> kHorizontalWheelNames;
extern const std::array<const char*, 2> kVerticalWheelNames;

// Windows virtual-key code to function. Codes above 0xFF stand for keys Windows has no code
// of its own for (0x101 keypad Enter, 0x103-0x105 power, sleep, wake).
struct VirtualKeyRow {
    uint16_t virtualKey;
    KeyFunction code;
    const char* name;  // language key, "keyboard_key_" + the short label
};
constexpr size_t kVirtualKeyRowCount = 125;
// Rows 0-103 are keyboard keys; the consumer and system rows after them are never captured.
constexpr size_t kKeyboardRowCount = 104;
extern const std::array<VirtualKeyRow, kVirtualKeyRowCount> kVirtualKeyMap;
constexpr uint16_t kVirtualKeyEnter = 0x0D;
constexpr uint16_t kVirtualKeyKeypadEnter = 0x101;
// The prefix every row name carries; without it the name is the key-set dialog's short label.
constexpr std::string_view kKeyNamePrefix = "keyboard_key_";

// Key tables as the devices hold them.
constexpr size_t kKeyTableSize = 512;
using KeyTableBytes = std::array<uint8_t, kKeyTableSize>;
// What the program assumes until the device's own default table has been read.
KeyTableBytes BuiltInMouseKeyTable();
KeyTableBytes BuiltInKeyboardKeyTable();
// The keys of a layout: its factory table holds this many entries.
constexpr size_t LayoutKeyCount(KeyLayout layout) {
    return layout == KeyLayout::FullSize ? 104 : layout == KeyLayout::Tenkeyless ? 87 : 0;
}
// A keyboard model's factory key table as its layout gives it: every key a Keyboard function
// (the usage in p2, a modifier's bit in p1 instead), the model's key count of entries, then
// zeros. Zeros for a model that is not a keyboard.
KeyTableBytes FactoryKeyboardKeyTable(const DeviceModel& model);
// The factory table of the keyboard model with this product id; zeros for another id.
KeyTableBytes FactoryKeyboardKeyTable(uint16_t productId);

// The mouse's factory functions of buttons 1-6 in the built-in table.
extern const std::array<KeyFunction, 6> kBuiltInMouseFunctions;

// The row for a captured key: Enter with the extended flag (0x01 pressed, 0x81 released) is
// the keypad Enter; the first row with the code wins. None for a key without a row.
std::optional<size_t> findByVirtualKey(uint16_t virtualKey, uint32_t flags);
// The same among the keyboard rows only, as key capture and recording use it: a media or
// system key gives none.
std::optional<size_t> findKeyboardRow(uint16_t virtualKey, uint32_t flags);
// The first position of the table whose p1 and p2 (p1 alone for p1Only tables) match.
std::optional<size_t> findInTable(const CatalogueTable& table, uint8_t p1, uint8_t p2);
// Whether code equals slot's entry of a default key table (false for a slot outside it).
bool isDefault(size_t slot, const KeyFunction& code, std::span<const uint8_t> defaultTable);
// Slot n of a key table; a slot outside the table reads as zeros.
KeyFunction KeyAt(std::span<const uint8_t> table, size_t slot);

// The label of a function: a language key, a macro's name shown as it is, or nothing (the
// label keeps what it shows).
struct DisplayName {
    enum Kind { None, LanguageKey, Literal };
    Kind kind = None;
    std::string text;
    bool operator==(const DisplayName&) const = default;
};
// macroNames: the library's names in library order (a missing name as the index reads it).
DisplayName displayName(const KeyFunction& code, std::span<const std::string> macroNames);

// End styles of the macro choice, as stored under "MACROSET"/"ENDSTYLE".
enum class MacroEndStyle : uint8_t { FixedCount = 0, UntilPressedAgain = 1, UntilReleased = 2 };
// The function a macro choice writes: a fixed count is 71 m N, the others 70 m mode.
KeyFunction MacroFunction(MacroEndStyle style, uint8_t macro, uint8_t count);

}  // namespace tavrix
