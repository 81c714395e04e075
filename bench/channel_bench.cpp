// Host cost of the command exchange against the in-process emulated mouse (no delay), and
// of writing a full macro image.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <vector>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "emulator/emulated_device.h"
#include "profiles/profile_files.h"
#include "profiles/profile_ops.h"
#include "settings/devar_settings.h"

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

namespace tavrix {
namespace {

// A full read of the mouse (21 frames) when the device answers each frame 1 ms late, as a
// device polled every millisecond does. wall_overhead_pct is the share of the wall time not
// spent waiting for the device (its replies and the 10 ms pause before the end); it includes
// the operating system's wake-up latency after each wait. The CPU column is the host's own
// work (with the in-process emulator's).
void BM_FullMouseReadAt1ms(benchmark::State& state) {
    // Waits end within a microsecond of their deadline instead of the default 50 µs slack,
    // so the timer slack of the test machine is not counted as the host's overhead.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    emu::FaultSpec delay;
    emu::ParseFault("ms:delay:1", delay);
    rig.mouse.AddFault(delay);
    const SettingsHooks hooks;
    double hostNs = 0;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        const auto start = std::chrono::steady_clock::now();
        ReadDevarInFull(rig.channel, nullptr, hooks, false);
        const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        const double frames = static_cast<double>(rig.mouse.Log().size());
        const double deviceNs = frames * 1e6 + 10e6;
        hostNs += std::max(0.0, elapsed - deviceNs);
        state.counters["frames"] = frames;
    }
    const double perIteration = hostNs / static_cast<double>(state.iterations());
    state.counters["wall_overhead_pct"] = 100.0 * perIteration / (perIteration + 31e6);
}
BENCHMARK(BM_FullMouseReadAt1ms)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// A switch to the remembered mouse device profile, as on the mouse's arrival: the blob read
// from disk and written to the mouse (its record and its key table: 4 frames) with the
// device answering each frame 1 ms late.
void BM_ProfileSwitchAt1ms(benchmark::State& state) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    char folder[] = "/tmp/tavrix-bench-XXXXXX";
    if (!::mkdtemp(folder)) return state.SkipWithError("no temp folder");
    ::setenv("TAVRIX_DATA_DIR", folder, 1);
    if (PrepareProfileSet(kMouseDeviceSet, TAVRIX_BENCH_INSTALL_DIR).result != 0)
        return state.SkipWithError("no default mouse profile (build the default blobs first)");
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    emu::FaultSpec delay;
    emu::ParseFault("ms:delay:1", delay);
    rig.mouse.AddFault(delay);
    ProfileUi ui;
    ui.channels = {nullptr, &rig.channel, nullptr};
    double hostNs = 0;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        const auto start = std::chrono::steady_clock::now();
        SelectOnArrival(ui, DeviceKind::Mouse);
        const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        const double frames = static_cast<double>(rig.mouse.Log().size());
        hostNs += std::max(0.0, elapsed - frames * 1e6);
        state.counters["frames"] = frames;
    }
    const double perIteration = hostNs / static_cast<double>(state.iterations());
    state.counters["wall_overhead_pct"] = 100.0 * perIteration / (perIteration + 4e6);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileSwitchAt1ms)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavrix
