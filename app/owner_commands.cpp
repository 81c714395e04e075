// Commands of tavrixctl carried out by the window.
#include "app/owner_commands.h"

#include <string>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "cli/ctl_common.h"
#include "cli/ctl_run.h"

namespace tavrix::app {

OwnerReply RunOwnerCommand(CMainWnd& wnd, emu::DemoDesk* desk, const OwnerRequest& request) {
    ctl::CtlLine line;
    ctl::CapturedOutput output;
    int status;
    {
        const ctl::CaptureOutput capture(output);
        status = ctl::ReadCtlLine(request.args, line);
        if (status < 0) {
            line.folder = request.folder;
            ctl::WindowSide side;
            side.channel = [&wnd](DeviceKind kind) { return &wnd.Channel(kind); };
            side.desk = desk;
            side.demo = desk != nullptr;
            status = ctl::RunCtlLine(line, &side);
        }
    }
    const bool profiles = !line.args.empty() && (line.args[0] == "profile" || line.args[0] == "macro");
    if (!line.args.empty()) wnd.ShowOutsideChanges(profiles);
    OwnerReply reply;
    reply.status = status;
    reply.out = std::move(output.out);
    reply.err = std::move(output.err);
    return reply;
}

OwnerCommandServer::OwnerCommandServer(SingleInstance& instance, CMainWnd& wnd, emu::DemoDesk* desk)
    : m_instance(instance), m_open(std::make_shared<Open>()) {
    CMainWnd* window = &wnd;
    std::shared_ptr<Open> open = m_open;
    m_instance.SetOnRequest([window, desk, open](const OwnerRequest& request, std::shared_ptr<PendingReply> reply) {
        Toolkit().Post([window, desk, open, request, reply] {
            // After the server went the window may be gone too: the listener was let go then.
            if (!open->open) return;
            // The command runs once no presence pass or device job holds a channel it may use;
            // the window goes on meanwhile.
            const bool queued = window->WithAllChannelsSoon([window, desk, open, request, reply] {
                if (open->open) reply->Give(RunOwnerCommand(*window, desk, request));
            });
            if (!queued) {
                OwnerReply closing;
                closing.status = kReplyNotReady;
                closing.err = "tavrixctl: the window is closing; try again\n";
                reply->Give(closing);
            }
        });
    });
}

OwnerCommandServer::~OwnerCommandServer() {
    m_open->open = false;
    m_instance.SetOnRequest({});
}

}  // namespace tavrix::app
