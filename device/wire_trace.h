// The wire trace: one line per report that crosses a device channel, for the command-line
// tool and for diagnosing a device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace tavrix {

// Lines look like
//   "12.345 ms > 04 2c 01 …"     a report sent to the mouse (64 bytes as hex)
//   "12.701 ms < 04 …"           a report received from it
//   "313.020 kb ! read timeout"  a transfer that timed out or failed
//   "640.112 ms ! stale 04 …"    a late reply to an earlier request, read and dropped
// with the milliseconds since the trace began, the device tag, and the direction.
class WireTrace {
public:
    // "-" is standard output; null when the file cannot be opened.
    static std::shared_ptr<WireTrace> Open(const std::string& path);
    WireTrace(FILE* out, bool ownsFile);
    ~WireTrace();
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    void Report(const char* device, char direction, const uint8_t* data, size_t length);
    // `what` is "read" or "write", `why` "timeout" or "failed".
    void Failure(const char* device, const char* what, const char* why);
    // A report read and dropped as the late reply to an earlier request.
    void Stale(const char* device, const uint8_t* data, size_t length);

private:
    double Elapsed() const;
    void Line(const char* device, const char* mark, const uint8_t* data, size_t length);

    std::mutex m_lock;
    FILE* m_out;
    bool m_ownsFile;
    const int64_t m_startNs;
};

}  // namespace tavrix
