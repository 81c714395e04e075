// The rows that route the key, macro and cursor pages' notifications: per event type, a
// control name (or the prefix of numbered controls, ending in '_') and the operation it runs.
// One file per page holds its rows: route_keys.cpp, route_macros.cpp, route_cursor.cpp.
#pragma once

#include <span>
#include <string_view>

#include "ui/ui.h"

namespace tavrix::app {

class KeyPages;

struct KeyRouteCall {
    KeyPages& pages;
    const ui::Notification& n;
    int number;  // the number after a prefix row's prefix
};

struct KeyRoute {
    const char* event;
    const char* control;    // without regard to case; a trailing '_' takes numbered controls
    const char* operation;  // what the row runs, by its name in the code
    void (*handler)(const KeyRouteCall& call);
};

extern const std::span<const KeyRoute> kKeyPageRoutes;     // app/route_keys.cpp
extern const std::span<const KeyRoute> kMacroPageRoutes;   // app/route_macros.cpp
extern const std::span<const KeyRoute> kCursorPageRoutes;  // app/route_cursor.cpp

// Whether a row takes a control name; number gets the number after a prefix.
bool KeyRouteMatches(const KeyRoute& row, std::string_view name, int& number);
// Runs the first row of the three pages that takes the notification; the row, or null.
const KeyRoute* RouteKeyPages(KeyPages& pages, const ui::Notification& n);

}  // namespace tavrix::app
