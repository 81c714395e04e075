// The shared options of the two programs and the desk they start.
#include "emulator/demo_options.h"

#include "device/device_ids.h"
#include "device/hid_backend.h"

namespace tavrix::emu {
namespace {

// A product id: one to four hex digits, "0x" in front or not.
bool ParseProductId(std::string_view text, uint16_t& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    out = static_cast<uint16_t>(value);
    return true;
}

bool KnownProductId(uint16_t id) {
    for (const DeviceModel& m : kDeviceModels)
        if (m.productId == id) return true;
    return false;
}

}  // namespace

std::vector<OptionRow> DemoOptionRows(DemoOptions& o) {
    using Takes = OptionRow::Takes;
    // clang-format off
    return {
        FlagOption("--demo", o.demo),
        TextOption("--demo-state", o.demoState),
        {"--demo-model", Takes::Value, false, [&o](std::string_view v) {
             uint16_t id = 0;
             if (!ParseProductId(v, id)) return "bad --demo-model '" + std::string(v) + "'";
             // Only the models this build drives can be emulated (the second mouse model
             // belongs to the reduced variant).
             if (!KnownProductId(id)) return "bad --demo-model '" + std::string(v) + "': no model of this build";
             o.demoModels.push_back(id);
             return std::string();
         }},
        {"--fault", Takes::Value, false, [&o](std::string_view v) {
             FaultSpec fault;
             std::string error;
             if (!ParseFault(v, fault, &error)) return "bad --fault " + std::string(v) + ": " + error;
             o.faults.push_back(fault);
             return std::string();
         }},
        TextOption("--trace", o.trace),
    };
    // clang-format on
}

std::unique_ptr<DemoDesk> StartDemoDesk(const DemoOptions& options) {
    if (!options.demo) return nullptr;
    auto desk = std::make_unique<DemoDesk>(options.demoModels, options.demoState);
    desk->PlugAll();
    desk->AddFaults(options.faults);
    SetDefaultHidBackend(desk->Bus());
    return desk;
}

}  // namespace tavrix::emu
