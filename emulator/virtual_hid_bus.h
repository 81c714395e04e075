// The virtual HID bus: in-process HID interfaces with Windows-like paths, attributes and
// report descriptors, each with a device-side peer that receives output reports and queues
// input reports. It is the HidDevice backend of the demo and of the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_backend.h"

namespace tavrix::emu {

class VirtualHidBus;

// What one interface is, as the host sees it.
struct VirtualInterfaceSpec {
    HidAttributes attributes;
    std::vector<uint8_t> descriptor;
    uint8_t interfaceNumber = 0;  // shown as "mi_NN" in the path
    std::string path;             // empty: made up from the ids and the interface number
};

// The device side of one plugged interface.
class VirtualEndpoint {
public:
    // Receives every output report written by the host (report id first). Returning false
    // makes the host's write fail. Called on the writer's thread, without bus locks held.
    using OutputHandler = std::function<bool(const uint8_t* report, size_t length)>;

    const std::string& Path() const { return m_path; }
    const HidAttributes& Attributes() const { return m_spec.attributes; }
    bool Plugged() const;

    void SetOutputHandler(OutputHandler handler);
    // Queues an input report (report id first) to every open connection of the interface,
    // readable after `delay`. Reports sent while nothing is open are lost, as on hardware.
    void SendInput(std::vector<uint8_t> report, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Number of connections the host has open on this interface.
    size_t OpenConnections() const;

private:
    friend class VirtualHidBus;
    friend class VirtualConnection;
    struct Link;

    VirtualEndpoint(VirtualInterfaceSpec spec, std::string path);
    bool Deliver(const uint8_t* report, size_t length);
    void MarkUnplugged();

    VirtualInterfaceSpec m_spec;
    const std::string m_path;
    mutable std::mutex m_lock;
    bool m_plugged = true;
    OutputHandler m_handler;
    std::vector<std::weak_ptr<Link>> m_links;
};

class VirtualHidBus : public HidBackend {
public:
    VirtualHidBus() = default;

    // Plugs an interface in; enumeration lists interfaces in the order they were plugged.
    std::shared_ptr<VirtualEndpoint> Plug(VirtualInterfaceSpec spec);
    // Pulls it out: it leaves enumeration, probes fail, and every transfer on it fails at once.
    void Unplug(const std::shared_ptr<VirtualEndpoint>& endpoint);
    void UnplugAll();

    bool Enumerate(std::vector<std::string>& paths) override;
    std::shared_ptr<HidConnection> Open(const std::string& path, const HidOpenOptions& options) override;
    bool Probe(const std::string& path) override;

    // Makes the next enumerations fail (a broken system list), for tests of that path.
    void SetEnumerationFails(bool fails);

protected:
    // Every plug and unplug is reported to the watchers.
    bool StartChangeReports() override { return true; }

private:
    std::shared_ptr<VirtualEndpoint> Find(const std::string& path) const;

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<VirtualEndpoint>> m_endpoints;
    unsigned m_instance = 0;
    bool m_enumerationFails = false;
};

}  // namespace tavrix::emu
