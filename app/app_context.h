// What the shell's parts share: the toolkit and the process-wide message numbers.
#pragma once

#include "platform/single_instance.h"
#include "ui/ui.h"

namespace tavrix::app {

// The toolkit of this process, set once at start-up.
ui::Toolkit& Toolkit();
void SetToolkit(ui::Toolkit* toolkit);

// Messages into the main window.
constexpr int kMsgInstance = 0xC004;        // another copy asked this one to come forward
constexpr int64_t kRaiseByFirstSearch = 1;  // kMsgInstance's wParam when a device search asks
constexpr int kMsgTray = 1025;
constexpr int kMsgMenu = 1145;
constexpr int kMsgMouseReadFull = 2305;
constexpr int kMsgMouseReload = 2306;
constexpr int kMsgPadLightColour = 2563;
constexpr int kMsgPadLightAlpha = 2564;
constexpr int kMsgKeyboardReadFull = 2817;
constexpr int kMsgKeyboardReload = 2818;
constexpr int kMsgNoDeviceLeft = 3077;
constexpr int kMsgProfileWatcher = 3329;  // wParam: the watcher's std::function<void()> to run

constexpr const char* kProgramCaption = "HALDEN KX516";
constexpr const char* kInstanceName = kProgramInstanceName;
// The desktop entry's id (its file name without ".desktop"): the window's app id on Wayland,
// the tray icon's name in the icon theme and the autostart entry's file name.
constexpr const char* kDesktopId = "io.github.tavrix.Tavrix";

}  // namespace tavrix::app
