// The virtual HID bus.
#include "emulator/virtual_hid_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/clock.h"

namespace tavrix::emu {

using Clock = SteadyClock;

// The host side's queue of one open connection.
struct VirtualEndpoint::Link {
    // A report becomes readable only once its due time has come, which is how delayed replies are
    // modelled. The queue is kept sorted by that time.
    struct Pending {
        Clock::time_point due;
        std::vector<uint8_t> report;
    };
    std::mutex lock;
    std::condition_variable cv;
    std::deque<Pending> queue;
    // Set when the host side closes or aborts the connection, whereas unplugged is set from the
    // device side. Neither is ever cleared, so a link that has ended stays ended.
    bool aborted = false;
    bool unplugged = false;
};

namespace {}  // namespace

class VirtualConnection final : public HidConnection {
public:
    VirtualConnection(std::shared_ptr<VirtualEndpoint> endpoint, std::shared_ptr<VirtualEndpoint::Link> link,
                      const HidOpenOptions& options)
        : m_endpoint(std::move(endpoint)), m_link(std::move(link)), m_options(options) {}

    // Marks the link so that a SendInput already holding it skips it. The endpoint itself keeps
    // only weak references, so the link goes away once its last holder lets go.
    ~VirtualConnection() override { Abort(); }

    // The reference stays valid after an unplug because the connection shares ownership of the
    // endpoint.
    const HidAttributes& Attributes() const override { return m_endpoint->m_spec.attributes; }
    const std::vector<uint8_t>& ReportDescriptor() const override { return m_endpoint->m_spec.descriptor; }
    size_t CollectionIndex() const override { return 0; }

    bool Read(uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) override {
        if (transferred) *transferred = 0;
        if (!m_options.readAccess || !buffer || length == 0) return false;
        const auto deadline = DeadlineIn(timeoutMs);
        std::unique_lock lock(m_link->lock);
        for (;;) {
            if (m_link->aborted || m_link->unplugged) return false;
            const auto now = Clock::now();
            // This test comes before the deadline test, so a report that is already due is
            // returned even when the time has run out.
            if (!m_link->queue.empty() && m_link->queue.front().due <= now) {
                auto& report = m_link->queue.front().report;
                // A report longer than the buffer is cut to fit, and the rest is lost because the
                // whole report is popped.
                const size_t n = std::min(length, report.size());
                std::memcpy(buffer, report.data(), n);
                m_link->queue.pop_front();
                if (transferred) *transferred = n;
                return true;
            }
            if (now >= deadline) return false;
            auto wakeAt = deadline;
            // Sleeps until the deadline or until the front report falls due, whichever is sooner.
            // With 100 ms left and a report due in 30 ms it wakes after 30 ms; the loop then
            // checks everything afresh, which also covers spurious wakeups.
            if (!m_link->queue.empty()) wakeAt = std::min(wakeAt, m_link->queue.front().due);
            m_link->cv.wait_until(lock, wakeAt);
        }
    }

    // The device's handler runs on the calling thread, so the call lasts as long as the handler
    // does; the timeout is not used.
    bool Write(const uint8_t* buffer, size_t length, size_t* transferred, uint32_t) override {
        if (transferred) *transferred = 0;
        if (!m_options.writeAccess || !buffer || length == 0) return false;
        {
            // The link lock is released before Deliver because the handler may answer at once
            // through SendInput, which takes this same lock.
            std::lock_guard lock(m_link->lock);
            if (m_link->aborted || m_link->unplugged) return false;
        }
        if (!m_endpoint->Deliver(buffer, length)) return false;
        if (transferred) *transferred = length;
        return true;
    }

    void Abort() override {
        {
            std::lock_guard lock(m_link->lock);
            m_link->aborted = true;
        }
        m_link->cv.notify_all();
    }

private:
    std::shared_ptr<VirtualEndpoint> m_endpoint;
    std::shared_ptr<VirtualEndpoint::Link> m_link;
    HidOpenOptions m_options;
};

VirtualEndpoint::VirtualEndpoint(VirtualInterfaceSpec spec, std::string path)
    : m_spec(std::move(spec)), m_path(std::move(path)) {}

bool VirtualEndpoint::Plugged() const {
    std::lock_guard lock(m_lock);
    return m_plugged;
}

void VirtualEndpoint::SetOutputHandler(OutputHandler handler) {
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

// Queues a copy of the report for each open connection. The links are collected under the endpoint
// lock and filled after it is released, and references to closed connections are dropped on the
// way.
void VirtualEndpoint::SendInput(std::vector<uint8_t> report, std::chrono::milliseconds delay) {
    std::vector<std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(m_lock);
        if (!m_plugged) return;
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (auto link = it->lock()) {
                links.push_back(std::move(link));
                ++it;
            } else {
                it = m_links.erase(it);
            }
        }
    }
    // Taken once, so that every connection gets the report with the same due time.
    const auto due = Clock::now() + delay;
    for (auto& link : links) {
        {
            std::lock_guard lock(link->lock);
            if (link->aborted) continue;
            // Keep the queue in delivery order even when delays differ.
            auto pos = std::find_if(link->queue.begin(), link->queue.end(),
                                    [&](const Link::Pending& p) { return p.due > due; });
            // With reports due at 10 and 30, one due at 20 goes between them. One with an equal
            // due time goes behind those already there, so sending order is kept.
            link->queue.insert(pos, Link::Pending{due, report});
        }
        // Waiting readers must wake even for a delayed report, as it may be due sooner than the
        // time they sleep until.
        link->cv.notify_all();
    }
}

size_t VirtualEndpoint::OpenConnections() const {
    std::lock_guard lock(m_lock);
    size_t n = 0;
    for (const auto& weak : m_links) {
        auto link = weak.lock();
        if (!link) continue;
        // Here the link lock is taken while the endpoint lock is held. Code that holds a link lock
        // must therefore not take the endpoint lock, or the two could deadlock.
        std::lock_guard linkLock(link->lock);
        if (!link->aborted) ++n;
    }
    return n;
}

bool VirtualEndpoint::Deliver(const uint8_t* report, size_t length) {
    OutputHandler handler;
    {
        std::lock_guard lock(m_lock);
        if (!m_plugged) return false;
        // The handler is copied and called without the lock, so it may itself send input or unplug
        // the endpoint, both of which need that lock. It can thus still be running after
        // SetOutputHandler has replaced it.
        handler = m_handler;
    }
    // Without a handler the report is swallowed and the write counts as successful.
    return handler ? handler(report, length) : true;
}

void VirtualEndpoint::MarkUnplugged() {
    std::vector<std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(m_lock);
        // Cleared under the same lock that Open holds while adding a link, so each link is either
        // collected here or refused there.
        m_plugged = false;
        for (auto& weak : m_links)
            if (auto link = weak.lock()) links.push_back(std::move(link));
        m_links.clear();
    }
    for (auto& link : links) {
        {
            std::lock_guard lock(link->lock);
            link->unplugged = true;
            // Replies still waiting are discarded, and the notification makes blocked reads return
            // false at once.
            link->queue.clear();
        }
        link->cv.notify_all();
    }
}

std::shared_ptr<VirtualEndpoint> VirtualHidBus::Plug(VirtualInterfaceSpec spec) {
    std::unique_lock lock(m_lock);
    std::string path = spec.path;
    if (path.empty()) {
        char buffer[160];
        // The instance number advances under the bus lock, so plugging the same interface again
        // yields a new path. Vendor 0x260d, product 0x1003 and interface 1 give
        // "vid_260d&pid_1003&mi_01".
        std::snprintf(buffer, sizeof buffer,
                      "\\\\?\\hid#vid_%04x&pid_%04x&mi_%02x#8&%06x&0&0000#"
                      "{4d1e55b2-f16f-11cf-88cb-001111000030}",
                      spec.attributes.VendorID, spec.attributes.ProductID, spec.interfaceNumber, ++m_instance);
        path = buffer;
    }
    auto endpoint = std::shared_ptr<VirtualEndpoint>(new VirtualEndpoint(std::move(spec), std::move(path)));
    m_endpoints.push_back(endpoint);
    // Released before the change is reported, so that whoever reacts to it can enumerate or open
    // without blocking on this lock.
    lock.unlock();
    ReportChange();
    return endpoint;
}

void VirtualHidBus::Unplug(const std::shared_ptr<VirtualEndpoint>& endpoint) {
    if (!endpoint) return;
    {
        std::lock_guard lock(m_lock);
        // Taken off the list first, so no new lookup finds the endpoint while its open connections
        // are being ended.
        m_endpoints.erase(std::remove(m_endpoints.begin(), m_endpoints.end(), endpoint), m_endpoints.end());
    }
    endpoint->MarkUnplugged();
    ReportChange();
}

void VirtualHidBus::UnplugAll() {
    std::vector<std::shared_ptr<VirtualEndpoint>> endpoints;
    {
        std::lock_guard lock(m_lock);
        // Swapping empties the bus in one step, and the whole removal is then reported as a single
        // change.
        endpoints.swap(m_endpoints);
    }
    for (auto& e : endpoints) e->MarkUnplugged();
    ReportChange();
}

void VirtualHidBus::SetEnumerationFails(bool fails) {
    std::lock_guard lock(m_lock);
    m_enumerationFails = fails;
}

bool VirtualHidBus::Enumerate(std::vector<std::string>& paths) {
    // Cleared before the failure check, so the caller never sees old paths after a failed
    // enumeration.
    paths.clear();
    std::lock_guard lock(m_lock);
    if (m_enumerationFails) return false;
    for (const auto& e : m_endpoints) paths.push_back(e->Path());
    return true;
}

std::shared_ptr<VirtualEndpoint> VirtualHidBus::Find(const std::string& path) const {
    std::lock_guard lock(m_lock);
    for (const auto& e : m_endpoints)
        if (ascii::SameName(e->Path(), path)) return e;
    return nullptr;
}

std::shared_ptr<HidConnection> VirtualHidBus::Open(const std::string& path, const HidOpenOptions& options) {
    auto endpoint = Find(path);
    if (!endpoint) return nullptr;
    auto link = std::make_shared<VirtualEndpoint::Link>();
    {
        std::lock_guard lock(endpoint->m_lock);
        // The endpoint may have been unplugged between Find and this lock; without the test the
        // new link would never be told of it.
        if (!endpoint->m_plugged) return nullptr;
        endpoint->m_links.push_back(link);
    }
    return std::make_shared<VirtualConnection>(std::move(endpoint), std::move(link), options);
}

// Only looks the path up; no link is created, so OpenConnections does not change.
bool VirtualHidBus::Probe(const std::string& path) { return Find(path) != nullptr; }

}  // namespace tavrix::emu
