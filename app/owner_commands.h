// The commands tavrixctl hands to the running window over the single-instance socket: carried
// out on the UI thread with the window's own channels and device data, the pages shown again.
#pragma once

#include "platform/owner_request.h"
#include "platform/single_instance.h"

namespace tavrix::emu {
class DemoDesk;
}

namespace tavrix::app {

class CMainWnd;

// One request on the UI thread: the command's exit status and what it printed.
OwnerReply RunOwnerCommand(CMainWnd& wnd, emu::DemoDesk* desk, const OwnerRequest& request);

// Serves the instance's requests for as long as it lives: each one hops to the UI thread
// (a posted call), the listener waiting for its reply. Made after the window is created and
// destroyed before it goes; the destructor waits for a request in progress to be let go.
class OwnerCommandServer {
public:
    OwnerCommandServer(SingleInstance& instance, CMainWnd& wnd, emu::DemoDesk* desk);
    ~OwnerCommandServer();
    OwnerCommandServer(const OwnerCommandServer&) = delete;
    OwnerCommandServer& operator=(const OwnerCommandServer&) = delete;

private:
    struct Open {
        bool open = true;  // UI thread only
    };
    SingleInstance& m_instance;
    std::shared_ptr<Open> m_open;
};

}  // namespace tavrix::app
