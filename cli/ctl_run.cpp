// tavrixctl's command line: lists the HID interfaces and sends single commands to a device,
// on hidraw or, with --demo, on the emulated devices of the virtual bus; scripts its
// profiles, macros and settings (ctl_scripting.cpp).
#include "cli/ctl_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/ctl_functions.h"
#include "cli/ctl_scripting.h"
#include "device/device_channel.h"
#include "device/device_ids.h"
#include "device/device_search.h"
#include "device/hid_device.h"
#include "device/wire_trace.h"
#include "emulator/demo_options.h"
#include "emulator/emulated_device.h"
#include "emulator/virtual_hid_bus.h"
#include "lighting/light_settings.h"
#include "lighting/png_writer.h"
#include "lighting/preview_run.h"
#include "platform/log.h"
#include "platform/options.h"

namespace tavrix::ctl {
namespace {

// Sixteen bytes go on a line, and the last byte ends its line too: 20 bytes print as a line of 16
// and a line of 4. A length of 0 prints nothing, not even a newline.
void PrintHex(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) Print("%02x%s", data[i], (i % 16 == 15 || i + 1 == length) ? "\n" : " ");
}

// Lists every interface enumeration finds. Interfaces of foreign vendors are listed from
// their path alone, as the presence search skips them without opening.
int ListDevices(bool json) {
    HidDevice device;
    if (!device.EnumerateInterfaces()) {
        PrintError("tavrixctl: the list of HID interfaces could not be read\n");
        return 1;
    }
    int count = 0;
    // The JSON is gathered here and printed in one piece at the end, because the count and the
    // inaccessible nodes are known only after the loop. The plain text is printed as the loop
    // goes.
    std::string out = "{\"interfaces\":[";
    // Ids go into the JSON as strings of four hex digits, since JSON has no hex numbers: 0x1a
    // becomes "001a". A uint16_t needs at most four digits and the terminator, so the buffer is
    // large enough.
    auto ids = [](uint16_t v) {
        char text[8];
        std::snprintf(text, sizeof text, "%04x", v);
        return JsonString(text);
    };
    while (const char* path = device.NextInterfacePath()) {
        ++count;
        const uint16_t vendor = VendorIdFromPath(path);
        const uint16_t product = ProductIdFromPath(path);
        const DeviceModel* model = FindDeviceModel(vendor, product);
        // The object stays open here, and each way out of this pass has to close it: not ours,
        // cannot be opened, or opened. The count is already raised, so 1 means the first entry,
        // which takes no comma before it.
        out += (count > 1 ? ",{" : "{") + std::string("\"path\":") + JsonString(path) + ",\"vendor\":" + ids(vendor) +
               ",\"product\":" + ids(product) + ",\"ours\":" + (model ? "true" : "false");
        if (!json) Print("%s\n  ids %04x:%04x", path, vendor, product);
        if (!model) {
            out += "}";
            if (!json) Print("  (not ours)\n");
            continue;
        }
        out += ",\"model\":" + JsonString(model->name);
        // An interface that cannot be opened is still listed and counted, and the exit status
        // stays 0. Nothing was opened, so this path skips Close.
        if (!device.Open(path, true, false, true, false)) {
            out += ",\"open\":false}";
            if (!json) Print("  %s: cannot open (permissions?)\n", model->name);
            continue;
        }
        const HidCaps& caps = device.Capabilities();
        // The usage page and the usage must both match. An interface of our device that matches
        // neither pair is listed with the role "other".
        const bool command = caps.UsagePage == kCommandUsagePage && caps.Usage == kCommandUsage;
        const bool consumer = caps.UsagePage == kConsumerUsagePage && caps.Usage == kConsumerUsage;
        out += ",\"open\":true,\"version\":" + ids(device.Attributes().VersionNumber) +
               ",\"usagePage\":" + ids(caps.UsagePage) + ",\"usage\":" + ids(caps.Usage) + ",\"role\":" +
               JsonString(command    ? "command"
                          : consumer ? "notifications"
                                     : "other") +
               "}";
        if (!json)
            Print("  %s  version %04x  usage %04x:%04x  in %u out %u%s\n", model->name,
                  device.Attributes().VersionNumber, caps.UsagePage, caps.Usage, caps.InputReportByteLength,
                  caps.OutputReportByteLength,
                  command    ? "  [command]"
                  : consumer ? "  [notifications]"
                             : "");
        // One HidDevice serves every interface in turn, so it is closed before the loop asks for
        // the next path.
        device.Close();
    }
    device.ReleaseInterfaceList();
    // A device whose node this user may not open is not missing: say so, and how to mend it.
    const std::string denied = InaccessibleNodesMessage(DefaultHidBackend()->InaccessibleNodes());
    if (json) {
        // The inaccessible member is present in every JSON answer, as an empty string when there
        // is nothing to report, so that a script need not test for it.
        Print("%s],\"count\":%d,\"inaccessible\":%s}\n", out.c_str(), count, JsonString(denied).c_str());
        return 0;
    }
    Print("%d interface%s\n", count, count == 1 ? "" : "s");
    if (!denied.empty()) Print("tavrixctl: %s\n", denied.c_str());
    return 0;
}

// Sets the channel's key-table size from the keyboard's information block (3 bytes a key):
// the read's result, or -103 (as a refusal) when the block names more keys than a table holds.
int SizeKeyTableFromDevice(DeviceChannel& channel) {
    uint8_t info[kDeviceInfoBlockSize] = {};
    const int result = channel.ReadDeviceInfo(info);
    if (result != kResultOk) {
        PrintError("tavrixctl: the keyboard did not give its information block\n");
        return result;
    }
    // The key count is one byte, so the product is at most 3 * 255 = 765. A keyboard naming 104
    // keys gets a table of 312 bytes.
    if (channel.SetDataSize(static_cast<uint32_t>(kKeyEntrySize * info[kInfoKeyCount])) != kResultOk) {
        PrintError("tavrixctl: the keyboard names %u keys, more than a key table holds\n", info[kInfoKeyCount]);
        return kResultStatusFE;
    }
    return kResultOk;
}

// Works in a fixed order: the command word, the device, the arguments, then the link and a single
// channel call. Needs at least the command word in args, which ReadCtlLine sees to. demo is null
// when the command runs on real devices.
int RunDeviceCommand(const std::vector<std::string>& args, const Options& options, emu::DemoDesk* demo) {
    const std::string& command = args[0];
    static const char* const kDeviceCommands[] = {"info",          "begin",          "end",
                                                  "read-settings", "write-settings", "read-default-keys",
                                                  "read-keys",     "write-keys",     "write-macro-image",
                                                  "action"};
    // The word is checked before the device is asked for, so that a mistyped command given alone
    // is called unknown rather than told that it needs a device.
    if (std::find(std::begin(kDeviceCommands), std::end(kDeviceCommands), command) == std::end(kDeviceCommands))
        return UsageError(std::string("unknown command '") + command + "'");
    if (args.size() < 2) return UsageError(std::string("'") + command + "' needs a device (kb, ms or mp)");
    DeviceKind kind;
    if (!emu::ParseDeviceTag(args[1], kind)) return UsageError(std::string("unknown device '") + args[1] + "'");

    // Check the arguments before anything reaches a device.
    const size_t argc = args.size();
    // The number includes the command and the device: "read-settings kb 0 8" has four words.
    auto wantArgs = [&](size_t n) { return argc == n; };
    unsigned long address = 0, count = 0, slot = 0;
    std::vector<uint8_t> data;
    if (command == "info" || command == "begin" || command == "end" || command == "read-default-keys") {
        if (!wantArgs(2)) return UsageError(std::string("'") + command + "' takes only a device");
    } else if (command == "read-settings") {
        // ParseNumber is given only an upper limit, so a count of 0 is refused separately. The
        // limits 0xFFFF and 56 also mean that the casts to uint16_t and uint8_t further down lose
        // nothing.
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, address) || !ParseNumber(args[3], 56, count) || count == 0)
            return UsageError("read-settings DEV ADDRESS N, with N in 1..56");
    } else if (command == "write-settings") {
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, address) || !ParseHex(args[3], data) || data.empty() ||
            data.size() > 56)
            return UsageError("write-settings DEV ADDRESS HEX, with 1..56 bytes of hex");
    } else if (command == "read-keys") {
        if (!wantArgs(3) || !ParseNumber(args[2], 0xFFFF, slot)) return UsageError("read-keys DEV SLOT");
    } else if (command == "write-keys") {
        if (!wantArgs(4) || !ParseNumber(args[2], 0xFFFF, slot) || !ParseHex(args[3], data))
            return UsageError("write-keys DEV SLOT HEX");
    } else if (command == "write-macro-image") {
        if (!wantArgs(3)) return UsageError("write-macro-image DEV HEX|@FILE");
        // A lone "@" names no file and falls through to the hex check. The file is read in binary
        // mode, so its bytes are taken as they are, with no hex decoding.
        if (args[2].size() > 1 && args[2][0] == '@') {
            std::ifstream in(args[2].substr(1), std::ios::binary);
            if (!in) return UsageError("cannot read '" + args[2].substr(1) + "'");
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (!ParseHex(args[2], data)) {
            return UsageError(std::string("write-macro-image: '") + args[2] + "' is not hex");
        }
    } else if (command == "action") {
        // Tested before the number of words, so that without the emulated devices the complaint is
        // about --demo, whatever else is wrong with the line.
        if (!demo) return UsageError("action works on the emulated devices only (--demo)");
        if (!wantArgs(3)) return UsageError("action DEV dpi|light|key");
    } else {
        return UsageError(std::string("unknown command '") + command + "'");
    }

    // An action goes straight to the emulated device object and returns before any link is opened.
    // Its result is 1 when done and 0 when not, unlike the channel results printed further down;
    // the exit status is 0 for success in both cases.
    if (command == "action") {
        emu::EmulatedDevice* device = demo->Find(kind);
        const bool done = device && device->Action(args[2]);
        if (!done) PrintError("tavrixctl: the %s cannot do '%s'\n", KindName(kind), args[2].c_str());
        if (options.json)
            Print("{\"device\":%s,\"result\":%d}\n", JsonString(args[1]).c_str(), done ? 1 : 0);
        else
            Print("result %d\n", done ? 1 : 0);
        return done ? 0 : 1;
    }

    DeviceLink link(kind, options);
    // Only -2 ends the command here. After any other outcome the channel call below is still made,
    // and its result is what gets printed and decides the exit status.
    if (link.Open() == -2) return kExitUsage;
    DeviceChannel& channel = link.Channel();

    int result = 0;
    std::vector<uint8_t> out;
    // These are the commands whose buffers are sized by channel.DataSize(), so the size has to be
    // settled before the branches below. A --data-size on the command line (0 or more) wins over
    // the information block, and the other devices keep the size their channel has.
    const bool keyTable = command == "read-default-keys" || command == "read-keys" || command == "write-keys";
    if (keyTable && options.dataSize < 0 && kind == DeviceKind::Keyboard) {
        // The keyboard's table is as long as its information block says, as the window reads it.
        result = SizeKeyTableFromDevice(channel);
        if (result != kResultOk) {
            if (options.json)
                Print("{\"device\":%s,\"command\":%s,\"result\":%d}\n", JsonString(args[1]).c_str(),
                      JsonString(command).c_str(), result);
            else
                Print("result %d\n", result);
            return 1;
        }
    }
    if (command == "info") {
        // The channel writes through a bare pointer, so each reading command sizes its buffer
        // first. A filled out also marks the command as one that has data to print.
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
        // A slot is accepted up to 65535 but passed on as at most 32767: 40000 becomes 32767. The
        // limit is applied before the cast to int.
        result = channel.ReadKeyTable(out.data(), static_cast<int>(std::min<unsigned long>(slot, 0x7FFF)));
    } else if (command == "write-keys") {
        // This can be checked only here, once the table size is known. Data that is too long is
        // refused as a usage error before any of it is written, not cut to fit.
        if (data.size() > channel.DataSize()) {
            PrintError("tavrixctl: %zu bytes given, the key table holds %u\n", data.size(), channel.DataSize());
            return kExitUsage;
        }
        // A short table is filled up with zeros, and the zeros are written too. Six bytes for a
        // table of 312 give two entries and 306 zero bytes, so the keys not named do not keep what
        // they had.
        data.resize(channel.DataSize(), 0);
        result = channel.WriteKeyTable(data.data(), static_cast<int>(std::min<unsigned long>(slot, 0x7FFF)));
    } else if (command == "write-macro-image") {
        result = channel.WriteMacroImage(data.data(), data.size());
    }
    if (options.json) {
        Print("{\"device\":%s,\"command\":%s,\"result\":%d", JsonString(args[1]).c_str(), JsonString(command).c_str(),
              result);
        // A reading command has a data member in any case. After a failed read it is an empty
        // string, so that the zeros the buffer started with are not taken for bytes of the device.
        if (!out.empty())
            Print(",\"data\":%s", JsonString(result == kResultOk ? HexText(out.data(), out.size()) : "").c_str());
        Print("}\n");
        return result == kResultOk ? 0 : 1;
    }
    if (result == kResultOk && !out.empty()) PrintHex(out.data(), out.size());
    Print("result %d\n", result);
    return result == kResultOk ? 0 : 1;
}

// Comma-separated numbers, each at most max.
bool ParseList(const std::string& text, unsigned long max, std::vector<unsigned long>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        unsigned long n = 0;
        // Without a further comma, comma is npos and the length is larger than the rest of the
        // text; substr then stops at the end. For "10,20" the first pass takes "10" from 0, the
        // second takes "20" from 3. On false, out keeps the numbers read before the bad one.
        if (!ParseNumber(text.substr(start, comma - start), max, n)) return false;
        out.push_back(n);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Limits both --frames and the frame numbers of --press, which keeps their casts to int exact.
constexpr int kMaxPreviewFrames = 100000;
// A picture has a lower limit than the printed lines: the lights of each frame are added to one
// strip, which is written only when the run is over.
constexpr int kMaxPictureFrames = 2000;

// tavrixctl preview DEV OPTIONS: args are what follows "preview".
int PreviewCommand(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("'preview' needs a device (kb, ms or mp)");
    PreviewOptions options;
    if (args[0] == "kb")
        options.device = PreviewDevice::Keyboard;
    else if (args[0] == "ms")
        options.device = PreviewDevice::Devar;
    else if (args[0] == "mp")
        options.device = PreviewDevice::Mousepad;
    else
        return UsageError("unknown device '" + args[0] + "'");
    // These are the values for options left out. The mode among them never reaches the run, since
    // --mode is required.
    options.block = {0, 4, 0, 1, 0, 255, 255, 255};
    // Mode 0 is a valid mode, so the value alone cannot tell whether --mode was given.
    bool haveMode = false, haveFrames = false;
    std::string png;
    for (size_t i = 1; i < args.size(); ++i) {
        // "--mode 3" or "--mode=3".
        const size_t equals = args[i].rfind("--", 0) == 0 ? args[i].find('=') : std::string::npos;
        // With no equals sign the position is npos and substr gives the whole word. For
        // "--rgb=1,2,3" the sign is at 5, so a is "--rgb" and the value starts at 6.
        const std::string a = args[i].substr(0, equals);
        // Comes before the option's name is looked at, and makes sure that the ++i below stays
        // within args. An unknown option in last place is therefore told that it needs a value.
        if (equals == std::string::npos && i + 1 >= args.size()) return UsageError(a + " needs a value");
        // ++i steps over the value, so that the loop does not read it as the next option.
        const std::string v = equals == std::string::npos ? args[++i] : args[i].substr(equals + 1);
        unsigned long n = 0;
        std::vector<unsigned long> list;
        // Reads v into n. The comma expression prints the complaint and then yields false, so a
        // caller only has to return kExitUsage.
        auto number = [&](unsigned long max) {
            return ParseNumber(v, max, n)
                       ? true
                       : (UsageError(a + " takes 0.." + std::to_string(max) + ", not '" + v + "'"), false);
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
            // Does not use number(), because the lower limit here is 1 and not 0.
            if (!ParseNumber(v, kMaxPreviewFrames, n) || n == 0)
                return UsageError("--frames takes 1.." + std::to_string(kMaxPreviewFrames) + ", not '" + v + "'");
            options.frames = static_cast<int>(n);
            haveFrames = true;
        } else if (a == "--rgb") {
            if (!ParseList(v, 255, list) || list.size() != 3)
                return UsageError("--rgb takes R,G,B (0..255), not '" + v + "'");
            options.block.red = static_cast<uint8_t>(list[0]);
            options.block.green = static_cast<uint8_t>(list[1]);
            options.block.blue = static_cast<uint8_t>(list[2]);
        } else if (a == "--press") {
            if (!ParseList(v, kMaxPreviewFrames, list)) return UsageError("--press takes FRAME,..., not '" + v + "'");
            // Repeated --press options add up, while for the other options the last one given
            // wins. Frames past the end of the run are not refused here, as --frames may still
            // follow.
            for (unsigned long f : list) options.presses.push_back(static_cast<int>(f));
        } else if (a == "--png") {
            png = v;
        } else {
            return UsageError("unknown preview option '" + a + "'");
        }
    }
    // Tested after the loop, since the options may come in any order.
    if (!haveMode || !haveFrames) return UsageError("preview needs --mode and --frames");
    // The modes the device's light page lists, as set takes them.
    const ModeList list = options.device == PreviewDevice::Devar      ? ModeList::Devar2
                          : options.device == PreviewDevice::Mousepad ? ModeList::Mousepad
                          : options.kind == kKeyboardKindSingleColour ? ModeList::KeyboardSingle
                                                                      : ModeList::KeyboardRgb;
    const size_t modes = ModeTableOf(list).rows.size();
    // The mode can be checked only now: the list to check it against depends on --kind, which may
    // stand after --mode. A list of 20 rows takes modes 0..19.
    if (options.block.mode >= modes)
        return UsageError("the " +
                          std::string(args[0] == "kb"   ? "keyboard"
                                      : args[0] == "ms" ? "mouse"
                                                        : "mousepad") +
                          " has modes 0.." + std::to_string(modes - 1) + ", not " + std::to_string(options.block.mode));
    if (!png.empty() && options.frames > kMaxPictureFrames)
        return UsageError("--png draws at most " + std::to_string(kMaxPictureFrames) + " frames");

    PreviewStrip strip(options.device);
    // The callback runs for each frame with its lights: it prints the line and, if a picture is
    // wanted, adds the same lights to the strip.
    RunPreview(options, [&](int frame, const LightColour* lights, int count) {
        Print("%s\n", PreviewLine(frame, lights, count).c_str());
        if (!png.empty()) strip.Add(lights, count);
    });
    // The lines are already printed by now, so a picture that cannot be written still leaves the
    // full text output, followed by exit status 1.
    if (!png.empty() && !WritePng(png, strip.Width(), strip.Height(), strip.Pixels())) {
        PrintError("tavrixctl: could not write '%s'\n", png.c_str());
        return 1;
    }
    return 0;
}

// A file name of the command taken relative to the client's folder.
std::string InFolder(const std::string& folder, const std::string& file) {
    // Absolute and empty names stay as they are, and so does every name when there is no folder.
    // "a.bin" in "/home/u" becomes "/home/u/a.bin".
    if (folder.empty() || file.empty() || file[0] == '/') return file;
    return folder + "/" + file;
}

// The words that name files, for the window that runs the command from its own folder.
std::vector<std::string> FilesInFolder(std::vector<std::string> args, const std::string& folder) {
    if (folder.empty() || args.empty()) return args;
    // n is the index of the file word, so size() > n makes sure that the word is there. Export has
    // its file at 4 (profile, export, set, name, file), import at 3.
    const auto has = [&](size_t n, const char* a, const char* b) {
        return args.size() > n && args[0] == a && args[1] == b;
    };
    if (has(4, "profile", "export") || has(4, "macro", "export")) args[4] = InFolder(folder, args[4]);
    if (has(3, "profile", "import") || has(3, "macro", "import")) args[3] = InFolder(folder, args[3]);
    // Uses the same test as RunDeviceCommand, so a lone "@" stays as it is and is not turned into
    // the path of a folder.
    if (args[0] == "write-macro-image" && args.size() == 3 && args[2].size() > 1 && args[2][0] == '@')
        args[2] = "@" + InFolder(folder, args[2].substr(1));
    return args;
}

}  // namespace

int ReadCtlLine(const std::vector<std::string>& words, CtlLine& line) {
    Options& options = line.options;
    // The rows refer straight to the fields of line, so parsing fills line in place. After an
    // error some fields may already be set.
    std::vector<OptionRow> rows = emu::DemoOptionRows(options.shared);
    // clang-format off
    rows.insert(rows.end(), {
        FlagOption("--verbose", line.verbose),
        {"--data-size", OptionRow::Takes::Value, false, [&options](std::string_view v) {
             unsigned long n = 0;
             // An empty string means the value was accepted; any other is the complaint. A
             // dataSize of 0 counts as given, since only a negative one means that the option was
             // left out.
             if (!ParseNumber(std::string(v), 512, n)) return "--data-size takes 0..512, not '" + std::string(v) + "'";
             options.dataSize = static_cast<long>(n);
             return std::string();
         }},
        FlagOption("--version", line.version),
        FlagOption("--json", options.json),
        FlagOption("--replace", options.replace),
        TextOption("--name", options.name),
    });
    // clang-format on
    std::vector<const char*> argv{"tavrixctl"};
    // argv only points into words, so words must stay unchanged until the last use of argv. Its
    // first entry fills the place of the program's name.
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::vector<std::string>& args = line.args;
    const int argc = static_cast<int>(argv.size());
    // Returning false stops the parse at "preview", but only while no other word has been taken.
    // Later in the line it is an ordinary word, for instance the name of a profile.
    const OptionOutcome outcome = ParseOptions(argc, argv.data(), rows, [&args](std::string_view a) {
        if (a == "preview" && args.empty()) return false;  // its own options follow
        args.emplace_back(a);
        return true;
    });
    if (outcome.kind == OptionOutcome::Kind::Error) return UsageError(outcome.message);
    if (outcome.kind == OptionOutcome::Kind::Help) {
        Print("%s", kUsage);
        return kExitOk;
    }
    // Returns before the check for a missing command, so --version may stand alone.
    if (line.version) return -1;
    if (outcome.stoppedAt < argc) {
        line.preview = true;
        // stoppedAt is the place of "preview" itself, hence the + 1. For "--json preview kb" it is
        // 2, counting the program's name at 0, and args becomes just "kb". The list may be empty;
        // PreviewCommand deals with that.
        args.assign(argv.begin() + outcome.stoppedAt + 1, argv.end());
        return -1;
    }
    if (args.empty()) return UsageError("no command given");
    const emu::DemoOptions& shared = options.shared;
    if (!shared.demo && (!shared.faults.empty() || !shared.demoState.empty() || !shared.demoModels.empty()))
        return UsageError("--fault, --demo-state and --demo-model need --demo");
    return -1;
}

bool CommandForWindow(const CtlLine& line) {
    // The empty test protects args[0]. An unknown command word also counts as one for the window,
    // and is refused there by RunDeviceCommand.
    return !line.version && !line.preview && !line.args.empty() && line.args[0] != "devices" &&
           line.args[0] != "functions";
}

// Call only after ReadCtlLine has returned -1: for anything but --version and preview the code
// takes args[0] without a test.
int RunCtlLine(const CtlLine& line, const WindowSide* window) {
    if (line.version) {
        Print("tavrixctl %s\n", TAVRIX_VERSION);
        return kExitOk;
    }
    if (line.preview) return PreviewCommand(line.args);
    Options options = line.options;
    const emu::DemoOptions& shared = options.shared;
    if (window) {
        // The window's devices are the ones it runs on, as they are.
        if (shared.demo != window->demo)
            return Fail(kExitUsage, window->demo
                                        ? "the window runs on the emulated devices: add --demo, or close it"
                                        : "the window runs on the real devices: leave out --demo, or close it");
        if (!shared.faults.empty() || !shared.demoState.empty() || !shared.demoModels.empty() ||
            !shared.trace.empty() || options.dataSize >= 0)
            return Fail(kExitUsage,
                        "--fault, --demo-state, --demo-model, --trace and --data-size work only while the window is "
                        "closed");
        // From here on the window travels inside the options, and the commands test options.window
        // to leave out what the window has already done.
        options.window = window;
    }
    // The tool alone starts its own emulated devices and owns them until after the save below.
    // Inside the window the window's desk is borrowed and is not saved here.
    const std::unique_ptr<emu::DemoDesk> ownDesk = window ? nullptr : emu::StartDemoDesk(shared);
    emu::DemoDesk* demo = window ? window->desk : ownDesk.get();

    int status;
    const std::vector<std::string> args = FilesInFolder(line.args, line.folder);
    // The scripting commands take the words after the command, while RunDeviceCommand takes the
    // full list with the command first.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "devices") {
        status = args.size() == 1 ? ListDevices(options.json) : UsageError("'devices' takes no argument");
    } else if (args[0] == "profile") {
        status = ProfileCommand(rest, options);
    } else if (args[0] == "macro") {
        status = MacroCommand(rest, options);
    } else if (args[0] == "get") {
        status = GetCommand(rest, options);
    } else if (args[0] == "set") {
        status = SetCommand(rest, options);
    } else if (args[0] == "functions") {
        status = FunctionsCommand(rest, options);
    } else {
        status = RunDeviceCommand(args, options, demo);
    }

    // The state is saved even after a failed command, since that may have changed the devices too.
    // A failed save turns a status of 0 into 1, but does not hide an earlier failure.
    if (ownDesk && !ownDesk->Save()) {
        PrintError("tavrixctl: could not save the demo state to '%s'\n", shared.demoState.c_str());
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace tavrix::ctl
