// What the commands of tavrixctl share: options, exit statuses, argument readers, the device
// channel set up as the window sets it, and JSON text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_channel.h"
#include "device/device_ids.h"
#include "device/wire_trace.h"
#include "emulator/demo_options.h"

namespace tavrix::ctl {

// Exit statuses; --help and the manual page list them.
constexpr int kExitOk = 0;
constexpr int kExitDevice = 1;      // the device's result was not 1, or no device was found
constexpr int kExitUsage = 2;       // a command line the tool does not understand
constexpr int kExitNotFound = 3;    // no profile, set entry or macro of that name
constexpr int kExitFile = 4;        // a file could not be read or written
constexpr int kExitDamaged = 5;     // an import file that is damaged or of another set
constexpr int kExitUnsafeName = 6;  // a name that cannot be a profile's or macro's
constexpr int kExitNameTaken = 7;   // the name exists and --replace was not given

// What the running window lends the commands it carries out for a client: its channels (the
// device data behind them are this process's), and its emulated devices when it runs on them.
struct WindowSide {
    std::function<DeviceChannel*(DeviceKind)> channel;
    emu::DemoDesk* desk = nullptr;
    bool demo = false;
};

struct Options {
    emu::DemoOptions shared;
    const WindowSide* window = nullptr;  // set while the window carries the command out
    long dataSize = -1;
    bool json = false;
    bool replace = false;
    std::string name;  // --name: the name an import takes
};

extern const char kUsage[];

// Where the commands print: standard output and standard error, or, while a CaptureOutput
// lives on the calling thread, its two strings (what a command run for another process says).
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct CapturedOutput {
    std::string out, err;
};
class CaptureOutput {
public:
    explicit CaptureOutput(CapturedOutput& into);
    ~CaptureOutput();
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

private:
    CapturedOutput* m_previous;
};

// "tavrixctl: message; see tavrixctl --help", one line on stderr; kExitUsage.
int UsageError(const std::string& message);
// "tavrixctl: message" on stderr; returns status.
int Fail(int status, const std::string& message);

// Unsigned decimal or 0x-hex up to max.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out);
// A decimal integer with an optional sign, within int.
bool ParseInteger(const std::string& text, int& out);
// Hex digits, blanks allowed between them.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out);
// "rrggbb" or "#rrggbb".
bool ParseColour(const std::string& text, uint8_t rgb[3]);
std::string ColourText(uint8_t red, uint8_t green, uint8_t blue);  // "#rrggbb"
std::string HexText(const uint8_t* data, size_t length);           // "0a1b..."

const char* KindName(DeviceKind kind);  // "keyboard", "mouse", "mousepad"
const char* KindTag(DeviceKind kind);   // "kb", "ms", "mp"

// A channel configured for the kind as the window configures it, with the trace of --trace;
// Found() is 1 when the device's command interface is open in it. Inside the window, the
// window's own channel, held for as long as the link lives.
class DeviceLink {
public:
    DeviceLink(DeviceKind kind, const Options& options);
    // 1 found, 0 not there, -1 no interface list; stderr says why when not 1. A trace that
    // cannot be written or a --data-size refused give kExitUsage's message and -2.
    int Open();
    DeviceChannel& Channel() { return m_borrowed ? *m_borrowed : m_channel; }
    DeviceKind Kind() const { return m_kind; }
    bool InWindow() const { return m_options.window != nullptr; }

private:
    DeviceKind m_kind;
    const Options& m_options;
    DeviceChannel m_channel;
    std::shared_ptr<WireTrace> m_trace;
    DeviceChannel* m_borrowed = nullptr;
    std::unique_lock<std::recursive_mutex> m_hold;
};

// A JSON string literal of text; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace tavrix::ctl
