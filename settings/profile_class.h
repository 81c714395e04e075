// The three classes of profile file a device keeps: device settings, light, keys.
#pragma once

#include <cstdint>

namespace tavrix {

enum class ProfileClass : uint8_t { Device, Light, Keys };

}  // namespace tavrix
