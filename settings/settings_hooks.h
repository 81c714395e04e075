// What the settings operations ask of the rest of the program; every hook is optional.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "device/device_channel.h"
#include "device/device_ids.h"
#include "device/device_scheduler.h"
#include "settings/device_data.h"
#include "settings/profile_class.h"
#include "ui/ui.h"

namespace tavrix {

struct SettingsHooks {
    // Writes the selected profile file of that class for the device.
    std::function<void(DeviceKind, ProfileClass)> saveProfile;
    // Shows the message box with the language text of `key`.
    std::function<void(std::string_view key)> showMessage;
    // What came of writing one of the profile files (`file` names it); a file not written
    // keeps what it held, and the window tells the user, once per operation.
    std::function<void(const std::string& file, bool written)> fileWritten;
    // Runs the palette dialog modally on `current`; true with `chosen` set on OK.
    std::function<bool(ui::Argb current, ui::Argb& chosen)> pickColour;
    // Keeps the report rate in the mouse profile's side file as the variant codes it: the
    // slider position 1..4, or in the reduced variant the rate code 0..3.
    std::function<void(int value)> storeReportRate;
    // Shows the device's light page again from its current record. Must not call back into
    // ShowDevarSettings, which calls it for the mouse.
    std::function<void(DeviceKind)> refreshLightPage;
    // Lets the light page enable its option groups for the record's mode, after a send.
    std::function<void(DeviceKind)> enableLightGroups;
    // Refreshes the names on the mouse page's buttons for that key-table slot.
    std::function<void(int slot)> refreshButtonLabels;
    // Runs device work on the device's scheduler: the job later, on the scheduler's thread
    // with the channel's lock held, its completion back on the UI thread. Without it the job
    // runs at once on the caller's thread, done right after.
    std::function<void(DeviceKind, DeviceJob, DeviceJobDone)> deviceWork;
};

// The job on the device's scheduler when the hooks have one, else at once on `channel`.
inline void RunDeviceWork(const SettingsHooks* hooks, DeviceKind kind, DeviceChannel* channel, DeviceJob job,
                          DeviceJobDone done = {}) {
    if (hooks && hooks->deviceWork) {
        hooks->deviceWork(kind, std::move(job), std::move(done));
        return;
    }
    const int result = channel ? job(*channel) : kResultNoReply;
    if (done) done(result);
}

}  // namespace tavrix
