// Control notifications routed by tables: each page has, per event type, rows of a control name
// (or the prefix of numbered controls) and the operation the row runs.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "device/device_channel.h"
#include "profiles/profile_ops.h"
#include "settings/pointer.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {
class LightPages;
}

namespace tavrix::app {

class CMainWnd;
class KeyPages;
struct Route;
struct RouteCall;

// What the rows act on. The main window fills every field; a test of one page may fill only
// what that page's rows use: a row whose target is missing does nothing.
struct RouteTarget {
    ui::Window* window = nullptr;
    CMainWnd* shell = nullptr;  // the window's own operations (title bar, tray menu)
    DeviceChannel* mouse = nullptr;
    DeviceChannel* mousepad = nullptr;
    const SettingsHooks* hooks = nullptr;
    const PointerHooks* pointer = nullptr;
    ProfileUi* profiles = nullptr;
    LightPages* lighting = nullptr;  // the three light pages
    KeyPages* keys = nullptr;        // the key, macro and cursor pages
    // Sees each row's run before it happens (tests count the rows notifications reach).
    std::function<void(const RouteCall& call)> observe;
};

// One run of a row: what it acts on, the notification, the row itself, and for a row of
// numbered controls the number after the prefix ("DPI_slider_2" gives 2).
struct RouteCall {
    RouteTarget& target;
    const ui::Notification& n;
    const Route& row;
    int number;
};
using RouteHandler = void (*)(const RouteCall& call);

struct Route {
    // The control's name, without regard to case. A name ending in '_' is the prefix of
    // numbered controls: "DPI_btn_" takes "DPI_btn_1" .. "DPI_btn_6".
    const char* control;
    const char* operation;  // what the row runs, by its name in the code
    RouteHandler handler;
    // The control the operation acts on when it is not the row's own: the panel a button
    // shows and hides, the list that a second list stands for.
    const char* target = nullptr;
};

// The rows of one event type ("click", "valuechanged" ...).
struct EventRoutes {
    const char* event;
    std::span<const Route> rows;
};

// Another name a control's notifications arrive under; its rows name the control itself.
struct RouteAlias {
    const char* alias;
    const char* control;
};

// What a page does with every notification before any row runs (a popup of the page that
// closes on a click elsewhere).
using RoutePrelude = void (*)(RouteTarget& target, const ui::Notification& n);

// One page's rows: the file that holds them is app/route_<page>.cpp.
struct PageRoutes {
    const char* page;
    std::span<const EventRoutes> events;
    std::span<const RouteAlias> aliases = {};
    RoutePrelude prelude = nullptr;
};

// Every page, in the order its rows are looked up.
std::span<const PageRoutes* const> RoutePages();

// Whether a control name is a row's: the same name, or for a prefix row the prefix followed
// by a number. `number` gets that number (0 for a plain name).
bool RouteMatches(const Route& row, std::string_view name, int& number);

// The row of an event type that takes a control name (an alias counts as its control);
// null when none does.
const Route* FindRoute(std::string_view event, std::string_view name, int* number = nullptr,
                       const PageRoutes** page = nullptr);

// Runs the pages' preludes, then the row a notification is for; the row that ran, or null
// when no row takes it.
const Route* Dispatch(RouteTarget& target, const ui::Notification& n);

// The panel behind a page button shows when hidden and hides when shown; the button is
// tinted while its panel shows.
void TogglePanel(ui::Window& window, std::string_view button, std::string_view panel);

// The pages; each is defined in its router file.
extern const PageRoutes kShellRoutes;     // title bar: app/route_shell.cpp
extern const PageRoutes kMouseRoutes;     // mouse performance: app/route_mouse.cpp
extern const PageRoutes kPointerRoutes;   // desktop pointer: app/route_pointer.cpp
extern const PageRoutes kProfileRoutes;   // profile lists: app/route_profiles.cpp
extern const PageRoutes kLightingRoutes;  // light pages: app/route_lighting.cpp
extern const PageRoutes kKeyRoutes;       // key pages: app/route_keys.cpp
extern const PageRoutes kMacroRoutes;     // macro pages: app/route_macros.cpp
extern const PageRoutes kCursorRoutes;    // cursor panel: app/route_cursor.cpp

}  // namespace tavrix::app
