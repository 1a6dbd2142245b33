// The walk over an archive's entries: find the next header, take the meta
// entries in front of it, test and decode it, and hand over its data.
#include "platform/ReadAheadStream.h"
#include "tar/TarReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace ozlo {

TTarArchive::TTarArchive(const std::string& FileName, uint16_t Mode)
    : TTarArchive(new TFileStream(FileName, Mode), true)
{
}

TTarArchive::TTarArchive(TStream* stream, bool ownsStream)
    : source_(stream), ownsSource_(ownsStream), stream_(stream)
{
    Rewind();
    // A file of its own is read through the fast paths; a stream that is
    // only lent is read exactly as the walk asks.
    if (ownsStream && FastPaths()) {
        fastFile_ = dynamic_cast<TFileStream*>(stream);
        if (fastFile_ != nullptr)
            BeginReadAhead();
    }
}

TTarArchive::~TTarArchive()
{
    if (ownsSource_)
        delete source_;
}

void TTarArchive::Rewind()
{
    // A new walk reads the file afresh, as it stands now.
    if (readAhead_)
        readAhead_->Forget();
    stream_->SetPosition(0);
    bytesLeft_ = 0;
    cut_ = false;
    stylesSeen_ = 0;
    meta_.ClearAll();
    result_ = TWalkResult{};
    lastEntryOpen_ = false;
    unvouched_.clear();
    damaged_.clear();
}

const TWalkResult& TTarArchive::Next(TTarDirRec& Entry)
{
    if (result_.Outcome != woEntry)
        return result_;  // the walk has ended
    try {
        if (Walk(Entry) == woEntry)
            result_.Position = Entry.DataPos;
    } catch (const std::exception& e) {
        End(woReadError, stream_->Position(), e.what());
        throw;
    }
    return result_;
}

TTarStyle HeaderStyle(const TTarBlock& Block)
{
    const unsigned char flag = Block[kTypeOff];
    if (flag == kPaxFlag || flag == kGlobalPaxFlag)
        return tsPax;
    if (flag == kLongNameFlag || flag == kLongLinkFlag)
        return tsGnu;
    const char* magic = reinterpret_cast<const char*>(Block.data() + kMagicOff);
    if (std::memcmp(magic, "ustar\0", 6) == 0)
        return tsUstar;
    if (std::memcmp(magic, "ustar  \0", 8) == 0)
        return tsGnu;
    return tsOld;
}

TWalkOutcome TTarArchive::Walk(TTarDirRec& Entry)
{
    meta_.ClearPending();
    if (cut_)
        return End(woEndsEarly, stream_->Size());
    for (;;) {
        if (const TWalkOutcome found = FindHeader(); found != woEntry)
            return found;
        const bool sizeIsExact = DecodeNameAndSize(Entry);
        const int64_t headerEnd = Entry.DataPos;
        const uint32_t style = HeaderStyle(header_);
        if (IsCutEntry(Entry)) {
            stylesSeen_ |= style;
            DecodeOtherFields(header_, Entry);
            meta_.ApplyOtherFields(Entry);
            StartCutData(Entry);
            NoteEntry(Entry);
            return woEntry;
        }
        if (IsPlausible(Entry)) {
            stylesSeen_ |= style;
            if (!IsMetaType(header_[kTypeOff])) {
                DecodeOtherFields(header_, Entry);
                meta_.ApplyOtherFields(Entry);
                if (TakeSparseMap(Entry)) {
                    StartData(Entry, sizeIsExact);
                    NoteEntry(Entry);
                    return woEntry;
                }
                stream_->SetPosition(Entry.DataPos = headerEnd);
            } else if (TakeMetaEntry(Entry)) {
                continue;  // the entry these records belong to comes next
            }
        }
        if (const TWalkOutcome recovered = RecoverFromCorruptHeader(Entry); recovered != woEntry)
            return recovered;
        meta_.ClearPending();
    }
}

TWalkOutcome TTarArchive::FindHeader()
{
    // Pass over the data of the previous entry that was not copied.
    if (bytesLeft_ > 0)
        stream_->Seek(BlocksFor(bytesLeft_) * kBlockSize, TSeekOrigin::soCurrent);
    CheckPassedEntries(false);
    int64_t at = stream_->Position();
    try {
        stream_->ReadBuffer(header_.data(), kBlockSize);
        // A header whose name field is empty looks like the end's zero
        // blocks, but one that follows a long name or pax records takes its
        // name from them: its checksum tells it apart.
        while (header_[0] == 0 && !(meta_.Pending() && ChecksumMatches(header_))) {
            at = stream_->Position();
            if (fastFile_ != nullptr)
                at = SkipZeroBlocks(at);
            if (!stream_->Holds(at + kBlockSize + 1))
                return End(woEndOfArchive, at);
            stream_->ReadBuffer(header_.data(), kBlockSize);
        }
    } catch (const EStreamError& e) {
        return HeaderMissing(at, e.what());
    }
    NoteHeaderPlace(at);
    // The block with blanks for NULs; in arithmetic rather than a choice, so
    // that the compiler turns the loop into vector instructions.
    std::array<char, kBlockSize> text;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = header_[i];
        text[i] = static_cast<char>(c + (c == 0 ? ' ' : 0));
    }
    lastHeader_.assign(text.data(), text.size());
    return woEntry;
}

TWalkOutcome TTarArchive::HeaderMissing(int64_t at, const char* error)
{
    const int64_t size = stream_->Size();
    if (at == size)
        return End(woEndOfArchive, at);
    if (at > size)
        return End(woEndsEarly, at);
    if (at + kBlockSize > size) {
        // A last block cut short: the end padding when it holds only NULs
        // (as GNU tar reads it), else a header cut in two.
        std::array<char, kBlockSize> rest{};
        stream_->SetPosition(at);
        const int64_t n = stream_->Read(rest.data(), size - at);
        const bool padding = n == size - at && std::all_of(rest.begin(), rest.begin() + n, [](char c) { return c == 0; });
        return End(padding ? woEndOfArchive : woEndsEarly, at);
    }
    return End(woReadError, at, error);
}

void TTarArchive::NoteHeaderPlace(int64_t at)
{
    headerAt_ = at;
    // Only damage found before the block's end counts: reading the block
    // has always met it. Damage found further on may reach back over the
    // block too (a failed check covers all its member), but whether it was
    // known when the block was read depends on how far the decoding had
    // come; a second walk over the same stream would judge the block by a
    // stricter rule than the first and find other entries.
    TUnsureBytes unsure;
    headerUnsure_ = source_->CanHoldDamage() && source_->FirstUnsure(at, at + kBlockSize, unsure) &&
                    unsure.End < at + kBlockSize;
}

bool TTarArchive::DecodeNameAndSize(TTarDirRec& Entry)
{
    ClearEntry(Entry);
    Entry.DataPos = stream_->Position();
    DecodeName(header_, Entry.Name);
    Entry.Size = NumberField64(header_, kSizeOff, kSizeLen);
    const bool base256 = IsBase256Field(header_, kSizeOff);
    if (IsMetaType(header_[kTypeOff]))
        return base256;
    return meta_.ApplyNameAndSize(Entry) || base256;
}

bool TTarArchive::IsPlausible(const TTarDirRec& Entry)
{
    // A name outside printable ASCII is still believed when the header's
    // checksum is right (UTF-8 names, for instance).
    // A header from damaged compressed data only with its checksum.
    const bool trusted = headerUnsure_ ? ChecksumMatches(header_) : IsPrintableName(Entry.Name) || ChecksumMatches(header_);
    return Entry.Size >= 0 && Entry.Size <= INT64_MAX - Entry.DataPos && stream_->MayHold(Entry.DataPos + Entry.Size) &&
           trusted;
}

bool TTarArchive::IsCutEntry(const TTarDirRec& Entry)
{
    // A wrong size in a damaged header looks the same, except that the
    // checksum of a damaged header is seldom right.
    // The size question last: a compressed stream answers it by decoding
    // ahead (and would decode to its end to know its size).
    return ChecksumMatches(header_) && !IsMetaType(header_[kTypeOff]) && Entry.Size >= 0 &&
           Entry.Size <= INT64_MAX - Entry.DataPos && !stream_->MayHold(Entry.DataPos + Entry.Size);
}

void TTarArchive::StartCutData(TTarDirRec& Entry)
{
    entryDataPos_ = Entry.DataPos;
    bytesLeft_ = entryBytes_ = 0;
    sparse_.clear();
    if (!KindHasData(Entry.FileType))
        return;
    bytesLeft_ = entryBytes_ = std::max<int64_t>(0, stream_->Size() - Entry.DataPos);
    cut_ = true;
    result_.CutEntry = Entry.Name;
    result_.CutAfter = bytesLeft_;
    result_.CutSize = Entry.Size;
}

bool TTarArchive::TakeMetaEntry(const TTarDirRec& Entry)
{
    // Long names and extended headers are read into memory: huge ones are
    // refused, and so are records that do not parse.
    if (Entry.Size > kMetaDataLimit)
        return false;
    std::string data(static_cast<size_t>(Entry.Size), '\0');
    stream_->ReadBuffer(data.data(), Entry.Size);
    stream_->Seek(BlocksFor(Entry.Size) * kBlockSize - Entry.Size, TSeekOrigin::soCurrent);
    if (!meta_.Take(header_[kTypeOff], std::move(data))) {
        stream_->SetPosition(Entry.DataPos);
        return false;
    }
    bytesLeft_ = 0;
    return true;
}

void TTarArchive::StartData(TTarDirRec& Entry, bool sizeIsExact)
{
    entryDataPos_ = Entry.DataPos;
    sparse_.clear();
    if (!KindHasData(Entry.FileType)) {
        bytesLeft_ = entryBytes_ = 0;
        return;
    }
    sparse_ = Entry.Sparse;
    sparseSize_ = Entry.Size;
    bytesLeft_ = sparse_.empty() ? Entry.Size : sparseStored_;
    // A size from an extended header or in base-256 is exact and cannot have
    // wrapped; only the 12-digit octal field needs the search.
    if (!sizeIsExact && sparse_.empty())
        FindWrappedSize(Entry);
    if (stream_->Position() != Entry.DataPos)
        stream_->SetPosition(Entry.DataPos);
    entryBytes_ = bytesLeft_;
}

TWalkOutcome TTarArchive::End(TWalkOutcome outcome, int64_t position, const char* message)
{
    result_.Outcome = outcome;
    result_.Position = position;
    result_.Message = message;
    CheckPassedEntries(true);
    return outcome;
}

}  // namespace ozlo
