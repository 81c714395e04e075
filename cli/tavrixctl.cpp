// tavrixctl: the command-line tool. While the window runs for this user, the commands that
// work on a device, a profile or a macro are handed to it and carried out there, so that the
// two never talk to one device at once nor undo each other's files; otherwise the tool acts
// alone (ctl_run.cpp).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/ctl_run.h"
#include "platform/log.h"
#include "platform/owner_request.h"
#include "platform/single_instance.h"
#include "profiles/profile_blob.h"

namespace {

// How long a tool waits for another one acting alone (or a window starting) to let go.
constexpr int kAloneWaitMs = 30000;

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    for (int i = 0; i < 4; ++i) {
        if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

// Profile files the tool found damaged while acting alone were kept aside: it says where.
int TellKeptAside(int status) {
    for (const tavrix::KeptAsideFile& file : tavrix::TakeKeptAsideFiles())
        std::fprintf(stderr, "tavrixctl: %s could not be read and was kept as %s%s\n",
                     file.index ? "the profile index" : "a profile file", file.keptAs.c_str(),
                     file.index ? "; the list was made again from the profile files found" : "");
    return status;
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
        // A window that does not take commands yet (starting, or closing) is asked again; a
        // holder of the lock that does not answer is another tool acting alone, or a window
        // starting: the tool waits for it, for a while, and asks again meanwhile. Nobody
        // there: the tool acts alone, holding the lock a starting window takes, so that
        // another tool or a window never talks to the devices or the files meanwhile.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAloneWaitMs);
        const char* told = nullptr;
        auto waitFor = [&](const char* whom) {
            if (std::chrono::steady_clock::now() >= giveUp) return false;
            if (told != whom) std::fprintf(stderr, "tavrixctl: waiting for %s\n", whom);
            told = whom;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        };
        for (;;) {
            const int asked = request.folder.empty()
                                  ? 0
                                  : SingleInstance::AskRunningInstance(kProgramInstanceName, request, reply, why);
            if (asked > 0) {
                if (reply.status == kReplyNotReady) {
                    if (waitFor("the window to take commands")) continue;
                    reply.status = ctl::kExitDevice;
                }
                std::fwrite(reply.out.data(), 1, reply.out.size(), stdout);
                std::fwrite(reply.err.data(), 1, reply.err.size(), stderr);
                return reply.status;
            }
            if (asked == -1) return ctl::Fail(ctl::kExitDevice, why);
            SingleInstance alone;
            if (alone.Acquire(kProgramInstanceName, false)) return TellKeptAside(ctl::RunCtlLine(line, nullptr));
            if (!waitFor("another tavrixctl or a starting window"))
                return ctl::Fail(ctl::kExitDevice, "another tavrixctl, or a window starting, still holds the devices");
        }
    }
    return TellKeptAside(ctl::RunCtlLine(line, nullptr));
}
