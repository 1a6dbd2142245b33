// The tar reader: header decoding, the walk over an archive's entries, the
// recovery from damaged archives, and copying an entry's data out.
#pragma once

#include "Platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ozlo {

inline constexpr int64_t kBlockSize = 512;
inline constexpr int64_t kWrapStep = int64_t{1} << 36;  // the 12-digit octal size field wraps here
inline constexpr int64_t kLargestChunk = 61440;        // copy buffer, 60 KiB
inline constexpr int64_t kMetaDataLimit = 1 << 20;     // long names and pax headers above this are refused

using TTarBlock = std::array<unsigned char, kBlockSize>;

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
};

// ---- header decoding ----------------------------------------------------

void ClearEntry(TTarDirRec& Entry);
// The bytes from Offset up to the first NUL, at most Width of them.
std::string FieldText(const TTarBlock& Block, int Offset, int Width);
// Octal text from Offset to the first NUL (or the block's end), 32-bit accumulator.
int32_t ParseOctal(const TTarBlock& Block, int Offset);
// Octal text of at most N bytes, ending early at a NUL; 32 and 64-bit accumulators.
int32_t ParseOctalField(const TTarBlock& Block, int Offset, int N);
int64_t ParseOctalField64(const TTarBlock& Block, int Offset, int N);
// True when every character is in 32..126 (and for an empty text).
bool IsPrintableName(std::string_view Text);
// The header checksum test: the stored sum against the sum of the block's
// bytes with the checksum field counted as blanks.
bool ChecksumMatches(const TTarBlock& Block);
// Whether a field holds a base-256 number (its first byte has the top bit set).
bool IsBase256Field(const TTarBlock& Block, int Offset);
// A base-256 field as a big-endian two's-complement number, clamped to 64 bits.
int64_t ParseBase256Field(const TTarBlock& Block, int Offset, int N);
// The entry kind of a type flag; flags not known are regular files.
TTarFileType FileTypeOf(unsigned char flag);
// Whether data blocks follow a header of this kind.
bool KindHasData(TTarFileType type);

// Number of 512-byte blocks that N bytes occupy.
constexpr int64_t BlocksFor(int64_t N)
{
    return N / kBlockSize + (N % kBlockSize > 0 ? 1 : 0);
}

// ---- questions and messages from inside the walk ------------------------

// The recovery of a damaged archive asks the user and tells the user things
// from inside ReadNextEntry. Each front end answers through this interface.
class TTarPrompts {
public:
    virtual ~TTarPrompts() = default;
    // A warning with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A plain message with OK.
    virtual void ShowMessage(const std::string& text) = 0;
};

// Answers No to every question and shows nothing.
class TSilentPrompts : public TTarPrompts {
public:
    bool AskYesNo(const std::string&) override { return false; }
    void ShowMessage(const std::string&) override {}
};

// ---- the archive ----------------------------------------------------------

class TTarArchive;
using TTarProgressEvent = std::function<void(TTarArchive&)>;

class TTarArchive {
public:
    // Opens FileName with the stream open mode (32: read, others may read only).
    TTarArchive(const std::string& FileName, uint16_t Mode);
    // Reads an existing stream; owned when OwnsStream is true.
    TTarArchive(TStream* stream, bool ownsStream);
    virtual ~TTarArchive();
    TTarArchive(const TTarArchive&) = delete;
    TTarArchive& operator=(const TTarArchive&) = delete;

    // Where the recovery's questions and messages go; none answers No.
    void SetPrompts(TTarPrompts* prompts) { prompts_ = prompts != nullptr ? prompts : &silent_; }

    void Rewind();
    // Fills Entry with the next entry; false at the end of the archive, after a
    // read error while looking for a header, or when recovery found nothing
    // further (or the user declined it).
    bool ReadNextEntry(TTarDirRec& Entry);

    // Copies the current entry's remaining data to Dest, in chunks, with
    // progress; leaves the stream at the next header and BytesLeft at 0.
    void CopyEntryData(TStream& Dest);
    // Creates FileName (replacing it) and copies the entry's data into it.
    void ExtractEntryToFile(const std::string& FileName);
    void GetPosition(int64_t& Position, int64_t& TotalSize);
    // Moves to Position when it lies inside the file; otherwise does nothing.
    void SeekTo(int64_t Position);
    void SetProgressHandler(TTarProgressEvent Handler) { OnProgress = std::move(Handler); }

    // Fields open to the code that drives a walk or a copy.
    int32_t Progress = 0;
    TTarProgressEvent OnProgress;
    TStream* Stream = nullptr;
    bool OwnsStream = false;
    int64_t BytesLeft = 0;
    bool Abort = false;
    std::string LastHeader;

private:
    // Extended header records (pax) and GNU long names waiting for the
    // header they belong to.
    struct TPendingMeta {
        bool hasLongName = false, hasLongLink = false;
        std::string longName, longLink;
        std::map<std::string, std::string> pax;  // 'x' records
        void Clear()
        {
            hasLongName = hasLongLink = false;
            longName.clear();
            longLink.clear();
            pax.clear();
        }
    };
    enum class TRecovery { Restart, GiveUp };

    bool ProbeWrappedSize(int32_t k, TTarDirRec& Entry);
    TRecovery RecoverFromCorruptHeader(const TTarDirRec& Entry);
    bool ReadMetaData(int64_t size, std::string& out);
    // The value of an extended header record for the next entry: its own
    // records first, then the global ones; none when missing or empty (an
    // empty record cancels a global one).
    const std::string* PaxValue(const char* key) const;

    TSilentPrompts silent_;
    TTarPrompts* prompts_ = &silent_;
    TTarBlock header_{};   // the header block of the current ReadNextEntry call
    TTarBlock scratch_{};  // blocks read by the size-correction search
    TPendingMeta meta_;
    std::map<std::string, std::string> globalPax_;  // 'g' records, for every later entry
};

}  // namespace ozlo
