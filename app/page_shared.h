// What the key, macro and cursor pages share: the main window's side of them, the flag that
// tells their own filling of controls from the user's edits, and their lifetime.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_channel.h"
#include "macros/macro_library.h"
#include "ui/ui.h"

namespace tavrix::app {

// What the pages need of the main window.
struct KeyPagesHost {
    ui::Window* window = nullptr;
    DeviceChannel* mouse = nullptr;
    DeviceChannel* keyboard = nullptr;
    // Runs op with the device's channel held; false without running it while a presence pass
    // holds the channel (the UI thread never waits for one).
    std::function<bool(DeviceKind, const std::function<void()>&)> withChannel;
    // Saves the selected profile of the mouse device set.
    std::function<void()> saveMouseProfile;
    std::string installFolder;
    // What came of a write of the profile's side file (see SettingsHooks::fileWritten).
    std::function<void(const std::string& file, bool written)> fileWritten;
};

struct PageShared {
    KeyPagesHost host;
    // Set while the pages fill controls themselves: their notifications change nothing.
    bool loading = false;
    // Cleared with the pages: work they left for later is dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ui::Window& Window() const { return *host.window; }
    void SetText(std::string_view control, std::string_view text) const {
        ui::WithControl(Window(), control, [&](ui::Control& c) { c.SetText(text); });
    }
};

// While alive, the pages are loading: what they set on their controls is not taken as the
// user's. The flag is what it was before once the scope ends.
class LoadingScope {
public:
    explicit LoadingScope(PageShared& shared) : m_loading(shared.loading), m_was(shared.loading) { m_loading = true; }
    ~LoadingScope() { m_loading = m_was; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    bool& m_loading;
    bool m_was;
};

// The controls of the mouse's and the keyboard's pages differ by their prefix: "ms_", "kb_".
inline std::string PageControl(bool keyboard, std::string_view rest) {
    return (keyboard ? "kb_" : "ms_") + std::string(rest);
}
// The same with a number after the rest: "ms_key_fct_combo_" and 11 give "ms_key_fct_combo_11".
inline std::string PageControl(bool keyboard, std::string_view rest, int number) {
    return PageControl(keyboard, rest) + std::to_string(number);
}

// A list of fixed items: the language texts of `keys` (each item's data its key), the selection
// kept.
void FillTextList(ui::Window& window, std::string_view list, const std::vector<std::string>& keys);

inline MacroLibraryPaths PagePaths(bool keyboard) {
    return libraryPaths(keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse);
}

// What every page reaches of the shared part, the window and the macro library.
class PageBase {
protected:
    explicit PageBase(PageShared& shared) : m_shared(shared), m_host(shared.host) {}
    static MacroLibraryPaths Paths(bool keyboard) { return PagePaths(keyboard); }
    ui::Window& Window() const { return m_shared.Window(); }
    void SetText(std::string_view control, std::string_view text) const { m_shared.SetText(control, text); }

    PageShared& m_shared;
    const KeyPagesHost& m_host;
};

}  // namespace tavrix::app
