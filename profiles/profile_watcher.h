// The profile watchers: while a program linked to a profile has the foreground window, that
// profile is selected and applied; otherwise the user's own choice is applied again.
#pragma once

#include <functional>
#include <iterator>

#include "platform/event.h"
#include "platform/ini_file.h"
#include "platform/foreground_process.h"
#include "profiles/profile_set.h"

namespace tavrix {

struct ProfileWatcherRow {
    const ProfileSet* set;  // its list, index file and link, process and select sections
    const char* stopText;   // the debug line written when the watcher is asked to stop
};

// In the order the main window starts them. The mouse light and keyboard light sets have no
// watcher; the mouse device watcher works on the list the mouse device profiles are shown in.
// clang-format off
inline const ProfileWatcherRow kProfileWatchers[] = {
    {&kKeyboardDeviceSet, "键盘灯光进程侦测线程设定退出"},
    {&kKeyboardKeysSet, "键盘按键进程侦测线程设定退出"},
    {&kMouseDeviceSet, "鼠标灯光进程侦测线程设定退出"},
    {&kMouseKeysSet, "鼠标按键进程线程设定退出"},
    {&kMousepadLightSet, "鼠标垫灯光进程侦测线程设定退出"},
};
// clang-format on
constexpr size_t kProfileWatcherCount = std::size(kProfileWatchers);

// What a watcher asks of the user-interface thread. A pass makes one trip there: `onUi` runs
// its work on that thread and returns once it ran (empty: the work runs on the caller's
// thread); the work counts the entries and selects one.
struct ProfileWatcherUi {
    std::function<void(const std::function<void()>& work)> onUi;
    // Entries in the set's list; -1 when the window or the list is gone (the watcher ends).
    std::function<int()> entryCount;
    // Selects entry k of the list, applying it unless it is selected already, without storing
    // it as the user's selection.
    std::function<void(int k)> select;
};

// The entry of the set linked to `program`: the lowest of the first `entries` whose link flag
// is exactly 1 and whose stored value names it (LinkNamesProgram: the same path, or the same
// window class or app id, without regard to case); -1 none.
int LinkedEntry(const ProfileSet& set, int entries, const ForegroundProgram& program);
// The same in an index already read.
int LinkedEntry(const IniFile& index, const ProfileSet& set, int entries, const ForegroundProgram& program);
// The same for a program known by its path alone.
int LinkedEntry(const ProfileSet& set, int entries, const std::string& programPath);

// One pass: the linked entry or the user's remembered one selected; the stored selection is
// left as it is (the list's select applies without storing). `pause(ms)` waits and is false when the watcher was
// asked to stop meanwhile. False when the watcher is to end (no list, or asked to stop).
bool RunProfileWatcherPass(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                           const std::function<bool(int ms)>& pause);

// The watcher thread's body: a pass at once when the foreground program changes (where the
// backend reports changes), else every two seconds, until `stop` is set or the list goes.
void RunProfileWatcher(const ProfileWatcherRow& row, ForegroundProcess& foreground, const ProfileWatcherUi& ui,
                       Event& stop, int fallbackPassMs = 2000);

}  // namespace tavrix
