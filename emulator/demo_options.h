// The options that tavrix and tavrixctl both take: the emulated desk of --demo, its faults
// and state file, and the wire trace.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/demo_desk.h"
#include "platform/options.h"

namespace tavrix::emu {

struct DemoOptions {
    bool demo = false;
    std::string demoState;
    std::vector<uint16_t> demoModels;
    std::vector<FaultSpec> faults;
    std::string trace;  // a file, or "-" for standard output
};

// The rows of --demo, --demo-state FILE, --demo-model ID (hex), --fault FAULT (repeatable) and
// --trace FILE|-, filling `options`, which must outlive them.
std::vector<OptionRow> DemoOptionRows(DemoOptions& options);

// The desk that --demo asks for, plugged in with its faults, its bus the default HID backend;
// null without --demo.
std::unique_ptr<DemoDesk> StartDemoDesk(const DemoOptions& options);

}  // namespace tavrix::emu
