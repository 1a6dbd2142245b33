/*
 * Decodes the fields of a 512-byte header block. Texts are cut at the first NUL within their
 * width. Numbers are octal text or, when the top bit of the first byte is set, big-endian
 * base-256. The checksum is recomputed over the whole block. The text and octal readers find their
 * end through FieldEnd, which clips the width to the block; the pax parsers turn decimal record
 * values into integers and fractional seconds, taking only digits and one leading minus.
 */
#include "tar/TarFields.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ozlo {

namespace {

// Trims the characters of code 32 or below from both ends of [begin, end).
void TrimControls(const unsigned char*& begin, const unsigned char*& end)
{
    // Bytes 0 through 32 (NUL, controls and space) are trimmed; bytes of 128 and up stay.
    while (begin < end && *begin <= 32)
        ++begin;
    while (end > begin && *(end - 1) <= 32)
        --end;
}

// The octal parse shared by all three parsers: each character shifts the
// accumulator by three bits and ORs in (code - 48), sign-widened; a blank ends
// the number. Done in unsigned arithmetic so overflow wraps as the width says.
template <typename UInt>
UInt OctalAccumulate(const unsigned char* begin, const unsigned char* end)
{
    TrimControls(begin, end);
    UInt acc = 0;
    // A blank inside the trimmed text ends the number. For example, "0755" accumulates 0, 07, 075,
    // then 0755, which is 493.
    for (const unsigned char* p = begin; p < end && *p != 32; ++p) {
        const int digit = static_cast<int>(*p) - 48;
        acc = static_cast<UInt>(acc << 3) | static_cast<UInt>(static_cast<std::make_signed_t<UInt>>(digit));
    }
    return acc;
}

const unsigned char* FieldEnd(const TTarBlock& Block, int Offset, int N)
{
    const unsigned char* begin = Block.data() + Offset;
    // The width is clipped to the bytes left in the block and to zero, so an offset near the end
    // yields a short or empty field.
    const auto avail = static_cast<int>(Block.size()) - Offset;
    const int width = std::max(0, std::min(N, avail));
    // Without a NUL the field runs its full width, as with a 100-byte name that fills its field.
    const void* nul = std::memchr(begin, 0, static_cast<size_t>(width));
    return nul != nullptr ? static_cast<const unsigned char*>(nul) : begin + width;
}

}  // namespace

std::string FieldText(const TTarBlock& Block, int Offset, int Width)
{
    const unsigned char* begin = Block.data() + Offset;
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(FieldEnd(Block, Offset, Width) - begin)};
}

std::string TrimmedFieldText(const TTarBlock& Block, int Offset, int Width)
{
    const unsigned char* begin = Block.data() + Offset;
    const unsigned char* end = FieldEnd(Block, Offset, Width);
    TrimControls(begin, end);
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}

int32_t ParseOctal(const TTarBlock& Block, int Offset)
{
    const unsigned char* begin = Block.data() + Offset;
    // The width is the rest of the block, so the number ends only at a NUL, a blank or the block's
    // end.
    return static_cast<int32_t>(OctalAccumulate<uint32_t>(begin, FieldEnd(Block, Offset, kBlockSize)));
}

int32_t ParseOctalField(const TTarBlock& Block, int Offset, int N)
{
    const unsigned char* begin = Block.data() + Offset;
    return static_cast<int32_t>(OctalAccumulate<uint32_t>(begin, FieldEnd(Block, Offset, N)));
}

int64_t ParseOctalField64(const TTarBlock& Block, int Offset, int N)
{
    const unsigned char* begin = Block.data() + Offset;
    return static_cast<int64_t>(OctalAccumulate<uint64_t>(begin, FieldEnd(Block, Offset, N)));
}

bool IsBase256Field(const TTarBlock& Block, int Offset)
{
    // Only the marker bit decides; ASCII octal digits and blanks never set it.
    return (Block[static_cast<size_t>(Offset)] & 0x80) != 0;
}

int64_t ParseBase256Field(const TTarBlock& Block, int Offset, int N)
{
    // Big-endian two's complement; bit 7 of the first byte is the marker,
    // bit 6 the sign.
    const unsigned char* p = Block.data() + Offset;
    const bool negative = (p[0] & 0x40) != 0;
    // Starting from all ones for a negative value, and forcing the marker back to 1 in the first
    // byte, sign-extends the field: a one-byte field 0xFF gives -1.
    uint64_t value = negative ? ~uint64_t{0} : 0;
    bool overflow = false;
    for (int i = 0; i < N; ++i) {
        const unsigned char byte = i == 0 ? static_cast<unsigned char>(negative ? (p[0] | 0x80) : (p[0] & 0x7f)) : p[i];
        // Overflow is flagged only when the byte about to be shifted out is not pure sign fill, so
        // a 12-byte field whose leading bytes are fill still decodes.
        if ((value >> 56) != (negative ? 0xffu : 0u))
            overflow = true;
        value = (value << 8) | byte;
    }
    // A result whose sign bit disagrees with the field's sign is clamped the same way, to the
    // int64 limit of its sign.
    if (overflow || (static_cast<int64_t>(value) < 0) != negative)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value);
}

int64_t NumberField64(const TTarBlock& Block, int Offset, int N)
{
    return IsBase256Field(Block, Offset) ? ParseBase256Field(Block, Offset, N) : ParseOctalField64(Block, Offset, N);
}

int32_t NumberField32(const TTarBlock& Block, int Offset, int N)
{
    // A base-256 value is cut to 32 bits by the cast.
    return IsBase256Field(Block, Offset) ? static_cast<int32_t>(ParseBase256Field(Block, Offset, N))
                                         : ParseOctal(Block, Offset);
}

bool ChecksumMatches(const TTarBlock& Block)
{
    const int32_t stored = ParseOctal(Block, kChksumOff);
    // Every byte summed in one plain loop (which the compiler vectorises),
    // then the checksum field's bytes swapped for blanks.
    uint32_t sum = 0;
    for (const unsigned char byte : Block)
        sum += byte;
    // Adding 32 minus each checksum byte swaps that byte for a blank; unsigned wraparound settles
    // bytes above 32.
    for (int i = kChksumOff; i < kChksumOff + kChksumLen; ++i)
        sum += 32u - Block[static_cast<size_t>(i)];
    // An all-NUL block has stored value 0 and a sum of 256 (eight blanks), so it never matches.
    return static_cast<int64_t>(sum) == static_cast<int64_t>(stored);
}

bool IsPrintableName(std::string_view Text)
{
    return std::all_of(Text.begin(), Text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Only printable ASCII passes: tab, DEL and any byte of 128 or more make the name
        // unprintable.
        return u >= 32 && u <= 126;
    });
}

// ---- pax numbers ------------------------------------------------------------

bool ParsePaxInteger(std::string_view text, int64_t& out)
{
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    // A lone "-" is refused.
    if (i >= text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        const int d = c - '0';
        // This is checked before multiplying, so value * 10 + d never passes INT64_MAX:
        // "9223372036854775807" is accepted and "9223372036854775808" is not.
        if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
            return false;
        value = value * 10 + d;
    }
    out = negative ? -value : value;
    return true;
}

bool ParsePaxTime(std::string_view text, double& seconds)
{
    const auto dot = text.find('.');
    int64_t whole = 0;
    // Without a dot the whole text is the head. With a dot, the head must still be a valid
    // integer, so ".5" is refused.
    const std::string_view head = text.substr(0, dot);
    if (!ParsePaxInteger(head, whole))
        return false;
    double fraction = 0.0;
    if (dot != std::string_view::npos) {
        double scale = 0.1;
        for (size_t i = dot + 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return false;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    // The head is not empty once parsed. The fraction takes the head's sign, so "-0.5" gives -0.5
    // even though whole is 0.
    seconds = static_cast<double>(whole) + (head[0] == '-' ? -fraction : fraction);
    return true;
}

}  // namespace ozlo
