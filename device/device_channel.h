// DeviceChannel: the command connection to one device. It frames commands into 64-byte
// reports with a checksum, exchanges them with retries, moves larger data in 56-byte chunks,
// and offers the device's command catalogue as operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "device/hid_device.h"
#include "device/protocol.h"

namespace tavrix {

class WireTrace;

// Result codes of every channel operation.
constexpr int kResultOk = 1;            // success
constexpr int kResultNoReply = 0;       // not connected, or no reply after the last attempt
constexpr int kResultWriteFailed = -1;  // the request could not be written
constexpr int kResultStatusFF = -102;   // the device answered with status 0xFF
constexpr int kResultStatusFE = -103;   // the device answered with status 0xFE
constexpr int kResultBadSlot = -201;    // a key-table slot outside 0..4

constexpr uint16_t kMaxDataSize = 512;  // longest key table a channel moves
constexpr uint32_t kWriteTimeoutMs = 1000;
constexpr uint32_t kReadTimeoutMs = 300;
constexpr int kExchangeAttempts = 4;
// Replies still owed for requests written are awaited, before a different request goes out,
// at most this long after the write they answer (the span of one exchange's four reply
// waits) ...
constexpr uint32_t kStaleReplyWindowMs = kExchangeAttempts * kReadTimeoutMs;
// ... and at most this long after the previous one came (or the wait began): longer than the
// spacing of repeated writes, one reply time-out and the write.
constexpr uint32_t kStaleReplyGapMs = kReadTimeoutMs + 100;
// Writes whose replies are remembered as owed; more identical requests in a row than this
// forget the oldest.
constexpr size_t kMaxOwedReplies = 16;

class DeviceChannel {
public:
    DeviceChannel();  // interface on the default HID backend
    explicit DeviceChannel(std::shared_ptr<HidBackend> backend);
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // Stores the expected identifiers and clears connected.
    void SetIdentity(uint16_t vendorId, uint16_t productId, uint16_t usage, uint16_t usagePage);
    // 1 when n became the key-table data size; 0, with nothing changed, when n > 512.
    int SetDataSize(uint32_t n);
    uint16_t DataSize() const { return m_dataSize.load(); }
    uint16_t VendorId() const { return m_vendorId; }
    uint16_t ProductId() const { return m_productId; }
    uint16_t Usage() const { return m_usage; }
    uint16_t UsagePage() const { return m_usagePage; }

    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected.store(connected); }
    bool PreviewPaused() const { return m_previewPaused.load(); }
    void SetPreviewPaused(bool paused) { m_previewPaused.store(paused); }

    // The command interface and the lock around each transfer on it. The presence search
    // holds the lock for its whole pass; it is re-entrant for the profile selection it runs.
    HidDevice& Interface() { return m_interface; }
    std::recursive_mutex& IoLock() { return m_ioLock; }

    // The write and read time-outs of each exchange (1000 and 300 ms unless set); the stale
    // reply grace times follow the read time-out. Tests of faults shorten them.
    void SetTimeouts(uint32_t readMs, uint32_t writeMs);

    // Every report this channel moves is written to the trace under the device tag.
    void SetTrace(std::shared_ptr<WireTrace> trace, std::string deviceTag);

    // One command and one reply: the request padded or cut to 64 bytes, written with a
    // 1000 ms time-out, the reply read with 300 ms; a missing reply sends the request again,
    // 4 attempts in all. 1 with the reply in `reply`; 0 not connected or no reply; -1 the
    // write failed (not retried). *transferred is the number of bytes read, 0 on failure.
    //
    // The device answers every request it receives exactly once, late or not, and a reply
    // does not say which request it answers. So the channel counts the replies it is owed:
    // before a request different from the last one written goes out, owed replies arriving
    // within the grace times above are read and dropped (traced as "! stale"), and the rest
    // are forgotten. A late reply can then only be taken for an identical request. The lock
    // is held from the write to the end of its read, so that no other thread's request
    // comes between a request and its reply.
    int Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                 uint32_t* transferred);

    // One frame: command, byte 4 (length or fixed value), offset, up to 56 data bytes. The
    // reply's status gives the result (0xFF -102, 0xFE -103); on 1 the reply's data (from
    // byte 8) goes to replyData.
    int Transact(uint8_t command, uint8_t length, uint16_t offset, const uint8_t* data, size_t dataLength,
                 uint8_t* replyData, size_t replyDataLength);

    // Chunked transfers of `total` bytes at baseOffset: 56 bytes a frame, the last one
    // shorter. The first failure ends the transfer with its result; chunks already moved stay
    // moved (and, for a read, copied). The request is not cleared between chunks.
    int ReadChunked(uint8_t command, uint16_t baseOffset, uint8_t* destination, size_t total);
    int WriteChunked(uint8_t command, uint16_t baseOffset, const uint8_t* source, size_t total);

    // The devices take no live preview frames: nothing is sent.
    int SendLiveFrame(const uint8_t* frame, size_t length);

    // The command catalogue. Reads copy into their destination only on success.
    int BeginTransfer();
    int EndTransfer();                                                      // sent 10 ms after it is built
    int ReadDeviceInfo(uint8_t* destination);                               // 33 bytes
    int ReadSettings(uint8_t* destination, uint8_t n, uint16_t address);    // n in 1..56
    int WriteSettings(const uint8_t* source, uint8_t n, uint16_t address);  // n in 1..56
    int ReadDefaultKeyTable(uint8_t* destination);                          // data size bytes
    int ReadKeyTable(uint8_t* destination, int slot);                       // slot 0..4, else -201
    int WriteKeyTable(const uint8_t* source, int slot);                     // slot 0..4, else -201
    int WriteMacroImage(const uint8_t* image, size_t size);

private:
    // One 64-byte frame and its 64-byte reply; the reply's status turns into the result.
    int ExchangeFrame(const uint8_t* request, uint8_t* reply);
    int Chunked(uint8_t command, uint16_t baseOffset, uint8_t* destination, const uint8_t* source, size_t total);
    void TraceTransfer(char direction, bool ok, const uint8_t* data, size_t length, uint32_t timeoutMs,
                       int64_t startedNs);
    // Reads and drops the replies owed for earlier requests; the I/O lock is held.
    void DropStaleReplies();

    std::atomic<uint16_t> m_dataSize{kMaxDataSize};
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    uint16_t m_usage = 0;
    uint16_t m_usagePage = 0;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_previewPaused{false};
    HidDevice m_interface;
    std::recursive_mutex m_ioLock;
    std::shared_ptr<WireTrace> m_trace;
    std::string m_traceTag;
    // Under the I/O lock.
    uint32_t m_readTimeoutMs = kReadTimeoutMs;
    uint32_t m_writeTimeoutMs = kWriteTimeoutMs;
    // Under the I/O lock: the last request written and the write times (steady clock, ns)
    // of the requests whose replies have not come yet, oldest first, in a ring.
    uint8_t m_lastRequest[kFrameSize] = {};
    int64_t m_owedSince[kMaxOwedReplies] = {};
    size_t m_owedFirst = 0;
    size_t m_owedCount = 0;
};

}  // namespace tavrix
