// Well-known kinds of file that are not tar archives (pictures, documents,
// other archives, programs), told by their first bytes, so that opening one
// says what it is instead of calling it a damaged tar.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ozlo {

// Reads up to Count bytes at Offset of the file; returns how many came.
using TReadAt = std::function<size_t(int64_t Offset, unsigned char* Buffer, size_t Count)>;

// "a PNG image", "a ZIP archive", ... for a file of a kind named here;
// nullptr for any other file, and for one whose first block is a valid tar
// header whatever its first bytes (a tar whose first name starts "%PDF-").
const char* OtherKindOf(const TReadAt& ReadAt);

// Whether Block (512 bytes) is a tar header whose checksum matches.
bool HasTarChecksum(const unsigned char* Block);

// Raises EOzloError "picture.png is a PNG image, not a tar archive" when
// Stream holds a file of a kind named here; FileName names it ("-" is
// standard input). Leaves the stream at its start.
void RefuseOtherKind(TStream& Stream, const std::string& FileName);

}  // namespace ozlo
