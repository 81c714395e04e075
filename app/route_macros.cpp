// The rows of the macro pages of mouse and keyboard and of the macro manager's button.
#include "app/key_pages.h"
#include "app/key_routes.h"

namespace tavrix::app {
namespace {

bool KeyboardRow(const KeyRouteCall& c) { return !c.n.senderName.empty() && (c.n.senderName[0] == 'k' || c.n.senderName[0] == 'K'); }
int Index(const KeyRouteCall& c) { return static_cast<int>(c.n.wParam); }

void Manager(const KeyRouteCall& c) { c.pages.OpenMacroManager(); }
void Macro(const KeyRouteCall& c) { c.pages.SelectMacroOnPage(KeyboardRow(c), Index(c)); }
void Action(const KeyRouteCall& c) { c.pages.SelectActionOnPage(KeyboardRow(c), Index(c)); }
void RowEdit(const KeyRouteCall& c) { c.pages.PageRowChanged(KeyboardRow(c)); }
void Rename(const KeyRouteCall& c) { c.pages.RenameOnPage(KeyboardRow(c)); }

constexpr KeyRoute kRows[] = {
    {ui::kEventClick, "marco_manager_btn", "OpenMacroManager", Manager},
    {ui::kEventItemSelect, "ms_MacroName_list", "SelectMacroOnPage", Macro},
    {ui::kEventItemSelect, "kb_MacroName_list", "SelectMacroOnPage", Macro},
    {ui::kEventItemSelect, "ms_Macro_list", "SelectActionOnPage", Action},
    {ui::kEventItemSelect, "kb_Macro_list", "SelectActionOnPage", Action},
    {ui::kEventItemSelect, "ms_macro_combo_keyselect", "PageRowChanged", RowEdit},
    {ui::kEventItemSelect, "kb_macro_combo_keyselect", "PageRowChanged", RowEdit},
    {ui::kEventItemSelect, "ms_macro_combo_mouselect", "PageRowChanged", RowEdit},
    {ui::kEventItemSelect, "kb_macro_combo_mouselect", "PageRowChanged", RowEdit},
    {ui::kEventItemSelect, "ms_macro_combo_upordown", "PageRowChanged", RowEdit},
    {ui::kEventItemSelect, "kb_macro_combo_upordown", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "ms__macro_edit_ActionDelay", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "kb__macro_edit_ActionDelay", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "ms__macro_edit_mou_action_delay", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "kb__macro_edit_mou_action_delay", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "ms_macro_edit_mou_pointer_skewing", "PageRowChanged", RowEdit},
    {ui::kEventTextChanged, "kb_macro_edit_mou_pointer_skewing", "PageRowChanged", RowEdit},
    {ui::kEventKillFocus, "ms_macro_edit_macroname", "RenameOnPage", Rename},
    {ui::kEventKillFocus, "kb_macro_edit_macroname", "RenameOnPage", Rename},
    {ui::kEventReturn, "ms_macro_edit_macroname", "RenameOnPage", Rename},
    {ui::kEventReturn, "kb_macro_edit_macroname", "RenameOnPage", Rename},
};

}  // namespace

const std::span<const KeyRoute> kMacroPageRoutes = kRows;

}  // namespace tavrix::app
