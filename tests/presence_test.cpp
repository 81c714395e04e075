// The presence monitors and notification listeners against the emulated devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "device/device_search.h"
#include "device/presence_monitor.h"
#include "emulator/emulated_device.h"
#include "platform/worker.h"
#include "settings/device_data.h"
#include "tests/support/wait_for.h"

namespace tavrix {
namespace {

// Records what a monitor asked for, with the connected flag as it was at that moment.
class RecordingEffects : public PresenceEffects {
public:
    explicit RecordingEffects(const ChannelSet& channels) : m_channels(channels) {}
    struct Call {
        std::string what;
        DeviceKind kind;
        uint16_t product;
        bool connected;
    };
    void KeyboardFound(uint16_t productId) override { Add("found", DeviceKind::Keyboard, productId); }
    void Arrived(DeviceKind kind) override { Add("arrived", kind, 0); }
    void Departed(DeviceKind kind) override { Add("departed", kind, 0); }
    void StillThere(DeviceKind, bool) override {}
    void FirstSearchDone(DeviceKind, bool) override { firstSearchDone = true; }
    std::vector<Call> Calls() {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    bool Has(const std::string& what, DeviceKind kind) {
        for (const auto& c : Calls())
            if (c.what == what && c.kind == kind) return true;
        return false;
    }

private:
    void Add(const char* what, DeviceKind kind, uint16_t product) {
        std::lock_guard lock(m_lock);
        m_calls.push_back({what, kind, product, m_channels[static_cast<size_t>(kind)]->IsConnected()});
    }

public:
    std::atomic<bool> firstSearchDone{false};

private:
    ChannelSet m_channels;
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

using testing::WaitFor;

struct Desk {
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    DeviceChannel keyboard{bus}, mouse{bus}, pad{bus};
    ChannelSet channels{&keyboard, &mouse, &pad};
    Desk() {
        ConfigureChannel(keyboard, DeviceKind::Keyboard);
        ConfigureChannel(mouse, DeviceKind::Mouse);
        ConfigureChannel(pad, DeviceKind::Mousepad);
    }
};

// Guards the device table against the emulator and the search, row by row: every model
// puts its command interface (and its consumer interface exactly when the table says so) on
// the bus, and the search of its kind finds it with its own product id.
TEST(DeviceTable, EveryModelIsFoundByTheSearchOfItsKind) {
    for (const DeviceModel& model : kDeviceModels) {
        SCOPED_TRACE(model.name);
        auto bus = std::make_shared<emu::VirtualHidBus>();
        emu::EmulatedDevice device(bus, model);
        device.Plug();
        const auto interfaces = device.Interfaces();
        ASSERT_NE(interfaces.command, nullptr);
        EXPECT_EQ(interfaces.consumer != nullptr, model.hasConsumerInterface);
        DeviceChannel channel(bus);
        ConfigureChannel(channel, model.kind);
        ASSERT_EQ(FindCommandInterface(channel, AlsoAcceptedProducts(model.kind)), 1);
        EXPECT_EQ(channel.Interface().Attributes().VendorID, model.vendorId);
        EXPECT_EQ(channel.Interface().Attributes().ProductID, model.productId);
        EXPECT_EQ(channel.Interface().Capabilities().UsagePage, kCommandUsagePage);
        EXPECT_EQ(channel.Interface().Capabilities().Usage, kCommandUsage);
        EXPECT_EQ(channel.Interface().Capabilities().OutputReportByteLength, kFrameSize);
        // A device of another kind is never taken for this one.
        for (DeviceKind other : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
            if (other == model.kind) continue;
            DeviceChannel foreign(bus);
            ConfigureChannel(foreign, other);
            EXPECT_EQ(FindCommandInterface(foreign, AlsoAcceptedProducts(other)), 0) << DevicePrefix(other);
        }
    }
}

// Guards the keyboard variants: each model is accepted and reported with its product id,
// before it is marked connected (its tab comes first).
TEST(PresenceMonitor, KeyboardVariantsAreAcceptedWithTheirIds) {
    for (uint16_t product : {uint16_t{0x6556}, uint16_t{0x0800}, uint16_t{0x7200}}) {
        SCOPED_TRACE(product);
        Desk desk;
        emu::EmulatedDevice keyboard(desk.bus, *FindDeviceModel(0x0C45, product));
        keyboard.Plug();
        RecordingEffects effects(desk.channels);
        WorkerThread worker;
        worker.Start("kb",
                     [&](Event& stop) { RunPresenceMonitor(DeviceKind::Keyboard, desk.channels, effects, stop, 20); });
        ASSERT_TRUE(WaitFor([&] { return effects.Has("arrived", DeviceKind::Keyboard); }, 5000));
        worker.RequestStop();
        ASSERT_TRUE(worker.WaitFinished(5000));
        const auto calls = effects.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].what, "found");
        EXPECT_EQ(calls[0].product, product);
        EXPECT_FALSE(calls[0].connected);
        EXPECT_EQ(calls[1].what, "arrived");
        EXPECT_TRUE(calls[1].connected);
    }
}

// Guards the keyboard kind: 0x0800 gives 0, 0x6556 gives 1, 0x7200 leaves it as it was.
TEST(PresenceMonitor, KeyboardKindFollowsTheModel) {
    ResetDeviceData();
    const struct {
        uint16_t product;
        int before, after;
    } cases[] = {{0x0800, 1, 0}, {0x6556, 0, 1}, {0x7200, 0, 0}, {0x7200, 1, 1}};
    for (const auto& c : cases) {
        Keyboard().keyboardKind = c.before;
        UpdateKeyboardKind(c.product);
        EXPECT_EQ(Keyboard().keyboardKind.load(), c.after) << std::hex << c.product;
    }
    ResetDeviceData();
}

// The second mouse model as the emulator plays it, whichever variant the host is.
const DeviceModel& SecondMouseModel() {
    for (const KnownDeviceModel& known : kKnownDeviceModels)
        if (known.model.kind == DeviceKind::Mouse && known.model.productId == 0x1099) return known.model;
    return kKnownDeviceModels[0].model;
}

// Guards the second mouse model (0x260D:0x1099) by variant: the reduced variant's table, search
// and mouse presence monitor take it for the mouse channel; the full variant's refuse it and
// the channel stays without a mouse after the first search.
TEST(PresenceMonitor, SecondMouseModelOnlyInTheReducedVariant) {
    const DeviceModel& model = SecondMouseModel();
    ASSERT_EQ(model.productId, 0x1099);
    EXPECT_EQ(FindDeviceModel(0x260D, 0x1099) != nullptr, kReducedVariant);
    const std::vector<uint16_t> accepted = AlsoAcceptedProducts(DeviceKind::Mouse);
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(), 0x1099), kReducedVariant ? 1 : 0);
    Desk desk;
    emu::EmulatedDevice mouse(desk.bus, model);
    mouse.Plug();
    DeviceChannel probe(desk.bus);
    ConfigureChannel(probe, DeviceKind::Mouse);
    EXPECT_EQ(FindCommandInterface(probe, accepted), kReducedVariant ? 1 : 0);
    RecordingEffects effects(desk.channels);
    WorkerThread worker;
    worker.Start("ms", [&](Event& stop) { RunPresenceMonitor(DeviceKind::Mouse, desk.channels, effects, stop, 20); });
    ASSERT_TRUE(WaitFor([&] { return effects.firstSearchDone.load(); }, 5000));
    EXPECT_EQ(desk.mouse.IsConnected(), kReducedVariant);
    EXPECT_EQ(effects.Has("arrived", DeviceKind::Mouse), kReducedVariant);
    if (kReducedVariant) {
        EXPECT_EQ(desk.mouse.Interface().Attributes().ProductID, 0x1099);
    }
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitFinished(5000));
}

// Guards the mouse listener by variant: the reduced variant listens to the second mouse model;
// the full variant passes it by for the first model plugged after it.
TEST(NotificationListener, SecondMouseModelOnlyInTheReducedVariant) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice second(bus, SecondMouseModel());
    second.Plug();
    std::optional<emu::EmulatedDevice> first;
    if (!kReducedVariant) {
        first.emplace(bus, *FindDeviceModel(0x260D, 0x1003));
        first->Plug();
    }
    WorkerThread worker;
    worker.Start("listener", [&](Event& stop) {
        RunNotificationListener(
            DeviceKind::Mouse, bus, stop, [](uint16_t) {}, 20);
    });
    emu::EmulatedDevice& heard = first ? *first : second;
    ASSERT_TRUE(WaitFor([&] { return heard.Interfaces().consumer->OpenConnections() == 1; }, 5000));
    EXPECT_EQ(second.Interfaces().consumer->OpenConnections(), kReducedVariant ? 1 : 0);
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitFinished(3000));
}

// Guards departure: a pulled mouse is noticed by its probe, connected and the preview flag
// are cleared, and it is found again when it comes back.
TEST(PresenceMonitor, DepartureAndReturn) {
    Desk desk;
    emu::EmulatedDevice mouse(desk.bus, *FindDeviceModel(0x260D, 0x1003));
    mouse.Plug();
    RecordingEffects effects(desk.channels);
    WorkerThread worker;
    worker.Start("ms", [&](Event& stop) { RunPresenceMonitor(DeviceKind::Mouse, desk.channels, effects, stop, 20); });
    ASSERT_TRUE(WaitFor([&] { return desk.mouse.IsConnected(); }, 5000));
    desk.mouse.SetPreviewPaused(true);
    mouse.Unplug();
    ASSERT_TRUE(WaitFor([&] { return effects.Has("departed", DeviceKind::Mouse); }, 5000));
    EXPECT_FALSE(desk.mouse.IsConnected());
    EXPECT_FALSE(desk.mouse.PreviewPaused());
    mouse.Plug();
    ASSERT_TRUE(WaitFor([&] { return desk.mouse.IsConnected(); }, 5000));
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitFinished(5000));
}

// Guards the listener: a settings-changed press is handed over once, the release after it
// is not, and a stop ends a listening thread.
// Guards the listeners over every model with a consumer interface (every keyboard, not only
// the first one): a change on the device is handed over once, and the stop event ends it.
TEST(NotificationListener, EveryModelsNotificationsHandedOverOnce) {
    for (const DeviceModel& model : kDeviceModels) {
        if (!model.hasConsumerInterface) continue;
        SCOPED_TRACE(model.name);
        auto bus = std::make_shared<emu::VirtualHidBus>();
        emu::EmulatedDevice device(bus, model);
        device.Plug();
        std::mutex lock;
        std::vector<uint16_t> usages;
        WorkerThread worker;
        worker.Start("listener", [&](Event& stop) {
            RunNotificationListener(
                model.kind, bus, stop,
                [&](uint16_t usage) {
                    std::lock_guard guard(lock);
                    usages.push_back(usage);
                },
                20);
        });
        // The listener holds the consumer interface open once it listens.
        ASSERT_TRUE(WaitFor([&] { return device.Interfaces().consumer->OpenConnections() == 1; }, 5000));
        ASSERT_TRUE(device.Action("dpi"));
        ASSERT_TRUE(WaitFor(
            [&] {
                std::lock_guard guard(lock);
                return !usages.empty();
            },
            5000));
        ASSERT_TRUE(device.Action("key"));
        ASSERT_TRUE(WaitFor(
            [&] {
                std::lock_guard guard(lock);
                return usages.size() >= 2;
            },
            5000));
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(usages, (std::vector<uint16_t>{0x402, 0x403}));
        }
        worker.RequestStop();
        EXPECT_TRUE(worker.WaitFinished(3000));  // a read waits at most 500 ms before it looks
    }
}

// Guards the emulator's change reports, which the monitors wait on: every plug and unplug
// sets each watcher's event, and a watcher that left is not set.
TEST(PresenceMonitor, BusReportsPlugsAndUnplugsToItsWatchers) {
    auto bus = std::make_shared<emu::VirtualHidBus>();
    Event first(Event::ResetMode::Auto), second(Event::ResetMode::Auto);
    ASSERT_TRUE(bus->WatchChanges(&first));
    ASSERT_TRUE(bus->WatchChanges(&second));
    emu::EmulatedDevice mouse(bus, *FindDeviceModel(0x260D, 0x1003));
    mouse.Plug();
    EXPECT_TRUE(first.Wait(0));
    EXPECT_TRUE(second.Wait(0));
    bus->UnwatchChanges(&second);
    mouse.Unplug();
    EXPECT_TRUE(first.Wait(0));
    EXPECT_FALSE(second.Wait(0));
    bus->UnwatchChanges(&first);
}

// A bus whose interfaces fail every read at once, as an interface in error does.
class FailingReadsBus : public HidBackend {
public:
    explicit FailingReadsBus(std::shared_ptr<HidBackend> bus) : m_bus(std::move(bus)) {}
    bool Enumerate(std::vector<std::string>& paths) override { return m_bus->Enumerate(paths); }
    bool Probe(const std::string& path) override { return m_bus->Probe(path); }
    std::shared_ptr<HidConnection> Open(const std::string& path, const HidOpenOptions& options) override {
        auto inner = m_bus->Open(path, options);
        return inner ? std::make_shared<Connection>(std::move(inner), *this) : nullptr;
    }
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> reads;

private:
    class Connection : public HidConnection {
    public:
        Connection(std::shared_ptr<HidConnection> inner, FailingReadsBus& bus)
            : m_inner(std::move(inner)), m_bus(bus) {}
        const HidAttributes& Attributes() const override { return m_inner->Attributes(); }
        const std::vector<uint8_t>& ReportDescriptor() const override { return m_inner->ReportDescriptor(); }
        size_t CollectionIndex() const override { return m_inner->CollectionIndex(); }
        bool Read(uint8_t*, size_t, size_t* transferred, uint32_t) override {
            std::lock_guard guard(m_bus.lock);
            m_bus.reads.push_back(std::chrono::steady_clock::now());
            if (transferred) *transferred = 0;
            return false;
        }
        bool Write(const uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) override {
            return m_inner->Write(buffer, length, transferred, timeoutMs);
        }
        void Abort() override { m_inner->Abort(); }

    private:
        std::shared_ptr<HidConnection> m_inner;
        FailingReadsBus& m_bus;
    };
    std::shared_ptr<HidBackend> m_bus;
};

// Guards the listener against an interface whose reads fail at once: it pauses between them
// instead of reading in a tight loop (thousands of reads a second), and still stops.
TEST(NotificationListener, ReadsThatFailAtOnceArePaced) {
    auto virtualBus = std::make_shared<emu::VirtualHidBus>();
    emu::EmulatedDevice mouse(virtualBus, *FindDeviceModel(0x260D, 0x1003));
    mouse.Plug();
    auto bus = std::make_shared<FailingReadsBus>(virtualBus);
    WorkerThread worker;
    worker.Start("listener", [&](Event& stop) {
        RunNotificationListener(
            DeviceKind::Mouse, bus, stop, [](uint16_t) {}, 1);
    });
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard guard(bus->lock);
            return bus->reads.size() >= 4;
        },
        5000));
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitFinished(3000));
    std::lock_guard guard(bus->lock);
    // Three pauses of 100 ms at least between the first read and the fourth.
    EXPECT_GE(bus->reads[3] - bus->reads[0], std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace tavrix
