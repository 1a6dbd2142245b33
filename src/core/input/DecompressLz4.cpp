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
    explicit TLz4Decoder(TCompressedSource& source) : in_(source)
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
        size_t made = capacity, taken = in_.Available();
        const size_t hint = LZ4F_decompress(dctx_, out, &made, in_.Data(), &taken, nullptr);
        in_.Take(taken);
        if (LZ4F_isError(hint)) {
            Finish(TDecodeEnd::Damaged);
            return made;
        }
        lastHint_ = hint;
        outputFull_ = made == capacity;
        if (hint == 0 && !outputFull_)
            MemberEnds(in_.Taken());
        return made;
    }

private:
    TInputWindow in_;
    LZ4F_dctx* dctx_ = nullptr;
    size_t lastHint_ = 0;  // 0 where a frame begins
    bool outputFull_ = false;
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
