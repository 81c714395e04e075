// Tests of the function catalogue: its tables, lookups and display names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keys/catalogue.h"

namespace tavrix {
namespace {

// Guards the byte-exactness of the virtual-key map: a shifted row sends the wrong key.
TEST(Catalogue, VirtualKeyMapRowsMatchTheirKeys) {
    struct Row {
        size_t row;
        uint16_t vk;
        KeyFunction code;
        const char* name;
    };
    const Row rows[] = {
        {0, 0xA2, {0x20, 0x01, 0x00}, "keyboard_key_LCtrl"},
        {7, 0x5C, {0x20, 0x80, 0x00}, "keyboard_key_RWin"},
        {8, 0x41, {0x20, 0x00, 0x04}, "keyboard_key_A"},
        {33, 0x5A, {0x20, 0x00, 0x1D}, "keyboard_key_Z"},
        {43, 0x30, {0x20, 0x00, 0x27}, "keyboard_key_0"},
        {44, 0x0D, {0x20, 0x00, 0x28}, "keyboard_key_Enter"},
        {56, 0xC0, {0x20, 0x00, 0x35}, "keyboard_key_`"},
        {72, 0x7B, {0x20, 0x00, 0x45}, "keyboard_key_F12"},
        {85, 0x26, {0x20, 0x00, 0x52}, "keyboard_key_Up"},
        {91, 0x101, {0x20, 0x00, 0x58}, "keyboard_key_Num Enter"},
        {103, 0x5D, {0x20, 0x00, 0x65}, "keyboard_key_App"},
        {109, 0xAF, {0x30, 0xE9, 0x00}, "keyboard_key_Volume Up"},
        {120, 0xB5, {0x30, 0x83, 0x01}, "keyboard_key_Launch Media Select"},
        {121, 0xB5, {0x30, 0x83, 0x01}, "keyboard_key_Launch Media Select"},
        {124, 0x105, {0x40, 0x04, 0x00}, "keyboard_key_Wakeup"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(kVirtualKeyMap[r.row].virtualKey, r.vk);
        EXPECT_EQ(kVirtualKeyMap[r.row].code, r.code);
        EXPECT_STREQ(kVirtualKeyMap[r.row].name, r.name);
    }
    // Keyboard rows 8-103 run through consecutive usages but for the two the map skips
    // (non-US # after backslash, non-US backslash before App).
    for (size_t r = 8; r < 103; ++r) {
        const int step = (r == 53 || r == 102) ? 2 : 1;
        EXPECT_EQ(kVirtualKeyMap[r].code.p2 + step, kVirtualKeyMap[r + 1].code.p2) << r;
    }
    for (size_t r = 0; r < kKeyboardRowCount; ++r) EXPECT_EQ(kVirtualKeyMap[r].code.type, FunctionType::Keyboard) << r;
}

// Guards the capture lookups: keypad Enter from the extended flag, media keys never a key.
TEST(Catalogue, FindByVirtualKey) {
    struct Case {
        uint16_t vk;
        uint32_t flags;
        bool keyboardOnly;
        std::optional<KeyFunction> code;
    };
    const Case cases[] = {
        {0x0D, 0x00, true, KeyFunction{0x20, 0x00, 0x28}},   // Enter
        {0x0D, 0x80, true, KeyFunction{0x20, 0x00, 0x28}},   // Enter released
        {0x0D, 0x01, true, KeyFunction{0x20, 0x00, 0x58}},   // keypad Enter
        {0x0D, 0x81, true, KeyFunction{0x20, 0x00, 0x58}},   // keypad Enter released
        {0xAF, 0x00, true, std::nullopt},                    // volume up: no keyboard function
        {0xAF, 0x00, false, KeyFunction{0x30, 0xE9, 0x00}},  // but a row of the map
        {0x103, 0x00, false, KeyFunction{0x40, 0x01, 0x00}},
        {0xFF, 0x00, false, std::nullopt},  // no row at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vk << " flags " << c.flags);
        const std::optional<size_t> row = c.keyboardOnly ? findKeyboardRow(c.vk, c.flags)
                                                         : findByVirtualKey(c.vk, c.flags);
        ASSERT_EQ(row.has_value(), c.code.has_value());
        if (row) {
            EXPECT_EQ(kVirtualKeyMap[*row].code, *c.code);
        }
    }
}

// Guards the position rules: the first match wins, and p1 alone for buttons and steps.
TEST(Catalogue, FindInTable) {
    struct Case {
        const CatalogueTable* table;
        uint8_t p1, p2;
        std::optional<size_t> position;
    };
    const Case cases[] = {
        {&kOfficeShortcuts, 0x01, 0x09, 7},  // Ctrl+F is entry 7, never 12
        {&kMediaKeys, 0x83, 0x01, 0},
        {&kMediaKeys, 0xCD, 0x00, 1},
        {&kMediaKeys, 0xCD, 0x01, std::nullopt},
        {&kDevarButtonFunctions, 0x08, 0x77, 4},  // p2 does not count
        {&kDpiFunctions, 0x03, 0x42, 2},
        {&kSystemKeys, 0x04, 0x00, 2},
        {&kOfficeShortcuts, 0x08, 0x15, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findInTable(*c.table, c.p1, c.p2), c.position) << int(c.p1) << "," << int(c.p2);
    EXPECT_EQ(kDevarButtonFunctions.entries.size(), 5u);
    EXPECT_EQ(kDpiFunctions.entries.size(), 3u);
    EXPECT_EQ(kOfficeShortcuts.entries.size(), 16u);
    EXPECT_EQ(kMediaKeys.entries.size(), 18u);
    EXPECT_EQ(kSystemKeys.entries.size(), 3u);
}

// Guards the label rule of every type, including macros past the library and unknown types.
TEST(Catalogue, DisplayNames) {
    const std::vector<std::string> macros = {"first", "second", "third"};
    struct Case {
        KeyFunction code;
        DisplayName name;
    };
    const auto key = [](const char* k) { return DisplayName{DisplayName::LanguageKey, k}; };
    const Case cases[] = {
        {{0x20, 0x01, 0x09}, key("combo_finde")},
        {{0x20, 0x00, 0x04}, key("keyboard_key_A")},
        {{0x20, 0x00, 0x58}, key("keyboard_key_Num Enter")},
        {{0x20, 0x08, 0x07}, key("combo_desktop")},
        {{0x20, 0x03, 0x04}, {}},  // Ctrl+Shift+A: no row, no shortcut
        {{0x00, 0x02, 0x00}, key("keyboard_key_LShift")},
        {{0x10, 0x10, 0x00}, key("devar_key_forward")},
        {{0x11, 0x37, 0x85}, key("devar_key_right_Swing")},
        {{0x11, 0x37, 0x05}, key("devar_key_left_Swing")},
        {{0x12, 0x00, 0x80}, key("devar_key_down_Swing")},
        {{0x12, 0x00, 0x7F}, key("devar_key_up_Swing")},
        {{0x13, 0x02, 0x00}, key("devar_key_DPI_sub")},
        {{0x14, 0x01, 0x02}, key("devar_key_fire_key")},
        {{0x30, 0x83, 0x01}, key("media_text")},
        {{0x21, 0xCD, 0x00}, key("media_play")},
        {{0x40, 0x02, 0x00}, key("system_sleep")},
        {{0x70, 0x02, 0x01}, {DisplayName::Literal, "third"}},
        {{0x71, 0x00, 0x05}, {DisplayName::Literal, "first"}},
        {{0x70, 0x05, 0x01}, {}},  // only three macros: no name
        {{0x70, 0x03, 0x01}, {}},
        {{0x72, 0x03, 0x00}, key("GUN_4")},
        {{0xA0, 0x02, 0x02}, {}},
        {{0x15, 0x00, 0x00}, {}},
        {{0x50, 0x00, 0x00}, {}},
        {{0x22, 0x00, 0x00}, key("close_text")},
        {{0xFF, 0x01, 0x02}, key("close_text")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code.type) << " " << int(c.code.p1) << " "
                                        << int(c.code.p2));
        EXPECT_EQ(displayName(c.code, macros), c.name);
    }
}

// Guards the default tables and the default test against an off-by-one slot.
TEST(Catalogue, DefaultTablesAndIsDefault) {
    const KeyTableBytes mouse = BuiltInMouseKeyTable();
    const uint8_t head[] = {0x10, 0x01, 0x00, 0x10, 0x04, 0x00, 0x10, 0x02, 0x00,
                            0x10, 0x10, 0x00, 0x10, 0x08, 0x00, 0x13, 0x03, 0x00};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), mouse.begin()));
    EXPECT_TRUE(std::all_of(mouse.begin() + 18, mouse.begin() + 510, [](uint8_t b) { return b == 0x05; }));
    EXPECT_EQ(mouse[510], 0);
    EXPECT_EQ(mouse[511], 0);
    const KeyTableBytes keyboard = BuiltInKeyboardKeyTable();
    EXPECT_EQ(std::count(keyboard.begin(), keyboard.end(), 0x05), 510);
    EXPECT_EQ(keyboard[511], 0);

    EXPECT_TRUE(isDefault(1, {0x10, 0x04, 0x00}, mouse));
    EXPECT_FALSE(isDefault(1, {0x10, 0x01, 0x00}, mouse));
    EXPECT_FALSE(isDefault(0, {0x10, 0x01, 0x01}, mouse));
    EXPECT_TRUE(isDefault(6, {0x05, 0x05, 0x05}, mouse));
    EXPECT_FALSE(isDefault(170, {0x00, 0x00, 0x00}, mouse));  // past the last whole slot
}

// Guards the three end styles of the macro choice.
TEST(Catalogue, MacroEndStyles) {
    EXPECT_EQ(MacroFunction(MacroEndStyle::UntilPressedAgain, 2, 9), (KeyFunction{0x70, 0x02, 0x02}));
    EXPECT_EQ(MacroFunction(MacroEndStyle::UntilReleased, 2, 9), (KeyFunction{0x70, 0x02, 0x01}));
    EXPECT_EQ(MacroFunction(MacroEndStyle::FixedCount, 2, 5), (KeyFunction{0x71, 0x02, 0x05}));
}

// Guards the names the screens rely on: every row and entry named, short labels intact.
TEST(Catalogue, NamesAreLanguageKeys) {
    for (const VirtualKeyRow& r : kVirtualKeyMap)
        EXPECT_EQ(std::string_view(r.name).substr(0, kKeyNamePrefix.size()), kKeyNamePrefix);
    std::set<std::string> office;
    for (const CatalogueEntry& e : kOfficeShortcuts.entries) {
        ASSERT_NE(e.name, nullptr);
        office.insert(e.name);
    }
    EXPECT_EQ(office.size(), 16u);  // entry 12 has a name of its own
}

}  // namespace
}  // namespace tavrix
