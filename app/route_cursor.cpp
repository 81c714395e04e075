// The rows of the mouse's cursor panel: the gun options choose the slot, the step list the
// step, and the fields edit it.
#include "app/dispatch.h"
#include "app/key_pages.h"
#include "platform/variant.h"

namespace tavrix::app {
namespace {

template <void (*Op)(CursorPage&, const RouteCall&)>
void Run(const RouteCall& c) {
    if (c.target.keys) Op(c.target.keys->Cursor(), c);
}

// An option reports its clearing too; only the one selected chooses.
void Slot(CursorPage& p, const RouteCall& c) {
    if (c.n.wParam == 1) p.ChooseCursorSlot(c.number);
}
void Step(CursorPage& p, const RouteCall& c) { p.ChooseCursorStep(static_cast<int>(c.n.wParam)); }
void Field(CursorPage& p, const RouteCall& c) { p.CursorFieldChanged(c.n.senderName); }

constexpr Route kGunOptions[] = {
    {"ms_gun_op_", "ChooseCursorSlot", Run<Slot>},
};

constexpr Route kSelections[] = {
    {"ms_cursor_x_check", "EditCursorStep", Run<Field>},
    {"ms_cursor_y_check", "EditCursorStep", Run<Field>},
};

constexpr Route kLists[] = {
    {"ms_cursor_step_combo", "ChooseCursorStep", Run<Step>},
};

constexpr Route kEdits[] = {
    {"ms_cursor_x_eidt", "EditCursorStep", Run<Field>},
    {"ms_cursor_y_eidt", "EditCursorStep", Run<Field>},
    {"ms_cursor_delay_eidt", "EditCursorStep", Run<Field>},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventSelectChanged, kGunOptions},
    {ui::kEventSelectChanged, kSelections},
    {ui::kEventItemSelect, kLists},
    {ui::kEventTextChanged, kEdits},
};

// The reduced variant has no gun options: its panel edits the first cursor macro.
constexpr EventRoutes kReducedEvents[] = {
    {ui::kEventSelectChanged, kSelections},
    {ui::kEventItemSelect, kLists},
    {ui::kEventTextChanged, kEdits},
};

}  // namespace

const PageRoutes kCursorRoutes = {"cursor panel", kReducedVariant ? std::span<const EventRoutes>(kReducedEvents)
                                                                  : std::span<const EventRoutes>(kEvents)};

}  // namespace tavrix::app
