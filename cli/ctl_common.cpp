// The pieces the commands of tavrixctl share.
#include "cli/ctl_common.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "device/device_search.h"

namespace tavrix::ctl {

// Holds the output, parsing and device-opening code that the commands build on. Text goes through
// Print or PrintError into PrintTo, which sends it to the standard streams or, while a
// CaptureOutput lives on the thread, into its buffers; this lets one command body serve both a
// terminal and a caller that wants the text back. The parsers report success as a bool and take a
// word as a whole or not at all. DeviceLink::Open either borrows the window's channel under its
// lock or sets up and searches with a channel of its own.
const char kUsage[] =
    "usage: tavrixctl [OPTIONS] COMMAND\n"
    "options:\n"
    "  --demo               use the emulated devices on the virtual HID bus instead of hidraw\n"
    "  --demo-state FILE    keep the emulated devices' onboard memory in FILE across runs\n"
    "  --demo-model ID      emulate the model with this product id (hex) for its kind,\n"
    "                       e.g. 0800 or 7200 (keyboards), 1099 (mouse, reduced variant)\n"
    "  --fault FAULT        inject a fault into an emulated device (repeatable):\n"
    "                       DEV:silent[:FRAME], DEV:drop:N[:FRAME],\n"
    "                       DEV:status:HEX:CMD:FRAME, DEV:unplug:FRAME, DEV:delay:MS\n"
    "                       (DEV is kb, ms or mp; frames count from 1)\n"
    "  --trace FILE|-       write every report on the wire to FILE (- for standard output)\n"
    "  --data-size N        key-table size of the channel (default: as the program sets it;\n"
    "                       for the keyboard's tables, 3 bytes a key of its information block)\n"
    "  --json               print what a command reads as one JSON object\n"
    "  --replace            let an import overwrite the profile or macro of the same name\n"
    "  --name NAME          the name an import takes (default: the one the file carries)\n"
    "  --verbose            diagnostic lines on stderr (as TAVRIX_LOG=debug)\n"
    "  --version            print the version and end\n"
    "  an option's value may also follow it after '=' (--name=NAME); after '--' every\n"
    "  word is a command's word, also one that starts with '-'\n"
    "commands (DEV is kb, ms or mp; numbers are decimal or 0x-hex; HEX is hex digits,\n"
    "spaces allowed):\n"
    "  devices                           list the HID interfaces, marking our devices'\n"
    "  info DEV                          read the 33-byte information block\n"
    "  begin DEV | end DEV               open or close a transfer group\n"
    "  read-settings DEV ADDRESS N       read N (1..56) bytes of settings memory\n"
    "  write-settings DEV ADDRESS HEX    write 1..56 bytes of settings memory\n"
    "  read-default-keys DEV             read the factory key table\n"
    "  read-keys DEV SLOT                read the key table of slot 0..4\n"
    "  write-keys DEV SLOT HEX           write the key table of a slot (zero-padded)\n"
    "  write-macro-image DEV HEX|@FILE   write a macro image\n"
    "  action DEV dpi|light|key          (--demo) do something on the device itself\n"
    "  get DEV                           read the device's settings: for the mouse its\n"
    "                                    sensitivity stages and report rate, for every\n"
    "                                    device its light settings; one 'KEY VALUE' line\n"
    "                                    each, in the form 'set' takes\n"
    "  set DEV KEY VALUE [KEY VALUE ...]  change settings as the window's pages do, send\n"
    "                                    them to the device and, once it has taken them,\n"
    "                                    save them in the selected profiles; a value the\n"
    "                                    device cannot take is refused (exit 2) with its\n"
    "                                    range, and nothing changes. KEY VALUE is one of:\n"
    "                                    dpi STAGE DPI (ms; stage 1..6, DPI a sensitivity\n"
    "                                    value within the mouse's range, taken as the\n"
    "                                    nearest step, said on stderr when it is not one),\n"
    "                                    dpi-colour STAGE RRGGBB (ms), rate 125|250|500|1000\n"
    "                                    (ms), button N FUNCTION (ms; buttons 1..7),\n"
    "                                    key NAME FUNCTION (kb; the key by its name, e.g.\n"
    "                                    F5), mode N (the device's modes), brightness 0..4,\n"
    "                                    speed 0..4 (0 fastest), direction 0|1,\n"
    "                                    colourful 0|1, colour RRGGBB; FUNCTION is a name\n"
    "                                    'functions' lists, or default\n"
    "  functions [ms|kb]                 the functions buttons and keys take: device, name,\n"
    "                                    code (type, p1, p2 in hex)\n"
    "  profile list [SET]                the profiles of every set, or of one\n"
    "  profile export SET NAME FILE      write a profile (blob and side file) into FILE\n"
    "  profile import SET FILE           take an exported profile into SET (--name, --replace)\n"
    "  profile apply SET NAME            select a profile and send it to its device\n"
    "  profile new SET [NAME]            a new profile from the set's default (profileN, or\n"
    "                                    NAME), selected and sent to its device\n"
    "  profile rename SET NAME NEWNAME   rename a profile; its settings follow the name\n"
    "  profile copy SET NAME [NEWNAME]   copy a profile (NAME_copy, or NEWNAME)\n"
    "  profile delete SET NAME           delete a profile (not the last one); the last\n"
    "                                    entry is then selected and sent to its device\n"
    "                                    SET is ms-device, ms-light, ms-keys, kb-device,\n"
    "                                    kb-light, kb-keys or mp-light\n"
    "  macro list ms|kb                  the macros of a library\n"
    "  macro export ms|kb NAME FILE      write a macro (actions and loop count) into FILE\n"
    "  macro import ms|kb FILE           take an exported macro in (--name, --replace)\n"
    "  preview DEV --mode M --frames N [--kind 0|1] [--brightness B] [--speed S]\n"
    "          [--direction D] [--colourful 0|1] [--rgb R,G,B] [--layer L]\n"
    "          [--press FRAME,...] [--png FILE]\n"
    "                                    render a light effect without a device: one line a\n"
    "                                    frame, the frame number then rrggbbaa per key (kb,\n"
    "                                    0..125) or light point (ms 0..19, mp 0..14); --png\n"
    "                                    also draws the frames as a strip (at most 2000)\n"
    "                                    defaults: brightness 4, speed 0, direction 1,\n"
    "                                    colourful 0, rgb 255,255,255, kind 0, layer 0;\n"
    "                                    the custom modes show every key painted with --rgb;\n"
    "                                    M is one of the device's modes, as for set\n"
    "While the window runs, it carries out the commands on a device, a profile or a macro\n"
    "(all but devices, functions and preview), with the same output and exit status.\n"
    "The last line of a device command is 'result CODE' (with --json the object's \"result\"):\n"
    "1 success, 0 no device or no reply, -1 the request could not be written, -102 and -103\n"
    "refused by the device.\n"
    "exit status:\n"
    "  0  success (a device command whose result is 1)\n"
    "  1  a device command's result was not 1, or the device was not found\n"
    "  2  a command line the tool does not understand, a value the device cannot take,\n"
    "     or the last profile of a set to delete\n"
    "  3  no profile or macro of that name (or the profile has no blob yet)\n"
    "  4  a file could not be read or written (set: the device took the change, the\n"
    "     file named keeps what it held; profile new: the set's default is missing)\n"
    "  5  an import file that is damaged, not an export, or of another set (profile\n"
    "     new: the set's default is damaged)\n"
    "  6  a name that cannot be a profile's or a macro's (or an empty one)\n"
    "  7  the name exists already and --replace was not given\n";

namespace {

// Where this thread's output goes; null means the standard streams. Being per thread, a capture
// does not swallow what other threads print. The pointer does not own its target.
thread_local CapturedOutput* g_capture = nullptr;

// Formats once straight to a stream, or twice for a capture: first to learn the length, then into
// the string.
void PrintTo(bool error, const char* format, va_list args) {
    if (!g_capture) {
        std::vfprintf(error ? stderr : stdout, format, args);
        return;
    }
    // The measuring call uses up `args`, so the second pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    // The length excludes the terminator. An empty text gives 0 and a formatting error a negative
    // number; both add nothing.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        std::string& to = error ? g_capture->err : g_capture->out;
        const size_t at = to.size();
        // vsnprintf also writes a terminating zero, so one byte more is made and cut off again
        // below. Adding "abc" to "ab": at is 2, n is 3, the size goes to 6 and then to 5.
        to.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(to.data() + at, static_cast<size_t>(n) + 1, format, again);
        to.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

}  // namespace

// Regular output of a command. Like PrintError it only wraps its arguments in a va_list; the
// choice of target is PrintTo's.
void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(false, format, args);
    va_end(args);
}

// Messages go to stderr or the capture's err text, apart from the results, so output meant for
// another program stays parseable.
void PrintError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintTo(true, format, args);
    va_end(args);
}

// Remembers the capture in force before it, so captures can nest. `into` has to outlive this
// object.
CaptureOutput::CaptureOutput(CapturedOutput& into) : m_previous(g_capture) { g_capture = &into; }
// Restores the outer target. This works only on the thread that made the object and with nested
// captures ended innermost first, as scopes do.
CaptureOutput::~CaptureOutput() { g_capture = m_previous; }

// Prints the message and hands back the exit status, so a command can return the call itself. The
// message is an argument and not the format, so a percent sign in a user's word is printed as it
// is.
int UsageError(const std::string& message) {
    PrintError("tavrixctl: %s; see tavrixctl --help\n", message.c_str());
    return kExitUsage;
}

// The same for failures with a status of their own, without the pointer to the help text.
int Fail(int status, const std::string& message) {
    PrintError("tavrixctl: %s\n", message.c_str());
    return status;
}

// Takes an unsigned number up to and including `max`. `out` is written before the checks are
// complete, so it means something only when the result is true.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    // strtoul accepts a minus sign and wraps the value, so "-1" would come out as the largest
    // unsigned long; signs are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 goes by the prefix: "0x1F" is 31, "31" is 31, and a leading 0 means octal.
    out = std::strtoul(text.c_str(), &end, 0);
    // The end pointer must have reached the terminator, which refuses "12x"; errno catches values
    // too large for the type.
    return errno == 0 && end && *end == '\0' && out <= max;
}

// Signed and always decimal, unlike ParseNumber: "-5" is taken, "010" is 10, and "0x10" fails at
// the x. `out` keeps its value on failure.
bool ParseInteger(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A long can be wider than an int, so a value that strtol accepts may still be out of range
    // here.
    if (errno != 0 || !end || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Reads pairs of hex digits into bytes. Empty text succeeds with no bytes; after a failure `out`
// may hold the bytes read so far.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    // The first digit of an unfinished pair, or -1 between pairs; -1 is free for this because a
    // digit is 0 to 15.
    int high = -1;
    for (char c : text) {
        // White space is skipped anywhere, even inside a pair, so "0 8" is the single byte 08.
        if (c == ' ' || c == '\t' || c == '\n') continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        if (high < 0) {
            high = v;
        } else {
            // For "a5" the first digit is 10 and the second 5: 10 << 4 | 5 is 165.
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A digit left over means an odd count, which is refused and not padded.
    return high < 0;
}

bool ParseColour(const std::string& text, uint8_t rgb[3]) {
    // The leading # is optional, so ColourText's output can be read back: "#ff8000" and "ff8000"
    // both give 255, 128, 0.
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    std::vector<uint8_t> bytes;
    if (digits.size() != 6 || digits.find(' ') != std::string::npos || !ParseHex(digits, bytes)) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = bytes[static_cast<size_t>(i)];
    return true;
}

std::string ColourText(uint8_t red, uint8_t green, uint8_t blue) {
    // Exactly enough: the #, six digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    return text;
}

// Two lower-case digits a byte without separators, a form ParseHex reads back. With length 0 the
// data is not touched.
std::string HexText(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high half comes first and a leading zero is kept: 0x0A becomes "0a".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

// The word for messages; a kind that is neither keyboard nor mouse is named as the mousepad, here
// and in KindTag.
const char* KindName(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "keyboard" : kind == DeviceKind::Mouse ? "mouse" : "mousepad";
}

// The short form users type for DEV; Open also labels the trace with it.
const char* KindTag(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "kb" : kind == DeviceKind::Mouse ? "ms" : "mp";
}

// Only stores its arguments; no device is touched until Open.
DeviceLink::DeviceLink(DeviceKind kind, const Options& options) : m_kind(kind), m_options(options) {}

// Returns a positive number when the device is ready and 0 when it was not found. An option that
// cannot be used gives -2, and a failed search passes on its negative number. Every failure has
// printed its message by then, so callers need only map the result.
int DeviceLink::Open() {
    if (m_options.window) {
        // Inside the window, the window's own channel is used and the options for data size and
        // trace are not looked at. Both the lookup function and the channel it returns may be
        // null; either counts as no device.
        m_borrowed = m_options.window->channel ? m_options.window->channel(m_kind) : nullptr;
        // The lock is kept in a member, so it lasts beyond Open and holds the channel for the
        // whole command. It is taken before the connection is checked.
        if (m_borrowed) m_hold = std::unique_lock(m_borrowed->IoLock());
        const bool there = m_borrowed && m_borrowed->IsConnected();
        if (!there) PrintError("tavrixctl: no %s found\n", KindName(m_kind));
        return there ? 1 : 0;
    }
    ConfigureChannel(m_channel, m_kind);
    // A negative size means the option was not given. The size is set after ConfigureChannel, so
    // the user's value comes last.
    if (m_options.dataSize >= 0 && m_channel.SetDataSize(static_cast<uint32_t>(m_options.dataSize)) != 1) {
        UsageError("--data-size above 512");
        return -2;
    }
    if (!m_options.shared.trace.empty()) {
        // The trace is attached before the search, so it is in place for whatever the search sends
        // over the channel.
        m_trace = WireTrace::Open(m_options.shared.trace);
        if (!m_trace) {
            UsageError(std::string("cannot write the trace to '") + m_options.shared.trace + "'");
            return -2;
        }
        m_channel.SetTrace(m_trace, KindTag(m_kind));
    }
    // Three outcomes: negative when the interfaces could not be listed, 0 when none matched,
    // positive when one did. Only the last marks the channel as connected.
    const int found = FindCommandInterface(m_channel, AlsoAcceptedProducts(m_kind));
    if (found < 0)
        PrintError("tavrixctl: the list of HID interfaces could not be read\n");
    else if (found == 0)
        PrintError("tavrixctl: no %s found\n", KindName(m_kind));
    else
        m_channel.SetConnected(true);
    return found;
}

// Quotes text for the JSON output, passing whole UTF-8 sequences through and replacing broken
// ones. Each branch moves `i` on by at least one byte, so the loop ends on malformed input too.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // One whole UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF).
            size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // The length is checked before the following bytes are read, so a sequence cut off by
            // the end of the text counts as broken.
            bool valid = n > 0 && i + n <= text.size();
            // Each following byte must have the bit form 10xxxxxx.
            for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && n == 3) {
                const auto c1 = static_cast<unsigned char>(text[i + 1]);
                // After E0, a second byte below A0 would encode a value that fits in two bytes;
                // after ED, one from A0 up would give a surrogate, beginning with ED A0 80 for
                // U+D800.
                valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
            }
            if (valid && n == 4) {
                const auto c1 = static_cast<unsigned char>(text[i + 1]);
                // After F0, a second byte below 90 would encode a value that fits in three bytes;
                // F4 90 80 80 would be U+110000, just past the last code point.
                valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
            }
            if (valid) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace tavrix::ctl
