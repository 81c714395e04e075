// The steady clock that every time-out, deadline and interval of the program is measured on.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrix {

using SteadyClock = std::chrono::steady_clock;

// Nanoseconds on the steady clock from an unspecified start: for differences only.
inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The moment `ms` milliseconds from now; a negative count is now.
inline SteadyClock::time_point DeadlineIn(int64_t ms) {
    return SteadyClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

// Milliseconds from `now` until `deadline`, rounded up so that a wait of that long does not
// end before it; 0 once it has passed.
inline int64_t MsUntil(SteadyClock::time_point deadline, SteadyClock::time_point now = SteadyClock::now()) {
    if (deadline <= now) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
}

}  // namespace tavrix
