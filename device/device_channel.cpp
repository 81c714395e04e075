// Command frames, the exchange with retries, chunked transfers and the command catalogue.
#include "device/device_channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/device_ids.h"
#include "device/wire_trace.h"
#include "platform/clock.h"

namespace tavrix {
namespace {

// The reply's status byte as a result: the device's two refusals, else success.
int StatusResult(uint8_t status) {
    if (status == kStatusRejected) return kResultStatusFF;
    if (status == kStatusRefused) return kResultStatusFE;
    return kResultOk;
}

}  // namespace

DeviceChannel::DeviceChannel() = default;

DeviceChannel::DeviceChannel(std::shared_ptr<HidBackend> backend) : m_interface(std::move(backend)) {}

// Stores the ids only and sends nothing. Clearing m_connected means that a connection made under
// the previous ids does not count for the new ones.
void DeviceChannel::SetIdentity(uint16_t vendorId, uint16_t productId, uint16_t usage, uint16_t usagePage) {
    m_vendorId = vendorId;
    m_productId = productId;
    m_usage = usage;
    m_usagePage = usagePage;
    m_connected = false;
}

// Returns 1 when the size is taken and 0 when it is above kMaxDataSize, in which case the previous
// size stays in force. Zero is accepted.
int DeviceChannel::SetDataSize(uint32_t n) {
    if (n > kMaxDataSize) return 0;
    m_dataSize = static_cast<uint16_t>(n);
    return 1;
}

// Takes the lock of the exchange, so a change waits for an attempt in progress and cannot alter
// the time-out between its write and its read. Zero is raised to 1 ms.
void DeviceChannel::SetTimeouts(uint32_t readMs, uint32_t writeMs) {
    std::lock_guard lock(m_ioLock);
    m_readTimeoutMs = std::max<uint32_t>(readMs, 1);
    m_writeTimeoutMs = std::max<uint32_t>(writeMs, 1);
}

// A null trace turns reporting off: both places that report test m_trace first.
void DeviceChannel::SetTrace(std::shared_ptr<WireTrace> trace, std::string deviceTag) {
    m_trace = std::move(trace);
    m_traceTag = std::move(deviceTag);
}

// startedNs has to be read just before the transfer, since a failed transfer is told apart as a
// time-out only by the time passed since then. With a time-out of 500 ms, a failure after 500 ms
// or more is reported as "timeout" and one after 20 ms as "failed".
void DeviceChannel::TraceTransfer(char direction, bool ok, const uint8_t* data, size_t length, uint32_t timeoutMs,
                                  int64_t startedNs) {
    if (!m_trace) return;
    if (ok) {
        m_trace->Report(m_traceTag.c_str(), direction, data, length);
        return;
    }
    // The interface does not tell a time-out from a failure; the time spent does.
    const bool timedOut = NowNs() - startedNs >= int64_t{timeoutMs} * 1000000;
    m_trace->Failure(m_traceTag.c_str(), direction == '>' ? "write" : "read", timedOut ? "timeout" : "failed");
}

// Called with m_ioLock held, before a new request goes out, so that a late reply to an earlier
// request is not read as the answer to the new one. m_owedSince is a ring: m_owedFirst is the
// oldest unanswered request and m_owedCount how many there are.
void DeviceChannel::DropStaleReplies() {
    // The grace times of the default read time-out, scaled with the one in use.
    const int64_t windowNs = int64_t{kStaleReplyWindowMs} * 1000000 * m_readTimeoutMs / kReadTimeoutMs;
    // Multiplying before dividing keeps the fraction: at half the default read time-out the gap is
    // halved, where dividing first would give zero.
    const int64_t gapNs = int64_t{kStaleReplyGapMs} * 1000000 * m_readTimeoutMs / kReadTimeoutMs;
    int64_t lastNs = NowNs();
    while (m_owedCount > 0) {
        // Two limits apply and the earlier wins: the age of the oldest owed request, and the
        // silence since the last stale reply (or since the start of this call).
        const int64_t deadline = std::min(m_owedSince[m_owedFirst] + windowNs, lastNs + gapNs);
        const int64_t left = deadline - NowNs();
        if (left <= 0) break;
        uint8_t stale[kFrameSize];
        uint32_t moved = 0;
        // The remaining time is rounded up to whole milliseconds, so 1 ns left waits 1 ms and
        // 1,500,000 ns waits 2 ms, never zero. A read that fails or runs out ends the draining.
        if (!m_interface.ReadReport(stale, kFrameSize, &moved, static_cast<uint32_t>((left + 999999) / 1000000))) break;
        m_owedFirst = (m_owedFirst + 1) % kMaxOwedReplies;
        --m_owedCount;
        lastNs = NowNs();
        if (m_trace) m_trace->Stale(m_traceTag.c_str(), stale, moved);
    }
    // The rest are forgotten: a device that late is taken for one that will not answer.
    m_owedCount = 0;
}

// Sends one frame and waits for its reply, repeating both when the read fails. A request shorter
// than kFrameSize is padded with zeros, a longer one is cut, and a null one sends a frame of
// zeros. *transferred is zero unless the result is kResultOk.
int DeviceChannel::Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                            uint32_t* transferred) {
    if (transferred) *transferred = 0;
    if (!IsConnected()) return kResultNoReply;

    uint8_t out[kFrameSize] = {};
    if (request) std::memcpy(out, request, std::min(requestLength, kFrameSize));

    for (int attempt = 0; attempt < kExchangeAttempts; ++attempt) {
        // Held from the write to the end of its read: another thread's request between the
        // two would take this request's reply (or have its own dropped as stale).
        std::lock_guard lock(m_ioLock);
        // A retry sends the same bytes, so a late reply to the first attempt answers the second as
        // well and is not drained. Example: the first read times out with one reply owed, the
        // second write makes it two, the late reply is accepted and one remains owed, to be
        // drained before a different request.
        if (m_owedCount > 0 && std::memcmp(out, m_lastRequest, kFrameSize) != 0) DropStaleReplies();

        uint32_t moved = 0;
        int64_t started = NowNs();
        bool ok = m_interface.WriteReport(out, kFrameSize, &moved, m_writeTimeoutMs);
        // A write that ran out of time may still be in the system and reach the device.
        if (ok || NowNs() - started >= int64_t{m_writeTimeoutMs} * 1000000) {
            // With the ring full, the oldest debt is forgotten to make room for this one.
            if (m_owedCount == kMaxOwedReplies) {
                m_owedFirst = (m_owedFirst + 1) % kMaxOwedReplies;
                --m_owedCount;
            }
            m_owedSince[(m_owedFirst + m_owedCount) % kMaxOwedReplies] = started;
            ++m_owedCount;
            std::memcpy(m_lastRequest, out, kFrameSize);
        }
        TraceTransfer('>', ok, out, kFrameSize, m_writeTimeoutMs, started);
        // A failed write ends the exchange at once; only a failed read leads to another attempt.
        if (!ok) return kResultWriteFailed;

        started = NowNs();
        ok = m_interface.ReadReport(reply, static_cast<uint32_t>(replyLength), &moved, m_readTimeoutMs);
        TraceTransfer('<', ok, reply, moved, m_readTimeoutMs, started);
        if (ok) {
            // Replies come in the order of the requests: this one pays the oldest debt.
            if (m_owedCount > 0) {
                m_owedFirst = (m_owedFirst + 1) % kMaxOwedReplies;
                --m_owedCount;
            }
            if (transferred) *transferred = moved;
            return kResultOk;
        }
    }
    return kResultNoReply;
}

// Both buffers must hold kFrameSize bytes. The status byte is looked at only after a successful
// exchange, and a refusal by the device is returned without a retry.
int DeviceChannel::ExchangeFrame(const uint8_t* request, uint8_t* reply) {
    uint32_t got = 0;
    const int result = Exchange(request, kFrameSize, reply, kFrameSize, &got);
    return result == kResultOk ? StatusResult(reply[kFrameStatus]) : result;
}

// One command in one frame. The length field carries what the caller passes, apart from
// dataLength, because a read names a length but sends no data. replyData is left untouched unless
// the result is kResultOk.
int DeviceChannel::Transact(uint8_t command, uint8_t length, uint16_t offset, const uint8_t* data, size_t dataLength,
                            uint8_t* replyData, size_t replyDataLength) {
    uint8_t request[kFrameSize] = {};
    request[kFrameReportId] = kCommandReportId;
    request[kFrameCommand] = command;
    request[kFrameLength] = length;
    StoreOffset(request, offset);
    if (data) std::memcpy(request + kFrameData, data, std::min(dataLength, kFrameDataSize));
    // Comes last, once the header fields and the data are in place, because the checksum is worked
    // out from the frame as it stands.
    StoreChecksum(request);

    uint8_t reply[kFrameSize] = {};
    const int result = ExchangeFrame(request, reply);
    if (result != kResultOk) return result;
    if (replyData) std::memcpy(replyData, reply + kFrameData, std::min(replyDataLength, kFrameDataSize));
    return kResultOk;
}

// Moves total bytes in frames of at most kFrameDataSize, for a read or a write depending on which
// pointer is given. It stops at the first failure, and chunks already moved stay moved. A total of
// zero sends nothing and succeeds.
int DeviceChannel::Chunked(uint8_t command, uint16_t baseOffset, uint8_t* destination, const uint8_t* source,
                           size_t total) {
    uint8_t request[kFrameSize] = {};
    request[kFrameReportId] = kCommandReportId;
    request[kFrameCommand] = command;
    for (size_t p = 0; p < total; p += kFrameDataSize) {
        // A total of kFrameDataSize + 5 gives a full chunk at baseOffset, then one of 5 bytes at
        // baseOffset + kFrameDataSize.
        const size_t n = p + kFrameDataSize < total ? kFrameDataSize : total - p;
        request[kFrameLength] = static_cast<uint8_t>(n);
        StoreOffset(request, static_cast<uint16_t>(baseOffset + p));
        // Bytes past a short last chunk keep the previous chunk's data; the checksum
        // covers them as they stand.
        if (source) std::memcpy(request + kFrameData, source + p, n);
        StoreChecksum(request);

        uint8_t reply[kFrameSize] = {};
        const int result = ExchangeFrame(request, reply);
        if (result != kResultOk) return result;
        if (destination) std::memcpy(destination + p, reply + kFrameData, n);
    }
    return kResultOk;
}

int DeviceChannel::ReadChunked(uint8_t command, uint16_t baseOffset, uint8_t* destination, size_t total) {
    return Chunked(command, baseOffset, destination, nullptr, total);
}

int DeviceChannel::WriteChunked(uint8_t command, uint16_t baseOffset, const uint8_t* source, size_t total) {
    return Chunked(command, baseOffset, nullptr, source, total);
}

// Sends nothing, so kResultOk here does not mean that a frame reached the device.
int DeviceChannel::SendLiveFrame(const uint8_t*, size_t) { return kResultOk; }

int DeviceChannel::BeginTransfer() { return Transact(kCmdBeginTransfer, 0, 0, nullptr, 0, nullptr, 0); }

int DeviceChannel::EndTransfer() {
    // The device wants a moment after the last command of a group before the bracket closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Transact(kCmdEndTransfer, 0, 0, nullptr, 0, nullptr, 0);
}

int DeviceChannel::ReadDeviceInfo(uint8_t* destination) {
    return Transact(kCmdReadDeviceInfo, static_cast<uint8_t>(kDeviceInfoBlockSize), 0, nullptr, 0, destination,
                    kDeviceInfoBlockSize);
}

// A single frame, with address sent as its offset, so destination receives at most kFrameDataSize
// bytes; larger tables go through ReadChunked.
int DeviceChannel::ReadSettings(uint8_t* destination, uint8_t n, uint16_t address) {
    return Transact(kCmdReadSettings, n, address, nullptr, 0, destination, std::min<size_t>(n, kFrameDataSize));
}

int DeviceChannel::WriteSettings(const uint8_t* source, uint8_t n, uint16_t address) {
    return Transact(kCmdWriteSettings, n, address, source, std::min<size_t>(n, kFrameDataSize), nullptr, 0);
}

int DeviceChannel::ReadDefaultKeyTable(uint8_t* destination) {
    return ReadChunked(kCmdReadDefaultKeyTable, 0, destination, DataSize());
}

// Slots count from zero and each starts kKeyTableSlotStride after the one before, so slot 2 is
// read from twice the stride. A slot out of range is refused before anything is sent. destination
// must hold DataSize() bytes.
int DeviceChannel::ReadKeyTable(uint8_t* destination, int slot) {
    if (slot < 0 || slot >= static_cast<int>(kSlotCount)) return kResultBadSlot;
    return ReadChunked(kCmdReadKeyTable, static_cast<uint16_t>(slot * kKeyTableSlotStride), destination, DataSize());
}

int DeviceChannel::WriteKeyTable(const uint8_t* source, int slot) {
    if (slot < 0 || slot >= static_cast<int>(kSlotCount)) return kResultBadSlot;
    return WriteChunked(kCmdWriteKeyTable, static_cast<uint16_t>(slot * kKeyTableSlotStride), source, DataSize());
}

// The image is written from offset 0 in chunks; after a failure the device may hold only its first
// part.
int DeviceChannel::WriteMacroImage(const uint8_t* image, size_t size) {
    return WriteChunked(kCmdWriteMacroImage, 0, image, size);
}

}  // namespace tavrix
