// Writes the AppStream metadata from its template, with one modalias line for each model of the
// device table, so that software centres offer the package when one of the devices is plugged in.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "device/device_ids.h"

namespace {

constexpr const char* kPlaceholder = "@MODALIASES@";

// The lines that take the place of the placeholder, indented as it is.
std::string ModaliasLines(const std::string& indent) {
    std::string out;
    for (const tavrix::DeviceModel& m : tavrix::kDeviceModels) {
        char line[96];
        // The kernel's USB modalias spells the ids in upper-case hex; the device release may be any.
        std::snprintf(line, sizeof line, "<modalias>usb:v%04Xp%04Xd*</modalias>", m.vendorId, m.productId);
        if (!out.empty()) out += '\n';
        out += indent + line;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrix_metainfogen TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::ostringstream out;
    int placeholders = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(kPlaceholder);
        if (at != std::string::npos && line.find_first_not_of(" \t") == at &&
            line.find_first_not_of(" \t", at + std::string(kPlaceholder).size()) == std::string::npos) {
            out << ModaliasLines(line.substr(0, at)) << '\n';
            ++placeholders;
        } else {
            out << line << '\n';
        }
    }
    if (placeholders != 1) {
        std::fprintf(stderr, "%s: needs %s alone on one line, found %d\n", argv[1], kPlaceholder, placeholders);
        return 1;
    }
    // Written beside the output and renamed over it, so that a failed run leaves no half file.
    const std::string part = std::string(argv[2]) + ".part";
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file || std::rename(part.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
