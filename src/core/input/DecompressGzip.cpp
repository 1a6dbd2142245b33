// gzip, one member or many (as pigz and concatenated files have them):
// through ISA-L's inflate where the build has it, zlib otherwise.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#elif defined(OZLO_HAVE_ZLIB)
#include <zlib.h>
#endif

#include <memory>

namespace ozlo {

namespace {

[[maybe_unused]] bool AnotherMemberFollows(TInputWindow& in)
{
    return in.Fill(2) >= 2 && in.Data()[0] == 0x1F && in.Data()[1] == 0x8B;
}

#if defined(OZLO_HAVE_ISAL)

class TGzipDecoder : public TPlainDecoder {
public:
    explicit TGzipDecoder(TCompressedSource& source) : in_(source), state_(std::make_unique<inflate_state>())
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        state_->next_in = in_.Data();
        state_->avail_in = static_cast<uint32_t>(in_.Available());
        state_->next_out = out;
        state_->avail_out = static_cast<uint32_t>(capacity);
        const int ret = isal_inflate(state_.get());
        in_.Take(in_.Available() - state_->avail_in);
        const size_t made = capacity - state_->avail_out;
        if (ret < 0) {
            Finish(TDecodeEnd::Damaged);
        } else if (state_->block_state == ISAL_BLOCK_FINISH) {
            // Anything else after the last member (zeros that pad a tape
            // block, say) is ignored, as gzip does.
            if (!AnotherMemberFollows(in_)) {
                Finish(TDecodeEnd::Complete);
            } else {
                isal_inflate_reset(state_.get());
                state_->crc_flag = ISAL_GZIP;
                MemberEnds(in_.Taken());
            }
        } else if (made == 0 && in_.Available() == 0 && in_.Exhausted()) {
            Finish(TDecodeEnd::CutShort);
        }
        return made;
    }

private:
    TInputWindow in_;
    std::unique_ptr<inflate_state> state_;
};

#elif defined(OZLO_HAVE_ZLIB)

class TGzipDecoder : public TPlainDecoder {
public:
    explicit TGzipDecoder(TCompressedSource& source) : in_(source)
    {
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
            throw EOzloError("Out of memory");
    }
    ~TGzipDecoder() override { inflateEnd(&zs_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        zs_.next_in = in_.Data();
        zs_.avail_in = static_cast<uInt>(in_.Available());
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(capacity);
        const int ret = inflate(&zs_, Z_NO_FLUSH);
        in_.Take(in_.Available() - zs_.avail_in);
        const size_t made = capacity - zs_.avail_out;
        if (ret == Z_STREAM_END) {
            if (!AnotherMemberFollows(in_)) {
                Finish(TDecodeEnd::Complete);
            } else {
                inflateReset(&zs_);
                MemberEnds(in_.Taken());
            }
        } else if (ret == Z_BUF_ERROR || ret == Z_OK) {
            if (made == 0 && in_.Available() == 0 && in_.Exhausted())
                Finish(TDecodeEnd::CutShort);
        } else {
            Finish(TDecodeEnd::Damaged);
        }
        return made;
    }

private:
    TInputWindow in_;
    z_stream zs_{};
};

#endif

}  // namespace

std::unique_ptr<TPlainDecoder> MakeGzipDecoder([[maybe_unused]] TCompressedSource& Source)
{
#if defined(OZLO_HAVE_ISAL) || defined(OZLO_HAVE_ZLIB)
    return std::make_unique<TGzipDecoder>(Source);
#else
    ThrowUnsupported(TCompression::Gzip);
#endif
}

}  // namespace ozlo
