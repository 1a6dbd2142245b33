// lzip through lzlib, one member or many.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZLIB)
#include <stdint.h>  // lzlib.h needs it first
#include <lzlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>

namespace ozlo {

#if defined(OZLO_HAVE_LZLIB)

namespace {

// lzlib may have taken this far past a member's damage before noticing it.
constexpr size_t kKeptBehind = 1024 * 1024;

// The dictionary size that a member header's byte codes: 4 KiB to 512 MiB.
bool IsDictionaryCode(unsigned code)
{
    const unsigned log = code & 0x1F;
    return log >= 12 && log <= 29 && !(log == 12 && (code >> 5) != 0);
}

// "LZIP", version 1 and a dictionary size that lzip writes.
bool IsMemberStart(const unsigned char* p, size_t n)
{
    return n >= 6 && p[0] == 'L' && p[1] == 'Z' && p[2] == 'I' && p[3] == 'P' && p[4] == 1 && IsDictionaryCode(p[5]);
}

// A member whose data does not decode, or whose trailer (CRC32 and sizes)
// does not match its bytes, gives them up as unknown; the decoding goes on
// at the next member header after it.
class TLzipDecoder : public TPlainDecoder {
public:
    explicit TLzipDecoder(TCompressedSource& source)
        : in_(source, 256 * 1024, kKeptBehind), lz_(LZ_decompress_open())
    {
        if (lz_ == nullptr || LZ_decompress_errno(lz_) != LZ_ok) {
            LZ_decompress_close(lz_);
            throw EOzloError("Out of memory");
        }
        CheckDictionary();
    }
    ~TLzipDecoder() override { LZ_decompress_close(lz_); }

    // A member's bytes are checked only at its end.
    int64_t Unvouched() const override { return plainInMember_; }
    std::string WhyNoResume() const override { return why_; }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        Feed();
        const int made = LZ_decompress_read(lz_, out, static_cast<int>(std::min<size_t>(capacity, 1 << 30)));
        if (made < 0) {
            Failed();
            return 0;
        }
        plainInMember_ += made;
        if (LZ_decompress_finished(lz_) == 1)
            Finish(TDecodeEnd::Complete);
        else if (LZ_decompress_member_finished(lz_) == 1)
            NoteMemberEnd();
        else if (made == 0 && finishing_ && LZ_decompress_member_finished(lz_) != 1 && stalled_++ > 2)
            Finish(LZ_decompress_total_out_size(lz_) > 0 || anyMember_ ? TDecodeEnd::CutShort : TDecodeEnd::Damaged);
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
        const int64_t end = inBase_ + static_cast<int64_t>(LZ_decompress_total_in_size(lz_));
        if (end == memberStart_)
            return;
        memberStart_ = end;
        plainInMember_ = 0;
        anyMember_ = true;
        MemberEnds(end);
    }
    // The library met bytes it cannot decode: a damaged member, or where a
    // member header was due, a damaged header or bytes after the last
    // member (ignored, as lzip does, unless a member follows them).
    void Failed()
    {
        const LZ_Errno error = LZ_decompress_errno(lz_);
        const bool firstHeader = error == LZ_header_error && !anyMember_ && LZ_decompress_total_out_size(lz_) == 0;
        if (error == LZ_unexpected_eof || firstHeader) {
            Finish(error == LZ_unexpected_eof ? TDecodeEnd::CutShort : TDecodeEnd::Damaged);
            return;
        }
        const bool trailing = error == LZ_header_error;
        const int64_t failedAt = memberStart_;
        in_.MoveTo(failedAt + 1);
        const bool found = SkipToUnitStart(in_, 6, IsMemberStart);
        if (trailing && !found) {
            Finish(TDecodeEnd::Complete);
            return;
        }
        Resumes(TDamageNote{failedAt, in_.Taken() - failedAt, plainInMember_, found});
        if (!found) {
            why_ = "the damage lies inside an lzip member, and no member follows it to go on with";
            Finish(TDecodeEnd::Damaged);
            return;
        }
        LZ_decompress_reset(lz_);
        inBase_ = memberStart_ = in_.Taken();
        plainInMember_ = 0;
        finishing_ = false;
        stalled_ = 0;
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
    int64_t inBase_ = 0;        // where the library last started, in compressed bytes
    int64_t memberStart_ = 0;   // where the current member starts
    int64_t plainInMember_ = 0;  // the plain bytes it made so far
    bool anyMember_ = false;     // a member ended whole
    std::string why_;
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
