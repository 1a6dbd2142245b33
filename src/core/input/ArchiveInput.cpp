/*
 * Turns an archive file or pipe into a plain tar stream in one of three ways that Prepare chooses:
 * a plain tar file is handed over as it is; a compressed file, or a pipe read once, is wrapped in
 * a stream that decodes on demand; a pipe read again is decoded once into a temporary file. The
 * copy runs the decoder on a worker thread, which reads through TInputSource and writes through
 * TCopySink's own writer thread, while the calling thread polls atomic counters for progress. The
 * constructor must run first: it reads into head_ the bytes that tell the format, and each path
 * either reads them again from the file or replays them from head_. The shared report gathers how
 * decoding ended and the damaged stretches passed over, and the message methods turn it into
 * sentences.
 */
#include "input/ArchiveInput.h"

#include "input/FileKinds.h"

#include "text/FormatText.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ozlo {

namespace {

const char* const kChooseAnotherFolder = "Set TMPDIR to a folder with more room to choose another one.";

// Thrown inside the worker when the caller's progress handler failed.
struct TCopyCancelled {};

// The compressed bytes: the first ones, already read to tell the format,
// then the rest of the input.
class TInputSource : public TCompressedSource {
public:
    TInputSource(TFileStream* file, TSequentialFile* sequential, const unsigned char* head, size_t headLength,
                 std::atomic<int64_t>& read, const std::atomic<bool>& cancelled)
        : file_(file), sequential_(sequential), head_(head), headLeft_(headLength), read_(read), cancelled_(cancelled)
    {
    }
    // Serves the head bytes first, then reads the file when one was given, else the pipe, and adds
    // every byte to read_, head bytes included. Example: headLength 6 and count 4 give 4 head
    // bytes, then 2, and only the third call reaches the file or pipe.
    size_t Read(unsigned char* buffer, size_t count) override
    {
        // Checked on every read, so a progress handler that failed stops the worker at the
        // decoder's next read; the worker swallows this exception.
        if (cancelled_)
            throw TCopyCancelled{};
        size_t got = 0;
        if (headLeft_ > 0) {
            got = std::min(count, headLeft_);
            std::memcpy(buffer, head_, got);
            head_ += got;
            headLeft_ -= got;
        } else if (file_ != nullptr) {
            got = static_cast<size_t>(file_->Read(buffer, static_cast<int64_t>(count)));
        } else {
            got = static_cast<size_t>(sequential_->Read(buffer, static_cast<int64_t>(count)));
        }
        read_ += static_cast<int64_t>(got);
        return got;
    }

private:
    TFileStream* file_;
    TSequentialFile* sequential_;
    const unsigned char* head_;
    size_t headLeft_;
    std::atomic<int64_t>& read_;
    const std::atomic<bool>& cancelled_;
};

// Writes the copy on a thread of its own, so that decoding goes on while the
// system takes the bytes; at most kQueued chunks wait to be written.
class TCopySink : public TPlainSink {
public:
    TCopySink(TFileStream& copy, const std::string& folder, std::atomic<int64_t>& written)
        : copy_(copy), folder_(folder), written_(written), thread_([this] { WriteLoop(); })
    {
    }
    // Destroying the sink without Finish drops the chunks still waiting, so an exception raised
    // while decoding is not held up by those writes.
    ~TCopySink() override { Close(true); }
    void Write(const unsigned char* data, size_t count) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Blocks while kQueued chunks wait; a failed write also ends the wait, so its error is
        // raised here rather than the caller blocking.
        roomFree_.wait(lock, [&] { return queue_.size() < kQueued || !error_.empty(); });
        if (!error_.empty())
            throw EWriteError(error_);
        std::vector<unsigned char> chunk;
        // Reuses a buffer the writer handed back, so steady copying keeps the capacity already
        // allocated instead of allocating for every chunk.
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
        chunk.assign(data, data + count);
        queue_.push_back(std::move(chunk));
        chunkReady_.notify_one();
    }
    // Waits until every chunk is written; raises the error of a write that failed.
    void Finish()
    {
        // Without dropping, the writer returns only once the queue is empty, so every chunk queued
        // so far is written before the error is checked.
        Close(false);
        if (!error_.empty())
            throw EWriteError(error_);
    }

private:
    static constexpr size_t kQueued = 3;

    // closing_ is set under the mutex so that the writer's wait sees it; dropWaiting clears the
    // queue so that the writer stops after the chunk it is writing.
    void Close(bool dropWaiting)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            if (dropWaiting)
                queue_.clear();
        }
        chunkReady_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    void WriteLoop()
    {
        for (;;) {
            std::vector<unsigned char> chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunkReady_.wait(lock, [&] { return !queue_.empty() || closing_; });
                // Empty here means closing_ is set and nothing is left to write.
                if (queue_.empty())
                    return;
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            // Written outside the lock, so Write can queue more chunks meanwhile.
            const std::string error = WriteChunk(chunk);
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the first error is kept; chunks already queued are still written, and any later
            // error is dropped.
            if (error_.empty())
                error_ = error;
            spare_.push_back(std::move(chunk));
            roomFree_.notify_one();
        }
    }
    std::string WriteChunk(const std::vector<unsigned char>& chunk)
    {
        const auto count = static_cast<int64_t>(chunk.size());
        // Cleared first so that LastSystemError tells about this write only; a short write counts
        // as a failure.
        ClearSystemError();
        if (copy_.Write(chunk.data(), count) != count) {
            const int error = LastSystemError();
            return "The temporary copy of the archive could not be written in the folder \"" + folder_ + "\". " +
                   SystemErrorText(error) + ". " + kChooseAnotherFolder;
        }
        written_ += count;
        return {};
    }

    TFileStream& copy_;
    const std::string& folder_;
    std::atomic<int64_t>& written_;
    std::mutex mutex_;
    std::condition_variable chunkReady_, roomFree_;
    std::deque<std::vector<unsigned char>> queue_;
    std::vector<std::vector<unsigned char>> spare_;
    std::string error_;
    bool closing_ = false;
    std::thread thread_;  // last: started once everything above exists
};

// The archive's file, shared by the sources that read it on several threads.
struct TSharedFile {
    std::shared_ptr<TFileStream> File;
    std::mutex Lock;  // over a move of the file's position and the read after it
};

// The compressed bytes of a file, read from an offset; or of a pipe, whose
// first bytes (already read to tell the format) come first. Count follows.
class TInPlaceSource : public TCompressedSource {
public:
    TInPlaceSource(std::shared_ptr<TSharedFile> file, std::shared_ptr<TSequentialFile> pipe, std::string head,
                   std::shared_ptr<TCompressedCount> count, int64_t from)
        : file_(std::move(file)), pipe_(std::move(pipe)), head_(std::move(head)), count_(std::move(count)), from_(from)
    {
        // The count doubles as the file position that the next read moves to, so it starts at the
        // offset the source was opened at.
        count_->Read = from;
    }
    size_t Read(unsigned char* buffer, size_t count) override
    {
        size_t got = 0;
        if (headTaken_ < head_.size()) {
            got = std::min(count, head_.size() - headTaken_);
            std::memcpy(buffer, head_.data() + headTaken_, got);
            headTaken_ += got;
        } else if (file_) {
            // The move and the read happen under one lock because the sources made by OpenAt share
            // the file, each with its own position in its count.
            std::lock_guard<std::mutex> lock(file_->Lock);
            file_->File->SetPosition(count_->Read);
            got = static_cast<size_t>(file_->File->Read(buffer, static_cast<int64_t>(count)));
        } else {
            got = static_cast<size_t>(pipe_->Read(buffer, static_cast<int64_t>(count)));
        }
        count_->Read += static_cast<int64_t>(got);
        return got;
    }
    // Counts its own bytes: the progress follows this source only.
    std::unique_ptr<TCompressedSource> OpenAt(int64_t Offset) override
    {
        // A pipe cannot be read again from an offset, so no source is made for it.
        if (!file_)
            return nullptr;
        // Offset is relative to from_: from_ 0 and Offset 4096 give a source that reads from file
        // byte 4096.
        return std::make_unique<TInPlaceSource>(file_, nullptr, std::string(), std::make_shared<TCompressedCount>(),
                                                from_ + Offset);
    }

private:
    std::shared_ptr<TSharedFile> file_;
    std::shared_ptr<TSequentialFile> pipe_;
    std::string head_;
    size_t headTaken_ = 0;
    std::shared_ptr<TCompressedCount> count_;
    int64_t from_;  // the file offset the source started at
};

}  // namespace

TArchiveInput::TArchiveInput(const std::string& FileName, const TFormatSettings& Settings)
    : fileName_(FileName), settings_(Settings)
{
    // A regular file is moved back to 0 after its head is read, so later readers start at its
    // first byte; a pipe cannot move back, so its head is replayed from head_.
    if (NeedsSequentialRead(FileName)) {
        sequential_ = std::make_unique<TSequentialFile>(FileName);
        headLength_ = static_cast<size_t>(sequential_->Read(head_, kHeadBytes));
    } else {
        file_ = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        headLength_ = static_cast<size_t>(file_->Read(head_, kHeadBytes));
        file_->SetPosition(0);
    }
    compression_ = CompressionOf(head_, headLength_);
    // An uncompressed regular file is checked here; an uncompressed pipe is checked only later, on
    // the stream or the copy made from it.
    if (compression_ == TCompression::None && file_)
        RefuseOtherKind(*file_, FileName);
}

TArchiveInput::~TArchiveInput() = default;

void TArchiveInput::Prepare(const TCopyProgressEvent& Progress, TPipeUse Use)
{
    // Reaching the else branches means a pipe or compressed data: a pipe read again is copied, and
    // anything else is decoded in place.
    if (!NeedsCopy())
        stream_ = std::move(file_);
    else if (MakesCopy(Use))
        MakeCopy(Progress);
    else
        ReadInPlace();
}

void TArchiveInput::ReadInPlace()
{
    // Ownership moves into shared pointers captured by the start function, so this object no
    // longer holds the file or the pipe.
    std::shared_ptr<TFileStream> file = std::move(file_);
    std::shared_ptr<TSequentialFile> pipe = std::move(sequential_);
    auto count = std::make_shared<TCompressedCount>();
    count->Total = file ? file->Size() : -1;
    // A pipe gives its bytes once: its first ones come from head_, and there
    // is no going back to its start.
    const std::string head = file ? std::string() : std::string(reinterpret_cast<const char*>(head_), headLength_);
    // Shared by every call of start, so a second start on a pipe is refused.
    auto started = std::make_shared<bool>(false);
    // An xz file's index tells where its blocks lie, to go on past damage.
    // It is read here, before the stream's worker thread reads the same file.
    const bool xzFile = compression_ == TCompression::Xz && file;
    const std::shared_ptr<const TXzIndex> xzIndex = xzFile ? ReadXzBlocks(*file) : nullptr;
    std::shared_ptr<TSharedFile> shared;
    if (file) {
        shared = std::make_shared<TSharedFile>();
        shared->File = file;
    }
    // The decoded stream calls start at its first read and at each restart, with the compressed
    // offset of the checkpoint it restarts from.
    auto start = [shared, pipe, head, count, started, xzFile, xzIndex, format = compression_](int64_t from) {
        if (pipe && *started)
            throw EReadError("The archive comes from a pipe and cannot be read again from its start.");
        *started = true;
        TDecoding decoding;
        decoding.Source = std::make_unique<TInPlaceSource>(shared, pipe, head, count, from);
        // The xz decoder that uses the index is made only for a start at offset 0; a start at a
        // checkpoint gets the decoder for the format.
        decoding.Decoder = xzFile && from == 0 ? MakeXzFileDecoder(*decoding.Source, xzIndex)
                                               : MakeDecoder(format, *decoding.Source);
        return decoding;
    };
    const TFileIdentity identity = file ? file->Identity() : TFileIdentity{};
    auto stream = std::make_unique<TDecodedStream>(start, report_, count, identity);
    // The block starts become checkpoints that the stream can restart from, past damage that ended
    // the decoder.
    if (xzFile)
        stream->AddCheckpoints(XzBlockStarts(xzIndex));
    stream_ = std::move(stream);
    if (compression_ == TCompression::None)
        RefuseOtherKind(*stream_, fileName_);  // a pipe, read once
}

void TArchiveInput::MakeCopy(const TCopyProgressEvent& Progress)
{
    // The room is checked before the temporary file is made, and the copy is moved back to 0 only
    // after decoding, so the reader starts at its first byte.
    const std::string folder = TemporaryFolder();
    CheckRoom(folder);
    std::unique_ptr<TFileStream> copy = CreateTemporaryFile(folder);
    Decompress(*copy, folder, Progress);
    if (file_)
        copy->StandFor(file_->Identity());
    file_.reset();
    sequential_.reset();
    if (compression_ == TCompression::None)
        RefuseOtherKind(*copy, fileName_);  // a pipe, known once copied
    copy->SetPosition(0);
    stream_ = std::move(copy);
}

void TArchiveInput::CheckRoom(const std::string& Folder)
{
    // A needed size of 0 or less means the format did not tell it, and a negative free size means
    // the folder's room is unknown; both go ahead. Example: needed 10 GB with 4 GB free raises.
    const int64_t needed = ExpectedPlainSize(compression_, head_, headLength_, file_.get());
    if (needed <= 0)
        return;
    const int64_t free = FreeSpace(Folder);
    if (free < 0 || needed <= free)
        return;
    throw EOzloError("This archive needs " + SizeToText(needed, settings_) + " for its decompressed copy in the folder \"" +
                     Folder + "\", which has " + SizeToText(free, settings_) + " free. " + kChooseAnotherFolder);
}

void TArchiveInput::Decompress(TFileStream& Copy, const std::string& Folder, const TCopyProgressEvent& Progress)
{
    // These locals are shared by reference with the worker, so every path joins it before
    // returning.
    std::atomic<int64_t> read{0}, written{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    TDecodeEnd end = TDecodeEnd::Complete;

    if (file_)
        file_->SetPosition(0);
    std::thread worker([&] {
        try {
            // A regular file is read again from its start; from a pipe the
            // first bytes, already taken, come from head_.
            TInputSource source(file_.get(), sequential_.get(), head_, file_ ? 0 : headLength_, read, cancelled);
            TCopySink sink(Copy, Folder, written);
            // The end is kept for the report; damaged or cut short data comes back as an end, not
            // as an exception.
            end = DecodeAll(*MakeDecoder(compression_, source), sink);
            // Waits for the writer; if decoding threw, the sink's destructor drops the waiting
            // chunks instead.
            sink.Finish();
        } catch (const TCopyCancelled&) {
        } catch (...) {
            // Caught on the worker and raised again on this thread after the join.
            failure = std::current_exception();
        }
        // done is set under the mutex so that the waiting loop's predicate sees it.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    });

    TCopyProgress state;
    state.Total = file_ ? file_->Size() : -1;
    try {
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes every 100 milliseconds to report progress, and ends at once when done is set.
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
            if (!Progress)
                continue;
            // Unlocked while the handler runs, so the worker can set done without waiting for it.
            lock.unlock();
            state.Read = read;
            state.Written = written;
            Progress(state);
            lock.lock();
        }
    } catch (...) {
        // A handler that throws makes the next source read throw TCopyCancelled; the worker is
        // joined before the handler's exception goes on.
        cancelled = true;
        worker.join();
        throw;
    }
    worker.join();
    // A failure of the worker is raised before the report is touched, so the report stays not
    // ended.
    if (failure)
        std::rethrow_exception(failure);
    report_->Ended = true;
    report_->End = end;
    report_->PlainBytes = written;
    // A last call with the final counts, since the loop may have ended between two polls.
    if (Progress) {
        state.Read = read;
        state.Written = written;
        Progress(state);
    }
}

std::string TArchiveInput::DamageMessage(const std::string& Consequence) const
{
    // Nothing is said until the decoding has ended.
    if (!report_->Ended)
        return {};
    const int64_t plainBytes = report_->PlainBytes;
    // The entries after the damage were read as well: Consequence, which
    // speaks of those before it, would tell only half.
    if (report_->End != TDecodeEnd::Complete && report_->WentOnAfter)
        return "The compressed data is " + std::string(report_->End == TDecodeEnd::CutShort ? "cut short" : "damaged") +
               " after " + GroupedCount(plainBytes, settings_) +
               " bytes; reading went on past the damage from a later point of the file, so entries both before and after it were read.";
    switch (report_->End) {
    case TDecodeEnd::Complete: return {};
    case TDecodeEnd::Damaged: {
        std::string text = "The compressed data is damaged after " + GroupedCount(plainBytes, settings_) + " bytes; " + Consequence;
        // The reason why nothing more can be read is added only to damage, not to a cut.
        if (!report_->WhyNoResume.empty())
            text += " The rest cannot be read: " + report_->WhyNoResume + ".";
        return text;
    }
    case TDecodeEnd::CutShort:
        return "The compressed data is cut short after " + GroupedCount(plainBytes, settings_) + " bytes; " + Consequence;
    }
    // Reached only for an end value the switch does not name.
    return {};
}

}  // namespace ozlo

namespace ozlo {

std::vector<TUnsureBytes> TArchiveInput::FailedCheckBytes() const
{
    std::vector<TUnsureBytes> bytes;
    // Only stretches whose check failed, each from its first plain byte to where reading resumed.
    for (const TDamagedStretch& stretch : report_->Stretches)
        if (stretch.CheckFailed)
            bytes.push_back(TUnsureBytes{stretch.Plain, stretch.Resumed()});
    return bytes;
}

std::string TArchiveInput::StretchText(const TDamagedStretch& Stretch) const
{
    // Three wordings: a failed check, damage after which reading did not go on, and damage that
    // reading skipped past.
    if (Stretch.CheckFailed)
        return "The compressed data is damaged at or before byte " + GroupedCount(Stretch.Compressed, settings_) +
               " of the file: the check there fails, so the " + GroupedCount(Stretch.Unknown, settings_) +
               " bytes it covers, from byte " + GroupedCount(Stretch.Plain, settings_) +
               " of the tar inside, cannot be trusted.";
    if (!Stretch.ReadingWentOn)
        return "The compressed data is damaged at byte " + GroupedCount(Stretch.Compressed, settings_) +
               " of the file: the " + GroupedCount(Stretch.Unknown, settings_) +
               " bytes made from there before the damage was found cannot be trusted.";
    std::string text = "The compressed data is damaged at byte " + GroupedCount(Stretch.Compressed, settings_) +
                       " of the file: " + GroupedCount(Stretch.Skipped, settings_) + " compressed bytes from there " +
                       "could not be read";
    // The untrusted bytes are mentioned only when the skipped data made some.
    if (Stretch.Unknown > 0)
        text += " (" + GroupedCount(Stretch.Unknown, settings_) + " bytes made from them cannot be trusted)";
    return text + ", and reading went on at byte " + GroupedCount(Stretch.Resumed(), settings_) +
           " of the tar inside; the entries after it were recovered.";
}

}  // namespace ozlo
