// lz4 frames through liblz4's frame decoder, one frame or many, skippable
// frames among them.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZ4)
#include <lz4frame.h>
#endif

namespace ozlo {

#if defined(OZLO_HAVE_LZ4)

namespace {

class TLz4Decoder : public TPlainDecoder {
public:
    explicit TLz4Decoder(TCompressedSource& source) : in_(source, kWindowSize, kKeptBehind)
    {
        if (LZ4F_isError(LZ4F_createDecompressionContext(&dctx_, LZ4F_VERSION)))
            throw EOzloError("Out of memory");
    }
    ~TLz4Decoder() override { LZ4F_freeDecompressionContext(dctx_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0 && in_.Fill() == 0 && !outputFull_) {
            Finish(lastHint_ == 0 ? TDecodeEnd::Complete : TDecodeEnd::CutShort);
            return 0;
        }
        if (lastHint_ == 0) {
            frameStart_ = in_.Taken();
            plainInFrame_ = 0;
        }
        size_t made = capacity, taken = in_.Available();
        const size_t hint = LZ4F_decompress(dctx_, out, &made, in_.Data(), &taken, nullptr);
        in_.Take(taken);
        if (LZ4F_isError(hint)) {
            ResumeAfterDamage(made);
            return made;
        }
        plainInFrame_ += static_cast<int64_t>(made);
        lastHint_ = hint;
        outputFull_ = made == capacity;
        if (hint == 0 && !outputFull_)
            MemberEnds(in_.Taken());
        return made;
    }

public:
    // A frame's content checksum comes at its end.
    int64_t Unvouched() const override { return plainInFrame_; }
    std::string WhyNoResume() const override
    {
        return "the damage lies inside an lz4 frame, and no frame follows it to go on with";
    }

private:
    static constexpr size_t kWindowSize = 256 * 1024;
    // The library takes a block (up to 4 MiB) before it checks it.
    static constexpr size_t kKeptBehind = 4 * 1024 * 1024 + 64 * 1024;

    // The frame that failed gives up its bytes; decoding goes on at the next
    // frame, looked for from just after the failed one's start.
    void ResumeAfterDamage(size_t madeNow)
    {
        const int64_t failedAt = frameStart_;
        const int64_t unknown = plainInFrame_ + static_cast<int64_t>(madeNow);
        in_.MoveTo(failedAt + 1);
        if (!SkipToUnitStart(in_, 5, IsFrameStart)) {
            // Its bytes made so far are unsure all the same.
            Resumes(TDamageNote{failedAt, in_.Taken() - failedAt, unknown, false});
            Finish(TDecodeEnd::Damaged);
            return;
        }
        LZ4F_resetDecompressionContext(dctx_);
        lastHint_ = 0;
        outputFull_ = false;
        Resumes(TDamageNote{failedAt, in_.Taken() - failedAt, unknown});
        plainInFrame_ = 0;
    }

    // An lz4 frame (its magic and format version 01), or a skippable frame.
    static bool IsFrameStart(const unsigned char* p, size_t n)
    {
        if (n < 5)
            return false;
        const uint32_t magic = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        return (magic & 0xFFFFFFF0u) == 0x184D2A50u || (magic == 0x184D2204u && (p[4] >> 6) == 1);
    }

    TInputWindow in_;
    LZ4F_dctx* dctx_ = nullptr;
    size_t lastHint_ = 0;  // 0 where a frame begins
    bool outputFull_ = false;
    int64_t frameStart_ = 0;    // the compressed offset of the current frame
    int64_t plainInFrame_ = 0;  // the plain bytes it made so far
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeLz4Decoder(TCompressedSource& Source)
{
    return std::make_unique<TLz4Decoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeLz4Decoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Lz4);
}

#endif

}  // namespace ozlo
