// Diagnostic lines to stderr, one whole line per write so threads do not interleave.
#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tavrix {
namespace {

// -1 undecided, 0 off, 1 on.
std::atomic<int> g_logState{-1};

}  // namespace

bool LogEnabled() {
    int state = g_logState.load(std::memory_order_relaxed);
    if (state < 0) {
        const char* env = std::getenv("TAVRIX_LOG");
        state = (env && std::strcmp(env, "debug") == 0) ? 1 : 0;
        int expected = -1;
        // Stores the environment's answer only if the state is still undecided, so a SetLogEnabled
        // call running at the same time is not overwritten; the reload then picks up whichever
        // value won.
        g_logState.compare_exchange_strong(expected, state);
        state = g_logState.load(std::memory_order_relaxed);
    }
    return state == 1;
}

void SetLogEnabled(bool on) { g_logState.store(on ? 1 : 0); }

void LogDebug(const char* format, ...) {
    if (!LogEnabled()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length even when it cut the text. A message of 2000 characters
    // keeps its first 1022, and the newline replaces the terminating null, which fwrite does not
    // need.
    size_t len = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
    line[len++] = '\n';
    static std::mutex m;
    std::lock_guard lock(m);
    std::fwrite(line, 1, len, stderr);
}

}  // namespace tavrix
