// The rows of the desktop pointer panels: pointer speed, double-click time and wheel lines,
// and the buttons that show and hide those panels.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/dispatch.h"

namespace tavrix::app {
namespace {

int Position(const ui::Notification& n) { return static_cast<int>(std::clamp<int64_t>(n.wParam, INT_MIN, INT_MAX)); }

// The rows of these panels need the window and the pointer hooks.
template <void (*Op)(ui::Window&, int, const PointerHooks&)>
void Slider(const RouteCall& c) {
    if (c.target.window && c.target.pointer) Op(*c.target.window, Position(c.n), *c.target.pointer);
}

template <void (*Op)(ui::Window&, const PointerHooks&)>
void Wheel(const RouteCall& c) {
    if (c.target.window && c.target.pointer) Op(*c.target.window, *c.target.pointer);
}

void WheelEditChanged(const RouteCall& c) {
    if (c.target.window) OnWheelEditChanged(*c.target.window);
}

void Panel(const RouteCall& c) {
    if (c.target.window) TogglePanel(*c.target.window, c.row.control, c.row.target);
}

constexpr Route kClicks[] = {
    {kWheelUpButton, "OnWheelSpeedUp", Wheel<OnWheelSpeedUp>},
    {kWheelDownButton, "OnWheelSpeedDown", Wheel<OnWheelSpeedDown>},
    {"devar_speed_btn", "TogglePanel", Panel, "devar_speed"},
    {"DBC_speed_btn", "TogglePanel", Panel, "db_click_speed"},
    {"gunlun_speed_btn", "TogglePanel", Panel, "gunlun_speed"},
};

constexpr Route kSelections[] = {
    {kWheelRowOption, "OnWheelRowMode", Wheel<OnWheelRowMode>},
    {kWheelScreenOption, "OnWheelScreenMode", Wheel<OnWheelScreenMode>},
};

constexpr Route kSliders[] = {
    {kPointerSpeedSlider, "OnPointerSpeedSlider", Slider<OnPointerSpeedSlider>},
    {kDoubleClickSlider, "OnDoubleClickSlider", Slider<OnDoubleClickSlider>},
};

constexpr Route kDrags[] = {
    {kPointSpeedSlider, "OnPointSpeedMove", Slider<OnPointSpeedMove>},
};

constexpr Route kEdits[] = {
    {kWheelEdit, "OnWheelEditChanged", WheelEditChanged},
};

constexpr Route kFocusLost[] = {
    {kWheelEdit, "OnWheelEditLeft", Wheel<OnWheelEditLeft>},
};

// clang-format off
constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},         {ui::kEventSelectChanged, kSelections},
    {ui::kEventValueChanged, kSliders}, {ui::kEventMoveValueChanged, kDrags},
    {ui::kEventTextChanged, kEdits},    {ui::kEventKillFocus, kFocusLost},
};
// clang-format on

// The wheel edit's events also arrive under the name other code gives it.
constexpr RouteAlias kAliases[] = {{kWheelEditAlias, kWheelEdit}};

}  // namespace

const PageRoutes kPointerRoutes = {"pointer", kEvents, kAliases};

}  // namespace tavrix::app
