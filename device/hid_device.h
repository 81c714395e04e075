// HidDevice: the program's one door to the hardware. One object stands for one HID
// interface: enumeration, open options, attributes, capabilities, report transfers bounded
// by a time-out and an abort, and decoding of input reports into usages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_backend.h"
#include "device/hid_report_descriptor.h"

namespace tavrix {

// Longest path an interface may have, terminator included; longer paths are refused.
constexpr size_t kMaxInterfacePath = 260;
// Usage array entries all input button items of an interface may hold together (2 bytes
// each); real devices need a few hundred.
constexpr size_t kMaxInputUsageEntries = size_t{1} << 20;

// The decoding plan of one part of an input report.
struct HidInputItem {
    bool isButtonData = false;
    uint16_t usagePage = 0;
    int32_t status = kHidStatusSuccess;  // of the last decoding
    uint8_t reportId = 0;
    bool isDataSet = false;  // a report with this item's id has been decoded
    // button part
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint32_t maxUsageLength = 0;
    std::vector<uint16_t> usages;  // maxUsageLength entries, packed to the front, 0 after
    // value part
    uint16_t usage = 0;
    uint32_t value = 0;
    int32_t scaledValue = 0;
};

class HidDevice {
public:
    HidDevice();  // on DefaultHidBackend()
    explicit HidDevice(std::shared_ptr<HidBackend> backend);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Builds the interface list afresh, cursor at the start. False when the system's list
    // could not be read; the list is then empty.
    bool EnumerateInterfaces();
    // The path at the cursor, advancing it; null after the last path or without a list.
    // The pointer stays valid until the list is released or rebuilt.
    const char* NextInterfacePath();
    void ReleaseInterfaceList();

    // Closes what is open, stores the options and the path, opens the interface and reads
    // its attributes and capabilities. True when open with capabilities; false leaves the
    // object closed with no capability data.
    bool Open(const char* path, bool readAccess, bool writeAccess, bool overlapped, bool shareReadOnly);
    // Ends a transfer waiting on another thread and closes. The capability data read at
    // open are no longer shown (zeros, no items); their memory stays until the next Open or
    // destruction, so a transfer or decoding still under way on another thread never writes
    // into freed buffers.
    void Close();
    // Whether the stored path is still present, without opening it or touching the handle.
    bool ProbePresence();

    // One transfer each, at most timeoutMs long. True on success; false on failure, time-out
    // or abort, with *transferred (when given) 0. The caller's buffer is used directly.
    bool ReadReport(uint8_t* buffer, uint32_t length, uint32_t* transferred, uint32_t timeoutMs);
    bool WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* transferred, uint32_t timeoutMs);

    // Runs the report (report[0] is its id) through the input items of that report id.
    // False when a value item could not be read.
    bool DecodeInputReport(const uint8_t* report, uint32_t length);

    bool IsOpen() const;
    // What was read at open; references stay valid until the next Open or destruction.
    const HidAttributes& Attributes() const { return Current().attributes; }
    const HidCaps& Capabilities() const { return Current().caps; }
    uint8_t* InputReportBuffer() { return Current().inputReport.data(); }
    const std::vector<HidInputItem>& InputItems() const { return Current().inputItems; }
    const char* Path() const { return m_path; }
    bool ReadAccess() const { return m_readAccess; }
    bool WriteAccess() const { return m_writeAccess; }
    bool Overlapped() const { return m_overlapped; }
    bool ShareReadOnly() const { return m_shareReadOnly; }
    HidBackend& Backend() const { return *m_backend; }

private:
    // The capability data and decoding plan of one opened interface.
    struct OpenedInterface {
        HidCollection collection;
        HidCaps caps;
        HidAttributes attributes;
        std::vector<uint8_t> inputReport;
        std::vector<HidInputItem> inputItems;
    };

    OpenedInterface& Current() const { return *m_current.load(std::memory_order_acquire); }
    std::shared_ptr<HidConnection> Connection() const;

    std::shared_ptr<HidBackend> m_backend;
    std::vector<std::string> m_interfaceList;
    size_t m_listCursor = 0;
    size_t m_listCount = 0;
    bool m_readAccess = false;
    bool m_writeAccess = false;
    bool m_overlapped = false;
    bool m_shareReadOnly = false;
    // The open interface. Transfers hold their own reference, so a Close from another thread
    // aborts them without pulling the descriptor from under their feet.
    mutable std::mutex m_connectionLock;
    std::shared_ptr<HidConnection> m_connection;
    char m_path[kMaxInterfacePath] = {};
    // What the accessors show: the open interface's data, or m_closed. Close only moves this
    // pointer (from any thread); the data themselves belong to the thread that opens, which
    // frees them at its next Open or at destruction.
    mutable OpenedInterface m_closed;  // stays empty
    std::atomic<OpenedInterface*> m_current{&m_closed};
    std::unique_ptr<OpenedInterface> m_opened;
    std::atomic<bool> m_readInProgress{false};
    std::atomic<bool> m_writeInProgress{false};
};

// Vendor and product id carried by an interface path: the "vid_"/"pid_" markers of the
// Windows-like form, or the bus:vendor:product.instance name of a Linux HID device. 0 when
// the path carries none.
uint16_t VendorIdFromPath(const char* path);
uint16_t ProductIdFromPath(const char* path);

}  // namespace tavrix
