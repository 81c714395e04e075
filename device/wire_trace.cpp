// Wire trace lines.
#include "device/wire_trace.h"

#include <algorithm>

#include "platform/clock.h"

namespace tavrix {

// Standard output is borrowed: with ownsFile false the destructor only flushes it. A named file is
// truncated by "w" and closed by the destructor.
std::shared_ptr<WireTrace> WireTrace::Open(const std::string& path) {
    if (path == "-") return std::make_shared<WireTrace>(stdout, false);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return nullptr;
    return std::make_shared<WireTrace>(f, true);
}

WireTrace::WireTrace(FILE* out, bool ownsFile) : m_out(out), m_ownsFile(ownsFile), m_startNs(NowNs()) {}

WireTrace::~WireTrace() {
    if (m_ownsFile)
        std::fclose(m_out);
    else
        std::fflush(m_out);
}

// Nanoseconds to milliseconds: 12,345,000 ns gives 12.345.
double WireTrace::Elapsed() const { return static_cast<double>(NowNs() - m_startNs) / 1e6; }

void WireTrace::Report(const char* device, char direction, const uint8_t* data, size_t length) {
    const char mark[2] = {direction, '\0'};
    Line(device, mark, data, length);
}

void WireTrace::Stale(const char* device, const uint8_t* data, size_t length) { Line(device, "! stale", data, length); }

void WireTrace::Line(const char* device, const char* mark, const uint8_t* data, size_t length) {
    // One formatted line, written whole, so that channels on other threads never interleave.
    std::string line(48 + 3 * length, '\0');
    int n = std::snprintf(line.data(), line.size(), "%.3f %s %s", Elapsed(), device, mark);
    // snprintf returns the length the full text needs even when it cuts it, so the clamp keeps
    // used inside the buffer.
    size_t used = n > 0 ? std::min(static_cast<size_t>(n), line.size() - 1) : 0;
    static const char kHex[] = "0123456789abcdef";
    // A prefix of 48 or more characters takes room from the hex, so trailing bytes are dropped,
    // not written past the end.
    for (size_t i = 0; i < length && used + 3 < line.size(); ++i) {
        line[used++] = ' ';
        // 0x2c gives '2', then 'c'.
        line[used++] = kHex[data[i] >> 4];
        line[used++] = kHex[data[i] & 15];
    }
    line.resize(used);
    line += '\n';
    std::lock_guard lock(m_lock);
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

void WireTrace::Failure(const char* device, const char* what, const char* why) {
    // Read before locking, so waiting for another thread's line does not shift the time; lines can
    // land slightly out of time order.
    const double ms = Elapsed();
    std::lock_guard lock(m_lock);
    std::fprintf(m_out, "%.3f %s ! %s %s\n", ms, device, what, why);
    std::fflush(m_out);
}

}  // namespace tavrix
