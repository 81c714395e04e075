// The rows of the mouse's cursor panel: the gun options choose the slot, the step list the
// step, and the fields edit it.
#include "app/key_pages.h"
#include "app/key_routes.h"

namespace tavrix::app {
namespace {

void Slot(const KeyRouteCall& c) {
    if (c.n.wParam == 1) c.pages.ChooseCursorSlot(c.number);
}
void Step(const KeyRouteCall& c) { c.pages.ChooseCursorStep(static_cast<int>(c.n.wParam)); }
void Field(const KeyRouteCall& c) { c.pages.CursorFieldChanged(c.n.senderName); }

constexpr KeyRoute kRows[] = {
    {ui::kEventSelectChanged, "ms_gun_op_", "ChooseCursorSlot", Slot},
    {ui::kEventItemSelect, "ms_cursor_step_combo", "ChooseCursorStep", Step},
    {ui::kEventSelectChanged, "ms_cursor_x_check", "EditCursorStep", Field},
    {ui::kEventSelectChanged, "ms_cursor_y_check", "EditCursorStep", Field},
    {ui::kEventTextChanged, "ms_cursor_x_eidt", "EditCursorStep", Field},
    {ui::kEventTextChanged, "ms_cursor_y_eidt", "EditCursorStep", Field},
    {ui::kEventTextChanged, "ms_cursor_delay_eidt", "EditCursorStep", Field},
};

}  // namespace

const std::span<const KeyRoute> kCursorPageRoutes = kRows;

}  // namespace tavrix::app
