// The tar reader: the walk over an archive's entries, the recovery from
// damaged archives, and copying an entry's data out. The format and the
// decoding of one header are in TarFormat.h, TarFields.h and TarHeader.h.
#pragma once

#include "platform/Platform.h"
#include "tar/TarHeader.h"
#include "tar/TarPax.h"
#include "tar/TarQueries.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ozlo {

// ---- questions from inside the walk -----------------------------------------

// The recovery of a damaged archive asks the user and tells the user things
// from inside the walk. Each front end answers through this interface.
class TTarPrompts {
public:
    virtual ~TTarPrompts() = default;
    // True to skip the corrupt header and go on with the next one found.
    virtual bool Ask(const TCorruptHeaderQuery& Query) = 0;
    virtual void Tell(const TSizeAdjustedNotice& Notice) = 0;
};

// Answers No to every question and shows nothing.
class TSilentPrompts : public TTarPrompts {
public:
    bool Ask(const TCorruptHeaderQuery&) override { return false; }
    void Tell(const TSizeAdjustedNotice&) override {}
};

// ---- how a step of the walk ended -------------------------------------------

enum TWalkOutcome {
    woEntry,             // an entry was read; the walk goes on
    woEndOfArchive,      // the end blocks, or the file's end at a header's place
    woEndsEarly,         // the file ends inside a header or an entry's data
    woRecoveryDeclined,  // a corrupt header, and the user chose not to skip it
    woNoHeaderFound,     // a corrupt header, and no header follows it
    woReadError,         // the stream failed
};

struct TWalkResult {
    TWalkOutcome Outcome = woEntry;
    int64_t Position = 0;  // where the walk ended
    std::string Message;   // the stream's error, for woReadError
    // For woEndsEarly inside an entry's data: its name, the bytes of its
    // data the archive holds and the size its header gives.
    std::string CutEntry;
    int64_t CutAfter = 0, CutSize = 0;
};

// An entry some of whose bytes come from damaged compressed data: bytes
// From to To of its data (counted from 1), or only its header when it has
// no data.
struct TDamagedEntry {
    std::string Name;
    int64_t From = 0, To = 0;
    int64_t Header = 0;  // where its header lies in the tar
    bool operator==(const TDamagedEntry&) const = default;
};
// "name: bytes 4,097 to 8,192 come from damaged compressed data"
std::string DamagedEntryText(const TDamagedEntry& Entry, const TFormatSettings& Settings);

// One line of the damaged entries' account and how many entries it tells.
struct TDamageLine {
    std::string Text;
    int64_t Entries = 1;
    bool operator==(const TDamageLine&) const = default;
};
// The damaged entries told a line each, except where more than 20 of them
// have their headers in bytes whose check failed (FailedChecks, in the order
// of the tar): a check that fails at the end of what it covers (a gzip
// member's CRC) says nothing of which of its bytes are wrong, so those are
// told in one line with their count, "the 1,606 entries from A to B lie in
// the bytes whose check failed: none of them can be trusted". Such lines
// come first, in the order of the checks; then the others, in Entries' order.
std::vector<TDamageLine> DamagedEntryLines(const std::vector<TDamagedEntry>& Entries,
                                           const std::vector<TUnsureBytes>& FailedChecks,
                                           const TFormatSettings& Settings);

// ---- the archive ----------------------------------------------------------

// The fast paths for archives that own their file: reading ahead in large
// blocks, passing over runs of NUL blocks and the holes of sparse files, and
// copying large entries inside the system. They change how the bytes move,
// never a result; an archive takes the setting when it opens its file. On
// unless turned off.
void SetFastPaths(bool on);
bool FastPaths();

// The styles of header an archive is written in: old (no magic), POSIX
// ustar, GNU (its magic, long names, sparse files), pax records.
enum TTarStyle : uint32_t { tsOld = 1, tsUstar = 2, tsGnu = 4, tsPax = 8 };
// The style one header block is written in.
TTarStyle HeaderStyle(const TTarBlock& Block);

class TReadAheadStream;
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
    TTarPrompts* Prompts() const { return prompts_; }

    // Back to the first entry; a walk that had ended starts again.
    void Rewind();
    // Fills Entry with the next entry. Once the walk has ended (any outcome
    // but woEntry), every further call returns the same outcome and reads
    // nothing until Rewind. An error of the stream while an entry is decoded
    // leaves the call (and ends the walk as woReadError).
    const TWalkResult& Next(TTarDirRec& Entry);
    // Next, true for an entry.
    bool ReadNextEntry(TTarDirRec& Entry) { return Next(Entry).Outcome == woEntry; }
    // How the last step of the walk ended.
    const TWalkResult& Outcome() const { return result_; }
    // The header styles the walk has met since Rewind, as TTarStyle bits.
    uint32_t StylesSeen() const { return stylesSeen_; }
    // The file the archive is read from (unknown for a stream over no file).
    TFileIdentity Identity() { return source_->Identity(); }

    // Copies the current entry's remaining data to Dest, in chunks, with
    // progress; leaves the stream at the next header and BytesLeft at 0.
    // A stop request ends it before its next chunk.
    void CopyEntryData(TStream& Dest);
    // Creates FileName (replacing it) and copies the entry's data into it.
    void ExtractEntryToFile(const std::string& FileName);
    // Back to the start of the current entry's data, all of it to copy again
    // (after a copy that failed).
    void RestartEntry();
    // Stops the running copy before its next chunk; cleared when the next
    // copy with data begins.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    void GetPosition(int64_t& Position, int64_t& TotalSize);
    // Moves to Position when it lies inside the file; otherwise does nothing.
    void SeekTo(int64_t Position);
    void SetProgressHandler(TTarProgressEvent Handler) { onProgress_ = std::move(Handler); }

    // Reads through a buffer between BeginReadAhead and EndReadAhead: the
    // headers and data of small entries come many at a time. EndReadAhead
    // leaves the archive's own stream where the reading stood.
    void BeginReadAhead();
    void EndReadAhead();

    // The current copy's progress, 0..100.
    int32_t Progress() const { return progress_; }
    // The data of the current entry not yet copied or passed over.
    int64_t BytesLeft() const { return bytesLeft_; }
    // The last header block read, with its NULs as blanks.
    const std::string& LastHeader() const { return lastHeader_; }
    // The entries of this walk, so far, whose bytes the stream cannot vouch
    // for (the stream reads damaged compressed data). An entry is known
    // once the walk has passed it and the stream has checked its bytes.
    const std::vector<TDamagedEntry>& DamagedEntries() const { return damaged_; }

private:
    // The steps of Next.
    TWalkOutcome Walk(TTarDirRec& Entry);
    TWalkOutcome FindHeader();
    TWalkOutcome HeaderMissing(int64_t at, const char* error);
    // Where the header just read lies, and whether it came from damaged data.
    void NoteHeaderPlace(int64_t at);
    bool DecodeNameAndSize(TTarDirRec& Entry);
    bool IsPlausible(const TTarDirRec& Entry);
    bool TakeMetaEntry(const TTarDirRec& Entry);
    // The map of a GNU sparse file, read into Entry (TarSparse.cpp); false
    // when it is damaged. The stream is then left anywhere.
    bool TakeSparseMap(TTarDirRec& Entry);
    bool TakeOldGnuMap(TTarDirRec& Entry);
    bool TakePaxMap(TTarDirRec& Entry, int64_t& realSize);
    bool TakeMapFromData(TTarDirRec& Entry);
    bool IsSoundMap(const TTarDirRec& Entry, int64_t realSize) const;
    // Count bytes of the entry's data to Dest at its position, in chunks,
    // with progress out of Full.
    void CopyBytes(TStream& Dest, int64_t Count, int64_t Full);
    void CopySparseData(TStream& Dest, int64_t Full);
    // A sound header whose data runs past the end of the archive.
    bool IsCutEntry(const TTarDirRec& Entry);
    void StartCutData(TTarDirRec& Entry);
    void StartData(TTarDirRec& Entry, bool sizeIsExact);
    TWalkOutcome End(TWalkOutcome outcome, int64_t position, const char* message = "");

    // Damaged bytes under entries (TarDamage.cpp). Where an entry lies in
    // the stream: its header block and the end of its stored data.
    struct TEntrySpan {
        std::string Name;
        int64_t Header = 0, Data = 0, End = 0;
    };
    // Notes the entry the walk hands over, to check once it is passed.
    void NoteEntry(const TTarDirRec& Entry);
    // Checks the entries passed whose bytes the stream now vouches for (all
    // of them when Final). The next header is looked for where bytes were
    // lost inside the last entry: what follows comes from further on.
    void CheckPassedEntries(bool Final);
    // Names the entry when damaged bytes touch it; true when they do.
    bool CheckSpan(const TEntrySpan& Span, TUnsureBytes& Found);

    // The recovery (TarRecovery.cpp).
    void FindWrappedSize(TTarDirRec& Entry);
    bool ProbeWrappedSize(int32_t k, TTarDirRec& Entry);
    TWalkOutcome RecoverFromCorruptHeader(const TTarDirRec& Entry);

    void Report();
    // The fast paths (TarFastPaths.cpp).
    int64_t SkipZeroBlocks(int64_t at);
    int64_t CopyInSystem(TStream& Dest, int64_t count);

    TStream* source_ = nullptr;  // the archive's own stream
    bool ownsSource_ = false;
    TStream* stream_ = nullptr;  // what is read: source_, or the read-ahead over it
    std::unique_ptr<TReadAheadStream> readAhead_;
    // Entries this large are copied inside the system when it can.
    static constexpr int64_t kSystemCopyFrom = 256 * 1024;

    TFileStream* fastFile_ = nullptr;  // source_, when the fast paths are on
    bool systemCopy_ = true;           // until the system refuses a copy
    std::unique_ptr<char[]> scanBuffer_;

    TSilentPrompts silent_;
    TTarPrompts* prompts_ = &silent_;
    TTarProgressEvent onProgress_;
    TWalkResult result_;
    int32_t progress_ = 0;
    int64_t bytesLeft_ = 0;
    int64_t entryDataPos_ = 0, entryBytes_ = 0;  // where RestartEntry goes back to
    bool stopRequested_ = false;
    bool cut_ = false;  // the current entry's data ends with the archive
    uint32_t stylesSeen_ = 0;
    // The current entry's pieces and size when it is a sparse file, and the
    // bytes of data the archive stores for it.
    std::vector<std::pair<int64_t, int64_t>> sparse_;
    int64_t sparseSize_ = 0, sparseStored_ = 0;
    std::string lastHeader_;
    int64_t headerAt_ = 0;     // where header_ was read
    bool headerUnsure_ = false;  // it holds damaged compressed data found by its end
    TEntrySpan lastEntry_;
    bool lastEntryOpen_ = false;  // lastEntry_ not yet checked
    std::deque<TEntrySpan> unvouched_;  // passed, checked once vouched for
    std::vector<TDamagedEntry> damaged_;
    TTarBlock header_{};   // the header block of the current step
    TTarBlock scratch_{};  // blocks read by the size-correction search
    TMetaData meta_;
};

// Reads the archive through its read-ahead for the scope's life.
class TReadAheadScope {
public:
    explicit TReadAheadScope(TTarArchive& archive) : archive_(archive) { archive_.BeginReadAhead(); }
    ~TReadAheadScope() { archive_.EndReadAhead(); }
    TReadAheadScope(const TReadAheadScope&) = delete;
    TReadAheadScope& operator=(const TReadAheadScope&) = delete;

private:
    TTarArchive& archive_;
};

}  // namespace ozlo
