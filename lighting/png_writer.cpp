// A small PNG encoder over zlib: one IDAT chunk holding the deflated rows.
#include "lighting/png_writer.h"

#include <zlib.h>

#include "platform/ini_file.h"

namespace tavrix {
namespace {

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    // The chunk's CRC covers its type and its data.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + start), out.size() - start);
    PutU32(out, static_cast<uint32_t>(crc));
}

// The zlib stream of raw at the best compression; empty when zlib refused.
std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    z.resize(size);
    return z;
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) return {};
    const size_t rowBytes = size_t(width) * 3;
    // zlib's one-call interface takes lengths as uLong; a picture past that is refused.
    if (size_t(height) * (rowBytes + 1) > size_t(uLong(-1)) / 2) return {};
    std::string raw;  // each row: filter byte 0, then the pixels
    raw.reserve(size_t(height) * (rowBytes + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgb.data()) + size_t(y) * rowBytes, rowBytes);
    }
    const std::string z = Deflate(raw);
    if (z.empty()) return {};

    std::string header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    const std::string png = EncodePng(width, height, rgb);
    return !png.empty() && WriteFileAtomically(path, png);
}

}  // namespace tavrix
