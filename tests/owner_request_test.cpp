// The request and reply lines of the single-instance socket: round trips and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/owner_request.h"

namespace tavrix {
namespace {

std::string WithoutNewline(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Guards arguments that change on the way (an escape lost, a tab splitting one word in two):
// what is encoded parses back to the same folder and words, on one line.
TEST(OwnerRequest, RoundTripsEveryByte) {
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    const OwnerRequest cases[] = {
        {"/home/user", {"set", "ms", "dpi", "2", "1600"}},
        {"/", {}},
        {"/tmp/a\tb\nc%d", {"profile", "import", "ms-device", "name with\ttab.tavrixprofile", ""}},
        {"/x", {everyByte, "%", "%25", "\r"}},
    };
    for (const OwnerRequest& c : cases) {
        const std::string line = EncodeRequest(c);
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
        OwnerRequest back;
        ASSERT_EQ(ParseRequestLine(WithoutNewline(line), back), kRequestOk) << line;
        EXPECT_EQ(back.folder, c.folder);
        EXPECT_EQ(back.args, c.args);
    }
    const OwnerReply reply{7, "first\nsecond\t%\n", std::string("tavrixctl: a \x01 b\n")};
    OwnerReply back;
    ASSERT_EQ(ParseReplyLine(WithoutNewline(EncodeReply(reply)), back), kRequestOk);
    EXPECT_EQ(back.status, 7);
    EXPECT_EQ(back.out, reply.out);
    EXPECT_EQ(back.err, reply.err);
}

// Guards a parser that takes what a peer sends on trust: unknown words, broken escapes, raw
// control bytes, a relative folder, too many words or bytes are each refused with a status.
TEST(OwnerRequest, RefusesWhatItDoesNotKnow) {
    const struct {
        const char* what;
        std::string line;
        int result;
    } cases[] = {
        {"raise", "raise", kRequestUnknown},
        {"empty", "", kRequestUnknown},
        {"another word", "delete\t/\tall", kRequestUnknown},
        {"no folder", "run", kRequestMalformed},
        {"an empty folder", "run\t\tget", kRequestMalformed},
        {"a relative folder", "run\thome\tget", kRequestMalformed},
        {"a cut escape", "run\t/x\tab%4", kRequestMalformed},
        {"a bad escape", "run\t/x\t%G0", kRequestMalformed},
        {"an escaped NUL", "run\t/x\ta%00b", kRequestMalformed},
        {"a raw control byte",
         "run\t/x\ta\x01"
         "b",
         kRequestMalformed},
        {"too many words", "run\t/x" + std::string(kMaxRequestArgs + 1, '\t'), kRequestMalformed},
        {"too long", "run\t/" + std::string(kMaxRequestLine, 'a'), kRequestMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnerRequest out{"/stale", {"stale"}};
        EXPECT_EQ(ParseRequestLine(c.line, out), c.result);
        EXPECT_TRUE(out.folder.empty() && out.args.empty());
    }
    OwnerRequest most;
    EXPECT_EQ(ParseRequestLine("run\t/x" + std::string(kMaxRequestArgs, '\t'), most), kRequestOk);
    EXPECT_EQ(most.args.size(), kMaxRequestArgs);

    const struct {
        const char* what;
        std::string line;
        int result;
    } replies[] = {
        {"a request", "run\t/\tget", kRequestUnknown},
        {"a status above 255", "reply\t256\t\t", kRequestMalformed},
        {"a signed status", "reply\t-1\t\t", kRequestMalformed},
        {"no error field", "reply\t0\tout", kRequestMalformed},
        {"a field too many", "reply\t0\t\t\t", kRequestMalformed},
    };
    for (const auto& c : replies) {
        SCOPED_TRACE(c.what);
        OwnerReply out;
        EXPECT_EQ(ParseReplyLine(c.line, out), c.result);
    }
}

}  // namespace
}  // namespace tavrix
