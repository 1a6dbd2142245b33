#include "input/DeflateSearch.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ozlo {

namespace {

// 57 or more bits of Data from bit Bit on, least significant first, as
// deflate packs them.
inline uint64_t BitsAt(const unsigned char* data, uint64_t bit)
{
    uint64_t v;
    std::memcpy(&v, data + bit / 8, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v >> (bit % 8);
}

class TBitReader {
public:
    TBitReader(const unsigned char* data, uint64_t bit) : data_(data), bit_(bit) {}
    uint32_t Take(int count)
    {
        const auto v = static_cast<uint32_t>(BitsAt(data_, bit_) & ((uint64_t{1} << count) - 1));
        bit_ += static_cast<uint64_t>(count);
        return v;
    }
    uint64_t Peek() const { return BitsAt(data_, bit_); }
    void Skip(int count) { bit_ += static_cast<uint64_t>(count); }

private:
    const unsigned char* data_;
    uint64_t bit_;
};

// A dynamic block's header, from its first bit: the final flag, the type
// (2), HLIT (literal/length codes - 257), HDIST (distance codes - 1), HCLEN
// (code-length code lengths - 4), then those lengths, 3 bits each.
constexpr int kHclenAt = 13;
constexpr int kCodeLengthsAt = 17;

// Kraft's sum, in 128ths, of four 3-bit code lengths packed as deflate
// sends them (a length of 0 takes no room).
struct TFourLengthSpace {
    uint16_t space[4096];
    constexpr TFourLengthSpace() : space()
    {
        for (unsigned v = 0; v < 4096; ++v) {
            unsigned sum = 0;
            for (int i = 0; i < 4; ++i) {
                const unsigned len = (v >> (3 * i)) & 7;
                sum += len ? 128u >> len : 0;
            }
            space[v] = static_cast<uint16_t>(sum);
        }
    }
};
constexpr TFourLengthSpace kFourLengthSpace;

// The bits of the code-length code's lengths for each HCLEN.
struct TCodeLengthsMask {
    uint64_t mask[16];
    constexpr TCodeLengthsMask() : mask()
    {
        for (int hclen = 0; hclen < 16; ++hclen)
            mask[hclen] = (uint64_t{1} << (3 * (hclen + 4))) - 1;
    }
};
constexpr TCodeLengthsMask kCodeLengthsMask;

// The code-length code of a dynamic header is exactly complete: Hclen is
// the header's 4-bit count, Lengths (57 bits or more) the lengths from the
// first on; those past the count take no room.
inline bool CodeLengthCodeIsComplete(uint64_t hclen, uint64_t lengths)
{
    lengths &= kCodeLengthsMask.mask[hclen & 15];
    const unsigned space = kFourLengthSpace.space[lengths & 4095] + kFourLengthSpace.space[(lengths >> 12) & 4095] +
                           kFourLengthSpace.space[(lengths >> 24) & 4095] +
                           kFourLengthSpace.space[(lengths >> 36) & 4095] + kFourLengthSpace.space[lengths >> 48];
    return space == 128;
}

// The 7-bit values with their bits in the other order.
struct TReversed7 {
    uint8_t value[128];
    constexpr TReversed7() : value()
    {
        for (unsigned v = 0; v < 128; ++v) {
            unsigned r = 0;
            for (int i = 0; i < 7; ++i)
                r |= ((v >> i) & 1) << (6 - i);
            value[v] = static_cast<uint8_t>(r);
        }
    }
};
constexpr TReversed7 kReversed7;

// A table from the next 7 bits (the code-length code is at most 7 bits
// long) to the symbol and its length; the code must be complete.
struct TCodeLengthTable {
    uint8_t symbol[128];
    uint8_t length[128];
};

void BuildTable(const uint8_t* lengths, TCodeLengthTable& table)
{
    // Canonical codes, bit-reversed since deflate sends them from the top bit.
    int count[8] = {}, next[8] = {};
    for (int s = 0; s < 19; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    for (int len = 1, code = 0; len <= 7; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < 19; ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        const int reversed = kReversed7.value[next[len]++] >> (7 - len);
        for (int fill = reversed; fill < 128; fill += 1 << len) {
            table.symbol[fill] = static_cast<uint8_t>(s);
            table.length[fill] = static_cast<uint8_t>(len);
        }
    }
}

// The literal/length and distance codes as their lengths are decoded:
// Kraft's sums in units of 2^-15 (32768 for a complete code), the longest
// length, and whether end-of-block has a code.
class TCodeSpaces {
public:
    explicit TCodeSpaces(uint32_t litCount) : litCount_(litCount) {}

    // Symbols N to N + Repeat get length Value; false once a code is
    // over-subscribed, which random bits make happen long before the end.
    bool Add(uint32_t n, uint32_t repeat, unsigned value)
    {
        if (value == 0)
            return true;
        const uint32_t lits = n < litCount_ ? std::min(repeat, litCount_ - n) : 0;
        if (n <= 256 && 256 < n + lits)
            endOfBlock_ = true;
        Count(0, lits, value);
        Count(1, repeat - lits, value);
        return space_[0] <= 32768 && space_[1] <= 32768;
    }

    // Deflate lets a code of one symbol have one bit, and a block have no
    // distance code at all; other codes must be complete.
    bool Hold() const
    {
        const bool lit = space_[0] == 32768 || (space_[0] < 32768 && longest_[0] == 1);
        const bool dist = space_[1] == 32768 || (space_[1] < 32768 && longest_[1] <= 1);
        return endOfBlock_ && lit && dist;
    }

private:
    void Count(int code, uint32_t symbols, unsigned value)
    {
        if (symbols == 0)
            return;
        space_[code] += (32768u >> value) * symbols;
        longest_[code] = std::max(longest_[code], value);
    }

    uint32_t litCount_;
    uint32_t space_[2] = {};
    unsigned longest_[2] = {};
    bool endOfBlock_ = false;
};

bool DynamicHeaderHolds(TBitReader bits)
{
    const uint64_t header = bits.Peek();
    bits.Skip(3);
    const uint32_t litCount = bits.Take(5) + 257, distCount = bits.Take(5) + 1, lenCount = bits.Take(4) + 4;
    if (litCount > 286 || distCount > 30 || !CodeLengthCodeIsComplete(header >> kHclenAt, bits.Peek()))
        return false;
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < lenCount; ++i)
        codeLengths[kOrder[i]] = static_cast<uint8_t>(bits.Take(3));
    TCodeLengthTable table;
    BuildTable(codeLengths, table);
    TCodeSpaces spaces(litCount);
    const uint32_t total = litCount + distCount;
    unsigned previous = 0;
    for (uint32_t n = 0; n < total;) {
        const auto look = static_cast<uint32_t>(bits.Peek() & 127);
        bits.Skip(table.length[look]);
        const unsigned symbol = table.symbol[look];
        uint32_t repeat = 1;
        unsigned value = symbol;
        if (symbol == 16) {
            if (n == 0)
                return false;
            value = previous;
            repeat = 3 + bits.Take(2);
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + bits.Take(3);
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + bits.Take(7);
        }
        if (n + repeat > total || !spaces.Add(n, repeat, value))
            return false;
        previous = value;
        n += repeat;
    }
    return spaces.Hold();
}

bool StoredHeaderHolds(const unsigned char* data, uint64_t bit)
{
    const uint64_t padding = (8 - (bit + 3) % 8) % 8;
    if (padding > 0 && (BitsAt(data, bit + 3) & ((uint64_t{1} << padding) - 1)) != 0)
        return false;
    const unsigned char* len = data + (bit + 3 + padding) / 8;
    return (len[0] ^ len[2]) == 0xFF && (len[1] ^ len[3]) == 0xFF;
}

}  // namespace

bool LooksLikeBlockStart(const unsigned char* Data, uint64_t Bit)
{
    switch ((BitsAt(Data, Bit) >> 1) & 3) {
    case 0: return StoredHeaderHolds(Data, Bit);
    case 2: return DynamicHeaderHolds(TBitReader(Data, Bit));
    default: return false;
    }
}

// The search looks at 64 places at a time, the bits of eight bytes: the
// header bits that each place would start with are tested for all of them
// at once by shifting and masking, and only the few places left get the
// code-length code's sum and then the whole check.
namespace {

// 128 bits of data, the first lowest, and the 64 that start Shift (0 to 63)
// bits in: bit S of From(N) is the bit N places after place S.
struct TBits128 {
    uint64_t low, high;
    uint64_t From(int shift) const { return shift == 0 ? low : (low >> shift) | (high << (64 - shift)); }
};

// The places that could start a dynamic header: its type, and counts in
// range. HLIT above 29 (more than 286 codes) and HDIST above 29 (more than
// 30) are the values with their top four bits set.
inline uint64_t DynamicPlaces(const TBits128& bits)
{
    const uint64_t typeTwo = ~bits.From(1) & bits.From(2);
    const uint64_t tooManyLit = bits.From(4) & bits.From(5) & bits.From(6) & bits.From(7);
    const uint64_t tooManyDist = bits.From(9) & bits.From(10) & bits.From(11) & bits.From(12);
    return typeTwo & ~tooManyLit & ~tooManyDist;
}

// Whether a LEN and its complement NLEN could start at one of the bytes 1
// to 9, where the stored blocks starting in the first eight bytes have
// theirs. It almost never holds in random bytes.
inline bool StoredLengthsMayFollow(const TBits128& bits)
{
    // A zero byte at I: LEN's two bytes from I + 1 on and NLEN's two bytes
    // from I + 3 on are complements.
    const uint64_t lowMatch = ~(bits.From(8) ^ bits.From(24)), highMatch = ~(bits.From(16) ^ bits.From(32));
    const uint64_t match = lowMatch | highMatch;
    const bool inFirstEight = ((match - 0x0101010101010101u) & ~match & 0x8080808080808080u) != 0;
    return inFirstEight || (((bits.high >> 8) ^ (bits.high >> 24)) & 0xFFFF) == 0xFFFF;
}

// The places of one byte, whose bits begin Bits, that could start a stored
// block: its type, and LEN and NLEN at the next byte for the places 0 to 5,
// at the one after for 6 and 7, whose three header bits reach into the next
// byte. The padding is left to the whole check.
inline unsigned StoredPlacesInByte(uint64_t bits)
{
    const auto typeZero = static_cast<unsigned>(~(bits >> 1) & ~(bits >> 2)) & 0xFF;
    const bool lengthsAtNext = (((bits >> 8) ^ (bits >> 24)) & 0xFFFF) == 0xFFFF;
    const bool lengthsAfter = (((bits >> 16) ^ (bits >> 32)) & 0xFFFF) == 0xFFFF;
    return typeZero & ((lengthsAtNext ? 0x3Fu : 0u) | (lengthsAfter ? 0xC0u : 0u));
}

uint64_t StoredPlaces(const unsigned char* data, uint64_t byte)
{
    uint64_t places = 0;
    for (int i = 0; i < 8; ++i)
        places |= uint64_t{StoredPlacesInByte(BitsAt(data + byte + i, 0))} << (8 * i);
    return places;
}

// The places of the 64 from byte Byte on that lie in [From, To).
uint64_t PlacesInRange(uint64_t byte, uint64_t from, uint64_t to)
{
    const uint64_t first = byte * 8;
    uint64_t places = ~uint64_t{0};
    if (from > first)
        places <<= from - first;
    if (to - first < 64)
        places &= (uint64_t{1} << (to - first)) - 1;
    return places;
}

}  // namespace

uint64_t NextBlockCandidate(const unsigned char* Data, uint64_t From, uint64_t To)
{
    for (uint64_t byte = From / 8; byte * 8 < To; byte += 8) {
        const TBits128 bits{BitsAt(Data + byte, 0), BitsAt(Data + byte + 8, 0)};
        const uint64_t inRange = PlacesInRange(byte, From, To);
        uint64_t stored = 0;
        if (StoredLengthsMayFollow(bits)) [[unlikely]]
            stored = StoredPlaces(Data, byte) & inRange;
        // The four HCLEN bits of each place: the places from 32 on take
        // them from a word that starts 32 places later.
        const uint64_t hclensLow = bits.From(kHclenAt), hclensHigh = bits.From(kHclenAt + 32);
        for (uint64_t places = (DynamicPlaces(bits) & inRange) | stored; places != 0; places &= places - 1) {
            const int place = std::countr_zero(places);
            const uint64_t bit = byte * 8 + static_cast<uint64_t>(place);
            const bool isStored = (stored >> place & 1) != 0;
            const uint64_t hclen = (place < 32 ? hclensLow : hclensHigh) >> (place % 32);
            if (!isStored && !CodeLengthCodeIsComplete(hclen, BitsAt(Data, bit + kCodeLengthsAt)))
                continue;
            if (LooksLikeBlockStart(Data, bit))
                return bit;
        }
    }
    return To;
}

}  // namespace ozlo
