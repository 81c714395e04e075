// HidDevice on top of a backend: the list, the open options, capability data and decoding
// are kept here; the backend only moves bytes.
#include "device/hid_device.h"

#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "device/hidraw_backend.h"
#include "platform/event.h"
#include "platform/log.h"

namespace tavrix {
namespace {

// Open turns the report descriptor of an interface into a plan of input items, and
// DecodeInputReport runs a report through that plan and leaves the results in the items. Transfers
// take their own reference to the connection, so Close can drop and abort it from another thread.
// The accessors read through m_current, which Open points at a finished plan and Close points back
// at the empty m_closed. A backend also keeps the events to set when devices change, and a default
// backend is made on first use.
std::mutex g_defaultBackendLock;
std::shared_ptr<HidBackend> g_defaultBackend;

}  // namespace

// m_changeReports is 0 until the first call, then 1 or -1, so a failed start is not tried again
// here. A null event still starts the reports but returns false, as nothing was registered.
bool HidBackend::WatchChanges(Event* changed) {
    std::lock_guard lock(m_watchLock);
    if (m_changeReports == 0) m_changeReports = StartChangeReports() ? 1 : -1;
    if (m_changeReports < 0 || !changed) return false;
    m_watchers.push_back(changed);
    return true;
}

// Takes the same lock under which ReportChange sets the events, so once this returns ReportChange
// no longer touches the event and its owner may destroy it. An event registered twice loses both
// entries.
void HidBackend::UnwatchChanges(Event* changed) {
    std::lock_guard lock(m_watchLock);
    std::erase(m_watchers, changed);
}

void HidBackend::ReportChange() {
    std::lock_guard lock(m_watchLock);
    for (Event* e : m_watchers) e->Set();
}

// An empty list gives an empty string, so a caller can tell that nothing was refused. Nodes "a"
// and "b" are joined as "a, b".
std::string InaccessibleNodesMessage(const std::vector<std::string>& nodes) {
    if (nodes.empty()) return {};
    std::string text = "permission denied on ";
    for (size_t i = 0; i < nodes.size(); ++i) text += (i ? ", " : "") + nodes[i];
    text += ": the device is there, but this user may not open it. Install the udev rule ";
    text += kUdevRuleName;
    text += " (the package puts it in /usr/lib/udev/rules.d; from a build tree: sudo cp build/default/";
    text += kUdevRuleName;
    text +=
        " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger), then plug the device in again.";
    return text;
}

std::shared_ptr<HidBackend> DefaultHidBackend() {
    std::lock_guard lock(g_defaultBackendLock);
    if (!g_defaultBackend) g_defaultBackend = std::make_shared<HidrawBackend>();
    return g_defaultBackend;
}

// Devices already built keep the backend they hold; the change reaches later callers of
// DefaultHidBackend. Passing null makes the next such call create a HidrawBackend again.
void SetDefaultHidBackend(std::shared_ptr<HidBackend> backend) {
    std::lock_guard lock(g_defaultBackendLock);
    g_defaultBackend = std::move(backend);
}

HidDevice::HidDevice() : HidDevice(DefaultHidBackend()) {}

HidDevice::HidDevice(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {}

HidDevice::~HidDevice() {
    Close();
    ReleaseInterfaceList();
}

bool HidDevice::EnumerateInterfaces() {
    m_interfaceList.clear();
    m_listCursor = 0;
    m_listCount = 0;
    try {
        std::vector<std::string> found;
        if (!m_backend->Enumerate(found)) return false;
        // Room for 8 paths, doubled whenever full, every path kept in enumeration order.
        m_interfaceList.reserve(8);
        for (auto& path : found) {
            if (m_interfaceList.size() == m_interfaceList.capacity())
                m_interfaceList.reserve(m_interfaceList.capacity() * 2);
            m_interfaceList.push_back(std::move(path));
        }
    } catch (const std::bad_alloc&) {
        std::vector<std::string>().swap(m_interfaceList);
        return false;
    }
    // Set last, so after a failure the count is still 0 and NextInterfacePath returns null.
    m_listCount = m_interfaceList.size();
    return true;
}

const char* HidDevice::NextInterfacePath() {
    if (m_listCursor >= m_listCount) return nullptr;
    return m_interfaceList[m_listCursor++].c_str();
}

void HidDevice::ReleaseInterfaceList() {
    // Swapping with a temporary frees the storage, which clear() would keep.
    std::vector<std::string>().swap(m_interfaceList);
    m_listCursor = 0;
    m_listCount = 0;
}

std::shared_ptr<HidConnection> HidDevice::Connection() const {
    std::lock_guard lock(m_connectionLock);
    return m_connection;
}

bool HidDevice::IsOpen() const { return Connection() != nullptr; }

void HidDevice::Close() {
    std::shared_ptr<HidConnection> connection;
    {
        std::lock_guard lock(m_connectionLock);
        // Taking the connection out under the lock means a second Close finds null and aborts
        // nothing. Abort runs after the lock is released, so it does not hold up threads calling
        // Connection().
        connection.swap(m_connection);
        m_current.store(&m_closed, std::memory_order_release);
    }
    // A transfer waiting on another thread holds its own reference; the abort ends its wait
    // and the node is closed when the last reference goes.
    if (connection) connection->Abort();
}

bool HidDevice::Open(const char* path, bool readAccess, bool writeAccess, bool overlapped, bool shareReadOnly) {
    Close();
    // Nothing of this object is in a transfer now (the owner serialises Open with its
    // transfers), so the data of the interface before can go.
    m_opened.reset();
    m_readAccess = readAccess;
    m_writeAccess = writeAccess;
    m_overlapped = overlapped;
    m_shareReadOnly = shareReadOnly;
    if (!path) {
        m_path[0] = '\0';
        return false;
    }
    const size_t length = std::strlen(path);
    // The terminator needs a place too: 259 characters fit, 260 are refused.
    if (length >= kMaxInterfacePath) {
        m_path[0] = '\0';
        LogDebug("HidDevice: path of %zu characters refused", length);
        return false;
    }
    std::memcpy(m_path, path, length + 1);

    HidOpenOptions options{readAccess, writeAccess, overlapped, shareReadOnly};
    // m_path stays set even if this or a later step fails, so ProbePresence can still ask about
    // the device.
    std::shared_ptr<HidConnection> connection = m_backend->Open(m_path, options);
    if (!connection) return false;

    HidReportDescriptor descriptor;
    const auto& bytes = connection->ReportDescriptor();
    // An empty descriptor parses successfully but yields no collections, so the index check is
    // what refuses it. The same check guards the indexing below.
    if (ParseReportDescriptor(bytes.data(), bytes.size(), descriptor) != 1 ||
        connection->CollectionIndex() >= descriptor.collections.size()) {
        LogDebug("HidDevice: %s has no usable report descriptor", m_path);
        connection->Abort();
        return false;
    }
    std::unique_ptr<OpenedInterface> opened;
    try {
        opened = std::make_unique<OpenedInterface>();
        OpenedInterface& o = *opened;
        o.collection = std::move(descriptor.collections[connection->CollectionIndex()]);
        o.caps = o.collection.caps;
        o.attributes = connection->Attributes();
        o.inputReport.assign(o.caps.InputReportByteLength, 0);

        // First one item per input button capability, then one per usage of each value
        // capability's range. Each button item holds a usage array as long as its page's
        // longest list: an interface whose arrays would take more than any real device needs
        // is refused rather than allowed to exhaust memory.
        std::map<uint16_t, uint32_t> listLengths;  // per usage page
        size_t entries = 0;
        for (const HidButtonCaps& b : o.collection.inputButtonCaps) {
            auto [known, added] = listLengths.try_emplace(b.usagePage, 0);
            if (added) known->second = o.collection.MaxUsageListLength(HidReportType::Input, b.usagePage);
            // The page's length is added once per capability because each item gets an array of
            // its own. A field listing 128 one-bit usages of one page makes 128 items of 128
            // entries, 16384 in all.
            entries += known->second;
        }
        if (entries > kMaxInputUsageEntries) {
            LogDebug("HidDevice: %s would need %zu usage entries to decode its reports", path, entries);
            connection->Abort();
            return false;
        }
        for (const HidButtonCaps& b : o.collection.inputButtonCaps) {
            HidInputItem item;
            item.isButtonData = true;
            item.usagePage = b.usagePage;
            item.reportId = b.reportId;
            item.usageMin = b.usageMin;
            item.usageMax = b.usageMax;
            item.maxUsageLength = listLengths[b.usagePage];
            item.usages.assign(item.maxUsageLength, 0);
            o.inputItems.push_back(std::move(item));
        }
        for (const HidValueCaps& v : o.collection.inputValueCaps) {
            const uint16_t last = v.isRange ? v.usageMax : v.usageMin;
            // The counter is wider than the usage so that a range ending at 0xFFFF terminates; 16
            // bits would wrap to 0. A range 0x30 to 0x35 gives six items.
            for (uint32_t u = v.usageMin; u <= last; ++u) {
                HidInputItem item;
                item.usagePage = v.usagePage;
                item.reportId = v.reportId;
                item.usage = static_cast<uint16_t>(u);
                o.inputItems.push_back(std::move(item));
            }
        }
    } catch (const std::bad_alloc&) {
        connection->Abort();
        return false;
    }
    m_opened = std::move(opened);
    // The plan is complete before the release store, so a thread that loads m_current sees it
    // whole. Holding the lock makes a concurrent Close see the connection and the pointer change
    // together.
    std::lock_guard lock(m_connectionLock);
    m_connection = std::move(connection);
    m_current.store(m_opened.get(), std::memory_order_release);
    return true;
}

bool HidDevice::ProbePresence() {
    if (m_path[0] == '\0') return false;
    return m_backend->Probe(m_path);
}

bool HidDevice::ReadReport(uint8_t* buffer, uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    m_readInProgress = true;
    size_t moved = 0;
    bool ok = false;
    // The local reference lasts through the whole Read, so a Close meanwhile cannot destroy the
    // connection under it. A closed device or a null buffer fails without a transfer.
    if (auto connection = Connection(); connection && buffer) ok = connection->Read(buffer, length, &moved, timeoutMs);
    if (!ok) moved = 0;
    if (transferred) *transferred = static_cast<uint32_t>(moved);
    m_readInProgress = false;
    return ok;
}

bool HidDevice::WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    m_writeInProgress = true;
    size_t moved = 0;
    bool ok = false;
    if (auto connection = Connection(); connection && buffer) ok = connection->Write(buffer, length, &moved, timeoutMs);
    if (!ok) moved = 0;
    if (transferred) *transferred = static_cast<uint32_t>(moved);
    m_writeInProgress = false;
    return ok;
}

// Without report ids in the descriptor the items have id 0, so report[0] must be 0 there as well.
// An id that matches no item changes nothing and still returns true. On false, items before the
// failing one are already updated and those after it are untouched.
bool HidDevice::DecodeInputReport(const uint8_t* report, uint32_t length) {
    if (!report || length == 0) return false;
    const uint8_t reportId = report[0];
    OpenedInterface& o = Current();
    for (HidInputItem& item : o.inputItems) {
        if (item.reportId != reportId) continue;
        if (item.isButtonData) {
            uint32_t count = item.maxUsageLength;
            item.status = o.collection.GetUsages(HidReportType::Input, item.usagePage, item.usages.data(), &count,
                                                 report, length);
            // GetUsages can fail without changing count, which would then still be the array's
            // capacity and make old entries look like current usages.
            if (item.status != kHidStatusSuccess) count = 0;
            if (count > item.maxUsageLength) count = item.maxUsageLength;
            // Keep, packed to the front, only the usages of this item's own range.
            uint32_t kept = 0;
            // GetUsages reports the whole page, which other items may share. With a range of 1 to
            // 3, {2, 5, 3} becomes {2, 3, 0}. Packing in place works because kept never passes i.
            for (uint32_t i = 0; i < count; ++i) {
                const uint16_t u = item.usages[i];
                if (u >= item.usageMin && u <= item.usageMax) item.usages[kept++] = u;
            }
            // GetUsages never stores usage 0, so 0 can mark the end. A full array has no such
            // mark, so a reader must also stop at maxUsageLength.
            if (kept < item.maxUsageLength) item.usages[kept] = 0;
        } else {
            item.status = o.collection.GetUsageValue(HidReportType::Input, item.usagePage, item.usage, &item.value,
                                                     report, length);
            // An unreadable value ends the decoding, whereas a failed button item just ends up
            // with an empty list.
            if (item.status != kHidStatusSuccess) return false;
            // A failure here shows in status alone, and scaledValue keeps its earlier content.
            // With a logical range of 0 to 7, a raw 8 gives kHidStatusNullValue while value holds
            // 8, so check status before using scaledValue.
            item.status = o.collection.GetScaledUsageValue(HidReportType::Input, item.usagePage, item.usage,
                                                           &item.scaledValue, report, length);
        }
        item.isDataSet = true;
    }
    return true;
}

}  // namespace tavrix
