// The tar format as the reader sees it: the block, the header's fields, the
// type flags of meta entries, and the limits held against hostile input.
#pragma once

#include <array>
#include <cstdint>

namespace ozlo {

inline constexpr int64_t kBlockSize = 512;
using TTarBlock = std::array<unsigned char, kBlockSize>;

// Number of 512-byte blocks that N bytes occupy.
constexpr int64_t BlocksFor(int64_t N)
{
    return N / kBlockSize + (N % kBlockSize > 0 ? 1 : 0);
}

// ---- header fields: offsets and widths ------------------------------------

inline constexpr int kNameOff = 0, kNameLen = 100;
inline constexpr int kModeOff = 100, kModeLen = 8;
inline constexpr int kUidOff = 108, kGidOff = 116, kIdLen = 8;
inline constexpr int kSizeOff = 124, kSizeLen = 12;
inline constexpr int kMtimeOff = 136, kMtimeLen = 12;
inline constexpr int kChksumOff = 148, kChksumLen = 8;
inline constexpr int kTypeOff = 156;
inline constexpr int kLinkOff = 157, kLinkLen = 100;
inline constexpr int kMagicOff = 257, kMagicLen = 8;  // the magic and the version behind it
inline constexpr int kVersionOff = 263, kVersionLen = 2;
inline constexpr int kUnameOff = 265, kGnameOff = 297, kOwnerNameLen = 32;
inline constexpr int kDevMajorOff = 329, kDevMinorOff = 337, kDevLen = 8;
inline constexpr int kPrefixOff = 345, kPrefixLen = 155;
// Some writers end the prefix early and put times behind it, marked by "tar"
// and a NUL in the block's last four bytes.
inline constexpr int kStarPrefixLen = 131;
inline constexpr int kStarTrailerOff = 508;

// ---- magic and type flags -------------------------------------------------

// Five letters that every ustar and GNU header carries at kMagicOff; the
// corrupt-header scan looks for them.
inline constexpr char kMagic[] = "ustar";
inline constexpr int kMagicLetters = 5;

// Meta entries: their data belongs to the header that follows.
inline constexpr unsigned char kLongNameFlag = 'L';  // GNU long name
inline constexpr unsigned char kLongLinkFlag = 'K';  // GNU long link target
inline constexpr unsigned char kPaxFlag = 'x';       // pax records for the next entry
inline constexpr unsigned char kGlobalPaxFlag = 'g'; // pax records for every later entry

constexpr bool IsMetaType(unsigned char flag)
{
    return flag == kLongNameFlag || flag == kLongLinkFlag || flag == kPaxFlag || flag == kGlobalPaxFlag;
}

// ---- sizes and limits -----------------------------------------------------

// The 12-digit octal size field wraps at 2^36 bytes.
inline constexpr int64_t kWrapStep = int64_t{1} << 36;
// The copy reads an entry's data in chunks of at most 60 KiB.
inline constexpr int64_t kLargestChunk = 61440;
// Long names and pax headers are read into memory: larger ones are refused,
// and the pax records held at one time never exceed it either.
inline constexpr int64_t kMetaDataLimit = 1 << 20;
// The corrupt-header scan reads this much at a time.
inline constexpr int64_t kScanChunk = 4096;

}  // namespace ozlo
