// The splitting of the Sway and Hyprland event streams and what their events say.
#include "platform/ipc_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrix {
namespace {

struct Frame {
    uint32_t type;
    std::string payload;
    bool operator==(const Frame&) const = default;
};

// Feeds `bytes` in pieces of `piece` bytes; the frames taken and whether the stream broke.
std::vector<Frame> Frames(const std::string& bytes, size_t piece, bool& broken) {
    I3IpcStream stream;
    std::vector<Frame> frames;
    broken = false;
    for (size_t at = 0; at < bytes.size() && !broken; at += piece) {
        stream.Append(bytes.data() + at, std::min(piece, bytes.size() - at));
        Frame f{};
        for (;;) {
            const I3IpcStream::Next next = stream.Take(f.type, f.payload);
            if (next == I3IpcStream::Next::kMessage) frames.push_back(f);
            if (next == I3IpcStream::Next::kBroken) broken = true;
            if (next != I3IpcStream::Next::kMessage) break;
        }
    }
    return frames;
}

// Guards the framing: whole messages whatever pieces they arrive in, an empty payload, a
// message not yet whole, and a header without the magic or with an oversized length, which
// break the stream after the messages before them.
TEST(IpcEvents, I3IpcFramesArriveWholeInAnyPieces) {
    const std::string focus = R"({"change":"focus"})";
    const std::string two = I3IpcMessage(kI3IpcWindowEvent, focus) + I3IpcMessage(kI3IpcSubscribe, "");
    std::string oversized = I3IpcMessage(kI3IpcWindowEvent, "");
    const uint32_t huge = kMaxI3IpcPayload + 1;
    oversized.replace(6, 4, reinterpret_cast<const char*>(&huge), 4);
    const struct {
        std::string bytes;
        std::vector<Frame> frames;
        bool broken;
    } cases[] = {
        {two, {{kI3IpcWindowEvent, focus}, {kI3IpcSubscribe, ""}}, false},
        {two.substr(0, two.size() - 1), {{kI3IpcWindowEvent, focus}}, false},
        {I3IpcMessage(kI3IpcWindowEvent, focus).substr(0, 13), {}, false},
        {I3IpcMessage(kI3IpcWindowEvent, focus) + "i3-ipd" + std::string(8, '\0'), {{kI3IpcWindowEvent, focus}}, true},
        {"xx", {}, false},  // too short to tell
        {"i3-ipX", {}, true},
        {oversized, {}, true},
        {"garbage that is long enough", {}, true},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes in pieces of " << piece);
            bool broken = false;
            EXPECT_EQ(Frames(c.bytes, piece, broken), c.frames);
            EXPECT_EQ(broken, c.broken);
        }
}

// Guards which Sway events wake the watchers: a window gaining the focus or closing, a
// workspace gaining it; other changes, other types and what is not JSON do not.
TEST(IpcEvents, SwayEventsThatMoveTheFocus) {
    const struct {
        uint32_t type;
        std::string payload;
        bool moves;
    } cases[] = {
        {kI3IpcWindowEvent, R"({"change":"focus","container":{"pid":7}})", true},
        {kI3IpcWindowEvent, R"({"change":"close"})", true},
        {kI3IpcWorkspaceEvent, R"({"change":"focus","current":{}})", true},
        {kI3IpcWindowEvent, R"({"change":"title"})", false},
        {kI3IpcWorkspaceEvent, R"({"change":"close"})", false},
        {kI3IpcEventBit | 4, R"({"change":"focus"})", false},  // barconfig_update
        {3, R"({"change":"focus"})", false},                   // an answer, not an event
        {kI3IpcWindowEvent, R"({"change":7})", false},
        {kI3IpcWindowEvent, R"(["focus"])", false},
        {kI3IpcWindowEvent, R"({"change":"focus")", false},
        {kI3IpcWindowEvent, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SwayEventMovesFocus(c.type, c.payload), c.moves) << c.payload;
    EXPECT_TRUE(I3IpcSubscribed(R"({"success":true})"));
    for (const char* no : {R"({"success":false})", R"({"success":1})", "[]", "", "{"})
        EXPECT_FALSE(I3IpcSubscribed(no)) << no;
}

// Guards the line splitting of Hyprland's event socket: lines in any pieces, the last one
// only once ended, an overlong line dropped whole without losing the next, and which lines
// tell of a move of the focus.
TEST(IpcEvents, HyprlandLines) {
    const std::string longest(kMaxEventLine, 'y'), overlong(kMaxEventLine + 1, 'x');
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"workspace>>2\nactivewindow>>kitty,~\n", {"workspace>>2", "activewindow>>kitty,~"}},
        {"a\n\nb", {"a", ""}},
        {overlong + "\nactivewindowv2>>5f3a\n", {"activewindowv2>>5f3a"}},
        {"ab\n" + overlong + "\n", {"ab"}},
        {longest + "\n" + overlong + "\n", {longest}},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 21}) {
            SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes in pieces of " << piece);
            LineStream stream;
            std::vector<std::string> lines;
            std::string line;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                stream.Append(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
                while (stream.Take(line)) lines.push_back(line);
            }
            EXPECT_EQ(lines, c.lines);
        }
    for (const char* yes : {"activewindow>>kitty,~", "activewindow>>,", "activewindowv2>>5f3a", "activewindowv2>>,"})
        EXPECT_TRUE(HyprlandEventMovesFocus(yes)) << yes;
    for (const char* no :
         {"workspace>>2", "activewindow", "activewindow>", "openwindow>>5f3a,1,kitty,~", "", "xactivewindow>>a,b"})
        EXPECT_FALSE(HyprlandEventMovesFocus(no)) << no;
}

}  // namespace
}  // namespace tavrix
