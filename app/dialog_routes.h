// The notifications of a dialog and the items of a menu routed by tables, as the pages' are:
// rows of (event type, control name, operation), names looked up without regard to case.
#pragma once

#include <span>

#include "ui/ui.h"

namespace tavrix::app {

template <class Dialog>
struct DialogRoute {
    const char* event;
    const char* control;    // null: the row takes the event from the window or any control
    const char* operation;  // what the row runs, by its name in the code
    void (*run)(Dialog& dialog, const ui::Notification& n);
};

// Runs the first row that takes the notification; false when none does.
template <class Dialog>
bool RouteDialog(std::span<const DialogRoute<Dialog>> rows, Dialog& dialog, const ui::Notification& n) {
    for (const DialogRoute<Dialog>& row : rows) {
        if (n.type != row.event || (row.control && !ui::SameName(n.senderName, row.control))) continue;
        row.run(dialog, n);
        return true;
    }
    return false;
}

template <class Owner>
struct MenuRoute {
    const char* item;
    const char* operation;  // what the row runs, by its name in the code
    void (*run)(Owner& owner, const ui::MenuItem& item);
};

// Runs the row of the item chosen; false when no row has it.
template <class Owner>
bool RouteMenu(std::span<const MenuRoute<Owner>> rows, Owner& owner, const ui::MenuItem& item) {
    for (const MenuRoute<Owner>& row : rows) {
        if (!ui::SameName(item.name, row.item)) continue;
        row.run(owner, item);
        return true;
    }
    return false;
}

}  // namespace tavrix::app
