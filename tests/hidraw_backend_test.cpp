// What only the hidraw backend does: sysfs parsing, collections of one node, id bytes of
// unnumbered reports and the flags the node is opened with.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "device/device_ids.h"
#include "device/hid_device.h"
#include "device/hidraw_backend.h"
#include "emulator/hid_descriptors.h"
#include "platform/event.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

class HidrawBackendTest : public ::testing::Test {
protected:
    testing::FakeSysfs sysfs;
    std::shared_ptr<HidrawBackend> backend = std::make_shared<HidrawBackend>(sysfs.BackendOptions());

    std::vector<std::string> Listed() {
        std::vector<std::string> paths;
        EXPECT_TRUE(backend->Enumerate(paths));
        return paths;
    }
};

// Guards the attribute source: ids from HID_ID, version from the USB device above.
TEST_F(HidrawBackendTest, AttributesFromSysfs) {
    const std::string path = sysfs.AddNode(0, 0x0C45, 0x6556, emu::VendorCommandDescriptor());
    HidDevice device(backend);
    ASSERT_TRUE(device.Open(path.c_str(), true, true, true, false));
    EXPECT_EQ(device.Attributes().VendorID, 0x0C45);
    EXPECT_EQ(device.Attributes().ProductID, 0x6556);
    EXPECT_EQ(device.Attributes().VersionNumber, 0x0102);
    EXPECT_EQ(VendorIdFromPath(path.c_str()), 0x0C45);
    EXPECT_EQ(sysfs.LastOpenFlags() & O_ACCMODE, O_RDWR);
    EXPECT_NE(sysfs.LastOpenFlags() & O_NONBLOCK, 0);

    ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
    EXPECT_EQ(sysfs.LastOpenFlags() & O_ACCMODE, O_RDONLY);
    uint8_t frame[64] = {4};
    EXPECT_FALSE(device.WriteReport(frame, 64, nullptr, 100));  // not opened for writing
}

// Guards "bad input makes the interface unusable, never a crash": each damaged node is left
// out while a sound one beside it is still listed.
TEST_F(HidrawBackendTest, DamagedNodesAreNotTaken) {
    const Bytes good = emu::VendorCommandDescriptor();
    const struct {
        const char* what;
        std::string uevent;
        Bytes descriptor;
    } cases[] = {
        {"no HID_ID", "DRIVER=hid-generic\nHID_NAME=x\n", good},
        {"HID_ID not hex", "HID_ID=0003:zzzz:0001\n", good},
        {"HID_ID vendor too wide", "HID_ID=0003:0001260D:00001003\n", good},
        {"empty descriptor", {}, {}},
        {"truncated descriptor", {}, Bytes(good.begin(), good.begin() + 7)},
        {"unbalanced collection", {}, {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01}},
    };
    unsigned number = 0;
    std::vector<std::string> damaged;
    for (const auto& c : cases) damaged.push_back(sysfs.AddNode(number++, 0x260D, 0x1003, c.descriptor, c.uevent));
    const std::string sound = sysfs.AddNode(number, 0x260D, 0x1003, good);

    EXPECT_EQ(Listed(), std::vector<std::string>{sound});
    // Opening a damaged node by its path fails too, and leaves the device closed.
    HidDevice device(backend);
    for (size_t i = 0; i < damaged.size(); ++i)
        EXPECT_FALSE(device.Open(damaged[i].c_str(), true, true, true, false)) << cases[i].what;
    EXPECT_FALSE(device.IsOpen());
}

// Guards nodes carrying several top-level collections: one path each, each with its own
// capabilities, and reads that only see their own collection's reports.
TEST_F(HidrawBackendTest, CollectionsOfOneNodeAreSeparateInterfaces) {
    Bytes both = emu::VendorCommandDescriptor();
    const Bytes consumer = emu::ConsumerControlDescriptor(3);
    both.insert(both.end(), consumer.begin(), consumer.end());
    const std::string node = sysfs.AddNode(0, 0x260D, 0x1003, both);
    ASSERT_EQ(Listed(), (std::vector<std::string>{node + "&col01", node + "&col02"}));

    HidDevice vendor(backend), cc(backend);
    EXPECT_FALSE(vendor.Open(node.c_str(), true, true, true, false));  // the bare node is ambiguous
    ASSERT_TRUE(vendor.Open((node + "&col01").c_str(), true, true, true, false));
    EXPECT_EQ(vendor.Capabilities().UsagePage, 0xFF1C);
    const int vendorPeer = sysfs.Peer("/dev/hidraw0");
    ASSERT_TRUE(cc.Open((node + "&col02").c_str(), true, false, true, false));
    EXPECT_EQ(cc.Capabilities().UsagePage, 0x0C);
    const int ccPeer = sysfs.Peer("/dev/hidraw0");

    // The kernel gives every open file every report of the node, in arrival order.
    const Bytes consumerReport = {3, 0x02, 0x04};
    Bytes vendorReport(64, 0);
    vendorReport[0] = 4;
    vendorReport[1] = 0x99;
    ASSERT_GT(::send(vendorPeer, consumerReport.data(), consumerReport.size(), 0), 0);
    ASSERT_GT(::send(vendorPeer, vendorReport.data(), vendorReport.size(), 0), 0);
    ASSERT_GT(::send(ccPeer, vendorReport.data(), vendorReport.size(), 0), 0);
    ASSERT_GT(::send(ccPeer, consumerReport.data(), consumerReport.size(), 0), 0);

    Bytes in(64, 0);
    uint32_t n = 0;
    ASSERT_TRUE(vendor.ReadReport(in.data(), 64, &n, 1000));
    EXPECT_EQ(in, vendorReport);
    ASSERT_TRUE(cc.ReadReport(in.data(), 3, &n, 1000));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 3), consumerReport);
}

// Guards the id byte of unnumbered reports: hidraw leaves it out, callers expect a 0 there.
TEST_F(HidrawBackendTest, UnnumberedReportsGetAZeroIdByte) {
    const std::string path = sysfs.AddNode(0, 0x260D, 0x1003, emu::ConsumerControlDescriptor(0));
    HidDevice device(backend);
    ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
    ASSERT_EQ(device.Capabilities().InputReportByteLength, 3);
    const uint8_t wire[2] = {0x02, 0x04};
    ASSERT_EQ(::send(sysfs.Peer("/dev/hidraw0"), wire, 2, 0), 2);
    uint32_t n = 0;
    ASSERT_TRUE(device.ReadReport(device.InputReportBuffer(), 3, &n, 1000));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(device.DecodeInputReport(device.InputReportBuffer(), n));
    EXPECT_EQ(device.InputItems()[0].usages[0], 0x402);
}

// Guards a pen interface vanishing from the list because its descriptor has a 64-bit field
// (the serial number): listed, opened, with the field counted in the report length.
TEST_F(HidrawBackendTest, InterfaceWithWideFieldIsListed) {
    const Bytes pen = {0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x5B, 0x75, 0x40, 0x95,
                       0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30, 0x75, 0x10, 0x81, 0x02, 0xC0};
    const std::string path = sysfs.AddNode(0, 0x256C, 0x006D, pen);
    EXPECT_EQ(Listed(), std::vector<std::string>{path});
    HidDevice device(backend);
    ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
    EXPECT_EQ(device.Capabilities().UsagePage, 0x0D);
    EXPECT_EQ(device.Capabilities().InputReportByteLength, 1 + 8 + 2);
}

// Threads of this process, from /proc.
int ThreadCount() {
    int n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

// The thread count once the process's helper threads are up: a sanitizer's runtime starts
// one of its own with the first thread the program makes.
int BaselineThreadCount() {
    std::thread([] {}).join();
    return ThreadCount();
}

// Waits up to ms for the thread count to come down to `count` or below.
bool ThreadsBackTo(int count, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Guards the write time-out on a node whose write(2) blocks in the kernel, as hidraw's does
// for a stalled USB transfer (poll() reports it writable all the same): WriteReport must
// give up at its own time-out, a stuck write keeps the interface busy without piling up
// threads, and the interface works again once the device takes the report.
TEST_F(HidrawBackendTest, StalledWriteEndsAtItsTimeOut) {
    sysfs.SetStalledWrites(true);
    const std::string path = sysfs.AddNode(0, 0x260D, 0x1003, emu::VendorCommandDescriptor());
    HidDevice device(backend);
    ASSERT_TRUE(device.Open(path.c_str(), true, true, true, false));
    const int threadsBefore = BaselineThreadCount();

    Bytes stuck(64, 0);
    stuck[0] = 4;
    stuck[1] = 0x51;
    // Run where a write that never returned could not hang the test: after 20 s the device
    // side lets it through and the test fails.
    auto first = std::async(std::launch::async, [&] {
        uint32_t n = 99;
        const bool ok = device.WriteReport(stuck.data(), 64, &n, 200);
        return std::make_pair(ok, n);
    });
    if (first.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        sysfs.DrainPeer("/dev/hidraw0", 0);
        ADD_FAILURE() << "the write waited for the kernel instead of its time-out";
    }
    const auto [ok, moved] = first.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(moved, 0u);

    // Still in the kernel: later writes fail within their own time-out, and the one writer
    // thread of the interface is all that was started.
    Bytes next(64, 0);
    next[0] = 4;
    next[1] = 0x52;
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(device.WriteReport(next.data(), 64, nullptr, 10)) << i;
    // (The thread of the first call above may take a moment to end.)
    EXPECT_TRUE(ThreadsBackTo(threadsBefore + 1, 5000)) << ThreadCount() << " threads, " << threadsBefore << " before";

    // The device takes the queued reports: the stuck one goes out behind them, and the
    // interface takes writes again.
    const auto drained = sysfs.DrainPeer("/dev/hidraw0", 2000);
    ASSERT_FALSE(drained.empty());
    Bytes last = drained.back();
    for (int i = 0; i < 100 && last != stuck; ++i) {
        const auto more = sysfs.DrainPeer("/dev/hidraw0", 50);
        if (!more.empty()) last = more.back();
    }
    EXPECT_EQ(last, stuck);
    uint32_t n = 0;
    ASSERT_TRUE(device.WriteReport(next.data(), 64, &n, 1000));
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(sysfs.DrainPeer("/dev/hidraw0", 1000), std::vector<Bytes>{next});
}

// Guards the abort of a write stuck in the kernel: Close on another thread ends the wait at
// once, and the writer thread, left to finish the transfer, ends when the kernel lets go.
TEST_F(HidrawBackendTest, CloseEndsAWriteStuckInTheKernel) {
    sysfs.SetStalledWrites(true);
    const std::string path = sysfs.AddNode(0, 0x260D, 0x1003, emu::VendorCommandDescriptor());
    const int threadsBefore = BaselineThreadCount();
    {
        HidDevice device(backend);
        ASSERT_TRUE(device.Open(path.c_str(), true, true, true, false));
        constexpr uint32_t kLongTimeoutMs = 60000;
        std::atomic<int> result{-1};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] {
            Bytes frame(64, 0);
            frame[0] = 4;
            result = device.WriteReport(frame.data(), 64, nullptr, kLongTimeoutMs) ? 1 : 0;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device.Close();
        writer.join();
        EXPECT_EQ(result.load(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongTimeoutMs / 2));
    }
    sysfs.DrainPeer("/dev/hidraw0", 1000);
    EXPECT_TRUE(ThreadsBackTo(threadsBefore, 10000)) << ThreadCount() << " threads, " << threadsBefore << " before";
}

// Guards the permission report: only our models' nodes that refuse this user are named (a
// foreign device refusing, or ours opening, is no news), and the message names the rule.
TEST_F(HidrawBackendTest, NodesThatRefuseTheUserAreReportedWithTheRule) {
    sysfs.AddNode(0, 0x260D, 0x1003, emu::VendorCommandDescriptor());  // ours, refuses
    sysfs.AddNode(1, 0x0C45, 0x5004, emu::VendorCommandDescriptor());  // ours, opens
    sysfs.AddNode(2, 0x046D, 0xC077, emu::VendorCommandDescriptor());  // foreign, refuses
    HidrawBackend::Options options = sysfs.BackendOptions();
    const HidNodeOpener open = options.openNode;
    options.openNode = [open](const std::string& node, int flags) {
        if (node.ends_with("hidraw0") || node.ends_with("hidraw2")) {
            errno = EACCES;
            return -1;
        }
        return open(node, flags);
    };
    HidrawBackend refusing(options);
    const std::vector<std::string> denied = refusing.InaccessibleNodes();
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_TRUE(denied[0].ends_with("/hidraw0")) << denied[0];
    const std::string message = InaccessibleNodesMessage(denied);
    EXPECT_NE(message.find(denied[0]), std::string::npos);
    EXPECT_NE(message.find(kUdevRuleName), std::string::npos);
    EXPECT_EQ(InaccessibleNodesMessage({}), "");
    EXPECT_TRUE(backend->InaccessibleNodes().empty());  // every node opens
}

// Guards the generated udev rule against the device table: one line per model, matching it
// by its ids with the seat tag, and no other device (nor a model of the other variant).
TEST(UdevRule, MatchesEveryModelOfTheTableAndNothingElse) {
    std::ifstream in(TAVRIX_UDEV_RULE);
    ASSERT_TRUE(in) << TAVRIX_UDEV_RULE;
    const std::regex rule(
        R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
    std::set<std::pair<unsigned, unsigned>> matched;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, rule)) << line;
        EXPECT_TRUE(matched.emplace(std::stoul(m[1], nullptr, 16), std::stoul(m[2], nullptr, 16)).second) << line;
    }
    std::set<std::pair<unsigned, unsigned>> models;
    for (const DeviceModel& model : kDeviceModels) models.emplace(model.vendorId, model.productId);
    EXPECT_EQ(matched, models);
    // The rule follows the variant: the second mouse model is the reduced variant's alone.
    EXPECT_EQ(matched.count({0x260D, 0x1099}), kReducedVariant ? 1u : 0u);
}

// Guards a machine without the hidraw class (module not loaded): no interfaces, no failure.
TEST(HidrawBackend, MissingClassDirectoryIsAnEmptyList) {
    HidrawBackend::Options options;
    options.sysfsRoot = "/nonexistent-tavrix-sysfs";
    HidrawBackend backend(options);
    std::vector<std::string> paths{"stale"};
    EXPECT_TRUE(backend.Enumerate(paths));
    EXPECT_TRUE(paths.empty());
}

// Guards the change reports: a hidraw node created or removed in the node folder sets the
// watcher's event, another node does not, and a folder that cannot be watched gives none
// (the monitors then look for themselves).
TEST(HidrawBackend, NodesComingAndGoingAreReported) {
    testing::TempFolder dev("tavrix-dev");
    HidrawBackend::Options options;
    options.devRoot = dev.Path();
    HidrawBackend backend(options);
    Event changed(Event::ResetMode::Auto);
    ASSERT_TRUE(backend.WatchChanges(&changed));
    const std::string node = dev.Path() + "/hidraw9";
    std::ofstream(dev.Path() + "/ttyS0") << "";
    EXPECT_FALSE(changed.Wait(200));
    std::ofstream(node) << "";
    EXPECT_TRUE(changed.Wait(5000));
    ASSERT_EQ(std::remove(node.c_str()), 0);
    EXPECT_TRUE(changed.Wait(5000));
    backend.UnwatchChanges(&changed);

    options.devRoot = dev.Path() + "/missing";
    HidrawBackend unwatched(options);
    EXPECT_FALSE(unwatched.WatchChanges(&changed));
}

}  // namespace
}  // namespace tavrix
