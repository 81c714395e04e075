// The macro manager's editing model and the recorder.
#include "macros/macro_editor.h"

#include "keys/catalogue.h"
#include "platform/key_capture.h"

namespace tavrix {
namespace {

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
    if (m_selected < 0 || m_selected % 2 != 0) return EditRefusal::DeleteDelay;
    m_actions.erase(m_actions.begin() + m_selected / 2);
    if (static_cast<size_t>(m_selected) >= RowCount())
        m_selected = RowCount() == 0 ? -1 : static_cast<int>(RowCount()) - 2;
    return EditRefusal::None;
}

EditRefusal MacroEditModel::InsertClick(ClickButton button) {
    if (m_selected < 0 || m_selected % 2 != 0) return EditRefusal::InsertAtDelay;
    const auto at = m_actions.begin() + m_selected / 2;
    m_actions.insert(at, {Button(button, true), Button(button, false)});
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
    if (!press || !release) return EditRefusal::None;
    m_actions.insert(m_actions.begin() + m_selected / 2, {*press, *release});
    m_selected += 4;
    return EditRefusal::None;
}

EditRefusal MacroEditModel::AddDelay(uint32_t ms) {
    if (m_selected < 0 || m_selected % 2 != 1) return EditRefusal::NeedDelay;
    MacroAction& a = m_actions[static_cast<size_t>(m_selected / 2)];
    a.SetDelay(static_cast<uint64_t>(a.Delay()) + ms);
    return EditRefusal::None;
}

std::optional<MacroAction> KeyAction(size_t row, bool press) {
    if (row >= kKeyboardRowCount) return std::nullopt;
    const VirtualKeyRow& r = kVirtualKeyMap[row];
    MacroAction a;
    const bool key = r.code.p2 != 0;
    a.event = static_cast<uint8_t>((key ? kEventKey : kEventModifier) | (press ? kEventPress : 0));
    a.code = key ? r.code.p2 : r.code.p1;
    a.down = press ? 1 : 0;
    a.name = r.name;
    return a;
}

void MacroRecorder::Start(uint64_t nowMs) {
    m_on = true;
    m_previous = nowMs;
}

bool MacroRecorder::OnKey(int keyboardMessage, uint16_t virtualKey, uint32_t flags, uint64_t nowMs,
                          std::vector<MacroAction>& actions) {
    if (!m_on) return false;
    const bool press = IsKeyPress(keyboardMessage);
    uint16_t key = virtualKey;
    if (key == kVirtualKeyEnter && (flags == 1 || flags == 129)) key = kVirtualKeyKeypadEnter;
    if (press) {
        if (key == m_lastKey) return false;  // the keyboard's auto-repeat
        m_lastKey = key;
    } else if (key == m_lastKey) {
        m_lastKey = 0;
    }
    const auto row = findKeyboardRow(key, 0);
    if (!row) return false;
    auto action = KeyAction(*row, press);
    if (!action) return false;
    uint64_t delay = m_keepDelays && nowMs > m_previous ? nowMs - m_previous : 0;
    m_previous = nowMs;
    if (delay > 65534) delay = 65535;
    if (!actions.empty()) actions.back().SetDelay(delay);
    actions.push_back(*action);
    return true;
}

}  // namespace tavrix
