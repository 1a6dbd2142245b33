// A compressed archive read in place: a stream over the plain bytes that
// decodes them on demand. Reading forward decodes; passing over data decodes
// and drops it; the last bytes made (16 MiB) stay at hand for the short
// moves back of the walk (a header read twice, the scan after a corrupt
// header). A move back further starts the decoding again at the nearest
// checkpoint before it, noted on the way, or at the start. A checkpoint is
// the start of a gzip or lzip member or of a zstd or lz4 frame (at most one
// per half history), or a point inside a member where the decoder saved its
// state (gzip: about 54 KiB each, one per history, so 16 MiB of plain bytes
// cost at most that much).
#pragma once

#include "input/Decompress.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    // History is how many plain bytes stay at hand for moves back.
    TDecodedStream(TDecodingStart Start, std::shared_ptr<TDecodeReport> Report,
                   std::shared_ptr<const TCompressedCount> Count, TFileIdentity Identity,
                   int64_t History = kDefaultHistory);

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
    // Starts decoding again at the last checkpoint at or before Target.
    void Restart(int64_t Target);
    // Restart for a move back out of the history, or for a jump forward
    // over a checkpoint not yet reached.
    void JumpTo(int64_t Target);
    // Decodes the next step into the history; false at the end.
    bool DecodeMore();
    // Keeps the damage the last step passed over (once, however often the
    // decoding goes over it again).
    void TakeDamage(TPlainDecoder& Decoder);
    // Notes a checkpoint where the step just made ended, if it is far
    // enough from the last one and the decoder can start again there.
    void NoteCheckpoint(TPlainDecoder& Decoder);
    // The last Count plain bytes made, from the ring.
    void CopyRecent(unsigned char* Out, int64_t Count);
    unsigned char* Ring() { return buffer_.data() + kLookBehind; }

    // Decoders that look back into their output (deflate, 32 KiB) find the
    // bytes before the ring's first one here when the ring wraps.
    static constexpr int64_t kLookBehind = 32 * 1024;

    TDecodingStart start_;
    TDecoding decoding_;
    std::shared_ptr<TDecodeReport> report_;
    std::shared_ptr<const TCompressedCount> count_;
    TFileIdentity identity_;
    const int64_t history_;  // the ring's size
    const int64_t step_;     // the most one step decodes
    std::vector<unsigned char> buffer_;
    int64_t pos_ = 0;
    int64_t made_ = 0;       // plain bytes decoded so far
    int64_t kept_ = 0;       // the first plain byte still in the ring
    int64_t startedAt_ = 0;  // the compressed offset the decoder started at
    int64_t vouched_ = 0;    // the plain bytes no later check can fail
    std::vector<TCheckpoint> checkpoints_{TCheckpoint{}};
    std::vector<unsigned char> recent_;  // the window a decoder's state needs
};

}  // namespace ozlo
