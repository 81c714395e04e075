// HidDevice on both backends: enumeration, open, transfers, abort, unplug and decoding.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <thread>

#include "device/hid_device.h"
#include "device/hidraw_backend.h"
#include "emulator/hid_descriptors.h"
#include "emulator/virtual_hid_bus.h"
#include "tests/support/fake_sysfs.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

// One backend with a device side the test can drive.
class Rig {
public:
    virtual ~Rig() = default;
    virtual std::shared_ptr<HidBackend> Backend() = 0;
    // Plugs an interface in and returns the path enumeration gives it.
    virtual std::string Plug(uint16_t vendor, uint16_t product, const Bytes& descriptor) = 0;
    virtual void Unplug(const std::string& path) = 0;
    // The device sends an input report (report id first).
    virtual void DeviceSends(const std::string& path, const Bytes& report) = 0;
    // The next output report the device received, empty when none came within a second.
    virtual Bytes DeviceReceived(const std::string& path) = 0;
};

class VirtualRig : public Rig {
public:
    std::shared_ptr<HidBackend> Backend() override { return m_bus; }
    std::string Plug(uint16_t vendor, uint16_t product, const Bytes& descriptor) override {
        auto endpoint = m_bus->Plug({{vendor, product, 0x0100}, descriptor, 1, {}});
        endpoint->SetOutputHandler([this, path = endpoint->Path()](const uint8_t* r, size_t n) {
            std::lock_guard lock(m_lock);
            m_received[path].emplace_back(r, r + n);
            return true;
        });
        m_endpoints[endpoint->Path()] = endpoint;
        return endpoint->Path();
    }
    void Unplug(const std::string& path) override { m_bus->Unplug(m_endpoints[path]); }
    void DeviceSends(const std::string& path, const Bytes& report) override { m_endpoints[path]->SendInput(report); }
    Bytes DeviceReceived(const std::string& path) override {
        std::lock_guard lock(m_lock);
        auto& queue = m_received[path];
        if (queue.empty()) return {};
        Bytes front = queue.front();
        queue.erase(queue.begin());
        return front;
    }

private:
    std::shared_ptr<emu::VirtualHidBus> m_bus = std::make_shared<emu::VirtualHidBus>();
    std::map<std::string, std::shared_ptr<emu::VirtualEndpoint>> m_endpoints;
    std::mutex m_lock;
    std::map<std::string, std::vector<Bytes>> m_received;
};

class HidrawRig : public Rig {
public:
    HidrawRig() : m_backend(std::make_shared<HidrawBackend>(m_sysfs.BackendOptions())) {}
    std::shared_ptr<HidBackend> Backend() override { return m_backend; }
    std::string Plug(uint16_t vendor, uint16_t product, const Bytes& descriptor) override {
        const unsigned number = m_next++;
        const std::string path = m_sysfs.AddNode(number, vendor, product, descriptor);
        m_numbers[path] = number;
        return path;
    }
    void Unplug(const std::string& path) override {
        m_sysfs.RemoveNode(m_numbers[path]);
        m_sysfs.ClosePeer(Node(path));
    }
    void DeviceSends(const std::string& path, const Bytes& report) override {
        ASSERT_EQ(::send(m_sysfs.Peer(Node(path)), report.data(), report.size(), 0),
                  static_cast<ssize_t>(report.size()));
    }
    Bytes DeviceReceived(const std::string& path) override {
        Bytes buffer(256);
        timeval tv{1, 0};
        const int fd = m_sysfs.Peer(Node(path));
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }

private:
    std::string Node(const std::string& path) { return "/dev/hidraw" + std::to_string(m_numbers[path]); }
    testing::FakeSysfs m_sysfs;
    std::shared_ptr<HidrawBackend> m_backend;
    std::map<std::string, unsigned> m_numbers;
    unsigned m_next = 0;
};

struct RigFactory {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    friend std::ostream& operator<<(std::ostream& out, const RigFactory& f) { return out << f.name; }
};

class HidDeviceTest : public ::testing::TestWithParam<RigFactory> {
protected:
    void SetUp() override { rig = GetParam().make(); }

    // Opens the path as the command channels do.
    bool OpenCommand(HidDevice& device, const std::string& path) {
        return device.Open(path.c_str(), true, true, true, false);
    }

    Bytes CommandFrame(uint8_t first) {
        Bytes frame(64, 0);
        frame[0] = 4;
        frame[1] = first;
        return frame;
    }

    std::unique_ptr<Rig> rig;
};

// Guards against an empty system list being reported as a failure or a stale list surviving.
TEST_P(HidDeviceTest, NoInterfacesGiveAnEmptyList) {
    HidDevice device(rig->Backend());
    ASSERT_TRUE(device.EnumerateInterfaces());
    EXPECT_EQ(device.NextInterfacePath(), nullptr);
    EXPECT_EQ(device.NextInterfacePath(), nullptr);
}

// Guards the list growth past 8, 16 and 32 entries: every path kept, in enumeration order.
TEST_P(HidDeviceTest, ManyInterfacesKeptInOrder) {
    std::vector<std::string> plugged;
    for (int i = 0; i < 40; ++i)
        plugged.push_back(rig->Plug(0x1000, static_cast<uint16_t>(0x2000 + i), emu::VendorCommandDescriptor()));
    HidDevice device(rig->Backend());
    ASSERT_TRUE(device.EnumerateInterfaces());
    std::vector<std::string> listed;
    while (const char* path = device.NextInterfacePath()) listed.emplace_back(path);
    EXPECT_EQ(listed, plugged);
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(ProductIdFromPath(listed[i].c_str()), 0x2000 + i);

    // A second enumeration starts from the first path again.
    ASSERT_TRUE(device.EnumerateInterfaces());
    ASSERT_NE(device.NextInterfacePath(), nullptr);
    device.ReleaseInterfaceList();
    EXPECT_EQ(device.NextInterfacePath(), nullptr);
}

// Guards the capability read at open: the presence search accepts on these values alone.
TEST_P(HidDeviceTest, OpenReadsAttributesAndCapabilities) {
    const std::string command = rig->Plug(0x260D, 0x1003, emu::VendorCommandDescriptor());
    const std::string consumer = rig->Plug(0x260D, 0x1003, emu::ConsumerControlDescriptor(3));
    HidDevice device(rig->Backend());

    ASSERT_TRUE(OpenCommand(device, command));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_STREQ(device.Path(), command.c_str());
    EXPECT_EQ(device.Attributes().VendorID, 0x260D);
    EXPECT_EQ(device.Attributes().ProductID, 0x1003);
    EXPECT_EQ(device.Capabilities().UsagePage, 0xFF1C);
    EXPECT_EQ(device.Capabilities().Usage, 0x92);
    EXPECT_EQ(device.Capabilities().InputReportByteLength, 64);
    EXPECT_EQ(device.Capabilities().OutputReportByteLength, 64);

    // Opening another interface on the same object replaces the first.
    ASSERT_TRUE(device.Open(consumer.c_str(), true, false, true, false));
    EXPECT_EQ(device.Capabilities().UsagePage, 0x0C);
    EXPECT_EQ(device.Capabilities().Usage, 0x01);
    ASSERT_FALSE(device.InputItems().empty());
    EXPECT_TRUE(device.InputItems()[0].isButtonData);
}

// Guards against capability data of an earlier interface surviving a failed open.
TEST_P(HidDeviceTest, OpenOnVanishedPathLeavesNothing) {
    const std::string path = rig->Plug(0x260D, 0x1003, emu::VendorCommandDescriptor());
    HidDevice device(rig->Backend());
    ASSERT_TRUE(OpenCommand(device, path));
    rig->Unplug(path);
    EXPECT_FALSE(OpenCommand(device, path));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Capabilities().UsagePage, 0);
    EXPECT_EQ(device.Capabilities().InputReportByteLength, 0);
    EXPECT_EQ(device.Attributes().VendorID, 0);
    EXPECT_TRUE(device.InputItems().empty());
    EXPECT_FALSE(device.ProbePresence());
}

// Guards the overlong-path rule: a path that does not fit 260 characters is refused.
TEST_P(HidDeviceTest, OverlongPathRefused) {
    HidDevice device(rig->Backend());
    const std::string path(kMaxInterfacePath, 'a');
    EXPECT_FALSE(device.Open(path.c_str(), true, true, true, false));
    EXPECT_FALSE(device.IsOpen());
}

// Guards the round trip: a write reaches the device whole, its reply comes back whole.
TEST_P(HidDeviceTest, WriteAndReadMoveWholeReports) {
    const std::string path = rig->Plug(0x0C45, 0x5004, emu::VendorCommandDescriptor());
    HidDevice device(rig->Backend());
    ASSERT_TRUE(OpenCommand(device, path));

    Bytes frame = CommandFrame(0x81);
    frame[63] = 0x5A;
    uint32_t written = 99;
    ASSERT_TRUE(device.WriteReport(frame.data(), 64, &written, 1000));
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(rig->DeviceReceived(path), frame);

    Bytes reply = CommandFrame(0x01);
    reply[10] = 0xA5;
    rig->DeviceSends(path, reply);
    Bytes in(64, 0xEE);
    uint32_t read = 0;
    ASSERT_TRUE(device.ReadReport(in.data(), 64, &read, 1000));
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(in, reply);
}

// Guards the time-out path: false with a count of 0, and no transfer left behind that
// would swallow the next report.
TEST_P(HidDeviceTest, ReadTimesOutWithNothingPending) {
    const std::string path = rig->Plug(0x0C45, 0x5004, emu::VendorCommandDescriptor());
    HidDevice device(rig->Backend());
    ASSERT_TRUE(OpenCommand(device, path));
    Bytes in(64, 0);
    uint32_t read = 77;
    EXPECT_FALSE(device.ReadReport(in.data(), 64, &read, 30));
    EXPECT_EQ(read, 0u);

    const Bytes late = CommandFrame(0x42);
    rig->DeviceSends(path, late);
    ASSERT_TRUE(device.ReadReport(in.data(), 64, &read, 1000));
    EXPECT_EQ(in, late);
}

// Guards the abort: Close on another thread ends a long read at once instead of at its
// time-out, and the read reports failure.
TEST_P(HidDeviceTest, CloseFromAnotherThreadEndsWaitingRead) {
    const std::string path = rig->Plug(0x0C45, 0x6556, emu::VendorCommandDescriptor());
    HidDevice device(rig->Backend());
    ASSERT_TRUE(OpenCommand(device, path));

    constexpr uint32_t kLongTimeoutMs = 60000;
    std::atomic<int> result{-1};
    std::atomic<uint32_t> read{99};
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        Bytes in(64);
        uint32_t n = 99;
        result = device.ReadReport(in.data(), 64, &n, kLongTimeoutMs) ? 1 : 0;
        read = n;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.Close();
    reader.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(read.load(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongTimeoutMs / 2));
    EXPECT_FALSE(device.IsOpen());
}

// Guards the buffers of a read against a Close from another thread, as a listener being
// stopped meets it: the read, its decoding and the capability data they use stay valid while
// the close happens. Many rounds, the close falling before, between and after decodings
// (ASan sees writes into freed buffers, TSan the capability data changing under the read).
TEST_P(HidDeviceTest, CloseFromAnotherThreadLeavesTheReadsBuffersAlone) {
    const std::string path = rig->Plug(0x260D, 0x1003, emu::ConsumerControlDescriptor(3));
    HidDevice device(rig->Backend());
    constexpr int kRounds = 100;
    constexpr int kQueued = 3;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
        for (int i = 0; i < kQueued; ++i) rig->DeviceSends(path, {3, 0x02, 0x04});
        std::atomic<int> decoded{0};
        std::atomic<uint16_t> lastUsage{0};
        std::thread reader([&] {
            for (;;) {
                const uint32_t length = device.Capabilities().InputReportByteLength;
                uint32_t got = 0;
                if (!device.ReadReport(device.InputReportBuffer(), length, &got, 5000)) {
                    if (!device.IsOpen()) return;
                    continue;
                }
                device.DecodeInputReport(device.InputReportBuffer(), got);
                const std::vector<HidInputItem>& items = device.InputItems();
                if (!items.empty() && !items[0].usages.empty()) lastUsage = items[0].usages[0];
                ++decoded;
            }
        });
        // Close after 0..3 decodings: the last case closes while the read waits for more.
        const int closeAfter = round % (kQueued + 1);
        while (decoded.load() < closeAfter) std::this_thread::yield();
        device.Close();
        reader.join();
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(device.Capabilities().InputReportByteLength, 0);
        EXPECT_TRUE(device.InputItems().empty());
        if (closeAfter > 0) {
            EXPECT_EQ(lastUsage.load(), 0x402) << "round " << round;
        }
    }
}

// Guards the unplug path: the probe fails at once, the open handle stays until its owner
// lets go, and transfers on it fail.
TEST_P(HidDeviceTest, UnplugFailsProbeAndTransfers) {
    const std::string path = rig->Plug(0x260D, 0x1003, emu::VendorCommandDescriptor());
    HidDevice device(rig->Backend());
    ASSERT_TRUE(OpenCommand(device, path));
    EXPECT_TRUE(device.ProbePresence());
    rig->Unplug(path);
    EXPECT_FALSE(device.ProbePresence());
    EXPECT_TRUE(device.IsOpen());
    Bytes frame = CommandFrame(0x81);
    EXPECT_FALSE(device.ReadReport(frame.data(), 64, nullptr, 5000));
    ASSERT_TRUE(device.EnumerateInterfaces());
    EXPECT_EQ(device.NextInterfacePath(), nullptr);
}

// Guards the notification decoding the listeners rely on: the first usage of the first
// item is the pressed usage, and 0 after a release.
TEST_P(HidDeviceTest, ConsumerReportsDecodeToFirstUsage) {
    const std::string path = rig->Plug(0x260D, 0x1003, emu::ConsumerControlDescriptor(3));
    HidDevice device(rig->Backend());
    ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
    const uint32_t length = device.Capabilities().InputReportByteLength;
    ASSERT_EQ(length, 3u);

    const struct {
        Bytes report;
        uint16_t firstUsage;
    } cases[] = {
        {{3, 0x02, 0x04}, 0x402},
        {{3, 0x00, 0x00}, 0},
        {{3, 0x01, 0x04}, 0x401},
        {{3, 0x03, 0x04}, 0x403},
    };
    for (const auto& c : cases) {
        rig->DeviceSends(path, c.report);
        uint32_t read = 0;
        ASSERT_TRUE(device.ReadReport(device.InputReportBuffer(), length, &read, 1000));
        ASSERT_TRUE(device.DecodeInputReport(device.InputReportBuffer(), read));
        const HidInputItem& item = device.InputItems()[0];
        EXPECT_TRUE(item.isDataSet);
        EXPECT_EQ(item.usages[0], c.firstUsage)
            << "status " << item.status << " max " << item.maxUsageLength << " read " << read;
    }

    // A report of another id leaves the items as they were.
    const uint16_t before = device.InputItems()[0].usages[0];
    const Bytes other = {7, 0x02, 0x04};
    EXPECT_TRUE(device.DecodeInputReport(other.data(), 3));
    EXPECT_EQ(device.InputItems()[0].usages[0], before);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, HidDeviceTest,
    ::testing::Values(RigFactory{"VirtualBus", [] { return std::unique_ptr<Rig>(new VirtualRig); }},
                      RigFactory{"Hidraw", [] { return std::unique_ptr<Rig>(new HidrawRig); }}),
    [](const ::testing::TestParamInfo<RigFactory>& param) { return std::string(param.param.name); });

// Guards the virtual bus's broadcast: every open handle of an interface gets each input
// report, as hidraw gives each open file its own copy.
TEST(VirtualHidBus, InputReachesEveryOpenHandle) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    auto endpoint = bus->Plug({{0x260D, 0x1003, 1}, emu::ConsumerControlDescriptor(3), 2, {}});
    HidDevice a(bus), b(bus);
    ASSERT_TRUE(a.Open(endpoint->Path().c_str(), true, false, true, false));
    ASSERT_TRUE(b.Open(endpoint->Path().c_str(), true, false, true, false));
    EXPECT_EQ(endpoint->OpenConnections(), 2u);
    endpoint->SendInput({3, 0x02, 0x04});
    for (HidDevice* d : {&a, &b}) {
        uint8_t in[3] = {};
        ASSERT_TRUE(d->ReadReport(in, 3, nullptr, 1000));
        EXPECT_EQ(in[1], 0x02);
    }
    a.Close();
    EXPECT_EQ(endpoint->OpenConnections(), 1u);
}

// Guards the failure result of a broken system list.
TEST(VirtualHidBus, EnumerationFailureIsReported) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    bus->Plug({{0x260D, 0x1003, 1}, emu::VendorCommandDescriptor(), 1, {}});
    bus->SetEnumerationFails(true);
    HidDevice device(bus);
    EXPECT_FALSE(device.EnumerateInterfaces());
    EXPECT_EQ(device.NextInterfacePath(), nullptr);
}

// Guards memory on a hostile descriptor: every Usage item is an input button capability with
// a usage array as long as its page's longest list, so 4 fields of 4000 one-bit buttons
// would need 16000 arrays of 16000 entries. Such an interface is refused at open, while one
// of 1000 buttons (a million entries) still opens and decodes.
TEST(HidDevice, DecodingBuffersAreBounded) {
    const auto buttons = [](int fields, int perField) {
        Bytes d = {0x05, 0x09, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01};
        for (int f = 0; f < fields; ++f) {
            for (int i = 0; i < perField; ++i) d.insert(d.end(), {0x09, static_cast<uint8_t>(1 + i % 200)});
            d.insert(d.end(),
                     {0x96, static_cast<uint8_t>(perField & 0xFF), static_cast<uint8_t>(perField >> 8), 0x81, 0x02});
        }
        d.push_back(0xC0);
        return d;
    };
    auto bus = std::make_shared<emu::VirtualHidBus>();
    auto hostile = bus->Plug({{0x260D, 0x1003, 1}, buttons(4, 4000), 2, {}});
    auto large = bus->Plug({{0x260D, 0x1003, 1}, buttons(1, 1000), 3, {}});
    HidDevice device(bus);
    EXPECT_FALSE(device.Open(hostile->Path().c_str(), true, false, true, false));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.InputItems().empty());
    ASSERT_TRUE(device.Open(large->Path().c_str(), true, false, true, false));
    ASSERT_EQ(device.InputItems().size(), 1000u);
    Bytes report(device.Capabilities().InputReportByteLength, 0);
    report[1] = 0x02;  // element 1: usage 2
    ASSERT_TRUE(device.DecodeInputReport(report.data(), static_cast<uint32_t>(report.size())));
    EXPECT_EQ(device.InputItems()[1].usages[0], 2);
}

}  // namespace
}  // namespace tavrix
