// xz through liblzma: several threads for files of many blocks (xz -T), and
// the index at the end of the file for the decompressed size.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZMA)
#include <lzma.h>
#endif

#include <algorithm>
#include <thread>

namespace ozlo {

#if defined(OZLO_HAVE_LZMA)

namespace {

// Blocks are decoded in parallel only while their buffers stay below this;
// above it the decoder goes on with one thread.
constexpr uint64_t kThreadingMemory = 44ull << 20;

struct TLzmaEnd {
    lzma_stream& strm;
    ~TLzmaEnd() { lzma_end(&strm); }
};

}  // namespace

TDecodeEnd DecodeXz(TCompressedSource& Source, TPlainSink& Sink)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_mt mt{};
    mt.flags = LZMA_CONCATENATED;
    mt.threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    mt.memlimit_threading = kThreadingMemory;
    mt.memlimit_stop = UINT64_MAX;
    if (lzma_stream_decoder_mt(&strm, &mt) != LZMA_OK)
        throw EOzloError("Out of memory");
    TLzmaEnd end{strm};

    TInputWindow in(Source);
    std::vector<unsigned char> out(kPlainChunk);
    for (;;) {
        if (in.Available() == 0)
            in.Fill();
        strm.next_in = in.Data();
        strm.avail_in = in.Available();
        strm.next_out = out.data();
        strm.avail_out = out.size();
        const lzma_ret ret = lzma_code(&strm, in.Exhausted() ? LZMA_FINISH : LZMA_RUN);
        in.Take(in.Available() - strm.avail_in);
        const size_t made = out.size() - strm.avail_out;
        if (made > 0)
            Sink.Write(out.data(), made);
        switch (ret) {
        case LZMA_OK: break;
        case LZMA_STREAM_END: return TDecodeEnd::Complete;
        case LZMA_BUF_ERROR: return TDecodeEnd::CutShort;
        case LZMA_MEM_ERROR: throw EOzloError("Out of memory");
        default: return TDecodeEnd::Damaged;
        }
    }
}

int64_t ExpectedXzSize(TStream& File)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&strm, &index, UINT64_MAX, static_cast<uint64_t>(File.Size())) != LZMA_OK)
        return -1;
    TLzmaEnd end{strm};
    std::vector<unsigned char> buffer(64 * 1024);
    File.SetPosition(0);
    for (;;) {
        if (strm.avail_in == 0) {
            strm.next_in = buffer.data();
            strm.avail_in = static_cast<size_t>(File.Read(buffer.data(), static_cast<int64_t>(buffer.size())));
            if (strm.avail_in == 0)
                return -1;
        }
        const lzma_ret ret = lzma_code(&strm, LZMA_RUN);
        if (ret == LZMA_SEEK_NEEDED) {
            File.SetPosition(static_cast<int64_t>(strm.seek_pos));
            strm.avail_in = 0;
        } else if (ret == LZMA_STREAM_END) {
            const int64_t size = static_cast<int64_t>(lzma_index_uncompressed_size(index));
            lzma_index_end(index, nullptr);
            return size;
        } else if (ret != LZMA_OK) {
            return -1;
        }
    }
}

#else

TDecodeEnd DecodeXz(TCompressedSource&, TPlainSink&)
{
    ThrowUnsupported(TCompression::Xz);
}

int64_t ExpectedXzSize(TStream&)
{
    return -1;
}

#endif

}  // namespace ozlo
