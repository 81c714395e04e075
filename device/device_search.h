// Finding a device's command interface among the HID interfaces, and setting a channel up
// for a kind of device. The presence monitors and the command-line tool share both.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device_channel.h"
#include "device/device_ids.h"

namespace tavrix {

// Identifiers and data size as the main window gives them to the channel of `kind`:
// the primary model's ids, usage page 0xFF1C, usage 0x92; the mouse's key tables are 126
// bytes. Clears connected.
void ConfigureChannel(DeviceChannel& channel, DeviceKind kind);

// Product ids of the kind's other models with the primary model's vendor, which the
// presence search accepts as well (keyboard 0x0800 and 0x7200, mouse 0x1099).
std::vector<uint16_t> AlsoAcceptedProducts(DeviceKind kind);

// One search pass under the channel's I/O lock: each path whose vendor id (read from the
// path alone) is the channel's is opened for reading and writing, shared; it is accepted when
// its attributes carry the channel's vendor id and its product id (or one of `alsoAccepted`)
// and its capabilities the channel's usage page and usage, and closed otherwise.
// 1: found, and left open in the channel's interface; 0: not there; -1: the list of
// interfaces could not be read. Does not touch the connected flag.
int FindCommandInterface(DeviceChannel& channel, const std::vector<uint16_t>& alsoAccepted);

}  // namespace tavrix
