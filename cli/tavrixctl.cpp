// tavrixctl: the command-line tool. Lists and drives the devices on hidraw, or on the
// emulated devices of the virtual bus with --demo.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/device_ids.h"
#include "device/hid_device.h"
#include "emulator/device_interfaces.h"
#include "emulator/virtual_hid_bus.h"
#include "platform/log.h"

namespace {

using namespace tavrix;

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: tavrixctl [--demo] [--verbose] COMMAND\n"
                 "  --demo      use the emulated devices on the virtual HID bus instead of hidraw\n"
                 "  --verbose   write diagnostic lines to stderr (as TAVRIX_LOG=debug)\n"
                 "commands:\n"
                 "  devices     list the HID interfaces found, marking those of our devices\n");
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
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0) demo = true;
        else if (std::strcmp(argv[i], "--verbose") == 0) SetLogEnabled(true);
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        } else args.emplace_back(argv[i]);
    }
    if (args.empty()) {
        Usage(stderr);
        return 2;
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::vector<emu::PluggedDevice> plugged;
    if (demo) {
        bus = std::make_shared<emu::VirtualHidBus>();
        for (const auto& model : kDeviceModels)
            if (model.primary) plugged.push_back(emu::PlugDeviceInterfaces(*bus, model));
        SetDefaultHidBackend(bus);
    }

    if (args[0] == "devices" && args.size() == 1) return ListDevices();
    std::fprintf(stderr, "tavrixctl: unknown command '%s'\n", args[0].c_str());
    Usage(stderr);
    return 2;
}
