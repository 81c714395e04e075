// Writes the udev rule that lets the logged-in user open the hidraw nodes of every model in
// the device table, so that nothing of the program runs as root.
#include <cstdio>

#include "device/device_ids.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrix_udevgen RULES_FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "# Tavrix: the user at the seat may open the hidraw nodes of these devices.\n"
                 "# Written at build time from the program's device table; do not edit.\n");
    for (const tavrix::DeviceModel& m : tavrix::kDeviceModels)
        // udev takes comments on lines of their own only.
        std::fprintf(out,
                     "# %s\n"
                     "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                     "TAG+=\"uaccess\"\n",
                     m.name, m.vendorId, m.productId);
    return std::fclose(out) == 0 ? 0 : 1;
}
