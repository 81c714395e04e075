// Button assignment without a screen: the edit state of the function tabs, the code the tabs
// build, the clamps of their number fields, and the items and places of the picture menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "keys/catalogue.h"

namespace tavrix {

// What the function tabs of one device kind are editing.
struct EditState {
    uint16_t slot = 0;       // key-table slot the tabs write to
    KeyFunction code{};      // the function being built
    uint8_t category = 0;    // the chosen category's type value
    int categoryItem = 0;    // the category list's item
    bool capturing = false;  // single-key capture runs for the tabs
};

// The category list's item → the category's type. The mouse offers 12 items, the keyboard 11;
// both return none for an item outside the list. Mouse item 10 is Gun, keyboard item 10 the
// office shortcuts (type 0x20).
std::optional<uint8_t> TabCategory(bool keyboard, int item);
// The category item showing a function of a type (the reverse, for loading a slot's code).
int TabItemForCode(bool keyboard, const KeyFunction& code, bool isDefaultCode);
// Whether a category takes its key from single-key capture.
bool IsCaptureItem(bool keyboard, int item);

// What the pages' lists and fields hold when the tabs build a code. Lists: the selected item
// (-1 none). Fields: already clamped numbers.
struct TabValues {
    int combo11 = -1, combo12 = -1, combo13 = -1, combo14 = -1;
    int combo21 = -1, combo22 = -1, combo23 = -1, combo24 = -1, combo25 = -1, combo26 = -1;
    int edit11 = 0, edit12 = 0, edit15 = 0, edit16 = 0, edit17 = 0, edit18 = 0, edit19 = 0, edit20 = 0;
    int edit25 = 1;
    std::optional<KeyFunction> captured;  // the key single-key capture kept (edit 21 not empty)
};

// The code the tabs build for a category item, or none when they must not write (no list item,
// no captured key, no macro chosen). Category 0 is the slot's default entry.
std::optional<KeyFunction> BuildTabCode(bool keyboard, int categoryItem, const TabValues& values,
                                        std::span<const uint8_t> defaultTable, size_t slot);

// The limits of the tabs' number fields by the field's number (11, 12, 15-20, 25); none for a
// field without one.
struct FieldLimits {
    int minimum, maximum;
};
std::optional<FieldLimits> TabFieldLimits(int field);
// A field's text as the tabs keep it: not a number reads 0, then clamped to the limits.
int ClampFieldValue(std::string_view text, FieldLimits limits);

// Picture menu: its lists and items.
enum class MenuAction : uint8_t { Code, KeySetDialog, MacroDialog, LabelOnly };
struct MenuItemDef {
    const char* name;  // the control name of the item
    const char* list;  // the list it sits in
    MenuAction action;
    KeyFunction code;
};
std::span<const MenuItemDef> PictureMenuItems();
const MenuItemDef* FindMenuItem(std::string_view name);

struct MenuRect {
    int left, top, right, bottom;
    bool operator==(const MenuRect&) const = default;
};
constexpr const char* kPictureMenu = "devar_key_list";
// Where devar_key_list opens for button 2-7; none for the others.
std::optional<MenuRect> PictureMenuPlace(int button);
// The sub-list a sub-menu entry opens, and its place for a menu whose top is `top`.
struct SubMenu {
    const char* entry;
    const char* list;
    MenuRect place;  // top and bottom relative to the menu's top
};
std::span<const SubMenu> PictureSubMenus();
const SubMenu* FindSubMenuEntry(std::string_view entry);

// The default labels of buttons 2-7 when the profile names none.
const char* DefaultButtonLabel(int button);

// The keyboard's tooltip of a key: the default name's text alone while the key holds its
// default, else that text, the "Key_Set" text and the assigned function's name.
std::string KeyTooltip(std::string_view defaultText, std::string_view keySetText, std::string_view assignedText,
                       bool holdsDefault);

}  // namespace tavrix
