// The routing of the light pages' notifications to their operations.
#pragma once

#include "lighting/light_settings.h"
#include "ui/ui.h"

namespace tavrix::app {

// Runs the light-page operation a notification is for; false when no row takes it. While
// the pages set their own controls, a row's notification is taken and nothing runs.
bool RouteLightingNotification(LightPages& pages, const ui::Notification& n);

}  // namespace tavrix::app
