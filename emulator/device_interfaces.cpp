// Interfaces of the emulated devices, built from the device table.
#include "emulator/device_interfaces.h"

#include "emulator/hid_descriptors.h"

namespace tavrix::emu {

// Puts a model's interfaces on the virtual bus and takes them off again. The interface number is a
// running count, so it depends on what the model has: a mouse with consumer control uses 0, 1 and
// 2, while a mousepad without it has its command interface at 0.
PluggedDevice PlugDeviceInterfaces(VirtualHidBus& bus, const DeviceModel& model) {
    PluggedDevice device;
    device.model = &model;
    const HidAttributes attributes{model.vendorId, model.productId, 0x0100};
    uint8_t interfaceNumber = 0;
    if (model.kind == DeviceKind::Keyboard)
        device.others.push_back(bus.Plug({attributes, BootKeyboardDescriptor(), interfaceNumber++, {}}));
    else if (model.kind == DeviceKind::Mouse)
        device.others.push_back(bus.Plug({attributes, MouseDescriptor(), interfaceNumber++, {}}));
    if (model.hasConsumerInterface)
        device.consumer = bus.Plug({attributes, ConsumerControlDescriptor(kConsumerReportId), interfaceNumber++, {}});
    device.command = bus.Plug({attributes, VendorCommandDescriptor(), interfaceNumber++, {}});
    return device;
}

void UnplugDevice(VirtualHidBus& bus, PluggedDevice& device) {
    for (auto& e : device.others) bus.Unplug(e);
    if (device.consumer) bus.Unplug(device.consumer);
    if (device.command) bus.Unplug(device.command);
    // Drops the endpoint references, so a second call finds nothing left to unplug.
    device = PluggedDevice{};
}

}  // namespace tavrix::emu
