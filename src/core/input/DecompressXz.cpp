// xz and the legacy lzma format through liblzma: several threads for xz files
// of many blocks (xz -T), and the index at the end of the file for the
// decompressed size.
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

// xz (several streams one after the other) or the legacy lzma format.
class TLzmaDecoder : public TPlainDecoder {
public:
    TLzmaDecoder(TCompressedSource& source, bool legacy) : in_(source)
    {
        lzma_ret ret;
        if (legacy) {
            ret = lzma_alone_decoder(&strm_, kDecoderMemoryLimit);
        } else {
            lzma_mt mt{};
            mt.flags = LZMA_CONCATENATED;
            mt.threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
            mt.memlimit_threading = kThreadingMemory;
            mt.memlimit_stop = kDecoderMemoryLimit;
            ret = lzma_stream_decoder_mt(&strm_, &mt);
        }
        if (ret != LZMA_OK)
            throw EOzloError("Out of memory");
    }
    ~TLzmaDecoder() override { lzma_end(&strm_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        strm_.next_in = in_.Data();
        strm_.avail_in = in_.Available();
        strm_.next_out = out;
        strm_.avail_out = capacity;
        const lzma_ret ret = lzma_code(&strm_, in_.Exhausted() ? LZMA_FINISH : LZMA_RUN);
        in_.Take(in_.Available() - strm_.avail_in);
        const size_t made = capacity - strm_.avail_out;
        switch (ret) {
        case LZMA_OK: break;
        case LZMA_STREAM_END: Finish(TDecodeEnd::Complete); break;
        case LZMA_BUF_ERROR: Finish(TDecodeEnd::CutShort); break;
        case LZMA_MEM_ERROR: throw EOzloError("Out of memory");
        case LZMA_MEMLIMIT_ERROR: ThrowNeedsMemory(lzma_memusage(&strm_));
        default: Finish(TDecodeEnd::Damaged); break;
        }
        return made;
    }

private:
    TInputWindow in_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeXzDecoder(TCompressedSource& Source)
{
    return std::make_unique<TLzmaDecoder>(Source, false);
}

std::unique_ptr<TPlainDecoder> MakeLzmaDecoder(TCompressedSource& Source)
{
    return std::make_unique<TLzmaDecoder>(Source, true);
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

std::unique_ptr<TPlainDecoder> MakeXzDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Xz);
}

std::unique_ptr<TPlainDecoder> MakeLzmaDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Lzma);
}

int64_t ExpectedXzSize(TStream&)
{
    return -1;
}

#endif

}  // namespace ozlo
