// The script driver of --script: drives the real widgets of the open windows by control name,
// one command a line, for tests and demos.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrix::emu {
class DemoDesk;
}

namespace tavrix::app {

class CMainWnd;

class ScriptDriver {
public:
    ScriptDriver(CMainWnd& mainWnd, emu::DemoDesk* desk);
    // Reads the script; false (with a message) when it cannot be read.
    bool Load(const std::string& path);
    void LoadText(const std::string& text);
    // True when a line of the loaded script says itself which program is in the foreground
    // ("foreground PATH"); such a run takes that answer instead of asking the desktop.
    bool NamesForeground() const;
    // Runs the commands one by one from the event loop; `done` gets 0 after "quit" or the
    // last line (1 when a layout check found faults), 2 when a line names an unknown control
    // or command.
    void Start(std::function<void(int status)> done);

private:
    void Next();
    // Runs one command; returns the milliseconds to wait before the next, or -1 to stop.
    int Run(const std::string& line, int lineNumber);
    int Fail(int lineNumber, const std::string& why);
    // "settle": the window shown, every emulated device plugged in arrived with its record
    // known, no full read waiting, no device work or record send on its way.
    bool Settled() const;
    // "tray ITEM": chooses the item in the real tray menu as a click does; "tray" alone is a
    // left click on the tray icon (the window hides or comes back).
    int ChooseTrayItem(const std::string& item, int lineNumber);
    // "check-layout WHERE": prints a line for each fault of the shown windows' layouts
    // (ui/qt/layout_check.h), naming WHERE, the language, the window and the control.
    int CheckLayouts(const std::string& where);
    // 0, or 1 once a layout check found a fault.
    int EndStatus() const;

    CMainWnd& m_main;
    emu::DemoDesk* m_desk;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    int m_layoutFaults = 0;
    std::optional<std::chrono::steady_clock::time_point> m_waitingSince;  // of a "wait-until" line
    std::function<void(int)> m_done;
    std::chrono::steady_clock::time_point m_started;  // when Start ran
    // Since when a "settle" line has waited; how often it looks and for how long at most.
    std::optional<std::chrono::steady_clock::time_point> m_settleSince;
    static constexpr int kSettlePollMs = 10;
    static constexpr int kSettleLimitMs = 45000;
};

// Saves a PNG of the main window once it has been shown for a moment.
void ScreenshotWhenShown(CMainWnd& mainWnd, const std::string& file);

}  // namespace tavrix::app
