// tavrixctl: the command-line tool. Lists the HID interfaces and sends single commands to a
// device, on hidraw or, with --demo, on the emulated devices of the virtual bus.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "device/device_channel.h"
#include "device/device_ids.h"
#include "device/device_search.h"
#include "device/hid_device.h"
#include "device/wire_trace.h"
#include "emulator/demo_options.h"
#include "emulator/emulated_device.h"
#include "emulator/virtual_hid_bus.h"
#include "lighting/png_writer.h"
#include "lighting/preview_run.h"
#include "platform/log.h"
#include "platform/options.h"

namespace {

using namespace tavrix;

constexpr int kExitUsage = 2;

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
    "  --data-size N        key-table size of the channel (default: as the program sets it)\n"
    "  --verbose            diagnostic lines on stderr (as TAVRIX_LOG=debug)\n"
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
    "  preview DEV --mode M --frames N [--kind 0|1] [--brightness B] [--speed S]\n"
    "          [--direction D] [--colourful 0|1] [--rgb R,G,B] [--layer L]\n"
    "          [--press FRAME,...] [--png FILE]\n"
    "                                    render a light effect without a device: one line a\n"
    "                                    frame, the frame number then rrggbbaa per key (kb,\n"
    "                                    0..125) or light point (ms 0..19, mp 0..14); --png\n"
    "                                    also draws the frames as a strip (at most 2000)\n"
    "                                    defaults: brightness 4, speed 0, direction 1,\n"
    "                                    colourful 0, rgb 255,255,255, kind 0, layer 0;\n"
    "                                    the custom modes show every key painted with --rgb\n"
    "The last line of a device command is 'result CODE'; the exit status is 0 when CODE is 1.\n";

int UsageError(const std::string& message) {
    return ReportOptions({OptionOutcome::Kind::Error, message, 0}, "tavrixctl", kUsage);
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && out <= max;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') continue;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

void PrintHex(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        std::printf("%02x%s", data[i], (i % 16 == 15 || i + 1 == length) ? "\n" : " ");
}

const char* KindName(DeviceKind kind) {
    return kind == DeviceKind::Keyboard ? "keyboard" : kind == DeviceKind::Mouse ? "mouse" : "mousepad";
}

// Lists every interface enumeration finds. Interfaces of foreign vendors are listed from
// their path alone, as the presence search skips them without opening.
int ListDevices() {
    HidDevice device;
    if (!device.EnumerateInterfaces()) {
        std::fprintf(stderr, "tavrixctl: the list of HID interfaces could not be read\n");
        return 1;
    }
    int count = 0;
    while (const char* path = device.NextInterfacePath()) {
        ++count;
        const uint16_t vendor = VendorIdFromPath(path);
        const uint16_t product = ProductIdFromPath(path);
        const DeviceModel* model = FindDeviceModel(vendor, product);
        std::printf("%s\n  ids %04x:%04x", path, vendor, product);
        if (!model) {
            std::printf("  (not ours)\n");
            continue;
        }
        if (!device.Open(path, true, false, true, false)) {
            std::printf("  %s: cannot open (permissions?)\n", model->name);
            continue;
        }
        const HidCaps& caps = device.Capabilities();
        const bool command = caps.UsagePage == kCommandUsagePage && caps.Usage == kCommandUsage;
        const bool consumer = caps.UsagePage == kConsumerUsagePage && caps.Usage == kConsumerUsage;
        std::printf("  %s  version %04x  usage %04x:%04x  in %u out %u%s\n", model->name,
                    device.Attributes().VersionNumber, caps.UsagePage, caps.Usage,
                    caps.InputReportByteLength, caps.OutputReportByteLength,
                    command ? "  [command]" : consumer ? "  [notifications]" : "");
        device.Close();
    }
    device.ReleaseInterfaceList();
    std::printf("%d interface%s\n", count, count == 1 ? "" : "s");
    // A device whose node this user may not open is not missing: say so, and how to mend it.
    const std::string denied = InaccessibleNodesMessage(DefaultHidBackend()->InaccessibleNodes());
    if (!denied.empty()) std::printf("tavrixctl: %s\n", denied.c_str());
    return 0;
}

struct Options {
    emu::DemoOptions shared;
    long dataSize = -1;
};

int RunDeviceCommand(const std::vector<std::string>& args, const Options& options, emu::DemoDesk* demo) {
    const std::string& command = args[0];
    if (args.size() < 2) return UsageError(std::string("'") + command + "' needs a device (kb, ms or mp)");
    DeviceKind kind;
    if (!emu::ParseDeviceTag(args[1], kind)) return UsageError(std::string("unknown device '") + args[1] + "'");

    // Check the arguments before anything reaches a device.
    const size_t argc = args.size();
    auto wantArgs = [&](size_t n) { return argc == n; };
    unsigned long address = 0, count = 0, slot = 0;
    std::vector<uint8_t> data;
    if (command == "info" || command == "begin" || command == "end" || command == "read-default-keys") {
        if (!wantArgs(2)) return UsageError(std::string("'") + command + "' takes only a device");
    } else if (command == "read-settings") {
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, address) || !ParseNumber(args[3], 56, count) || count == 0)
            return UsageError("read-settings DEV ADDRESS N, with N in 1..56");
    } else if (command == "write-settings") {
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, address) || !ParseHex(args[3], data) ||
            data.empty() || data.size() > 56)
            return UsageError("write-settings DEV ADDRESS HEX, with 1..56 bytes of hex");
    } else if (command == "read-keys") {
        if (!wantArgs(3) || !ParseNumber(args[2], 0xFFFF, slot)) return UsageError("read-keys DEV SLOT");
    } else if (command == "write-keys") {
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, slot) || !ParseHex(args[3], data))
            return UsageError("write-keys DEV SLOT HEX");
    } else if (command == "write-macro-image") {
        if (!wantArgs(3)) return UsageError("write-macro-image DEV HEX|@FILE");
        if (args[2].size() > 1 && args[2][0] == '@') {
            std::ifstream in(args[2].substr(1), std::ios::binary);
            if (!in) return UsageError("cannot read '" + args[2].substr(1) + "'");
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (!ParseHex(args[2], data)) {
            return UsageError(std::string("write-macro-image: '") + args[2] + "' is not hex");
        }
    } else if (command == "action") {
        if (!demo) return UsageError("action works on the emulated devices only (--demo)");
        if (!wantArgs(3)) return UsageError("action DEV dpi|light|key");
    } else {
        return UsageError(std::string("unknown command '") + command + "'");
    }

    if (command == "action") {
        emu::EmulatedDevice* device = demo->Find(kind);
        const bool done = device && device->Action(args[2]);
        if (!done) std::fprintf(stderr, "tavrixctl: the %s cannot do '%s'\n", KindName(kind), args[2].c_str());
        std::printf("result %d\n", done ? 1 : 0);
        return done ? 0 : 1;
    }

    DeviceChannel channel;
    ConfigureChannel(channel, kind);
    if (options.dataSize >= 0 && channel.SetDataSize(static_cast<uint32_t>(options.dataSize)) != 1)
        return UsageError("--data-size above 512");
    std::shared_ptr<WireTrace> trace;
    if (!options.shared.trace.empty()) {
        trace = WireTrace::Open(options.shared.trace);
        if (!trace) return UsageError(std::string("cannot write the trace to '") + options.shared.trace + "'");
        channel.SetTrace(trace, args[1]);
    }

    const int found = FindCommandInterface(channel, AlsoAcceptedProducts(kind));
    if (found < 0) std::fprintf(stderr, "tavrixctl: the list of HID interfaces could not be read\n");
    else if (found == 0) std::fprintf(stderr, "tavrixctl: no %s found\n", KindName(kind));
    else channel.SetConnected(true);

    int result = 0;
    std::vector<uint8_t> out;
    if (command == "info") {
        out.assign(kDeviceInfoBlockSize, 0);
        result = channel.ReadDeviceInfo(out.data());
    } else if (command == "begin") {
        result = channel.BeginTransfer();
    } else if (command == "end") {
        result = channel.EndTransfer();
    } else if (command == "read-settings") {
        out.assign(count, 0);
        result = channel.ReadSettings(out.data(), static_cast<uint8_t>(count), static_cast<uint16_t>(address));
    } else if (command == "write-settings") {
        result = channel.WriteSettings(data.data(), static_cast<uint8_t>(data.size()), static_cast<uint16_t>(address));
    } else if (command == "read-default-keys") {
        out.assign(channel.DataSize(), 0);
        result = channel.ReadDefaultKeyTable(out.data());
    } else if (command == "read-keys") {
        out.assign(channel.DataSize(), 0);
        result = channel.ReadKeyTable(out.data(), static_cast<int>(std::min<unsigned long>(slot, 0x7FFF)));
    } else if (command == "write-keys") {
        if (data.size() > channel.DataSize()) {
            std::fprintf(stderr, "tavrixctl: %zu bytes given, the key table holds %u\n", data.size(),
                         channel.DataSize());
            return kExitUsage;
        }
        data.resize(channel.DataSize(), 0);
        result = channel.WriteKeyTable(data.data(), static_cast<int>(std::min<unsigned long>(slot, 0x7FFF)));
    } else if (command == "write-macro-image") {
        result = channel.WriteMacroImage(data.data(), data.size());
    }
    if (result == kResultOk && !out.empty()) PrintHex(out.data(), out.size());
    std::printf("result %d\n", result);
    return result == kResultOk ? 0 : 1;
}

// Comma-separated numbers, each at most max.
bool ParseList(const std::string& text, unsigned long max, std::vector<unsigned long>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        unsigned long n = 0;
        if (!ParseNumber(text.substr(start, comma - start), max, n)) return false;
        out.push_back(n);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

constexpr int kMaxPreviewFrames = 100000;
constexpr int kMaxPictureFrames = 2000;

// tavrixctl preview DEV OPTIONS: args are what follows "preview".
int PreviewCommand(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("'preview' needs a device (kb, ms or mp)");
    PreviewOptions options;
    if (args[0] == "kb") options.device = PreviewDevice::Keyboard;
    else if (args[0] == "ms") options.device = PreviewDevice::Devar;
    else if (args[0] == "mp") options.device = PreviewDevice::Mousepad;
    else return UsageError("unknown device '" + args[0] + "'");
    options.block = {0, 4, 0, 1, 0, 255, 255, 255};
    bool haveMode = false, haveFrames = false;
    std::string png;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return UsageError(a + " needs a value");
        const std::string& v = args[++i];
        unsigned long n = 0;
        std::vector<unsigned long> list;
        auto number = [&](unsigned long max) {
            return ParseNumber(v, max, n) ? true : (UsageError(a + " takes 0.." + std::to_string(max) + ", not '" + v + "'"), false);
        };
        if (a == "--mode") {
            if (!number(255)) return kExitUsage;
            options.block.mode = static_cast<uint8_t>(n);
            haveMode = true;
        } else if (a == "--kind") {
            if (!number(1)) return kExitUsage;
            options.kind = static_cast<KeyboardKind>(n);
        } else if (a == "--brightness") {
            if (!number(4)) return kExitUsage;
            options.block.brightness = static_cast<uint8_t>(n);
        } else if (a == "--speed") {
            if (!number(4)) return kExitUsage;
            options.block.speed = static_cast<uint8_t>(n);
        } else if (a == "--direction") {
            if (!number(1)) return kExitUsage;
            options.block.direction = static_cast<uint8_t>(n);
        } else if (a == "--colourful") {
            if (!number(1)) return kExitUsage;
            options.block.colourful = static_cast<uint8_t>(n);
        } else if (a == "--layer") {
            if (!number(4)) return kExitUsage;
            options.customLayer = static_cast<uint8_t>(n);
        } else if (a == "--frames") {
            if (!ParseNumber(v, kMaxPreviewFrames, n) || n == 0)
                return UsageError("--frames takes 1.." + std::to_string(kMaxPreviewFrames) + ", not '" + v + "'");
            options.frames = static_cast<int>(n);
            haveFrames = true;
        } else if (a == "--rgb") {
            if (!ParseList(v, 255, list) || list.size() != 3) return UsageError("--rgb takes R,G,B (0..255), not '" + v + "'");
            options.block.red = static_cast<uint8_t>(list[0]);
            options.block.green = static_cast<uint8_t>(list[1]);
            options.block.blue = static_cast<uint8_t>(list[2]);
        } else if (a == "--press") {
            if (!ParseList(v, kMaxPreviewFrames, list)) return UsageError("--press takes FRAME,..., not '" + v + "'");
            for (unsigned long f : list) options.presses.push_back(static_cast<int>(f));
        } else if (a == "--png") {
            png = v;
        } else {
            return UsageError("unknown preview option '" + a + "'");
        }
    }
    if (!haveMode || !haveFrames) return UsageError("preview needs --mode and --frames");
    if (!png.empty() && options.frames > kMaxPictureFrames)
        return UsageError("--png draws at most " + std::to_string(kMaxPictureFrames) + " frames");

    PreviewStrip strip(options.device);
    RunPreview(options, [&](int frame, const LightColour* lights, int count) {
        std::puts(PreviewLine(frame, lights, count).c_str());
        if (!png.empty()) strip.Add(lights, count);
    });
    if (!png.empty() && !WritePng(png, strip.Width(), strip.Height(), strip.Pixels())) {
        std::fprintf(stderr, "tavrixctl: could not write '%s'\n", png.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<OptionRow> rows = emu::DemoOptionRows(options.shared);
    rows.insert(rows.end(), {
        {"--verbose", OptionRow::Takes::Nothing, false, [](std::string_view) {
             SetLogEnabled(true);  // as TAVRIX_LOG=debug
             return std::string();
         }},
        {"--data-size", OptionRow::Takes::Value, false, [&options](std::string_view v) {
             unsigned long n = 0;
             if (!ParseNumber(std::string(v), 512, n)) return "--data-size takes 0..512, not '" + std::string(v) + "'";
             options.dataSize = static_cast<long>(n);
             return std::string();
         }},
    });
    std::vector<std::string> args;
    const OptionOutcome outcome = ParseOptions(argc, argv, rows, [&args](std::string_view a) {
        if (a == "preview" && args.empty()) return false;  // its own options follow
        args.emplace_back(a);
        return true;
    });
    if (const int status = ReportOptions(outcome, "tavrixctl", kUsage); status >= 0) return status;
    if (outcome.stoppedAt < argc)
        return PreviewCommand(std::vector<std::string>(argv + outcome.stoppedAt + 1, argv + argc));
    if (args.empty()) return UsageError("no command given");
    const emu::DemoOptions& shared = options.shared;
    if (!shared.demo && (!shared.faults.empty() || !shared.demoState.empty() || !shared.demoModels.empty()))
        return UsageError("--fault, --demo-state and --demo-model need --demo");

    const std::unique_ptr<emu::DemoDesk> demo = emu::StartDemoDesk(shared);

    int status;
    if (args[0] == "devices") {
        status = args.size() == 1 ? ListDevices() : UsageError("'devices' takes no argument");
    } else {
        status = RunDeviceCommand(args, options, demo.get());
    }

    if (demo && !demo->Save()) {
        std::fprintf(stderr, "tavrixctl: could not save the demo state to '%s'\n", shared.demoState.c_str());
        if (status == 0) status = 1;
    }
    return status;
}
