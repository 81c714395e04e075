// The key pages of the mouse and the keyboard: button assignment through the picture menu, the
// key-set and macro choice dialogs and the function tabs, the labels, and the transfer to the
// mouse.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_shared.h"
#include "keys/assignment.h"
#include "profiles/button_name_file.h"

namespace tavrix::app {

class KeyPage : PageBase {
public:
    explicit KeyPage(PageShared& shared) : PageBase(shared) {}

    // Onboard slot the pages edit: byte 0 of the device's current record.
    static int CurrentSlot(bool keyboard);
    // The function lists of both devices' tabs, in the language shown now.
    void FillFixedLists();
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
    // A capture message aimed at the main window (the function tabs' single-key capture);
    // false for other messages.
    bool OnMessage(int message, int64_t wParam, int64_t lParam);
    // The tabs' single-key capture ended (also when the window goes).
    void StopTabCapture();
    EditState& Edit(bool keyboard) { return Of(keyboard).edit; }
    // Macro image and the current slot's key table to the mouse, with the messages of a
    // refusal or a failure; only when the mouse took it all is the mouse device profile saved.
    // Busy: a presence pass holds the channel and nothing was sent.
    enum class MouseTransfer { Sent, Refused, Failed, Busy };
    MouseTransfer TransferMouse();

private:
    // What the page edits of one device.
    struct DeviceState {
        EditState edit;
        std::optional<KeyFunction> captured;  // the key the tabs' key field holds
    };
    DeviceState& Of(bool keyboard) { return m_devices[keyboard ? 1 : 0]; }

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
    void WriteSlot(bool keyboard, int slot, const KeyFunction& code);

    std::array<DeviceState, 2> m_devices{};  // mouse, keyboard
    int m_menuButton = 0;                    // the button the picture menu is open for, 0 closed
    std::vector<size_t> m_chosenKeys;        // keyboard keys shown as chosen
};

}  // namespace tavrix::app
