// The Linux hidraw backend: interfaces from sysfs, ids from the HID device's uevent,
// capabilities from its report descriptor, I/O on the /dev node with poll() and an eventfd
// that aborts a waiting transfer at once.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "device/hid_backend.h"

namespace tavrix {

// Opens a device node; returns a file descriptor or -1 with errno set. The default is
// open(2); tests hand in one end of a socket pair instead.
using HidNodeOpener = std::function<int(const std::string& node, int flags)>;

class HidrawBackend : public HidBackend {
public:
    struct Options {
        std::string sysfsRoot = "/sys";  // holds class/hidraw/
        std::string devRoot = "/dev";    // holds the hidrawN nodes
        HidNodeOpener openNode;          // empty: open(2)
    };

    HidrawBackend();
    explicit HidrawBackend(Options options);
    ~HidrawBackend() override;
    HidrawBackend(const HidrawBackend&) = delete;
    HidrawBackend& operator=(const HidrawBackend&) = delete;

    // Paths are the sysfs directories of the hidraw nodes, below the HID device whose name
    // carries bus, vendor and product ("…/0003:260D:1003.0004/hidraw/hidraw3"). A node whose
    // descriptor has several top-level collections gives one path per collection, with
    // "&col01", "&col02" … appended.
    bool Enumerate(std::vector<std::string>& paths) override;
    std::shared_ptr<HidConnection> Open(const std::string& path, const HidOpenOptions& options) override;
    // The node's sysfs directory still exists: the kernel removes it as the device goes.
    bool Probe(const std::string& path) override;
    // Nodes of the device table's models whose open fails with EACCES or EPERM.
    std::vector<std::string> InaccessibleNodes() override;

protected:
    // Watches the node folder: a hidraw node created or removed is a change.
    bool StartChangeReports() override;

private:
    void WatchNodes();

    Options m_options;
    int m_inotify = -1;
    int m_wake = -1;  // eventfd that ends the watch thread
    std::thread m_watch;
};

}  // namespace tavrix
