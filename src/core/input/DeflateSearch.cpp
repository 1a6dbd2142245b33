#include "input/DeflateSearch.h"

#include <algorithm>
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

// Kraft's sum of Lengths in units of 2^-15: 32768 for a complete code,
// more for one that cannot exist.
uint32_t CodeSpace(const uint8_t* lengths, int count, int& longest)
{
    uint32_t space = 0;
    longest = 0;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] != 0) {
            space += 32768u >> lengths[i];
            longest = lengths[i] > longest ? lengths[i] : longest;
        }
    }
    return space;
}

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
        const int code = next[len]++;
        int reversed = 0;
        for (int i = 0; i < len; ++i)
            reversed |= ((code >> i) & 1) << (len - 1 - i);
        for (int fill = reversed; fill < 128; fill += 1 << len) {
            table.symbol[fill] = static_cast<uint8_t>(s);
            table.length[fill] = static_cast<uint8_t>(len);
        }
    }
}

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

// The code-length code's lengths, four at a time: their sum must come to
// exactly a complete code.
bool CodeLengthCodeIsComplete(uint64_t lengthBits, uint32_t count)
{
    uint32_t space = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t take = count - i < 4 ? count - i : 4;
        space += kFourLengthSpace.space[(lengthBits >> (3 * i)) & ((1u << (3 * take)) - 1)];
        if (space > 128)
            return false;
    }
    return space == 128;
}

// The first Count (at most twelve) lengths do not over-fill the code.
bool CodeLengthsMayFit(uint64_t lengthBits, uint32_t count)
{
    uint32_t space = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t take = count - i < 4 ? count - i : 4;
        space += kFourLengthSpace.space[(lengthBits >> (3 * i)) & ((1u << (3 * take)) - 1)];
    }
    return space <= 128;
}

bool DynamicHeaderHolds(TBitReader bits)
{
    bits.Skip(3);
    const uint32_t litCount = bits.Take(5) + 257, distCount = bits.Take(5) + 1, lenCount = bits.Take(4) + 4;
    if (litCount > 286 || distCount > 30 || !CodeLengthCodeIsComplete(bits.Peek(), lenCount))
        return false;
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < lenCount; ++i)
        codeLengths[kOrder[i]] = static_cast<uint8_t>(bits.Take(3));
    TCodeLengthTable table;
    BuildTable(codeLengths, table);
    uint8_t lengths[286 + 30] = {};
    const uint32_t total = litCount + distCount;
    uint32_t litSpace = 0;
    for (uint32_t n = 0; n < total;) {
        const auto look = static_cast<uint32_t>(bits.Peek() & 127);
        bits.Skip(table.length[look]);
        const uint8_t symbol = table.symbol[look];
        uint32_t repeat = 1;
        uint8_t value = symbol;
        if (symbol == 16) {
            if (n == 0)
                return false;
            value = lengths[n - 1];
            repeat = 3 + bits.Take(2);
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + bits.Take(3);
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + bits.Take(7);
        }
        if (n + repeat > total)
            return false;
        std::memset(lengths + n, value, repeat);
        // Random bits over-fill the literal code long before its end.
        if (value != 0 && n < litCount) {
            litSpace += (32768u >> value) * (std::min(n + repeat, litCount) - n);
            if (litSpace > 32768)
                return false;
        }
        n += repeat;
    }
    if (lengths[256] == 0)
        return false;
    int longest = 0;
    litSpace = CodeSpace(lengths, static_cast<int>(litCount), longest);
    if (litSpace > 32768 || (litSpace < 32768 && longest != 1))
        return false;
    const uint32_t distSpace = CodeSpace(lengths + litCount, static_cast<int>(distCount), longest);
    return distSpace <= 32768 && (distSpace == 32768 || longest <= 1);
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

namespace {

// For the first 13 bits at a place (final flag, type, and a dynamic
// block's two counts): whether a block could start there at all.
struct TQuickAccept {
    bool accept[8192];
    constexpr TQuickAccept() : accept()
    {
        for (unsigned v = 0; v < 8192; ++v) {
            const unsigned type = (v >> 1) & 3;
            accept[v] = type == 0 || (type == 2 && ((v >> 3) & 31) <= 29 && ((v >> 8) & 31) <= 29);
        }
    }
};
constexpr TQuickAccept kQuickAccept;

}  // namespace

uint64_t NextBlockCandidate(const unsigned char* Data, uint64_t From, uint64_t To)
{
    for (uint64_t bit = From; bit < To; ++bit) {
        // One load serves the eight places that start in a byte.
        const uint64_t v = BitsAt(Data, bit);
        const uint64_t stop = std::min<uint64_t>(To, (bit | 7) + 1);
        for (uint64_t shift = 0; bit < stop; ++bit, ++shift) {
            const uint64_t here = v >> shift;
            if (!kQuickAccept.accept[here & 8191])
                continue;
            // A dynamic block's first code lengths of the code-length code
            // (up to twelve, in the bits at hand) must not over-fill it.
            if ((here & 6) == 4) {
                const auto count = static_cast<uint32_t>(std::min<uint64_t>(((here >> 13) & 15) + 4, 12));
                if (!CodeLengthsMayFit(here >> 17, count))
                    continue;
            }
            if (LooksLikeBlockStart(Data, bit))
                return bit;
        }
        --bit;
    }
    return To;
}

}  // namespace ozlo
