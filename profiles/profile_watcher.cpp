// The profile watcher passes.
#include "profiles/profile_watcher.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/log.h"
#include "profiles/profile_index.h"
#include "ui/ui.h"

namespace tavrix {

int LinkedEntry(const ProfileSet& set, int entries, const std::string& programPath) {
    return LinkedEntry(set, entries, ForegroundProgram{programPath, {}});
}

int LinkedEntry(const ProfileSet& set, int entries, const ForegroundProgram& program) {
    if (program.path.empty() && program.appId.empty()) return -1;
    return LinkedEntry(LoadProfileIndex(set.kind), set, entries, program);
}

int LinkedEntry(const IniFile& index, const ProfileSet& set, int entries, const ForegroundProgram& program) {
    if (program.path.empty() && program.appId.empty()) return -1;
    // Only the entries with a key in the link section can be linked (a missing flag reads 0):
    // one pass over that section instead of a lookup for every entry.
    std::vector<int> flagged;
    for (const auto& [key, value] : index.Entries(set.linkSection)) {
        int k = -1;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), k);
        if (error == std::errc() && end == key.data() + key.size() && k >= 0 && k < entries && key == std::to_string(k))
            flagged.push_back(k);
    }
    std::sort(flagged.begin(), flagged.end());
    for (int k : flagged) {
        const ProfileLink link = ProfileLinkOf(index, set, k);
        // Only a flag of exactly 1 links; other values are shown as linked but never match.
        if (link.flag == 1 && LinkNamesProgram(link.path, program)) return k;
    }
    return -1;
}

bool RunProfileWatcherPass(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                           const std::function<bool(int ms)>& pause) {
    const ProfileSet& set = *row.set;
    // The files are read here; the UI thread only counts and selects. The lowest linked entry
    // of the whole index is the lowest of the list's first entries whenever it is one of them.
    const IniFile index = LoadProfileIndex(set.kind);
    const int remembered = SelectedProfile(index, set);
    const int lowestLinked = LinkedEntry(index, set, kMaxProfileCount, foreground.Program());
    int entries = -1;
    int linked = -1;
    auto work = [&] {
        entries = ui.entryCount();
        if (entries < 0) return;
        linked = lowestLinked < entries ? lowestLinked : -1;
        ui.select(linked >= 0 ? linked : remembered);
    };
    if (ui.onUi)
        ui.onUi(work);
    else
        work();
    if (entries < 0) return false;
    // The selection a watcher makes is never stored: the select section keeps the user's
    // choice throughout, which returns once the linked program leaves the foreground, and the
    // saves made meanwhile go to the linked profile, whose data the program then holds.
    return pause(100);
}

void RunProfileWatcher(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                       Event& stop, int fallbackPassMs) {
    auto pause = [&stop](int ms) { return !stop.Wait(ms); };
    // Listening before the first pass: a change while a pass runs leaves the event set, and
    // the next wait returns at once.
    Event changed(Event::ResetMode::Auto);
    foreground.AddChangeListener(&changed);
    // A look at the stop event, not a sleep: each pass ends with its own wait on it.
    while (!stop.Wait(0)) {
        if (!RunProfileWatcherPass(row, foreground, ui, pause)) break;
        if (WaitForAny({&stop, &changed}, fallbackPassMs) == 0) break;
    }
    foreground.RemoveChangeListener(&changed);
    if (stop.IsSet()) LogDebug("%s", row.stopText);
}

}  // namespace tavrix
