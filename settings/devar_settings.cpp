// The mouse's settings operations on its channel and on the mouse page's controls.
#include "settings/devar_settings.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace tavrix {
namespace {

// A hook left empty means nothing is saved; the caller's change to the record stands either way.
void Save(const SettingsHooks& hooks, ProfileClass profileClass) {
    if (hooks.saveProfile) hooks.saveProfile(DeviceKind::Mouse, profileClass);
}

std::string StageControl(const char* prefix, int stage) { return prefix + std::to_string(stage); }

// Two bytes, low one first: 0x20 followed by 0x03 gives 0x0320, which is 800. The shift binds
// tighter than the bitwise or, so no parentheses are needed.
int SensitivityBase(const DevarData& d) {
    return d.deviceInfo[kInfoSensitivityBase] | d.deviceInfo[kInfoSensitivityBase + 1] << 8;
}

// Stages count from 1 and take three bytes each in red, green, blue order, so stage 2 starts 3
// bytes after kDevarStageColour. The stage must have passed IsStage or come from a loop over the
// stages, as the index is not checked here.
ui::Argb StageColour(const DevarData& d, int stage) {
    const uint8_t* rgb = &d.current[kDevarStageColour + 3 * static_cast<size_t>(stage - 1)];
    return ArgbFromRgb(rgb[0], rgb[1], rgb[2]);
}

// Guards the stage - 1 indexing of the step table and the colour bytes; 0 and kDevarStageCount + 1
// are both refused.
bool IsStage(int stage) { return stage >= 1 && stage <= static_cast<int>(kDevarStageCount); }

// Sends rate code 0..3 as one byte at the report-rate offset of the current slot (through the
// mouse's scheduler, the UI thread never waiting for the mouse) and keeps it in the record; the
// light profile saves it.
void SendReportRate(DeviceChannel& channel, const SettingsHooks& hooks, uint8_t code) {
    DevarData& d = Devar();
    // Byte 0 of the current record is the slot number, so slot 2 gives 2 * kSettingsSlotSize +
    // kDevarReportRate.
    const uint16_t address = static_cast<uint16_t>(d.current[0] * kSettingsSlotSize + kDevarReportRate);
    RunDeviceWork(&hooks, DeviceKind::Mouse, &channel,
                  [code, address](DeviceChannel& c) { return c.WriteSettings(&code, 1, address); });
    d.current[kDevarReportRate] = code;
    d.lightDirty = true;
    Save(hooks, ProfileClass::Light);
}

}  // namespace

const char* ReportRateImage(int code) {
    // The pictures of the rates 125, 250, 500 and 1000 Hz.
    static constexpr const char* kImages[] = {"images/velka/125.png", "images/velka/250.png", "images/velka/500.png",
                                              "images/velka/1000.png"};
    // The null for codes outside 0..3 doubles as the range check of SetReportRateCode.
    return code >= 0 && code <= 3 ? kImages[code] : nullptr;
}

// Drops the alpha byte and writes exactly three bytes: 0xFF102030 becomes 0x10, 0x20, 0x30.
void RgbFromArgb(ui::Argb colour, uint8_t* rgb) {
    rgb[0] = static_cast<uint8_t>(colour >> 16);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour);
}

// The work and its completion hold channel and hooks by reference and window as a plain pointer,
// so all three must stay valid until the completion has run.
void ReadDevarInFull(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, bool afterArrival) {
    // The reads run on the mouse's scheduler into copies of what they replace; the copies
    // that came whole go into the device data afterwards, on this thread.
    const DevarData& d = Devar();
    struct Found {
        DeviceInfoBlock info;
        KeyTable defaults;
        KeyTableSet keys;
        SettingsSlot record;
        bool infoRead = false, defaultsRead = false, recordRead = false, gotData = false;
        std::array<bool, kSlotCount> keysRead{};
    };
    // Shared by both callbacks, which may run after this function has returned.
    auto found = std::make_shared<Found>();
    found->info = d.deviceInfo;
    found->defaults = d.defaultKeyTable;
    found->keys = d.keyTableSet;
    found->record = d.slots[0];
    // The record itself is read only when slot 0 does not hold what a loaded profile put
    // there (no profile could be loaded).
    const bool wantRecord = !d.recordKnown;
    RunDeviceWork(
        &hooks, DeviceKind::Mouse, &channel,
        [found, wantRecord](DeviceChannel& c) {
            // All the reads sit between BeginTransfer and EndTransfer. Each one leaves its own
            // flag in found, so one table that fails to come does not discard the others.
            FullRead read;
            read.Run([&] { return c.BeginTransfer(); });
            found->infoRead = read.Replace(found->info, [&](uint8_t* b) { return c.ReadDeviceInfo(b); });
            found->defaultsRead = read.Replace(found->defaults, [&](uint8_t* b) { return c.ReadDefaultKeyTable(b); });
            for (int slot = 0; slot < static_cast<int>(kSlotCount); ++slot) {
                found->keysRead[static_cast<size_t>(slot)] = read.Replace(
                    found->keys[static_cast<size_t>(slot)], [&](uint8_t* b) { return c.ReadKeyTable(b, slot); });
            }
            if (wantRecord) found->recordRead = read.Read([&] { return ReadRecordIntoSlot0(c, found->record); });
            read.Run([&] { return c.EndTransfer(); });
            found->gotData = read.GotData();
            // The result is Ok whatever the reads gave, and the completion ignores it; the flags
            // in found say what arrived.
            return kResultOk;
        },
        [found, &channel, window, &hooks, afterArrival](int) {
            DevarData& data = Devar();
            if (found->infoRead) data.deviceInfo = found->info;
            if (found->defaultsRead) data.defaultKeyTable = found->defaults;
            for (size_t slot = 0; slot < kSlotCount; ++slot)
                if (found->keysRead[slot]) data.keyTableSet[slot] = found->keys[slot];
            // Slot 0's key table alone decides this; tables read for other slots are stored
            // without marking the keys as known.
            if (found->keysRead[0]) data.keysKnown = true;
            // A profile loaded meanwhile keeps its record.
            if (found->recordRead && !data.recordKnown) {
                std::copy_n(found->record.begin(), kFrameDataSize, data.slots[0].begin());
                data.recordKnown = true;
            }
            // Done whether or not a record was read, so the working record always starts from slot
            // 0, be it filled by a profile or by the mouse. Byte 0 is then set to 0 because
            // SendReportRate computes its address from it.
            std::copy_n(data.slots[0].begin(), kDevarRecordSize, data.current.begin());
            data.current[0] = 0;
            // A mouse that gave nothing leaves the profile files as they are.
            if (found->gotData) Save(hooks, ProfileClass::Device);
            ShowDevarSettings(channel, window, hooks);
            if (afterArrival && hooks.refreshButtonLabels) hooks.refreshButtonLabels(0);
        });
}

void ReloadDevarSettings(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks) {
    auto reload = std::make_shared<RecordReload>();
    RunDeviceWork(
        &hooks, DeviceKind::Mouse, &channel,
        [reload](DeviceChannel& c) {
            *reload = ReadReload(c);
            return kResultOk;
        },
        [reload, &channel, window, &hooks](int) {
            // The profiles are saved only when ApplyReload reports true; the controls are redrawn
            // from the record in either case.
            if (ApplyReload(*reload, Devar())) {
                Save(hooks, ProfileClass::Light);
                Save(hooks, ProfileClass::Device);
            }
            ShowDevarSettings(channel, window, hooks);
        });
}

// Writes the whole working record, which is how edits that only set lightDirty, such as those of
// SetDpiStage, SetDpiColour and SelectReportRate, reach the mouse. The caller gets WriteRecord's
// result.
int SendDevarRecord(DeviceChannel& channel, ui::Window*, const SettingsHooks& hooks) {
    DevarData& d = Devar();
    const int result = WriteRecord(channel, d.current);
    // Cleared whatever the result: an edit made while the mouse is away is not resent later.
    d.lightDirty = false;
    if (hooks.enableLightGroups) hooks.enableLightGroups(DeviceKind::Mouse);
    return result;
}

int HighestDpiStep() { return Devar().deviceInfo[kInfoHighestStep]; }

// With a highest step of 50, 60 becomes 50 and -3 becomes 0. While the device info holds 0 there,
// every step becomes 0.
int ClampDpiStep(int step) { return std::clamp(step, 0, HighestDpiStep()); }

void ShowDevarSettings(DeviceChannel&, ui::Window* window, const SettingsHooks& hooks) {
    const DevarData& d = Devar();
    if (window) {
        const int base = SensitivityBase(d);
        const int highest = HighestDpiStep();
        for (int stage = 1; stage <= static_cast<int>(kDevarStageCount); ++stage) {
            // Step offsets come from a table indexed from 0, unlike the colours, which lie at a
            // fixed stride of three bytes.
            const int step = d.current[kDevarStageStep[stage - 1]];
            ui::WithControl(*window, StageControl("DPI_slider_", stage), [&](ui::Control& c) {
                // The range goes in ahead of the value, so that the step is placed on this mouse's
                // scale.
                c.SetRange(0, highest);
                c.SetValue(step);
            });
            ui::WithControl(*window, StageControl("DPI_label_", stage),
                            [&](ui::Control& c) { c.SetText(std::to_string(SensitivityValue(step, base))); });
            ui::WithControl(*window, StageControl("DPI_btn_", stage),
                            [&](ui::Control& c) { c.SetBkColor(StageColour(d, stage)); });
        }
    }
    if (hooks.refreshLightPage) hooks.refreshLightPage(DeviceKind::Mouse);
}

// Changes the label, the record and the profiles but sends nothing to the mouse; lightDirty marks
// the record as edited.
void SetDpiStage(DeviceChannel&, ui::Window* window, const SettingsHooks& hooks, int stage, int step) {
    if (!IsStage(stage)) return;
    DevarData& d = Devar();
    // Limits the step to what one byte holds, so 300 becomes 255 instead of wrapping to 44. The
    // mouse's own highest step is not applied here; ClampDpiStep does that.
    const uint8_t value = static_cast<uint8_t>(std::clamp(step, 0, 255));
    if (window) {
        ui::WithControl(*window, StageControl("DPI_label_", stage), [&](ui::Control& c) {
            c.SetText(std::to_string(SensitivityValue(value, SensitivityBase(d))));
        });
    }
    d.current[kDevarStageStep[stage - 1]] = value;
    d.lightDirty = true;
    Save(hooks, ProfileClass::Light);
    Save(hooks, ProfileClass::Device);
}

void SetDpiColour(DeviceChannel&, ui::Window* window, const SettingsHooks& hooks, int stage) {
    if (!IsStage(stage) || !hooks.pickColour) return;
    DevarData& d = Devar();
    const std::string name = StageControl("DPI_btn_", stage);
    ui::Control* button = window ? window->FindControl(name) : nullptr;
    // The picker opens on the colour the button shows, or on the record's colour when there is no
    // window or no such button.
    const ui::Argb current = button ? button->BkColor() : StageColour(d, stage);
    ui::Argb chosen = current;
    // A cancelled choice returns before the button, the record or the profile is touched.
    if (!hooks.pickColour(current, chosen)) return;
    if (button) button->SetBkColor(chosen);
    RgbFromArgb(chosen, &d.current[kDevarStageColour + 3 * static_cast<size_t>(stage - 1)]);
    d.lightDirty = true;
    Save(hooks, ProfileClass::Device);
}

// Positions 1..4 stand for codes 0..3, and position 3 serves two rates in turn. A first call with
// 3 shows 3, sets rateToggle and sends code 2 (500 Hz); the next call with 3 is turned into 4,
// clears rateToggle and sends code 3 (1000 Hz).
void SetReportRate(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int position) {
    if (position < 1 || position > 4) return;
    DevarData& d = Devar();
    auto show = [&](int shown) {
        if (hooks.storeReportRate) hooks.storeReportRate(shown);
        if (window) {
            ui::WithControl(*window, "USB_rate_slider",
                            [&](ui::Control& c) { c.SetBkImage(ReportRateImage(shown - 1)); });
        }
    };
    if (position == 3) {
        if (d.rateToggle) {
            // Changing position here lets the test for 4 below do the rest, so that test must stay
            // after this block.
            position = 4;
        } else {
            show(3);
            d.rateToggle = true;
        }
    }
    if (position == 4) {
        show(4);
        d.rateToggle = false;
    } else if (position < 3) {
        show(position);
    }
    // Uses the position as the toggle left it, not as it was passed in.
    SendReportRate(channel, hooks, static_cast<uint8_t>(position - 1));
}

void SetReportRateCode(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int code) {
    const char* image = ReportRateImage(code);
    // Returning here keeps a code outside 0..3 from being stored, shown or sent.
    if (!image) return;
    if (hooks.storeReportRate) hooks.storeReportRate(code);
    if (window) ui::WithControl(*window, kReportRateImageControl, [&](ui::Control& c) { c.SetBkImage(image); });
    SendReportRate(channel, hooks, static_cast<uint8_t>(code));
}

// Takes the code 0..3 directly and only edits and saves the record; unlike SetReportRate it sends
// nothing, so the mouse gets the rate with the next write of the record.
void SelectReportRate(DeviceChannel&, ui::Window*, const SettingsHooks& hooks, int index) {
    if (index < 0 || index > 3) return;
    DevarData& d = Devar();
    d.current[kDevarReportRate] = static_cast<uint8_t>(index);
    d.lightDirty = true;
    Save(hooks, ProfileClass::Light);
}

}  // namespace tavrix
