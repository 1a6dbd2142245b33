// bzip2 through libbz2, one stream or many (as pbzip2 writes them).
#include "input/Decompress.h"

#if defined(OZLO_HAVE_BZIP2)
#include <bzlib.h>
#endif

namespace ozlo {

#if defined(OZLO_HAVE_BZIP2)

namespace {

struct TBzStream {
    bz_stream bz{};
    TBzStream()
    {
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
            throw EOzloError("Out of memory");
    }
    ~TBzStream() { BZ2_bzDecompressEnd(&bz); }
    void Restart()
    {
        BZ2_bzDecompressEnd(&bz);
        bz = bz_stream{};
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
            throw EOzloError("Out of memory");
    }
};

}  // namespace

TDecodeEnd DecodeBzip2(TCompressedSource& Source, TPlainSink& Sink)
{
    TBzStream stream;
    bz_stream& bz = stream.bz;
    TInputWindow in(Source);
    std::vector<unsigned char> out(kPlainChunk);
    for (;;) {
        if (in.Available() == 0)
            in.Fill();
        bz.next_in = reinterpret_cast<char*>(in.Data());
        bz.avail_in = static_cast<unsigned>(in.Available());
        bz.next_out = reinterpret_cast<char*>(out.data());
        bz.avail_out = static_cast<unsigned>(out.size());
        const int ret = BZ2_bzDecompress(&bz);
        in.Take(in.Available() - bz.avail_in);
        const size_t made = out.size() - bz.avail_out;
        if (made > 0)
            Sink.Write(out.data(), made);
        if (ret == BZ_STREAM_END) {
            if (in.Fill(3) < 3 || in.Data()[0] != 'B' || in.Data()[1] != 'Z' || in.Data()[2] != 'h')
                return TDecodeEnd::Complete;
            stream.Restart();
        } else if (ret != BZ_OK) {
            return TDecodeEnd::Damaged;
        } else if (made == 0 && in.Available() == 0 && in.Exhausted()) {
            return TDecodeEnd::CutShort;
        }
    }
}

#else

TDecodeEnd DecodeBzip2(TCompressedSource&, TPlainSink&)
{
    ThrowUnsupported(TCompression::Bzip2);
}

#endif

}  // namespace ozlo
