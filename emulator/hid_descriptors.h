// Report descriptors of the emulated peripherals' HID interfaces, written out byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrix::emu {

// Vendor command interface: page 0xFF1C usage 0x92, report id 4, 63 data bytes each way
// (64-byte input and output reports counting the id byte).
std::vector<uint8_t> VendorCommandDescriptor();

// Consumer control: one 16-bit array element selecting consumer usages 0..0x7FF.
// reportId 0 leaves out the report id item.
std::vector<uint8_t> ConsumerControlDescriptor(uint8_t reportId);

// Boot protocol keyboard: 8 modifier bits, a reserved byte, 6 key slots; 5 LED bits out.
std::vector<uint8_t> BootKeyboardDescriptor();

// Mouse with report id 1: 5 buttons, 16-bit relative X/Y, 8-bit relative wheel.
std::vector<uint8_t> MouseDescriptor();

}  // namespace tavrix::emu
