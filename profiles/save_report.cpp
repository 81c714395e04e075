// The report of failed file writes, once per operation of the user.
#include "profiles/save_report.h"

#include <utility>

#include "platform/ascii.h"

namespace tavrix {

SaveFailureReport::SaveFailureReport(std::function<void(std::function<void()>)> post,
                                     std::function<void(const std::vector<std::string>& files)> show)
    : m_post(std::move(post)), m_show(std::move(show)) {}

void SaveFailureReport::BeginOperation(std::string_view control) {
    std::lock_guard lock(m_lock);
    // Further steps on the same control keep m_reported, so a file already told about stays quiet.
    // Failures still queued in m_pending survive a change of control and are shown by the flush
    // under way.
    if (ascii::SameName(control, m_control)) return;
    m_control = std::string(control);
    m_reported.clear();
}

void SaveFailureReport::Written(const std::string& file, bool ok) {
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        if (ok) {
            m_reported.erase(file);
            return;
        }
        if (!m_reported.insert(file).second) return;
        m_pending.push_back(file);
        // Only the failure that makes the queue non-empty asks for a flush; with three files
        // failing before it runs, the second and third join the first one's message.
        first = m_pending.size() == 1;
    }
    if (!first) return;
    // Reached with the lock released, because Flush takes the same non-recursive mutex.
    if (m_post)
        m_post([this] { Flush(); });
    else
        Flush();
}

void SaveFailureReport::Flush() {
    std::vector<std::string> files;
    {
        std::lock_guard lock(m_lock);
        files.swap(m_pending);
    }
    if (!files.empty() && m_show) m_show(files);
}

}  // namespace tavrix
