// xz and the legacy lzma format through liblzma: several threads for xz files
// of many blocks (xz -T), and the index at the end of the file for the
// decompressed size.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZMA)
#include <lzma.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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

struct TXzBlock {
    int64_t Compressed = 0;
    lzma_check Check = LZMA_CHECK_NONE;
};

// Decoding from the start of block First of an index's blocks, in order.
struct TXzBlockStart : TResumeState {
    std::shared_ptr<const std::vector<TXzBlock>> Blocks;
    size_t First = 0;
};

// xz (several streams one after the other) or the legacy lzma format; an xz
// decoder resumed at a block start goes on block by block from the index.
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

    void Resume(const TResumeState& state) override
    {
        const auto& start = dynamic_cast<const TXzBlockStart&>(state);
        blocks_ = start.Blocks;
        nextBlock_ = start.First;
        base_ = (*blocks_)[nextBlock_].Compressed;
        lzma_end(&strm_);
        strm_ = LZMA_STREAM_INIT;
    }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (blocks_ && !inBlock_ && !StartBlock())
            return 0;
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
        case LZMA_OK:
            if (blocks_ && made == 0 && in_.Exhausted())
                Finish(TDecodeEnd::CutShort);
            break;
        case LZMA_STREAM_END:
            if (blocks_)
                inBlock_ = false;
            else
                Finish(TDecodeEnd::Complete);
            break;
        case LZMA_BUF_ERROR: Finish(TDecodeEnd::CutShort); break;
        case LZMA_MEM_ERROR: throw EOzloError("Out of memory");
        case LZMA_MEMLIMIT_ERROR: ThrowNeedsMemory(lzma_memusage(&strm_));
        default: Finish(TDecodeEnd::Damaged); break;
        }
        return made;
    }

private:
    // Reads the next block's header (after the index and stream headers
    // that may come between) and starts its decoder; false when the data
    // ends there.
    bool StartBlock()
    {
        if (nextBlock_ == blocks_->size()) {
            Finish(TDecodeEnd::Complete);
            return false;
        }
        const TXzBlock& block = (*blocks_)[nextBlock_++];
        for (int64_t skip = block.Compressed - base_ - in_.Taken(); skip > 0;) {
            const auto n = static_cast<int64_t>(std::min<size_t>(in_.Fill(), static_cast<size_t>(skip)));
            if (n == 0)
                return Ends(TDecodeEnd::CutShort);
            in_.Take(static_cast<size_t>(n));
            skip -= n;
        }
        if (in_.Fill(1) == 0)
            return Ends(TDecodeEnd::CutShort);
        // The decoder keeps the header to check the block's sizes at its end.
        header_ = lzma_block{};
        header_.version = 1;
        header_.check = block.Check;
        header_.filters = filters_;
        header_.header_size = lzma_block_header_size_decode(in_.Data()[0]);
        if (in_.Fill(header_.header_size) < header_.header_size)
            return Ends(TDecodeEnd::CutShort);
        if (lzma_block_header_decode(&header_, nullptr, in_.Data()) != LZMA_OK)
            return Ends(TDecodeEnd::Damaged);
        in_.Take(header_.header_size);
        const lzma_ret ret = lzma_block_decoder(&strm_, &header_);
        for (size_t i = 0; filters_[i].id != LZMA_VLI_UNKNOWN; ++i) {
            std::free(filters_[i].options);  // needed only to start the decoder
            filters_[i].options = nullptr;
        }
        if (ret == LZMA_MEM_ERROR)
            throw EOzloError("Out of memory");
        if (ret != LZMA_OK)
            return Ends(TDecodeEnd::Damaged);
        inBlock_ = true;
        return true;
    }
    bool Ends(TDecodeEnd how)
    {
        Finish(how);
        return false;
    }

    TInputWindow in_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
    std::shared_ptr<const std::vector<TXzBlock>> blocks_;  // set when resumed at a block
    size_t nextBlock_ = 0;
    int64_t base_ = 0;  // the compressed offset this decoder started at
    bool inBlock_ = false;
    lzma_block header_{};
    lzma_filter filters_[LZMA_FILTERS_MAX + 1] = {};
};

// The index of an xz file, read from its end (and each stream's); null
// when it cannot be read. The caller ends it with lzma_index_end.
lzma_index* ReadXzIndex(TStream& file)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&strm, &index, UINT64_MAX, static_cast<uint64_t>(file.Size())) != LZMA_OK)
        return nullptr;
    TLzmaEnd end{strm};
    std::vector<unsigned char> buffer(64 * 1024);
    file.SetPosition(0);
    for (;;) {
        if (strm.avail_in == 0) {
            strm.next_in = buffer.data();
            strm.avail_in = static_cast<size_t>(file.Read(buffer.data(), static_cast<int64_t>(buffer.size())));
            if (strm.avail_in == 0)
                return nullptr;
        }
        const lzma_ret ret = lzma_code(&strm, LZMA_RUN);
        if (ret == LZMA_SEEK_NEEDED) {
            file.SetPosition(static_cast<int64_t>(strm.seek_pos));
            strm.avail_in = 0;
        } else if (ret == LZMA_STREAM_END) {
            return index;
        } else if (ret != LZMA_OK) {
            return nullptr;
        }
    }
}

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
    lzma_index* index = ReadXzIndex(File);
    if (index == nullptr)
        return -1;
    const auto size = static_cast<int64_t>(lzma_index_uncompressed_size(index));
    lzma_index_end(index, nullptr);
    return size;
}

std::vector<TKnownResume> XzBlockStarts(TStream& File)
{
    lzma_index* index = ReadXzIndex(File);
    if (index == nullptr)
        return {};
    auto blocks = std::make_shared<std::vector<TXzBlock>>();
    std::vector<int64_t> plain;
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
        if (iter.stream.flags == nullptr)  // the check of its blocks is not known
            break;
        blocks->push_back(TXzBlock{static_cast<int64_t>(iter.block.compressed_file_offset), iter.stream.flags->check});
        plain.push_back(static_cast<int64_t>(iter.block.uncompressed_file_offset));
    }
    lzma_index_end(index, nullptr);
    std::vector<TKnownResume> starts;
    for (size_t i = 1; i < blocks->size(); ++i) {
        auto start = std::make_shared<TXzBlockStart>();
        start->Compressed = (*blocks)[i].Compressed;
        start->Blocks = blocks;
        start->First = i;
        starts.push_back(TKnownResume{plain[i], std::move(start)});
    }
    return starts;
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

std::vector<TKnownResume> XzBlockStarts(TStream&)
{
    return {};
}

#endif

}  // namespace ozlo
