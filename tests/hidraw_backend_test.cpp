// What only the hidraw backend does: sysfs parsing, collections of one node, id bytes of
// unnumbered reports and the flags the node is opened with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "device/hid_device.h"
#include "device/hidraw_backend.h"
#include "emulator/hid_descriptors.h"
#include "tests/support/fake_sysfs.h"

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
    for (const auto& c : cases)
        damaged.push_back(sysfs.AddNode(number++, 0x260D, 0x1003, c.descriptor, c.uevent));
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
    const Bytes pen = {0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x5B, 0x75, 0x40,
                       0x95, 0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30, 0x75, 0x10, 0x81, 0x02, 0xC0};
    const std::string path = sysfs.AddNode(0, 0x256C, 0x006D, pen);
    EXPECT_EQ(Listed(), std::vector<std::string>{path});
    HidDevice device(backend);
    ASSERT_TRUE(device.Open(path.c_str(), true, false, true, false));
    EXPECT_EQ(device.Capabilities().UsagePage, 0x0D);
    EXPECT_EQ(device.Capabilities().InputReportByteLength, 1 + 8 + 2);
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

}  // namespace
}  // namespace tavrix
