// The contract between HidDevice and the systems that provide HID interfaces: Linux hidraw
// and the virtual HID bus of the emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrix {

class Event;

struct HidAttributes {
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

struct HidOpenOptions {
    bool readAccess = true;
    bool writeAccess = true;
    bool overlapped = true;
    bool shareReadOnly = false;
};

// One open interface. Transfers are bounded by their time-out and end at once with false
// after Abort, which is final: a connection is aborted only when its owner lets go of it.
// Read, Write and Abort may be called from different threads.
class HidConnection {
public:
    virtual ~HidConnection() = default;

    virtual const HidAttributes& Attributes() const = 0;
    virtual const std::vector<uint8_t>& ReportDescriptor() const = 0;
    // Which top-level collection of the descriptor this interface stands for.
    virtual size_t CollectionIndex() const = 0;

    // Moves one report. The first byte is the report id (0 when the interface has none), as
    // on the wire of the host stack. True with *transferred bytes moved; false on failure,
    // time-out or abort, with *transferred 0. Nothing is left pending on the caller's buffer;
    // a write the system still holds at its time-out may yet reach the device, and keeps the
    // interface busy until then (the next write waits for it within its own time-out).
    virtual bool Read(uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) = 0;
    virtual bool Write(const uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) = 0;
    virtual void Abort() = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Fills `paths` with the interfaces present, in a stable order. False when the system's
    // list could not be read at all.
    virtual bool Enumerate(std::vector<std::string>& paths) = 0;
    // Opens one interface; null when it is gone, not a HID interface, or refuses access.
    virtual std::shared_ptr<HidConnection> Open(const std::string& path, const HidOpenOptions& options) = 0;
    // Whether the interface at `path` is still present, without opening it.
    virtual bool Probe(const std::string& path) = 0;
    // The system nodes of the program's device models that exist but that this user is not
    // allowed to open; empty where there are none or the backend cannot tell.
    virtual std::vector<std::string> InaccessibleNodes() { return {}; }

    // Change reports: a backend that can tell when interfaces come or go sets every watching
    // event then (each watcher its own auto-reset event), so that watchers need not probe
    // over and over. WatchChanges is false, and nothing is registered, when the backend
    // cannot tell; its callers look for themselves.
    bool WatchChanges(Event* changed);
    void UnwatchChanges(Event* changed);

protected:
    // Called at the first watch: true when the backend will call ReportChange from now on.
    virtual bool StartChangeReports() { return false; }
    // Sets every watching event; any thread.
    void ReportChange();

private:
    std::mutex m_watchLock;
    std::vector<Event*> m_watchers;
    int m_changeReports = 0;  // 0 not asked yet, 1 reported, -1 not available
};

// The installed udev rule that gives the user at the seat the devices' nodes.
inline constexpr const char* kUdevRuleName = "70-tavrix.rules";
// What to tell a user whose devices' nodes cannot be opened: the nodes and the rule; empty
// when `nodes` is.
std::string InaccessibleNodesMessage(const std::vector<std::string>& nodes);

// The backend HidDevice objects use when none is given: hidraw, or the virtual bus in the
// demo. Set it once at start-up, before devices are made.
std::shared_ptr<HidBackend> DefaultHidBackend();
void SetDefaultHidBackend(std::shared_ptr<HidBackend> backend);

}  // namespace tavrix
