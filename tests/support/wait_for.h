// A condition wait for the tests that run threads without an event loop (the GUI tests have
// GuiTestBase::WaitFor, which also turns the Qt event loop).
#pragma once

#include <chrono>
#include <thread>

namespace tavrix::testing {

// Polls until pred holds; false when limitMs ran out first. The limit only guards a hang.
template <class Pred>
bool WaitFor(Pred pred, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tavrix::testing
