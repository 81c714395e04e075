// The macro pages of the mouse and the keyboard: the macro list, the selected macro's actions
// and the editing of one action row, renaming; and the opening of the macro manager.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/key_page.h"
#include "app/page_shared.h"

namespace tavrix::app {

class MacroPage : PageBase {
public:
    // The key page shows macros by name in its labels.
    MacroPage(PageShared& shared, KeyPage& keys) : PageBase(shared), m_keys(keys) {}

    // The row editor's lists of keys, press and release, and mouse actions.
    void FillFixedLists();
    void OpenMacroManager();
    void FillMacroLists(bool keyboard);
    void SelectMacroOnPage(bool keyboard, int index);
    void SelectActionOnPage(bool keyboard, int row);
    void PageRowChanged(bool keyboard);
    void RenameOnPage(bool keyboard);

private:
    // The macro a device's page shows: its listed actions and the file line each came from (an
    // edit rewrites its line at once), the macro's number and the row selected, -1 none.
    struct DeviceState {
        std::vector<std::string> lines;
        std::vector<size_t> lineNumbers;
        int macro = -1;
        int row = -1;
    };
    DeviceState& Of(bool keyboard) { return m_devices[keyboard ? 1 : 0]; }

    void ShowActionRowsOnPage(bool keyboard);
    std::string PageRowText(const std::string& line) const;

    KeyPage& m_keys;
    std::array<DeviceState, 2> m_devices{};  // mouse, keyboard
};

}  // namespace tavrix::app
