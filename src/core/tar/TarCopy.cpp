// Copying an entry's data out, restarting it, and the read-ahead for a run.
#include "platform/ReadAheadStream.h"
#include "tar/TarReader.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ozlo {

void TTarArchive::Report()
{
    // Without a callback there is no report; the callback receives the whole archive.
    if (onProgress_)
        onProgress_(*this);
}

void TTarArchive::CopyBytes(TStream& Dest, int64_t Count, int64_t Full)
{
    // The buffer takes the smaller of the request and kLargestChunk, and at least one byte, so a
    // zero Count still allocates.
    const int64_t bufferSize = std::min(Count, kLargestChunk);
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(std::max<int64_t>(bufferSize, 1))]);
    // Setting stopRequested_ ends the copy between chunks.
    while (!stopRequested_ && Count != 0) {
        const int64_t n = std::min(bufferSize, Count);
        // From kSystemCopyFrom bytes up, part of each chunk may be copied inside the system; only
        // the rest passes through the buffer.
        const int64_t copied = Full >= kSystemCopyFrom ? CopyInSystem(Dest, n) : 0;
        stream_->ReadBuffer(buffer.get(), n - copied);
        Dest.WriteBuffer(buffer.get(), n - copied);
        // Progress is taken before this chunk is subtracted: with Full 1000 and 400 bytes left it
        // reports 60.
        progress_ = static_cast<int32_t>(
            std::nearbyint(100.0 - static_cast<double>(bytesLeft_) / static_cast<double>(Full) * 100.0));
        Report();
        bytesLeft_ -= n;
        Count -= n;
    }
}

void TTarArchive::CopyEntryData(TStream& Dest)
{
    if (bytesLeft_ == 0 && sparse_.empty())
        return;
    const int64_t full = bytesLeft_;
    // This is the padding after the data up to the next block boundary. For example, 700 bytes
    // take two blocks, so 324 bytes are skipped after the copy.
    const int64_t fill = BlocksFor(full) * kBlockSize - full;
    stopRequested_ = false;
    progress_ = 0;
    Report();
    if (sparse_.empty())
        CopyBytes(Dest, bytesLeft_, full);
    else
        CopySparseData(Dest, full);
    progress_ = 100;
    Report();
    stream_->Seek(fill, TSeekOrigin::soCurrent);
    bytesLeft_ = 0;
}

void TTarArchive::ExtractEntryToFile(const std::string& FileName)
{
    TFileStream file(FileName, fmCreate);
    CopyEntryData(file);
}

void TTarArchive::RestartEntry()
{
    // Rewinds to the entry's data and restores its full size, so the same data can be copied
    // again.
    SeekTo(entryDataPos_);
    bytesLeft_ = entryBytes_;
}

void TTarArchive::GetPosition(int64_t& Position, int64_t& TotalSize)
{
    Position = stream_->Position();
    TotalSize = stream_->SizeForProgress();
}

void TTarArchive::SeekTo(int64_t Position)
{
    // A position the stream does not report holding leaves the stream where it is.
    if (Position >= 0 && Position < INT64_MAX && stream_->Holds(Position + 1))
        stream_->SetPosition(Position);
}

void TTarArchive::BeginReadAhead()
{
    if (readAhead_)
        return;
    // Reads now go through the wrapper over source_; EndReadAhead hands its position back.
    readAhead_ = std::make_unique<TReadAheadStream>(*source_);
    stream_ = readAhead_.get();
}

void TTarArchive::EndReadAhead()
{
    if (!readAhead_ || fastFile_ != nullptr)
        return;  // an archive's own file is read ahead for its whole life
    // The source continues from where reading through the wrapper stopped.
    source_->SetPosition(readAhead_->Position());
    stream_ = source_;
    readAhead_.reset();
}

}  // namespace ozlo
