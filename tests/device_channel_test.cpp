// DeviceChannel and the command catalogue against the emulated devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "device/device_channel.h"
#include "device/device_search.h"
#include "device/wire_trace.h"
#include "emulator/emulated_device.h"
#include "emulator/hid_descriptors.h"
#include "tests/support/temp_folder.h"

namespace tavrix {
namespace {

using Bytes = std::vector<uint8_t>;

const DeviceModel& Model(uint16_t vendor, uint16_t product) { return *FindDeviceModel(vendor, product); }

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        mouse.Plug();
        ConfigureChannel(channel, DeviceKind::Mouse);
        ASSERT_EQ(FindCommandInterface(channel, AlsoAcceptedProducts(DeviceKind::Mouse)), 1);
        channel.SetConnected(true);
        mouse.ClearLog();
    }

    std::vector<emu::Frame> Frames() const {
        std::vector<emu::Frame> frames;
        for (const auto& r : mouse.Log()) frames.push_back(r.frame);
        return frames;
    }

    void Fault(const char* text) {
        emu::FaultSpec fault;
        ASSERT_TRUE(emu::ParseFault(text, fault)) << text;
        mouse.AddFault(fault);
    }

    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice mouse{bus, Model(0x260D, 0x1003)};
    DeviceChannel channel{bus};
};

// Guards the checksum: bytes 3..63 summed, low byte first, nothing lost at the largest sum.
TEST(DeviceChannelFrame, Checksum) {
    const struct {
        std::vector<std::pair<size_t, uint8_t>> bytes;
        uint8_t low, high;
    } cases[] = {
        {{{3, 255}, {4, 45}}, 0x2C, 0x01},       // sum 300
        {{{0, 4}, {1, 0x77}, {2, 0x88}}, 0, 0},  // bytes 0..2 are not summed
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t frame[64] = {};
        for (auto [i, v] : c.bytes) frame[i] = v;
        StoreChecksum(frame);
        EXPECT_EQ(frame[1], c.low);
        EXPECT_EQ(frame[2], c.high);
    }
    uint8_t full[64];
    std::fill(full, full + 64, 0xFF);
    StoreChecksum(full);
    EXPECT_EQ(full[1] | full[2] << 8, 61 * 255);
}

// Guards the data-size limit of the key tables.
TEST(DeviceChannelFrame, DataSizeLimit) {
    DeviceChannel channel(std::make_shared<emu::VirtualHidBus>());
    EXPECT_EQ(channel.DataSize(), 512);
    EXPECT_EQ(channel.SetDataSize(126), 1);
    EXPECT_EQ(channel.SetDataSize(513), 0);
    EXPECT_EQ(channel.DataSize(), 126);
    EXPECT_EQ(channel.SetDataSize(512), 1);
    EXPECT_EQ(channel.DataSize(), 512);
}

// Guards the wire form of an exchange: always one 64-byte report, short requests padded
// with zeros, long ones cut.
TEST_F(ChannelTest, RequestsArePaddedOrCutTo64Bytes) {
    Bytes shortRequest = {4, 0, 0, 3, 33};
    Bytes longRequest = Pattern(80, 1);
    longRequest[0] = 4;
    uint8_t reply[64];
    uint32_t n = 0;
    ASSERT_EQ(channel.Exchange(shortRequest.data(), shortRequest.size(), reply, 64, &n), 1);
    EXPECT_EQ(n, 64u);
    ASSERT_EQ(channel.Exchange(longRequest.data(), longRequest.size(), reply, 64, &n), 1);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    emu::Frame padded{};
    std::copy(shortRequest.begin(), shortRequest.end(), padded.begin());
    EXPECT_EQ(frames[0], padded);
    EXPECT_TRUE(std::equal(frames[1].begin(), frames[1].end(), longRequest.begin()));
}

// Guards the retry rule: a device that never answers gets the request four times, each
// after a full reply time-out, and the result is 0 with nothing transferred.
TEST_F(ChannelTest, SilentDeviceGetsFourAttempts) {
    Fault("ms:silent");
    uint8_t info[33];
    std::fill(info, info + 33, 0xAB);
    EXPECT_EQ(channel.ReadDeviceInfo(info), 0);
    const auto log = mouse.Log();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].frame, log[0].frame);
        EXPECT_GE(log[i].at - log[i - 1].at, std::chrono::milliseconds(kReadTimeoutMs));
    }
    EXPECT_TRUE(std::all_of(info, info + 33, [](uint8_t b) { return b == 0xAB; }));
}

// Guards the retry path: dropped replies are made up for by sending the request again.
TEST_F(ChannelTest, DroppedRepliesAreRetried) {
    Fault("ms:drop:2");
    uint8_t info[33] = {};
    EXPECT_EQ(channel.ReadDeviceInfo(info), 1);
    EXPECT_EQ(Frames().size(), 3u);
    EXPECT_EQ(info[12], 79);                   // highest sensitivity step
    EXPECT_EQ(info[13] | info[14] << 8, 100);  // sensitivity base
    EXPECT_EQ(info[6], 32);                    // macro capacity in 128-byte units
}

// Guards each status mapping on a fresh device, so per-command frame counts start at 1.
TEST(DeviceChannelStatus, StatusBytesMapToResults) {
    // clang-format off
    const struct {
        const char* fault;
        int expected;
    } cases[] = {
        {"ms:status:ff:3:1", -102},
        {"ms:status:fe:3:1", -103},
        {"ms:status:00:3:1", 1},   // any other status is success
        {"ms:status:80:3:1", 1},
        {"ms:status:fe:2:1", 1},   // a fault on another command does not touch this one
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        auto bus = std::make_shared<emu::VirtualHidBus>();
        emu::EmulatedDevice mouse(bus, Model(0x260D, 0x1003));
        mouse.Plug();
        emu::FaultSpec fault;
        ASSERT_TRUE(emu::ParseFault(c.fault, fault));
        mouse.AddFault(fault);
        DeviceChannel channel(bus);
        ConfigureChannel(channel, DeviceKind::Mouse);
        ASSERT_EQ(FindCommandInterface(channel, {}), 1);
        channel.SetConnected(true);
        uint8_t info[33];
        std::fill(info, info + 33, 0xCD);
        EXPECT_EQ(channel.ReadDeviceInfo(info), c.expected);
        const bool untouched = std::all_of(info, info + 33, [](uint8_t b) { return b == 0xCD; });
        EXPECT_EQ(untouched, c.expected != 1);
    }
}

// Guards the chunking: offsets and lengths per frame, base offsets per slot, and the
// data landing where the device keeps it. Slot 2 is the worked example, slot 4 the last.
TEST_F(ChannelTest, KeyTableChunksPerSlot) {
    const struct {
        int slot;
        std::vector<std::pair<uint8_t, uint16_t>> frames;  // (byte 4, offset)
    } cases[] = {
        {0, {{56, 0}, {56, 56}, {14, 112}}},
        {2, {{56, 252}, {56, 308}, {14, 364}}},
        {4, {{56, 504}, {56, 560}, {14, 616}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        mouse.ClearLog();
        const Bytes table = Pattern(126, static_cast<uint8_t>(c.slot));
        ASSERT_EQ(channel.WriteKeyTable(table.data(), c.slot), 1);
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][3], kCmdWriteKeyTable);
            EXPECT_EQ(frames[i][4], c.frames[i].first);
            EXPECT_EQ(frames[i][5] | frames[i][6] << 8, c.frames[i].second);
        }
        Bytes back(126, 0);
        ASSERT_EQ(channel.ReadKeyTable(back.data(), c.slot), 1);
        EXPECT_EQ(back, table);
        const auto memory = mouse.Memory();
        EXPECT_TRUE(std::equal(table.begin(), table.end(), memory.keyArea.begin() + c.slot * 126));
    }
}

// Guards the chunk boundaries and the request that is not cleared between chunks: the
// last, shorter chunk still carries the previous chunk's bytes after its data.
TEST_F(ChannelTest, ChunkBoundaries) {
    for (size_t total : {size_t{112}, size_t{113}}) {
        SCOPED_TRACE(total);
        mouse.ClearLog();
        const Bytes image = Pattern(total, 3);
        ASSERT_EQ(channel.WriteMacroImage(image.data(), image.size()), 1);
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), total == 112 ? 2u : 3u);
        EXPECT_EQ(frames[1][4], 56);
        EXPECT_EQ(frames[1][5], 56);
        if (total == 113) {
            const auto& last = frames[2];
            EXPECT_EQ(last[4], 1);
            EXPECT_EQ(last[5], 112);
            EXPECT_EQ(last[8], image[112]);
            EXPECT_TRUE(std::equal(last.begin() + 9, last.end(), frames[1].begin() + 9));
            unsigned sum = 0;
            for (size_t i = 3; i < 64; ++i) sum += last[i];
            EXPECT_EQ(last[1] | last[2] << 8, sum);
        }
        const auto memory = mouse.Memory();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.macroArea.begin()));
    }
}

// Guards the slot check: outside 0..4 nothing goes out and the result is -201.
TEST_F(ChannelTest, SlotOutOfRangeSendsNothing) {
    Bytes table(126, 1);
    for (int slot : {5, -1, 200}) {
        EXPECT_EQ(channel.ReadKeyTable(table.data(), slot), kResultBadSlot);
        EXPECT_EQ(channel.WriteKeyTable(table.data(), slot), kResultBadSlot);
    }
    EXPECT_TRUE(Frames().empty());
}

// Guards the empty transfers and the disconnected channel: nothing sent, destinations kept.
TEST_F(ChannelTest, NothingToSendOrNobodyThere) {
    ASSERT_EQ(channel.SetDataSize(0), 1);
    Bytes table(126, 0x5A);
    EXPECT_EQ(channel.ReadDefaultKeyTable(table.data()), 1);
    EXPECT_EQ(channel.WriteMacroImage(table.data(), 0), 1);
    EXPECT_TRUE(Frames().empty());

    channel.SetConnected(false);
    uint8_t info[33];
    std::fill(info, info + 33, 0x11);
    EXPECT_EQ(channel.ReadDeviceInfo(info), 0);
    EXPECT_EQ(channel.BeginTransfer(), 0);
    EXPECT_TRUE(std::all_of(info, info + 33, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(Frames().empty());
}

// Guards a failure in the middle of chunked transfers: the first chunk of a write stays
// written; a read keeps the chunks that arrived and leaves the rest alone.
TEST_F(ChannelTest, FailureOnSecondChunk) {
    Fault("ms:status:fe:9:2");
    Fault("ms:status:ff:8:2");
    const Bytes before = mouse.Memory().keyArea;
    const Bytes table = Pattern(126, 9);
    EXPECT_EQ(channel.WriteKeyTable(table.data(), 0), kResultStatusFE);
    EXPECT_EQ(Frames().size(), 2u);
    const Bytes after = mouse.Memory().keyArea;
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 56, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 56, before.begin() + 126, after.begin() + 56));

    Bytes read(126, 0xEE);
    EXPECT_EQ(channel.ReadKeyTable(read.data(), 0), kResultStatusFF);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 56, after.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 56, read.end(), [](uint8_t b) { return b == 0xEE; }));
}

// Guards the settings addressing of a one-byte write (slot 1's report rate).
TEST_F(ChannelTest, OneByteSettingsWrite) {
    const uint8_t rate = 1;
    ASSERT_EQ(channel.WriteSettings(&rate, 1, 78), 1);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], kCmdWriteSettings);
    EXPECT_EQ(frames[0][4], 1);
    EXPECT_EQ(frames[0][5], 78);
    EXPECT_EQ(frames[0][6], 0);
    EXPECT_EQ(frames[0][8], 1);
    EXPECT_EQ(mouse.Memory().slots[1][14], 1);

    uint8_t back[56] = {};
    ASSERT_EQ(channel.ReadSettings(back, 56, 64), 1);
    EXPECT_EQ(back[14], 1);
    EXPECT_EQ(back[0], 1);  // the record's own slot number
}

// Guards the end of a group: sent after its pause, and a refusal reported, not undone.
TEST_F(ChannelTest, BracketsAndEndRefused) {
    Fault("ms:status:fe:2:1");
    EXPECT_EQ(channel.BeginTransfer(), 1);
    const uint8_t rate = 3;
    EXPECT_EQ(channel.WriteSettings(&rate, 1, 14), 1);
    EXPECT_EQ(channel.EndTransfer(), kResultStatusFE);
    EXPECT_EQ(mouse.Memory().slots[0][14], 3);
    const auto log = mouse.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].frame[3], kCmdEndTransfer);
    EXPECT_GE(log[2].at - log[1].at, std::chrono::milliseconds(10));
}

// Guards unplugging in the middle of a transfer: a failure result, no crash, and the
// next transfer works once the device is back and found again.
TEST_F(ChannelTest, UnplugMidTransferThenReplug) {
    Fault("ms:unplug:2");
    const Bytes image = Pattern(500, 5);
    const int result = channel.WriteMacroImage(image.data(), image.size());
    EXPECT_NE(result, 1);
    EXPECT_FALSE(mouse.Plugged());
    EXPECT_FALSE(channel.Interface().ProbePresence());
    EXPECT_NE(channel.WriteMacroImage(image.data(), image.size()), 1);

    mouse.ClearFaults();
    mouse.Plug();
    ASSERT_EQ(FindCommandInterface(channel, {}), 1);
    EXPECT_EQ(channel.WriteMacroImage(image.data(), image.size()), 1);
    const auto memory = mouse.Memory();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.macroArea.begin()));
}

// Guards the search: interfaces of foreign vendors are skipped by their path alone (even one
// whose attributes would match), other interfaces of our device are rejected, and the
// variants of a model are accepted.
TEST(DeviceSearch, FindsOnlyTheCommandInterface) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    emu::VirtualInterfaceSpec impostor;
    impostor.attributes = {0x260D, 0x1003, 1};
    impostor.descriptor = emu::VendorCommandDescriptor();
    impostor.path = "\\\\?\\hid#vid_1234&pid_1003#impostor";
    auto foreign = bus->Plug(impostor);
    impostor.path = "\\\\?\\hid#no-ids-here";
    auto anonymous = bus->Plug(impostor);
    emu::EmulatedDevice keyboard(bus, Model(0x0C45, 0x0800));
    emu::EmulatedDevice mouse(bus, Model(0x260D, 0x1003));
    emu::EmulatedDevice pad(bus, Model(0x0C45, 0x5004));
    keyboard.Plug();
    mouse.Plug();
    pad.Plug();

    const struct {
        DeviceKind kind;
        emu::EmulatedDevice* device;
    } cases[] = {{DeviceKind::Keyboard, &keyboard}, {DeviceKind::Mouse, &mouse}, {DeviceKind::Mousepad, &pad}};
    for (const auto& c : cases) {
        DeviceChannel channel(bus);
        ConfigureChannel(channel, c.kind);
        ASSERT_EQ(FindCommandInterface(channel, AlsoAcceptedProducts(c.kind)), 1);
        EXPECT_EQ(std::string(channel.Interface().Path()), c.device->Interfaces().command->Path());
        EXPECT_EQ(c.device->Interfaces().command->OpenConnections(), 1u);
        if (c.device->Interfaces().consumer) {
            EXPECT_EQ(c.device->Interfaces().consumer->OpenConnections(), 0u);
        }
    }
    EXPECT_EQ(foreign->OpenConnections(), 0u);
    EXPECT_EQ(anonymous->OpenConnections(), 0u);

    // Without the variants the 0x0800 keyboard is not taken.
    DeviceChannel strict(bus);
    ConfigureChannel(strict, DeviceKind::Keyboard);
    EXPECT_EQ(FindCommandInterface(strict, {}), 0);
    EXPECT_FALSE(strict.Interface().IsOpen());

    bus->SetEnumerationFails(true);
    EXPECT_EQ(FindCommandInterface(strict, {}), -1);
}

// Guards the wire trace format the tools and the program share.
TEST_F(ChannelTest, WireTraceLines) {
    const testing::TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("trace.txt");
    {
        auto trace = WireTrace::Open(path);
        ASSERT_TRUE(trace);
        channel.SetTrace(trace, "ms");
        uint8_t info[33];
        ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
        Fault("ms:drop:1");
        ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
        channel.SetTrace(nullptr, "");
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::regex report(R"(^\d+\.\d{3} ms [<>]( [0-9a-f]{2}){64}$)");
    const std::regex failure(R"(^\d+\.\d{3} ms ! read timeout$)");
    // Sent, received; then sent, no reply, sent again, received.
    ASSERT_EQ(lines.size(), 6u);
    const char* directions = "><>!><";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        if (directions[i] == '!') {
            EXPECT_TRUE(std::regex_match(lines[i], failure));
        } else {
            EXPECT_TRUE(std::regex_match(lines[i], report));
            EXPECT_NE(lines[i].find(std::string(" ms ") + directions[i] + " 04 "), std::string::npos);
        }
    }
}

// Guards late replies: a reply that comes after its read time-out stays queued, and was taken
// as the reply to the next chunk's request (another chunk's bytes with result 1). At each
// delay the chunked read must give the right bytes, and the late replies must be read and
// dropped before a different request goes out, each traced as "! stale". The four delays run
// side by side on buses of their own, so the test takes about as long as the slowest (4 s).
TEST(DeviceChannelLateReplies, ChunkedReadNeverTakesAnotherChunksBytes) {
    const uint32_t delays[] = {350, 500, 700, 1000};
    constexpr size_t kTable = 112;  // two chunks
    constexpr int kSlot = 1;
    struct Outcome {
        int result = -999;
        Bytes got, expected;
        std::vector<std::string> stale;
    };
    std::vector<Outcome> outcomes(std::size(delays));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < std::size(delays); ++i) {
        runs.emplace_back([&, i] {
            Outcome& out = outcomes[i];
            auto bus = std::make_shared<emu::VirtualHidBus>();
            emu::EmulatedDevice mouse(bus, Model(0x260D, 0x1003));
            emu::DeviceMemory memory = mouse.Memory();
            const Bytes pattern = Pattern(memory.keyArea.size(), 3);
            std::copy(pattern.begin(), pattern.end(), memory.keyArea.begin());
            mouse.SetMemory(memory);
            mouse.Plug();
            out.expected.assign(pattern.begin() + kSlot * kKeyTableSlotStride,
                                pattern.begin() + kSlot * kKeyTableSlotStride + kTable);

            DeviceChannel channel(bus);
            ConfigureChannel(channel, DeviceKind::Mouse);
            if (FindCommandInterface(channel, {}) != 1) return;
            channel.SetConnected(true);
            channel.SetDataSize(kTable);
            const testing::TempFolder folder;
            if (!folder.Valid()) return;
            const std::string path = folder.File("trace.txt");
            channel.SetTrace(WireTrace::Open(path), "ms");
            emu::FaultSpec delay;
            if (!emu::ParseFault("ms:delay:" + std::to_string(delays[i]), delay)) return;
            mouse.AddFault(delay);

            out.got.assign(kTable, 0xEE);
            out.result = channel.ReadKeyTable(out.got.data(), kSlot);
            channel.SetTrace(nullptr, "");
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);)
                if (line.find(" ! stale") != std::string::npos) out.stale.push_back(line);
        });
    }
    for (auto& run : runs) run.join();

    const std::regex staleLine(R"(^\d+\.\d{3} ms ! stale( [0-9a-f]{2}){64}$)");
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE("delay " + std::to_string(delays[i]) + " ms");
        const Outcome& out = outcomes[i];
        EXPECT_EQ(out.result, 1);
        if (out.result == 1) {
            EXPECT_EQ(out.got, out.expected);
        }
        ASSERT_FALSE(out.stale.empty());
        for (const std::string& line : out.stale) EXPECT_TRUE(std::regex_match(line, staleLine)) << line;
    }
}

}  // namespace
}  // namespace tavrix
