// The emulated desk of the demo.
#include "emulator/demo_desk.h"

namespace tavrix::emu {

// Builds one device per kind from the device table on a shared bus, then loads their memory from
// the state file when one is named. The constructor itself plugs nothing in; PlugAll does that,
// and AddFaults hands each fault to the device of its kind. Save passes the devices in the same
// order as the load.
DemoDesk::DemoDesk(const std::vector<uint16_t>& models, std::string stateFile) : m_stateFile(std::move(stateFile)) {
    for (DeviceKind kind : {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Mousepad}) {
        const DeviceModel* chosen = nullptr;
        for (const auto& m : kDeviceModels) {
            if (m.kind != kind) continue;
            if (m.primary && !chosen) chosen = &m;
            // A requested id beats the primary whatever the row order; with two ids of one kind
            // the later table row wins.
            for (uint16_t id : models)
                if (m.productId == id) chosen = &m;
        }
        m_devices.push_back(std::make_unique<EmulatedDevice>(m_bus, *chosen));
    }
    if (!m_stateFile.empty()) {
        std::vector<EmulatedDevice*> all;
        for (auto& d : m_devices) all.push_back(d.get());
        LoadStateFile(m_stateFile, all);
    }
}

DemoDesk::~DemoDesk() = default;

EmulatedDevice* DemoDesk::Find(DeviceKind kind) const {
    for (auto& d : m_devices)
        if (d->Model().kind == kind) return d.get();
    return nullptr;
}

void DemoDesk::PlugAll() {
    for (auto& d : m_devices) d->Plug();
}

void DemoDesk::AddFaults(const std::vector<FaultSpec>& faults) {
    for (const auto& f : faults)
        if (EmulatedDevice* d = Find(f.device)) d->AddFault(f);
}

bool DemoDesk::Save() const {
    if (m_stateFile.empty()) return true;
    std::vector<const EmulatedDevice*> all;
    for (auto& d : m_devices) all.push_back(d.get());
    return SaveStateFile(m_stateFile, all);
}

}  // namespace tavrix::emu
