// The rows of the mouse performance page: sensitivity stages, their colours, the report rate
// (a slider, or four buttons in the reduced variant) and the page's panels.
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

// Button rate_sliderN of the reduced variant sets rate code N - 1.
template <int Code>
void RateButton(const RouteCall& c) {
    if (Ready(c)) SetReportRateCode(*c.target.mouse, c.target.window, *c.target.hooks, Code);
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

constexpr Route kStageSliders[] = {
    {"DPI_slider_", "SetDpiStage", DpiStage},
};

constexpr Route kRateSlider[] = {
    {"USB_rate_slider", "SetReportRate", ReportRate},
};

constexpr Route kDrags[] = {
    {"ms_sensor_height_slider", "LogSensorHeight", SensorHeight},
};

constexpr Route kLists[] = {
    {"ms_report_fct_combo", "SelectReportRate", ReportRateItem},
};

constexpr Route kRateButtons[] = {
    {"rate_slider1", "SetReportRateCode", RateButton<0>},
    {"rate_slider2", "SetReportRateCode", RateButton<1>},
    {"rate_slider3", "SetReportRateCode", RateButton<2>},
    {"rate_slider4", "SetReportRateCode", RateButton<3>},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventClick, kClicks},
    {ui::kEventValueChanged, kStageSliders},
    {ui::kEventValueChanged, kRateSlider},
    {ui::kEventMoveValueChanged, kDrags},
    {ui::kEventItemSelect, kLists},
};

// The reduced variant has the rate buttons instead of the slider.
// clang-format off
constexpr EventRoutes kReducedEvents[] = {
    {ui::kEventClick, kClicks},
    {ui::kEventClick, kRateButtons},
    {ui::kEventValueChanged, kStageSliders},
    {ui::kEventMoveValueChanged, kDrags},
    {ui::kEventItemSelect, kLists},
};
// clang-format on

}  // namespace

const PageRoutes kMouseRoutes = {"mouse performance", kReducedVariant ? std::span<const EventRoutes>(kReducedEvents)
                                                                      : std::span<const EventRoutes>(kEvents)};

}  // namespace tavrix::app
