// The macro manager's editing model and the recorder.
#include "macros/macro_editor.h"

#include <algorithm>

#include "keys/catalogue.h"
#include "platform/key_capture.h"

namespace tavrix {
namespace {

// Both tables are indexed by the enum's value, so their order must follow ClickButton: Left,
// Right, Middle. The event is 0x81 for a press and 0x01 for a release.
MacroAction Button(ClickButton button, bool press) {
    static constexpr uint8_t kMasks[] = {kButtonLeft, kButtonRight, kButtonMiddle};
    static constexpr const char* kNames[] = {"devar_key_left", "devar_key_right", "devar_key_middle"};
    const auto i = static_cast<size_t>(button);
    MacroAction a;
    a.event = static_cast<uint8_t>(kEventDevarButton | (press ? kEventPress : 0));
    a.code = kMasks[i];
    a.down = press ? 1 : 0;
    a.name = kNames[i];
    return a;
}

}  // namespace

const char* RefusalText(EditRefusal refusal) {
    switch (refusal) {
    case EditRefusal::DeleteDelay: return "Do Not Delete Delay";
    case EditRefusal::InsertAtDelay: return "Do Not Insert At Delay";
    case EditRefusal::NeedDelay: return "Please Insert At Delay";
    default: return nullptr;
    }
}

void MacroEditModel::SetActions(std::vector<MacroAction> actions) {
    m_actions = std::move(actions);
    m_selected = m_actions.empty() ? -1 : 0;
}

void MacroEditModel::SelectRow(int row) { m_selected = row >= 0 && static_cast<size_t>(row) < RowCount() ? row : -1; }

EditRefusal MacroEditModel::DeleteSelected() {
    // Even rows are actions and odd rows their delays, so this turns away both a missing selection
    // and a delay row.
    if (m_selected < 0 || m_selected % 2 != 0) return EditRefusal::DeleteDelay;
    m_actions.erase(m_actions.begin() + m_selected / 2);
    // The row number stays, so the next action moves under the selection. Only deleting the last
    // action needs a new row: with three actions and row 4 selected, four rows remain and the
    // selection drops to row 2.
    if (static_cast<size_t>(m_selected) >= RowCount())
        m_selected = RowCount() == 0 ? -1 : static_cast<int>(RowCount()) - 2;
    return EditRefusal::None;
}

EditRefusal MacroEditModel::InsertClick(ClickButton button) {
    if (m_selected < 0 || m_selected % 2 != 0) return EditRefusal::InsertAtDelay;
    const auto at = m_actions.begin() + m_selected / 2;
    m_actions.insert(at, {Button(button, true), Button(button, false)});
    // Two new actions take four rows: an action selected at row 2 is found at row 6 afterwards.
    m_selected += 4;  // the action that was selected
    return EditRefusal::None;
}

EditRefusal MacroEditModel::CanInsertKey() const {
    return m_selected < 0 || m_selected % 2 != 0 ? EditRefusal::InsertAtDelay : EditRefusal::None;
}

EditRefusal MacroEditModel::InsertKeyStroke(size_t row) {
    if (const EditRefusal r = CanInsertKey(); r != EditRefusal::None) return r;
    const auto press = KeyAction(row, true);
    const auto release = KeyAction(row, false);
    // A row outside the keyboard table leaves the list and the selection as they were.
    if (!press || !release) return EditRefusal::None;
    m_actions.insert(m_actions.begin() + m_selected / 2, {*press, *release});
    m_selected += 4;
    return EditRefusal::None;
}

EditRefusal MacroEditModel::AddDelay(uint32_t ms) {
    if (m_selected < 0 || m_selected % 2 != 1) return EditRefusal::NeedDelay;
    MacroAction& a = m_actions[static_cast<size_t>(m_selected / 2)];
    // The sum is made in 64 bits because 10 + 4294967295 would wrap to 9 in 32 bits and escape the
    // cap in SetDelay.
    a.SetDelay(static_cast<uint64_t>(a.Delay()) + ms);
    return EditRefusal::None;
}

std::optional<MacroAction> KeyAction(size_t row, bool press) {
    if (row >= kKeyboardRowCount) return std::nullopt;
    const VirtualKeyRow& r = kVirtualKeyMap[row];
    MacroAction a;
    // A nonzero p2 is the usage of an ordinary key; when it is zero the row is a modifier and p1
    // holds its mask. A key press thus has event 0x8A, a modifier press 0x89.
    const bool key = r.code.p2 != 0;
    a.event = static_cast<uint8_t>((key ? kEventKey : kEventModifier) | (press ? kEventPress : 0));
    a.code = key ? r.code.p2 : r.code.p1;
    a.down = press ? 1 : 0;
    a.name = r.name;
    return a;
}

void MacroRecorder::Start(uint64_t nowMs) {
    m_on = true;
    // If the list already holds actions, the time from here to the first recorded event becomes
    // the delay of its last action.
    m_previous = nowMs;
    m_down.clear();
    m_held.reset();
}

void MacroRecorder::Stop(std::vector<MacroAction>& actions) {
    // Only a held-back release is written; a key still physically down gets no release action.
    if (m_on) RecordHeld(actions);
    m_on = false;
    m_down.clear();
}

bool MacroRecorder::IsDown(uint16_t virtualKey) const {
    return std::find(m_down.begin(), m_down.end(), virtualKey) != m_down.end();
}

bool MacroRecorder::Append(uint16_t key, bool press, uint64_t at, std::vector<MacroAction>& actions) {
    const auto row = findKeyboardRow(key, 0);
    if (!row) return false;
    auto action = KeyAction(*row, press);
    if (!action) return false;
    // The comparison keeps the unsigned subtraction from wrapping when an event is not later than
    // the one before.
    uint64_t delay = m_keepDelays && at > m_previous ? at - m_previous : 0;
    // Moved on even with delays switched off, so switching them on later measures from the latest
    // event.
    m_previous = at;
    if (delay > 65534) delay = 65535;
    // The wait belongs to the action before: a press at 1000 and its release at 1080 give the
    // press a delay of 80, while the release keeps 0 until another event follows.
    if (!actions.empty()) actions.back().SetDelay(delay);
    actions.push_back(*action);
    return true;
}

bool MacroRecorder::RecordHeld(std::vector<MacroAction>& actions) {
    if (!m_held) return false;
    // Copied first, because the reset destroys the values the append below still needs.
    const HeldRelease held = *m_held;
    m_held.reset();
    m_down.erase(std::remove(m_down.begin(), m_down.end(), held.key), m_down.end());
    return Append(held.key, false, held.at, actions);
}

bool MacroRecorder::Flush(uint64_t nowMs, std::vector<MacroAction>& actions) {
    if (!m_on || !m_held || nowMs < m_held->at + kRepeatPairMs) return false;
    return RecordHeld(actions);
}

bool MacroRecorder::OnKey(int keyboardMessage, uint16_t virtualKey, uint32_t flags, uint64_t nowMs,
                          std::vector<MacroAction>& actions) {
    if (!m_on) return false;
    const bool press = IsKeyPress(keyboardMessage);
    uint16_t key = virtualKey;
    // Replaced before any comparison, so the held release and the list of keys down both store the
    // keypad code.
    if (key == kVirtualKeyEnter && (flags == 1 || flags == 129)) key = kVirtualKeyKeypadEnter;
    bool recorded = false;
    if (m_held) {
        // A release and a press of one key at once are the keyboard's auto-repeat.
        if (press && key == m_held->key && nowMs < m_held->at + kRepeatPairMs) {
            // The key is still listed as down, so dropping the pair leaves the state as before it.
            // A release at 100 and a press at 104 record nothing; a press at 115 counts as a new
            // stroke.
            m_held.reset();
            return false;
        }
        // Must come before the new event is handled: it keeps the actions in time order and takes
        // the key off the down list, so that a later press of it is not mistaken for a repeat.
        recorded = RecordHeld(actions);
    }
    if (!findKeyboardRow(key, 0)) return recorded;
    if (press) {
        if (IsDown(key)) return recorded;  // auto-repeat, flagged or not
        m_down.push_back(key);
        return Append(key, true, nowMs, actions) || recorded;
    }
    if (!IsDown(key)) return recorded;  // a release of a key this recording never saw go down
    // The key leaves the down list only when this release is recorded, not here.
    m_held = HeldRelease{key, nowMs};
    return recorded;
}

}  // namespace tavrix
