// The light preview engines of keyboard, mouse and mousepad.
#include "lighting/light_preview.h"

namespace tavrix {
namespace {

inline uint8_t U8(int v) { return static_cast<uint8_t>(v); }
// Wraps by a single subtraction, so v must already be below size and by no larger than size. With
// size 192, 185 + 10 gives 195 and comes back as 3. The sum is made in int, so it cannot wrap at
// 256 first.
inline uint8_t Advance(uint8_t v, int by, int size) {
    const int n = v + by;
    return U8(n >= size ? n - size : n);
}
// Dividing by 256 rather than 255 means two full values give 255 * 255 >> 8 = 254, so an enveloped
// light peaks one below the plain level.
inline uint8_t Mul(uint8_t level, uint8_t envelope) { return U8(level * envelope >> 8); }
// Folds a byte hue into the 192 entries of the wheel, so 200 reads entry 8. The running hue wraps
// at 256, not 192, so stored hues can lie above the wheel's end.
inline const Rgb& Wheel(uint8_t index) { return ColourWheel[index >= 192 ? index - 192 : index]; }
inline Rgb RecordRgb(const LightBlock& b) { return {b.red, b.green, b.blue}; }
inline Rgb Scale(Rgb c, uint8_t a) { return {Mul(c.r, a), Mul(c.g, a), Mul(c.b, a)}; }
// Adding 1 to the factor makes 255 leave the colour unchanged (c * 256 >> 8), where Scale would
// lose one from each non-zero channel. A factor of 0 still gives black for every channel value.
inline Rgb ScaleUp(Rgb c, uint8_t a) {
    return {U8(c.r * (a + 1) >> 8), U8(c.g * (a + 1) >> 8), U8(c.b * (a + 1) >> 8)};
}
inline LightColour Light(Rgb c, uint8_t a) { return {c.r, c.g, c.b, a}; }
// The matrix is stored column by column, kKeyRows cells each. The result may be kNoKey, which has
// to be tested before it is used as an index.
inline uint8_t CellKey(int column, int row) { return KeyMatrix[column * kKeyRows + row]; }

// The wave modes over a row of lights (keyboard columns, mouse groups, mousepad points),
// position p stepped in the direction: colourful, the wheel from p with wheelStep entries
// between neighbours; else the colour at the Wave96 level from p, waveStep entries between
// neighbours, the first light a step on already when waveFromNext. paint(light index, light).
struct WaveSteps {
    int wheel;
    int wave;
    bool waveFromNext;
};
template <class Paint>
void WaveOver(uint8_t& p, const LightBlock& block, uint8_t level, int lights, WaveSteps steps, Paint paint) {
    const bool colourful = block.colourful == 1;
    const int size = colourful ? 192 : 96;
    // The two variants share p but differ in length. If the colourful flag changes between frames,
    // StepPosition brings a p beyond the new size back in range: 150 stepped with size 96 becomes
    // 0 or 95. That keeps h valid for Advance and both tables.
    p = StepPosition(p, block.direction, size);
    uint8_t h = p;
    for (int i = 0; i < lights; ++i) {
        if (colourful) {
            paint(i, Light(ColourWheel[h], level));
            h = Advance(h, steps.wheel, size);
            continue;
        }
        // Stepping before painting makes the first light sample p + wave; stepping after it makes
        // the first light sample p itself. The spacing between neighbours is the same in both
        // cases.
        if (steps.waveFromNext) h = Advance(h, steps.wave, size);
        paint(i, Light(RecordRgb(block), Mul(level, Wave96[h])));
        if (!steps.waveFromNext) h = Advance(h, steps.wave, size);
    }
}

// What the steps read of a record: its light block, level, direction, colourful flag, colour.
struct StepFields {
    LightBlock block;
    uint8_t level;
    uint8_t direction;
    bool colourful;
    Rgb rgb;
};
StepFields FieldsOf(const uint8_t* record) {
    const LightBlock block = ReadLightBlock(record);
    return {block, LightLevel(block.brightness), block.direction, block.colourful == 1, RecordRgb(block)};
}

// The breathing counter of record byte 9: 0 -> 1 -> 2 -> 0.
void AdvanceBreathSet(uint8_t& counter) { counter = counter >= 2 ? 0 : U8(counter + 1); }

}  // namespace

// Direction 1 counts up and every other value counts down. One range test covers both ends because
// 0 - 1 becomes 255 as a byte: with size 192, 191 goes up to 0 and 0 goes down to 191. This needs
// a size of at most 255.
uint8_t StepPosition(uint8_t v, uint8_t direction, int size) {
    const uint8_t n = direction == 1 ? U8(v + 1) : U8(v - 1);
    if (n >= size) return direction == 1 ? 0 : U8(size - 1);
    return n;
}

uint8_t LightLevel(uint8_t brightness) { return BrightnessScale[brightness > 4 ? 4 : brightness]; }

// Speeds above 4 count as 4, and a higher speed value means a longer delay. At speed 0 a few modes
// run faster than the table: mode 4 waits 3 instead of 9. The mode is not checked for range, as it
// is not used as an index.
int KeyboardFrameDelay(uint8_t mode, uint8_t speed) {
    static constexpr int kSlow[5] = {9, 13, 27, 37, 45};
    const int s = speed > 4 ? 4 : speed;
    if (s == 0 && mode == 0) return 2;
    if (s == 0 && (mode == 4 || mode == 7 || mode == 12)) return 3;
    return kSlow[s];
}

// The same mode number is a different effect on the two kinds, hence two tables: mode 5 adds 40
// for RGB and 1 for single colour. Any kind other than single colour reads the RGB table. The
// range check protects the 17-entry tables from a larger mode byte.
int KeyboardExtraWait(uint8_t mode, KeyboardKind kind) {
    static constexpr int kRgb[17] = {0, 20, 0, 0, 12, 40, 15, 1, 0, 0, 0, 0, 0, 10, 0, 50, 0};
    static constexpr int kSingle[17] = {0, 0, 0, 40, 15, 1, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (mode > 16) return 0;
    return kind == kKeyboardKindSingleColour ? kSingle[mode] : kRgb[mode];
}

// The terms add up to 12 * speed + 3, plus 50 for Fill and Trail. Speed is not clamped here: 4
// gives 51, or 101 with the addition.
int DevarFrameDelay(uint8_t mode, uint8_t speed) {
    const auto m = static_cast<DevarMode>(mode);
    return speed * 2 + 3 + speed * 10 + (m == DevarMode::Fill || m == DevarMode::Trail ? 50 : 0);
}

int MousepadFrameDelay(uint8_t mode, uint8_t speed) {
    static constexpr int kMode9[5] = {0, 9, 13, 17, 21};
    const auto m = static_cast<MousepadMode>(mode);
    // Modes numbered above Reactive take a clamped table value; the others use the formula below
    // with the speed as given. At speed 2 that base is 9 + 8 = 17, and the Fill addition is 20 +
    // 100 = 120.
    if (m > MousepadMode::Reactive) return kMode9[speed > 4 ? 4 : speed];
    int delay = 9 + 4 * speed;
    if (m == MousepadMode::Fill) delay += speed * 10 + 100;
    if (m == MousepadMode::Trail) delay += 50;
    if (m == MousepadMode::SweepingBar) delay += speed * 5 + 50;
    return delay;
}

// ---- keyboard ----

void KeyboardPreview::Reset() {
    m_p = 0;
    m_stage = 0;
    m_level.fill(0);
    m_hues.fill(0);
    for (auto& f : m_fronts) f.fill(0);
}

// Reset has to come first: Initialise merges its front bits into the existing ones with OR, so old
// fronts would otherwise keep travelling in the new mode.
void KeyboardPreview::Select(uint8_t mode, KeyboardKind kind) {
    Reset();
    Initialise(mode, kind);
}

// Gives a mode its starting state. Modes that fall to the default need no more than the cleared
// state. The kind decides which enumeration the mode byte is read as.
void KeyboardPreview::Initialise(uint8_t mode, KeyboardKind kind) {
    const bool rgb = kind != kKeyboardKindSingleColour;
    // Loads each key's starting place in its pulse. The RGB Twinkle counts in m_level, while the
    // single-colour modes count in m_phase, so intoLevel must match the array the step function
    // will advance.
    auto startLevels = [&](bool intoLevel, bool hue) {
        for (int c = 0; c < kKeyColumns; ++c)
            for (int r = 0; r < kKeyRows; ++r) {
                const uint8_t k = CellKey(c, r);
                if (k == kNoKey) continue;
                (intoLevel ? m_level : m_phase)[k] = StartLevels[c * kKeyRows + r];
                if (hue) m_hues[k] = U8(7 * c);
            }
    };
    // Spreads pulse phases over the matrix: each column starts 8 earlier than the one to its left,
    // and each row lies 35 behind the one above. In column 0 the rows get 157, 122, 87, 52, 17;
    // the next difference falls below zero, wraps as a byte to 238, and is replaced by 17 - 98,
    // which is 175.
    auto phaseByColumn = [&](bool hue) {
        for (int c = 0; c < kKeyColumns; ++c) {
            uint8_t a = U8(192 - 8 * c);
            for (int r = 0; r < kKeyRows; ++r) {
                uint8_t n = U8(a - 35);
                if (n >= 192) n = U8(a - 98);
                const uint8_t k = CellKey(c, r);
                if (k != kNoKey) {
                    m_phase[k] = n;
                    if (hue) m_hues[k] = U8(7 * c);
                }
                // Carried on even for a cell without a key, so gaps in the matrix do not disturb
                // the phases of the rows below.
                a = n;
            }
        }
    };
    if (rgb) {
        switch (static_cast<KeyboardMode>(mode)) {
        case KeyboardMode::Kaleidoscope: {
            uint8_t s = 0;
            for (int k = 0; k < kKeyCount; ++k) {
                // Steps the hue by 33 around a wheel of 192 in byte arithmetic. From 165 a plain
                // step would give 198; adding 97 instead gives 262, which wraps to 6, and that is
                // 198 - 192.
                s = (s < 160 || s > 222) ? U8(s + 33) : U8(s + 97);
                m_hues[k] = s;
            }
            break;
        }
        case KeyboardMode::Bounce: SetFrontBits(9, 0x40); break;
        case KeyboardMode::Twinkle: startLevels(true, true); break;
        case KeyboardMode::CornerRipple: SetFrontBits(1, 0x01); break;
        case KeyboardMode::PulseWaves: phaseByColumn(true); break;
        default: break;
        }
        return;
    }
    switch (static_cast<SingleColourMode>(mode)) {
    case SingleColourMode::Bounce:
    case SingleColourMode::SerpentineWave: SetFrontBits(9, 0x40); break;
    case SingleColourMode::Showtime:
        Initialise(static_cast<uint8_t>(KeyboardMode::Kaleidoscope), kKeyboardKindRgb);
        break;
    case SingleColourMode::Twinkle:
    case SingleColourMode::Sparkle: startLevels(false, false); break;
    case SingleColourMode::ColumnPulse:
    case SingleColourMode::Pulse:
    case SingleColourMode::FastPulse: phaseByColumn(false); break;
    default: break;
    }
}

// Adds the bits to all four fronts, each of which spreads towards a different quarter, so one seed
// grows in every direction. Bit r stands for matrix row r.
void KeyboardPreview::SetFrontBits(int column, uint8_t bits) {
    for (auto& f : m_fronts) f[column] |= bits;
}

uint8_t KeyboardPreview::FrontColumn(int column) const {
    return U8(m_fronts[0][column] | m_fronts[1][column] | m_fronts[2][column] | m_fronts[3][column]);
}

// Looks the key up by scanning the matrix. Every cell holding the key is seeded, and a key the
// matrix lacks seeds nothing.
void KeyboardPreview::SeedRipple(int key) {
    for (int c = 0; c < kKeyColumns; ++c)
        for (int r = 0; r < kKeyRows; ++r)
            if (CellKey(c, r) == key) SetFrontBits(c, U8(1 << r));
}

// Turns front bits into key levels. Without clearOthers, keys the front has left keep their level
// and fade through Decay, which draws the tail. Each lit key takes the next running hue, 11 on, so
// colours change along the front.
void KeyboardPreview::LightFronts(bool colourful, uint8_t setLevel, bool clearOthers) {
    for (int c = 0; c < kKeyColumns; ++c) {
        const uint8_t bits = FrontColumn(c);
        for (int r = 0; r < kKeyRows; ++r) {
            const uint8_t k = CellKey(c, r);
            if (k == kNoKey) continue;
            if (bits & (1 << r)) {
                m_level[k] = setLevel;
                if (colourful) m_hues[k] = m_hue = U8(m_hue + 11);
            } else if (clearOthers) {
                m_level[k] = 0;
            }
        }
    }
}

// Moves the ripple on by one cell. In each front a bit passes to the next row of its own column
// and to the neighbouring column of its own row: f0 goes left and to higher rows, f1 right and
// higher, f2 right and lower, f3 left and lower. A seed at column 9, row 2 becomes (9,3), (9,1),
// (8,2) and (10,2), a growing diamond. Bits shifted out of the byte are lost.
void KeyboardPreview::AdvanceFronts() {
    auto& f0 = m_fronts[0];
    auto& f1 = m_fronts[1];
    auto& f2 = m_fronts[2];
    auto& f3 = m_fronts[3];
    for (int c = 0; c < kKeyColumns - 1; ++c) {  // right-hand neighbours not yet stepped
        f0[c] = U8(f0[c] << 1 | f0[c + 1]);
        f3[c] = U8(f3[c] >> 1 | f3[c + 1]);
    }
    f0[kKeyColumns - 1] = U8(f0[kKeyColumns - 1] << 1);
    f3[kKeyColumns - 1] = U8(f3[kKeyColumns - 1] >> 1);
    for (int c = kKeyColumns - 1; c >= 1; --c) {  // left-hand neighbours not yet stepped
        f1[c] = U8(f1[c] << 1 | f1[c - 1]);
        f2[c] = U8(f2[c] >> 1 | f2[c - 1]);
    }
    f1[0] = U8(f1[0] << 1);
    f2[0] = U8(f2[0] >> 1);
}

namespace {

// A decay rule: a level at or above a band's floor loses the band's step (the bands from the
// top down); a level below every band goes dark.
struct DecayBand {
    uint8_t floor;
    uint8_t step;
};
using DecayRule = std::array<DecayBand, 5>;

// The first matching band wins, so a rule must list its floors in falling order. In the rules
// below no step exceeds its floor, so the subtraction cannot wrap.
constexpr uint8_t Decayed(uint8_t level, const DecayRule& rule) {
    for (const DecayBand& band : rule)
        if (level >= band.floor) return static_cast<uint8_t>(level - band.step);
    return 0;
}

// The keyboard's bounce keeps the keys of levels 9..16 faintly lit; the mouse's trail stops at
// 0 rather than wrapping to a bright level.
constexpr DecayRule kKeyBounceDecay = {{{128, 40}, {64, 30}, {32, 10}, {17, 8}, {9, 0}}};
// A key lit at 255 goes 225, 195, 165, 135, 105, 85, 65, 45, 35, 25, 20, 15, 11, 7 and then dark:
// fifteen frames in all.
constexpr DecayRule kKeyDecay = {{{128, 30}, {64, 20}, {32, 10}, {17, 5}, {9, 4}}};
// The low end runs 17, 9, 5, 1, 0. The last band starts at 5, so its step of 4 leaves 1, which is
// below every band and goes dark.
constexpr DecayRule kDevarTrailDecay = {{{128, 40}, {64, 30}, {32, 10}, {17, 8}, {5, 4}}};
// Falls like the key rule down to 15, then by 1 a frame, which leaves a long faint tail.
constexpr DecayRule kPadTrailDecay = {{{128, 30}, {64, 20}, {32, 10}, {17, 5}, {1, 1}}};

// The keyboard's rules as lookup tables: level -> next level.
constexpr std::array<uint8_t, 256> MakeDecay(const DecayRule& rule) {
    std::array<uint8_t, 256> t{};
    for (int l = 0; l < 256; ++l) t[static_cast<size_t>(l)] = Decayed(static_cast<uint8_t>(l), rule);
    return t;
}
// Worked out at compile time, so fading a key costs one table read per frame.
constexpr std::array<uint8_t, 256> kDecayMode5 = MakeDecay(kKeyBounceDecay);
constexpr std::array<uint8_t, 256> kDecayOther = MakeDecay(kKeyDecay);

}  // namespace

// Changes the stored level, so it must run once per key and frame; a second call would double the
// fading speed.
void KeyboardPreview::Decay(int key, bool rgbMode5) {
    m_level[key] = (rgbMode5 ? kDecayMode5 : kDecayOther)[m_level[key]];
}

// The range check comes before any indexing because the script's sweep table holds signed entries,
// and a negative one must light nothing. The running hue moves on only when the lights are
// colourful.
void KeyboardPreview::LightKey(int key, uint8_t level, bool colourful, uint8_t hueStep) {
    if (key < 0 || key >= kKeyCount) return;
    m_level[key] = level;
    if (colourful) m_hues[key] = m_hue = U8(m_hue + hueStep);
}

Rgb KeyboardPreview::Keyed(int key, const LightBlock& block) const {
    return block.colourful == 1 ? Wheel(m_hues[key]) : RecordRgb(block);
}

// A show in four stages: the sweep steps, 31 frames of pair steps taken round their table, one
// frame that seeds a ripple at key 52, then the ripple itself. No branch leaves stage 3, so once
// the ripple has run off the edges nothing more is lit until Reset. Callers fade all keys
// afterwards, which makes the trails.
void KeyboardPreview::Script(const KeyboardSnapshot& s) {
    const bool colourful = s.record[kLightColourful] == 1;
    switch (m_stage) {
    case 0:
        if (m_p < kSweepSteps)
            for (int8_t k : SweepSteps[m_p]) LightKey(k, 255, colourful, 11);
        if (++m_p >= kSweepSteps) {
            m_p = 0;
            m_stage = 1;
        }
        break;
    case 1:
        if (m_p < 31) {
            for (uint8_t k : PairSteps[m_p % kPairSteps]) LightKey(k, 255, colourful, 11);
            ++m_p;
        }
        if (m_p >= 31) {
            m_p = 0;
            m_stage = 2;
        }
        break;
    case 2:
        SeedRipple(52);
        m_stage = 3;
        break;
    case 3:
        LightFronts(colourful, 255, false);
        AdvanceFronts();
        break;
    default: break;
    }
}

// Lights three keys a frame. The counter runs 0 to 103 and is raised before use, so entry 0 comes
// after 103. It picks a place in ShuffleOrder, which in turn picks the key in SerpentineOrder.
// Since 104 is not a multiple of 3, successive rounds group the keys differently.
void KeyboardPreview::Drops(uint8_t& counter) {
    for (int i = 0; i < 3; ++i) {
        counter = counter >= 103 ? 0 : U8(counter + 1);
        const uint8_t k = SerpentineOrder[ShuffleOrder[counter]];
        m_hue = U8(m_hue + 10);
        m_hues[k] = m_hue;
        m_level[k] = 255;
    }
}

void KeyboardPreview::Snake(uint8_t direction) {
    auto light = [&](uint8_t index) {
        // This check also covers m_q values left over from another mode, which can lie beyond the
        // snake's table.
        if (index >= kSnakeLength || SnakeOrder[index] == kNoKey) return;  // a pause, not a key
        const uint8_t k = SnakeOrder[index];
        m_level[k] = 254;
        m_hue = U8(m_hue + 13);
        m_hues[k] = m_hue;
    };
    if (direction == 1) {
        // Going up, one frame past position 105 lights nothing and returns to the start. Going
        // down, the frame at 0 jumps to kSnakeLength, and the next lights nothing because that
        // index is out of range. The fade in the caller goes on during these pauses.
        if (m_q > 105) {
            m_q = 0;
        } else {
            light(m_q);
            ++m_q;
        }
    } else if (m_q == 0) {
        m_q = kSnakeLength;
    } else {
        light(m_q);
        --m_q;
    }
}

// Advances phases without drawing. Steps above 1 keep the remainder when they pass the end: 191 +
// 2 gives 193 and goes on at 1, so keys keep their distances from each other.
void KeyboardPreview::PhasePulse(int entries, int stepBy) {
    for (int i = 0; i < entries; ++i) {
        const uint8_t k = SerpentineOrder[i];
        if (k == kNoKey) continue;
        const int n = m_phase[k] + stepBy;
        m_phase[k] = U8(n > 191 ? (stepBy == 1 ? 0 : n % 192) : n);
    }
}

// A kind other than these two takes no step, so its frame stays as it was.
void KeyboardPreview::Step(KeyboardSnapshot& s) {
    if (s.kind == kKeyboardKindRgb)
        StepRgb(s);
    else if (s.kind == kKeyboardKindSingleColour)
        StepSingle(s);
}

// Draws one frame of the mode named in the record, going on from the state Select prepared. The
// mode is read afresh each time, so a new mode needs a Select first or it runs on the old one's
// counters. The snapshot is writable because Breathing keeps its counter in the record.
void KeyboardPreview::StepRgb(KeyboardSnapshot& s) {
    // Named references rather than a structured binding: the lambdas below capture them.
    const StepFields fields = FieldsOf(s.record.data());
    const LightBlock& block = fields.block;
    const uint8_t lv = fields.level;
    const uint8_t d = fields.direction;
    const bool colourful = fields.colourful;
    const Rgb& rgb = fields.rgb;
    // Calls paint once per matrix cell, not per distinct key. A paint that advances state, as in
    // Kaleidoscope and Raindrops, therefore relies on each key filling one cell.
    auto allKeys = [&](auto paint) {
        for (int i = 0; i < kKeyColumns * kKeyRows; ++i)
            if (KeyMatrix[i] != kNoKey) paint(KeyMatrix[i]);
    };
    auto column = [&](int c, LightColour light) {
        for (int r = 0; r < kKeyRows; ++r)
            if (CellKey(c, r) != kNoKey) m_frame[CellKey(c, r)] = light;
    };
    // Fades before drawing, so a key set to 255 in this frame already shows at 225, or 215 with
    // the bounce rule. The loop indexes the arrays without testing for kNoKey, so the first
    // kSerpentineKeys entries of the order must be real keys.
    auto serpentineFade = [&](bool rgbMode5) {
        for (int i = 0; i < kSerpentineKeys; ++i) {
            const uint8_t k = SerpentineOrder[i];
            Decay(k, rgbMode5);
            m_frame[k] = Light(Keyed(k, block), Mul(lv, m_level[k]));
        }
    };
    // A key's pulse counter one step on through its 192 entries; starting again, the key takes
    // the next hue, hueStep on.
    auto pulseOn = [&](std::array<uint8_t, kKeyCount>& counters, uint8_t k, int hueStep) {
        uint8_t n = U8(counters[k] + 1);
        if (n > 191) {
            n = 0;
            m_hue = U8(m_hue + hueStep);
            m_hues[k] = m_hue;
        }
        counters[k] = n;
        return n;
    };
    switch (static_cast<KeyboardMode>(block.mode)) {
    case KeyboardMode::Wave: WaveOver(m_p, block, lv, kKeyColumns, {7, 10, true}, column); break;
    case KeyboardMode::SpectrumCycle:
        m_p = StepPosition(m_p, d, 192);
        allKeys([&](uint8_t k) { m_frame[k] = Light(ColourWheel[m_p], lv); });
        break;
    case KeyboardMode::Breathing: {
        m_p = StepPosition(m_p, d, 128);
        // Counts one breath each time the position passes 0. The value lives in the snapshot's
        // record, not in this object.
        if (m_p == 0) AdvanceBreathSet(s.record[kPreviewCounter]);
        // The position runs 0 to 127, so the colour drifts from wheel entry 50 to 177 within a
        // breath and jumps back at the start of the next.
        const Rgb c = colourful ? ColourWheel[(m_p + 50) % 192] : rgb;
        const uint8_t a = Mul(lv, Breath128[m_p]);
        allKeys([&](uint8_t k) { m_frame[k] = Light(c, a); });
        break;
    }
    case KeyboardMode::Steady: allKeys([&](uint8_t k) { m_frame[k] = Light(rgb, lv); }); break;
    case KeyboardMode::Kaleidoscope:
        allKeys([&](uint8_t k) {
            m_hues[k] = m_hues[k] >= 191 ? 0 : U8(m_hues[k] + 1);
            m_frame[k] = Light(ColourWheel[m_hues[k]], lv);
        });
        break;
    case KeyboardMode::Bounce: {
        // Turns the wave round when column 9 holds nothing but an edge bit. A seed at 0x40 moves
        // up as 0x20, 0x10 and so on to 0x01 in six frames; then all four fronts are seeded there
        // and the wave runs back to 0x40. The test must be for equality: in the first frame after
        // a seed the column holds 0xA0.
        const uint8_t x = FrontColumn(9);
        if (x == 0x01) SetFrontBits(9, 0x01);
        if (x == 0x40) SetFrontBits(9, 0x40);
        LightFronts(colourful, 255, false);
        AdvanceFronts();
        serpentineFade(true);
        break;
    }
    case KeyboardMode::Showtime:
        Script(s);
        serpentineFade(false);
        break;
    case KeyboardMode::SerpentineWave:
        WaveOver(m_p, block, lv, kSerpentineKeys, {5, 5, false},
                 [&](int i, LightColour l) { m_frame[SerpentineOrder[i]] = l; });
        break;
    case KeyboardMode::Custom: {
        // A layer number out of range falls back to layer 0. The layer holds three colour bytes
        // for each device position p, so position 5 reads bytes 15 to 17. Keys without a position
        // keep their last light.
        const auto& layer = s.custom[s.customLayer < kCustomLayers ? s.customLayer : 0];
        for (int k = 0; k < kKeyCount; ++k) {
            const uint8_t p = DeviceKeyOrderRgb[k];
            if (p == kNoKey) continue;
            m_frame[k] = {layer[p * 3], layer[p * 3 + 1], layer[p * 3 + 2], lv};
        }
        break;
    }
    case KeyboardMode::Raindrops:
        Drops(m_drop1);
        allKeys([&](uint8_t k) {
            Decay(k, false);
            m_frame[k] = Light(Keyed(k, block), Mul(lv, m_level[k]));
        });
        break;
    case KeyboardMode::VerticalRainbow: {
        // Rows lie 24 wheel entries apart. The brightness goes into the colour and again into the
        // alpha, where SpectrumCycle puts it into the alpha alone.
        m_q = StepPosition(m_q, d, 192);
        uint8_t h = m_q;
        for (int r = 0; r < kKeyRows; ++r) {
            const LightColour light = Light(ScaleUp(ColourWheel[h], lv), lv);
            for (int c = 0; c < kKeyColumns; ++c)
                if (CellKey(c, r) != kNoKey) m_frame[CellKey(c, r)] = light;
            h = Advance(h, 24, 192);
        }
        break;
    }
    case KeyboardMode::Twinkle:
        for (int i = 0; i < 111; ++i) {
            const uint8_t k = SerpentineOrder[i];
            if (k == kNoKey) continue;
            // In this mode m_level holds each key's place in the pulse, 0 to 191, not a
            // brightness; Pulse192 turns it into one. The first 111 entries of the order may
            // include gaps, hence the kNoKey test above.
            const uint8_t l = pulseOn(m_level, k, 5);
            m_frame[k] = Light(colourful ? SecondColourTable[m_hues[k]] : rgb, Mul(lv, Pulse192[l]));
        }
        break;
    case KeyboardMode::Snake:
        Snake(d);
        serpentineFade(false);
        break;
    case KeyboardMode::Vortex: {
        // Runs forward by 4 but back by 2. Going back from 0 the byte becomes 254 and is set to
        // 192, which is drawn as 0 and leads on to 190 in the next frame. Without that
        // substitution, 192 would index past the wheel.
        m_p = d == 1 ? U8(m_p + 4) : U8(m_p - 2);
        if (m_p > 191) m_p = d == 1 ? 0 : 192;
        uint8_t h = m_p == 192 ? 0 : m_p;
        for (const auto& ring : RingTable) {
            h = Advance(h, 21, 192);
            for (uint8_t k : ring)
                if (k != kNoKey) m_frame[k] = Light(ColourWheel[h], lv);
        }
        break;
    }
    case KeyboardMode::Flow:
        if (colourful) {
            m_q = StepPosition(m_q, d, 192);
            uint8_t h = m_q;
            for (int c = 0; c < kKeyColumns; ++c) {
                column(c, Light(ScaleUp(ColourWheel[h], lv), lv));
                h = Advance(h, 2, 192);
            }
        } else {
            // Uses the first 96 entries of the pulse table. The colour takes the envelope at h and
            // the alpha the one 5 entries further on, so a column's alpha matches the colour
            // envelope of its right-hand neighbour.
            m_p = StepPosition(m_p, d, 96);
            uint8_t h = m_p;
            for (int c = 0; c < kKeyColumns; ++c) {
                const Rgb colour = Scale(Scale(rgb, lv), Pulse192[h]);
                h = Advance(h, 5, 96);
                column(c, Light(colour, Mul(lv, Pulse192[h])));
            }
        }
        break;
    case KeyboardMode::CornerRipple:
        // Sends ripples to and fro between two corners. A seed at column 1, bit 0 needs 21
        // advances to show as bit 0 in column 22. That seeds bit 6 there, whose ripple arrives in
        // column 1 as bit 0 after 27 more and starts the round again.
        if (FrontColumn(1) == 0x01) SetFrontBits(1, 0x01);
        if (FrontColumn(22) == 0x01) SetFrontBits(22, 0x40);
        LightFronts(colourful, 255, false);
        AdvanceFronts();
        serpentineFade(false);
        break;
    case KeyboardMode::PulseWaves:
        for (int i = 0; i < kSerpentineKeys; ++i) {
            const uint8_t k = SerpentineOrder[i];
            const uint8_t ph = pulseOn(m_phase, k, 10);
            m_frame[k] = Light(Keyed(k, block), Mul(lv, Pulse192[ph]));
        }
        break;
    default: break;  // no step: the last frame stays
    }
}

// Changes only the alpha of each key; the colour comes from Shown when the frame is displayed.
// Like StepRgb, it relies on the state Select prepared for this mode.
void KeyboardPreview::StepSingle(KeyboardSnapshot& s) {
    const LightBlock block = ReadLightBlock(s.record.data());
    const uint8_t lv = LightLevel(block.brightness);
    const uint8_t d = block.direction;
    auto alpha = [&](int k, uint8_t a) { m_frame[k].a = a; };
    auto allKeys = [&](auto paint) {
        for (int i = 0; i < kKeyColumns * kKeyRows; ++i)
            if (KeyMatrix[i] != kNoKey) paint(KeyMatrix[i]);
    };
    auto serpentineFade = [&] {
        for (int i = 0; i < kSerpentineKeys; ++i) {
            const uint8_t k = SerpentineOrder[i];
            Decay(k, false);
            alpha(k, Mul(lv, m_level[k]));
        }
    };
    // A wave of the envelope through lines of keys, each line `shift` entries behind the one
    // before; keysOf(line, light) lights the keys of a line.
    auto travel = [&](const auto& envelope, int shift, int lines, auto keysOf) {
        const int size = static_cast<int>(std::size(envelope));
        m_p = StepPosition(m_p, d, size);
        for (int i = 0; i < lines; ++i) {
            const uint8_t a = Mul(lv, envelope[static_cast<size_t>((m_p + size - shift * i) % size)]);
            keysOf(i, [&](uint8_t k) { alpha(k, a); });
        }
    };
    auto rowKeys = [](int r, auto light) {
        for (int c = 0; c < kKeyColumns; ++c)
            if (CellKey(c, r) != kNoKey) light(CellKey(c, r));
    };
    auto columnKeys = [](int c, auto light) {
        for (int r = 0; r < kKeyRows; ++r)
            if (CellKey(c, r) != kNoKey) light(CellKey(c, r));
    };
    auto ringKeys = [](int i, auto light) {
        for (uint8_t k : RingTable[i])
            if (k != kNoKey) light(k);
    };
    // The phase pulse of the first 106 keys, `stepBy` phase steps a frame.
    auto phasePulse = [&](int stepBy) {
        // All phases move first and are drawn afterwards. The count of 106 must be the same in
        // both places, or some keys would move without being redrawn.
        PhasePulse(106, stepBy);
        for (int i = 0; i < 106; ++i)
            if (SerpentineOrder[i] != kNoKey) alpha(SerpentineOrder[i], Mul(lv, Pulse192[m_phase[SerpentineOrder[i]]]));
    };
    switch (static_cast<SingleColourMode>(block.mode)) {
    case SingleColourMode::Wave: {
        m_p = StepPosition(m_p, d, 96);
        m_q = m_p;
        for (int c = 0; c < kKeyColumns; ++c) {
            for (int r = 0; r < kKeyRows; ++r)
                if (CellKey(c, r) != kNoKey) alpha(CellKey(c, r), Mul(lv, Wave96[m_q]));
            m_q = Advance(m_q, 7, 96);
        }
        break;
    }
    case SingleColourMode::Breathing:
        // Counts upward whatever the record's direction, and leaves the record's breathing counter
        // alone.
        m_p = m_p >= 127 ? 0 : U8(m_p + 1);
        allKeys([&](uint8_t k) { alpha(k, Mul(lv, Breath128[m_p])); });
        break;
    case SingleColourMode::Steady: allKeys([&](uint8_t k) { alpha(k, lv); }); break;
    case SingleColourMode::Bounce: {
        // Draws and advances before testing column 9, and keys off the front are cleared, so there
        // is no tail. The first turn seeds two rows, 0x03, and the wave is two rows thick from
        // then on: the column goes 0x07, 0x0C, 0x18, 0x30, 0x60, and that last value seeds the way
        // back.
        LightFronts(false, 254, true);
        AdvanceFronts();
        const uint8_t x = FrontColumn(9);
        if (x == 0x01) SetFrontBits(9, 0x03);
        if (x == 0x60) SetFrontBits(9, 0x60);
        serpentineFade();
        break;
    }
    case SingleColourMode::Showtime:
        Script(s);
        serpentineFade();
        break;
    case SingleColourMode::SerpentineWave: {
        m_p = d == 1 ? U8(m_p + 1) : U8(m_p - 1);
        if (m_p > 95) m_p = d == 1 ? 0 : 95;
        uint8_t h = m_p;
        for (int i = 0; i < kSerpentineKeys; ++i) {
            alpha(SerpentineOrder[i], Mul(lv, Wave96[h]));
            h = Advance(h, 5, 96);
        }
        break;
    }
    // This layer holds one brightness byte per key, scaled by the overall level, where the RGB
    // layer holds three colour bytes.
    case SingleColourMode::Custom: {
        const auto& layer = s.custom[s.customLayer < kCustomLayers ? s.customLayer : 0];
        for (int k = 0; k < kKeyCount; ++k) {
            const uint8_t p = DeviceKeyOrderSingle[k];
            if (p != kNoKey) alpha(k, Mul(lv, layer[p]));
        }
        break;
    }
    case SingleColourMode::Raindrops:
        Drops(m_drop2);
        allKeys([&](uint8_t k) {
            Decay(k, false);
            alpha(k, Mul(lv, m_level[k]));
        });
        break;
    // These modes share one step and differ in the phases Initialise gave them: Twinkle starts
    // from the StartLevels table, the other two from phases staggered by column and row.
    case SingleColourMode::Twinkle:
    case SingleColourMode::ColumnPulse:
    case SingleColourMode::Pulse: phasePulse(1); break;
    case SingleColourMode::Snake:
        Snake(d);
        serpentineFade();
        break;
    case SingleColourMode::Sparkle: phasePulse(2); break;
    case SingleColourMode::Rows: travel(Wave96, 16, kKeyRows, rowKeys); break;
    case SingleColourMode::SpreadAndGather: travel(Wave96, 8, kRingCount, ringKeys); break;
    case SingleColourMode::Comet: travel(Pulse192, 8, kKeyColumns, columnKeys); break;
    case SingleColourMode::FastPulse: phasePulse(3); break;
    default: break;
    }
}

KeyOverlay KeyboardPreview::Overlay(const LightColour& light, KeyboardKind kind) {
    const LightColour shown = Shown(light, kind);
    return {OverlayColour(shown.r, shown.g, shown.b), shown.a};
}

// A single-colour keyboard shows its fixed colour whatever the frame holds, keeping the alpha,
// which is the part StepSingle computes.
LightColour KeyboardPreview::Shown(const LightColour& light, KeyboardKind kind) {
    if (kind == kKeyboardKindSingleColour) return Light(kSingleColourKey, light.a);
    return light;
}

// The overlays are filled in either case; the result only tells the caller whether the key tab
// leaves them free to be shown.
bool ShowFrame(const KeyFrame& frame, KeyboardKind kind, bool keyTabSelected, KeyOverlays& out) {
    for (int k = 0; k < kKeyCount; ++k) out[k] = KeyboardPreview::Overlay(frame[k], kind);
    return !keyTabSelected;
}

// ---- mouse and mousepad ----

PointPreview::PointPreview(int registerCells, bool mouse) : m_registerCells(registerCells), m_mouse(mouse) {}

// The running hue and the states of Fill, the sweeping bar and the flash are not touched here, so
// Fill and the bar go on from where they stood.
void PointPreview::Reset() {
    m_p = 0;
    m_hues.fill(0);
    m_level.fill(0);
    m_cells.fill(0);
}

void PointPreview::Select(uint8_t mode, uint8_t direction) {
    Reset();
    m_flashing = false;  // a flash of an earlier selection does not carry over
    if (mode == kTrailMode) SeedMode5(direction);
}

// Register moves the lit cell towards lower indexes for direction 1 and towards higher ones
// otherwise, so the mouse starts at 7 or 0 to match. The mousepad starts at cell 0 either way; for
// direction 1 its cell wraps to the far end on the first rotation.
void PointPreview::SeedMode5(uint8_t direction) {
    m_cells.fill(0);
    if (m_mouse)
        m_cells[direction == 1 ? 7 : 0] = 1;
    else
        m_cells[0] = 1;
}

// Mode 5's register: light the cells, then rotate it one cell.
void PointPreview::Register(const LightBlock& block, int lightCells) {
    // The register may be longer than the row of lights. While the lit cell stands at or beyond
    // lightCells nothing is lit, which makes a pause between rounds.
    for (int k = 0; k < lightCells; ++k) {
        if (!m_cells[k]) continue;
        m_level[k] = 255;
        if (block.colourful == 1) m_hues[k] = m_hue = U8(m_hue + 11);
    }
    const int n = m_registerCells;
    if (block.direction == 1) {
        // The end cell is saved before the shift overwrites it, so the pattern goes round without
        // losing a cell.
        const uint8_t first = m_cells[0];
        for (int k = 0; k < n - 1; ++k) m_cells[k] = m_cells[k + 1];
        m_cells[n - 1] = first;
    } else {
        const uint8_t last = m_cells[n - 1];
        for (int k = n - 1; k > 0; --k) m_cells[k] = m_cells[k - 1];
        m_cells[0] = last;
    }
}

void PointPreview::Flash(const PointSnapshot& s, LightColour* points, int count, int total) {
    const LightBlock block = ReadLightBlock(s.record.data());
    // Each frame with a key press restarts the 100 ms, so repeated presses hold the light on. The
    // hue moves 14 and restarts at 0 past the wheel's end: 182 + 14 = 196 gives 0, not 4.
    if (s.keyPressed) {
        const int h = m_flashHue + 14;
        m_flashHue = h > 191 ? 0 : U8(h);
        m_flashStart = s.nowMs;
        m_flashing = true;
    }
    if (m_flashing && s.nowMs - m_flashStart >= 100) m_flashing = false;
    // Dark outside a flash, from the first frame: the previous mode's picture never stays.
    const LightColour lit = m_flashing ? Light(block.colourful == 1 ? Wheel(m_flashHue) : RecordRgb(block),
                                               LightLevel(block.brightness))
                                       : LightColour{};
    for (int i = 0; i < total; ++i) points[i] = i < count ? lit : LightColour{};
}

// A hidden group keeps its last light, while the modes still advance their counters and return to
// the right place when shown again.
void DevarPreview::SetGroup(int group, Rgb colour, uint8_t alpha, bool visible) {
    if (!visible) return;
    for (uint8_t p : DevarGroups[group]) m_frame[p] = Light(colour, alpha);
}

void DevarPreview::Step(PointSnapshot& s) {
    // Named references rather than a structured binding: the lambdas below capture them.
    const StepFields fields = FieldsOf(s.record.data());
    const LightBlock& block = fields.block;
    const uint8_t lv = fields.level;
    const uint8_t d = fields.direction;
    const bool colourful = fields.colourful;
    const Rgb& rgb = fields.rgb;
    const bool vis = s.visible;
    switch (static_cast<DevarMode>(block.mode)) {
    case DevarMode::Wave:
        WaveOver(m_p, block, lv, kDevarGroups, {15, 20, true}, [&](int g, LightColour l) {
            SetGroup(g, {l.r, l.g, l.b}, l.a, vis);
        });
        break;
    case DevarMode::SpectrumCycle:
        m_p = StepPosition(m_p, d, 192);
        for (int g = 0; g < kDevarGroups; ++g) SetGroup(g, ColourWheel[m_p], lv, vis);
        break;
    case DevarMode::Breathing: {
        m_p = StepPosition(m_p, d, 128);
        uint8_t& set = s.record[kPreviewCounter];
        if (m_p == 0) AdvanceBreathSet(set);
        // The counter comes from a record byte that may hold any value, so anything above 2 is
        // read as set 0 rather than indexing past the sets. Each set gives every group its own
        // colour.
        for (int g = 0; g < kDevarGroups; ++g)
            SetGroup(g, colourful ? DevarBreathSets[set > 2 ? 0 : set][g] : rgb, Mul(Breath128[m_p], lv), vis);
        break;
    }
    case DevarMode::Steady:
        for (int g = 0; g < kDevarGroups; ++g) SetGroup(g, rgb, lv, vis);
        break;
    case DevarMode::Fill: {
        // m_c swings between -1 and 8 and must be signed. For direction 1 the groups above it are
        // lit, otherwise those below it, so one end of the swing has all groups 0 to 7 lit and the
        // other has none.
        if (m_turn) {
            if (--m_c < 0) m_turn = false;
        } else if (++m_c > 7) {
            m_turn = true;
        }
        m_p = StepPosition(m_p, d, 192);
        uint8_t h = m_p;
        for (int g = 0; g < kDevarGroups; ++g) {
            const bool lit = (d == 1 && m_c < g) || (d != 1 && g < m_c);
            if (lit)
                SetGroup(g, colourful ? ColourWheel[h] : rgb, lv, vis);
            else
                SetGroup(g, {}, 0, vis);
            // Advances for dark groups too, so a group's colour depends on its position and not on
            // how many are lit.
            h = Advance(h, 7, 192);
        }
        break;
    }
    case DevarMode::Trail:
        m_p = StepPosition(m_p, d, 192);
        Register(block, 14);
        for (int g = 0; g < kDevarGroups; ++g) {
            uint8_t& l = m_level[g];
            // Fades after Register has lit its cell, so a fresh light shows at 215 rather than
            // 255.
            l = Decayed(l, kDevarTrailDecay);
            SetGroup(g, colourful ? Wheel(m_hues[g]) : rgb, Mul(lv, l), vis);
        }
        break;
    case DevarMode::Reactive: Flash(s, m_frame.data(), 15, kDevarPoints); break;
    default: break;
    }
}

// A negative grid entry marks a place without a point and must be skipped before indexing the
// frame.
void MousepadPreview::SetColumn(int column, Rgb colour, uint8_t alpha) {
    for (int r = 0; r < kPadRows; ++r)
        if (PadGrid[r][column] >= 0) m_frame[PadGrid[r][column]] = Light(colour, alpha);
}

// Sweeps a bar six columns wide across the pad and back, held as a bit pattern. The result is 0,
// or 1000 in the frame that turns the bar round; that frame returns before painting, so the
// picture stays as it was.
int MousepadPreview::SweepBar(const LightBlock& block, uint8_t lv) {
    bool lit[kPadColumns] = {};
    if (m_barForward) {
        ++m_barCount;
        m_bar = static_cast<int16_t>(m_bar >> 1);
        if (m_barCount == 15) {
            m_barForward = false;
            m_bar = 252;
            return 1000;
        }
        // From 0x3F00, the first shift gives 0x1F80 and lights column 0, the sixth gives 0x00FC
        // and lights columns 0 to 5, and the thirteenth leaves 1, which is column 7. The
        // fourteenth is dark, and the next one turns the bar.
        for (int x = 0; x < kPadColumns; ++x) lit[x] = (m_bar >> (7 - x)) & 1;
    } else {
        if (m_barCount == 0) {
            m_barForward = true;
            m_bar = 0x3F00;
            return 1000;
        }
        // On the way back column x is bit 15 - x. Starting from 252, the second frame has 0x01F8
        // and lights column 7. The casts to uint16_t keep the shifts off negative values once bit
        // 15 is set.
        for (int x = 0; x < kPadColumns; ++x) lit[x] = (uint16_t(uint16_t(m_bar) << x) >> 15) & 1;
        m_bar = static_cast<int16_t>(uint16_t(m_bar) << 1);
        --m_barCount;
    }
    m_p = StepPosition(m_p, 0, 192);
    uint8_t h = m_p;
    for (int x = 0; x < kPadColumns; ++x) {
        if (lit[x]) {
            SetColumn(x, block.colourful == 1 ? ColourWheel[h] : RecordRgb(block), lv);
            // Moves on only for lit columns, so the bar carries its colours along: its leftmost
            // lit column takes entry m_p. The position itself counts down whatever the record's
            // direction.
            h = Advance(h, 20, 192);
        } else {
            SetColumn(x, {}, 0);
        }
    }
    return 0;
}

int MousepadPreview::Step(PointSnapshot& s) {
    // Named references rather than a structured binding: the lambdas below capture them.
    const StepFields fields = FieldsOf(s.record.data());
    const LightBlock& block = fields.block;
    const uint8_t lv = fields.level;
    const uint8_t d = fields.direction;
    const bool colourful = fields.colourful;
    const Rgb& rgb = fields.rgb;
    switch (static_cast<MousepadMode>(block.mode)) {
    case MousepadMode::Wave:
        WaveOver(m_p, block, lv, kPadPoints, {7, 10, false}, [&](int i, LightColour l) { m_frame[i] = l; });
        break;
    case MousepadMode::SpectrumCycle:
        m_p = StepPosition(m_p, d, 192);
        m_frame.fill(Light(ColourWheel[m_p], lv));
        break;
    case MousepadMode::Breathing: {
        m_p = StepPosition(m_p, d, 128);
        if (m_p == 0) AdvanceBreathSet(s.record[kPreviewCounter]);
        const uint8_t h = U8((m_p + 50) % 192);
        m_frame.fill(Light(colourful ? ColourWheel[h] : rgb, Mul(lv, Breath128[m_p])));
        break;
    }
    case MousepadMode::Steady: m_frame.fill(Light(rgb, lv)); break;
    case MousepadMode::Fill: {
        // Swings m_c between -1 and 15 over the points, as the mouse does over its groups. The hue
        // starts at 0 each frame, so the colours stand still while the fill moves.
        if (m_turn) {
            if (--m_c < 0) m_turn = false;
        } else if (++m_c > 14) {
            m_turn = true;
        }
        uint8_t h = 0;
        for (int i = 0; i < kPadPoints; ++i) {
            const bool lit = (d == 1 && m_c < i) || (d != 1 && i < m_c);
            m_frame[i] = lit ? Light(colourful ? ColourWheel[h] : rgb, lv) : LightColour{};
            h = Advance(h, 7, 192);
        }
        break;
    }
    case MousepadMode::Trail:
        m_p = StepPosition(m_p, d, 192);
        Register(block, kPadPoints);
        for (int i = 0; i < kPadPoints; ++i) {
            uint8_t& l = m_level[i];
            l = Decayed(l, kPadTrailDecay);
            m_frame[i] = Light(colourful ? Wheel(m_hues[i]) : rgb, Mul(lv, l));
        }
        break;
    case MousepadMode::RainbowColumns: {
        m_p = StepPosition(m_p, d, 192);
        uint8_t h = m_p;
        for (int x = 0; x < kPadColumns; ++x) {
            SetColumn(x, ColourWheel[h], lv);
            h = Advance(h, 7, 192);
        }
        break;
    }
    case MousepadMode::SweepingBar: return SweepBar(block, lv);
    case MousepadMode::Reactive: Flash(s, m_frame.data(), kPadPoints, kPadPoints); break;
    default: break;
    }
    return 0;
}

// ---- synchronised ----

bool SyncPreview::Step(const LightBlock& block, KeyFrame& keys, DevarFrame& mouse, PadFrame& pad) {
    const auto mode = static_cast<SyncMode>(block.mode);
    // A mode beyond the shared ones leaves the position and all three frames unchanged and reports
    // false.
    if (mode > SyncMode::Steady) return false;
    const uint8_t lv = LightLevel(block.brightness);
    const bool colourful = block.colourful == 1;
    const Rgb rgb = RecordRgb(block);
    const bool wave = mode == SyncMode::Wave && !colourful;
    // One position serves all three devices, which keeps them in step. It moves once per call,
    // before any light is worked out; the single-colour wave runs through 96 entries and the
    // colour modes through 192.
    if (mode == SyncMode::Wave || mode == SyncMode::Spectrum) m_p = StepPosition(m_p, block.direction, wave ? 96 : 192);
    if (mode == SyncMode::Breathing) m_p = StepPosition(m_p, block.direction, 128);
    auto columnLight = [&](int c) -> LightColour {
        switch (mode) {
        case SyncMode::Wave:
            // The products can exceed the table, so the modulo is needed: column 22 at position 0
            // gives 220 % 96 = 28.
            if (wave) return Light(rgb, Mul(lv, Wave96[(m_p + 10 * c) % 96]));
            return Light(ColourWheel[(m_p + 7 * c) % 192], lv);
        case SyncMode::Spectrum: return Light(ColourWheel[m_p], lv);
        case SyncMode::Breathing:
            return Light(colourful ? ColourWheel[(m_p + 50) % 192] : rgb, Mul(lv, Breath128[m_p]));
        default: return Light(rgb, lv);
        }
    };
    for (int c = 0; c < kKeyColumns; ++c) {
        const LightColour light = columnLight(c);
        for (int r = 0; r < kKeyRows; ++r)
            if (CellKey(c, r) != kNoKey) keys[CellKey(c, r)] = light;
        // Key column c, mouse group c and pad point c share one light, so a wave runs across all
        // devices at the same pace. Devices with fewer places than the keyboard has columns take
        // the first lights.
        if (c < kDevarGroups)
            for (uint8_t p : DevarGroups[c]) mouse[p] = light;
        if (c < kPadPoints) pad[c] = light;
    }
    return true;
}

}  // namespace tavrix
