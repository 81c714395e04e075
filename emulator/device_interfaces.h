// The HID interfaces each emulated device model puts on the virtual bus.
#pragma once

#include <memory>
#include <vector>

#include "device/device_ids.h"
#include "device/protocol.h"
#include "emulator/virtual_hid_bus.h"

namespace tavrix::emu {

struct PluggedDevice {
    const DeviceModel* model = nullptr;
    std::shared_ptr<VirtualEndpoint> command;              // vendor command interface
    std::shared_ptr<VirtualEndpoint> consumer;             // consumer control, when the model has one
    std::vector<std::shared_ptr<VirtualEndpoint>> others;  // boot keyboard, mouse
};

// Plugs every interface of the model, in the order a USB device lists them: the ordinary
// input interface first, then consumer control, then the command interface.
PluggedDevice PlugDeviceInterfaces(VirtualHidBus& bus, const DeviceModel& model);
void UnplugDevice(VirtualHidBus& bus, PluggedDevice& device);

}  // namespace tavrix::emu
