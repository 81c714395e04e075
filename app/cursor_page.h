// The mouse's cursor panel: the cursor macro slots, the steps of the one chosen and the fields
// that edit a step.
#pragma once

#include <string_view>

#include "app/page_shared.h"

namespace tavrix::app {

class CursorPage : PageBase {
public:
    explicit CursorPage(PageShared& shared) : PageBase(shared) {}

    // The chosen slot's option set, its steps listed and the chosen step in the fields.
    void FillCursorPanel();
    void ChooseCursorSlot(int slot);
    void ChooseCursorStep(int step);
    void CursorFieldChanged(std::string_view field);
    int CursorSlot() const { return m_slot; }
    int CursorStep() const { return m_step; }

private:
    // The panel is the mouse's only.
    int m_slot = 0;
    int m_step = 0;
};

}  // namespace tavrix::app
