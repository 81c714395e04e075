// The key, macro and cursor pages of the main window: button assignment (picture menu, key-set
// and macro choice dialogs, function tabs, labels), the macro pages, the macro manager's
// opening, the macro transfer's messages and the cursor panel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_channel.h"
#include "keys/assignment.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "profiles/button_name_file.h"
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

class KeyPages {
public:
    explicit KeyPages(KeyPagesHost host);
    ~KeyPages();

    // At "windowinit": the macro lists, the cursor set and panel, the labels.
    void OnWindowInit();
    // A capture message aimed at the main window (the function tabs' single-key capture);
    // false for other messages.
    bool OnMessage(int message, int64_t wParam, int64_t lParam);

    // --- Button assignment -------------------------------------------------------------
    // Onboard slot the pages edit: byte 0 of the device's current record.
    static int CurrentSlot(bool keyboard);
    // After a full read or a profile: labels, names, key marks and the tabs, from `slot`.
    void Refresh(int slot);
    void RefreshLabels(int slot);
    void RefreshKeyboardLabels();
    void LoadButtonNames();
    // A function given to a mouse button from the tabs names the button in the picture too
    // (stored as its KEYNAME), so that the picture and the list never disagree.
    void NameButtonAfterFunction(int slot, const KeyFunction& code);
    void OpenPictureMenu(int button);
    void HidePictureMenu();
    bool PictureMenuOpen() const;
    // Hovering a menu entry opens its sub-list or closes the sub-lists.
    void HoverMenuEntry(std::string_view name);
    // The hover images of devar_key_1 … 7.
    void HoverButton(int button, bool over);
    // A click that is neither a menu entry nor a button picture 2-7 closes the menu.
    void ClickElsewhere(std::string_view name);
    void AssignFromMenu(std::string_view item);
    // Chooses the slot the function tabs edit and loads its code into them.
    void ChooseSlot(bool keyboard, int slot);
    // The keyboard key control kb_key_<index> chooses its key-table slot.
    void ChooseKeyboardKey(int index);
    void SelectCategory(bool keyboard, int item);
    void TabListChanged(bool keyboard, int list);
    void TabFieldChanged(bool keyboard, int field);
    void AssignFromTabs(bool keyboard);
    void RestoreDefault(bool keyboard);
    // The tabs' explicit apply: the edited table goes to the device now.
    void ApplyTabs(bool keyboard);
    EditState& Edit(bool keyboard) { return m_edit[keyboard ? 1 : 0]; }
    // Macro image and the current slot's key table to the mouse, with the messages of a
    // refusal or a failure; only when the mouse took it all is the mouse device profile saved.
    // Busy: a presence pass holds the channel and nothing was sent.
    enum class MouseTransfer { Sent, Refused, Failed, Busy };
    MouseTransfer TransferMouse();

    // --- Macros ------------------------------------------------------------------------
    void OpenMacroManager();
    void FillMacroLists(bool keyboard);
    void SelectMacroOnPage(bool keyboard, int index);
    void SelectActionOnPage(bool keyboard, int row);
    void PageRowChanged(bool keyboard);
    void RenameOnPage(bool keyboard);

    // --- Cursor panel ------------------------------------------------------------------
    void FillCursorPanel();
    void ChooseCursorSlot(int slot);
    void ChooseCursorStep(int step);
    void CursorFieldChanged(std::string_view field);
    int CursorSlot() const { return m_cursorSlot; }
    int CursorStep() const { return m_cursorStep; }

    ui::Window& Window() { return *m_host.window; }
    // Set while the pages fill controls themselves: their notifications change nothing.
    bool Loading() const { return m_loading; }

    // The lists whose items are fixed (categories, catalogue entries, keys), in the language
    // shown now.
    void FillFixedLists();

private:
    void SideFileWritten(const ButtonNameFile& file, bool written) {
        if (m_host.fileWritten) m_host.fileWritten(file.Where(), written);
    }
    // A picture-menu assignment on its way to the mouse: what is stored once it is there.
    struct PendingAssignment {
        int button = 0;
        KeyFunction code;
        std::string label;
        std::optional<int> macro;  // the macro choice dialog's macro number and end style
        int endStyle = 0;
    };
    // Writes the code, transfers, and stores the label only when the mouse took the transfer
    // (or refused it for its size); a failed transfer leaves the button as it was.
    void CommitAssignment(PendingAssignment a);
    void RetryLater(std::function<void()> fn);
    void ShowTabPage(bool keyboard, int item);
    void LoadTabs(bool keyboard, const KeyFunction& code);
    void StopTabCapture();
    void WriteSlot(bool keyboard, int slot, const KeyFunction& code);
    void ShowActionRowsOnPage(bool keyboard);
    std::string PageRowText(const std::string& line) const;
    MacroLibraryPaths Paths(bool keyboard) const;
    void SetText(std::string_view control, std::string_view text);

    KeyPagesHost m_host;
    std::array<EditState, 2> m_edit{};
    std::array<std::optional<KeyFunction>, 2> m_captured{};
    int m_menuButton = 0;  // the button the picture menu is open for, 0 closed
    bool m_loading = false;
    int m_cursorSlot = 0;
    int m_cursorStep = 0;
    // The macro page's listed actions and the file line each came from; an edit rewrites
    // its line at once.
    std::array<std::vector<std::string>, 2> m_pageLines;
    std::array<std::vector<size_t>, 2> m_pageLineNumbers;
    std::array<int, 2> m_pageMacro{-1, -1};
    std::array<int, 2> m_pageRow{-1, -1};
    std::vector<size_t> m_chosenKeys;  // keyboard keys shown as chosen
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tavrix::app
