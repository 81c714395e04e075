// The process's toolkit.
#include "app/app_context.h"

#include <cstdlib>

namespace tavrix::app {
namespace {
ui::Toolkit* g_toolkit = nullptr;
}

ui::Toolkit& Toolkit() {
    if (!g_toolkit) std::abort();  // set by start-up before any window exists
    return *g_toolkit;
}

void SetToolkit(ui::Toolkit* toolkit) { g_toolkit = toolkit; }

}  // namespace tavrix::app
