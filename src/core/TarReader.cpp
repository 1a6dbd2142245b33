#include "TarReader.h"

#include "FormatText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ozlo {

const std::array<const char*, kFileTypeCount> FileTypeNames = {
    "Regular", "Link", "Symbolic Link", "Char File", "Block File", "Directory",
    "FIFO File", "Contiguous", "Dir Dump", "Multivol", "Volume Header",
};

namespace {

// Header field offsets.
constexpr int kNameOff = 0, kNameLen = 100;
constexpr int kModeOff = 100;
constexpr int kUidOff = 108, kGidOff = 116, kIdLen = 8;
constexpr int kSizeOff = 124, kSizeLen = 12;
constexpr int kMtimeOff = 136, kMtimeLen = 12;
constexpr int kChksumOff = 148, kChksumLen = 8;
constexpr int kTypeOff = 156;
constexpr int kLinkOff = 157, kLinkLen = 100;
constexpr int kMagicOff = 257, kMagicLen = 8;
constexpr int kUnameOff = 265, kGnameOff = 297, kOwnerNameLen = 32;
constexpr int kDevMajorOff = 329, kDevMinorOff = 337, kDevLen = 8;
constexpr int kPrefixOff = 345, kPrefixLen = 155;
constexpr int kStarPrefixLen = 131;
constexpr int kSizeGateByte = 135;  // last byte of the size field

bool HasUstarMagic(const unsigned char* block)
{
    return std::memcmp(block + kMagicOff, "ustar", 5) == 0;
}

// Trims the characters of code 32 or below from both ends of [begin, end).
void TrimControls(const unsigned char*& begin, const unsigned char*& end)
{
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
    for (const unsigned char* p = begin; p < end && *p != 32; ++p) {
        const int digit = static_cast<int>(*p) - 48;
        acc = static_cast<UInt>(acc << 3) | static_cast<UInt>(static_cast<std::make_signed_t<UInt>>(digit));
    }
    return acc;
}

const unsigned char* FieldEnd(const TTarBlock& Block, int Offset, int N)
{
    const unsigned char* begin = Block.data() + Offset;
    const auto avail = static_cast<int>(Block.size()) - Offset;
    const int width = std::max(0, std::min(N, avail));
    const void* nul = std::memchr(begin, 0, static_cast<size_t>(width));
    return nul != nullptr ? static_cast<const unsigned char*>(nul) : begin + width;
}

// Decimal digits of a pax value: an optional minus sign and digits only.
bool ParsePaxInteger(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i >= text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        const int d = c - '0';
        if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
            return false;
        value = value * 10 + d;
    }
    out = negative ? -value : value;
    return true;
}

// A pax time: decimal seconds with an optional fraction.
bool ParsePaxTime(const std::string& text, double& seconds)
{
    const auto dot = text.find('.');
    int64_t whole = 0;
    const std::string head = text.substr(0, dot);
    if (!ParsePaxInteger(head, whole))
        return false;
    double fraction = 0.0;
    if (dot != std::string::npos) {
        double scale = 0.1;
        for (size_t i = dot + 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return false;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    seconds = static_cast<double>(whole) + (head[0] == '-' ? -fraction : fraction);
    return true;
}

// Splits pax extended header data into its "length key=value\n" records.
// False when a record does not parse.
bool ParsePaxRecords(const std::string& data, std::vector<std::pair<std::string, std::string>>& out)
{
    size_t pos = 0;
    while (pos < data.size()) {
        // Some writers pad the data with NULs after the last record.
        if (data[pos] == '\0') {
            if (data.find_first_not_of('\0', pos) == std::string::npos)
                return true;
            return false;
        }
        size_t len = 0;
        size_t i = pos;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
            len = len * 10 + static_cast<size_t>(data[i] - '0');
            if (len > data.size())
                return false;
            ++i;
        }
        if (i == pos || i >= data.size() || data[i] != ' ')
            return false;
        if (len <= i - pos + 1 || len > data.size() - pos)
            return false;
        const size_t recordEnd = pos + len;  // one past the '\n'
        if (data[recordEnd - 1] != '\n')
            return false;
        const size_t keyStart = i + 1;
        const size_t eq = data.find('=', keyStart);
        if (eq == std::string::npos || eq >= recordEnd - 1 || eq == keyStart)
            return false;
        out.emplace_back(data.substr(keyStart, eq - keyStart), data.substr(eq + 1, recordEnd - 1 - (eq + 1)));
        pos = recordEnd;
    }
    return true;
}

using TRecords = std::map<std::string, std::string>;

// Records of a later header replace those of the same key.
void MergeRecords(TRecords& into, std::vector<std::pair<std::string, std::string>>&& from)
{
    for (auto& rec : from)
        into[std::move(rec.first)] = std::move(rec.second);
}

size_t RecordsBytes(const TRecords& records)
{
    size_t total = 0;
    for (const auto& r : records)
        total += r.first.size() + r.second.size();
    return total;
}

// A text up to its first NUL: names cannot hold one.
std::string UpToNul(std::string text)
{
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

}  // namespace

// ---- header decoding ----------------------------------------------------

void ClearEntry(TTarDirRec& Entry)
{
    Entry.Name.clear();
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

std::string FieldText(const TTarBlock& Block, int Offset, int Width)
{
    const unsigned char* begin = Block.data() + Offset;
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(FieldEnd(Block, Offset, Width) - begin)};
}

int32_t ParseOctal(const TTarBlock& Block, int Offset)
{
    const unsigned char* begin = Block.data() + Offset;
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

bool IsPrintableName(std::string_view Text)
{
    return std::all_of(Text.begin(), Text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 32 && u <= 126;
    });
}

bool ChecksumMatches(const TTarBlock& Block)
{
    const int32_t stored = ParseOctal(Block, kChksumOff);
    uint32_t sum = 0;
    for (int i = 0; i < kBlockSize; ++i)
        sum += (i >= kChksumOff && i < kChksumOff + kChksumLen) ? 32u : Block[static_cast<size_t>(i)];
    return static_cast<int64_t>(sum) == static_cast<int64_t>(stored);
}

bool IsBase256Field(const TTarBlock& Block, int Offset)
{
    return (Block[static_cast<size_t>(Offset)] & 0x80) != 0;
}

int64_t ParseBase256Field(const TTarBlock& Block, int Offset, int N)
{
    // Big-endian two's complement; bit 7 of the first byte is the marker,
    // bit 6 the sign.
    const unsigned char* p = Block.data() + Offset;
    const bool negative = (p[0] & 0x40) != 0;
    uint64_t value = negative ? ~uint64_t{0} : 0;
    bool overflow = false;
    for (int i = 0; i < N; ++i) {
        const unsigned char byte = i == 0 ? static_cast<unsigned char>(negative ? (p[0] | 0x80) : (p[0] & 0x7f)) : p[i];
        if ((value >> 56) != (negative ? 0xffu : 0u))
            overflow = true;
        value = (value << 8) | byte;
    }
    if (overflow || (static_cast<int64_t>(value) < 0) != negative)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value);
}

TTarFileType FileTypeOf(unsigned char flag)
{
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
    switch (type) {
    case tfLink:
    case tfSymbolicLink:
    case tfDirectory:
    case tfFifoFile:
    case tfVolumeHeader: return false;
    default: return true;
    }
}

namespace {

// A numeric field as GNU tar writes it: base-256 when the top bit of its
// first byte is set, octal text otherwise.
int64_t NumberField64(const TTarBlock& Block, int Offset, int N)
{
    return IsBase256Field(Block, Offset) ? ParseBase256Field(Block, Offset, N) : ParseOctalField64(Block, Offset, N);
}

int32_t NumberField32(const TTarBlock& Block, int Offset, int N)
{
    return IsBase256Field(Block, Offset) ? static_cast<int32_t>(ParseBase256Field(Block, Offset, N))
                                         : ParseOctal(Block, Offset);
}

bool IsMetaType(unsigned char flag)
{
    return flag == 'L' || flag == 'K' || flag == 'x' || flag == 'g';
}

}  // namespace

// ---- the archive ----------------------------------------------------------

TTarArchive::TTarArchive(const std::string& FileName, uint16_t Mode)
{
    Stream = new TFileStream(FileName, Mode);
    OwnsStream = true;
    Progress = 0;
    Rewind();
}

TTarArchive::TTarArchive(TStream* stream, bool ownsStream)
{
    Stream = stream;
    OwnsStream = ownsStream;
    Progress = 0;
    Rewind();
}

TTarArchive::~TTarArchive()
{
    if (OwnsStream)
        delete Stream;
}

void TTarArchive::Rewind()
{
    Stream->SetPosition(0);
    BytesLeft = 0;
    globalPax_.clear();
}

bool TTarArchive::ReadMetaData(int64_t size, std::string& out)
{
    out.resize(static_cast<size_t>(size));
    Stream->ReadBuffer(out.data(), size);
    Stream->Seek(BlocksFor(size) * kBlockSize - size, TSeekOrigin::soCurrent);
    return true;
}

const std::string* TTarArchive::PaxValue(const char* key) const
{
    if (const auto it = meta_.pax.find(key); it != meta_.pax.end())
        return it->second.empty() ? nullptr : &it->second;
    if (const auto it = globalPax_.find(key); it != globalPax_.end())
        return it->second.empty() ? nullptr : &it->second;
    return nullptr;
}

bool TTarArchive::ReadNextEntry(TTarDirRec& Entry)
{
    meta_.Clear();
    for (;;) {
        // Pass over the data of the previous entry that was not copied.
        if (BytesLeft > 0)
            Stream->Seek(BlocksFor(BytesLeft) * kBlockSize, TSeekOrigin::soCurrent);

        // Find the next header block; any stream error here ends the walk.
        try {
            Stream->ReadBuffer(header_.data(), kBlockSize);
            while (header_[0] == 0) {
                if (Stream->Position() + kBlockSize >= Stream->Size())
                    return false;
                Stream->ReadBuffer(header_.data(), kBlockSize);
            }
        } catch (const EStreamError&) {
            return false;
        }

        LastHeader.assign(reinterpret_cast<const char*>(header_.data()), kBlockSize);
        std::replace(LastHeader.begin(), LastHeader.end(), '\0', ' ');

        ClearEntry(Entry);
        Entry.DataPos = Stream->Position();

        // Stage one: name and size.
        const unsigned char flag = header_[kTypeOff];
        Entry.Name = FieldText(header_, kNameOff, kNameLen);
        // POSIX ustar ("ustar" and NUL) keeps the front of a long path in the
        // prefix field; GNU's "ustar  " uses that area for other things.
        if (!IsMetaType(flag) && std::memcmp(header_.data() + kMagicOff, "ustar\0", 6) == 0) {
            // Some writers end the prefix early and put times behind it,
            // marked by "tar" and NUL at the end of the block.
            const bool star = std::memcmp(header_.data() + 508, "tar\0", 4) == 0;
            std::string prefix = FieldText(header_, kPrefixOff, star ? kStarPrefixLen : kPrefixLen);
            if (!prefix.empty())
                Entry.Name = prefix + "/" + Entry.Name;
        }
        bool sizeIsExact = IsBase256Field(header_, kSizeOff);
        Entry.Size = NumberField64(header_, kSizeOff, kSizeLen);
        if (!IsMetaType(flag)) {
            // Names and sizes carried by long-name entries and extended headers.
            // An empty replacement (or one that starts with a NUL) is ignored:
            // an entry always has a name.
            std::string path = PaxValue("path") != nullptr ? UpToNul(*PaxValue("path")) : std::string();
            if (!path.empty())
                Entry.Name = std::move(path);
            else if (meta_.hasLongName && !meta_.longName.empty())
                Entry.Name = meta_.longName;
            if (const std::string* size = PaxValue("size")) {
                int64_t value = -1;
                // A size that does not parse is as implausible as a negative one.
                Entry.Size = ParsePaxInteger(*size, value) ? value : -1;
                sizeIsExact = true;
            }
        }

        // Plausibility tests. A name outside printable ASCII is still believed
        // when the header's checksum is right (UTF-8 names, for instance).
        const int64_t streamSize = Stream->Size();
        bool plausible = Entry.Size >= 0 && Entry.Size <= streamSize - Entry.DataPos &&
                         (IsPrintableName(Entry.Name) || ChecksumMatches(header_));
        if (plausible && IsMetaType(flag)) {
            // Long names and extended headers are read into memory: refuse
            // huge ones, and records that do not parse.
            plausible = Entry.Size <= kMetaDataLimit;
            if (plausible) {
                std::string data;
                ReadMetaData(Entry.Size, data);
                if (flag == 'L' || flag == 'K') {
                    (flag == 'L' ? meta_.hasLongName : meta_.hasLongLink) = true;
                    (flag == 'L' ? meta_.longName : meta_.longLink) = UpToNul(std::move(data));
                } else {
                    std::vector<std::pair<std::string, std::string>> records;
                    plausible = ParsePaxRecords(data, records);
                    auto& into = flag == 'x' ? meta_.pax : globalPax_;
                    if (plausible) {
                        // An extended header belongs to the header right
                        // after it: a second one in a row replaces the first.
                        if (flag == 'x')
                            into.clear();
                        MergeRecords(into, std::move(records));
                        plausible = RecordsBytes(into) <= static_cast<size_t>(kMetaDataLimit);
                        if (!plausible)
                            into.clear();  // never hold more than the limit
                    }
                }
                if (!plausible)
                    Stream->SetPosition(Entry.DataPos);
            }
            if (plausible) {
                BytesLeft = 0;
                continue;  // the entry these records belong to comes next
            }
        }
        if (!plausible) {
            if (RecoverFromCorruptHeader(Entry) == TRecovery::GiveUp)
                return false;
            meta_.Clear();
            continue;
        }

        // Stage two: every other field.
        Entry.ModTime = UnixToDateTime(static_cast<double>(NumberField64(header_, kMtimeOff, kMtimeLen)));
        const int32_t mode = ParseOctal(header_, kModeOff);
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
        Entry.FileType = FileTypeOf(flag);
        Entry.LinkName = FieldText(header_, kLinkOff, kLinkLen);
        Entry.Uid = NumberField32(header_, kUidOff, kIdLen);
        Entry.Gid = NumberField32(header_, kGidOff, kIdLen);
        Entry.UserName = FieldText(header_, kUnameOff, kOwnerNameLen);
        Entry.GroupName = FieldText(header_, kGnameOff, kOwnerNameLen);
        {
            const unsigned char* begin = header_.data() + kMagicOff;
            const unsigned char* end = FieldEnd(header_, kMagicOff, kMagicLen);
            TrimControls(begin, end);
            Entry.Magic.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
        }
        Entry.DevMajor = NumberField32(header_, kDevMajorOff, kDevLen);
        Entry.DevMinor = NumberField32(header_, kDevMinorOff, kDevLen);
        Entry.ChecksumOk = ChecksumMatches(header_);

        // The rest of what extended headers and long names carry.
        if (meta_.hasLongLink)
            Entry.LinkName = meta_.longLink;
        if (!meta_.pax.empty() || !globalPax_.empty()) {
            if (const auto* v = PaxValue("linkpath"))
                Entry.LinkName = UpToNul(*v);
            double seconds = 0;
            if (const auto* v = PaxValue("mtime"); v != nullptr && ParsePaxTime(*v, seconds))
                Entry.ModTime = UnixToDateTime(seconds);
            int64_t id = 0;
            if (const auto* v = PaxValue("uid"); v != nullptr && ParsePaxInteger(*v, id))
                Entry.Uid = static_cast<int32_t>(id);
            if (const auto* v = PaxValue("gid"); v != nullptr && ParsePaxInteger(*v, id))
                Entry.Gid = static_cast<int32_t>(id);
            if (const auto* v = PaxValue("uname"))
                Entry.UserName = UpToNul(*v);
            if (const auto* v = PaxValue("gname"))
                Entry.GroupName = UpToNul(*v);
        }

        // Data bookkeeping.
        if (!KindHasData(Entry.FileType)) {
            BytesLeft = 0;
            return true;
        }
        BytesLeft = Entry.Size;
        // A size from an extended header or in base-256 is exact and cannot
        // have wrapped; only the 12-digit octal field needs the search.
        if (!sizeIsExact)
            for (int32_t k = 0; !ProbeWrappedSize(k, Entry); ++k) {
            }
        if (Stream->Position() != Entry.DataPos)
            Stream->SetPosition(Entry.DataPos);
        return true;
    }
}

bool TTarArchive::ProbeWrappedSize(int32_t k, TTarDirRec& Entry)
{
    const int64_t extra = static_cast<int64_t>(k) * kWrapStep;
    if (header_[kSizeGateByte] == 0)
        return true;
    if (Entry.DataPos + Entry.Size + extra + kBlockSize >= Stream->Size())
        return true;
    const int64_t candidate = Entry.DataPos + BlocksFor(Entry.Size + extra) * kBlockSize;
    const int64_t saved = Stream->Position();
    Stream->SetPosition(candidate);
    Stream->ReadBuffer(scratch_.data(), kBlockSize);  // a truncated archive ends the walk here
    Stream->SetPosition(saved);
    if (!HasUstarMagic(scratch_.data()))
        return false;
    if (k == 0)
        return true;
    const int64_t oldSize = Entry.Size;
    Entry.Size += extra;
    BytesLeft += extra;
    constexpr double GiB = 1073741824.0;
    prompts_->ShowMessage("File size for file " + Entry.Name + " was ajusted from " +
                          FormatNumber2(static_cast<double>(oldSize) / GiB) + "GB to " +
                          FormatNumber2(static_cast<double>(Entry.Size) / GiB) + "GB");
    return true;
}

TTarArchive::TRecovery TTarArchive::RecoverFromCorruptHeader(const TTarDirRec& Entry)
{
    const std::string question = "The TAR header record is currupt, do you want to skip this file and continue? name = " +
                                 Entry.Name + " currfilepos = " + std::to_string(Stream->Position());
    if (!prompts_->AskYesNo(question))
        return TRecovery::GiveUp;

    // Scan for the next "ustar" in 4096-byte reads, carrying the last four
    // bytes of each full read so a magic split between two reads is found.
    constexpr int64_t kChunk = 4096;
    constexpr int kCarry = 4;
    std::array<char, kCarry + kChunk> window{};
    std::memset(window.data(), ' ', kCarry);
    for (;;) {
        const int64_t n = Stream->Read(window.data() + kCarry, kChunk);
        const char* begin = window.data();
        const char* end = begin + kCarry + n;
        const char* hit = std::search(begin, end, "ustar", "ustar" + 5);
        if (hit != end) {
            const int64_t i = hit - begin;
            Stream->Seek(-(n - i + kMagicOff + kCarry), TSeekOrigin::soCurrent);
            BytesLeft = 0;
            return TRecovery::Restart;
        }
        if (n < kChunk)
            return TRecovery::GiveUp;
        std::memcpy(window.data(), window.data() + kChunk, kCarry);
    }
}

// ---- copying an entry's data ----------------------------------------------

void TTarArchive::CopyEntryData(TStream& Dest)
{
    if (BytesLeft == 0)
        return;
    const int64_t full = BytesLeft;
    const int64_t fill = BlocksFor(full) * kBlockSize - full;
    Abort = false;
    Progress = 0;
    if (OnProgress)
        OnProgress(*this);
    {
        const int64_t bufferSize = std::min(full, kLargestChunk);
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(bufferSize)]);
        while (!Abort && BytesLeft != 0) {
            const int64_t n = std::min(bufferSize, BytesLeft);
            Stream->ReadBuffer(buffer.get(), n);
            Dest.WriteBuffer(buffer.get(), n);
            Progress = static_cast<int32_t>(
                std::nearbyint(100.0 - static_cast<double>(BytesLeft) / static_cast<double>(full) * 100.0));
            if (OnProgress)
                OnProgress(*this);
            BytesLeft -= n;
        }
    }
    Progress = 100;
    if (OnProgress)
        OnProgress(*this);
    Stream->Seek(fill, TSeekOrigin::soCurrent);
    BytesLeft = 0;
}

void TTarArchive::ExtractEntryToFile(const std::string& FileName)
{
    TFileStream file(FileName, fmCreate);
    CopyEntryData(file);
}

void TTarArchive::GetPosition(int64_t& Position, int64_t& TotalSize)
{
    Position = Stream->Position();
    TotalSize = Stream->Size();
}

void TTarArchive::SeekTo(int64_t Position)
{
    if (Position < Stream->Size())
        Stream->SetPosition(Position);
}

}  // namespace ozlo
