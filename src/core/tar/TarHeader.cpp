/*
 * Decodes a tar header block into a TTarDirRec. ClearEntry resets a reused record. DecodeName
 * builds the path from the name field and, for POSIX ustar headers, the prefix. DecodeOtherFields
 * fills the time, mode, type, link target, owners, device numbers and checksum result through the
 * field readers of TarFields. FileTypeOf maps the type flag to a TTarFileType, and KindHasData
 * tells which types are treated as having data blocks.
 */
#include "tar/TarHeader.h"

#include "text/FormatText.h"

#include <cstring>

namespace ozlo {

const std::array<const char*, kFileTypeCount> FileTypeNames = {
    "Regular", "Link", "Symbolic Link", "Char File", "Block File", "Directory",
    "FIFO File", "Contiguous", "Dir Dump", "Multivol", "Volume Header",
};

void ClearEntry(TTarDirRec& Entry)
{
    // Field by field rather than by assigning a fresh record: clear() keeps
    // each text's buffer, so a walk over many entries allocates nothing for
    // names that fit the buffers of the entries before.
    Entry.Name.clear();
    Entry.Sparse.clear();
    Entry.LinkName.clear();
    Entry.UserName.clear();
    Entry.GroupName.clear();
    Entry.Magic.clear();
    Entry.Size = 0;
    Entry.ModTime = 0.0;
    Entry.Uid = 0;
    Entry.Gid = 0;
    Entry.DevMajor = 0;
    Entry.DevMinor = 0;
    Entry.DataPos = 0;
    Entry.Permissions.Clear();
    Entry.ModeFlags.Clear();
    Entry.FileType = tfRegular;
    Entry.ChecksumOk = false;
}

TTarFileType FileTypeOf(unsigned char flag)
{
    // '0', NUL and any unknown flag all give tfRegular, so an unrecognised type is read as a file
    // with data.
    switch (flag) {
    case '1': return tfLink;
    case '2': return tfSymbolicLink;
    case '3': return tfCharFile;
    case '4': return tfBlockFile;
    case '5': return tfDirectory;
    case '6': return tfFifoFile;
    case '7': return tfContiguous;
    case 'D': return tfDirDump;
    case 'M': return tfMultivol;
    case 'V': return tfVolumeHeader;
    default: return tfRegular;
    }
}

bool KindHasData(TTarFileType type)
{
    // Hard and symbolic links, folders, FIFOs and volume headers carry no data. Every other type,
    // char and block devices included, counts as having data.
    switch (type) {
    case tfLink:
    case tfSymbolicLink:
    case tfDirectory:
    case tfFifoFile:
    case tfVolumeHeader: return false;
    default: return true;
    }
}

void DecodeName(const TTarBlock& Block, std::string& Name)
{
    Name = FieldText(Block, kNameOff, kNameLen);
    // POSIX ustar ("ustar" and NUL) keeps the front of a long path in the
    // prefix field; GNU's "ustar  " uses that area for other things.
    if (IsMetaType(Block[kTypeOff]) || std::memcmp(Block.data() + kMagicOff, "ustar\0", 6) != 0)
        return;
    // When the block's last four bytes are "tar" and NUL, only the first 131 prefix bytes belong
    // to the name.
    const bool star = std::memcmp(Block.data() + kStarTrailerOff, "tar\0", 4) == 0;
    const std::string prefix = FieldText(Block, kPrefixOff, star ? kStarPrefixLen : kPrefixLen);
    // A non-empty prefix is joined with one slash: "usr/share" and "doc" give "usr/share/doc".
    if (!prefix.empty())
        Name = prefix + "/" + Name;
}

namespace {

void DecodeMode(int32_t mode, TTarDirRec& Entry)
{
    // Entry i maps to right i: owner read, write and execute, then group, then others, in the
    // order of PermissionsText's letters.
    static constexpr int kRightBits[9] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    for (int i = 0; i < 9; ++i)
        if (mode & kRightBits[i])
            Entry.Permissions.Include(static_cast<TTarAccessRight>(i));
    if (mode & 04000)
        Entry.ModeFlags.Include(mfSetUserId);
    if (mode & 02000)
        Entry.ModeFlags.Include(mfSetGroupId);
    if (mode & 01000)
        Entry.ModeFlags.Include(mfSticky);
}

}  // namespace

void DecodeOtherFields(const TTarBlock& Block, TTarDirRec& Entry)
{
    // The time may be base-256 as well as octal; it is taken as Unix seconds before conversion.
    Entry.ModTime = UnixToDateTime(static_cast<double>(NumberField64(Block, kMtimeOff, kMtimeLen)));
    // DecodeMode only adds to the sets, so the record must be cleared first, as ClearEntry does.
    DecodeMode(ParseOctal(Block, kModeOff), Entry);
    Entry.FileType = FileTypeOf(Block[kTypeOff]);
    Entry.LinkName = FieldText(Block, kLinkOff, kLinkLen);
    Entry.Uid = NumberField32(Block, kUidOff, kIdLen);
    Entry.Gid = NumberField32(Block, kGidOff, kIdLen);
    Entry.UserName = FieldText(Block, kUnameOff, kOwnerNameLen);
    Entry.GroupName = FieldText(Block, kGnameOff, kOwnerNameLen);
    Entry.Magic = TrimmedFieldText(Block, kMagicOff, kMagicLen);
    Entry.DevMajor = NumberField32(Block, kDevMajorOff, kDevLen);
    Entry.DevMinor = NumberField32(Block, kDevMinorOff, kDevLen);
    // The checksum result is only recorded here; nothing is refused on a mismatch.
    Entry.ChecksumOk = ChecksumMatches(Block);
}

}  // namespace ozlo
