// bzip2 through libbz2, one stream or many (as pbzip2 writes them).
#include "input/Decompress.h"

#if defined(OZLO_HAVE_BZIP2)
#include <bzlib.h>
#endif

namespace ozlo {

#if defined(OZLO_HAVE_BZIP2)

namespace {

class TBzip2Decoder : public TPlainDecoder {
public:
    explicit TBzip2Decoder(TCompressedSource& source) : in_(source) { Start(); }
    ~TBzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        bz_.next_in = reinterpret_cast<char*>(in_.Data());
        bz_.avail_in = static_cast<unsigned>(in_.Available());
        bz_.next_out = reinterpret_cast<char*>(out);
        bz_.avail_out = static_cast<unsigned>(capacity);
        const int ret = BZ2_bzDecompress(&bz_);
        in_.Take(in_.Available() - bz_.avail_in);
        const size_t made = capacity - bz_.avail_out;
        if (ret == BZ_STREAM_END) {
            if (in_.Fill(3) < 3 || in_.Data()[0] != 'B' || in_.Data()[1] != 'Z' || in_.Data()[2] != 'h') {
                Finish(TDecodeEnd::Complete);
            } else {
                BZ2_bzDecompressEnd(&bz_);
                Start();
            }
        } else if (ret != BZ_OK) {
            Finish(TDecodeEnd::Damaged);
        } else if (made == 0 && in_.Available() == 0 && in_.Exhausted()) {
            Finish(TDecodeEnd::CutShort);
        }
        return made;
    }

private:
    void Start()
    {
        bz_ = bz_stream{};
        if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK)
            throw EOzloError("Out of memory");
    }

    TInputWindow in_;
    bz_stream bz_{};
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource& Source)
{
    return std::make_unique<TBzip2Decoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Bzip2);
}

#endif

}  // namespace ozlo
