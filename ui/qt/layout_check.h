// Checks that what a window shows fits: the window keeps the size its layout gives it, every
// visible control's text fits inside the control, no control is cut off by what holds it, and
// no two visible controls that show something lie over each other.
#pragma once

#include <QString>
#include <vector>

namespace tavrix::ui::qt {

class QtWindow;

struct LayoutFault {
    QString control;  // the control's name (for an unnamed one, its text and where it is)
    QString problem;
};

// The faults of the window as it is shown now; none for a hidden window. Panels shown over
// the page on demand (transient="true" or overlay="true") may cover what lies beneath them.
std::vector<LayoutFault> CheckLayout(QtWindow& window);

}  // namespace tavrix::ui::qt
