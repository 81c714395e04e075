/*
 * Turns raw bytes from two kinds of desktop event socket into whole messages or lines, and tells
 * which of them mean that the focus moved. Received bytes go in through a stream's Append, in
 * pieces cut at any point, and the caller then repeats Take until it yields nothing more. Both
 * streams hold a buffer with a read offset and drop the consumed front later rather than at each
 * Take. What Take hands out goes to the focus checks, which keep no state and answer false for
 * text they cannot parse.
 */
#include "platform/ipc_events.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace tavrix {

namespace {

constexpr std::string_view kI3IpcMagic = "i3-ipc";
constexpr size_t kI3IpcHeader = 14;

// The text member `name` of a JSON object, empty when the payload is no object or the member
// no text. Parsing never throws.
std::string TextMember(std::string_view payload, const char* name) {
    const nlohmann::json value = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!value.is_object()) return {};
    const auto it = value.find(name);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string I3IpcMessage(uint32_t type, std::string_view payload) {
    std::string message(kI3IpcMagic);
    // Both numbers are copied in host byte order, as the framing asks. Type 2 with the payload
    // "[]" gives 6 + 4 + 4 + 2 = 16 bytes.
    const auto length = static_cast<uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    return message;
}

I3IpcStream::Next I3IpcStream::Take(uint32_t& type, std::string& payload) {
    const size_t available = m_buffer.size() - m_start;
    // Six bytes are enough to judge the magic, so a wrong stream is reported at once instead of
    // waiting for a full header.
    if (available >= kI3IpcMagic.size() && m_buffer.compare(m_start, kI3IpcMagic.size(), kI3IpcMagic) != 0)
        return Next::kBroken;
    if (available < kI3IpcHeader) return Next::kNone;
    uint32_t length = 0;
    std::memcpy(&length, m_buffer.data() + m_start + 6, 4);
    // Checked before waiting for the payload; otherwise a bogus length could keep the buffer
    // growing towards 4 GiB.
    if (length > kMaxI3IpcPayload) return Next::kBroken;
    if (available - kI3IpcHeader < length) return Next::kNone;
    std::memcpy(&type, m_buffer.data() + m_start + 10, 4);
    payload.assign(m_buffer, m_start + kI3IpcHeader, length);
    m_start += kI3IpcHeader + length;
    // The consumed front goes once it is at least half the buffer: each byte moves O(1) times.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return Next::kMessage;
}

bool SwayEventMovesFocus(uint32_t type, std::string_view payload) {
    if (type != kI3IpcWindowEvent && type != kI3IpcWorkspaceEvent) return false;
    const std::string change = TextMember(payload, "change");
    if (type == kI3IpcWorkspaceEvent) return change == "focus";
    return change == "focus" || change == "close";
}

bool I3IpcSubscribed(std::string_view payload) {
    const nlohmann::json value = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!value.is_object()) return false;
    const auto it = value.find("success");
    // The type test comes first because get<bool>() throws on a member that is not a boolean.
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

void LineStream::Append(const char* data, size_t size) {
    while (size > 0) {
        const auto* newline = static_cast<const char*>(std::memchr(data, '\n', size));
        const size_t piece = newline ? static_cast<size_t>(newline - data) : size;
        if (!m_skipping) {
            if (m_partial + piece > kMaxEventLine) {
                // The unfinished line is the last m_partial bytes of the buffer, so shrinking by
                // that much leaves the ended lines alone. With 65000 bytes held, a piece of 1000
                // makes 66000, above 65536: the 65000 go and the rest is skipped up to the next
                // newline.
                m_buffer.resize(m_buffer.size() - m_partial);
                m_partial = 0;
                m_skipping = true;
            } else {
                m_buffer.append(data, piece);
                m_partial += piece;
            }
        }
        if (!newline) return;
        if (!m_skipping) {
            m_buffer.push_back('\n');
            ++m_lines;
        }
        m_partial = 0;
        m_skipping = false;
        size -= piece + 1;
        data = newline + 1;
    }
}

bool LineStream::Take(std::string& line) {
    // Counting the ended lines spares a search through a long line still coming.
    if (m_lines == 0) {
        // No ended line is left, so only the unfinished one lies behind m_start and the erase
        // moves little. Memory is released only here, hence the need to call until false.
        if (m_start > 0) {
            m_buffer.erase(0, m_start);
            m_start = 0;
        }
        return false;
    }
    // A nonzero m_lines guarantees a newline at or after m_start, so the search cannot fail.
    const size_t end = m_buffer.find('\n', m_start);
    line.assign(m_buffer, m_start, end - m_start);
    m_start = end + 1;
    --m_lines;
    return true;
}

bool HyprlandEventMovesFocus(std::string_view line) {
    return line.starts_with("activewindow>>") || line.starts_with("activewindowv2>>");
}

}  // namespace tavrix
