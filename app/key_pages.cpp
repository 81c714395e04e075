// The key, macro and cursor pages of the main window.
#include "app/key_pages.h"

#include "app/app_context.h"
#include "macros/cursor_macro.h"
#include "platform/key_capture.h"

namespace tavrix::app {

// Removing the items would lose the selection, so its index is read first and selected again after
// the refill. The position is kept, not the key: with index 2 selected, whatever key now stands
// third becomes selected. A negative index means no selection and restores nothing.
void FillTextList(ui::Window& window, std::string_view list, const std::vector<std::string>& keys) {
    ui::WithControl(window, list, [&](ui::Control& c) {
        const int selected = c.SelectedIndex();
        c.RemoveAllItems();
        for (const auto& key : keys) c.AddItem(Toolkit().LanguageText(key), key);
        if (selected >= 0) c.SelectItem(selected);
    });
}

// The macro page also receives the key page, so m_key has to stay declared before m_macro.
KeyPages::KeyPages(KeyPagesHost host)
    : m_shared{std::move(host)}, m_key(m_shared), m_macro(m_shared, m_key), m_cursor(m_shared) {}

// Clearing the shared flag makes a callback still queued by OnWindowInit return without using the
// destroyed pages.
KeyPages::~KeyPages() {
    *m_shared.alive = false;
    ui::KeyCapture& capture = Toolkit().Capture();
    // A capture aimed at another window is left running.
    if (capture.Target() == m_shared.host.window) capture.Remove();
}

void KeyPages::FillFixedLists() {
    const LoadingScope loading(m_shared);
    m_key.FillFixedLists();
    m_macro.FillFixedLists();
}

void KeyPages::OnWindowInit() {
    // The stored language is applied at the end of "windowinit": the lists are filled then.
    Toolkit().Post([this, alive = m_shared.alive] {
        // The lambda owns a copy of the flag's pointer, so this test works even after the object
        // is gone.
        if (*alive) FillFixedLists();
    });
    const MacroLibraryPaths mouse = PagePaths(false);
    if (!mouse.index.empty()) EnsureDefaultCursorSet(mouse, m_shared.host.installFolder);
    m_macro.FillMacroLists(false);
    m_macro.FillMacroLists(true);
    m_cursor.FillCursorPanel();
    m_key.LoadButtonNames();
    m_key.RefreshLabels(CurrentSlot(false));
    m_key.RefreshKeyboardLabels();
    m_key.ChooseSlot(false, 1);
    m_key.ChooseSlot(true, 0);
    // One capture serves both devices, so both labels show the same scope.
    const bool global = Toolkit().Capture().Global();
    for (bool keyboard : {false, true})
        ui::WithControl(Window(), PageControl(keyboard, "key_capture_scope"),
                        [&](ui::Control& c) { c.SetTextKey(global ? "ui_capture_global" : "ui_capture_window"); });
}

}  // namespace tavrix::app
