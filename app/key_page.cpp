// The key pages of the mouse and the keyboard.
#include "app/key_page.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/app_context.h"
#include "app/key_dialogs.h"
#include "app/msg_wnd.h"
#include "macros/macro_image.h"
#include "platform/key_capture.h"
#include "platform/log.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_set.h"
#include "settings/device_data.h"
#include "settings/key_layout.h"

namespace tavrix::app {
namespace {

// Edits the key tables held in memory and sends them to the devices. A picture menu choice goes
// through AssignFromMenu, CommitAssignment and TransferMouse, so the mouse gets it at once and a
// failed transfer puts the old code back. A tab choice goes through AssignFromTabs, which changes
// the table in memory until ApplyTabs sends it. Table entries are three bytes each, and mouse
// button n is slot n - 1. Filling controls runs under LoadingScope, and the tab handlers do
// nothing while m_shared.loading is set, so loading a slot does not assign a function.
constexpr int kDevarButtons = 7;
constexpr int kTabPages = 12;
// This page lies outside the 0 to 11 that kTabPages covers, so ShowTabPage shows and hides it by a
// rule of its own.
constexpr int kMacroCountPage = 26;
// A presence pass holds a channel for one pass at most: a device write tries again this much later.
constexpr int kChannelRetryMs = 50;
// Shown when the mouse did not take a macro transfer.
constexpr const char* kMacroTransferFailedKey = "message_macro_transfer_failed";
// "message_text_16" for exactly one action: its own wording, singular where a language has one.
constexpr const char* kOneMacroActionTooManyKey = "message_text_16_one";

// The span looks into the live table, not a copy, so a later WriteSlot shows through it. The slot
// is used as an index unchecked: callers pass one from CurrentSlot or clamp it.
std::span<const uint8_t> CurrentTable(bool keyboard, int slot) {
    const KeyTable& t = keyboard ? Keyboard().keyTableSet[static_cast<size_t>(slot)]
                                 : Devar().keyTableSet[static_cast<size_t>(slot)];
    return t;
}

// The device's default table once read; until then (all zeros) the built-in one.
std::span<const uint8_t> DefaultTable(bool keyboard) {
    // Static because the returned span points into these tables and must outlive the call.
    static const KeyTableBytes builtInMouse = BuiltInMouseKeyTable();
    static const KeyTableBytes builtInKeyboard = BuiltInKeyboardKeyTable();
    const KeyTable& read = keyboard ? Keyboard().defaultKeyTable : Devar().defaultKeyTable;
    if (std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0; }))
        return keyboard ? std::span<const uint8_t>(builtInKeyboard) : std::span<const uint8_t>(builtInMouse);
    return read;
}

// The visible text of a display name: a macro name as it is, a language key's text.
std::string VisibleText(const DisplayName& name) {
    // A name of kind None ends as empty text, which NameButtonAfterFunction takes as "keep the
    // present label".
    if (name.kind == DisplayName::Literal) return name.text;
    if (name.kind == DisplayName::LanguageKey) return Toolkit().LanguageText(name.text);
    return {};
}

}  // namespace

void KeyPage::RetryLater(std::function<void()> fn) {
    // A presence pass holds a channel for one pass at most; the device write waits a little
    // and tries again, and is dropped with the pages.
    QTimer::singleShot(kChannelRetryMs, qApp, [alive = m_shared.alive, fn = std::move(fn)] {
        // The timer belongs to the application, not to the page, and `fn` usually holds a bare
        // `this`; this check is what keeps it from running on a page that is gone.
        if (*alive) fn();
    });
}

int KeyPage::CurrentSlot(bool keyboard) {
    const uint8_t slot = keyboard ? Keyboard().current[0] : Devar().current[0];
    // The byte comes from device data and is used to index keyTableSet, so a value out of range
    // falls back to slot 0.
    return slot < kSlotCount ? slot : 0;
}

void KeyPage::FillFixedLists() {
    auto fill = [this](std::string_view name, const std::vector<std::string>& keys) {
        FillTextList(Window(), name, keys);
    };
    auto names = [](const CatalogueTable& table) {
        std::vector<std::string> keys;
        // An entry without a name still adds an empty row. Leaving it out would shift the rows
        // after it, and LoadTabs selects rows by their index in the table.
        for (const auto& e : table.entries) keys.emplace_back(e.name ? e.name : "");
        return keys;
    };
    const LoadingScope loading(m_shared);
    // The row number is the tab item that ShowTabPage and TabCategory work with, so the order is
    // fixed. The mouse has twelve rows and the keyboard eleven, since it has no gun row, but the
    // macro row is number 9 in both, as ShowTabPage expects.
    fill("ms_key_fct_combo",
         {"ui_fct_default", "ui_fct_mouse", "ui_fct_hwheel", "ui_fct_vwheel", "ui_fct_dpi", "ui_fct_fire", "ui_fct_key",
          "ui_fct_media", "ui_fct_system", "ui_fct_macro", "ui_fct_gun", "ui_fct_office"});
    fill("kb_key_fct_combo",
         {"ui_fct_default", "ui_fct_key", "ui_fct_mouse", "ui_fct_hwheel", "ui_fct_vwheel", "ui_fct_dpi", "ui_fct_fire",
          "ui_fct_media", "ui_fct_system", "ui_fct_macro", "ui_fct_office"});
    for (bool keyboard : {false, true}) {
        auto list = [&](int n) { return PageControl(keyboard, "key_fct_combo_", n); };
        fill(list(11), names(kDevarButtonFunctions));
        fill(list(12), {kHorizontalWheelNames[0], kHorizontalWheelNames[1]});
        fill(list(13), {kVerticalWheelNames[0], kVerticalWheelNames[1]});
        fill(list(14), names(kDpiFunctions));
        fill(list(21), names(kMediaKeys));
        fill(list(22), names(kSystemKeys));
        // The last row, number 4, is the mode with a repeat count: LoadTabs selects it for
        // MacroRepeat codes and ShowTabPage opens the count page for it.
        fill(list(24), {"ui_macro_mode_0", "ui_macro_until_released", "ui_macro_until_pressed", "ui_macro_mode_3",
                        "ui_macro_repeat_times"});
        fill(list(25), {kGunNames[0], kGunNames[1], kGunNames[2], kGunNames[3]});
        fill(list(26), names(kOfficeShortcuts));
    }
}

// --- Labels --------------------------------------------------------------------------------

void KeyPage::RefreshLabels(int slot) {
    const std::vector<std::string> macros = readIndex(Paths(false));
    // `slot` is the profile slot whose table is shown, not a button; a number out of range is
    // moved to the nearest valid one.
    const auto table = CurrentTable(false, std::clamp(slot, 0, static_cast<int>(kSlotCount) - 1));
    for (int s = 0; s < kDevarButtons; ++s) {
        const DisplayName name = displayName(KeyAt(table, static_cast<size_t>(s)), macros);
        ui::WithControl(Window(), "ms_key_" + std::to_string(s), [&](ui::Control& c) {
            if (name.kind == DisplayName::LanguageKey)
                c.SetTextKey(name.text);
            else if (name.kind == DisplayName::Literal)
                c.SetText(name.text);
            // A function without a display name leaves the button's earlier text and tooltip as
            // they were.
            if (name.kind != DisplayName::None) c.SetToolTip(VisibleText(name));
        });
    }
}

void KeyPage::RefreshKeyboardLabels() {
    KeyboardData& kb = Keyboard();
    const std::vector<std::string> macros = readIndex(Paths(true));
    // The key count is reported by the device, so it is capped by the entries that fit the table
    // at three bytes each. A count of 0 makes the loop below skip each position.
    const size_t keys = std::min<size_t>(kb.deviceInfo[kInfoKeyCount], kMaxDataSize / 3);
    const auto table = CurrentTable(true, CurrentSlot(true));
    const std::string keySet = Toolkit().LanguageText("Key_Set");
    for (size_t i = 0; i < kKeyPositionCount; ++i) {
        // `i` is a key's place on the picture and `slot` its entry in the table; the map joins the
        // two. A position whose slot is beyond the key count has no entry to show and is skipped.
        const size_t slot = kb.keyPositionMap.slot[i];
        if (slot >= keys) continue;
        const KeyFunction def = KeyAt(DefaultTable(true), slot);
        const KeyFunction assigned = KeyAt(table, slot);
        const bool holdsDefault = isDefault(slot, assigned, DefaultTable(true));
        const std::string tip = KeyTooltip(VisibleText(displayName(def, macros)), keySet,
                                           VisibleText(displayName(assigned, macros)), holdsDefault);
        ui::WithControl(Window(), "kb_key_" + std::to_string(i), [&](ui::Control& c) {
            c.SetToolTip(tip);
            c.SetKeySetImageHidden(holdsDefault);
        });
    }
}

void KeyPage::Refresh(int slot) {
    RefreshLabels(slot);
    LoadButtonNames();
    RefreshKeyboardLabels();
    // The tabs show what the chosen slots hold now.
    ChooseSlot(false, Edit(false).slot);
    // Choosing the slots comes last and reloads the tabs from the tables, so tab values that were
    // not yet written to a table are replaced.
    ChooseSlot(true, Edit(true).slot);
}

void KeyPage::LoadButtonNames() {
    const ButtonNameFile file = AppliedSideFile();
    for (int n = kFirstNamedButton; n <= kLastNamedButton; ++n) {
        std::string name = file.KeyName(n);
        // A stored "0" counts as no name, just as an empty one does, and gives way to the built-in
        // label.
        if (name.empty() || name == "0") name = DefaultButtonLabel(n);
        SetText("devar_key_" + std::to_string(n), name);
    }
}

// --- Picture menu --------------------------------------------------------------------------

void KeyPage::OpenPictureMenu(int button) {
    const auto place = PictureMenuPlace(button);
    // A button without a menu place leaves a menu that is already open untouched.
    if (!place) return;
    m_menuButton = button;
    ui::WithControl(Window(), kPictureMenu, [&](ui::Control& c) {
        // The menu's left and top are fixed per button; its height is the skin's, for its items.
        const int height = c.Position().height > 0 ? c.Position().height : place->bottom - place->top;
        c.SetPosition(ui::Rect{place->left, place->top, place->right - place->left, height});
        c.SetVisible(true);
    });
    // An empty name matches no entry, so this closes any submenu left open by the button before.
    HoverMenuEntry("");
    // The button becomes the function tabs' slot too.
    ChooseSlot(false, button - 1);
}

void KeyPage::HidePictureMenu() {
    // 0 means that no menu is open. AssignFromMenu relies on the number, so it copies it before
    // calling this.
    m_menuButton = 0;
    ui::WithControl(Window(), kPictureMenu, [](ui::Control& c) { c.SetVisible(false); });
    HoverMenuEntry("");
}

bool KeyPage::PictureMenuOpen() const {
    ui::Control* c = m_host.window->FindControl(kPictureMenu);
    return m_menuButton != 0 && c && c->Visible();
}

void KeyPage::HoverMenuEntry(std::string_view name) {
    const SubMenu* opened = FindSubMenuEntry(name);
    int top = 0;
    ui::WithControl(Window(), kPictureMenu, [&](ui::Control& c) { top = c.Position().y; });
    const int windowHeight = Window().Geometry().height;
    for (const SubMenu& sub : PictureSubMenus()) {
        ui::WithControl(Window(), sub.list, [&](ui::Control& c) {
            // Entries are compared by address, so FindSubMenuEntry has to return an element of the
            // table walked here. When the name is no entry, `opened` is null and every submenu
            // closes.
            if (&sub != opened) {
                c.SetVisible(false);
                return;
            }
            // Beside its entry, with the skin's height for its items, and inside the window.
            const int height = c.Position().height > 0 ? c.Position().height : sub.place.bottom - sub.place.top;
            int y = top + sub.place.top;
            // In a window 600 high, a list of 200 asked for at 450 would end at 650, so it moves
            // up to 396 and keeps 4 free below. A list taller than the window starts at 0.
            if (windowHeight > 0 && y + height > windowHeight - 4) y = std::max(0, windowHeight - 4 - height);
            c.SetPosition(ui::Rect{sub.place.left, y, sub.place.right - sub.place.left, height});
            c.SetVisible(true);
        });
    }
}

void KeyPage::HoverButton(int button, bool over) {
    // Button 2 is drawn by the picture of 3 and 3 by that of 2; 7 has no callout.
    const int picture = button == 2 ? 3 : button == 3 ? 2 : button;
    const std::string n = std::to_string(picture);
    ui::WithControl(Window(), "devar_btn_" + n,
                    [&](ui::Control& c) { c.SetBkImage("file='velka/btn_" + n + (over ? "_0" : "") + ".png'"); });
    if (picture != 7)
        ui::WithControl(Window(), "devar_btn_" + n + "_0", [&](ui::Control& c) {
            c.SetBkImage("file='velka/F-" + n + (over ? "-over" : "-normal") + ".png'");
        });
}

void KeyPage::ClickElsewhere(std::string_view name) {
    if (!PictureMenuOpen()) return;
    // The menu's own items and entries, and the labels devar_key_2 to devar_key_7, do not count as
    // elsewhere.
    if (FindMenuItem(name) || FindSubMenuEntry(name)) return;
    for (int b = 2; b <= kDevarButtons; ++b)
        if (ui::SameName(name, "devar_key_" + std::to_string(b))) return;
    HidePictureMenu();
}

void KeyPage::WriteSlot(bool keyboard, int slot, const KeyFunction& code) {
    // The last byte of the entry has to fit too: slot 5 takes bytes 15 to 17. A slot outside the
    // table is ignored without a message. This changes memory only; sending is up to the caller.
    if (slot < 0 || static_cast<size_t>(slot) * 3 + 2 >= kMaxDataSize) return;
    KeyTable& table = keyboard ? Keyboard().keyTableSet[static_cast<size_t>(CurrentSlot(true))]
                               : Devar().keyTableSet[static_cast<size_t>(CurrentSlot(false))];
    const auto at = static_cast<size_t>(slot) * 3;
    table[at] = code.type;
    table[at + 1] = code.p1;
    table[at + 2] = code.p2;
}

void KeyPage::AssignFromMenu(std::string_view item) {
    const MenuItemDef* def = FindMenuItem(item);
    // Taken before HidePictureMenu, which sets m_menuButton to 0.
    const int button = m_menuButton;
    if (!def || button < 2 || button > kDevarButtons) return;
    PendingAssignment a;
    a.button = button;
    // The label is the item's text as it stands in the menu, so the stored button name is in the
    // language shown at that moment. The dialogs below replace it with the key's or the macro's
    // name.
    ui::WithControl(Window(), def->name, [&](ui::Control& c) { a.label = c.Text(); });
    HidePictureMenu();
    switch (def->action) {
    case MenuAction::Code: a.code = def->code; break;
    case MenuAction::LabelOnly: {
        // No function changes, so nothing goes to the mouse: the label alone is stored.
        SetText("devar_key_" + std::to_string(button), a.label);
        ButtonNameFile names = AppliedSideFile();
        SideFileWritten(names, names.SetKeyName(button, a.label));
        RefreshLabels(CurrentSlot(false));
        ChooseSlot(false, button - 1);
        return;
    }
    case MenuAction::KeySetDialog: {
        const auto key = RunKeySetDialog(m_host.window);
        // A cancelled dialog returns before anything is written, so both the function and the name
        // stay.
        if (!key) return;
        a.code = key->code;
        a.label = key->label;
        break;
    }
    case MenuAction::MacroDialog: {
        const auto choice = RunMacroChoiceDialog(m_host.window, AppliedSideFile());
        if (!choice) return;
        a.code = choice->code;
        a.macro = choice->macro;
        a.endStyle = static_cast<int>(choice->style);
        a.label = choice->name;
        break;
    }
    }
    CommitAssignment(std::move(a));
}

void KeyPage::CommitAssignment(PendingAssignment a) {
    const int slot = a.button - 1;
    // Read anew on each retry, together with the current slot, so a profile switched during the
    // wait gets its own code back and not that of the earlier one.
    const KeyFunction before = KeyAt(CurrentTable(false, CurrentSlot(false)), static_cast<size_t>(slot));
    // Written before sending because TransferMouse takes the table from memory.
    WriteSlot(false, slot, a.code);
    const MouseTransfer sent = TransferMouse();
    if (sent == MouseTransfer::Busy) {
        // Nothing is kept while the transfer waits: a profile saved meanwhile holds the old code.
        WriteSlot(false, slot, before);
        // The wait starts the whole commit over, names included, so the label changes only once a
        // transfer has gone through or was refused for its size.
        RetryLater([this, a = std::move(a)]() mutable { CommitAssignment(std::move(a)); });
        return;
    }
    if (sent == MouseTransfer::Failed) {
        // The mouse did not take it: the button keeps its function and its name.
        WriteSlot(false, slot, before);
        RefreshLabels(CurrentSlot(false));
        ChooseSlot(false, slot);
        return;
    }
    // Sent, or refused for its size (nothing reached the mouse; the edit stays in memory).
    ButtonNameFile names = AppliedSideFile();
    // `macro` is set only by the macro dialog. For other functions the stored macro and end style
    // stay as they are, and the dialog preselects them the next time.
    if (a.macro) {
        // The end style is written only if the macro number was, and SideFileWritten gets one
        // result for both.
        SideFileWritten(names, names.Write(kMacroSetSection, kMacroNameKey, std::to_string(*a.macro)) &&
                                   names.Write(kMacroSetSection, kEndStyleKey, std::to_string(a.endStyle)));
    }
    SetText("devar_key_" + std::to_string(a.button), a.label);
    SideFileWritten(names, names.SetKeyName(a.button, a.label));
    RefreshLabels(CurrentSlot(false));
    ChooseSlot(false, slot);
}

KeyPage::MouseTransfer KeyPage::TransferMouse() {
    // Missing targets count as a failure, not as busy, so callers do not retry forever.
    if (!m_host.mouse || !m_host.withChannel) {
        ShowMessage(m_host.window, "", kMacroTransferFailedKey, true);
        return MouseTransfer::Failed;
    }
    const int slot = CurrentSlot(false);
    MacroImageResult result;
    MacroSendOutcome outcome;
    int sent = kMacroTransferFailed;
    // Busy means that nothing was tried and no message shown, so the caller has to retry. Failed
    // has already told the user, and callers add no message of their own.
    const bool ran = m_host.withChannel(DeviceKind::Mouse, [&] {
        sent = transferMacros(*m_host.mouse, Paths(false), Devar().deviceInfo[kInfoMacroCapacity],
                              Devar().keyTableSet[static_cast<size_t>(slot)], slot, &result, &outcome);
    });
    // A presence pass holds the channel: the caller tries again once it is done.
    if (!ran) return MouseTransfer::Busy;
    // The image was turned down before it was sent, and `result` says why. A reason without a
    // message key stays silent.
    if (sent == kMacroTransferRefused) {
        if (const char* key = MacroImageMessageKey(result)) {
            if (result.status == MacroImageResult::TooLarge) {
                // One action to remove has a text of its own; the others fill in "%d".
                if (result.actionsToRemove == 1) key = kOneMacroActionTooManyKey;
                char text[512];
                // The text passes through "%s", so percent signs in a translation are not taken as
                // formats. Anything beyond 511 bytes is cut off.
                std::snprintf(text, sizeof text, "%s", Toolkit().LanguageText(key).c_str());
                std::string format = text;
                // The language text is a format with one integer; only "%d" is filled in.
                const auto at = format.find("%d");
                // With three actions to remove, "%d" becomes "3"; a text without "%d" is shown as
                // it is.
                if (at != std::string::npos) format.replace(at, 2, std::to_string(result.actionsToRemove));
                ShowNotice(m_host.window, format, false);
            } else {
                ShowMessage(m_host.window, "", key, true);
            }
        }
        return MouseTransfer::Refused;
    }
    if (sent != kMacroTransferSent) {
        // Set before the message: the mouse may come back while the box is open.
        if (outcome.imageBroken) Devar().macroImageBroken = true;
        LogDebug("macro transfer to the mouse failed (%d)", outcome.device);
        ShowMessage(m_host.window, "", kMacroTransferFailedKey, true);
        return MouseTransfer::Failed;
    }
    // A whole image went out: whatever broke off before is replaced.
    if (result.status == MacroImageResult::Built) Devar().macroImageBroken = false;
    // The profile is saved only after the mouse has taken the table, so a refused or failed edit
    // is not stored from here.
    if (m_host.saveMouseProfile) m_host.saveMouseProfile();
    return MouseTransfer::Sent;
}

// --- Function tabs -------------------------------------------------------------------------

void KeyPage::ShowTabPage(bool keyboard, int item) {
    for (int i = 0; i < kTabPages; ++i)
        ui::WithControl(Window(), PageControl(keyboard, "tab_function_", i),
                        [&](ui::Control& c) { c.SetVisible(i == item); });
    // Stays -1 when the control is missing, which keeps the count page hidden.
    int mode = -1;
    ui::WithControl(Window(), PageControl(keyboard, "key_fct_combo_24"),
                    [&](ui::Control& c) { mode = c.SelectedIndex(); });
    // Item 9 is the macro row of both category lists and mode 4 the repeat row; the count is of
    // use only with both.
    ui::WithControl(Window(), PageControl(keyboard, "tab_function_", kMacroCountPage),
                    [&](ui::Control& c) { c.SetVisible(item == 9 && mode == 4); });
}

void KeyPage::StopTabCapture() {
    // One capture serves both devices, so both flags are cleared. A capture aimed at a dialog's
    // window is left alone.
    for (DeviceState& d : m_devices) d.edit.capturing = false;
    ui::KeyCapture& capture = Toolkit().Capture();
    if (capture.Target() == m_host.window) capture.Remove();
}

void KeyPage::ChooseSlot(bool keyboard, int slot) {
    if (slot < 0) return;
    EditState& edit = Edit(keyboard);
    // Has to be set before LoadTabs, which compares the code with the default of the slot stored
    // here.
    edit.slot = static_cast<uint16_t>(slot);
    // Loading a key profile puts the tabs away; choosing a slot brings them back.
    ui::WithControl(Window(), PageControl(keyboard, "tab_function"), [](ui::Control& c) {
        c.SetVisible(true);
        c.SetEnabled(true);
    });
    const KeyFunction code = KeyAt(CurrentTable(keyboard, CurrentSlot(keyboard)), static_cast<size_t>(slot));
    edit.code = code;
    LoadTabs(keyboard, code);
    if (!keyboard)
        for (int s = 0; s < kDevarButtons; ++s)
            ui::WithControl(Window(), "ms_key_" + std::to_string(s),
                            [&](ui::Control& c) { c.SetBkColor(s == slot ? 0xFF2A3140 : 0x00000000); });
    std::string slotText = keyboard ? std::string() : std::to_string(slot + 1);
    if (keyboard) {
        slotText = VisibleText(displayName(KeyAt(Keyboard().defaultKeyTable, static_cast<size_t>(slot)), {}));
        // The chosen key stands out on the keyboard; only the keys that change are restyled.
        std::vector<size_t> chosen;
        // More than one picture key can map to the same slot, so all of them are collected and
        // painted alike.
        for (size_t i = 0; i < kKeyPositionCount; ++i)
            if (Keyboard().keyPositionMap.slot[i] == slot) chosen.push_back(i);
        if (chosen != m_chosenKeys) {
            auto paint = [&](const std::vector<size_t>& keys, ui::Argb colour) {
                for (size_t i : keys)
                    ui::WithControl(Window(), "kb_key_" + std::to_string(i),
                                    [&](ui::Control& c) { c.SetBkColor(colour); });
            };
            // The old keys go back to plain first, so a key in both lists ends up highlighted.
            paint(m_chosenKeys, 0xFF2A2F38);
            paint(chosen, 0xFF1D5C73);
            m_chosenKeys = std::move(chosen);
        }
    }
    SetText(PageControl(keyboard, "key_fct_slot"), slotText);
}

void KeyPage::ChooseKeyboardKey(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kKeyPositionCount) return;
    const uint8_t slot = Keyboard().keyPositionMap.slot[static_cast<size_t>(index)];
    // Some places on the picture hold no key; choosing one changes nothing.
    if (slot == kNoKeyPosition) return;
    ChooseSlot(true, slot);
}

void KeyPage::LoadTabs(bool keyboard, const KeyFunction& code) {
    const LoadingScope loading(m_shared);
    // A capture started for the slot before would otherwise give its next key to the newly chosen
    // one.
    StopTabCapture();
    const bool isDef = isDefault(Edit(keyboard).slot, code, DefaultTable(keyboard));
    // No matching tab is a negative item; the later std::max calls turn it into item 0, the
    // default row.
    const int item = TabItemForCode(keyboard, code, isDef);
    auto select = [&](std::string_view list, std::optional<size_t> index) {
        ui::WithControl(Window(), PageControl(keyboard, list),
                        [&](ui::Control& c) { c.SelectItem(index ? static_cast<int>(*index) : -1); });
    };
    auto field = [&](int number, int value) {
        SetText(PageControl(keyboard, "key_fct_edit_", number), std::to_string(value));
    };
    // A wheel's direction list and its fields: the speed, then the two halves of p1.
    auto wheel = [&](std::string_view list, int speed, int high, int low) {
        // The top bit of p2 is the direction and the other seven are the speed. For p1 0x53 and p2
        // 0x85, that is row 1, speed 5 and the halves 5 and 3.
        select(list, (code.p2 & 0x80) ? 1 : 0);
        field(speed, code.p2 & 0x7F);
        field(high, code.p1 >> 4);
        field(low, code.p1 & 0x0F);
    };
    // Clears the key of the slot shown before, which AssignFromTabs could otherwise write into
    // this one. The keyboard case below sets it again when the code has a row in kVirtualKeyMap.
    Of(keyboard).captured.reset();
    SetText(PageControl(keyboard, "key_fct_edit_21"), "");
    switch (code.type) {
    case FunctionType::DevarButton:
        select("key_fct_combo_11", findInTable(kDevarButtonFunctions, code.p1, code.p2));
        break;
    case FunctionType::HorizontalWheel: wheel("key_fct_combo_12", 15, 17, 20); break;
    case FunctionType::VerticalWheel: wheel("key_fct_combo_13", 16, 18, 19); break;
    case FunctionType::Dpi: select("key_fct_combo_14", findInTable(kDpiFunctions, code.p1, code.p2)); break;
    case FunctionType::FireKey:
        field(11, code.p1);
        field(12, code.p2);
        break;
    case FunctionType::Consumer: select("key_fct_combo_21", findInTable(kMediaKeys, code.p1, code.p2)); break;
    case FunctionType::SystemControl: select("key_fct_combo_22", findInTable(kSystemKeys, code.p1, code.p2)); break;
    case FunctionType::Macro:
    case FunctionType::MacroRepeat:
        select("key_fct_combo_23", code.p1);
        // The meaning of p2 depends on the type. A Macro code with p2 2 selects row 2, while a
        // MacroRepeat code with p2 5 selects row 4 and puts 5 in the count field. Macro modes
        // above 3 are held at 3, so they are not mistaken for the repeat row.
        select("key_fct_combo_24", code.type == FunctionType::MacroRepeat ? 4 : std::min<int>(code.p2, 3));
        if (code.type == FunctionType::MacroRepeat) field(25, std::max<int>(code.p2, 1));
        break;
    case FunctionType::Gun:
        select("key_fct_combo_25", code.p1 < 4 ? std::optional<size_t>(code.p1) : std::nullopt);
        break;
    case FunctionType::Keyboard:
        // A shortcut is looked up in the office list and in the single keys too, since both kinds
        // share the keyboard type. The first key row with the same code wins.
        if (const auto office = findInTable(kOfficeShortcuts, code.p1, code.p2)) select("key_fct_combo_26", office);
        for (const auto& row : kVirtualKeyMap)
            if (row.code == code) {
                SetText(PageControl(keyboard, "key_fct_edit_21"),
                        std::string_view(row.name).substr(kKeyNamePrefix.size()));
                Of(keyboard).captured = code;
                break;
            }
        break;
    default: break;
    }
    Edit(keyboard).categoryItem = std::max(item, 0);
    Edit(keyboard).category = TabCategory(keyboard, std::max(item, 0)).value_or(0);
    ui::WithControl(Window(), PageControl(keyboard, "key_fct_combo"),
                    [&](ui::Control& c) { c.SelectItem(std::max(item, 0)); });
    // Comes last because it reads the mode that was just selected in list 24.
    ShowTabPage(keyboard, std::max(item, 0));
}

void KeyPage::SelectCategory(bool keyboard, int item) {
    if (m_shared.loading) return;
    const auto category = TabCategory(keyboard, item);
    if (!category) return;
    StopTabCapture();
    EditState& edit = Edit(keyboard);
    // Stored before AssignFromTabs, which builds the code from this item.
    edit.categoryItem = item;
    edit.category = *category;
    ShowTabPage(keyboard, item);
    if (IsCaptureItem(keyboard, item)) {
        const int mode = keyboard ? kCaptureKeyboardSingleKey : kCaptureDevarSingleKey;
        // If the capture cannot be installed the flag stays false, and OnMessage then drops key
        // messages for this device.
        edit.capturing = Toolkit().Capture().Install(mode, Window(), true, false);
    }
    // Changing the category can assign at once: when its lists and fields already form a function,
    // that goes into the slot without a further choice.
    AssignFromTabs(keyboard);
}

void KeyPage::TabListChanged(bool keyboard, int list) {
    if (m_shared.loading) return;
    // This list decides whether the count page shows, so the page is updated before the code is
    // built.
    if (list == 24) ShowTabPage(keyboard, Edit(keyboard).categoryItem);
    AssignFromTabs(keyboard);
}

void KeyPage::TabFieldChanged(bool keyboard, int field) {
    if (m_shared.loading) return;
    const auto limits = TabFieldLimits(field);
    if (!limits) return;
    ui::Control* edit = Window().FindControl(PageControl(keyboard, "key_fct_edit_", field));
    if (!edit) return;
    const std::string text = edit->Text();
    const std::string clamped = std::to_string(ClampFieldValue(text, *limits));
    // The field is rewritten only when its text differs from the clamped number, so valid input is
    // left undisturbed. The scope ends with this block, before AssignFromTabs, which returns early
    // while loading is set.
    if (text != clamped) {
        const LoadingScope loading(m_shared);
        edit->SetText(clamped);
    }
    AssignFromTabs(keyboard);
}

void KeyPage::AssignFromTabs(bool keyboard) {
    if (m_shared.loading) return;
    EditState& edit = Edit(keyboard);
    TabValues v;
    auto list = [&](int n) {
        int index = -1;
        ui::WithControl(Window(), PageControl(keyboard, "key_fct_combo_", n),
                        [&](ui::Control& c) { index = c.SelectedIndex(); });
        return index;
    };
    auto field = [&](int n) {
        // Field 25 is the repeat count, so a missing control gives 1 and not 0. Fields without
        // limits of their own are held to one byte, 0 to 255.
        int value = n == 25 ? 1 : 0;
        ui::WithControl(Window(), PageControl(keyboard, "key_fct_edit_", n), [&](ui::Control& c) {
            value = ClampFieldValue(c.Text(), TabFieldLimits(n).value_or(FieldLimits{0, 255}));
        });
        return value;
    };
    // Values are read from all tabs, hidden ones too; the category item passed to BuildTabCode
    // says which of them matter. A list without a selection gives -1.
    v.combo11 = list(11), v.combo12 = list(12), v.combo13 = list(13), v.combo14 = list(14);
    v.combo21 = list(21), v.combo22 = list(22), v.combo23 = list(23), v.combo24 = list(24);
    v.combo25 = list(25), v.combo26 = list(26);
    v.edit11 = field(11), v.edit12 = field(12), v.edit15 = field(15), v.edit16 = field(16);
    v.edit17 = field(17), v.edit18 = field(18), v.edit19 = field(19), v.edit20 = field(20), v.edit25 = field(25);
    bool haveKey = false;
    ui::WithControl(Window(), PageControl(keyboard, "key_fct_edit_21"),
                    [&](ui::Control& c) { haveKey = !c.Text().empty(); });
    // The captured key counts only while its field shows text, so an emptied field means no key.
    if (haveKey) v.captured = Of(keyboard).captured;
    const auto code = BuildTabCode(keyboard, edit.categoryItem, v, DefaultTable(keyboard), edit.slot);
    // No code can be built from the present values: the slot keeps its function and no label
    // changes.
    if (!code) return;
    edit.code = *code;
    WriteSlot(keyboard, edit.slot, *code);
    if (keyboard) {
        RefreshKeyboardLabels();
    } else {
        RefreshLabels(CurrentSlot(false));
        NameButtonAfterFunction(edit.slot, *code);
    }
}

void KeyPage::NameButtonAfterFunction(int slot, const KeyFunction& code) {
    const int button = slot + 1;
    // Only buttons in this range have a stored name; the rest are left out.
    if (button < kFirstNamedButton || button > kLastNamedButton) return;
    const std::string label = VisibleText(displayName(code, readIndex(Paths(false))));
    if (label.empty()) return;
    SetText("devar_key_" + std::to_string(button), label);
    ButtonNameFile names = AppliedSideFile();
    SideFileWritten(names, names.SetKeyName(button, label));
}

void KeyPage::RestoreDefault(bool keyboard) {
    EditState& edit = Edit(keyboard);
    // Taken from the built-in table as long as the device's own has not been read. Like a tab
    // choice, this changes memory and the stored button name, and ApplyTabs sends it.
    const KeyFunction code = KeyAt(DefaultTable(keyboard), edit.slot);
    WriteSlot(keyboard, edit.slot, code);
    LoadTabs(keyboard, code);
    if (keyboard) {
        RefreshKeyboardLabels();
    } else {
        RefreshLabels(CurrentSlot(false));
        NameButtonAfterFunction(edit.slot, code);
    }
}

void KeyPage::ApplyTabs(bool keyboard) {
    if (!keyboard) {
        // Only a busy channel is retried. Unlike in CommitAssignment, a failed transfer keeps the
        // edit in memory, so the user can apply it again.
        if (TransferMouse() == MouseTransfer::Busy) RetryLater([this] { ApplyTabs(false); });
        return;
    }
    if (!m_host.keyboard || !m_host.withChannel) return;
    // A table made for another keyboard model never goes to this one.
    if (!KeyTableFitsKeyboard(Keyboard())) return;
    const int slot = CurrentSlot(true);
    // The table goes out between BeginTransfer and EndTransfer inside one hold of the channel. A
    // retry starts from the top, so it checks the keyboard model and picks the current slot again.
    const bool ran = m_host.withChannel(DeviceKind::Keyboard, [&] {
        m_host.keyboard->BeginTransfer();
        m_host.keyboard->WriteKeyTable(Keyboard().keyTableSet[static_cast<size_t>(slot)].data(), slot);
        m_host.keyboard->EndTransfer();
    });
    if (!ran) RetryLater([this] { ApplyTabs(true); });
}

bool KeyPage::OnMessage(int message, int64_t wParam, int64_t lParam) {
    const bool keyboard = message == CaptureKeyboardMessage(kCaptureKeyboardSingleKey);
    // Other messages return false. Both capture messages return true even when the key is not
    // used, so the caller sees them as handled.
    if (!keyboard && message != CaptureKeyboardMessage(kCaptureDevarSingleKey)) return false;
    LogDebug("%s", CaptureMessageName(message));
    EditState& edit = Edit(keyboard);
    // Drops key releases, and keys still on their way after StopTabCapture cleared the flag.
    if (!edit.capturing || !IsKeyPress(static_cast<int>(wParam))) return true;
    const KeyEventRecord r = UnpackKeyEvent(lParam);
    const auto row = findByVirtualKey(r.virtualKey, r.flags);
    // Keys that are unknown or have no keyboard code are passed over, and the capture goes on
    // waiting.
    if (!row || kVirtualKeyMap[*row].code.type != FunctionType::Keyboard) return true;
    const VirtualKeyRow& key = kVirtualKeyMap[*row];
    // AssignFromTabs needs both the code stored here and text in field 21, so both are set before
    // it runs.
    Of(keyboard).captured = key.code;
    {
        const LoadingScope loading(m_shared);
        SetText(PageControl(keyboard, "key_fct_edit_21"), std::string_view(key.name).substr(kKeyNamePrefix.size()));
    }
    // Called after the scope above has closed, because AssignFromTabs does nothing while loading
    // is set.
    AssignFromTabs(keyboard);
    return true;
}

}  // namespace tavrix::app
