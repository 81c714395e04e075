// libFuzzer target: the emulated firmware's frame handler, fed the input as a stream of frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/emulated_device.h"

namespace {

using tavrix::emu::DeviceMemory;
using tavrix::emu::EmulatedDevice;
using tavrix::emu::Frame;

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

uint16_t Sum(const uint8_t* frame) {
    unsigned sum = 0;
    for (size_t i = 3; i < 64; ++i) sum += frame[i];
    return static_cast<uint16_t>(sum);
}

struct Rig {
    Rig() {
        auto bus = std::make_shared<tavrix::emu::VirtualHidBus>();
        for (const unsigned productId : {0x1003u, 0x6556u, 0x5004u}) {
            for (const auto& model : tavrix::kDeviceModels) {
                if (model.productId != productId) continue;
                devices.push_back(std::make_unique<EmulatedDevice>(bus, model));
                factory.push_back(devices.back()->Memory());
            }
        }
    }
    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    std::vector<DeviceMemory> factory;
};

void Feed(EmulatedDevice& device, const uint8_t* frame, size_t length) {
    Frame reply{};
    const bool answered = device.HandleFrame(frame, length, reply);
    Check(answered == (length > 0));
    if (!answered) return;
    Check(reply[0] == 4);
    const uint16_t sum = Sum(reply.data());
    Check(reply[1] == (sum & 0xFF) && reply[2] == (sum >> 8));
    Check(reply[7] == tavrix::emu::kStatusDone || reply[7] == tavrix::emu::kStatusRefused ||
          reply[7] == tavrix::emu::kStatusRejected);
    for (size_t i = 3; i <= 6; ++i) Check(reply[i] == (i < length ? frame[i] : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    for (size_t d = 0; d < rig.devices.size(); ++d) {
        EmulatedDevice& device = *rig.devices[d];
        device.SetMemory(rig.factory[d]);
        size_t at = 0;
        for (; at + 64 <= size; at += 64) {
            Feed(device, data + at, 64);
            // The same frame made valid, so the fuzzer reaches the commands without having to
            // find the checksum first.
            Frame sealed;
            std::copy_n(data + at, 64, sealed.begin());
            sealed[0] = 4;
            const uint16_t sum = Sum(sealed.data());
            sealed[1] = static_cast<uint8_t>(sum & 0xFF);
            sealed[2] = static_cast<uint8_t>(sum >> 8);
            Feed(device, sealed.data(), sealed.size());
        }
        Feed(device, data + at, size - at);

        // Whatever came in, the memory keeps its shape.
        const DeviceMemory m = device.Memory();
        const DeviceMemory& f = rig.factory[d];
        Check(m.info == f.info && m.defaultKeys == f.defaultKeys);
        Check(m.keyArea.size() == f.keyArea.size() && m.macroArea.size() == f.macroArea.size());
        Check(m.activeSlot < tavrix::emu::kSlotCount);
        for (size_t k = 0; k < tavrix::emu::kSlotCount; ++k) Check(m.slots[k][0] == k);
    }
    return 0;
}
