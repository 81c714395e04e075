// A small PNG encoder for preview pictures: 8-bit RGB, deflated with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix {

// The PNG file of a width x height picture given as rows of R, G, B bytes; empty when the
// sizes do not match the pixels.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);
// Writes it to path atomically; false when the picture or the file could not be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace tavrix
