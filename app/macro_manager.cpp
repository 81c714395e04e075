// The macro manager dialog: names on the left, the selected macro's actions (action row, delay
// row) on the right, recording, insertions, delays, renaming and the loop count.
#include "app/macro_manager.h"

#include <algorithm>
#include <chrono>

#include "app/app_context.h"
#include "app/dialog_routes.h"
#include "app/key_dialogs.h"
#include "app/msg_wnd.h"
#include "keys/catalogue.h"
#include "platform/key_capture.h"
#include "platform/log.h"

namespace tavrix::app {
namespace {

// Drives the macro manager dialog: notifications go through a route table to edits of m_model,
// while captured keys go to m_recorder, which adds to the same action list. An accepted edit
// redraws the list and writes the selected macro to the library; recorded actions wait until
// recording is stopped with the button or another edit saves them. Run creates the window that
// nearly everything else here uses. m_filling makes OnNotify drop what arrives while the lists are
// being rebuilt.
constexpr int kRowHeight = 20;
// Records a release the recorder held back once no repeat press can pair with it.
constexpr int kHeldReleaseTimer = 1;
constexpr const char* kInvalidName = "Invalid Macro Name";
constexpr const char* kNameTaken = "Macro Name Already Used";

// A steady clock, so a change of the system time cannot distort a recorded delay. Only differences
// between two ticks mean anything.
uint64_t TickMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// No window is created here; m_window stays null until Run, which is why the destructor tests it.
CmarcoManagerDialog::CmarcoManagerDialog(ui::Window* owner, MacroLibraryPaths paths)
    : clock(TickMs), m_owner(owner), m_paths(std::move(paths)) {}

CmarcoManagerDialog::~CmarcoManagerDialog() {
    // The capture belongs to the toolkit, not to this dialog. It is removed only while it still
    // points at this window, so a capture aimed at another window is left alone.
    if (m_window && Toolkit().Capture().Target() == m_window.get()) Toolkit().Capture().Remove();
}

int CmarcoManagerDialog::Run() {
    m_window = Toolkit().CreateWindow("marco.xml", m_owner);
    // Without a window the result is 0, the same code as a cancelled dialog, and Saved() stays
    // false.
    if (!m_window) return 0;
    m_window->SetTitle("MarcoWnd");
    // The handlers hold this, so the dialog object must not be moved or destroyed while the window
    // is running.
    m_window->SetNotifyHandler([this](ui::Window&, const ui::Notification& n) { OnNotify(n); });
    m_window->SetMessageHandler([this](ui::Window&, int message, int64_t w, int64_t l) { OnMessage(message, w, l); });
    m_window->SetTimerHandler([this](ui::Window&, int id) {
        if (id != kHeldReleaseTimer) return;
        // A later key may have settled the release since the timer was set; then there is nothing
        // to flush and the timer ends.
        if (!m_recorder.HoldingRelease()) {
            m_window->KillTimer(kHeldReleaseTimer);
            return;
        }
        // Flush gets the current tick and may leave the release held. In that case the timer keeps
        // running and the next tick tries again.
        if (m_recorder.Flush(clock(), m_model.Actions())) ShowRecorded();
        if (!m_recorder.HoldingRelease()) m_window->KillTimer(kHeldReleaseTimer);
    });
    Fill();
    PlaceDialog(*m_window, m_owner);
    const int result = m_window->ShowModal();
    // Closing while recording ends the recording; what was recorded since the last save is
    // not kept.
    StopRecording(false);
    return result;
}

// Reads the list control rather than the library, so macros not yet saved are included and each
// position equals its row in the list.
std::vector<std::string> CmarcoManagerDialog::Names() const {
    std::vector<std::string> names;
    if (ui::Control* list = m_window->FindControl("ms_MacroName_list"))
        for (int i = 0; i < list->ItemCount(); ++i) names.push_back(list->ItemText(i));
    return names;
}

void CmarcoManagerDialog::Fill() {
    m_filling = true;
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    if (list) {
        list->RemoveAllItems();
        for (const auto& name : readIndexForDialogs(m_paths)) list->AddItem(name, name);
    }
    ui::WithControl(*m_window, "circle_num_edit", [](ui::Control& c) { c.SetEnabled(false); });
    ui::WithControl(*m_window, "delete_btn", [](ui::Control& c) { c.SetEnabled(true); });
    HideContextMenu();
    m_filling = false;
    if (list && list->ItemCount() > 0) {
        // The last macro is the one opened first. LoadSelected is called directly, so the right
        // side does not depend on a notification from the selection.
        list->SelectItem(list->ItemCount() - 1);
        LoadSelected();
    }
}

// A triangle pointing down marks a press, one pointing up a release. The left, middle and right
// buttons have fixed labels; other actions are looked up by name in the language texts.
std::string CmarcoManagerDialog::ActionRowText(const MacroAction& a) const {
    const bool press = (a.event & kEventPress) != 0;
    std::string label;
    if ((a.event & kEventKindMask) == kEventDevarButton &&
        (a.code == kButtonLeft || a.code == kButtonMiddle || a.code == kButtonRight))
        label = a.code == kButtonLeft ? "MS-L" : a.code == kButtonMiddle ? "MS-M" : "MS-R";
    else
        label = Toolkit().LanguageText(a.name);
    return std::string(press ? "\u25BC  " : "\u25B2  ") + label;
}

void CmarcoManagerDialog::ShowActions() {
    ui::Control* list = m_window->FindControl("ms_Macro_list");
    if (!list) return;
    m_filling = true;
    list->RemoveAllItems();
    for (const auto& a : m_model.Actions()) {
        // Every action takes two rows, the action and then its delay: action 0 has rows 0 and 1,
        // action 3 has rows 6 and 7. Row arithmetic elsewhere in the dialog relies on even rows
        // being actions and odd rows delays.
        list->AddItem(ActionRowText(a), formatAction(a));
        list->AddItem("        \u2192 " + std::to_string(a.Delay()) + " ms", std::to_string(a.Delay()));
    }
    // Rebuilding the list loses its selection, so it is put back from the model while m_filling
    // still keeps the notification from reaching SelectRow.
    list->SelectItem(m_model.SelectedRow());
    m_filling = false;
}

void CmarcoManagerDialog::LoadSelected() {
    ui::Control* names = m_window->FindControl("ms_MacroName_list");
    const int index = names ? names->SelectedIndex() : -1;
    if (index < 0) return;
    const std::string name = names->ItemText(index);
    // Replaces the model with what the file holds, so actions that were not saved are dropped.
    m_model.SetActions(readActions(m_paths, name));
    ShowActions();
    ui::WithControl(*m_window, "circle_num_edit", [&](ui::Control& c) { c.SetText(readLoopCount(m_paths, name)); });
}

// Writes the selected macro with the complete list of names, so a new macro is passed along with
// the stored ones. With no macro selected nothing is written.
void CmarcoManagerDialog::Save() {
    ui::Control* names = m_window->FindControl("ms_MacroName_list");
    const int index = names ? names->SelectedIndex() : -1;
    if (index < 0) return;
    std::string loops = "0";
    ui::WithControl(*m_window, "circle_num_edit", [&](ui::Control& c) { loops = c.Text(); });
    const int result = writeMacro(m_paths, Names(), static_cast<size_t>(index), m_model.Actions(), loops);
    if (result == kMacroBadName) ShowMessage(m_window.get(), "error", kInvalidName, false);
    // Once set, the flag stays set: a later failure does not undo the change already made to the
    // library.
    m_saved = m_saved || result == kMacroOk;
}

// A refusal that has no text shows no box, but the context menu is closed either way.
void CmarcoManagerDialog::Refuse(EditRefusal refusal) {
    if (const char* text = RefusalText(refusal)) ShowMessage(m_window.get(), "error", text, false);
    HideContextMenu();
}

void CmarcoManagerDialog::NewMacro() {
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    if (!list) return;
    // The name is worked out from the list, which also holds new macros that are not in the
    // library yet.
    const std::string name = newMacroName(Names());
    list->AddItem(name, name);
    m_model.SetActions({});
    list->SelectItem(list->ItemCount() - 1);
    ShowActions();
    ui::WithControl(*m_window, "circle_num_edit", [](ui::Control& c) {
        c.SetText("1");
        c.SetEnabled(true);
    });
    ui::WithControl(*m_window, "circle_num_checkbox", [](ui::Control& c) { c.SetChecked(true); });
    ui::WithControl(*m_window, "delete_btn", [](ui::Control& c) { c.SetEnabled(true); });
}

void CmarcoManagerDialog::DeleteMacro() {
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    const int index = list ? list->SelectedIndex() : -1;
    if (index < 0) return;
    // Stopped before anything is removed; otherwise further keys would be added to the macro
    // selected next.
    StopRecording(false);
    std::vector<std::string> names = Names();
    // A new macro that was never saved is only in the list.
    const size_t stored = readIndex(m_paths).size();
    // With three stored macros, rows 0 to 2 are deleted from the library too, while row 3 is only
    // taken out of the list.
    if (static_cast<size_t>(index) < stored) {
        // If the library refuses, the list is left as it is, so the two still agree.
        if (deleteMacro(m_paths, names, static_cast<size_t>(index)) != kMacroOk) return;
        m_saved = true;
    }
    m_filling = true;
    list->RemoveItem(index);
    // Emptied here because no other macro may be left to load, and the old actions would then stay
    // on show.
    m_model.SetActions({});
    ShowActions();
    m_filling = false;
    if (list->ItemCount() > 0) {
        list->SelectItem(0);
        LoadSelected();
    }
}

void CmarcoManagerDialog::ToggleRecording() {
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    // Recorded actions are saved under the selected macro, so recording needs a selection.
    if (!list || list->SelectedIndex() < 0) return;
    if (m_recorder.Recording()) {
        StopRecording(true);
        return;
    }
    // The capture comes first: if it cannot be installed, the recorder is not started and the
    // button keeps its text.
    if (!Toolkit().Capture().Install(kCaptureDevarMacro, *m_window, true, false)) return;
    bool delays = true;
    ui::WithControl(*m_window, "marco_delay_checkbox", [&](ui::Control& c) { delays = c.Checked(); });
    m_recorder.SetDelays(delays);
    m_recorder.Start(clock());
    ui::WithControl(*m_window, "start_btn", [](ui::Control& c) { c.SetText("Stop"); });
    ui::WithControl(*m_window, "macro_capture_scope", [](ui::Control& c) {
        // Tells the user whether keys are caught everywhere or only in this window.
        c.SetTextKey(Toolkit().Capture().Global() ? "ui_capture_global" : "ui_capture_window");
        c.SetVisible(true);
    });
}

// Does nothing unless a recording is running, so callers can use it without checking. With save
// false the recorded actions remain in the model but are not written.
void CmarcoManagerDialog::StopRecording(bool save) {
    if (!m_recorder.Recording()) return;
    m_window->KillTimer(kHeldReleaseTimer);
    // Asked before Stop, which finishes the action list. Only a release that was still pending
    // calls for another redraw.
    const bool held = m_recorder.HoldingRelease();
    m_recorder.Stop(m_model.Actions());
    if (held) ShowRecorded();
    if (Toolkit().Capture().Target() == m_window.get()) Toolkit().Capture().Remove();
    ui::WithControl(*m_window, "start_btn", [](ui::Control& c) { c.SetText("Start"); });
    ui::WithControl(*m_window, "macro_capture_scope", [](ui::Control& c) { c.SetVisible(false); });
    // Saving comes after Stop, so that the finished list is what gets written.
    if (save) Save();
}

void CmarcoManagerDialog::OnMessage(int message, int64_t wParam, int64_t lParam) {
    // A captured key can still arrive after recording has ended; it must not change the actions
    // then.
    if (message != CaptureKeyboardMessage(kCaptureDevarMacro) || !m_recorder.Recording()) return;
    const KeyEventRecord r = UnpackKeyEvent(lParam);
    LogDebug("%d,%d,%d,%d,%d", r.virtualKey, r.scanCode, r.flags, r.time, 0);
    const bool recorded = m_recorder.OnKey(static_cast<int>(wParam), r.virtualKey, r.flags, clock(), m_model.Actions());
    // The timer is set one millisecond beyond kRepeatPairMs, so the time in which a repeat press
    // could pair with the release is over when it fires.
    if (m_recorder.HoldingRelease())
        m_window->SetTimer(kHeldReleaseTimer, static_cast<int>(MacroRecorder::kRepeatPairMs) + 1);
    if (recorded) ShowRecorded();
}

void CmarcoManagerDialog::ShowRecorded() {
    // The last action's own row, not its delay row: three actions make six rows, and 6 - 2 selects
    // row 4.
    m_model.SelectRow(static_cast<int>(m_model.RowCount()) - 2);
    ShowActions();
}

void CmarcoManagerDialog::BeginRename(int row) {
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    ui::Control* edit = m_window->FindControl("list_edit");
    if (!list || !edit || row < 0 || row >= list->ItemCount()) return;
    m_renameRow = row;
    // The old name is needed later, both to notice an unchanged name and to find the macro's file.
    m_oldName = list->ItemText(row);
    const ui::Rect r = list->Position();
    // Lays the edit box over the row: row 2 starts 40 below the top of the list, and the box is 24
    // high, slightly more than the row.
    edit->SetPosition(ui::Rect{r.x, r.y + row * kRowHeight, r.width, kRowHeight + 4});
    edit->SetText(m_oldName);
    edit->SetVisible(true);
    edit->SetFocus();
}

void CmarcoManagerDialog::FinishRename() {
    ui::Control* edit = m_window->FindControl("list_edit");
    if (m_renameRow < 0 || !edit) return;
    const int row = m_renameRow;
    // Cleared before the box is hidden, because Return and loss of focus both lead here and hiding
    // the box can itself take the focus. A second call then finds -1 and returns.
    m_renameRow = -1;
    edit->SetVisible(false);
    const std::string name = edit->Text();
    if (name == m_oldName) return;
    ui::Control* list = m_window->FindControl("ms_MacroName_list");
    if (!list || row >= list->ItemCount()) return;
    std::vector<std::string> names = Names();
    std::string loops = "0";
    ui::WithControl(*m_window, "circle_num_edit", [&](ui::Control& c) { loops = c.Text(); });
    // The actions of the renamed macro: the list's when it is the one shown, else its file's.
    const std::vector<MacroAction> actions = row == list->SelectedIndex() ? m_model.Actions()
                                                                          : readActions(m_paths, m_oldName);
    const int result = renameMacro(m_paths, names, static_cast<size_t>(row), name, actions, loops);
    if (result == kMacroBadName)
        ShowMessage(m_window.get(), "error", kInvalidName, false);
    else if (result == kMacroNameTaken)
        ShowMessage(m_window.get(), "error", kNameTaken, false);
    if (result != kMacroOk) return;
    // The row takes the new name only after the library has accepted it, so a refused rename goes
    // on showing the old one.
    list->SetItemText(row, name);
    m_saved = true;
}

void CmarcoManagerDialog::ShowContextMenu() {
    ui::Control* menu = m_window->FindControl("right_click_list");
    ui::Control* list = m_window->FindControl("ms_Macro_list");
    if (!menu || !list) return;
    const ui::Rect r = list->Position();
    // With no row selected (-1) the menu opens at the first row.
    const int row = std::max(0, m_model.SelectedRow());
    const ui::Rect window = m_window->Geometry();
    // The selected row's bottom-right corner, kept inside the dialog.
    const int x = std::min(r.x + r.width - 150 / 2, window.width - 150 - 4);
    // In a window 400 high the menu can start at 268 at most (400 - 128 - 4). With the list at 50
    // and row 12 selected, 50 + 13 * 20 = 310 is moved up to 268.
    const int y = std::min(r.y + (row + 1) * kRowHeight, window.height - 128 - 4);
    menu->SetPosition(ui::Rect{x, y, 150, 128});
    menu->SetVisible(true);
}

void CmarcoManagerDialog::HideContextMenu() {
    ui::WithControl(*m_window, "right_click_list", [](ui::Control& c) { c.SetVisible(false); });
}

// Recording ends before the load, because the recorder adds to the same model that LoadSelected
// replaces.
void CmarcoManagerDialog::SelectMacro() {
    StopRecording(false);
    LoadSelected();
    ui::WithControl(*m_window, "delete_btn", [](ui::Control& c) { c.SetEnabled(true); });
    ui::WithControl(*m_window, "circle_num_edit", [](ui::Control& c) { c.SetEnabled(false); });
    HideContextMenu();
}

// Takes the result of an edit already tried on the model. A refusal neither redraws nor saves;
// success does both, so each accepted edit reaches the library without a separate confirmation.
void CmarcoManagerDialog::Edited(EditRefusal refusal) {
    if (refusal != EditRefusal::None) {
        Refuse(refusal);
        return;
    }
    HideContextMenu();
    ShowActions();
    Save();
}

void CmarcoManagerDialog::InsertKeyStroke() {
    // Tested before the key dialog opens, so the user is not asked for a key that could not be
    // inserted.
    if (const EditRefusal r = m_model.CanInsertKey(); r != EditRefusal::None) {
        Refuse(r);
        return;
    }
    HideContextMenu();
    // A cancelled dialog leaves the macro untouched and unsaved.
    if (const auto key = RunKeySetDialog(m_window.get(), true)) Edited(m_model.InsertKeyStroke(key->row));
}

void CmarcoManagerDialog::InsertDelay() {
    // Only odd rows are delays: row 5 is the delay of action 2, while row 4 and no selection (-1)
    // are refused.
    if (m_model.SelectedRow() < 0 || m_model.SelectedRow() % 2 != 1) {
        Refuse(EditRefusal::NeedDelay);
        return;
    }
    HideContextMenu();
    // Cancelled adds nothing, and the macro is still saved.
    Edited(m_model.AddDelay(RunDelayDialog(m_window.get()).value_or(0)));
}

void CmarcoManagerDialog::OnNotify(const ui::Notification& n) {
    if (m_filling) return;
    using D = CmarcoManagerDialog;
    using N = ui::Notification;
    // The handlers capture nothing and get the dialog as an argument, which lets the table be a
    // compile-time constant. Confirm closes with 1, the other ways of closing with 0, but none of
    // them takes back edits that are already saved.
    static constexpr DialogRoute<D> kRows[] = {
        {ui::kEventWindowClose, nullptr, "Close", [](D& d, const N&) { d.m_window->Close(0); }},
        {ui::kEventEscape, nullptr, "Close", [](D& d, const N&) { d.m_window->Close(0); }},
        {ui::kEventItemSelect, "ms_MacroName_list", "SelectMacro", [](D& d, const N&) { d.SelectMacro(); }},
        {ui::kEventItemSelect, "ms_Macro_list", "SelectRow",
         [](D& d, const N& e) {
             // wParam is the list row, counted with two rows per action as the model does, so
             // clicking the action or its delay decides which insertions are accepted.
             d.m_model.SelectRow(static_cast<int>(e.wParam));
             d.HideContextMenu();
         }},
        {ui::kEventItemActivate, "ms_MacroName_list", "BeginRename",
         [](D& d, const N& e) { d.BeginRename(static_cast<int>(e.wParam)); }},
        {ui::kEventKillFocus, "list_edit", "FinishRename", [](D& d, const N&) { d.FinishRename(); }},
        {ui::kEventReturn, "list_edit", "FinishRename", [](D& d, const N&) { d.FinishRename(); }},
        {ui::kEventMenu, "ms_Macro_list", "ShowContextMenu", [](D& d, const N&) { d.ShowContextMenu(); }},
        {ui::kEventTextChanged, "circle_num_edit", "Save", [](D& d, const N&) { d.Save(); }},
        {ui::kEventClick, "new_btn", "NewMacro", [](D& d, const N&) { d.NewMacro(); }},
        {ui::kEventClick, "delete_btn", "DeleteMacro", [](D& d, const N&) { d.DeleteMacro(); }},
        {ui::kEventClick, "start_btn", "ToggleRecording", [](D& d, const N&) { d.ToggleRecording(); }},
        {ui::kEventClick, "btn_delete", "DeleteSelected", [](D& d, const N&) { d.Edited(d.m_model.DeleteSelected()); }},
        {ui::kEventClick, "btn_insert_left", "InsertClick",
         [](D& d, const N&) { d.Edited(d.m_model.InsertClick(ClickButton::Left)); }},
        {ui::kEventClick, "btn_insert_right", "InsertClick",
         [](D& d, const N&) { d.Edited(d.m_model.InsertClick(ClickButton::Right)); }},
        {ui::kEventClick, "btn_insert_mid", "InsertClick",
         [](D& d, const N&) { d.Edited(d.m_model.InsertClick(ClickButton::Middle)); }},
        {ui::kEventClick, "btn_insert_kb", "InsertKeyStroke", [](D& d, const N&) { d.InsertKeyStroke(); }},
        {ui::kEventClick, "btn_insert_delay", "InsertDelay", [](D& d, const N&) { d.InsertDelay(); }},
        {ui::kEventClick, "confirm_btn", "Close", [](D& d, const N&) { d.m_window->Close(1); }},
        {ui::kEventClick, "cancel_btn", "Close", [](D& d, const N&) { d.m_window->Close(0); }},
        {ui::kEventClick, "closebtn", "Close", [](D& d, const N&) { d.m_window->Close(0); }},
    };
    RouteDialog<D>(kRows, *this, n);
}

}  // namespace tavrix::app
