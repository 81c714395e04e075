// The key, macro and cursor pages of the main window.
#include "app/key_pages.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/app_context.h"
#include "app/key_dialogs.h"
#include "app/macro_manager.h"
#include "app/msg_wnd.h"
#include "macros/cursor_macro.h"
#include "platform/key_capture.h"
#include "platform/log.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_index.h"
#include "profiles/profile_ops.h"
#include "profiles/profile_set.h"
#include "settings/device_data.h"
#include "settings/key_layout.h"

namespace tavrix::app {
namespace {

constexpr int kDevarButtons = 7;
constexpr int kTabPages = 12;
constexpr int kMacroCountPage = 26;
constexpr int kMouseMacroItems = 14;
constexpr int kChannelRetryMs = 50;  // the row editor's mouse list: 5 buttons × 2, 4 moves
// Shown when the mouse did not take a macro transfer.
constexpr const char* kMacroTransferFailedKey = "message_macro_transfer_failed";
// "message_text_16" for exactly one action: its own wording, singular where a language has one.
constexpr const char* kOneMacroActionTooManyKey = "message_text_16_one";

const char* Prefix(bool keyboard) { return keyboard ? "kb_" : "ms_"; }

std::string Name(bool keyboard, std::string_view rest) { return Prefix(keyboard) + std::string(rest); }

std::span<const uint8_t> CurrentTable(bool keyboard, int slot) {
    const KeyTable& t = keyboard ? Keyboard().keyTableSet[static_cast<size_t>(slot)]
                                 : Devar().keyTableSet[static_cast<size_t>(slot)];
    return t;
}

// The device's default table once read; until then (all zeros) the built-in one.
std::span<const uint8_t> DefaultTable(bool keyboard) {
    static const KeyTableBytes builtInMouse = BuiltInMouseKeyTable();
    static const KeyTableBytes builtInKeyboard = BuiltInKeyboardKeyTable();
    const KeyTable& read = keyboard ? Keyboard().defaultKeyTable : Devar().defaultKeyTable;
    if (std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0; }))
        return keyboard ? std::span<const uint8_t>(builtInKeyboard) : std::span<const uint8_t>(builtInMouse);
    return read;
}

// The visible text of a display name: a macro name as it is, a language key's text.
std::string VisibleText(const DisplayName& name) {
    if (name.kind == DisplayName::Literal) return name.text;
    if (name.kind == DisplayName::LanguageKey) return Toolkit().LanguageText(name.text);
    return {};
}

// The row editor's mouse items: buttons as press/release pairs, then the four moves.
struct MouseItem {
    uint8_t event;
    uint8_t code;
    const char* name;
};
constexpr MouseItem kMouseItems[kMouseMacroItems] = {
    {0x81, kButtonLeft, "devar_key_left"},       {0x01, kButtonLeft, "devar_key_left"},
    {0x81, kButtonRight, "devar_key_right"},     {0x01, kButtonRight, "devar_key_right"},
    {0x81, kButtonMiddle, "devar_key_middle"},   {0x01, kButtonMiddle, "devar_key_middle"},
    {0x81, kButtonForward, "devar_key_forward"}, {0x01, kButtonForward, "devar_key_forward"},
    {0x81, kButtonBack, "devar_key_back"},       {0x01, kButtonBack, "devar_key_back"},
    {0x84, 0, "devar_move_to_left_text"},        {0x04, 0, "devar_move_to_right_text"},
    {0x85, 0, "devar_move_to_up_text"},          {0x05, 0, "devar_move_to_down_text"},
};

int MouseItemOf(const MacroAction& a) {
    const uint8_t kind = a.event & kEventKindMask;
    for (int i = 0; i < kMouseMacroItems; ++i) {
        const MouseItem& m = kMouseItems[i];
        if (kind == kEventDevarButton && m.event == a.event && m.code == a.code) return i;
        if ((kind == kEventMoveX || kind == kEventMoveY) && m.event == a.event) return i;
    }
    return -1;
}

}  // namespace

KeyPages::KeyPages(KeyPagesHost host) : m_host(std::move(host)) {}

void KeyPages::RetryLater(std::function<void()> fn) {
    // A presence pass holds a channel for one pass at most; the device write waits a little
    // and tries again, and is dropped with the pages.
    QTimer::singleShot(kChannelRetryMs, qApp, [alive = m_alive, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

KeyPages::~KeyPages() {
    *m_alive = false;
    ui::KeyCapture& capture = Toolkit().Capture();
    if (capture.Target() == m_host.window) capture.Remove();
}

MacroLibraryPaths KeyPages::Paths(bool keyboard) const {
    return libraryPaths(keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse);
}

void KeyPages::SetText(std::string_view control, std::string_view text) {
    ui::WithControl(Window(), control, [&](ui::Control& c) { c.SetText(text); });
}

int KeyPages::CurrentSlot(bool keyboard) {
    const uint8_t slot = keyboard ? Keyboard().current[0] : Devar().current[0];
    return slot < kSlotCount ? slot : 0;
}

void KeyPages::FillFixedLists() {
    auto fill = [this](std::string_view name, const std::vector<std::string>& keys) {
        ui::WithControl(Window(), name, [&](ui::Control& c) {
            const int selected = c.SelectedIndex();
            c.RemoveAllItems();
            for (const auto& key : keys) c.AddItem(Toolkit().LanguageText(key), key);
            if (selected >= 0) c.SelectItem(selected);
        });
    };
    auto names = [](const CatalogueTable& table) {
        std::vector<std::string> keys;
        for (const auto& e : table.entries) keys.emplace_back(e.name ? e.name : "");
        return keys;
    };
    m_loading = true;
    fill("ms_key_fct_combo",
         {"ui_fct_default", "ui_fct_mouse", "ui_fct_hwheel", "ui_fct_vwheel", "ui_fct_dpi", "ui_fct_fire", "ui_fct_key",
          "ui_fct_media", "ui_fct_system", "ui_fct_macro", "ui_fct_gun", "ui_fct_office"});
    fill("kb_key_fct_combo",
         {"ui_fct_default", "ui_fct_key", "ui_fct_mouse", "ui_fct_hwheel", "ui_fct_vwheel", "ui_fct_dpi", "ui_fct_fire",
          "ui_fct_media", "ui_fct_system", "ui_fct_macro", "ui_fct_office"});
    for (bool keyboard : {false, true}) {
        auto list = [&](int n) { return Name(keyboard, "key_fct_combo_" + std::to_string(n)); };
        fill(list(11), names(kDevarButtonFunctions));
        fill(list(12), {kHorizontalWheelNames[0], kHorizontalWheelNames[1]});
        fill(list(13), {kVerticalWheelNames[0], kVerticalWheelNames[1]});
        fill(list(14), names(kDpiFunctions));
        fill(list(21), names(kMediaKeys));
        fill(list(22), names(kSystemKeys));
        fill(list(24), {"ui_macro_mode_0", "ui_macro_until_released", "ui_macro_until_pressed", "ui_macro_mode_3",
                        "ui_macro_repeat_times"});
        fill(list(25), {kGunNames[0], kGunNames[1], kGunNames[2], kGunNames[3]});
        fill(list(26), names(kOfficeShortcuts));
        std::vector<std::string> keys;
        for (size_t r = 0; r < kKeyboardRowCount; ++r) keys.emplace_back(kVirtualKeyMap[r].name);
        fill(Name(keyboard, "macro_combo_keyselect"), keys);
        fill(Name(keyboard, "macro_combo_upordown"), {"ui_macro_press", "ui_macro_release"});
        ui::WithControl(Window(), Name(keyboard, "macro_combo_mouselect"), [&](ui::Control& c) {
            c.RemoveAllItems();
            for (const MouseItem& m : kMouseItems) {
                const uint8_t kind = m.event & kEventKindMask;
                std::string text = Toolkit().LanguageText(m.name);
                if (kind == kEventDevarButton)
                    text += " \u00B7 " +
                            Toolkit().LanguageText((m.event & kEventPress) ? "ui_macro_press" : "ui_macro_release");
                c.AddItem(text, m.name);
            }
        });
    }
    m_loading = false;
}

void KeyPages::OnWindowInit() {
    // The stored language is applied at the end of "windowinit": the lists are filled then.
    Toolkit().Post([this, alive = m_alive] {
        if (*alive) FillFixedLists();
    });
    const MacroLibraryPaths mouse = Paths(false);
    if (!mouse.index.empty()) EnsureDefaultCursorSet(mouse, m_host.installFolder);
    FillMacroLists(false);
    FillMacroLists(true);
    FillCursorPanel();
    LoadButtonNames();
    RefreshLabels(CurrentSlot(false));
    RefreshKeyboardLabels();
    ChooseSlot(false, 1);
    ChooseSlot(true, 0);
    const bool global = Toolkit().Capture().Global();
    for (bool keyboard : {false, true})
        ui::WithControl(Window(), Name(keyboard, "key_capture_scope"),
                        [&](ui::Control& c) { c.SetTextKey(global ? "ui_capture_global" : "ui_capture_window"); });
}

// --- Labels --------------------------------------------------------------------------------

void KeyPages::RefreshLabels(int slot) {
    const std::vector<std::string> macros = readIndex(Paths(false));
    const auto table = CurrentTable(false, std::clamp(slot, 0, static_cast<int>(kSlotCount) - 1));
    for (int s = 0; s < kDevarButtons; ++s) {
        const DisplayName name = displayName(KeyAt(table, static_cast<size_t>(s)), macros);
        ui::WithControl(Window(), "ms_key_" + std::to_string(s), [&](ui::Control& c) {
            if (name.kind == DisplayName::LanguageKey)
                c.SetTextKey(name.text);
            else if (name.kind == DisplayName::Literal)
                c.SetText(name.text);
            if (name.kind != DisplayName::None) c.SetToolTip(VisibleText(name));
        });
    }
}

void KeyPages::RefreshKeyboardLabels() {
    KeyboardData& kb = Keyboard();
    const std::vector<std::string> macros = readIndex(Paths(true));
    const size_t keys = std::min<size_t>(kb.deviceInfo[kInfoKeyCount], kMaxDataSize / 3);
    const auto table = CurrentTable(true, CurrentSlot(true));
    const std::string keySet = Toolkit().LanguageText("Key_Set");
    for (size_t i = 0; i < kKeyPositionCount; ++i) {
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

void KeyPages::Refresh(int slot) {
    RefreshLabels(slot);
    LoadButtonNames();
    RefreshKeyboardLabels();
    // The tabs show what the chosen slots hold now.
    ChooseSlot(false, Edit(false).slot);
    ChooseSlot(true, Edit(true).slot);
}

void KeyPages::LoadButtonNames() {
    const ButtonNameFile file = AppliedSideFile();
    for (int n = kFirstNamedButton; n <= kLastNamedButton; ++n) {
        std::string name = file.KeyName(n);
        if (name.empty() || name == "0") name = DefaultButtonLabel(n);
        SetText("devar_key_" + std::to_string(n), name);
    }
}

// --- Picture menu --------------------------------------------------------------------------

void KeyPages::OpenPictureMenu(int button) {
    const auto place = PictureMenuPlace(button);
    if (!place) return;
    m_menuButton = button;
    ui::WithControl(Window(), kPictureMenu, [&](ui::Control& c) {
        // The menu's left and top are fixed per button; its height is the skin's, for its items.
        const int height = c.Position().height > 0 ? c.Position().height : place->bottom - place->top;
        c.SetPosition(ui::Rect{place->left, place->top, place->right - place->left, height});
        c.SetVisible(true);
    });
    HoverMenuEntry("");
    // The button becomes the function tabs' slot too.
    ChooseSlot(false, button - 1);
}

void KeyPages::HidePictureMenu() {
    m_menuButton = 0;
    ui::WithControl(Window(), kPictureMenu, [](ui::Control& c) { c.SetVisible(false); });
    HoverMenuEntry("");
}

bool KeyPages::PictureMenuOpen() const {
    ui::Control* c = m_host.window->FindControl(kPictureMenu);
    return m_menuButton != 0 && c && c->Visible();
}

void KeyPages::HoverMenuEntry(std::string_view name) {
    const SubMenu* opened = FindSubMenuEntry(name);
    int top = 0;
    ui::WithControl(Window(), kPictureMenu, [&](ui::Control& c) { top = c.Position().y; });
    const int windowHeight = Window().Geometry().height;
    for (const SubMenu& sub : PictureSubMenus()) {
        ui::WithControl(Window(), sub.list, [&](ui::Control& c) {
            if (&sub != opened) {
                c.SetVisible(false);
                return;
            }
            // Beside its entry, with the skin's height for its items, and inside the window.
            const int height = c.Position().height > 0 ? c.Position().height : sub.place.bottom - sub.place.top;
            int y = top + sub.place.top;
            if (windowHeight > 0 && y + height > windowHeight - 4) y = std::max(0, windowHeight - 4 - height);
            c.SetPosition(ui::Rect{sub.place.left, y, sub.place.right - sub.place.left, height});
            c.SetVisible(true);
        });
    }
}

void KeyPages::HoverButton(int button, bool over) {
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

void KeyPages::ClickElsewhere(std::string_view name) {
    if (!PictureMenuOpen()) return;
    if (FindMenuItem(name) || FindSubMenuEntry(name)) return;
    for (int b = 2; b <= kDevarButtons; ++b)
        if (ui::SameName(name, "devar_key_" + std::to_string(b))) return;
    HidePictureMenu();
}

void KeyPages::WriteSlot(bool keyboard, int slot, const KeyFunction& code) {
    if (slot < 0 || static_cast<size_t>(slot) * 3 + 2 >= kMaxDataSize) return;
    KeyTable& table = keyboard ? Keyboard().keyTableSet[static_cast<size_t>(CurrentSlot(true))]
                               : Devar().keyTableSet[static_cast<size_t>(CurrentSlot(false))];
    const auto at = static_cast<size_t>(slot) * 3;
    table[at] = code.type;
    table[at + 1] = code.p1;
    table[at + 2] = code.p2;
}

void KeyPages::AssignFromMenu(std::string_view item) {
    const MenuItemDef* def = FindMenuItem(item);
    const int button = m_menuButton;
    if (!def || button < 2 || button > kDevarButtons) return;
    PendingAssignment a;
    a.button = button;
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

void KeyPages::CommitAssignment(PendingAssignment a) {
    const int slot = a.button - 1;
    const KeyFunction before = KeyAt(CurrentTable(false, CurrentSlot(false)), static_cast<size_t>(slot));
    WriteSlot(false, slot, a.code);
    const MouseTransfer sent = TransferMouse();
    if (sent == MouseTransfer::Busy) {
        // Nothing is kept while the transfer waits: a profile saved meanwhile holds the old code.
        WriteSlot(false, slot, before);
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
    if (a.macro) {
        SideFileWritten(names, names.Write(kMacroSetSection, kMacroNameKey, std::to_string(*a.macro)) &&
                                   names.Write(kMacroSetSection, kEndStyleKey, std::to_string(a.endStyle)));
    }
    SetText("devar_key_" + std::to_string(a.button), a.label);
    SideFileWritten(names, names.SetKeyName(a.button, a.label));
    RefreshLabels(CurrentSlot(false));
    ChooseSlot(false, slot);
}

KeyPages::MouseTransfer KeyPages::TransferMouse() {
    if (!m_host.mouse || !m_host.withChannel) {
        ShowMessage(m_host.window, "", kMacroTransferFailedKey, true);
        return MouseTransfer::Failed;
    }
    const int slot = CurrentSlot(false);
    MacroImageResult result;
    MacroSendOutcome outcome;
    int sent = kMacroTransferFailed;
    const bool ran = m_host.withChannel(DeviceKind::Mouse, [&] {
        sent = transferMacros(*m_host.mouse, Paths(false), Devar().deviceInfo[kInfoMacroCapacity],
                              Devar().keyTableSet[static_cast<size_t>(slot)], slot, &result, &outcome);
    });
    // A presence pass holds the channel: the caller tries again once it is done.
    if (!ran) return MouseTransfer::Busy;
    if (sent == kMacroTransferRefused) {
        if (const char* key = MacroImageMessageKey(result)) {
            if (result.status == MacroImageResult::TooLarge) {
                // One action to remove has a text of its own; the others fill in "%d".
                if (result.actionsToRemove == 1) key = kOneMacroActionTooManyKey;
                char text[512];
                std::snprintf(text, sizeof text, "%s", Toolkit().LanguageText(key).c_str());
                std::string format = text;
                // The language text is a format with one integer; only "%d" is filled in.
                const auto at = format.find("%d");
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
    if (m_host.saveMouseProfile) m_host.saveMouseProfile();
    return MouseTransfer::Sent;
}

// --- Function tabs -------------------------------------------------------------------------

void KeyPages::ShowTabPage(bool keyboard, int item) {
    for (int i = 0; i < kTabPages; ++i)
        ui::WithControl(Window(), Name(keyboard, "tab_function_" + std::to_string(i)),
                        [&](ui::Control& c) { c.SetVisible(i == item); });
    int mode = -1;
    ui::WithControl(Window(), Name(keyboard, "key_fct_combo_24"), [&](ui::Control& c) { mode = c.SelectedIndex(); });
    ui::WithControl(Window(), Name(keyboard, "tab_function_" + std::to_string(kMacroCountPage)),
                    [&](ui::Control& c) { c.SetVisible(item == 9 && mode == 4); });
}

void KeyPages::StopTabCapture() {
    for (EditState& e : m_edit) e.capturing = false;
    ui::KeyCapture& capture = Toolkit().Capture();
    if (capture.Target() == m_host.window) capture.Remove();
}

void KeyPages::ChooseSlot(bool keyboard, int slot) {
    if (slot < 0) return;
    EditState& edit = Edit(keyboard);
    edit.slot = static_cast<uint16_t>(slot);
    // Loading a key profile puts the tabs away; choosing a slot brings them back.
    ui::WithControl(Window(), Name(keyboard, "tab_function"), [](ui::Control& c) {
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
        for (size_t i = 0; i < kKeyPositionCount; ++i)
            if (Keyboard().keyPositionMap.slot[i] == slot) chosen.push_back(i);
        if (chosen != m_chosenKeys) {
            auto paint = [&](const std::vector<size_t>& keys, ui::Argb colour) {
                for (size_t i : keys)
                    ui::WithControl(Window(), "kb_key_" + std::to_string(i),
                                    [&](ui::Control& c) { c.SetBkColor(colour); });
            };
            paint(m_chosenKeys, 0xFF2A2F38);
            paint(chosen, 0xFF1D5C73);
            m_chosenKeys = std::move(chosen);
        }
    }
    SetText(Name(keyboard, "key_fct_slot"), slotText);
}

void KeyPages::ChooseKeyboardKey(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kKeyPositionCount) return;
    const uint8_t slot = Keyboard().keyPositionMap.slot[static_cast<size_t>(index)];
    if (slot == kNoKeyPosition) return;
    ChooseSlot(true, slot);
}

void KeyPages::LoadTabs(bool keyboard, const KeyFunction& code) {
    m_loading = true;
    StopTabCapture();
    const bool isDef = isDefault(Edit(keyboard).slot, code, DefaultTable(keyboard));
    const int item = TabItemForCode(keyboard, code, isDef);
    auto select = [&](std::string_view list, std::optional<size_t> index) {
        ui::WithControl(Window(), Name(keyboard, list),
                        [&](ui::Control& c) { c.SelectItem(index ? static_cast<int>(*index) : -1); });
    };
    auto field = [&](int number, int value) {
        SetText(Name(keyboard, "key_fct_edit_" + std::to_string(number)), std::to_string(value));
    };
    m_captured[keyboard ? 1 : 0].reset();
    SetText(Name(keyboard, "key_fct_edit_21"), "");
    switch (code.type) {
    case FunctionType::DevarButton:
        select("key_fct_combo_11", findInTable(kDevarButtonFunctions, code.p1, code.p2));
        break;
    case FunctionType::HorizontalWheel:
        select("key_fct_combo_12", (code.p2 & 0x80) ? 1 : 0);
        field(15, code.p2 & 0x7F);
        field(17, code.p1 >> 4);
        field(20, code.p1 & 0x0F);
        break;
    case FunctionType::VerticalWheel:
        select("key_fct_combo_13", (code.p2 & 0x80) ? 1 : 0);
        field(16, code.p2 & 0x7F);
        field(18, code.p1 >> 4);
        field(19, code.p1 & 0x0F);
        break;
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
        select("key_fct_combo_24", code.type == FunctionType::MacroRepeat ? 4 : std::min<int>(code.p2, 3));
        if (code.type == FunctionType::MacroRepeat) field(25, std::max<int>(code.p2, 1));
        break;
    case FunctionType::Gun:
        select("key_fct_combo_25", code.p1 < 4 ? std::optional<size_t>(code.p1) : std::nullopt);
        break;
    case FunctionType::Keyboard:
        if (const auto office = findInTable(kOfficeShortcuts, code.p1, code.p2)) select("key_fct_combo_26", office);
        for (const auto& row : kVirtualKeyMap)
            if (row.code == code) {
                SetText(Name(keyboard, "key_fct_edit_21"), std::string_view(row.name).substr(kKeyNamePrefix.size()));
                m_captured[keyboard ? 1 : 0] = code;
                break;
            }
        break;
    default: break;
    }
    Edit(keyboard).categoryItem = std::max(item, 0);
    Edit(keyboard).category = TabCategory(keyboard, std::max(item, 0)).value_or(0);
    ui::WithControl(Window(), Name(keyboard, "key_fct_combo"),
                    [&](ui::Control& c) { c.SelectItem(std::max(item, 0)); });
    ShowTabPage(keyboard, std::max(item, 0));
    m_loading = false;
}

void KeyPages::SelectCategory(bool keyboard, int item) {
    if (m_loading) return;
    const auto category = TabCategory(keyboard, item);
    if (!category) return;
    StopTabCapture();
    EditState& edit = Edit(keyboard);
    edit.categoryItem = item;
    edit.category = *category;
    ShowTabPage(keyboard, item);
    if (IsCaptureItem(keyboard, item)) {
        const int mode = keyboard ? kCaptureKeyboardSingleKey : kCaptureDevarSingleKey;
        edit.capturing = Toolkit().Capture().Install(mode, Window(), true, false);
    }
    AssignFromTabs(keyboard);
}

void KeyPages::TabListChanged(bool keyboard, int list) {
    if (m_loading) return;
    if (list == 24) ShowTabPage(keyboard, Edit(keyboard).categoryItem);
    AssignFromTabs(keyboard);
}

void KeyPages::TabFieldChanged(bool keyboard, int field) {
    if (m_loading) return;
    const auto limits = TabFieldLimits(field);
    if (!limits) return;
    ui::Control* edit = Window().FindControl(Name(keyboard, "key_fct_edit_" + std::to_string(field)));
    if (!edit) return;
    const std::string text = edit->Text();
    const std::string clamped = std::to_string(ClampFieldValue(text, *limits));
    if (text != clamped) {
        m_loading = true;
        edit->SetText(clamped);
        m_loading = false;
    }
    AssignFromTabs(keyboard);
}

void KeyPages::AssignFromTabs(bool keyboard) {
    if (m_loading) return;
    EditState& edit = Edit(keyboard);
    TabValues v;
    auto list = [&](int n) {
        int index = -1;
        ui::WithControl(Window(), Name(keyboard, "key_fct_combo_" + std::to_string(n)),
                        [&](ui::Control& c) { index = c.SelectedIndex(); });
        return index;
    };
    auto field = [&](int n) {
        int value = n == 25 ? 1 : 0;
        ui::WithControl(Window(), Name(keyboard, "key_fct_edit_" + std::to_string(n)), [&](ui::Control& c) {
            value = ClampFieldValue(c.Text(), TabFieldLimits(n).value_or(FieldLimits{0, 255}));
        });
        return value;
    };
    v.combo11 = list(11), v.combo12 = list(12), v.combo13 = list(13), v.combo14 = list(14);
    v.combo21 = list(21), v.combo22 = list(22), v.combo23 = list(23), v.combo24 = list(24);
    v.combo25 = list(25), v.combo26 = list(26);
    v.edit11 = field(11), v.edit12 = field(12), v.edit15 = field(15), v.edit16 = field(16);
    v.edit17 = field(17), v.edit18 = field(18), v.edit19 = field(19), v.edit20 = field(20), v.edit25 = field(25);
    bool haveKey = false;
    ui::WithControl(Window(), Name(keyboard, "key_fct_edit_21"), [&](ui::Control& c) { haveKey = !c.Text().empty(); });
    if (haveKey) v.captured = m_captured[keyboard ? 1 : 0];
    const auto code = BuildTabCode(keyboard, edit.categoryItem, v, DefaultTable(keyboard), edit.slot);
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

void KeyPages::NameButtonAfterFunction(int slot, const KeyFunction& code) {
    const int button = slot + 1;
    if (button < kFirstNamedButton || button > kLastNamedButton) return;
    const std::string label = VisibleText(displayName(code, readIndex(Paths(false))));
    if (label.empty()) return;
    SetText("devar_key_" + std::to_string(button), label);
    ButtonNameFile names = AppliedSideFile();
    SideFileWritten(names, names.SetKeyName(button, label));
}

void KeyPages::RestoreDefault(bool keyboard) {
    EditState& edit = Edit(keyboard);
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

void KeyPages::ApplyTabs(bool keyboard) {
    if (!keyboard) {
        if (TransferMouse() == MouseTransfer::Busy) RetryLater([this] { ApplyTabs(false); });
        return;
    }
    if (!m_host.keyboard || !m_host.withChannel) return;
    // A table made for another keyboard model never goes to this one.
    if (!KeyTableFitsKeyboard(Keyboard())) return;
    const int slot = CurrentSlot(true);
    const bool ran = m_host.withChannel(DeviceKind::Keyboard, [&] {
        m_host.keyboard->BeginTransfer();
        m_host.keyboard->WriteKeyTable(Keyboard().keyTableSet[static_cast<size_t>(slot)].data(), slot);
        m_host.keyboard->EndTransfer();
    });
    if (!ran) RetryLater([this] { ApplyTabs(true); });
}

bool KeyPages::OnMessage(int message, int64_t wParam, int64_t lParam) {
    const bool keyboard = message == CaptureKeyboardMessage(kCaptureKeyboardSingleKey);
    if (!keyboard && message != CaptureKeyboardMessage(kCaptureDevarSingleKey)) return false;
    LogDebug("%s", CaptureMessageName(message));
    EditState& edit = Edit(keyboard);
    if (!edit.capturing || !IsKeyPress(static_cast<int>(wParam))) return true;
    const KeyEventRecord r = UnpackKeyEvent(lParam);
    const auto row = findByVirtualKey(r.virtualKey, r.flags);
    if (!row || kVirtualKeyMap[*row].code.type != FunctionType::Keyboard) return true;
    const VirtualKeyRow& key = kVirtualKeyMap[*row];
    m_captured[keyboard ? 1 : 0] = key.code;
    m_loading = true;
    SetText(Name(keyboard, "key_fct_edit_21"), std::string_view(key.name).substr(kKeyNamePrefix.size()));
    m_loading = false;
    AssignFromTabs(keyboard);
    return true;
}

// --- Macro pages ---------------------------------------------------------------------------

void KeyPages::OpenMacroManager() {
    HidePictureMenu();
    CmarcoManagerDialog dialog(m_host.window, Paths(false));
    dialog.Run();
    if (!dialog.Saved()) return;
    FillMacroLists(false);
    // Labels name macros by number; a saved macro may have changed the names.
    RefreshLabels(CurrentSlot(false));
}

void KeyPages::FillMacroLists(bool keyboard) {
    // The lists stop at the first missing name, as the dialogs do: a damaged count never
    // fills them with thousands of placeholders.
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    m_loading = true;
    for (const char* list : {"MacroName_list", "key_fct_combo_23"}) {
        ui::WithControl(Window(), Name(keyboard, list), [&](ui::Control& c) {
            const int selected = c.SelectedIndex();
            c.RemoveAllItems();
            for (const auto& n : names) c.AddItem(n, n);
            if (selected >= 0 && selected < c.ItemCount()) c.SelectItem(selected);
        });
    }
    for (const char* button :
         {"macro_btn_save", "macro_btn_down", "macro_btn_up", "macro_btn_uptop", "macro_btn_downbottom",
          "macro_btn_delete", "macro_btn_deleteall", "macro_btn_cancel", "macro_btn_redio"})
        ui::WithControl(Window(), Name(keyboard, button), [](ui::Control& c) { c.SetEnabled(false); });
    m_loading = false;
    const int i = keyboard ? 1 : 0;
    if (m_pageMacro[i] >= static_cast<int>(names.size())) {
        m_pageMacro[i] = -1;
        m_pageLines[i].clear();
        m_pageLineNumbers[i].clear();
        ShowActionRowsOnPage(keyboard);
    }
}

std::string KeyPages::PageRowText(const std::string& line) const {
    const auto a = parseAction(line);
    if (!a) return line;
    const bool press = (a->event & kEventPress) != 0;
    const uint8_t kind = a->event & kEventKindMask;
    std::string text = press ? "\u25BC  " : "\u25B2  ";
    text += Toolkit().LanguageText(a->name);
    if (kind == kEventMoveX || kind == kEventMoveY) text += " " + std::to_string(a->code);
    text += "    \u2192 " + std::to_string(a->Delay()) + " ms";
    return text;
}

void KeyPages::ShowActionRowsOnPage(bool keyboard) {
    const int i = keyboard ? 1 : 0;
    m_loading = true;
    ui::WithControl(Window(), Name(keyboard, "Macro_list"), [&](ui::Control& c) {
        c.RemoveAllItems();
        for (const auto& line : m_pageLines[i]) c.AddItem(PageRowText(line), line);
        if (m_pageRow[i] >= 0 && m_pageRow[i] < c.ItemCount()) c.SelectItem(m_pageRow[i]);
    });
    m_loading = false;
}

void KeyPages::SelectMacroOnPage(bool keyboard, int index) {
    if (m_loading) return;
    const int i = keyboard ? 1 : 0;
    ui::Control* bar = Window().FindControl(Name(keyboard, "macro_tab_saveorcancel"));
    if (bar && bar->Visible()) {
        ShowMessage(m_host.window, "", "message_text_4", true);
        return;
    }
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    m_pageMacro[i] = index;
    m_pageRow[i] = -1;
    SetText(Name(keyboard, "macro_edit_macroname"), names[static_cast<size_t>(index)]);
    m_pageLines[i].clear();
    m_pageLineNumbers[i].clear();
    for (const StoredAction& s : readStoredActions(Paths(keyboard), names[static_cast<size_t>(index)])) {
        m_pageLines[i].push_back(formatAction(s.action));
        m_pageLineNumbers[i].push_back(s.line);
    }
    ShowActionRowsOnPage(keyboard);
    ui::WithControl(Window(), Name(keyboard, "tab_macro_edit"), [](ui::Control& c) { c.SetVisible(false); });
}

void KeyPages::SelectActionOnPage(bool keyboard, int row) {
    if (m_loading) return;
    const int i = keyboard ? 1 : 0;
    if (row < 0 || row >= static_cast<int>(m_pageLines[i].size())) return;
    m_pageRow[i] = row;
    const auto a = parseAction(m_pageLines[i][static_cast<size_t>(row)]);
    if (!a) return;
    m_loading = true;
    const uint8_t kind = a->event & kEventKindMask;
    const bool keyAction = kind == kEventKey || kind == kEventModifier;
    ui::WithControl(Window(), Name(keyboard, "tab_macro_edit"), [&](ui::Control& c) {
        c.SetVisible(true);
        c.SelectTab(keyAction ? 0 : 1);
    });
    if (keyAction) {
        int item = -1;
        for (size_t r = 0; r < kKeyboardRowCount; ++r) {
            const KeyFunction& code = kVirtualKeyMap[r].code;
            if ((kind == kEventKey && code.p2 == a->code && code.p2 != 0) ||
                (kind == kEventModifier && code.p2 == 0 && code.p1 == a->code)) {
                item = static_cast<int>(r);
                break;
            }
        }
        ui::WithControl(Window(), Name(keyboard, "macro_combo_keyselect"), [&](ui::Control& c) { c.SelectItem(item); });
        ui::WithControl(Window(), Name(keyboard, "macro_combo_upordown"),
                        [&](ui::Control& c) { c.SelectItem((a->event & kEventPress) ? 0 : 1); });
        SetText(Name(keyboard, "_macro_edit_ActionDelay"), std::to_string(a->Delay()));
    } else {
        ui::WithControl(Window(), Name(keyboard, "macro_combo_mouselect"),
                        [&](ui::Control& c) { c.SelectItem(MouseItemOf(*a)); });
        SetText(Name(keyboard, "macro_edit_mou_pointer_skewing"), std::to_string(a->code));
        SetText(Name(keyboard, "_macro_edit_mou_action_delay"), std::to_string(a->Delay()));
    }
    m_loading = false;
}

void KeyPages::PageRowChanged(bool keyboard) {
    if (m_loading) return;
    const int i = keyboard ? 1 : 0;
    const int row = m_pageRow[i];
    if (row < 0 || row >= static_cast<int>(m_pageLines[i].size())) return;
    auto a = parseAction(m_pageLines[i][static_cast<size_t>(row)]);
    if (!a) return;
    auto text = [&](std::string_view name) {
        ui::Control* c = Window().FindControl(Name(keyboard, name));
        return c ? c->Text() : std::string();
    };
    auto index = [&](std::string_view name) {
        ui::Control* c = Window().FindControl(Name(keyboard, name));
        return c ? c->SelectedIndex() : -1;
    };
    const uint8_t kind = a->event & kEventKindMask;
    if (kind == kEventKey || kind == kEventModifier) {
        const int item = index("macro_combo_keyselect");
        const bool press = index("macro_combo_upordown") != 1;
        if (item >= 0) {
            if (auto made = KeyAction(static_cast<size_t>(item), press)) {
                made->delayLow = a->delayLow;
                made->delayHigh = a->delayHigh;
                *a = *made;
            }
        }
        a->SetDelay(static_cast<uint64_t>(std::clamp<int64_t>(ReadDecimal(text("_macro_edit_ActionDelay")), 0, 65535)));
    } else {
        const int item = index("macro_combo_mouselect");
        if (item >= 0 && item < kMouseMacroItems) {
            const MouseItem& m = kMouseItems[item];
            a->event = m.event;
            a->name = m.name;
            a->down = (m.event & kEventPress) ? 1 : 0;
            const uint8_t k = m.event & kEventKindMask;
            a->code = k == kEventDevarButton ? m.code
                                             : static_cast<uint8_t>(std::clamp<int64_t>(
                                                   ReadDecimal(text("macro_edit_mou_pointer_skewing")), 0, 255));
        }
        a->SetDelay(static_cast<uint64_t>(std::clamp<int64_t>(ReadDecimal(text("_macro_edit_mou_action_delay")), 0,
                                                              65535)));
    }
    std::string& line = m_pageLines[i][static_cast<size_t>(row)];
    const std::string edited = formatAction(*a);
    if (edited == line) return;
    line = edited;
    ui::WithControl(Window(), Name(keyboard, "Macro_list"),
                    [&](ui::Control& c) { c.SetItemText(row, PageRowText(line)); });
    // Saved at once, as the macro manager saves its edits: picking another macro keeps it.
    // Only this action's own line is rewritten, so lines the page could not show stay.
    const std::vector<std::string> names = readIndexForDialogs(Paths(keyboard));
    const auto macro = static_cast<size_t>(m_pageMacro[i]);
    if (macro >= names.size() || static_cast<size_t>(row) >= m_pageLineNumbers[i].size()) return;
    const int written = writeActionLine(Paths(keyboard), names[macro], m_pageLineNumbers[i][static_cast<size_t>(row)],
                                        *a);
    if (written != kMacroOk)
        LogDebug("macro page: the edited action of %s was not saved (%d)", names[macro].c_str(), written);
}

void KeyPages::RenameOnPage(bool keyboard) {
    const int i = keyboard ? 1 : 0;
    if (m_pageMacro[i] < 0) return;
    const MacroLibraryPaths paths = Paths(keyboard);
    std::vector<std::string> names = readIndex(paths);
    const auto position = static_cast<size_t>(m_pageMacro[i]);
    if (position >= names.size()) return;
    ui::Control* edit = Window().FindControl(Name(keyboard, "macro_edit_macroname"));
    if (!edit) return;
    const std::string name = edit->Text();
    if (name == names[position]) return;
    std::vector<MacroAction> actions;
    for (const auto& line : m_pageLines[i])
        if (auto a = parseAction(line)) actions.push_back(*a);
    const int result = renameMacroOnPage(paths, names, position, name, actions);
    if (result != kMacroOk) {
        if (result == kMacroNameTaken)
            ShowMessage(m_host.window, "", "message_text_5", true);
        else if (result == kMacroBadName)
            ShowMessage(m_host.window, "error", "Invalid Macro Name", false);
        edit->SetText(names[position]);
        return;
    }
    // The file now holds the listed actions as lines 0 … n-1.
    m_pageLineNumbers[i].resize(m_pageLines[i].size());
    for (size_t k = 0; k < m_pageLineNumbers[i].size(); ++k) m_pageLineNumbers[i][k] = k;
    FillMacroLists(keyboard);
    ui::WithControl(Window(), Name(keyboard, "MacroName_list"), [&](ui::Control& c) {
        m_loading = true;
        c.SelectItem(m_pageMacro[i]);
        m_loading = false;
    });
    if (!keyboard)
        RefreshLabels(CurrentSlot(false));
    else
        RefreshKeyboardLabels();
}

// --- Cursor panel --------------------------------------------------------------------------

void KeyPages::FillCursorPanel() {
    m_loading = true;
    ui::WithControl(Window(), "ms_gun_op_" + std::to_string(m_cursorSlot), [](ui::Control& c) { c.SetChecked(true); });
    const std::vector<std::string> list = readCursorList(Paths(false));
    const std::string path = m_cursorSlot < static_cast<int>(list.size())
                                 ? cursorFilePath(Paths(false), list[static_cast<size_t>(m_cursorSlot)])
                                 : std::string();
    const size_t steps = path.empty() ? 0 : CursorStepCount(path);
    ui::WithControl(Window(), "ms_cursor_step_combo", [&](ui::Control& c) {
        c.RemoveAllItems();
        for (size_t s = 0; s < steps; ++s) c.AddItem(std::to_string(s + 1));
        if (m_cursorStep >= static_cast<int>(steps)) m_cursorStep = 0;
        c.SelectItem(steps > 0 ? m_cursorStep : -1);
    });
    const auto step = path.empty() ? std::nullopt : ReadCursorStep(path, static_cast<size_t>(m_cursorStep));
    const tavrix::CursorStep shown = step.value_or(tavrix::CursorStep{});
    SetText("ms_cursor_delay_eidt", std::to_string(shown.delay));
    SetText("ms_cursor_x_eidt", std::to_string(shown.x));
    SetText("ms_cursor_y_eidt", std::to_string(shown.y));
    ui::WithControl(Window(), "ms_cursor_x_check", [&](ui::Control& c) { c.SetChecked(shown.left); });
    ui::WithControl(Window(), "ms_cursor_y_check", [&](ui::Control& c) { c.SetChecked(shown.up); });
    for (const char* field :
         {"ms_cursor_delay_eidt", "ms_cursor_x_eidt", "ms_cursor_y_eidt", "ms_cursor_x_check", "ms_cursor_y_check"})
        ui::WithControl(Window(), field, [&](ui::Control& c) { c.SetEnabled(step.has_value()); });
    m_loading = false;
}

void KeyPages::ChooseCursorSlot(int slot) {
    if (m_loading || slot < 0 || slot >= static_cast<int>(kCursorSlotCount)) return;
    m_cursorSlot = slot;
    m_cursorStep = 0;
    FillCursorPanel();
}

void KeyPages::ChooseCursorStep(int step) {
    if (m_loading || step < 0) return;
    m_cursorStep = step;
    FillCursorPanel();
}

void KeyPages::CursorFieldChanged(std::string_view field) {
    if (m_loading) return;
    const std::vector<std::string> list = readCursorList(Paths(false));
    if (m_cursorSlot >= static_cast<int>(list.size())) return;
    const std::string path = cursorFilePath(Paths(false), list[static_cast<size_t>(m_cursorSlot)]);
    if (path.empty()) return;
    auto read = [&](const char* name, uint32_t max) {
        uint32_t value = 0;
        ui::WithControl(Window(), name, [&](ui::Control& c) {
            const std::string text = c.Text();
            value = ClampFieldText(text, max);
            // The clamped value is shown in the changed field.
            if (ui::SameName(field, name) && text != std::to_string(value)) {
                m_loading = true;
                c.SetText(std::to_string(value));
                m_loading = false;
            }
        });
        return value;
    };
    tavrix::CursorStep step;
    step.delay = read("ms_cursor_delay_eidt", kCursorMaxDelay);
    step.x = read("ms_cursor_x_eidt", kCursorMaxDistance);
    step.y = read("ms_cursor_y_eidt", kCursorMaxDistance);
    ui::WithControl(Window(), "ms_cursor_x_check", [&](ui::Control& c) { step.left = c.Checked(); });
    ui::WithControl(Window(), "ms_cursor_y_check", [&](ui::Control& c) { step.up = c.Checked(); });
    EditCursorStep(path, static_cast<size_t>(m_cursorStep), step);
}

}  // namespace tavrix::app
