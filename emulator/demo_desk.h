// The emulated desk of --demo: a virtual bus with one emulated device of each kind, their
// onboard memory kept in a state file, and the faults asked for on the command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/emulated_device.h"

namespace tavrix::emu {

class DemoDesk {
public:
    // `models` picks a variant per kind by product id (e.g. 0x0800, 0x1099); the primary
    // model of a kind is used otherwise. Loads the state file when one is named.
    DemoDesk(const std::vector<uint16_t>& models, std::string stateFile);
    ~DemoDesk();

    std::shared_ptr<VirtualHidBus> Bus() const { return m_bus; }
    EmulatedDevice* Find(DeviceKind kind) const;
    void PlugAll();
    void AddFaults(const std::vector<FaultSpec>& faults);
    // Writes the state file (when one is named); false when it could not be written.
    bool Save() const;

private:
    std::shared_ptr<VirtualHidBus> m_bus = std::make_shared<VirtualHidBus>();
    std::vector<std::unique_ptr<EmulatedDevice>> m_devices;
    std::string m_stateFile;
};

}  // namespace tavrix::emu
