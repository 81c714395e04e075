// Which failed file writes the user is told about: once per operation, not once per step.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// The user hears of a file that could not be written the first time it fails in an
// operation. An operation is the run of the user's actions on one control (every step of a
// slider's drag, a held key, the two halves of a rename) and what the program does meanwhile;
// it ends when the user turns to another control. A file that is written again after failing
// is reported again when it next fails, within the same operation too. The failures of one
// turn of the event loop reach the user together, as one message naming their files.
class SaveFailureReport {
public:
    // post runs work later on the UI thread; show tells the user of files in one message.
    SaveFailureReport(std::function<void(std::function<void()>)> post,
                      std::function<void(const std::vector<std::string>& files)> show);

    // The user acted on control (a notification of the window).
    void BeginOperation(std::string_view control);
    // What came of one write; any thread.
    void Written(const std::string& file, bool ok);

private:
    void Flush();

    std::function<void(std::function<void()>)> m_post;
    std::function<void(const std::vector<std::string>&)> m_show;
    std::mutex m_lock;  // the three below
    std::string m_control;
    std::set<std::string> m_reported;  // in this operation, and not written since
    std::vector<std::string> m_pending;
};

}  // namespace tavrix
