// The lookup of notification rows and the page list.
#include "app/dispatch.h"

#include <iterator>

namespace tavrix::app {
namespace {

// Every page, in the order its rows are looked up: a new page adds its line here.
const PageRoutes* const kPages[] = {
    &kShellRoutes,    &kMouseRoutes, &kPointerRoutes, &kProfileRoutes,
    &kLightingRoutes, &kKeyRoutes,   &kMacroRoutes,   &kCursorRoutes,
};

// The number after a prefix: digits only, at least one; false otherwise.
bool NumberAfter(std::string_view digits, int& number) {
    if (digits.empty()) return false;
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || number > 100000) return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// The name a control's rows know it by: its own, or the control an alias stands for.
std::string_view Canonical(std::string_view name) {
    for (const PageRoutes* page : kPages)
        for (const RouteAlias& a : page->aliases)
            if (ui::SameName(name, a.alias)) return a.control;
    return name;
}

}  // namespace

std::span<const PageRoutes* const> RoutePages() { return kPages; }

bool RouteMatches(const Route& row, std::string_view name, int& number) {
    const std::string_view control = row.control;
    if (control.empty() || control.back() != '_') {
        number = 0;
        return ui::SameName(name, control);
    }
    // Split at the last underscore: "DPI_slider_2" is ("DPI_slider_", 2).
    const size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos || !ui::SameName(name.substr(0, underscore + 1), control)) return false;
    return NumberAfter(name.substr(underscore + 1), number);
}

const Route* FindRoute(std::string_view event, std::string_view name, int* number, const PageRoutes** page) {
    const std::string_view control = Canonical(name);
    for (const PageRoutes* p : kPages)
        for (const EventRoutes& table : p->events) {
            if (event != table.event) continue;
            for (const Route& row : table.rows) {
                int n = 0;
                if (!RouteMatches(row, control, n)) continue;
                if (number) *number = n;
                if (page) *page = p;
                return &row;
            }
        }
    return nullptr;
}

const Route* Dispatch(RouteTarget& target, const ui::Notification& n) {
    for (const PageRoutes* page : kPages)
        if (page->prelude) page->prelude(target, n);
    int number = 0;
    const Route* row = FindRoute(n.type, n.senderName, &number);
    if (!row) return nullptr;
    const RouteCall call{target, n, *row, number};
    if (target.observe) target.observe(call);
    row->handler(call);
    return row;
}

void TogglePanel(ui::Window& window, std::string_view button, std::string_view panel) {
    constexpr ui::Argb kShownTint = 0xFF2A3140, kHiddenTint = 0xFF1A1D23;
    bool shown = false;
    ui::WithControl(window, panel, [&](ui::Control& c) {
        shown = !c.Visible();
        c.SetVisible(shown);
    });
    ui::WithControl(window, button, [&](ui::Control& c) { c.SetBkColor(shown ? kShownTint : kHiddenTint); });
}

}  // namespace tavrix::app
