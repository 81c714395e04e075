// The rows of the light pages: so far the mousepad's onboard slot.
#include "app/dispatch.h"
#include "settings/mousepad_settings.h"

namespace tavrix::app {
namespace {

void MousepadSlot(const RouteCall& c) {
    if (c.target.mousepad && c.target.window && c.target.hooks)
        SelectMousepadSlot(*c.target.mousepad, c.target.window, *c.target.hooks, static_cast<int>(c.n.wParam));
}

constexpr Route kLists[] = {
    {"mp_deng_combo_profile", "SelectMousepadSlot", MousepadSlot},
};

constexpr EventRoutes kEvents[] = {
    {ui::kEventItemSelect, kLists},
};

}  // namespace

const PageRoutes kLightingRoutes = {"lighting", kEvents};

}  // namespace tavrix::app
