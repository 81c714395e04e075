// The fixed tables of the light previews, each written once as data.
#include "lighting/light_tables.h"

namespace tavrix {
namespace {

// Builds the key orders, colour palettes and brightness curves that the header declares, partly
// from literal lists and partly with constexpr functions that expand short descriptions into full
// arrays. The builders live in the unnamed namespace and feed the exported constants further down;
// several curves share the one ramp kWaveRise. Where a builder checks its length, reaching the
// throw during constant evaluation stops the build, so an edited list of the wrong length can't
// slip through. The short name stands for an empty place and keeps the literal tables readable.
constexpr uint8_t N = kNoKey;

// The keyboard's cells row by row as they are read; KeyMatrix stores them column by column.
constexpr uint8_t kMatrixRows[kKeyRows][kKeyColumns] = {
    {N, N, 0, 1, 2, 3, 4, N, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, N, N, N, N},
    {N, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, N, 35, 36, 37, 38, 39, 40, 41},
    {N, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, N, 56, 57, 58, 59, 60, 61, N},
    {N, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, N, 75, N, N, N, N, 76, 77, 78, 119},
    {N, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, N, N, 95, N, N, 96, N, 97, 98, 99, 118},
    {105, 106, 107, N, N, N, 108, N, N, 109, N, 110, N, 111, N, 112, 113, 114, 115, 116, N, 117, N},
};

// Transposes the rows, so that the six cells of a column lie next to each other: key 21, at row 1
// and column 1, lands at index 1 * 6 + 1 = 7.
constexpr std::array<uint8_t, kKeyColumns * kKeyRows> MakeMatrix() {
    std::array<uint8_t, kKeyColumns * kKeyRows> m{};
    for (int c = 0; c < kKeyColumns; ++c)
        for (int r = 0; r < kKeyRows; ++r) m[c * kKeyRows + r] = kMatrixRows[r][c];
    return m;
}

// Appends first..last (either direction) to a list under construction.
template <size_t Size>
struct ListBuilder {
    std::array<uint8_t, Size> items{};
    size_t count = 0;
    // Both ends are included. The test comes after the store, so equal ends give one entry, and
    // Run(15, 0) gives sixteen, from 15 down to 0.
    constexpr void Run(int first, int last) {
        const int stepBy = first <= last ? 1 : -1;
        for (int v = first;; v += stepBy) {
            items[count++] = static_cast<uint8_t>(v);
            if (v == last) break;
        }
    }
    constexpr void One(int v) { items[count++] = static_cast<uint8_t>(v); }
};

// Lists each of the 104 keys once, as one winding path: the top row leftwards, down the left edge,
// along the bottom row and up the right edge through 118 and 119, then back and forth through the
// inner rows. The array has room for 126 entries, so the last 22 are filled with kNoKey.
constexpr std::array<uint8_t, kKeyCount> MakeSerpentine() {
    ListBuilder<kKeyCount> b;
    b.Run(15, 0);
    for (int k : {21, 42, 63, 84}) b.One(k);
    b.Run(105, 119);
    b.Run(41, 22);
    b.One(43);
    b.One(64);
    b.Run(85, 99);
    b.One(78);
    b.Run(61, 44);
    b.Run(65, 77);
    // The parts add up to 16 + 4 + 15 + 20 + 2 + 15 + 1 + 18 + 13 = 104. The check must stand
    // before the padding, which would hide a missing key.
    if (b.count != kSerpentineKeys) throw "serpentine order: wrong length";
    while (b.count < kKeyCount) b.One(N);
    return b.items;
}

// Goes through the rows from top to bottom, turning round at each end, so that neighbours in the
// list are mostly neighbours on the keyboard. It holds 104 keys and two kNoKey entries, which take
// up a step in the order without naming a key.
constexpr std::array<uint8_t, kSnakeLength> MakeSnake() {
    ListBuilder<kSnakeLength> b;
    b.Run(0, 15);
    b.Run(41, 21);
    b.Run(42, 61);
    // The cast gives the braced list a single element type; with a uint8_t among the ints the loop
    // would not compile.
    for (int k : {119, 78, 77, 76, 75, int(N)}) b.One(k);
    b.Run(74, 63);
    b.One(84);
    b.One(N);
    b.Run(85, 99);
    b.One(118);
    b.Run(117, 105);
    if (b.count != kSnakeLength) throw "snake order: wrong length";
    return b.items;
}

// The ramp ends at 255 but starts at 1, and kFall starts at 248 and ends at 0. Neither begins with
// the value the block before it ended on, so the joined blocks of the wheel repeat no colour at
// their seams.
constexpr std::array<uint8_t, 32> kRise = {1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
                                           81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
                                           69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

// Six blocks of 32 entries, each moving one channel while the other two stay at 0 or 255. Entry 31
// is {255, 255, 0} and entry 32 goes on with {248, 255, 0}. The last entry is pure red and entry 0
// is {255, 1, 0}, so an index that wraps from 191 to 0 makes no visible jump.
constexpr std::array<Rgb, 192> MakeWheel() {
    std::array<Rgb, 192> w{};
    for (int k = 0; k < 32; ++k) {
        const uint8_t u = kRise[k], d = kFall[k];
        w[k] = {255, u, 0};
        w[32 + k] = {d, 255, 0};
        w[64 + k] = {0, 255, u};
        w[96 + k] = {0, d, 255};
        w[128 + k] = {u, 0, 255};
        w[160 + k] = {255, 0, d};
    }
    return w;
}

// The steps grow from 2 at the dark end to 7 at the bright end. The ramp starts at 22, not 0; a
// curve that must go dark adds its own low values. Changing an entry here changes Wave96,
// Breath128 and Pulse192 together.
constexpr std::array<uint8_t, 48> kWaveRise = {22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,
                                               61,  65,  69,  73,  77,  81,  85,  89,  94,  99,  104, 109,
                                               114, 119, 124, 129, 134, 140, 146, 152, 158, 164, 170, 176,
                                               182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// The ramp and its mirror image: indices 47 and 48 both hold 255, indices 0 and 95 both hold 22,
// so the curve can be repeated without a jump and never goes dark.
constexpr std::array<uint8_t, 96> MakeWave96() {
    std::array<uint8_t, 96> w{};
    for (int i = 0; i < 48; ++i) w[i] = w[95 - i] = kWaveRise[i];
    return w;
}

// The first half has 11 values in steps of 1, 5 in steps of 2 and the 48 of the shared ramp, 64
// together. The 20 before the ramp leads into its 22 without a break.
constexpr std::array<uint8_t, 128> MakeBreath128() {
    std::array<uint8_t, 128> w{};
    int n = 0;
    for (int v = 0; v <= 10; ++v) w[n++] = static_cast<uint8_t>(v);
    for (int v : {12, 14, 16, 18, 20}) w[n++] = static_cast<uint8_t>(v);
    for (uint8_t v : kWaveRise) w[n++] = v;
    if (n != 64) throw "breath curve: wrong length";
    // Mirrors the first half: index 63 is copied to 64, so the peak lasts two entries, and index 0
    // to 127, so the curve ends at 0 as it began.
    for (int i = 0; i < 64; ++i) w[127 - i] = w[i];
    return w;
}

// A quick rise over 17 entries, a slow fall over 63, then 112 dark entries, which make the pause
// before the next pulse when the table is read in a circle.
constexpr std::array<uint8_t, 192> MakePulse192() {
    std::array<uint8_t, 192> w{};
    int n = 0;
    for (int v : {0, 4, 8, 14, 22, 33, 45, 61, 77, 94, 114, 134, 158, 182, 206, 234, 255})
        w[n++] = static_cast<uint8_t>(v);
    // Starts at 46 because entry 47 is the 255 that the rise has just stored; starting there would
    // hold the peak for two entries.
    for (int i = 46; i >= 0; --i) w[n++] = kWaveRise[i];  // 248 falling to 22
    for (int v : {20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1}) w[n++] = static_cast<uint8_t>(v);
    if (n != 80) throw "pulse curve: wrong length";
    return w;  // index 80 onward stays 0
}

// One run of the key-order tables: keys first..last map to positions from `position` on.
struct OrderRun {
    int first, last, position;  // position -1: the keys do not exist on that model
};

// Expands the runs into one position per key, both ends of a run included. With {85, 94, 86}, key
// 90 gets 86 + (90 - 85) = 91. Runs are applied in order, so a key named twice would keep the
// later position.
template <size_t Runs>
constexpr std::array<uint8_t, kKeyCount> MakeOrder(const OrderRun (&runs)[Runs]) {
    std::array<uint8_t, kKeyCount> o{};
    // Key numbers that no run covers, such as 16 to 20, must read as kNoKey; left at zero they
    // would all point to position 0, which belongs to key 0.
    o.fill(N);
    for (const OrderRun& run : runs)
        for (int k = run.first; k <= run.last; ++k)
            o[k] = run.position < 0 ? N : static_cast<uint8_t>(run.position + (k - run.first));
    return o;
}

constexpr OrderRun kRgbOrder[] = {
    {0, 12, 0},      {13, 15, 14},    {21, 61, 21},    {63, 74, 63},    {75, 75, 76},   {76, 78, 80},
    {84, 84, 84},    {85, 94, 86},    {95, 95, 97},    {96, 96, 99},    {97, 99, 101},  {105, 111, 105},
    {112, 112, 113}, {113, 115, 119}, {116, 117, 123}, {118, 118, 104}, {119, 119, 62},
};
// The runs give each of the 104 keys a position of its own, the highest being 107. Positions 16,
// 17, 66 and 73 stay unused, so the result is not a gapless numbering.
constexpr OrderRun kSingleOrder[] = {
    {0, 15, 0},   {21, 36, 18}, {37, 37, 34}, {38, 38, 53},  {39, 39, 35},   {40, 40, 71},
    {41, 41, 89}, {42, 58, 36}, {59, 61, 68}, {63, 74, 54},  {75, 75, 67},   {76, 78, 86},
    {84, 84, 72}, {85, 94, 74}, {95, 96, 84}, {97, 99, 103}, {105, 117, 90}, {118, 119, 106},
};

// Muted named colours for the rest of the twinkling palette, repeated in darker shades.
// clang-format off
constexpr Rgb kMutedNamed[] = {
    {112, 128, 144}, /* slate grey */   {119, 136, 153}, /* light slate grey */
    {105, 105, 105}, /* dim grey */     {169, 169, 169}, /* dark grey */
    {70, 130, 180},  /* steel blue */   {95, 158, 160},  /* cadet blue */
    {100, 149, 237}, /* cornflower */   {72, 61, 139},   /* dark slate blue */
    {106, 90, 205},  /* slate blue */   {123, 104, 238}, /* medium slate blue */
    {147, 112, 219}, /* medium purple */ {216, 191, 216}, /* thistle */
    {221, 160, 221}, /* plum */         {153, 50, 204},  /* dark orchid */
    {85, 107, 47},   /* dark olive */   {107, 142, 35},  /* olive drab */
    {143, 188, 143}, /* dark sea green */ {46, 139, 87},  /* sea green */
    {60, 179, 113},  /* medium sea green */ {102, 205, 170}, /* medium aquamarine */
    {32, 178, 170},  /* light sea green */ {47, 79, 79},  /* dark slate grey */
    {218, 165, 32},  /* goldenrod */    {184, 134, 11},  /* dark goldenrod */
    {205, 133, 63},  /* peru */         {210, 180, 140}, /* tan */
    {188, 143, 143}, /* rosy brown */   {160, 82, 45},   /* sienna */
    {205, 92, 92},   /* indian red */   {233, 150, 122}, /* dark salmon */
    {189, 183, 107}, /* dark khaki */   {244, 164, 96},  /* sandy brown */
    {176, 196, 222}, /* light steel blue */ {128, 128, 0}, /* olive */
};
// clang-format on
constexpr int kMutedCount = sizeof(kMutedNamed) / sizeof(kMutedNamed[0]);

// Entries 0 to 15 and the last two are fixed. The 238 between them are the 34 muted colours in
// seven shades, which fills the range exactly; adding or removing a muted colour shifts the
// entries after it and cuts the last shade short or begins another.
constexpr std::array<Rgb, 256> MakeSecondTable() {
    // clang-format off
    std::array<Rgb, 256> t = {{{255, 0, 0},   {255, 96, 0},    {255, 255, 0},   {0, 255, 0},
                               {0, 255, 255}, {0, 0, 255},     {128, 0, 255},   {255, 255, 255},
                               {0, 0, 0},     {0, 0, 160},     {255, 0, 0},     {255, 255, 255},
                               {0, 255, 255}, {192, 192, 192}, {0, 0, 255},     {128, 128, 128}}};
    // clang-format on
    for (int i = 16; i < 254; ++i) {
        const int n = i - 16;
        const Rgb base = kMutedNamed[n % kMutedCount];
        // The factor is in 256ths, so 256 leaves a colour as it is, and the seventh shade still
        // has 112. Entry 50 has n = 34, giving slate grey at 232: {112, 128, 144} becomes {101,
        // 116, 130}.
        const int shade = 256 - 24 * (n / kMutedCount);  // full, then steps of about 9 % darker
        t[i] = {static_cast<uint8_t>(base.r * shade >> 8), static_cast<uint8_t>(base.g * shade >> 8),
                static_cast<uint8_t>(base.b * shade >> 8)};
    }
    t[254] = {229, 84, 81};  // light coral red
    t[255] = {194, 70, 65};  // brick red
    return t;
}

}  // namespace

// The formatter takes the product in this template argument for a pointer type.
// clang-format off
const std::array<uint8_t, kKeyColumns * kKeyRows> KeyMatrix = MakeMatrix();
// clang-format on
constinit const std::array<uint8_t, kKeyCount> SerpentineOrder = MakeSerpentine();
constinit const std::array<uint8_t, kSnakeLength> SnakeOrder = MakeSnake();

// Holds each number from 0 to 103 exactly once, so a walk through it reaches every key without
// repeats. The values are not key numbers: the first, 88, leads through SerpentineOrder[88] to key
// 46.
const std::array<uint8_t, kSerpentineKeys> ShuffleOrder = {
    88, 24,  101, 57, 49, 20, 5,  14, 16, 69, 35, 34, 83, 94, 6,  61, 10, 23, 39, 3,  102, 17, 65,  22, 36, 51,
    78, 18,  38,  53, 2,  62, 64, 90, 96, 74, 91, 80, 86, 89, 43, 28, 58, 59, 12, 66, 97,  9,  48,  95, 77, 70,
    72, 56,  44,  99, 68, 98, 71, 27, 81, 1,  0,  87, 92, 40, 25, 26, 7,  30, 50, 84, 15,  60, 54,  21, 45, 67,
    19, 103, 33,  41, 55, 52, 13, 47, 42, 93, 46, 75, 37, 73, 32, 79, 8,  29, 31, 4,  85,  76, 100, 82, 11, 63};

// Rings spreading out from key 51, each of the 104 keys in exactly one of them. Unused places are
// at the end of a row, so the first kNoKey ends a ring; ring 4 fills all twelve places and has no
// such mark.
const std::array<std::array<uint8_t, kRingSize>, kRingCount> RingTable = {{
    {51, N, N, N, N, N, N, N, N, N, N, N},
    {30, 50, 71, 72, 52, 31, N, N, N, N, N, N},
    {8, 29, 49, 70, 91, 92, 93, 73, 53, 32, N, N},
    {7, 28, 48, 69, 90, 109, 94, 74, 54, 33, 9, N},
    {6, 27, 47, 68, 89, 110, 95, 75, 55, 34, 10, 11},
    {5, 26, 46, 67, 88, 108, 111, 112, 56, 35, 12, N},
    {4, 25, 45, 66, 87, 113, 96, 57, 36, 13, N, N},
    {3, 24, 44, 65, 86, 114, 115, 58, 37, 15, 14, N},
    {2, 23, 43, 64, 85, 107, 97, 76, 59, 38, N, N},
    {1, 22, 42, 63, 84, 106, 116, 98, 77, 60, 39, N},
    {0, 21, 105, 117, 99, 78, 61, 40, N, N, N, N},
    {118, 119, 41, N, N, N, N, N, N, N, N, N},
}};

// constinit makes the compiler reject an initialiser that would run at start-up, so these tables
// are complete before any other static object's constructor could read them.
constinit const std::array<Rgb, 192> ColourWheel = MakeWheel();
constinit const std::array<uint8_t, 96> Wave96 = MakeWave96();
constinit const std::array<uint8_t, 128> Breath128 = MakeBreath128();
constinit const std::array<uint8_t, 192> Pulse192 = MakePulse192();

// clang-format off
const std::array<std::array<int8_t, 6>, kSweepSteps> SweepSteps = {{
    {0, 118, -1, -1, -1, -1},  {1, 117, -1, -1, -1, -1},  {2, 116, -1, -1, -1, -1},
    {3, 115, 21, 118, -1, -1}, {4, 114, 22, 99, -1, -1},  {5, 113, 23, 98, -1, -1},
    {6, 112, 24, 97, 42, 119}, {7, 111, 25, 96, 43, 78},  {8, 110, 26, 95, 44, 77},
    {9, 109, 27, 94, 45, 76},  {33, 92, 28, 93, 46, -1},  {54, 71, 29, 92, 47, -1},
    {74, 50, 30, 71, 48, 75},  {94, 30, 31, 50, 49, 74},  {93, 31, 52, 30, 50, 73},
    {92, 32, 72, 31, 51, 72},  {71, 33, 71, 52, 52, 71},  {50, 54, 50, 72, 53, -1},
    {30, 74, -1, -1, -1, -1},  {31, 94, -1, -1, -1, -1},
}};
// clang-format on

// clang-format off
const std::array<std::array<uint8_t, 2>, kPairSteps> PairSteps = {{
    {30, 94}, {31, 93}, {32, 92}, {33, 71}, {54, 50}, {74, 30}, {94, 31}, {93, 32},
    {92, 33}, {71, 54}, {50, 74}, {51, 73}, {52, 72}, {53, 51}, {73, 52}, {72, 53},
}};
// clang-format on

// clang-format off
const std::array<uint8_t, kKeyColumns * kKeyRows> StartLevels = {
    72,  52,  32,  12,  182, 162, 72,  52,  32,  12,  182, 162, 120, 100, 80,  60,  40,  20,
    92,  82,  72,  62,  52,  42,  160, 140, 120, 100, 80,  60,  80,  70,  60,  50,  20,  10,
    90,  30,  0,   160, 130, 100, 50,  30,  10,  180, 160, 140, 32,  22,  12,  2,   182, 172,
    120, 100, 80,  60,  40,  20,  20,  5,   185, 170, 155, 140, 60,  35,  15,  180, 155, 130,
    120, 110, 100, 90,  80,  70,  192, 162, 132, 102, 72,  32,  80,  70,  60,  50,  20,  10,
    100, 95,  90,  85,  80,  75,  90,  80,  70,  60,  50,  40,  140, 110, 80,  50,  20,  180,
    70,  55,  40,  25,  10,  190, 120, 100, 80,  60,  40,  20,  92,  82,  72,  62,  52,  42,
    60,  50,  40,  30,  20,  10,  192, 162, 132, 102, 72,  32};
// clang-format on

constinit const std::array<uint8_t, kKeyCount> DeviceKeyOrderRgb = MakeOrder(kRgbOrder);
// Indexed by key number like the RGB table, but with different results: key 38 is at position 38
// there and at 53 here, so the table must be chosen by keyboard model.
constinit const std::array<uint8_t, kKeyCount> DeviceKeyOrderSingle = MakeOrder(kSingleOrder);
constinit const std::array<Rgb, 256> SecondColourTable = MakeSecondTable();

// clang-format off
const std::array<std::array<uint8_t, 3>, kDevarGroups> DevarGroups = {{
    {0, 7, 19}, {1, 8, 18}, {2, 9, 9}, {3, 10, 14}, {4, 11, 15}, {5, 12, 16}, {6, 13, 17},
}};
// clang-format on

const std::array<std::array<Rgb, kDevarGroups>, 3> DevarBreathSets = {{
    {{{255, 255, 0}, {200, 255, 0}, {170, 255, 0}, {140, 255, 0}, {110, 255, 0}, {80, 255, 0}, {70, 255, 0}}},
    {{{0, 255, 255}, {0, 200, 255}, {0, 170, 255}, {0, 140, 255}, {0, 110, 255}, {0, 80, 255}, {0, 70, 255}}},
    {{{245, 0, 255}, {245, 0, 200}, {245, 0, 170}, {245, 0, 140}, {245, 0, 110}, {245, 0, 80}, {245, 0, 70}}},
}};

// The points follow the edge in one line: down the left side from 0 to 4, along the bottom to 10
// and up the right side to 14. The top edge between the corners has no points.
const std::array<std::array<int8_t, kPadColumns>, kPadRows> PadGrid = {{
    {0, -1, -1, -1, -1, -1, 14},
    {1, -1, -1, -1, -1, -1, 13},
    {2, -1, -1, -1, -1, -1, 12},
    {3, -1, -1, -1, -1, -1, 11},
    {4, 5, 6, 7, 8, 9, 10},
}};

}  // namespace tavrix
