// libFuzzer target: the request, reply and activation-token lines of the single-instance socket. Whatever parses
// must encode back to a line that parses to the same request or reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owner_request.h"
#include "platform/single_instance.h"

namespace {

// Aborts the run so the fuzzer keeps the input: a broken invariant is a finding like a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string_view WithoutNewline(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace tavrix;
    OwnerRequest request;
    const int parsed = ParseRequestLine(input, request);
    Check(parsed == kRequestOk || parsed == kRequestUnknown || parsed == kRequestMalformed);
    if (parsed == kRequestOk) {
        Check(!request.folder.empty() && request.folder.front() == '/');
        Check(request.args.size() <= kMaxRequestArgs);
        const std::string again = EncodeRequest(request);
        Check(again.back() == '\n' && again.find('\n') == again.size() - 1);
        OwnerRequest back;
        Check(ParseRequestLine(WithoutNewline(again), back) == kRequestOk);
        Check(back.folder == request.folder && back.args == request.args);
    } else {
        Check(request.folder.empty() && request.args.empty());
    }
    OwnerReply reply;
    const int answered = ParseReplyLine(input, reply);
    Check(answered == kRequestOk || answered == kRequestUnknown || answered == kRequestMalformed);
    if (answered == kRequestOk) {
        Check(reply.status >= 0 && reply.status <= 255);
        OwnerReply back;
        Check(ParseReplyLine(WithoutNewline(EncodeReply(reply)), back) == kRequestOk);
        Check(back.status == reply.status && back.out == reply.out && back.err == reply.err);
    }
    // An activation token the listener keeps fits its one line, and no line break or space
    // gets into it.
    if (ValidActivationToken(std::string(input)))
        Check(!input.empty() && input.size() <= 200 && input.find_first_of(" \t\r\n") == std::string_view::npos);
    return 0;
}
