// One entry's header: its kinds, rights and record, and the decoding of the
// fields a header block holds.
#pragma once

#include "tar/TarFields.h"
#include "tar/TarFormat.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ozlo {

enum TTarFileType {
    tfRegular,
    tfLink,
    tfSymbolicLink,
    tfCharFile,
    tfBlockFile,
    tfDirectory,
    tfFifoFile,
    tfContiguous,
    tfDirDump,
    tfMultivol,
    tfVolumeHeader,
};
inline constexpr int kFileTypeCount = 11;
extern const std::array<const char*, kFileTypeCount> FileTypeNames;

enum TTarAccessRight {
    arOwnerRead,
    arOwnerWrite,
    arOwnerExecute,
    arGroupRead,
    arGroupWrite,
    arGroupExecute,
    arOtherRead,
    arOtherWrite,
    arOtherExecute,
};
enum TTarModeFlag { mfSetUserId, mfSetGroupId, mfSticky };

// A small set over an enumeration, as a bit mask.
template <typename E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items)
    {
        for (E e : items)
            Include(e);
    }
    constexpr void Include(E e) { bits_ |= 1u << static_cast<unsigned>(e); }
    constexpr void Exclude(E e) { bits_ &= ~(1u << static_cast<unsigned>(e)); }
    constexpr bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr void Clear() { bits_ = 0; }
    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    uint32_t bits_ = 0;
};
using TTarAccessRights = TEnumSet<TTarAccessRight>;
using TTarModeFlags = TEnumSet<TTarModeFlag>;

// The decoded header of one entry.
struct TTarDirRec {
    std::string Name;
    int64_t Size = 0;
    double ModTime = 0.0;  // days from 1899-12-30, fraction = time of day
    TTarAccessRights Permissions;
    TTarFileType FileType = tfRegular;
    std::string LinkName;
    int32_t Uid = 0;
    int32_t Gid = 0;
    std::string UserName;
    std::string GroupName;
    bool ChecksumOk = false;
    TTarModeFlags ModeFlags;
    std::string Magic;
    int32_t DevMajor = 0;
    int32_t DevMinor = 0;
    int64_t DataPos = 0;
    // A sparse file (GNU tar -S): the pieces of data it holds, as offset and
    // length, in order; the archive stores them one after another and the
    // rest of the file's Size is holes. Empty for every other entry.
    std::vector<std::pair<int64_t, int64_t>> Sparse;
};

// Empties every field of Entry.
void ClearEntry(TTarDirRec& Entry);
// The entry kind of a type flag; flags not known are regular files.
TTarFileType FileTypeOf(unsigned char flag);
// Whether data blocks follow a header of this kind.
bool KindHasData(TTarFileType type);
// The name field, with the prefix field in front of it where the header is
// a POSIX ustar one.
void DecodeName(const TTarBlock& Block, std::string& Name);
// Every field of the block but the name and the size.
void DecodeOtherFields(const TTarBlock& Block, TTarDirRec& Entry);

}  // namespace ozlo
