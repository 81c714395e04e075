// The mouse's settings: reading it, sending its record, and the sensitivity and report-rate edits.
#pragma once

#include <cstdint>

#include "device/device_channel.h"
#include "platform/variant.h"
#include "settings/device_data.h"
#include "settings/settings_hooks.h"
#include "ui/ui.h"

namespace tavrix {

// DPI of a sensitivity step: 100 a step up to 48, 200 a step from 49 on.
constexpr int SensitivityValue(int step, int base) { return step <= 48 ? step * 100 + base : step * 200 + base - 4800; }

// Colour of the controls from R, G, B, and back.
constexpr ui::Argb ArgbFromRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | uint32_t{red} << 16 | uint32_t{green} << 8 | uint32_t{blue};
}
void RgbFromArgb(ui::Argb colour, uint8_t* rgb);

// The mouse's information block and key tables; slot 0 becomes current; the device profile is
// saved and the page shown. `afterArrival` also refreshes the button labels of slot 0. The
// reads run on the mouse's scheduler when the hooks have one (the data and the page change
// once they are done, on the caller's thread), else at once; so does the reload.
void ReadDevarInFull(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, bool afterArrival);
// The record at address 0 into slot 0, made current after a change made on the mouse.
void ReloadDevarSettings(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);
// The current record as a 56-byte write at address 0; clears the light-dirty flag. The
// write's result.
int SendDevarRecord(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);
// Sensitivity sliders, labels and colour buttons from the current record, then the light page.
void ShowDevarSettings(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks);
// The highest sensitivity step the mouse takes (its information byte 12; 0 before the first
// read), and a step held to 0..that: the range every sensitivity slider gets, so what a
// slider can give. Callers without a slider hold their steps with ClampDpiStep.
int HighestDpiStep();
int ClampDpiStep(int step);
// Stage 1..6 takes `step` (the slider's value, kept as it is within a byte) ("valuechanged" on DPI_slider_N).
void SetDpiStage(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int stage, int step);
// Stage 1..6 takes a colour chosen in the palette dialog (a click on DPI_btn_N).
void SetDpiColour(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int stage);
// The control that pictures the report rate: the slider in the full variant; in the reduced one
// the picture above the four rate buttons rate_slider1 … rate_slider4.
inline constexpr const char* kReportRateImageControl = kReducedVariant ? "USB_rate_slider1" : "USB_rate_slider";
// The picture of rate code 0..3 (125, 250, 500, 1000 Hz); null for any other value.
const char* ReportRateImage(int code);

// Position 1..4 of USB_rate_slider; sent to the mouse at once.
void SetReportRate(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int position);
// Rate code 0..3 from the rate buttons of the reduced variant: stored in the side file as it
// is, pictured, sent to the mouse at once and kept in the record; no rate toggle.
void SetReportRateCode(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int code);
// Index 0..3 of ms_report_fct_combo; reaches the mouse with the next record write.
void SelectReportRate(DeviceChannel& channel, ui::Window* window, const SettingsHooks& hooks, int index);

}  // namespace tavrix
