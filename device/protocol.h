// Command codes of the devices' vendor protocol, shared by the host side and the emulated
// devices.
#pragma once

#include <cstdint>

namespace tavrix {

enum CommandCode : uint8_t {
    kCmdBeginTransfer = 1,
    kCmdEndTransfer = 2,
    kCmdReadDeviceInfo = 3,
    kCmdReadSettings = 5,
    kCmdWriteSettings = 6,
    kCmdReadDefaultKeyTable = 7,
    kCmdReadKeyTable = 8,
    kCmdWriteKeyTable = 9,
    kCmdWriteMacroImage = 21,
};

}  // namespace tavrix
