// The small dialogs of key assignment and macro editing: the key-set dialog CKbkey, the macro
// choice dialog Cmacro and the delay dialog Cdelay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "keys/catalogue.h"
#include "ui/ui.h"

namespace tavrix {
class ButtonNameFile;
}

namespace tavrix::app {

// CKbkey ("Kbkeyset.xml"): captures keys (mode 16, aimed at itself) until confirmed; the last
// key of type 0x20 is kept and its short name shown in kb_name_edit.
struct KeySetResult {
    KeyFunction code;
    size_t row = 0;     // VirtualKeyMap row
    std::string label;  // the name without "keyboard_key_"
};
// Centred on the owner, or with atPointer at the pointer less (10, 30), kept on its screen (the
// macro manager's "insert key").
std::optional<KeySetResult> RunKeySetDialog(ui::Window* owner, bool atPointer = false);

// Cmacro ("marcoset.xml"): the macro library's names, the end style and the repeat count,
// preselected from the profile's "MACROSET". None when cancelled or nothing was chosen.
struct MacroChoice {
    KeyFunction code;
    int macro = 0;
    MacroEndStyle style = MacroEndStyle::UntilReleased;
    std::string name;
};
std::optional<MacroChoice> RunMacroChoiceDialog(ui::Window* owner, const ButtonNameFile& names);

// Cdelay ("delay.xml"): a number of milliseconds, x_edit starting at "10"; none when cancelled.
std::optional<uint32_t> RunDelayDialog(ui::Window* owner);

// The dialogs' windows are centred on their owner, or placed at a point when one is given.
void PlaceDialog(ui::Window& dialog, ui::Window* owner);

}  // namespace tavrix::app
