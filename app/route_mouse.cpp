// The rows of the mouse performance page: sensitivity stages, their colours, the report rate
// and the page's panels.
#include "app/dispatch.h"
#include "platform/log.h"
#include "settings/devar_settings.h"

namespace tavrix::app {
namespace {

// The rows of this page need the mouse's channel, the window and the settings hooks.
bool Ready(const RouteCall& c) { return c.target.mouse && c.target.window && c.target.hooks; }

void DpiColour(const RouteCall& c) {
    if (Ready(c)) SetDpiColour(*c.target.mouse, c.target.window, *c.target.hooks, c.number);
}

// Sliders report the position they show; a notification raised without a sender carries it.
int SliderValue(const ui::Notification& n) { return n.sender ? n.sender->Value() : static_cast<int>(n.wParam); }

void DpiStage(const RouteCall& c) {
    if (Ready(c)) SetDpiStage(*c.target.mouse, c.target.window, *c.target.hooks, c.number, SliderValue(c.n));
}

void ReportRate(const RouteCall& c) {
    if (Ready(c)) SetReportRate(*c.target.mouse, c.target.window, *c.target.hooks, SliderValue(c.n));
}

void ReportRateItem(const RouteCall& c) {
    if (Ready(c)) SelectReportRate(*c.target.mouse, c.target.window, *c.target.hooks, static_cast<int>(c.n.wParam));
}

// The sensor height is shown but not sent: what it changes on the mouse is not known.
void SensorHeight(const RouteCall& c) { LogDebug("sensor height %d", c.n.sender ? c.n.sender->Value() : 0); }

void Panel(const RouteCall& c) {
    if (c.target.window) TogglePanel(*c.target.window, c.row.control, c.row.target);
}

constexpr Route kClicks[] = {
    {"DPI_btn_", "SetDpiColour", DpiColour},
    {"USB_rate_btn", "TogglePanel", Panel, "USB_rate"},
    {"DPI_set_btn", "TogglePanel", Panel, "DPI_setting"},
    {"XY_set_btn", "TogglePanel", Panel, "x_ysetting"},
    {"light_btn", "TogglePanel", Panel, "devar_light"},
};

constexpr Route kSliders[] = {
    {"DPI_slider_", "SetDpiStage", DpiStage},
    {"USB_rate_slider", "SetReportRate", ReportRate},
};

constexpr Route kDrags[] = {
    {"ms_sensor_height_slider", "LogSensorHeight", SensorHeight},
};

constexpr Route kLists[] = {
    {"ms_report_fct_combo", "SelectReportRate", ReportRateItem},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},
    {ui::kEventValueChanged, kSliders},
    {ui::kEventMoveValueChanged, kDrags},
    {ui::kEventItemSelect, kLists},
};

}  // namespace

const PageRoutes kMouseRoutes = {"mouse performance", kEvents};

}  // namespace tavrix::app
