// The catalogue's functions by name for tavrixctl: tavrixctl functions, and the button and
// key assignments of set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/ctl_common.h"
#include "keys/key_function.h"

namespace tavrix::ctl {

// The buttons set ms button takes, as the mouse page shows them.
constexpr int kMouseButtons = 7;

// A function by the catalogue's name: its language key (the ready-made functions, the
// keyboard keys by "keyboard_key_" and their label, the cursor macros), or for the picture
// menu's two items without one, "double_click" and "off".
struct NamedFunction {
    std::string name;
    KeyFunction code;
    std::string labelKey;  // the language key of the button's label; empty: the name
};
// What the picture menu and the tabs offer the kind, in catalogue order; each name once.
std::vector<NamedFunction> FunctionCatalogue(DeviceKind kind);
// The function of that name (ignoring case; a keyboard key also by its label alone).
bool FindFunction(DeviceKind kind, std::string_view word, NamedFunction& found);

// tavrixctl functions [ms|kb]: args are the words after "functions".
int FunctionsCommand(const std::vector<std::string>& args, const Options& options);

// One assignment of set: button N of the mouse or the keyboard key of that name takes a
// function, or "default", the slot's entry of the device's default table.
struct KeyAssignment {
    int button = 0;         // mouse: 1..kMouseButtons
    std::string keyName;    // keyboard: the key's name
    KeyFunction keyCode{};  // keyboard: the key's factory function, which finds its slot
    bool toDefault = false;
    KeyFunction code{};
    std::string name;      // the function's name
    std::string labelKey;  // the language key of its label
    int slot = -1;         // the key-table slot, once resolved against the device
};
// Reads the target and function words; empty when good, else the message.
std::string ParseAssignment(DeviceKind kind, const std::string& target, const std::string& function,
                            KeyAssignment& out);
// Finds the slot (and the default code) in the device data as read; empty when good.
std::string ResolveAssignment(DeviceKind kind, KeyAssignment& assignment);
// The English text of a language key from the installed skin, for a button's label; the key
// itself when there is none.
std::string EnglishLabel(const std::string& key);

}  // namespace tavrix::ctl
