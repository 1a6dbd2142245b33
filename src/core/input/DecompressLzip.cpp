// lzip through lzlib, one member or many.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZLIB)
#include <stdint.h>  // lzlib.h needs it first
#include <lzlib.h>
#endif

#include <algorithm>
#include <cstdint>

namespace ozlo {

#if defined(OZLO_HAVE_LZLIB)

namespace {

class TLzipDecoder : public TPlainDecoder {
public:
    explicit TLzipDecoder(TCompressedSource& source) : in_(source), lz_(LZ_decompress_open())
    {
        if (lz_ == nullptr || LZ_decompress_errno(lz_) != LZ_ok) {
            LZ_decompress_close(lz_);
            throw EOzloError("Out of memory");
        }
        CheckDictionary();
    }
    ~TLzipDecoder() override { LZ_decompress_close(lz_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        Feed();
        const int made = LZ_decompress_read(lz_, out, static_cast<int>(std::min<size_t>(capacity, 1 << 30)));
        if (made < 0) {
            // Bytes after the last member that are no member (zeros that pad
            // a tape block, say) are ignored, as lzip does.
            const LZ_Errno error = LZ_decompress_errno(lz_);
            const bool trailing = error == LZ_header_error && LZ_decompress_total_out_size(lz_) > 0;
            Finish(trailing ? TDecodeEnd::Complete
                            : error == LZ_unexpected_eof ? TDecodeEnd::CutShort : TDecodeEnd::Damaged);
            return 0;
        }
        if (LZ_decompress_finished(lz_) == 1)
            Finish(TDecodeEnd::Complete);
        else if (LZ_decompress_member_finished(lz_) == 1)
            NoteMemberEnd();
        else if (made == 0 && finishing_ && LZ_decompress_member_finished(lz_) != 1 && stalled_++ > 2)
            Finish(LZ_decompress_total_out_size(lz_) > 0 ? TDecodeEnd::CutShort : TDecodeEnd::Damaged);
        return static_cast<size_t>(made);
    }

private:
    // Hands the library what it takes of the compressed bytes; tells it
    // when they have ended.
    void Feed()
    {
        if (finishing_)
            return;
        const int room = LZ_decompress_write_size(lz_);
        if (room <= 0)
            return;
        if (in_.Fill() == 0) {
            LZ_decompress_finish(lz_);
            finishing_ = true;
            return;
        }
        const int taken = LZ_decompress_write(lz_, in_.Data(), static_cast<int>(std::min<size_t>(in_.Available(), room)));
        if (taken > 0)
            in_.Take(static_cast<size_t>(taken));
    }
    // A member ended with the bytes just read: the next one, if any,
    // starts where the library has taken the compressed bytes to.
    void NoteMemberEnd()
    {
        const auto end = static_cast<int64_t>(LZ_decompress_total_in_size(lz_));
        if (end == lastMemberEnd_)
            return;
        lastMemberEnd_ = end;
        MemberEnds(end);
    }
    // The first member's header names its dictionary size.
    void CheckDictionary()
    {
        if (in_.Fill(6) < 6)
            return;
        const unsigned code = in_.Data()[5];
        const uint64_t base = uint64_t{1} << (code & 0x1F);
        const uint64_t size = base - base / 16 * (code >> 5);
        if (size > kDecoderMemoryLimit)
            ThrowNeedsMemory(size);
    }

    TInputWindow in_;
    LZ_Decoder* lz_;
    bool finishing_ = false;
    int stalled_ = 0;
    int64_t lastMemberEnd_ = 0;
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeLzipDecoder(TCompressedSource& Source)
{
    return std::make_unique<TLzipDecoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeLzipDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Lzip);
}

#endif

}  // namespace ozlo
