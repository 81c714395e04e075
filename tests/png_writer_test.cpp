// The preview pictures' PNG encoder: chunk layout, chunk checksums and the deflated rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/png_writer.h"

namespace tavrix {
namespace {

uint32_t Be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

struct Chunk {
    std::string type, data;
};

// The chunks after the signature; fails the test when one is cut or its CRC (over type and
// data) does not match.
std::vector<Chunk> Chunks(const std::string& png) {
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(png, at);
        if (at + 12 + length > png.size()) break;
        Chunk c{png.substr(at + 4, 4), png.substr(at + 8, length)};
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), 4 + length);
        EXPECT_EQ(Be32(png, at + 8 + length), uint32_t(crc)) << c.type;
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last whole chunk";
    return chunks;
}

// Guards the encoder: the header's sizes and kind, the rows (filter byte 0, then R, G, B)
// inflating back to the pixels given, the chunk CRCs, and pictures whose sizes do not match
// their pixels refused. A picture that repeats compresses to a small part of its rows.
TEST(PngWriter, RowsInflateBackToThePixels) {
    const struct {
        int width, height;
        bool pattern;  // false: one colour everywhere
    } cases[] = {{1, 1, true}, {3, 2, true}, {230, 256, false}, {230, 256, true}, {700, 100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> rgb(size_t(c.width) * size_t(c.height) * 3, 0x40);
        if (c.pattern)
            for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 % 251);
        const std::string png = EncodePng(c.width, c.height, rgb);
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
        const std::vector<Chunk> chunks = Chunks(png);
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        EXPECT_TRUE(chunks[2].data.empty());
        ASSERT_EQ(chunks[0].data.size(), 13u);
        EXPECT_EQ(Be32(chunks[0].data, 0), uint32_t(c.width));
        EXPECT_EQ(Be32(chunks[0].data, 4), uint32_t(c.height));
        EXPECT_EQ(chunks[0].data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));

        const size_t rowBytes = size_t(c.width) * 3 + 1;
        std::string rows(rowBytes * size_t(c.height) + 1, '\0');  // one more: nothing may follow
        uLongf size = rows.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                             reinterpret_cast<const Bytef*>(chunks[1].data.data()), chunks[1].data.size()),
                  Z_OK);
        ASSERT_EQ(size, rowBytes * size_t(c.height));
        for (int y = 0; y < c.height; ++y) {
            ASSERT_EQ(rows[size_t(y) * rowBytes], 0) << "row " << y;
            ASSERT_EQ(rows.compare(size_t(y) * rowBytes + 1, rowBytes - 1,
                                   reinterpret_cast<const char*>(rgb.data()) + size_t(y) * (rowBytes - 1),
                                   rowBytes - 1),
                      0)
                << "row " << y;
        }
        if (!c.pattern) {
            EXPECT_LT(chunks[1].data.size() * 50, size);
        }
    }
    EXPECT_EQ(EncodePng(2, 2, std::vector<uint8_t>(11)), "");
    EXPECT_EQ(EncodePng(0, 2, {}), "");
    EXPECT_EQ(EncodePng(2, -1, std::vector<uint8_t>(6)), "");
}

}  // namespace
}  // namespace tavrix
