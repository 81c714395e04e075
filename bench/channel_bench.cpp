// Host cost of the command exchange against the in-process emulated mouse (no delay), and
// of writing a full macro image.
#include <benchmark/benchmark.h>

#include <vector>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "emulator/emulated_device.h"

namespace tavrix {
namespace {

struct Rig {
    explicit Rig(uint8_t macroUnits = 0)
        : mouse(bus, *FindDeviceModel(0x260D, 0x1003), macroUnits), channel(bus) {
        mouse.Plug();
        ConfigureChannel(channel, DeviceKind::Mouse);
        ok = FindCommandInterface(channel, {}) == 1;
        channel.SetConnected(ok);
    }
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice mouse;
    DeviceChannel channel;
    bool ok = false;
};

// One frame out and its reply back: the device's 1 ms polling interval should dominate.
void BM_ExchangeReadDeviceInfo(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    uint8_t info[33];
    for (auto _ : state) {
        if (rig.channel.ReadDeviceInfo(info) != 1) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_ExchangeReadDeviceInfo);

// A 32 KiB macro image: 586 chunked frames.
void BM_WriteMacroImage32K(benchmark::State& state) {
    Rig rig(255);
    if (!rig.ok) return state.SkipWithError("no mouse");
    std::vector<uint8_t> image(255 * 128);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
    for (auto _ : state) {
        if (rig.channel.WriteMacroImage(image.data(), image.size()) != 1) state.SkipWithError("write failed");
        rig.mouse.ClearLog();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_WriteMacroImage32K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrix
