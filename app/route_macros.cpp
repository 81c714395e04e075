// The rows of the macro pages of mouse and keyboard and of the macro manager's button.
#include "app/dispatch.h"
#include "app/key_pages.h"

namespace tavrix::app {
namespace {

// Events from the macro pages of both devices are turned into calls on one MacroPage. The tables
// at the end pair an event type with rows, and a row ties a control name to a handler wrapped in
// Run. The handlers keep no state: they take the device from the first letter of the sender's
// name, where k or K means keyboard and anything else, even an empty name, means mouse, and the
// chosen row from wParam.
bool KeyboardRow(const RouteCall& c) {
    return !c.n.senderName.empty() && (c.n.senderName[0] == 'k' || c.n.senderName[0] == 'K');
}
int Index(const RouteCall& c) { return static_cast<int>(c.n.wParam); }

// The handler is a template argument, so each use is a plain function that fits a constexpr row. A
// target without key pages drops the call silently.
template <void (*Op)(MacroPage&, const RouteCall&)>
void Run(const RouteCall& c) {
    if (c.target.keys) Op(c.target.keys->Macro(), c);
}

void Manager(MacroPage& p, const RouteCall&) { p.OpenMacroManager(); }
void Macro(MacroPage& p, const RouteCall& c) { p.SelectMacroOnPage(KeyboardRow(c), Index(c)); }
void Action(MacroPage& p, const RouteCall& c) { p.SelectActionOnPage(KeyboardRow(c), Index(c)); }
// Only the device is passed on, not which field changed or its new value, so every key, button,
// delay and offset field can share this handler.
void RowEdit(MacroPage& p, const RouteCall& c) { p.PageRowChanged(KeyboardRow(c)); }
void Rename(MacroPage& p, const RouteCall& c) { p.RenameOnPage(KeyboardRow(c)); }

constexpr Route kClicks[] = {
    {"marco_manager_btn", "OpenMacroManager", Run<Manager>},
};

constexpr Route kLists[] = {
    {"ms_MacroName_list", "SelectMacroOnPage", Run<Macro>},
    {"kb_MacroName_list", "SelectMacroOnPage", Run<Macro>},
    {"ms_Macro_list", "SelectActionOnPage", Run<Action>},
    {"kb_Macro_list", "SelectActionOnPage", Run<Action>},
    {"ms_macro_combo_keyselect", "PageRowChanged", Run<RowEdit>},
    {"kb_macro_combo_keyselect", "PageRowChanged", Run<RowEdit>},
    {"ms_macro_combo_mouselect", "PageRowChanged", Run<RowEdit>},
    {"kb_macro_combo_mouselect", "PageRowChanged", Run<RowEdit>},
    {"ms_macro_combo_upordown", "PageRowChanged", Run<RowEdit>},
    {"kb_macro_combo_upordown", "PageRowChanged", Run<RowEdit>},
};

// A click on an action row opens its editor, also on the row already selected.
constexpr Route kPicks[] = {
    {"ms_Macro_list", "SelectActionOnPage", Run<Action>},
    {"kb_Macro_list", "SelectActionOnPage", Run<Action>},
};

// Control names have to be kept exactly as spelled: the delay edits have two underscores after the
// device letters, the pointer edit one. The device is still found, as only the first letter
// counts.
constexpr Route kEdits[] = {
    {"ms__macro_edit_ActionDelay", "PageRowChanged", Run<RowEdit>},
    {"kb__macro_edit_ActionDelay", "PageRowChanged", Run<RowEdit>},
    {"ms__macro_edit_mou_action_delay", "PageRowChanged", Run<RowEdit>},
    {"kb__macro_edit_mou_action_delay", "PageRowChanged", Run<RowEdit>},
    {"ms_macro_edit_mou_pointer_skewing", "PageRowChanged", Run<RowEdit>},
    {"kb_macro_edit_mou_pointer_skewing", "PageRowChanged", Run<RowEdit>},
};

// Leaving the name edit ("killfocus") renames the macro, and so does Enter ("return").
constexpr Route kNameEdit[] = {
    {"ms_macro_edit_macroname", "RenameOnPage", Run<Rename>},
    {"kb_macro_edit_macroname", "RenameOnPage", Run<Rename>},
};

// The name edit is listed under two events, so Enter followed by leaving the edit calls
// RenameOnPage twice.
constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},       {ui::kEventItemSelect, kLists}, {ui::kEventTextChanged, kEdits},
    {ui::kEventKillFocus, kNameEdit}, {ui::kEventReturn, kNameEdit},  {ui::kEventItemClick, kPicks},
};

}  // namespace

const PageRoutes kMacroRoutes = {"macro pages", kEvents};

}  // namespace tavrix::app
