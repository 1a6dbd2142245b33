// Finding deflate blocks again after damage: the block headers that could
// start a block at a bit offset, told apart from random bits by the rules
// their Huffman code descriptions must follow. A header that passes is only
// a candidate; decoding a stretch from it confirms it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ozlo {

// How many bytes past a candidate's first bit LooksLikeBlockStart may read:
// the longest dynamic header, with room for whole 64-bit loads.
inline constexpr size_t kBlockHeaderReach = 320;

// True when a stored block (zero padding, LEN and its complement) or a
// dynamic-Huffman block (complete codes, an end-of-block code) could start
// at bit Bit of Data, which holds at least kBlockHeaderReach bytes from
// Bit / 8 on. Fixed-Huffman blocks have no header to check and are not
// candidates.
bool LooksLikeBlockStart(const unsigned char* Data, uint64_t Bit);

// The first bit in [From, To) where LooksLikeBlockStart holds; To when none.
uint64_t NextBlockCandidate(const unsigned char* Data, uint64_t From, uint64_t To);

// A gzip member header: the magic, deflate, and flags with no reserved bit.
inline bool LooksLikeGzipMember(const unsigned char* Data)
{
    return Data[0] == 0x1F && Data[1] == 0x8B && Data[2] == 8 && (Data[3] & 0xE0) == 0;
}

}  // namespace ozlo
