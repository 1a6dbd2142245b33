// Reading the fields of a header block: texts, octal and base-256 numbers,
// and the checksum; and the numbers of pax records.
#pragma once

#include "tar/TarFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ozlo {

// The bytes from Offset up to the first NUL, at most Width of them.
std::string FieldText(const TTarBlock& Block, int Offset, int Width);
// The same with the characters of code 32 or below trimmed from both ends.
std::string TrimmedFieldText(const TTarBlock& Block, int Offset, int Width);
// Octal text from Offset to the first NUL (or the block's end), 32-bit accumulator.
int32_t ParseOctal(const TTarBlock& Block, int Offset);
// Octal text of at most N bytes, ending early at a NUL; 32 and 64-bit accumulators.
int32_t ParseOctalField(const TTarBlock& Block, int Offset, int N);
int64_t ParseOctalField64(const TTarBlock& Block, int Offset, int N);
// Whether a field holds a base-256 number (its first byte has the top bit set).
bool IsBase256Field(const TTarBlock& Block, int Offset);
// A base-256 field as a big-endian two's-complement number, clamped to 64 bits.
int64_t ParseBase256Field(const TTarBlock& Block, int Offset, int N);
// A numeric field as GNU tar writes it: base-256 when the top bit of its
// first byte is set, octal text otherwise.
int64_t NumberField64(const TTarBlock& Block, int Offset, int N);
int32_t NumberField32(const TTarBlock& Block, int Offset, int N);
// The header checksum test: the stored sum against the sum of the block's
// bytes with the checksum field counted as blanks.
bool ChecksumMatches(const TTarBlock& Block);
// True when every character is in 32..126 (and for an empty text).
bool IsPrintableName(std::string_view Text);

// Decimal digits of a pax value: an optional minus sign and digits only;
// false for anything else and for a value past 64 bits.
bool ParsePaxInteger(std::string_view text, int64_t& out);
// A pax time: decimal seconds with an optional fraction.
bool ParsePaxTime(std::string_view text, double& seconds);

}  // namespace ozlo
