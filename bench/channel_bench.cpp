// Host cost of the command exchange against the in-process emulated mouse (no delay), and
// of writing a full macro image.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <time.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "emulator/emulated_device.h"
#include "emulator/hid_descriptors.h"
#include "macros/macro_image.h"
#include "macros/macro_library.h"
#include "profiles/profile_files.h"
#include "profiles/profile_ops.h"
#include "settings/devar_settings.h"

namespace tavrix {
namespace {

struct Rig {
    explicit Rig(uint8_t macroUnits = 0) : mouse(bus, *FindDeviceModel(0x260D, 0x1003), macroUnits), channel(bus) {
        mouse.Plug();
        ConfigureChannel(channel, DeviceKind::Mouse);
        ok = FindCommandInterface(channel, {}) == 1;
        channel.SetConnected(ok);
    }
    // The mouse answers every frame 1 ms late, as a device polled every millisecond does.
    // Waits end within a microsecond of their deadline instead of the default 50 µs slack,
    // so the timer slack of the machine is not counted as the host's overhead.
    void PaceAt1ms() {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        emu::FaultSpec delay;
        emu::ParseFault("ms:delay:1", delay);
        mouse.AddFault(delay);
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

// The CPU time the calling thread has used, in nanoseconds.
double ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The spread of a counter over the repetitions: (largest - smallest) / mean, reported as a
// percentage beside each benchmark's mean and median (goal: at most 20 %).
double Spread(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    return mean > 0 ? (*high - *low) / mean : 0.0;
}

// Runs one transfer of `frames` frames at 1 ms each, timing the wall clock and the calling
// thread's own CPU time: the host's share is what its thread computes, whatever the
// machine's wake-ups and other processes add to the wall time between the frames. The
// median transfer of a repetition stands for it, so that one transfer that found the caches
// cold or the processor taken does not move the figure.
struct OverheadMeter {
    double transferNs = 0;
    std::vector<double> hostCpuNs;  // one a transfer
    int frames = 0;

    template <class Fn>
    void Measure(Fn&& transfer) {
        const double cpuBefore = ThreadCpuNs();
        const auto start = std::chrono::steady_clock::now();
        frames = transfer();
        transferNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        hostCpuNs.push_back(ThreadCpuNs() - cpuBefore);
    }
    // wall_overhead_pct: the share of the wall time beyond the device's own time (wake-ups
    // included); host_us_per_frame and host_overhead_pct: the host thread's CPU time of the
    // median transfer, per frame and against the device's 1 ms per frame.
    void Report(benchmark::State& state, int pauseMs) {
        if (hostCpuNs.empty() || frames <= 0) return;
        const double n = static_cast<double>(state.iterations());
        const double perIteration = transferNs / n;
        const double deviceNs = (frames + pauseMs) * 1e6;
        std::sort(hostCpuNs.begin(), hostCpuNs.end());
        const double hostNs = hostCpuNs[hostCpuNs.size() / 2];
        state.counters["frames"] = frames;
        state.counters["wall_overhead_pct"] = 100.0 * std::max(0.0, perIteration - deviceNs) / perIteration;
        state.counters["host_us_per_frame"] = hostNs / 1e3 / frames;
        state.counters["host_overhead_pct"] = 100.0 * hostNs / (frames * 1e6);
    }
};

// Repetitions of a paced benchmark, each reported with the spread of its counters.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)
        ->ComputeStatistics("spread", Spread, benchmark::StatisticUnit::kPercentage)
        ->ReportAggregatesOnly(true);
}

// A full read of the mouse (21 frames) when the device answers each frame 1 ms late, as a
// device polled every millisecond does, with the 10 ms pause before its end. The CPU column
// is the host's own work (with the in-process emulator's and the kernel's for each wait).
void BM_FullMouseReadAt1ms(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    rig.PaceAt1ms();
    const SettingsHooks hooks;
    OverheadMeter meter;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        meter.Measure([&] {
            ReadDevarInFull(rig.channel, nullptr, hooks, false);
            return static_cast<int>(rig.mouse.Log().size());
        });
    }
    meter.Report(state, 10);
}
BENCHMARK(BM_FullMouseReadAt1ms)->Unit(benchmark::kMillisecond)->Iterations(100)->Apply(Repeated);

}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// A switch to the remembered mouse device profile, as on the mouse's arrival when the list
// shows another one: index and blob read from disk and written to the mouse (its record and
// its key table: 4 frames) with the device answering each frame 1 ms late.
// A user data folder of its own (TAVRIX_DATA_DIR) holding the first mouse profile; removed
// at the end.
struct ProfileFolder {
    ProfileFolder() {
        if (!::mkdtemp(path)) return;
        ::setenv("TAVRIX_DATA_DIR", path, 1);
        ok = PrepareProfileSet(kMouseDeviceSet, TAVRIX_BENCH_INSTALL_DIR).result == 0;
    }
    ~ProfileFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    char path[32] = "/tmp/tavrix-bench-XXXXXX";
    bool ok = false;
};

void BM_ProfileSwitchAt1ms(benchmark::State& state) {
    ProfileFolder folder;
    if (!folder.ok) return state.SkipWithError("no mouse profile (build the default blobs first)");
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    rig.PaceAt1ms();
    ProfileUi ui;
    ui.channels = {nullptr, &rig.channel, nullptr};
    OverheadMeter meter;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        meter.Measure([&] {
            SelectOnArrival(ui, DeviceKind::Mouse);
            return static_cast<int>(rig.mouse.Log().size());
        });
    }
    meter.Report(state, 0);
}
BENCHMARK(BM_ProfileSwitchAt1ms)->Unit(benchmark::kMillisecond)->Iterations(200)->Apply(Repeated);

// The host's whole cost of that switch with a device that answers at once: index and blob
// read, payload taken apart, 4 frames out and back.
void BM_ProfileSwitchHostCost(benchmark::State& state) {
    ProfileFolder folder;
    if (!folder.ok) return state.SkipWithError("no mouse profile (build the default blobs first)");
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    ProfileUi ui;
    ui.channels = {nullptr, &rig.channel, nullptr};
    for (auto _ : state) {
        rig.mouse.ClearLog();
        SelectOnArrival(ui, DeviceKind::Mouse);
    }
}
BENCHMARK(BM_ProfileSwitchHostCost)->Unit(benchmark::kMicrosecond);

// The file half of an arrival's selection, no device: the index of a kind with 40 linked
// profiles read, the remembered entry stored and its blob read (keyboard: and its key
// table's model). Its control BM_IndexReadOnce reads that index once; the ratio of the two
// is what the arrival pays in index reads.
struct ArrivalFolder : ProfileFolder {
    explicit ArrivalFolder(DeviceKind kind) {
        const ProfileSet& set = kind == DeviceKind::Mouse ? kMouseDeviceSet : kKeyboardDeviceSet;
        ok = ok && (kind == DeviceKind::Mouse || PrepareProfileSet(set, TAVRIX_BENCH_INSTALL_DIR).result == 0);
        for (int k = 1; ok && k < 40; ++k) ok = CreateProfile(set, TAVRIX_BENCH_INSTALL_DIR).result == 0;
        ok = ok && EditProfileIndex(kind, [&](IniFile& index) {
                 for (int k = 0; k < 40; ++k)
                     index.SetString(set.processSection, std::to_string(k), "/usr/bin/program" + std::to_string(k));
                 return index.SetInt(set.selectSection, "select", 17);
             });
    }
};

void BM_ArrivalIndexWork(benchmark::State& state) {
    const DeviceKind kind = state.range(0) ? DeviceKind::Keyboard : DeviceKind::Mouse;
    ArrivalFolder folder(kind);
    if (!folder.ok) return state.SkipWithError("no profiles (build the default blobs first)");
    ProfileUi ui;
    for (auto _ : state) SelectOnArrival(ui, kind);
}
BENCHMARK(BM_ArrivalIndexWork)->Arg(0)->Arg(1)->ArgName("keyboard")->Unit(benchmark::kMicrosecond);

void BM_IndexReadOnce(benchmark::State& state) {
    const DeviceKind kind = state.range(0) ? DeviceKind::Keyboard : DeviceKind::Mouse;
    ArrivalFolder folder(kind);
    if (!folder.ok) return state.SkipWithError("no profiles (build the default blobs first)");
    for (auto _ : state) benchmark::DoNotOptimize(LoadProfileIndex(kind));
}
BENCHMARK(BM_IndexReadOnce)->Arg(0)->Arg(1)->ArgName("keyboard")->Unit(benchmark::kMicrosecond);

// The switch's four frames alone (record and key table written, no files), as the control of
// BM_ProfileSwitchAt1ms: what is left between the two is the switch's file work.
void BM_SwitchFramesOnlyAt1ms(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    rig.PaceAt1ms();
    std::vector<uint8_t> record(kSettingsRecordBytes), keys(kKeyTableBytes);
    OverheadMeter meter;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        meter.Measure([&] {
            rig.channel.WriteSettings(record.data(), static_cast<uint8_t>(kDevarRecordSize), 0);
            rig.channel.WriteKeyTable(keys.data(), 0);
            return static_cast<int>(rig.mouse.Log().size());
        });
    }
    meter.Report(state, 0);
}
BENCHMARK(BM_SwitchFramesOnlyAt1ms)->Unit(benchmark::kMillisecond)->Iterations(200)->Apply(Repeated);
}  // namespace
}  // namespace tavrix

namespace tavrix {
namespace {

// A command interface in memory that answers every frame at once, with nothing to wait for:
// what remains of an exchange is the host's own work.
class InstantConnection final : public HidConnection {
public:
    const HidAttributes& Attributes() const override { return m_attributes; }
    const std::vector<uint8_t>& ReportDescriptor() const override { return m_descriptor; }
    size_t CollectionIndex() const override { return 0; }
    bool Write(const uint8_t* buffer, size_t length, size_t* transferred, uint32_t) override {
        const size_t n = std::min(length, sizeof m_reply);
        std::copy(buffer, buffer + n, m_reply);
        m_reply[7] = 1;  // done
        *transferred = n;
        return true;
    }
    bool Read(uint8_t* buffer, size_t length, size_t* transferred, uint32_t) override {
        const size_t n = std::min(length, sizeof m_reply);
        std::copy(m_reply, m_reply + n, buffer);
        *transferred = n;
        return true;
    }
    void Abort() override {}

private:
    HidAttributes m_attributes{0x260D, 0x1003, 0x0100};
    std::vector<uint8_t> m_descriptor = emu::VendorCommandDescriptor();
    uint8_t m_reply[64] = {};
};

class InstantBackend final : public HidBackend {
public:
    bool Enumerate(std::vector<std::string>& paths) override {
        paths = {"instant#vid_260d&pid_1003"};
        return true;
    }
    std::shared_ptr<HidConnection> Open(const std::string&, const HidOpenOptions&) override {
        return std::make_shared<InstantConnection>();
    }
    bool Probe(const std::string&) override { return true; }
};

// What the channel adds to the two transfers of an exchange when the device answers in time:
// framing, the lock, and the bookkeeping of owed replies (the last request kept, the write
// time recorded and paid off). Each iteration times one Exchange and the same two transfers
// made straight on a HidDevice of the same kind; channel_ns is the difference, an upper
// bound of the bookkeeping's cost per exchange.
void BM_OwedReplyBookkeeping(benchmark::State& state) {
    auto backend = std::make_shared<InstantBackend>();
    DeviceChannel channel(backend);
    HidDevice raw(backend);
    if (!channel.Interface().Open("instant#vid_260d&pid_1003", true, true, true, false) ||
        !raw.Open("instant#vid_260d&pid_1003", true, true, true, false))
        return state.SkipWithError("no instant device");
    channel.SetConnected(true);
    uint8_t request[64] = {4, 0, 0, kCmdReadDeviceInfo, 33};
    StoreChecksum(request);
    uint8_t reply[64];
    uint32_t n = 0;
    using Clock = std::chrono::steady_clock;
    double exchangeNs = 0, rawNs = 0;
    for (auto _ : state) {
        // Alternate requests, so that every exchange compares against a different last one.
        request[5] ^= 1;
        StoreChecksum(request);
        auto t0 = Clock::now();
        if (channel.Exchange(request, sizeof request, reply, sizeof reply, &n) != 1)
            state.SkipWithError("exchange failed");
        auto t1 = Clock::now();
        raw.WriteReport(request, sizeof request, &n, kWriteTimeoutMs);
        raw.ReadReport(reply, sizeof reply, &n, kReadTimeoutMs);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(reply);
        exchangeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["exchange_ns"] = exchangeNs / iterations;
    state.counters["transfers_ns"] = rawNs / iterations;
    state.counters["channel_ns"] = (exchangeNs - rawNs) / iterations;
}
BENCHMARK(BM_OwedReplyBookkeeping);

// A macro library whose image fills the emulated mouse's 4 KiB macro memory exactly:
// 16 + 6 × 2 + 4 × (508 + 509) = 4096 bytes. Removed at the end.
struct FullMacroLibrary {
    FullMacroLibrary() {
        if (!::mkdtemp(path)) return;
        paths = libraryPathsIn(std::string(path) + "/", "msMacro.ini");
        const std::vector<std::string> names = {"first", "second"};
        ok = true;
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<MacroAction> actions(508 + i);
            for (size_t j = 0; j < actions.size(); ++j) {
                actions[j].event = j % 2 ? 0x0A : 0x8A;
                actions[j].code = static_cast<uint8_t>(4 + j % 26);
                actions[j].name = "keyboard_key_A";
                actions[j].SetDelay(j);
            }
            ok = writeMacro(paths, names, i, actions, "1") == kMacroOk && ok;
        }
    }
    ~FullMacroLibrary() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    char path[32] = "/tmp/tavrix-bench-XXXXXX";
    MacroLibraryPaths paths;
    bool ok = false;
};

// The picture menu's transfer with a full 4 KiB image: the library read and packed, 74 image
// frames and the key table (3 frames) between two begin/end pairs, each end 10 ms after its
// begin, the device answering each frame 1 ms late.
void BM_FullMacroTransferAt1ms(benchmark::State& state) {
    FullMacroLibrary library;
    if (!library.ok) return state.SkipWithError("no macro library");
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no mouse");
    rig.PaceAt1ms();
    std::array<uint8_t, 512> table{};
    OverheadMeter meter;
    for (auto _ : state) {
        rig.mouse.ClearLog();
        meter.Measure([&] {
            MacroImageResult result;
            if (transferMacros(rig.channel, library.paths, 32, table, 0, &result) != 1 || result.image.size() != 4096)
                state.SkipWithError("transfer refused");
            return static_cast<int>(rig.mouse.Log().size());
        });
    }
    meter.Report(state, 20);
}
BENCHMARK(BM_FullMacroTransferAt1ms)->Unit(benchmark::kMillisecond)->Iterations(20)->Apply(Repeated);

// The host's whole cost of building that image from the files, without the device.
void BM_BuildFullMacroImage(benchmark::State& state) {
    FullMacroLibrary library;
    if (!library.ok) return state.SkipWithError("no macro library");
    for (auto _ : state) {
        MacroImageResult result = BuildMacroImage(library.paths, 32);
        benchmark::DoNotOptimize(result.image.data());
    }
}
BENCHMARK(BM_BuildFullMacroImage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrix
