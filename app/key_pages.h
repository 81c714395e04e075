// The key, macro and cursor pages of the main window: the key page (button assignment through
// the picture menu, the key-set and macro choice dialogs, the function tabs, the labels), the
// macro pages with the macro manager's opening, and the cursor panel, over one shared part.
#pragma once

#include <cstdint>

#include "app/cursor_page.h"
#include "app/key_page.h"
#include "app/macro_page.h"
#include "app/page_shared.h"

namespace tavrix::app {

class KeyPages {
public:
    explicit KeyPages(KeyPagesHost host);
    ~KeyPages();
    KeyPages(const KeyPages&) = delete;
    KeyPages& operator=(const KeyPages&) = delete;

    // At "windowinit": the macro lists, the cursor set and panel, the labels.
    void OnWindowInit();
    // A capture message aimed at the main window (the function tabs' single-key capture);
    // false for other messages.
    bool OnMessage(int message, int64_t wParam, int64_t lParam) { return m_key.OnMessage(message, wParam, lParam); }
    // Onboard slot the pages edit: byte 0 of the device's current record.
    static int CurrentSlot(bool keyboard) { return KeyPage::CurrentSlot(keyboard); }
    // After a full read or a profile: labels, names, key marks and the tabs, from `slot`.
    void Refresh(int slot) { m_key.Refresh(slot); }
    // The lists whose items are fixed (categories, catalogue entries, keys), in the language
    // shown now.
    void FillFixedLists();

    KeyPage& Key() { return m_key; }
    MacroPage& Macro() { return m_macro; }
    CursorPage& Cursor() { return m_cursor; }
    ui::Window& Window() { return *m_shared.host.window; }
    // Set while the pages fill controls themselves: their notifications change nothing.
    bool Loading() const { return m_shared.loading; }

private:
    PageShared m_shared;  // before the pages, which hold it
    KeyPage m_key;
    MacroPage m_macro;
    CursorPage m_cursor;
};

}  // namespace tavrix::app
