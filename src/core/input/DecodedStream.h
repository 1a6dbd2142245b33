// A compressed archive read in place: a stream over the plain bytes that
// decodes them on demand. A worker thread decodes ahead of the reader, a few
// MiB at most, into a ring that also keeps the last bytes read (16 MiB) at
// hand for the short moves back of the walk (a header read twice, the scan
// after a corrupt header). Passing over data decodes and drops it. A move
// back further stops the worker and starts the decoding again at the nearest
// checkpoint before it, noted on the way, or at the start. A checkpoint is
// the start of a gzip or lzip member or of a zstd or lz4 frame (at most one
// per half history), or a point inside a member where the decoder saved its
// state (gzip: about 54 KiB each, one per history, so 16 MiB of plain bytes
// cost at most that much).
#pragma once

#include "input/Decompress.h"
#include "platform/Platform.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ozlo {

// Damaged compressed data that the decoding passed over: from compressed
// byte Compressed on, Skipped bytes could not be used; the plain bytes
// [Plain, Plain + Unknown) came from them and cannot be trusted, and reading
// went on at plain position Plain + Unknown with the bytes after the damage.
struct TDamagedStretch {
    int64_t Compressed = 0, Skipped = 0;
    int64_t Plain = 0, Unknown = 0;
    bool ReadingWentOn = true;  // false: the decoding ended there
    bool CheckFailed = false;   // the bytes decoded, but their check failed
    int64_t Resumed() const { return Plain + Unknown; }
};

// How the decoding ended, as far as it has come: what the archive input
// reports once the walk is over.
struct TDecodeReport {
    bool Ended = false;  // the decoder met the end of its data
    TDecodeEnd End = TDecodeEnd::Complete;
    int64_t PlainBytes = 0;  // made before the end, the damage or the cut
    std::string WhyNoResume;  // for an end at damage, when the decoder can say
    // A decoder started at a checkpoint after that end made bytes past it.
    bool WentOnAfter = false;
    std::vector<TDamagedStretch> Stretches;  // in the order of the data
};

// The compressed bytes read so far of Total (-1 when not known), for an
// estimate of the plain size while it is not known.
struct TCompressedCount {
    int64_t Read = 0;
    int64_t Total = -1;
};

// A decoder with the source it reads, from the start of the compressed data.
struct TDecoding {
    std::unique_ptr<TCompressedSource> Source;
    std::unique_ptr<TPlainDecoder> Decoder;  // last: goes before its source
};

class TDecodedStream : public TStream {
public:
    // Start makes a decoding from a compressed offset (0, or where a member
    // or frame starts); it is called once here and again for each move back
    // beyond the history (raising EReadError where the data cannot be read
    // again, as from a pipe).
    // Count, when given, is kept up to date by the sources Start makes.
    using TDecodingStart = std::function<TDecoding(int64_t CompressedOffset)>;
    // History is how many plain bytes before the reading position stay at
    // hand for moves back.
    TDecodedStream(TDecodingStart Start, std::shared_ptr<TDecodeReport> Report,
                   std::shared_ptr<const TCompressedCount> Count, TFileIdentity Identity,
                   int64_t History = kDefaultHistory);
    ~TDecodedStream() override;
    TDecodedStream(const TDecodedStream&) = delete;
    TDecodedStream& operator=(const TDecodedStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Decodes to the end: only for the last steps of a walk.
    int64_t Size() override;
    bool Holds(int64_t End) override;
    bool MayHold(int64_t End) override;
    int64_t SizeForProgress() override;
    TFileIdentity Identity() override { return identity_; }
    bool CanHoldDamage() override { return true; }
    bool FirstUnsure(int64_t Begin, int64_t End, TUnsureBytes& Found) override;
    int64_t Vouched() override { return vouched_; }

    static constexpr int64_t kDefaultHistory = 16 << 20;

    // Where decoding may start again: plain offset and compressed offset,
    // and inside a member or frame the decoder's state there.
    struct TCheckpoint {
        int64_t Plain = 0, Compressed = 0;
        std::shared_ptr<const TResumeState> State;
    };
    const std::vector<TCheckpoint>& Checkpoints() const { return checkpoints_; }
    // Adds the checkpoints that the file tells before decoding (the blocks
    // of an xz index), in order, past the start.
    void AddCheckpoints(const std::vector<TKnownResume>& Known);

private:
    // What one call of the decoder made, handed from the worker to the
    // reader, which takes the steps in order: the damage, the checkpoint and
    // the end a step found count only once the reading has come to its bytes.
    struct TStep {
        int64_t End = 0;  // plain bytes made with this step
        int64_t Vouched = 0;
        int64_t CompressedRead = 0;
        bool Damaged = false;
        TDamageNote Damage;
        bool HasCheckpoint = false;
        TCheckpoint Checkpoint;
        bool Ended = false;
        TDecodeEnd How = TDecodeEnd::Complete;
        std::string WhyNoResume;
        std::exception_ptr Failure;  // the decoder raised it; nothing was made
    };

    // Starts decoding again at the last checkpoint at or before Target.
    void Restart(int64_t Target);
    const TCheckpoint& CheckpointBefore(int64_t Target) const;
    void StartWorker();
    void StopWorker();
    // Takes the worker's next step; false at the end.
    bool DecodeMore();
    void TakeStep(TStep& Step);
    // Keeps the damage a step passed over (once, however often the
    // decoding goes over it again).
    void TakeDamage(const TStep& Step);
    // The reader will read from From on: true when those bytes are still in
    // the ring (or still to come), which the worker then leaves alone.
    bool KeepFrom(int64_t From);
    // The reader will read nothing before Floor until it says otherwise and
    // wants the bytes up to Want.
    void Demand(int64_t Floor, int64_t Want);

    // The worker's side.
    void DecodeAhead();
    // How far the worker may decode; with the mutex held.
    int64_t AheadLimit() const;
    TStep DecodeStep(int64_t At, int64_t Room);
    // Queues Step for the reader; Last: the worker ends with it.
    void Hand(TStep Step, bool Last);
    // Notes a checkpoint where the step just made ended, if it is far
    // enough from the last one and the decoder can start again there.
    void NoteCheckpoint(TPlainDecoder& Decoder, TStep& Step);
    // The last Count plain bytes made, from the ring.
    void CopyRecent(unsigned char* Out, int64_t Count);
    unsigned char* Ring() { return buffer_.get() + kLookBehind; }

    // Decoders that look back into their output (deflate, 32 KiB) find the
    // bytes before the ring's first one here when the ring wraps.
    static constexpr int64_t kLookBehind = 32 * 1024;
    static constexpr int64_t kUnbounded = INT64_MAX / 4;

    TDecodingStart start_;
    TDecoding decoding_;  // the worker's while it runs
    std::shared_ptr<TDecodeReport> report_;
    std::shared_ptr<const TCompressedCount> count_;
    TFileIdentity identity_;
    const int64_t history_;  // kept behind the reading position
    const int64_t step_;     // the most one step decodes
    const int64_t ahead_;    // decoded ahead of the reading position
    const int64_t ring_;     // the ring's size: history and read-ahead
    // Left uninitialised: its pages are touched first by the decoding.
    std::unique_ptr<unsigned char[]> buffer_;
    int64_t startedAt_ = 0;  // the compressed offset the decoder started at
    std::vector<TCheckpoint> checkpoints_{TCheckpoint{}};

    // The reader's side.
    int64_t pos_ = 0;
    int64_t made_ = 0;  // plain bytes of the steps taken
    int64_t vouched_ = 0;  // the plain bytes no later check can fail
    int64_t compressedRead_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable stepReady_, roomFree_;
    std::deque<TStep> steps_;
    int64_t kept_ = 0;   // the first plain byte still in the ring
    int64_t floor_ = 0;  // the reader reads nothing before it
    int64_t want_ = 0;   // the reader waits for the bytes up to it
    bool stop_ = false;
    bool finished_ = false;  // the worker handed its last step

    // The worker's own.
    int64_t decoded_ = 0;  // plain bytes decoded so far
    int64_t lastCheckpoint_ = 0;
    std::vector<unsigned char> recent_;  // the window a decoder's state needs
    std::thread worker_;
};

}  // namespace ozlo
