// tavrixctl: the command-line tool. While the window runs for this user, the commands that
// work on a device, a profile or a macro are handed to it and carried out there, so that the
// two never talk to one device at once nor undo each other's files; otherwise the tool acts
// alone (ctl_run.cpp).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ctl_run.h"
#include "platform/log.h"
#include "platform/owner_request.h"
#include "platform/single_instance.h"

namespace {

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    for (int i = 0; i < 4; ++i) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavrix;
    ctl::CtlLine line;
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (const int status = ctl::ReadCtlLine(words, line); status >= 0) return status;
    if (line.verbose) SetLogEnabled(true);  // as TAVRIX_LOG=debug
    if (ctl::CommandForWindow(line)) {
        OwnerRequest request;
        request.folder = WorkingFolder();
        request.args = words;
        OwnerReply reply;
        std::string why;
        const int asked = request.folder.empty()
                              ? 0
                              : SingleInstance::AskRunningInstance(kProgramInstanceName, request, reply, why);
        if (asked > 0) {
            std::fwrite(reply.out.data(), 1, reply.out.size(), stdout);
            std::fwrite(reply.err.data(), 1, reply.err.size(), stderr);
            return reply.status;
        }
        if (asked < 0) return ctl::Fail(ctl::kExitDevice, why);
    }
    return ctl::RunCtlLine(line, nullptr);
}
