// A throw-away sysfs tree with hidraw nodes, and socket pairs standing in for /dev/hidrawN,
// so the hidraw backend runs for real without hardware.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/hidraw_backend.h"
#include "tests/support/temp_folder.h"

namespace tavrix::testing {

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::string& Root() const { return m_root; }

    // Lays out hidraw<number> below a USB HID device with these ids and descriptor and returns
    // the node's sysfs directory (the path enumeration reports). `uevent` replaces the HID
    // device's uevent text when not empty.
    std::string AddNode(unsigned number, uint16_t vendor, uint16_t product, const std::vector<uint8_t>& descriptor,
                        const std::string& uevent = {}, uint16_t version = 0x0102);
    // Removes the node's HID device from the tree, as the kernel does on unplug.
    void RemoveNode(unsigned number);

    // Backend options whose opener hands out one end of a SOCK_SEQPACKET pair per open; the
    // other end is the device side (Peer), the flags of the last open are kept.
    HidrawBackend::Options BackendOptions();
    int Peer(const std::string& node) const;  // device end of the latest open, -1 before any
    int LastOpenFlags() const { return m_lastFlags; }
    void ClosePeer(const std::string& node);  // the device side of every open hangs up

    // From now on every open hands out a blocking descriptor whose buffer is already full, so
    // a write blocks in the kernel as hidraw's does for a stalled USB transfer (the filler
    // frames are all zero). DrainPeer reads what the device side has queued, which lets a
    // blocked write through; it returns the frames read, waiting up to waitMs for the first.
    void SetStalledWrites(bool stalled) { m_stalled = stalled; }
    std::vector<std::vector<uint8_t>> DrainPeer(const std::string& node, int waitMs);

private:
    TempFolder m_folder{"tavrix-sysfs"};
    std::string m_root;
    std::map<unsigned, std::string> m_hidDirs;
    mutable std::mutex m_lock;
    std::map<std::string, std::vector<int>> m_peers;  // every open's device end, oldest first
    int m_lastFlags = 0;
    std::atomic<bool> m_stalled{false};
};

}  // namespace tavrix::testing
