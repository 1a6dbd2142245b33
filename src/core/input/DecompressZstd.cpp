// zstd through libzstd: one frame or many, with skippable frames anywhere
// (pzstd starts its files with one).
#include "input/Decompress.h"

#if defined(OZLO_HAVE_ZSTD)
#define ZSTD_STATIC_LINKING_ONLY  // the frame header, to check its window
#include <zstd.h>
#endif

#include <algorithm>

namespace ozlo {

#if defined(OZLO_HAVE_ZSTD)

namespace {

class TZstdDecoder : public TPlainDecoder {
public:
    explicit TZstdDecoder(TCompressedSource& source) : in_(source, kWindowSize, kKeptBehind), ds_(ZSTD_createDStream())
    {
        if (ds_ == nullptr)
            throw EOzloError("Out of memory");
        ZSTD_DCtx_setParameter(ds_, ZSTD_d_windowLogMax, kWindowLogMax);
    }
    ~TZstdDecoder() override { ZSTD_freeDStream(ds_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0 && !outputFull_ && in_.Fill() == 0) {
            Finish(lastHint_ == 0 ? TDecodeEnd::Complete : TDecodeEnd::CutShort);
            return 0;
        }
        if (lastHint_ == 0) {
            CheckWindow();
            frameStart_ = in_.Taken();
            plainInFrame_ = 0;
        }
        // At most what the library makes in one step: on damage it keeps
        // back what the failing call made, so small calls lose the least.
        ZSTD_inBuffer input{in_.Data(), in_.Available(), 0};
        ZSTD_outBuffer output{out, std::min(capacity, ZSTD_DStreamOutSize()), 0};
        const size_t hint = ZSTD_decompressStream(ds_, &output, &input);
        in_.Take(input.pos);
        if (ZSTD_isError(hint)) {
            ResumeAfterDamage(output.pos);
            return output.pos;
        }
        plainInFrame_ += static_cast<int64_t>(output.pos);
        lastHint_ = hint;
        outputFull_ = output.pos == output.size;
        if (hint == 0 && !outputFull_)
            MemberEnds(in_.Taken());
        return output.pos;
    }

public:
    // A frame's bytes are checked only at its end (when it has a checksum).
    int64_t Unvouched() const override { return plainInFrame_; }
    std::string WhyNoResume() const override
    {
        return "the damage lies inside a zstd frame, and no frame follows it to go on with";
    }

private:
    static constexpr size_t kWindowSize = 256 * 1024;
    // The library reads ahead by at most a block (128 KiB) before it finds
    // the damage in it; the next frame may start in those bytes.
    static constexpr size_t kKeptBehind = 256 * 1024;

    // The frame that failed gives up its bytes; decoding goes on at the next
    // frame, looked for from just after the failed one's start.
    void ResumeAfterDamage(size_t madeNow)
    {
        const int64_t failedAt = frameStart_;
        const int64_t unknown = plainInFrame_ + static_cast<int64_t>(madeNow);
        in_.MoveTo(failedAt + 1);
        if (!SkipToUnitStart(in_, ZSTD_FRAMEHEADERSIZE_MAX, IsFrameStart)) {
            // Its bytes made so far are unsure all the same.
            Resumes(TDamageNote{failedAt, in_.Taken() - failedAt, unknown, false});
            Finish(TDecodeEnd::Damaged);
            return;
        }
        ZSTD_DCtx_reset(ds_, ZSTD_reset_session_only);
        lastHint_ = 0;
        outputFull_ = false;
        Resumes(TDamageNote{failedAt, in_.Taken() - failedAt, unknown});
        plainInFrame_ = 0;
    }

    // A zstd frame whose header reads, or a skippable frame.
    static bool IsFrameStart(const unsigned char* p, size_t n)
    {
        if (n < 4)
            return false;
        const uint32_t magic = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        if ((magic & 0xFFFFFFF0u) == 0x184D2A50u)
            return n >= 8;
        if (magic != 0xFD2FB528u)
            return false;
        ZSTD_frameHeader header{};
        return ZSTD_getFrameHeader(&header, p, n) == 0 && header.windowSize <= (1ull << kWindowLogMax);
    }

    // 2^27 bytes: the largest window zstd's own tool accepts by default.
    static constexpr int kWindowLogMax = 27;

    // A frame about to start: refused when its window is too large, with the
    // memory it asks for in the message.
    void CheckWindow()
    {
        ZSTD_frameHeader header{};
        in_.Fill(ZSTD_FRAMEHEADERSIZE_MAX);
        if (ZSTD_getFrameHeader(&header, in_.Data(), in_.Available()) != 0)
            return;
        if (header.frameType == ZSTD_frame && header.windowSize > (1ull << kWindowLogMax))
            ThrowNeedsMemory(header.windowSize);
    }

    TInputWindow in_;
    ZSTD_DStream* ds_;
    size_t lastHint_ = 0;  // 0 where a frame begins
    bool outputFull_ = false;
    int64_t frameStart_ = 0;    // the compressed offset of the current frame
    int64_t plainInFrame_ = 0;  // the plain bytes it made so far
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeZstdDecoder(TCompressedSource& Source)
{
    return std::make_unique<TZstdDecoder>(Source);
}

int64_t ExpectedZstdSize(const unsigned char* Head, size_t Length)
{
    const unsigned long long size = ZSTD_getFrameContentSize(Head, Length);
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
        return -1;
    return static_cast<int64_t>(size);
}

#else

std::unique_ptr<TPlainDecoder> MakeZstdDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Zstd);
}

int64_t ExpectedZstdSize(const unsigned char*, size_t)
{
    return -1;
}

#endif

}  // namespace ozlo
