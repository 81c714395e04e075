// Fake sysfs tree and socket-pair device nodes.
#include "tests/support/fake_sysfs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrix::testing {
namespace fs = std::filesystem;

namespace {

// Builds a throwaway sysfs tree on disk and stands in for device nodes with socket pairs, so a
// hidraw backend can run without hardware. AddNode writes the device folders and the class link,
// and RemoveNode takes them away. The opener from BackendOptions returns one end of a new pair and
// keeps the other in a map keyed by node path, where Peer, DrainPeer and ClosePeer find it. That
// map is shared under a lock.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

FakeSysfs::FakeSysfs() : m_root(m_folder.Path()) { fs::create_directories(fs::path(m_root) / "class" / "hidraw"); }

FakeSysfs::~FakeSysfs() {
    for (auto& [node, fds] : m_peers)
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
}

// Number 0 gives the USB folder 1-1, the interface 1-1:1.0 and a HID name ending in .0001. An
// empty uevent is replaced by one built from vendor and product.
std::string FakeSysfs::AddNode(unsigned number, uint16_t vendor, uint16_t product,
                               const std::vector<uint8_t>& descriptor, const std::string& uevent, uint16_t version) {
    char usb[32], name[32];
    std::snprintf(usb, sizeof usb, "1-%u", number + 1);
    std::snprintf(name, sizeof name, "0003:%04X:%04X.%04X", vendor, product, number + 1);
    const fs::path usbDir = fs::path(m_root) / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / usb;
    const fs::path hidDir = usbDir / (std::string(usb) + ":1.0") / name;
    const std::string node = "hidraw" + std::to_string(number);
    const fs::path nodeDir = hidDir / "hidraw" / node;
    fs::create_directories(nodeDir);

    char text[128];
    std::snprintf(text, sizeof text, "%04x\n", version);
    WriteFile(usbDir / "bcdDevice", text);
    std::snprintf(text, sizeof text, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Test\n", vendor, product);
    WriteFile(hidDir / "uevent", uevent.empty() ? std::string(text) : uevent);
    WriteFile(hidDir / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    WriteFile(nodeDir / "dev", "243:" + std::to_string(number) + "\n");

    const fs::path link = fs::path(m_root) / "class" / "hidraw" / node;
    // The relative target, ../../devices/..., keeps the link inside the fake root. Adding a number
    // that is still present throws here, because the link exists.
    fs::create_directory_symlink(fs::relative(nodeDir, link.parent_path()), link);
    m_hidDirs[number] = hidDir.string();
    return fs::canonical(nodeDir).string();
}

// Sockets already opened for the node stay open; ClosePeer is what hangs them up.
void FakeSysfs::RemoveNode(unsigned number) {
    auto it = m_hidDirs.find(number);
    if (it == m_hidDirs.end()) return;
    std::error_code ec;
    fs::remove(fs::path(m_root) / "class" / "hidraw" / ("hidraw" + std::to_string(number)), ec);
    fs::remove_all(it->second, ec);
    m_hidDirs.erase(it);
}

HidrawBackend::Options FakeSysfs::BackendOptions() {
    HidrawBackend::Options options;
    options.sysfsRoot = m_root;
    options.devRoot = "/dev";
    // The lambda holds this, so the options must not be used after the FakeSysfs is gone.
    options.openNode = [this](const std::string& node, int flags) {
        int pair[2];
        // SOCK_SEQPACKET keeps message boundaries, so each write arrives as one frame.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
        if (m_stalled) {
            const uint8_t filler[64] = {};
            // Filling the send buffer makes the next write block until the peer reads; O_NONBLOCK
            // is deliberately not applied in this case.
            while (::send(pair[0], filler, sizeof filler, MSG_DONTWAIT) > 0) {
            }
        } else if (flags & O_NONBLOCK) {
            ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
        }
        std::lock_guard lock(m_lock);
        m_lastFlags = flags;
        m_peers[node].push_back(pair[1]);
        return pair[0];
    };
    return options;
}

int FakeSysfs::Peer(const std::string& node) const {
    std::lock_guard lock(m_lock);
    auto it = m_peers.find(node);
    return it == m_peers.end() || it->second.empty() ? -1 : it->second.back();
}

void FakeSysfs::ClosePeer(const std::string& node) {
    std::lock_guard lock(m_lock);
    auto it = m_peers.find(node);
    if (it == m_peers.end()) return;
    for (int& fd : it->second) {
        if (fd >= 0) ::close(fd);
        // The -1 stops the destructor from closing the descriptor again and makes Peer report no
        // peer until the next open.
        fd = -1;
    }
}

std::vector<std::vector<uint8_t>> FakeSysfs::DrainPeer(const std::string& node, int waitMs) {
    std::vector<std::vector<uint8_t>> frames;
    const int fd = Peer(node);
    if (fd < 0) return frames;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Only the first frame is waited for; later ones must already be queued.
        if (::poll(&p, 1, frames.empty() ? waitMs : 0) <= 0) return frames;
        std::vector<uint8_t> frame(256);
        const ssize_t n = ::recv(fd, frame.data(), frame.size(), MSG_DONTWAIT);
        if (n <= 0) return frames;
        frame.resize(static_cast<size_t>(n));
        frames.push_back(std::move(frame));
    }
}

}  // namespace tavrix::testing
