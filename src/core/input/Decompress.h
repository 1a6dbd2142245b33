// The compressed formats an archive may come in, told apart by their first
// bytes, and one decoder for each over the libraries that the build has.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ozlo {

enum class TCompression { None, Gzip, Xz, Zstd, Bzip2, Lzip, Lz4, Lzma };

// How many first bytes CompressionOf and ExpectedPlainSize look at: a tar
// header block.
inline constexpr size_t kHeadBytes = 512;

// The format whose magic bytes start Head; None for a valid tar header
// (whatever its first bytes) and for anything else.
TCompression CompressionOf(const unsigned char* Head, size_t Length);
// "gzip", "xz", "zstd", "bzip2", "lzip", "lz4", "lzma".
const char* CompressionName(TCompression Format);

// Where a decoder gets the compressed bytes, in order.
class TCompressedSource {
public:
    virtual ~TCompressedSource() = default;
    // Up to count bytes; 0 at the end.
    virtual size_t Read(unsigned char* buffer, size_t count) = 0;
    // Another source over the same bytes, from Offset on (counted from this
    // one's start), that another thread may read while this one is read;
    // null when the bytes cannot be read twice (a pipe).
    virtual std::unique_ptr<TCompressedSource> OpenAt(int64_t /*Offset*/) { return nullptr; }
};

// Where a decoder puts the bytes it made; raises when they cannot be kept.
class TPlainSink {
public:
    virtual ~TPlainSink() = default;
    virtual void Write(const unsigned char* data, size_t count) = 0;
};

enum class TDecodeEnd { Complete, Damaged, CutShort };

// Damaged data that a decoder passed over, decoding again after it. Offsets
// count compressed bytes from where the decoder started.
struct TDamageNote {
    int64_t Compressed = 0;  // where the unit that failed (block, frame) starts
    int64_t Skipped = 0;     // compressed bytes from there to where decoding resumed
    // The last Unknown plain bytes made before the note cannot be trusted:
    // they came from the failed unit.
    int64_t Unknown = 0;
    bool Resumed = true;  // false: the decoder ended at the damage
    // The Unknown bytes decoded without error, but the check that covers
    // them failed or could not be made; nothing was lost after them.
    bool CheckFailed = false;
};

// What a decoder needs to go on from a point inside its data: the state of
// the library there, with the compressed offset its next byte comes from.
struct TResumeState {
    virtual ~TResumeState() = default;
    int64_t Compressed = 0;  // counted from where the decoder started
};

// A decoder that gives its plain bytes on demand, in order, from the start
// of the compressed data. Errors of the build or of memory raise EOzloError;
// damaged or cut short data is no error: the bytes made before it come out,
// then the decoder ends and End() says how.
class TPlainDecoder {
public:
    virtual ~TPlainDecoder() = default;
    // Makes up to Capacity plain bytes at Out; returns how many. 0 only
    // once the data has ended.
    // A call stops after a member or frame that another follows: it may
    // then return 0 without having ended.
    // A call also stops right after damage it passed over (see TakeDamage).
    size_t Decode(unsigned char* Out, size_t Capacity)
    {
        size_t made = 0;
        while (made == 0 && !ended_ && nextMember_ < 0 && !damage_)
            made = DecodeSome(Out, Capacity);
        return made;
    }
    bool Ended() const { return ended_; }
    TDecodeEnd End() const { return end_; }
    // Where the member or frame starts that follows the bytes made so far,
    // counted in compressed bytes from where the decoder started; -1 when
    // the last call did not end one. A decoder started there goes on with
    // the same bytes. Cleared by the call.
    int64_t TakeNextMember()
    {
        const int64_t at = nextMember_;
        nextMember_ = -1;
        return at;
    }

    // The damage the last call passed over, if any; cleared by the call.
    bool TakeDamage(TDamageNote& Note)
    {
        if (!damage_)
            return false;
        Note = note_;
        damage_ = false;
        return true;
    }
    // The plain bytes made since the last point the decoder vouches for:
    // those of a frame whose check comes at its end.
    virtual int64_t Unvouched() const { return 0; }
    // Why nothing after the damage where the decoder ended can be read; ""
    // when the decoder did not end at damage or has no reason to give.
    virtual std::string WhyNoResume() const { return {}; }
    // How many of the last plain bytes SaveState needs to see: the window
    // that the data refers back into. 0 for a decoder that cannot resume
    // inside its data.
    virtual size_t ResumeWindow() const { return 0; }
    // The state after the bytes made so far, Recent being the last of them
    // (ResumeWindow() bytes, fewer near the start); null where the decoder
    // cannot resume here.
    virtual std::shared_ptr<const TResumeState> SaveState(const unsigned char* /*Recent*/, size_t /*Length*/)
    {
        return nullptr;
    }
    // Goes on from State, which this kind of decoder saved; called before
    // the first Decode of a decoder made at State's compressed offset.
    virtual void Resume(const TResumeState& /*State*/) {}

protected:
    // One step of the library: may make nothing without having ended.
    virtual size_t DecodeSome(unsigned char* Out, size_t Capacity) = 0;
    // Marks the end; the step that found it still hands over what it made.
    void Finish(TDecodeEnd How)
    {
        ended_ = true;
        end_ = How;
    }
    // A member or frame ends with the bytes this step made; the next one
    // starts At compressed bytes from where the decoder started.
    void MemberEnds(int64_t At) { nextMember_ = At; }
    // Damage passed over; the step that found it ends with the bytes before it.
    void Resumes(const TDamageNote& Note)
    {
        note_ = Note;
        damage_ = true;
    }

private:
    TDamageNote note_;
    bool damage_ = false;
    int64_t nextMember_ = -1;
    bool ended_ = false;
    TDecodeEnd end_ = TDecodeEnd::Complete;
};

// The decoder for Format over Source. Raises EOzloError naming the format
// when the build has no library for it.
std::unique_ptr<TPlainDecoder> MakeDecoder(TCompression Format, TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeGzipDecoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeXzDecoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeLzmaDecoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeZstdDecoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeLzipDecoder(TCompressedSource& Source);
std::unique_ptr<TPlainDecoder> MakeLz4Decoder(TCompressedSource& Source);
// Source unchanged: a plain tar that comes from a pipe.
std::unique_ptr<TPlainDecoder> MakeCopyDecoder(TCompressedSource& Source);

// Decodes to the end into Sink; returns how the data ended.
TDecodeEnd DecodeAll(TPlainDecoder& Decoder, TPlainSink& Sink);

// Decoders refuse data whose window or dictionary needs more memory than
// this, as zstd's own tool does by default.
inline constexpr uint64_t kDecoderMemoryLimit = 128ull << 20;
// "This archive needs 2.00 GB of memory to decode, more than the 128.00 MB
// this program allows."
[[noreturn]] void ThrowNeedsMemory(uint64_t Needed);

// The size of the decompressed data where the format records it (the xz
// index, the zstd frame header, the gzip trailer as a hint); -1 otherwise.
// File, when given, is the whole compressed file, positioned anywhere.
int64_t ExpectedPlainSize(TCompression Format, const unsigned char* Head, size_t Length, TStream* File);
int64_t ExpectedXzSize(TStream& File);

// A point where decoding may start again that the file tells before any
// decoding: Plain bytes in, with the state to start at.
struct TKnownResume {
    int64_t Plain = 0;
    std::shared_ptr<const TResumeState> State;
};
// The starts of the blocks after the first that the index of an xz File
// lists (xz -T writes many); none when the index cannot be read.
std::vector<TKnownResume> XzBlockStarts(TStream& File);
// The blocks an xz file's index lists; null when the index cannot be read.
struct TXzIndex;
std::shared_ptr<const TXzIndex> ReadXzBlocks(TStream& File);
std::vector<TKnownResume> XzBlockStarts(const std::shared_ptr<const TXzIndex>& Index);
// An xz decoder for a file read from its start, which goes on past damage:
// at the next block that Index lists, or where Index is null (it did not
// read), at the next block or stream header found after the damage.
std::unique_ptr<TPlainDecoder> MakeXzFileDecoder(TCompressedSource& Source, std::shared_ptr<const TXzIndex> Index);
int64_t ExpectedZstdSize(const unsigned char* Head, size_t Length);

// "xz-compressed archives are not supported by this build"
[[noreturn]] void ThrowUnsupported(TCompression Format);

// A read-ahead window over a source, for the decoders: it keeps the bytes
// not yet taken and can show the next few before a decoder takes them.
// It also keeps up to KeepBehind bytes already taken, to go back to after
// damage that a library noticed only after reading past it.
class TInputWindow {
public:
    explicit TInputWindow(TCompressedSource& Source, size_t Capacity = 256 * 1024, size_t KeepBehind = 0);
    // Makes at least Want bytes available unless the source ends first;
    // returns how many are.
    size_t Fill(size_t Want = 1);
    unsigned char* Data() { return buffer_.data() + start_; }
    size_t Available() const { return end_ - start_; }
    void Take(size_t count)
    {
        start_ += count;
        taken_ += count;
    }
    // Goes back or forward to where Taken() is At: back as far as the bytes
    // kept behind allow, forward as far as the data goes.
    void MoveTo(int64_t At)
    {
        if (At < taken_) {
            const size_t back = std::min(static_cast<size_t>(taken_ - At), start_);
            start_ -= back;
            taken_ -= static_cast<int64_t>(back);
        }
        while (At > taken_ && Fill() > 0)
            Take(std::min(Available(), static_cast<size_t>(At - taken_)));
    }
    // The bytes taken since the window was made.
    int64_t Taken() const { return taken_; }
    // True when the source has ended and every byte was taken.
    bool Exhausted() const { return ended_ && start_ == end_; }

private:
    TCompressedSource& source_;
    std::vector<unsigned char> buffer_;
    size_t keepBehind_;
    size_t start_ = 0, end_ = 0;
    int64_t taken_ = 0;
    bool ended_ = false;
};

inline constexpr size_t kPlainChunk = 1024 * 1024;

// Takes bytes from Window until IsStart says a unit (frame, member) starts
// at its first bytes, which it sees Look of (fewer at the end); true when
// one was found, false when the data ended first.
bool SkipToUnitStart(TInputWindow& Window, size_t Look,
                     const std::function<bool(const unsigned char*, size_t)>& IsStart);

}  // namespace ozlo
