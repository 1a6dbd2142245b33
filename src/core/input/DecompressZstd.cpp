// zstd through libzstd, one frame or many.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_ZSTD)
#include <zstd.h>
#endif

namespace ozlo {

#if defined(OZLO_HAVE_ZSTD)

TDecodeEnd DecodeZstd(TCompressedSource& Source, TPlainSink& Sink)
{
    ZSTD_DStream* ds = ZSTD_createDStream();
    if (ds == nullptr)
        throw EOzloError("Out of memory");
    struct TFree {
        ZSTD_DStream* ds;
        ~TFree() { ZSTD_freeDStream(ds); }
    } release{ds};
    // Archives made with --long need windows above the default limit.
    ZSTD_DCtx_setParameter(ds, ZSTD_d_windowLogMax, sizeof(void*) == 8 ? 31 : 30);

    TInputWindow in(Source);
    std::vector<unsigned char> out(kPlainChunk);
    size_t lastHint = 0;  // 0 once a frame is complete
    bool outputFull = false;
    for (;;) {
        if (in.Available() == 0 && !outputFull && in.Fill() == 0)
            return lastHint == 0 ? TDecodeEnd::Complete : TDecodeEnd::CutShort;
        ZSTD_inBuffer input{in.Data(), in.Available(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const size_t hint = ZSTD_decompressStream(ds, &output, &input);
        in.Take(input.pos);
        if (output.pos > 0)
            Sink.Write(out.data(), output.pos);
        if (ZSTD_isError(hint))
            return TDecodeEnd::Damaged;
        lastHint = hint;
        outputFull = output.pos == output.size;
    }
}

int64_t ExpectedZstdSize(const unsigned char* Head, size_t Length)
{
    const unsigned long long size = ZSTD_getFrameContentSize(Head, Length);
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
        return -1;
    return static_cast<int64_t>(size);
}

#else

TDecodeEnd DecodeZstd(TCompressedSource&, TPlainSink&)
{
    ThrowUnsupported(TCompression::Zstd);
}

int64_t ExpectedZstdSize(const unsigned char*, size_t)
{
    return -1;
}

#endif

}  // namespace ozlo
