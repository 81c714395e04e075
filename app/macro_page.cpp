// The macro pages of the mouse and the keyboard.
#include "app/macro_page.h"

#include <algorithm>

#include "app/app_context.h"
#include "app/macro_manager.h"
#include "app/msg_wnd.h"
#include "keys/catalogue.h"
#include "platform/log.h"

namespace tavrix::app {
namespace {

// Shows and edits macros on the mouse and keyboard pages; a bool picks the device's controls,
// library paths and DeviceState. Selecting a macro loads its actions as text lines along with
// their line numbers in the file, and selecting an action fills the row editor. A change there is
// parsed back into the action, redrawn and written to that one line, so lines and lineNumbers must
// stay in step. Controls are filled inside a LoadingScope, and the selection and edit handlers
// return at once while m_shared.loading is set.
constexpr int kMouseMacroItems = 14;  // the row editor's mouse list: 5 buttons × 2, 4 moves

// The row editor's mouse items: buttons as press/release pairs, then the four moves.
struct MouseItem {
    // The same form as an action's event: kEventKindMask gives the kind, kEventPress marks a
    // press.
    uint8_t event;
    // Zero for the moves, whose distance is kept in the action's own code.
    uint8_t code;
    const char* name;
};
// An entry's position is also its item number in the mouse list, so the order must not differ
// between filling, selecting and reading back that list.
constexpr MouseItem kMouseItems[kMouseMacroItems] = {
    {0x81, kButtonLeft, "devar_key_left"},       {0x01, kButtonLeft, "devar_key_left"},
    {0x81, kButtonRight, "devar_key_right"},     {0x01, kButtonRight, "devar_key_right"},
    {0x81, kButtonMiddle, "devar_key_middle"},   {0x01, kButtonMiddle, "devar_key_middle"},
    {0x81, kButtonForward, "devar_key_forward"}, {0x01, kButtonForward, "devar_key_forward"},
    {0x81, kButtonBack, "devar_key_back"},       {0x01, kButtonBack, "devar_key_back"},
    {0x84, 0, "devar_move_to_left_text"},        {0x04, 0, "devar_move_to_right_text"},
    {0x85, 0, "devar_move_to_up_text"},          {0x05, 0, "devar_move_to_down_text"},
};

int MouseItemOf(const MacroAction& a) {
    const uint8_t kind = a.event & kEventKindMask;
    for (int i = 0; i < kMouseMacroItems; ++i) {
        const MouseItem& m = kMouseItems[i];
        if (kind == kEventDevarButton && m.event == a.event && m.code == a.code) return i;
        // Moves are compared by event alone, since their code is a distance: event 0x85 with code
        // 30 is item 12. Comparing the code as well would find only moves of 0.
        if ((kind == kEventMoveX || kind == kEventMoveY) && m.event == a.event) return i;
    }
    return -1;
}

}  // namespace

void MacroPage::FillFixedLists() {
    const LoadingScope loading(m_shared);
    std::vector<std::string> keys;
    // One item per table row, in table order, because the selected item's number is later used as
    // the row of kVirtualKeyMap.
    for (size_t r = 0; r < kKeyboardRowCount; ++r) keys.emplace_back(kVirtualKeyMap[r].name);
    for (bool keyboard : {false, true}) {
        FillTextList(Window(), PageControl(keyboard, "macro_combo_keyselect"), keys);
        // Press is item 0 and release item 1; the row editor relies on these positions.
        FillTextList(Window(), PageControl(keyboard, "macro_combo_upordown"), {"ui_macro_press", "ui_macro_release"});
        ui::WithControl(Window(), PageControl(keyboard, "macro_combo_mouselect"), [&](ui::Control& c) {
            c.RemoveAllItems();
            for (const MouseItem& m : kMouseItems) {
                const uint8_t kind = m.event & kEventKindMask;
                std::string text = Toolkit().LanguageText(m.name);
                // The two entries of a button share one name, so the direction is added to tell
                // them apart. Moves have a name for each direction.
                if (kind == kEventDevarButton)
                    text += " \u00B7 " +
                            Toolkit().LanguageText((m.event & kEventPress) ? "ui_macro_press" : "ui_macro_release");
                c.AddItem(text, m.name);
            }
        });
    }
}

void MacroPage::OpenMacroManager() {
    m_keys.HidePictureMenu();
    CmarcoManagerDialog dialog(m_host.window, Paths(false));
    dialog.Run();
    // The close code does not matter, because edits made before a cancel are in the library too.
    if (!dialog.Saved()) return;
    FillMacroLists(false);
    // Labels name macros by number; a saved macro may have changed the names.
    m_keys.RefreshLabels(KeyPage::CurrentSlot(false));
}

void MacroPage::FillMacroLists(bool keyboard) {
    // The lists stop at the first missing name, as the dialogs do: a damaged count never
    // fills them with thousands of placeholders.
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    {
        const LoadingScope loading(m_shared);
        for (const char* list : {"MacroName_list", "key_fct_combo_23"}) {
            ui::WithControl(Window(), PageControl(keyboard, list), [&](ui::Control& c) {
                // The selection is kept by position. If item 4 was selected and only four names
                // remain, nothing is selected again.
                const int selected = c.SelectedIndex();
                c.RemoveAllItems();
                for (const auto& n : names) c.AddItem(n, n);
                if (selected >= 0 && selected < c.ItemCount()) c.SelectItem(selected);
            });
        }
        for (const char* button :
             {"macro_btn_save", "macro_btn_down", "macro_btn_up", "macro_btn_uptop", "macro_btn_downbottom",
              "macro_btn_delete", "macro_btn_deleteall", "macro_btn_cancel", "macro_btn_redio"})
            ui::WithControl(Window(), PageControl(keyboard, button), [](ui::Control& c) { c.SetEnabled(false); });
    }
    DeviceState& page = Of(keyboard);
    // The macro shown is no longer in the library, so the page forgets its lines and an edit
    // cannot end up in some other macro. With no macro selected (-1) the test is false.
    if (page.macro >= static_cast<int>(names.size())) {
        page.macro = -1;
        page.lines.clear();
        page.lineNumbers.clear();
        ShowActionRowsOnPage(keyboard);
    }
}

// Text that cannot be parsed is shown as it is, so the row does not vanish. Moves also show their
// distance, which for other actions would be a bare key or button code.
std::string MacroPage::PageRowText(const std::string& line) const {
    const auto a = parseAction(line);
    if (!a) return line;
    const bool press = (a->event & kEventPress) != 0;
    const uint8_t kind = a->event & kEventKindMask;
    std::string text = press ? "\u25BC  " : "\u25B2  ";
    text += Toolkit().LanguageText(a->name);
    if (kind == kEventMoveX || kind == kEventMoveY) text += " " + std::to_string(a->code);
    text += "    \u2192 " + std::to_string(a->Delay()) + " ms";
    return text;
}

void MacroPage::ShowActionRowsOnPage(bool keyboard) {
    DeviceState& page = Of(keyboard);
    const LoadingScope loading(m_shared);
    ui::WithControl(Window(), PageControl(keyboard, "Macro_list"), [&](ui::Control& c) {
        c.RemoveAllItems();
        // The item shows readable text but carries the stored line as its value.
        for (const auto& line : page.lines) c.AddItem(PageRowText(line), line);
        if (page.row >= 0 && page.row < c.ItemCount()) c.SelectItem(page.row);
    });
}

void MacroPage::SelectMacroOnPage(bool keyboard, int index) {
    if (m_shared.loading) return;
    DeviceState& page = Of(keyboard);
    ui::Control* bar = Window().FindControl(PageControl(keyboard, "macro_tab_saveorcancel"));
    // While this bar is visible, switching to another macro is refused with a message and the page
    // keeps the current one.
    if (bar && bar->Visible()) {
        ShowMessage(m_host.window, "", "message_text_4", true);
        return;
    }
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    page.macro = index;
    // The row belonged to the previous macro and would select an unrelated action in the new one.
    page.row = -1;
    SetText(PageControl(keyboard, "macro_edit_macroname"), names[static_cast<size_t>(index)]);
    page.lines.clear();
    page.lineNumbers.clear();
    for (const StoredAction& s : readStoredActions(Paths(keyboard), names[static_cast<size_t>(index)])) {
        page.lines.push_back(formatAction(s.action));
        page.lineNumbers.push_back(s.line);
    }
    ShowActionRowsOnPage(keyboard);
    ui::WithControl(Window(), PageControl(keyboard, "tab_macro_edit"), [](ui::Control& c) { c.SetVisible(false); });
}

void MacroPage::SelectActionOnPage(bool keyboard, int row) {
    if (m_shared.loading) return;
    DeviceState& page = Of(keyboard);
    if (row < 0 || row >= static_cast<int>(page.lines.size())) return;
    // Remembered for PageRowChanged, which edits whichever row was selected last.
    page.row = row;
    const auto a = parseAction(page.lines[static_cast<size_t>(row)]);
    if (!a) return;
    // From here on the editor's fields are filled by code; without the scope each change could
    // come back through PageRowChanged as an edit.
    const LoadingScope loading(m_shared);
    const uint8_t kind = a->event & kEventKindMask;
    const bool keyAction = kind == kEventKey || kind == kEventModifier;
    ui::WithControl(Window(), PageControl(keyboard, "tab_macro_edit"), [&](ui::Control& c) {
        c.SetVisible(true);
        c.SelectTab(keyAction ? 0 : 1);
    });
    if (keyAction) {
        int item = -1;
        for (size_t r = 0; r < kKeyboardRowCount; ++r) {
            const KeyFunction& code = kVirtualKeyMap[r].code;
            // Ordinary keys are found by p2, modifiers by p1 in rows whose p2 is 0. Without the
            // test for zero, a key action with code 0 would match the first modifier row.
            if ((kind == kEventKey && code.p2 == a->code && code.p2 != 0) ||
                (kind == kEventModifier && code.p2 == 0 && code.p1 == a->code)) {
                item = static_cast<int>(r);
                break;
            }
        }
        // With no matching row the item is -1, and PageRowChanged then leaves the action's key as
        // it was.
        ui::WithControl(Window(), PageControl(keyboard, "macro_combo_keyselect"),
                        [&](ui::Control& c) { c.SelectItem(item); });
        ui::WithControl(Window(), PageControl(keyboard, "macro_combo_upordown"),
                        [&](ui::Control& c) { c.SelectItem((a->event & kEventPress) ? 0 : 1); });
        SetText(PageControl(keyboard, "_macro_edit_ActionDelay"), std::to_string(a->Delay()));
    } else {
        ui::WithControl(Window(), PageControl(keyboard, "macro_combo_mouselect"),
                        [&](ui::Control& c) { c.SelectItem(MouseItemOf(*a)); });
        SetText(PageControl(keyboard, "macro_edit_mou_pointer_skewing"), std::to_string(a->code));
        SetText(PageControl(keyboard, "_macro_edit_mou_action_delay"), std::to_string(a->Delay()));
    }
}

// Rebuilds the selected action from the editor's fields, starting from the stored one so that
// whatever the fields do not cover is kept. Returns without a change if no row is selected or the
// line cannot be parsed.
void MacroPage::PageRowChanged(bool keyboard) {
    if (m_shared.loading) return;
    DeviceState& page = Of(keyboard);
    const int row = page.row;
    if (row < 0 || row >= static_cast<int>(page.lines.size())) return;
    auto a = parseAction(page.lines[static_cast<size_t>(row)]);
    if (!a) return;
    auto text = [&](std::string_view name) {
        ui::Control* c = Window().FindControl(PageControl(keyboard, name));
        return c ? c->Text() : std::string();
    };
    // A missing control reads as -1, the same as no selection.
    auto index = [&](std::string_view name) {
        ui::Control* c = Window().FindControl(PageControl(keyboard, name));
        return c ? c->SelectedIndex() : -1;
    };
    const uint8_t kind = a->event & kEventKindMask;
    if (kind == kEventKey || kind == kEventModifier) {
        const int item = index("macro_combo_keyselect");
        // Only item 1 means release, so a list without a selection counts as press.
        const bool press = index("macro_combo_upordown") != 1;
        if (item >= 0) {
            if (auto made = KeyAction(static_cast<size_t>(item), press)) {
                // KeyAction makes a new action, so the old delay is carried over before the new
                // one replaces the old.
                made->delayLow = a->delayLow;
                made->delayHigh = a->delayHigh;
                *a = *made;
            }
        }
        // The delay is held in a low and a high byte, so 70000 is cut to 65535 and a negative
        // number to 0.
        a->SetDelay(static_cast<uint64_t>(std::clamp<int64_t>(ReadDecimal(text("_macro_edit_ActionDelay")), 0, 65535)));
    } else {
        const int item = index("macro_combo_mouselect");
        if (item >= 0 && item < kMouseMacroItems) {
            const MouseItem& m = kMouseItems[item];
            a->event = m.event;
            a->name = m.name;
            a->down = (m.event & kEventPress) ? 1 : 0;
            const uint8_t k = m.event & kEventKindMask;
            // A button takes its code from the table. A move stores its distance in this single
            // byte, so 300 becomes 255.
            a->code = k == kEventDevarButton ? m.code
                                             : static_cast<uint8_t>(std::clamp<int64_t>(
                                                   ReadDecimal(text("macro_edit_mou_pointer_skewing")), 0, 255));
        }
        a->SetDelay(static_cast<uint64_t>(std::clamp<int64_t>(ReadDecimal(text("_macro_edit_mou_action_delay")), 0,
                                                              65535)));
    }
    std::string& line = page.lines[static_cast<size_t>(row)];
    const std::string edited = formatAction(*a);
    // Choosing the same values again ends here and writes nothing to the file.
    if (edited == line) return;
    line = edited;
    ui::WithControl(Window(), PageControl(keyboard, "Macro_list"),
                    [&](ui::Control& c) { c.SetItemText(row, PageRowText(line)); });
    // Saved at once, as the macro manager saves its edits: picking another macro keeps it.
    // Only this action's own line is rewritten, so lines the page could not show stay.
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    // With no macro selected, -1 turns into a huge unsigned number and fails the range test below.
    const auto macro = static_cast<size_t>(page.macro);
    if (macro >= names.size() || static_cast<size_t>(row) >= page.lineNumbers.size()) return;
    const int written = writeActionLine(Paths(keyboard), names[macro], page.lineNumbers[static_cast<size_t>(row)], *a);
    // A failed write is only logged; the page goes on showing the edited action.
    if (written != kMacroOk)
        LogDebug("macro page: the edited action of %s was not saved (%d)", names[macro].c_str(), written);
}

// Renames the page's macro to the text in the name field and writes its actions from the page's
// lines. Works only with a selected macro that is still in the index.
void MacroPage::RenameOnPage(bool keyboard) {
    DeviceState& page = Of(keyboard);
    if (page.macro < 0) return;
    const MacroLibraryPaths paths = Paths(keyboard);
    std::vector<std::string> names = readIndex(paths);
    const auto position = static_cast<size_t>(page.macro);
    if (position >= names.size()) return;
    ui::Control* edit = Window().FindControl(PageControl(keyboard, "macro_edit_macroname"));
    if (!edit) return;
    const std::string name = edit->Text();
    if (name == names[position]) return;
    std::vector<MacroAction> actions;
    for (const auto& line : page.lines)
        if (auto a = parseAction(line)) actions.push_back(*a);
    const int result = renameMacroOnPage(paths, names, position, name, actions);
    // Whatever the reason for the failure, the field gets the old name back; only a taken or
    // invalid name is explained to the user.
    if (result != kMacroOk) {
        if (result == kMacroNameTaken)
            ShowMessage(m_host.window, "", "message_text_5", true);
        else if (result == kMacroBadName)
            ShowMessage(m_host.window, "error", "Invalid Macro Name", false);
        edit->SetText(names[position]);
        return;
    }
    // The file now holds the listed actions as lines 0 … n-1.
    page.lineNumbers.resize(page.lines.size());
    // Later edits write by these numbers, so the old ones could point at the wrong line of the
    // rewritten file.
    for (size_t k = 0; k < page.lineNumbers.size(); ++k) page.lineNumbers[k] = k;
    FillMacroLists(keyboard);
    ui::WithControl(Window(), PageControl(keyboard, "MacroName_list"), [&](ui::Control& c) {
        // Reselecting must not count as the user's choice, or SelectMacroOnPage would load the
        // macro again and drop the selected row.
        const LoadingScope loading(m_shared);
        c.SelectItem(page.macro);
    });
    // Key labels can contain macro names, so the labels of the device concerned are redrawn.
    if (!keyboard)
        m_keys.RefreshLabels(KeyPage::CurrentSlot(false));
    else
        m_keys.RefreshKeyboardLabels();
}

}  // namespace tavrix::app
