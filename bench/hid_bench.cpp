// Costs of the hidraw I/O core and of enumeration, on socket pairs and a fake sysfs tree.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <vector>

#include "device/hid_device.h"
#include "device/hidraw_backend.h"
#include "emulator/hid_descriptors.h"
#include "tests/support/fake_sysfs.h"

namespace tavrix {
namespace {

// One 64-byte command write and one 64-byte reply read, the device side answering in line.
void BM_HidrawWriteThenRead(benchmark::State& state) {
    testing::FakeSysfs sysfs;
    const std::string path = sysfs.AddNode(0, 0x260D, 0x1003, emu::VendorCommandDescriptor());
    HidDevice device(std::make_shared<HidrawBackend>(sysfs.BackendOptions()));
    if (!device.Open(path.c_str(), true, true, true, false)) {
        state.SkipWithError("open failed");
        return;
    }
    const int peer = sysfs.Peer("/dev/hidraw0");
    std::vector<uint8_t> frame(64, 0), reply(64, 0), wire(64);
    frame[0] = reply[0] = 4;
    for (auto _ : state) {
        uint32_t n = 0;
        if (!device.WriteReport(frame.data(), 64, &n, 1000)) state.SkipWithError("write failed");
        if (::recv(peer, wire.data(), wire.size(), 0) != 64) state.SkipWithError("peer recv");
        if (::send(peer, reply.data(), reply.size(), 0) != 64) state.SkipWithError("peer send");
        if (!device.ReadReport(wire.data(), 64, &n, 300)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(wire.data());
    }
}
BENCHMARK(BM_HidrawWriteThenRead);

// A presence pass lists every HID interface of the system: 64 is a well-equipped desk.
void BM_HidrawEnumerate64(benchmark::State& state) {
    testing::FakeSysfs sysfs;
    const auto descriptor = emu::VendorCommandDescriptor();
    for (unsigned i = 0; i < 64; ++i) sysfs.AddNode(i, 0x1000, static_cast<uint16_t>(0x2000 + i), descriptor);
    HidDevice device(std::make_shared<HidrawBackend>(sysfs.BackendOptions()));
    for (auto _ : state) {
        if (!device.EnumerateInterfaces()) state.SkipWithError("enumeration failed");
        size_t count = 0;
        while (device.NextInterfacePath()) ++count;
        if (count != 64) state.SkipWithError("wrong count");
        device.ReleaseInterfaceList();
    }
}
BENCHMARK(BM_HidrawEnumerate64);

}  // namespace
}  // namespace tavrix
