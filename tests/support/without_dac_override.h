// Drops CAP_DAC_OVERRIDE from the calling thread while in scope, so that a read-only folder
// refuses root as it refuses everyone else (tests of failed writes run as root in CI too).
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace tavrix::testing {

class WithoutDacOverride {
public:
    WithoutDacOverride() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutDacOverride() {
        if (m_changed) ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutDacOverride(const WithoutDacOverride&) = delete;
    WithoutDacOverride& operator=(const WithoutDacOverride&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

// For programs a test starts: execve gives root back every capability its bounding set
// allows, so fn runs on a thread of its own whose bounding set lacks CAP_DAC_OVERRIDE, and
// what it spawns is refused by a read-only folder too. Other users need nothing. False (fn
// not run) when root's bounding set cannot be changed.
inline bool SpawnWithoutDacOverride(const std::function<void()>& fn) {
    if (::geteuid() != 0) {
        fn();
        return true;
    }
    bool dropped = false;
    std::thread thread([&] {
        dropped = ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
        if (dropped) fn();
    });
    thread.join();
    return dropped;
}

}  // namespace tavrix::testing
