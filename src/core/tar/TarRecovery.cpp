// The recovery from damaged archives: sizes that wrapped at 2^36 bytes, and
// the scan for the next header after a corrupt one.
#include "tar/TarReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ozlo {

void TTarArchive::FindWrappedSize(TTarDirRec& Entry)
{
    for (int32_t k = 0; !ProbeWrappedSize(k, Entry); ++k) {
    }
}

// Whether the entry's data, with k wrap steps added to its size, ends where
// a header follows; true also when the search must stop.
bool TTarArchive::ProbeWrappedSize(int32_t k, TTarDirRec& Entry)
{
    // A size field that ends in a NUL was written with a terminator, so with
    // at most eleven digits: such a writer turns to base-256 or pax for large
    // sizes and never wraps. Only all twelve digits can have lost a carry.
    if (header_[kSizeOff + kSizeLen - 1] == 0)
        return true;
    const int64_t extra = static_cast<int64_t>(k) * kWrapStep;
    if (!stream_->Holds(Entry.DataPos + Entry.Size + extra + kBlockSize + 1))
        return true;
    const int64_t candidate = Entry.DataPos + BlocksFor(Entry.Size + extra) * kBlockSize;
    // A block that the file's end cuts short holds no header: the walk goes
    // on with the size as stored (a cut archive ends where it ends).
    if (!stream_->Holds(candidate + kBlockSize))
        return false;
    const int64_t saved = stream_->Position();
    stream_->SetPosition(candidate);
    stream_->ReadBuffer(scratch_.data(), kBlockSize);
    stream_->SetPosition(saved);
    if (std::memcmp(scratch_.data() + kMagicOff, kMagic, kMagicLetters) != 0)
        return false;
    if (k == 0)
        return true;
    const int64_t oldSize = Entry.Size;
    Entry.Size += extra;
    bytesLeft_ += extra;
    prompts_->Tell(TSizeAdjustedNotice{Entry.Name, oldSize, Entry.Size});
    return true;
}

TWalkOutcome TTarArchive::RecoverFromCorruptHeader(const TTarDirRec& Entry)
{
    const int64_t rejectedEnd = stream_->Position();
    if (!prompts_->Ask(TCorruptHeaderQuery{Entry.Name, rejectedEnd}))
        return End(woRecoveryDeclined, rejectedEnd);

    // Scan for the next magic in chunks, carrying the last four bytes of each
    // full read so a magic split between two reads is found.
    constexpr int kCarry = kMagicLetters - 1;
    std::array<char, kCarry + kScanChunk> window{};
    std::memset(window.data(), ' ', kCarry);
    for (;;) {
        const int64_t n = stream_->Read(window.data() + kCarry, kScanChunk);
        const char* begin = window.data();
        const char* end = begin + kCarry + n;
        const char* hit = std::search(begin, end, kMagic, kMagic + kMagicLetters);
        if (hit != end) {
            // Back to the start of the header that holds this magic. The scan
            // looks at every byte, not at block boundaries, so a magic less
            // than kMagicOff bytes past the rejected block puts that start
            // inside the rejected block: a header written out of step with
            // the blocks. It still lies past the rejected block's start, so
            // the walk always moves on.
            const int64_t i = hit - begin;
            stream_->Seek(-(n - i + kMagicOff + kCarry), TSeekOrigin::soCurrent);
            bytesLeft_ = 0;
            return woEntry;
        }
        if (n < kScanChunk)
            return End(woNoHeaderFound, stream_->Position());
        std::memcpy(window.data(), window.data() + kScanChunk, kCarry);
    }
}

}  // namespace ozlo
