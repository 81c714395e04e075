// libFuzzer target: the emulated firmware's frame handler, fed the input as a stream of frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/emulated_device.h"

namespace {

using namespace tavrix;
using tavrix::emu::DeviceMemory;
using tavrix::emu::EmulatedDevice;
using tavrix::emu::Frame;

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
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
    Check(reply[kFrameReportId] == kCommandReportId);
    Check(ChecksumMatches(reply.data()));
    const uint8_t status = reply[kFrameStatus];
    Check(status == kStatusDone || status == kStatusRefused || status == kStatusRejected);
    // The head of the request comes back: command, length and offset.
    for (size_t i = kFrameCommand; i < kFrameStatus; ++i) Check(reply[i] == (i < length ? frame[i] : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    for (size_t d = 0; d < rig.devices.size(); ++d) {
        EmulatedDevice& device = *rig.devices[d];
        device.SetMemory(rig.factory[d]);
        size_t at = 0;
        for (; at + kFrameSize <= size; at += kFrameSize) {
            Feed(device, data + at, kFrameSize);
            // The same frame made valid, so the fuzzer reaches the commands without having to
            // find the checksum first.
            Frame sealed;
            std::copy_n(data + at, kFrameSize, sealed.begin());
            sealed[kFrameReportId] = kCommandReportId;
            StoreChecksum(sealed.data());
            Feed(device, sealed.data(), sealed.size());
        }
        Feed(device, data + at, size - at);

        // Whatever came in, the memory keeps its shape.
        const DeviceMemory m = device.Memory();
        const DeviceMemory& f = rig.factory[d];
        Check(m.info == f.info && m.defaultKeys == f.defaultKeys);
        Check(m.keyArea.size() == f.keyArea.size() && m.macroArea.size() == f.macroArea.size());
        Check(m.activeSlot < kSlotCount);
        for (size_t k = 0; k < kSlotCount; ++k) Check(m.slots[k][kRecordSlot] == k);
    }
    return 0;
}
