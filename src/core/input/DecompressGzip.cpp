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

}  // namespace

#if defined(OZLO_HAVE_ISAL)

TDecodeEnd DecodeGzip(TCompressedSource& Source, TPlainSink& Sink)
{
    TInputWindow in(Source);
    std::vector<unsigned char> out(kPlainChunk);
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    for (;;) {
        if (in.Available() == 0)
            in.Fill();
        state->next_in = in.Data();
        state->avail_in = static_cast<uint32_t>(in.Available());
        state->next_out = out.data();
        state->avail_out = static_cast<uint32_t>(out.size());
        const int ret = isal_inflate(state.get());
        in.Take(in.Available() - state->avail_in);
        const size_t made = out.size() - state->avail_out;
        if (made > 0)
            Sink.Write(out.data(), made);
        if (ret < 0)
            return TDecodeEnd::Damaged;
        if (state->block_state == ISAL_BLOCK_FINISH) {
            // Anything else after the last member (zeros that pad a tape
            // block, say) is ignored, as gzip does.
            if (!AnotherMemberFollows(in))
                return TDecodeEnd::Complete;
            isal_inflate_reset(state.get());
            state->crc_flag = ISAL_GZIP;
        } else if (made == 0 && in.Available() == 0 && in.Exhausted()) {
            return TDecodeEnd::CutShort;
        }
    }
}

#elif defined(OZLO_HAVE_ZLIB)

TDecodeEnd DecodeGzip(TCompressedSource& Source, TPlainSink& Sink)
{
    TInputWindow in(Source);
    std::vector<unsigned char> out(kPlainChunk);
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw EOzloError("Out of memory");
    struct TEnd {
        z_stream& zs;
        ~TEnd() { inflateEnd(&zs); }
    } end{zs};
    for (;;) {
        if (in.Available() == 0)
            in.Fill();
        zs.next_in = in.Data();
        zs.avail_in = static_cast<uInt>(in.Available());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const int ret = inflate(&zs, Z_NO_FLUSH);
        in.Take(in.Available() - zs.avail_in);
        const size_t made = out.size() - zs.avail_out;
        if (made > 0)
            Sink.Write(out.data(), made);
        if (ret == Z_STREAM_END) {
            if (!AnotherMemberFollows(in))
                return TDecodeEnd::Complete;
            inflateReset(&zs);
        } else if (ret == Z_BUF_ERROR || ret == Z_OK) {
            if (made == 0 && in.Available() == 0 && in.Exhausted())
                return TDecodeEnd::CutShort;
        } else {
            return TDecodeEnd::Damaged;
        }
    }
}

#else

TDecodeEnd DecodeGzip(TCompressedSource&, TPlainSink&)
{
    ThrowUnsupported(TCompression::Gzip);
}

#endif

}  // namespace ozlo
