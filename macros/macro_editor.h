// The macro manager's editing model without a screen: the action list with its two rows per
// action (action, then its delay), the operations on the selected row with their refusals,
// and the recorder that turns captured keys into actions with delays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "macros/macro_action.h"

namespace tavrix {

// Results of an edit on the selected row. The refusals carry their fixed English texts.
enum class EditRefusal : uint8_t { None, DeleteDelay, InsertAtDelay, NeedDelay };
const char* RefusalText(EditRefusal refusal);  // null for None

enum class ClickButton : uint8_t { Left, Right, Middle };

class MacroEditModel {
public:
    std::vector<MacroAction>& Actions() { return m_actions; }
    const std::vector<MacroAction>& Actions() const { return m_actions; }
    void SetActions(std::vector<MacroAction> actions);
    // Rows: 2k is action k, 2k+1 its delay. -1 when none is selected.
    int SelectedRow() const { return m_selected; }
    void SelectRow(int row);
    size_t RowCount() const { return m_actions.size() * 2; }

    // Deletes the selected action (and its delay row).
    EditRefusal DeleteSelected();
    // Inserts a press and a release of a mouse button before the selected action; the
    // selection stays on that action.
    EditRefusal InsertClick(ClickButton button);
    // Whether a key stroke may be inserted (the dialog opens only then).
    EditRefusal CanInsertKey() const;
    // Inserts the press and release of VirtualKeyMap row `row` (0-103) before the selected action.
    EditRefusal InsertKeyStroke(size_t row);
    // Adds ms to the delay of the action above the selected delay row (16-bit sum, at most 65535).
    EditRefusal AddDelay(uint32_t ms);

private:
    std::vector<MacroAction> m_actions;
    int m_selected = -1;
};

// The press or release of a keyboard row as recording and insertion make it: kind 0x0A with the
// usage for a key, 0x09 with the modifier mask for a modifier; delay 0.
std::optional<MacroAction> KeyAction(size_t virtualKeyRow, bool press);

// Recording in the macro manager: each captured keyboard event becomes an action, and the time
// to the next event the delay of the one before.
//
// The recorder keeps which keys are down and does not rely on the toolkit's auto-repeat flag:
// a press of a key already down is a repeat, a release of a key not down is stray, and a
// release is held back for kRepeatPairMs, because X11 reports a repeat as a release and a
// press of the same key at once, not always flagged. A press of that key within the time
// cancels the pair; anything else, Flush after the time, or Stop records the release at the
// time it came.
class MacroRecorder {
public:
    static constexpr uint64_t kRepeatPairMs = 15;

    void Start(uint64_t nowMs);
    // Ends recording; a release still held back is recorded first.
    void Stop(std::vector<MacroAction>& actions);
    bool Recording() const { return m_on; }
    void SetDelays(bool keep) { m_keepDelays = keep; }
    // One captured event: its keyboard message, virtual key and flags. Appends to actions and
    // returns true when it recorded something (a held-back release counts); repeats, stray
    // releases and keys outside the keyboard rows are ignored.
    bool OnKey(int keyboardMessage, uint16_t virtualKey, uint32_t flags, uint64_t nowMs,
               std::vector<MacroAction>& actions);
    // Records a held-back release once kRepeatPairMs have passed since it came; true then.
    bool Flush(uint64_t nowMs, std::vector<MacroAction>& actions);
    bool HoldingRelease() const { return m_held.has_value(); }
    bool IsDown(uint16_t virtualKey) const;

private:
    struct HeldRelease {
        uint16_t key;
        uint64_t at;
    };
    bool Append(uint16_t key, bool press, uint64_t at, std::vector<MacroAction>& actions);
    bool RecordHeld(std::vector<MacroAction>& actions);

    bool m_on = false;
    bool m_keepDelays = true;
    uint64_t m_previous = 0;
    std::vector<uint16_t> m_down;  // keys pressed and not yet released, in press order
    std::optional<HeldRelease> m_held;
};

}  // namespace tavrix
