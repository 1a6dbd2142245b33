// The reader's fast paths: passing over runs of NUL blocks in large reads
// and over the holes of sparse files, and copying data inside the system.
#include "platform/ReadAheadStream.h"
#include "tar/TarReader.h"

#include <algorithm>
#include <exception>

namespace ozlo {

namespace {

bool fastPaths = true;

// Runs of NUL blocks are read this much at a time.
constexpr int64_t kZeroScanRead = 256 * 1024;

}  // namespace

void SetFastPaths(bool on)
{
    fastPaths = on;
}

bool FastPaths()
{
    return fastPaths;
}

// Moves over the blocks from At on whose first byte is NUL, as the walk does
// one block at a time, and stops where the walk would stop reading them: at
// a block that starts otherwise, at the first block that does not end at
// least a block before the file's end, or where a read comes short (the
// walk's own read then meets the same failure). Returns that position and
// leaves the stream there.
int64_t TTarArchive::SkipZeroBlocks(int64_t at)
{
    const int64_t size = stream_->Size();
    if (at + kBlockSize >= size)
        return at;
    const int64_t stop = at + BlocksFor(size - kBlockSize - at) * kBlockSize;
    if (!scanBuffer_)
        scanBuffer_ = std::make_unique<char[]>(static_cast<size_t>(kZeroScanRead));
    const char* buffer = scanBuffer_.get();
    int64_t dataEnd = at;  // the file holds written bytes from at up to here
    while (at < stop) {
        if (at >= dataEnd && stop - at > kZeroScanRead) {
            // A hole reads as NULs: every block starting inside it is passed.
            const int64_t data = fastFile_->NextDataOffset(at);
            if (data > at) {
                at = std::min(stop, at + BlocksFor(data - at) * kBlockSize);
                continue;
            }
            dataEnd = fastFile_->NextHoleOffset(at);
        }
        const int64_t want = std::min(kZeroScanRead, stop - at);
        int64_t got = 0;
        try {
            stream_->SetPosition(at);
            got = stream_->Read(scanBuffer_.get(), want);
        } catch (const std::exception&) {
            break;
        }
        for (int64_t i = 0; i + kBlockSize <= got; i += kBlockSize) {
            if (buffer[i] != 0) {
                stream_->SetPosition(at + i);
                return at + i;
            }
        }
        at += got / kBlockSize * kBlockSize;
        if (got < want)
            break;
    }
    stream_->SetPosition(at);
    return at;
}

// Copies up to Count bytes of the entry's data to Dest inside the system
// and moves past them; returns how many it copied, 0 when it could not.
int64_t TTarArchive::CopyInSystem(TStream& Dest, int64_t count)
{
    auto* dest = fastFile_ != nullptr && systemCopy_ ? dynamic_cast<TFileStream*>(&Dest) : nullptr;
    if (dest == nullptr)
        return 0;
    // Only bytes that lie inside the file: a short copy then means a failing
    // medium or disk, which the plain transfer of the rest meets again.
    const int64_t from = stream_->Position();
    if (from < 0 || from + count > stream_->Size())
        return 0;
    const int64_t copied = fastFile_->CopyRangeTo(from, *dest, count);
    if (copied < 0) {
        systemCopy_ = false;
        return 0;
    }
    stream_->Seek(copied, TSeekOrigin::soCurrent);
    return copied;
}

}  // namespace ozlo
