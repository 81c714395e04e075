// Linux hidraw backend.
#include "device/hidraw_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "device/device_ids.h"
#include "device/hid_report_descriptor.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace tavrix {
namespace {

using Clock = SteadyClock;

// The kernel never hands out a descriptor longer than this.
constexpr size_t kMaxDescriptorBytes = 4096;

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    data.resize(maxBytes + 1);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (got > maxBytes) return std::nullopt;  // not the small file we expected
    data.resize(got);
    return data;
}

std::string Parent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Basename(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "hidraw<digits>": the number, or -1.
long HidrawNumber(const std::string& name) {
    if (name.size() <= 6 || name.compare(0, 6, "hidraw") != 0) return -1;
    long n = 0;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 100000000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// What sysfs says of one hidraw node.
struct NodeInfo {
    std::string sysDir;  // …/hidraw/hidrawN
    std::string node;    // hidrawN
    HidAttributes attributes;
    std::vector<uint8_t> descriptor;
    HidReportDescriptor parsed;
};

// HID_ID=0003:0000260D:00001003 from the HID device's uevent.
bool ParseHidId(const std::string& uevent, HidAttributes& out) {
    size_t pos = 0;
    while (pos < uevent.size()) {
        size_t end = uevent.find('\n', pos);
        if (end == std::string::npos) end = uevent.size();
        if (uevent.compare(pos, 7, "HID_ID=") == 0) {
            const std::string value = uevent.substr(pos + 7, end - pos - 7);
            unsigned bus = 0, vendor = 0, product = 0;
            char tail = 0;
            if (std::sscanf(value.c_str(), "%4x:%8x:%8x%c", &bus, &vendor, &product, &tail) != 3) return false;
            if (vendor > 0xFFFF || product > 0xFFFF) return false;
            out.VendorID = static_cast<uint16_t>(vendor);
            out.ProductID = static_cast<uint16_t>(product);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

// The device release number of the USB device above the HID device, 0 when there is none.
uint16_t ReadVersion(const std::string& hidDir, const std::string& sysfsRoot) {
    std::string dir = Parent(hidDir);
    for (int level = 0; level < 3 && dir.size() > sysfsRoot.size(); ++level, dir = Parent(dir)) {
        if (auto text = ReadSmallFile(dir + "/bcdDevice", 16)) {
            unsigned v = 0;
            if (std::sscanf(text->c_str(), "%4x", &v) == 1) return static_cast<uint16_t>(v);
            return 0;
        }
    }
    return 0;
}

bool ReadNodeInfo(const std::string& sysDir, const std::string& sysfsRoot, NodeInfo& info) {
    info.sysDir = sysDir;
    info.node = Basename(sysDir);
    if (HidrawNumber(info.node) < 0) return false;
    const std::string classDir = Parent(sysDir);
    if (Basename(classDir) != "hidraw") return false;
    const std::string hidDir = Parent(classDir);
    auto uevent = ReadSmallFile(hidDir + "/uevent", 8192);
    if (!uevent || !ParseHidId(*uevent, info.attributes)) return false;
    auto descriptor = ReadSmallFile(hidDir + "/report_descriptor", kMaxDescriptorBytes);
    if (!descriptor) return false;
    info.descriptor.assign(descriptor->begin(), descriptor->end());
    if (ParseReportDescriptor(info.descriptor.data(), info.descriptor.size(), info.parsed) != 1 ||
        info.parsed.collections.empty())
        return false;
    info.attributes.VersionNumber = ReadVersion(hidDir, sysfsRoot);
    return true;
}

// Splits "…/hidrawN&colNN" into the sysfs directory and the collection index.
bool SplitPath(const std::string& path, std::string& sysDir, size_t& collection, bool& hasSuffix) {
    sysDir = path;
    collection = 0;
    hasSuffix = false;
    const auto amp = path.rfind("&col");
    if (amp != std::string::npos && amp + 6 == path.size() && std::isdigit(static_cast<unsigned char>(path[amp + 4])) &&
        std::isdigit(static_cast<unsigned char>(path[amp + 5]))) {
        const int n = (path[amp + 4] - '0') * 10 + (path[amp + 5] - '0');
        if (n < 1) return false;
        sysDir = path.substr(0, amp);
        collection = static_cast<size_t>(n - 1);
        hasSuffix = true;
    }
    return true;
}

// The node's descriptor and the abort eventfd, shared by a connection and its writer thread:
// a write still in the kernel when the connection goes keeps them open until it returns.
struct NodeFile {
    NodeFile(int node, int abort) : fd(node), abortFd(abort) {}
    ~NodeFile() {
        ::close(fd);
        ::close(abortFd);
    }
    NodeFile(const NodeFile&) = delete;
    NodeFile& operator=(const NodeFile&) = delete;

    const int fd;
    const int abortFd;
    std::atomic<bool> aborted{false};  // final; the eventfd is never drained either
};

// 1 when the node is ready for `events`; 0 on time-out or abort; -1 when the node failed.
int WaitReady(const NodeFile& file, short events, Clock::time_point deadline) {
    for (;;) {
        if (file.aborted.load()) return 0;
        const int64_t left = MsUntil(deadline);
        pollfd fds[2] = {{file.fd, events, 0}, {file.abortFd, POLLIN, 0}};
        // A deadline that has passed still gets one look at the node.
        const int r = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) {
            if (Clock::now() >= deadline) return 0;
            continue;
        }
        if (fds[1].revents) return 0;
        if (fds[0].revents & events) return 1;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    }
}

// One write(2) of a whole report. hidraw blocks in it for the USB transfer whatever
// O_NONBLOCK says; a node that answers EAGAIN instead is waited for until the deadline.
bool WriteNode(const NodeFile& file, const uint8_t* data, size_t length, Clock::time_point deadline, size_t* moved) {
    for (;;) {
        if (file.aborted.load() || Clock::now() >= deadline) return false;
        const ssize_t n = ::write(file.fd, data, length);
        if (n >= 0) {
            *moved = static_cast<size_t>(n);
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;  // ENODEV: the device went away
        if (WaitReady(file, POLLOUT, deadline) != 1) return false;
    }
}

// The writes of one open interface, made on a thread of its own. hidraw's write is a
// blocking USB transfer (up to about 5 s on a stalled device) and poll() reports the node
// writable regardless, so the caller waits for this thread, with its time-out and the
// abort, rather than for the kernel. A write still in the kernel keeps the interface busy:
// the next one waits for it within its own time-out, and no second thread is ever started.
class ReportWriter {
public:
    explicit ReportWriter(std::shared_ptr<NodeFile> file) : m_shared(std::make_shared<Shared>()) {
        m_shared->file = std::move(file);
    }

    ~ReportWriter() {
        bool idle = true;
        {
            std::lock_guard lock(m_shared->lock);
            m_shared->stop = true;
            idle = m_shared->issued == m_shared->finished;
        }
        m_shared->cv.notify_all();
        if (!m_thread.joinable()) return;
        // A write stuck in the kernel is not waited for: the thread ends when it returns
        // and holds the node open until then.
        if (idle)
            m_thread.join();
        else
            m_thread.detach();
    }

    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    bool Write(const uint8_t* buffer, size_t length, size_t* transferred, Clock::time_point deadline) {
        Shared& s = *m_shared;
        std::unique_lock lock(s.lock);
        const auto aborted = [&s] { return s.file->aborted.load(); };
        if (!s.cv.wait_until(lock, deadline, [&] { return s.issued == s.finished || aborted(); }))
            return false;  // the previous write is still in the kernel
        if (aborted()) return false;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread(Run, m_shared);
            } catch (const std::system_error&) {
                return false;
            }
        }
        // The buffer keeps its capacity: no allocation per report once the first went out.
        s.data.assign(buffer, buffer + length);
        s.deadline = deadline;
        const uint64_t job = ++s.issued;
        s.cv.notify_all();
        if (!s.cv.wait_until(lock, deadline, [&] { return s.finished == job || aborted(); })) return false;
        if (s.finished != job) return false;
        if (transferred) *transferred = s.moved;
        return s.ok;
    }

    // Ends every wait in Write at once; the aborted flag is already set.
    void Wake() {
        { std::lock_guard lock(m_shared->lock); }
        m_shared->cv.notify_all();
    }

private:
    struct Shared {
        std::shared_ptr<NodeFile> file;
        std::mutex lock;
        std::condition_variable cv;  // a job handed over, a job finished, stop or abort
        std::vector<uint8_t> data;   // touched by callers only while no job is running
        Clock::time_point deadline;
        uint64_t issued = 0;
        uint64_t finished = 0;
        bool ok = false;
        size_t moved = 0;
        bool stop = false;
    };

    static void Run(std::shared_ptr<Shared> shared) {
        // A write on a node whose other end is gone raises SIGPIPE at this thread; blocked,
        // it stays pending here and the write fails with EPIPE instead of ending the program.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        Shared& s = *shared;
        std::unique_lock lock(s.lock);
        for (;;) {
            s.cv.wait(lock, [&] { return s.stop || s.issued != s.finished; });
            if (s.issued == s.finished) return;
            const uint64_t job = s.issued;
            const Clock::time_point deadline = s.deadline;
            lock.unlock();
            size_t moved = 0;
            const bool ok = WriteNode(*s.file, s.data.data(), s.data.size(), deadline, &moved);
            lock.lock();
            s.ok = ok;
            s.moved = ok ? moved : 0;
            s.finished = job;
            s.cv.notify_all();
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;  // started by the first write
};

class HidrawConnection final : public HidConnection {
public:
    HidrawConnection(int fd, int abortFd, NodeInfo info, size_t collection, bool canRead, bool canWrite)
        : m_file(std::make_shared<NodeFile>(fd, abortFd)),
          m_writer(m_file),
          m_attributes(info.attributes),
          m_descriptor(std::move(info.descriptor)),
          m_collection(collection),
          m_canRead(canRead),
          m_canWrite(canWrite) {
        const HidCollection& c = info.parsed.collections[collection];
        // hidraw hands unnumbered reports over without an id byte; callers expect one.
        m_prependId = !c.UsesReportIds();
        // One node carries the reports of all its collections; keep this collection's own.
        if (info.parsed.collections.size() > 1 && c.UsesReportIds()) m_reportIds = c.reportIds;
    }

    const HidAttributes& Attributes() const override { return m_attributes; }
    const std::vector<uint8_t>& ReportDescriptor() const override { return m_descriptor; }
    size_t CollectionIndex() const override { return m_collection; }

    bool Read(uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) override {
        if (transferred) *transferred = 0;
        if (!m_canRead || !buffer || length == 0) return false;
        const auto deadline = DeadlineIn(timeoutMs);
        uint8_t* target = buffer;
        size_t capacity = length;
        if (m_prependId) {
            if (length < 2) return false;
            buffer[0] = 0;
            ++target;
            --capacity;
        }
        for (;;) {
            if (WaitReady(*m_file, POLLIN, deadline) != 1) return false;
            const ssize_t n = ::read(m_file->fd, target, capacity);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;  // ENODEV: the device went away
            }
            if (n == 0) return false;  // the other end is gone
            if (!m_reportIds.empty() &&
                std::find(m_reportIds.begin(), m_reportIds.end(), target[0]) == m_reportIds.end())
                continue;  // a report of a sibling collection on the same node
            if (transferred) *transferred = static_cast<size_t>(n) + (m_prependId ? 1 : 0);
            return true;
        }
    }

    bool Write(const uint8_t* buffer, size_t length, size_t* transferred, uint32_t timeoutMs) override {
        if (transferred) *transferred = 0;
        if (!m_canWrite || !buffer || length == 0) return false;
        return m_writer.Write(buffer, length, transferred, DeadlineIn(timeoutMs));
    }

    void Abort() override {
        m_file->aborted.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_file->abortFd, &one, sizeof one);
        m_writer.Wake();
    }

private:
    std::shared_ptr<NodeFile> m_file;
    ReportWriter m_writer;
    HidAttributes m_attributes;
    std::vector<uint8_t> m_descriptor;
    size_t m_collection;
    bool m_canRead;
    bool m_canWrite;
    bool m_prependId = false;
    std::vector<uint8_t> m_reportIds;
};

}  // namespace

HidrawBackend::HidrawBackend() : HidrawBackend(Options{}) {}

HidrawBackend::HidrawBackend(Options options) : m_options(std::move(options)) {}

HidrawBackend::~HidrawBackend() {
    if (m_watch.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_watch.join();
    }
    if (m_inotify >= 0) ::close(m_inotify);
    if (m_wake >= 0) ::close(m_wake);
}

bool HidrawBackend::StartChangeReports() {
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_inotify < 0 || m_wake < 0 ||
        ::inotify_add_watch(m_inotify, m_options.devRoot.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        LogDebug("hidraw: no change reports for %s (%s); the monitors look for themselves", m_options.devRoot.c_str(),
                 std::strerror(errno));
        return false;
    }
    m_watch = std::thread([this] { WatchNodes(); });
    return true;
}

// Sleeps in poll until the node folder changes; a change of a hidraw node is reported. It
// never wakes while nothing is plugged or pulled.
void HidrawBackend::WatchNodes() {
    pthread_setname_np(pthread_self(), "hidraw-watch");
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        bool hidraw = false;
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) || (event->len && std::strncmp(event->name, "hidraw", 6) == 0))
                    hidraw = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (hidraw) ReportChange();
    }
}

bool HidrawBackend::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    const std::string classDir = m_options.sysfsRoot + "/class/hidraw";
    DIR* dir = ::opendir(classDir.c_str());
    if (!dir) {
        // No hidraw class at all means no HID interface, not a failure.
        if (errno == ENOENT) return true;
        LogDebug("hidraw: cannot list %s: %s", classDir.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<std::pair<long, std::string>> nodes;
    while (dirent* entry = ::readdir(dir)) {
        const long n = HidrawNumber(entry->d_name);
        if (n >= 0) nodes.emplace_back(n, entry->d_name);
    }
    ::closedir(dir);
    std::sort(nodes.begin(), nodes.end());

    for (const auto& [number, name] : nodes) {
        char* resolved = ::realpath((classDir + "/" + name).c_str(), nullptr);
        if (!resolved) continue;  // vanished between the listing and now
        const std::string sysDir = resolved;
        std::free(resolved);
        NodeInfo info;
        if (!ReadNodeInfo(sysDir, m_options.sysfsRoot, info)) {
            LogDebug("hidraw: %s is not usable (uevent or report descriptor)", sysDir.c_str());
            continue;
        }
        const size_t count = info.parsed.collections.size();
        if (count == 1) {
            paths.push_back(sysDir);
        } else {
            for (size_t i = 0; i < count && i < 99; ++i) {
                char suffix[8];
                std::snprintf(suffix, sizeof suffix, "&col%02zu", i + 1);
                paths.push_back(sysDir + suffix);
            }
        }
    }
    return true;
}

std::shared_ptr<HidConnection> HidrawBackend::Open(const std::string& path, const HidOpenOptions& options) {
    std::string sysDir;
    size_t collection = 0;
    bool hasSuffix = false;
    if (!SplitPath(path, sysDir, collection, hasSuffix)) return nullptr;
    NodeInfo info;
    if (!ReadNodeInfo(sysDir, m_options.sysfsRoot, info)) return nullptr;
    if (collection >= info.parsed.collections.size()) return nullptr;
    if (!hasSuffix && info.parsed.collections.size() > 1) return nullptr;

    int flags = O_RDONLY;
    if (options.readAccess && options.writeAccess)
        flags = O_RDWR;
    else if (options.writeAccess)
        flags = O_WRONLY;
    flags |= O_NONBLOCK | O_CLOEXEC;
    const std::string node = m_options.devRoot + "/" + info.node;
    const int fd = m_options.openNode ? m_options.openNode(node, flags) : ::open(node.c_str(), flags);
    if (fd < 0) {
        LogDebug("hidraw: cannot open %s: %s", node.c_str(), std::strerror(errno));
        return nullptr;
    }
    const int abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (abortFd < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<HidrawConnection>(fd, abortFd, std::move(info), collection, options.readAccess,
                                              options.writeAccess);
}

std::vector<std::string> HidrawBackend::InaccessibleNodes() {
    std::vector<std::string> paths, denied;
    if (!Enumerate(paths)) return denied;
    for (const std::string& path : paths) {
        std::string sysDir;
        size_t collection = 0;
        bool hasSuffix = false;
        NodeInfo info;
        if (!SplitPath(path, sysDir, collection, hasSuffix) || !ReadNodeInfo(sysDir, m_options.sysfsRoot, info))
            continue;
        if (!FindDeviceModel(info.attributes.VendorID, info.attributes.ProductID)) continue;
        const std::string node = m_options.devRoot + "/" + info.node;
        if (std::find(denied.begin(), denied.end(), node) != denied.end()) continue;
        const int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
        const int fd = m_options.openNode ? m_options.openNode(node, flags) : ::open(node.c_str(), flags);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno == EACCES || errno == EPERM) {
            denied.push_back(node);
        }
    }
    return denied;
}

bool HidrawBackend::Probe(const std::string& path) {
    std::string sysDir;
    size_t collection = 0;
    bool hasSuffix = false;
    if (!SplitPath(path, sysDir, collection, hasSuffix)) return false;
    struct stat st {};
    return ::stat(sysDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tavrix
