// libFuzzer target: the emulator's state file parser, and the round trip of what it accepts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "emulator/emulated_device.h"

namespace {

using tavrix::emu::DeviceMemory;
using tavrix::emu::EmulatedDevice;

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Rig {
    Rig() {
        auto bus = std::make_shared<tavrix::emu::VirtualHidBus>();
        for (const unsigned productId : {0x1003u, 0x6556u, 0x0800u, 0x5004u}) {
            for (const auto& model : tavrix::kDeviceModels) {
                if (model.productId != productId) continue;
                devices.push_back(std::make_unique<EmulatedDevice>(bus, model));
                factory.push_back(devices.back()->Memory());
            }
        }
        for (auto& d : devices) {
            targets.push_back(d.get());
            sources.push_back(d.get());
        }
    }
    void Reset() {
        for (size_t i = 0; i < devices.size(); ++i) devices[i]->SetMemory(factory[i]);
    }
    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    std::vector<DeviceMemory> factory;
    std::vector<EmulatedDevice*> targets;
    std::vector<const EmulatedDevice*> sources;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    rig.Reset();
    const int restored = tavrix::emu::ApplyState(std::string_view(reinterpret_cast<const char*>(data), size),
                                                 rig.targets);
    Check(restored >= 0 && static_cast<size_t>(restored) <= rig.devices.size());

    std::vector<DeviceMemory> applied;
    for (size_t i = 0; i < rig.devices.size(); ++i) {
        const DeviceMemory m = rig.devices[i]->Memory();
        const DeviceMemory& f = rig.factory[i];
        // A section never changes the shape of a device's memory or breaks its records.
        Check(m.defaultKeys.size() == f.defaultKeys.size() && m.keyArea.size() == f.keyArea.size() &&
              m.macroArea.size() == f.macroArea.size());
        Check(m.activeSlot < tavrix::kSlotCount);
        for (size_t k = 0; k < tavrix::kSlotCount; ++k) Check(m.slots[k][0] == k);
        applied.push_back(m);
    }

    // What was applied survives being saved and loaded again.
    const std::string saved = tavrix::emu::SerializeState(rig.sources);
    rig.Reset();
    // ... and a saved file is never taken for a damaged one (which would be moved aside).
    bool damaged = true;
    Check(tavrix::emu::ApplyState(saved, rig.targets, &damaged) == static_cast<int>(rig.devices.size()));
    Check(!damaged);
    for (size_t i = 0; i < rig.devices.size(); ++i) Check(rig.devices[i]->Memory() == applied[i]);
    return 0;
}
