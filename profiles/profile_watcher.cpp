// The profile watcher passes.
#include "profiles/profile_watcher.h"

#include "platform/log.h"
#include "profiles/profile_index.h"
#include "ui/ui.h"

namespace tavrix {

int LinkedEntry(const ProfileSet& set, int entries, const std::string& programPath) {
    if (programPath.empty()) return -1;
    const IniFile index = LoadProfileIndex(set.kind);
    for (int k = 0; k < entries; ++k) {
        const ProfileLink link = ProfileLinkOf(index, set, k);
        // Only a flag of exactly 1 links; other values are shown as linked but never match.
        if (link.flag == 1 && ui::SameName(link.path, programPath)) return k;
    }
    return -1;
}

bool RunProfileWatcherPass(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                           const std::function<bool(int ms)>& pause) {
    const ProfileSet& set = *row.set;
    const int entries = ui.entryCount();
    if (entries < 0) return false;
    const int remembered = ReadSelectedProfile(set);
    const int linked = LinkedEntry(set, entries, foreground.ProgramPath());
    ui.select(linked >= 0 ? linked : remembered);
    if (!pause(100)) return false;
    // The linked entry's selection stored its own number; the user's choice goes back, so
    // that it returns once the linked program leaves the foreground. Only that number is
    // replaced: a user's pick made meanwhile stands.
    if (linked >= 0 && linked != remembered && ReadSelectedProfile(set) == linked)
        WriteSelectedProfile(set, remembered);
    return true;
}

void RunProfileWatcher(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                       Event& stop) {
    auto pause = [&stop](int ms) { return !stop.Wait(ms); };
    while (pause(1)) {
        if (!RunProfileWatcherPass(row, foreground, ui, pause)) break;
        if (!pause(2000)) break;
    }
    if (stop.IsSet()) LogDebug("%s", row.stopText);
}

}  // namespace tavrix
