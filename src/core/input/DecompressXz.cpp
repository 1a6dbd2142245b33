// xz and the legacy lzma format through liblzma. An xz file whose index
// reads is decoded block by block from the index, two blocks at a time (see
// kAheadBuffer), and a damaged block gives way to the next one at the same
// plain offset. Where the index does not read, the blocks are
// found by their headers (whose CRC32 tells them from other bytes) and the
// streams by their magic. A pipe, which has no index at hand, goes through
// liblzma's own threaded decoder.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_LZMA)
#include <lzma.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ozlo {

#if defined(OZLO_HAVE_LZMA)

// One block of an xz file, as its index lists it.
struct TXzBlock {
    int64_t Compressed = 0;  // where its header starts in the file
    int64_t Size = 0;        // its header, data, padding and check
    int64_t Plain = 0;       // where its bytes start in the plain data
    int64_t PlainSize = 0;
    lzma_check Check = LZMA_CHECK_NONE;
};
struct TXzIndex {
    std::vector<TXzBlock> Blocks;
};

namespace {

// liblzma's threaded decoder decodes blocks in parallel only while their
// buffers stay below this; above it it goes on with one thread.
constexpr uint64_t kThreadingMemory = 44ull << 20;
// The blocks of an index are decoded two at a time: the oldest as it is
// read, straight into the caller's buffer, while a worker decodes the next
// one into a buffer kept from block to block, of at most this size. The
// worker stops when the buffer is full or the first block has ended; its
// bytes are then handed over, and the reading thread decodes the rest of
// its block while the worker starts on the next. So the memory beyond the
// caller's buffer is this buffer and two dictionaries (as the file's blocks
// ask: 8 MiB each for xz -6, whose blocks are 24 MiB), and it does not grow
// with the archive: a 10 GB tar needs 20 + 2 x 8 MiB, as a 100 MB one does.
// A smaller buffer leaves the worker waiting more often: with 16 MiB, some
// 3% longer on blocks of 24 MiB.
constexpr size_t kAheadBuffer = 20 << 20;
// How many compressed bytes a decoder reads at a time.
constexpr size_t kInputChunk = 256 * 1024;
// Block headers are at most 1024 bytes; stream headers 12.
constexpr size_t kLongestHeader = 1024;
constexpr size_t kStreamHeaderSize = LZMA_STREAM_HEADER_SIZE;
// liblzma may have taken this far past a block's damage before noticing it.
constexpr size_t kKeptBehind = 512 * 1024;

const char* const kNothingAfterLastBlock =
    "the damage lies inside the last xz block, and no block follows it to go on with";
const char* const kNothingAfterOnlyBlock =
    "the damage lies inside the only block of this xz file, and no block follows it to go on with";

struct TLzmaEnd {
    lzma_stream& strm;
    ~TLzmaEnd() { lzma_end(&strm); }
};

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A variable-length integer of a block header at p[at], moving at past it;
// false when it runs past End.
bool SkipVli(const unsigned char* p, size_t& at, size_t end)
{
    for (int i = 0; i < 9 && at < end; ++i)
        if ((p[at++] & 0x80) == 0)
            return true;
    return false;
}

// A block header: its size byte, flags whose reserved bits are clear,
// filters that end with LZMA2, and its CRC32. The cheap tests come first:
// the search after damage tries every byte.
bool IsBlockHeader(const unsigned char* p, size_t n)
{
    if (n < 2 || p[0] == 0 || (p[1] & 0x3C) != 0)
        return false;
    const size_t size = (size_t{p[0]} + 1) * 4;
    if (n < size)
        return false;
    size_t at = 2;
    const size_t end = size - 4;
    if ((p[1] & 0x40) != 0 && !SkipVli(p, at, end))
        return false;
    if ((p[1] & 0x80) != 0 && !SkipVli(p, at, end))
        return false;
    unsigned char lastFilter = 0;
    for (int f = 0; f <= (p[1] & 3); ++f) {
        if (at >= end)
            return false;
        lastFilter = p[at];
        const size_t propsAt = at + 1;
        if (!SkipVli(p, at, end) || at != propsAt || propsAt >= end || p[propsAt] >= 0x80)
            return false;
        at = propsAt + 1 + p[propsAt];
    }
    return lastFilter == 0x21 && at <= end && lzma_crc32(p, end, 0) == LittleEndian32(p + end);
}

bool IsStreamHeader(const unsigned char* p, size_t n, lzma_stream_flags* flags)
{
    static const unsigned char kMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    lzma_stream_flags ignored;
    return n >= kStreamHeaderSize && std::memcmp(p, kMagic, sizeof kMagic) == 0 &&
           lzma_stream_header_decode(flags ? flags : &ignored, p) == LZMA_OK;
}

bool IsUnitStart(const unsigned char* p, size_t n)
{
    return IsBlockHeader(p, n) || IsStreamHeader(p, n, nullptr);
}

// Reads the block header at Data (check as the stream says) into Header
// and starts a decoder for the block; false when the header does not read.
// The decoder checks the block's sizes against Header at its end, so Header
// must last as long as it.
bool StartBlockDecoder(lzma_stream& strm, lzma_block& header, const unsigned char* data, size_t length,
                       lzma_check check, size_t& headerSize)
{
    lzma_filter filters[LZMA_FILTERS_MAX + 1] = {};
    header = lzma_block{};
    header.version = 1;
    header.check = check;
    header.filters = filters;
    header.header_size = lzma_block_header_size_decode(data[0]);
    headerSize = header.header_size;
    if (length < header.header_size || lzma_block_header_decode(&header, nullptr, data) != LZMA_OK)
        return false;
    const uint64_t memory = lzma_raw_decoder_memusage(filters);
    lzma_ret ret = LZMA_OK;
    if (memory <= kDecoderMemoryLimit)
        ret = lzma_block_decoder(&strm, &header);
    for (size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i)
        std::free(filters[i].options);  // needed only to start the decoder
    header.filters = nullptr;
    if (memory > kDecoderMemoryLimit)
        ThrowNeedsMemory(memory);
    if (ret == LZMA_MEM_ERROR)
        throw EOzloError("Out of memory");
    return ret == LZMA_OK;
}

// A source that ends after the first Limit bytes of another.
class TLimitedSource : public TCompressedSource {
public:
    TLimitedSource(std::unique_ptr<TCompressedSource> source, int64_t limit) : source_(std::move(source)), left_(limit) {}
    size_t Read(unsigned char* buffer, size_t count) override
    {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(count)));
        const size_t got = source_->Read(buffer, want);
        left_ -= static_cast<int64_t>(got);
        cut_ = cut_ || (want > 0 && got == 0);
        return got;
    }
    // The other source ended before the limit.
    bool Cut() const { return cut_; }

private:
    std::unique_ptr<TCompressedSource> source_;
    int64_t left_;
    bool cut_ = false;
};

// One step of liblzma over the window; Made is set to the plain bytes made.
lzma_ret LzmaStep(lzma_stream& strm, TInputWindow& in, unsigned char* out, size_t capacity, size_t& made)
{
    if (in.Available() == 0)
        in.Fill();
    strm.next_in = in.Data();
    strm.avail_in = in.Available();
    strm.next_out = out;
    strm.avail_out = capacity;
    const lzma_ret ret = lzma_code(&strm, in.Exhausted() ? LZMA_FINISH : LZMA_RUN);
    in.Take(in.Available() - strm.avail_in);
    made = capacity - strm.avail_out;
    if (ret == LZMA_MEM_ERROR)
        throw EOzloError("Out of memory");
    if (ret == LZMA_MEMLIMIT_ERROR)
        ThrowNeedsMemory(lzma_memusage(&strm));
    return ret;
}

// The compressed bytes of the block the worker decodes, which the calling
// thread takes over with the decoder when it pauses the worker.
struct TAheadInput {
    TAheadInput(std::unique_ptr<TCompressedSource> source, int64_t size) : Source(std::move(source), size), In(Source, kInputChunk) {}
    TLimitedSource Source;
    TInputWindow In;
    lzma_block Header{};  // the decoder refers to it to its end
};

// A block decoded whole on the worker, into the decoder's buffer.
struct TBufferedBlock {
    size_t Index = 0;
    size_t Size = 0;      // its plain bytes in the buffer
    bool Whole = true;    // its bytes decoded to the size the index gives, and its check held
    bool Cut = false;     // the file ended inside it
    bool Paused = false;  // asked to stop, it left the rest of the block to decode
};

// The most a worker decodes between two looks at whether it is to pause.
constexpr size_t kPauseStep = 1 << 20;

// Decodes Block from In into Plain with Strm, both kept from block to block
// so that their memory is reused; stops early, its state kept, once Pause
// is set or Plain is full.
TBufferedBlock DecodeWholeBlock(lzma_stream& strm, TAheadInput& in, const TXzBlock& block,
                                std::vector<unsigned char>& plain, const std::atomic<bool>& pause)
{
    TBufferedBlock result;
    result.Whole = false;
    // One byte more than the index says, to tell a block that runs longer.
    plain.resize(std::min(static_cast<size_t>(block.PlainSize) + 1, kAheadBuffer));
    size_t headerSize = 0;
    in.In.Fill(kLongestHeader);
    if (in.In.Available() == 0 ||
        !StartBlockDecoder(strm, in.Header, in.In.Data(), in.In.Available(), block.Check, headerSize)) {
        result.Cut = in.Source.Cut();
        return result;
    }
    in.In.Take(headerSize);
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && result.Size < plain.size()) {
        if (pause) {
            result.Paused = true;
            return result;
        }
        size_t made = 0;
        const size_t room = std::min(plain.size() - result.Size, kPauseStep);
        ret = LzmaStep(strm, in.In, plain.data() + result.Size, room, made);
        result.Size += made;
        if (made == 0 && in.In.Exhausted() && ret == LZMA_OK)
            ret = LZMA_BUF_ERROR;
    }
    if (ret == LZMA_OK && result.Size <= static_cast<size_t>(block.PlainSize)) {
        result.Paused = true;  // the buffer is full
        return result;
    }
    result.Whole = ret == LZMA_STREAM_END && result.Size == static_cast<size_t>(block.PlainSize);
    result.Cut = !result.Whole && in.Source.Cut();
    return result;
}

// Decoding from the start of block First of an index's blocks, in order.
struct TXzBlockStart : TResumeState {
    std::shared_ptr<const TXzIndex> Index;
    size_t First = 0;
};

// xz (several streams one after the other) or the legacy lzma format, as
// liblzma reads it from start to end; it stops at damage. An xz decoder
// resumed at a block start goes on block by block from the index.
class TLzmaDecoder : public TPlainDecoder {
public:
    TLzmaDecoder(TCompressedSource& source, bool legacy) : source_(source), in_(source)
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

    void Resume(const TResumeState& state) override;

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (resumed_)
            return ForwardTo(out, capacity);
        size_t made = 0;
        switch (LzmaStep(strm_, in_, out, capacity, made)) {
        case LZMA_OK: break;
        case LZMA_STREAM_END: Finish(TDecodeEnd::Complete); break;
        case LZMA_BUF_ERROR: Finish(TDecodeEnd::CutShort); break;
        default: Finish(TDecodeEnd::Damaged); break;
        }
        return made;
    }

public:
    int64_t Unvouched() const override { return resumed_ ? resumed_->Unvouched() : 0; }
    std::string WhyNoResume() const override { return resumed_ ? resumed_->WhyNoResume() : std::string(); }

private:
    // Hands on what the block decoder started at a checkpoint says.
    size_t ForwardTo(unsigned char* out, size_t capacity);

    TCompressedSource& source_;
    TInputWindow in_;
    lzma_stream strm_ = LZMA_STREAM_INIT;
    std::unique_ptr<TPlainDecoder> resumed_;
};

// An xz file decoded block by block: from its index when that reads, else
// by its block and stream headers. Damage in a block found from the index
// leaves that block's plain bytes unknown (zeros of its size, so that the
// bytes after it keep their offsets); damage found by the headers is passed
// over to the next header, the plain bytes closing up.
class TXzBlockDecoder : public TPlainDecoder {
public:
    // Index null: its blocks are found by their headers. Base is the
    // compressed offset Source starts at.
    TXzBlockDecoder(TCompressedSource& source, std::shared_ptr<const TXzIndex> index, size_t first, int64_t base)
        : source_(source), in_(source, kInputChunk, kKeptBehind), index_(std::move(index)), base_(base), next_(first)
    {
    }
    ~TXzBlockDecoder() override
    {
        lzma_end(&strm_);
        if (ahead_.valid())
            ahead_.wait();
        lzma_end(&aheadStrm_);
    }

    int64_t Unvouched() const override
    {
        if (streaming_ || filling_)
            return plainInBlock_;
        return buffered_.Whole ? 0 : static_cast<int64_t>(taken_);
    }
    std::string WhyNoResume() const override { return why_; }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (filling_)
            return Fill(out, capacity);
        if (streaming_)
            return Stream(out, capacity);
        if (!index_) {
            NextUnit();
            return 0;
        }
        if (taken_ < buffered_.Size)
            return TakeBuffered(out, capacity);
        if (!buffered_.Whole)
            BufferedBlockEnds();
        else
            NextIndexedBlock();
        return 0;
    }

private:
    // ---- blocks from the index
    const TXzBlock& Block(size_t i) const { return index_->Blocks[i]; }

    // The next block: the one the worker decoded meanwhile, or else one
    // decoded as it is read (the worker taking the block after it); false
    // at the end.
    bool NextIndexedBlock()
    {
        if (ahead_.valid())
            return HandOverAhead();
        if (next_ == index_->Blocks.size())
            return Ends(TDecodeEnd::Complete);
        streamBlock_ = next_++;
        DecodeAhead();
        in_.MoveTo(Block(streamBlock_).Compressed - base_);
        return StartStreaming(Block(streamBlock_).Check);
    }

    // Starts the worker on the next block, if the source can be read there
    // too.
    void DecodeAhead()
    {
        if (next_ == index_->Blocks.size())
            return;
        const size_t i = next_;
        const TXzBlock& block = Block(i);
        std::unique_ptr<TCompressedSource> reader = source_.OpenAt(block.Compressed - base_);
        if (!reader)
            return;
        aheadIn_ = std::make_unique<TAheadInput>(std::move(reader), block.Size);
        pauseAhead_ = false;
        ahead_ = std::async(std::launch::async, [this, block, i] {
            TBufferedBlock result = DecodeWholeBlock(aheadStrm_, *aheadIn_, block, aheadPlain_, pauseAhead_);
            result.Index = i;
            return result;
        });
    }

    // The block the worker decoded. One it has not finished yet is paused:
    // its bytes so far come first, then this thread decodes the rest as it
    // is read, and the worker goes on with the block after it. So this
    // thread never waits for the worker longer than a step.
    bool HandOverAhead()
    {
        if (ahead_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            pauseAhead_ = true;
        // Taken off first: a block that raised (too much memory asked)
        // leaves no future behind.
        std::future<TBufferedBlock> ahead = std::move(ahead_);
        buffered_ = ahead.get();
        next_ = buffered_.Index + 1;
        taken_ = 0;
        // A damaged block that ran longer than the index says keeps its size.
        if (!buffered_.Whole && !buffered_.Cut && !buffered_.Paused && next_ < index_->Blocks.size())
            buffered_.Size = std::min(buffered_.Size, static_cast<size_t>(Block(buffered_.Index).PlainSize));
        return true;
    }

    // After the bytes of a block from the worker that it did not finish.
    void BufferedBlockEnds()
    {
        if (buffered_.Paused)
            return GoOnWithPaused();
        buffered_.Whole = true;  // told once
        if (buffered_.Cut) {
            Finish(TDecodeEnd::CutShort);
        } else if (next_ == index_->Blocks.size()) {
            BlockFailed(Block(buffered_.Index), static_cast<int64_t>(buffered_.Size), false);
        } else {
            // A damaged block keeps its place: zeros fill it to its size.
            streamBlock_ = buffered_.Index;
            plainInBlock_ = static_cast<int64_t>(buffered_.Size);
            filling_ = true;
        }
    }

    // The bytes of the paused block so far are handed over: its decoder
    // and input become this thread's, and the worker, with this thread's
    // former decoder, starts on the next block.
    void GoOnWithPaused()
    {
        buffered_.Paused = false;
        buffered_.Whole = true;
        std::swap(strm_, aheadStrm_);
        streamIn_ = std::move(aheadIn_);
        streamBlock_ = buffered_.Index;
        plainInBlock_ = static_cast<int64_t>(buffered_.Size);
        taken_ = buffered_.Size = 0;
        streaming_ = true;
        DecodeAhead();
    }

    size_t TakeBuffered(unsigned char* out, size_t capacity)
    {
        const size_t n = std::min(capacity, buffered_.Size - taken_);
        std::memcpy(out, aheadPlain_.data() + taken_, n);
        taken_ += n;
        return n;
    }

    // A block from the index that failed, its Unknown bytes handed over:
    // the decoding goes on at the next block, or ends when there is none.
    void BlockFailed(const TXzBlock& block, int64_t unknown, bool more)
    {
        Resumes(TDamageNote{block.Compressed - base_, block.Size, unknown, more});
        if (!more) {
            why_ = index_->Blocks.size() == 1 ? kNothingAfterOnlyBlock : kNothingAfterLastBlock;
            Finish(TDecodeEnd::Damaged);
        }
    }

    // Zeros for the rest of a block that failed.
    size_t Fill(unsigned char* out, size_t capacity)
    {
        const TXzBlock& block = Block(streamBlock_);
        const size_t n = static_cast<size_t>(std::min<int64_t>(capacity, block.PlainSize - plainInBlock_));
        std::memset(out, 0, n);
        plainInBlock_ += static_cast<int64_t>(n);
        if (plainInBlock_ >= block.PlainSize) {
            filling_ = false;
            BlockFailed(block, plainInBlock_, true);
        }
        return n;
    }

    // ---- one block decoded as it is read
    bool StartStreaming(lzma_check check)
    {
        streamIn_.reset();
        blockStart_ = in_.Taken();
        plainInBlock_ = 0;
        in_.Fill(kLongestHeader);
        size_t headerSize = 0;
        if (in_.Available() == 0)
            return Ends(TDecodeEnd::CutShort);
        if (!StartBlockDecoder(strm_, header_, in_.Data(), in_.Available(), check, headerSize)) {
            StreamingFailed();
            return false;
        }
        in_.Take(headerSize);
        streaming_ = true;
        return true;
    }

    size_t Stream(unsigned char* out, size_t capacity)
    {
        TInputWindow& in = streamIn_ ? streamIn_->In : in_;
        size_t made = 0;
        const lzma_ret ret = LzmaStep(strm_, in, out, capacity, made);
        plainInBlock_ += static_cast<int64_t>(made);
        const bool stalled = made == 0 && in.Exhausted() && (ret == LZMA_OK || ret == LZMA_BUF_ERROR);
        // Input taken over from the worker ends with the block's bytes,
        // which a decoder that wants more lacks only when the file ended.
        const bool cut = stalled && (!streamIn_ || streamIn_->Source.Cut());
        if (ret == LZMA_STREAM_END)
            streaming_ = false;
        else if (cut)
            Finish(TDecodeEnd::CutShort);
        else if (ret != LZMA_OK || stalled)
            StreamingFailed();
        return made;
    }

    // The block being decoded as it is read failed, with the bytes made
    // so far (this step's among them) unknown.
    void StreamingFailed()
    {
        streaming_ = false;
        if (!index_) {
            SearchAfterDamage(blockStart_, blockStart_ + 1, plainInBlock_);
        } else if (streamBlock_ + 1 == index_->Blocks.size() || plainInBlock_ > Block(streamBlock_).PlainSize) {
            BlockFailed(Block(streamBlock_), plainInBlock_, false);
        } else if (plainInBlock_ == Block(streamBlock_).PlainSize) {
            BlockFailed(Block(streamBlock_), plainInBlock_, true);
        } else {
            filling_ = true;
        }
    }

    // ---- blocks and streams found by their headers
    // Reads what comes next: a stream header, a block (started), the index
    // (passed over to what follows it); true once a block has started.
    bool NextUnit()
    {
        if (in_.Fill(kLongestHeader) == 0)
            return Ends(inStream_ ? TDecodeEnd::CutShort : TDecodeEnd::Complete);
        lzma_stream_flags flags;
        if (IsStreamHeader(in_.Data(), in_.Available(), &flags)) {
            check_ = flags.check;
            inStream_ = seenStream_ = true;
            in_.Take(kStreamHeaderSize);
            return false;
        }
        if (inStream_ && in_.Data()[0] == 0) {
            // The index, the stream's footer and padding: nothing to decode.
            inStream_ = false;
            in_.Take(1);
            if (!SkipToUnitStart(in_, kLongestHeader, IsUnitStart))
                return Ends(TDecodeEnd::Complete);
            return false;
        }
        if (inStream_ && IsBlockHeader(in_.Data(), in_.Available()))
            return StartStreaming(check_);
        if (!inStream_ && in_.Data()[0] == 0) {
            // Padding after a stream.
            const unsigned char* zeros = in_.Data();
            in_.Take(static_cast<size_t>(std::find_if(zeros, zeros + in_.Available(), [](unsigned char c) { return c != 0; }) - zeros));
            return false;
        }
        SearchAfterDamage(in_.Taken(), in_.Taken(), 0);
        return false;
    }

    // Looks for the next block or stream header from From on, after damage
    // at DamageAt that left the last Unknown plain bytes untrusted.
    void SearchAfterDamage(int64_t damageAt, int64_t from, int64_t unknown)
    {
        in_.MoveTo(from);
        const bool found = SkipToUnitStart(in_, kLongestHeader, IsUnitStart);
        inStream_ = found && !IsStreamHeader(in_.Data(), in_.Available(), nullptr);
        if (!seenStream_ && !found) {
            Finish(TDecodeEnd::Damaged);
            return;
        }
        Resumes(TDamageNote{damageAt, in_.Taken() - damageAt, unknown, found});
        if (!found) {
            why_ = "the damage lies inside an xz block, and no block follows it to go on with";
            Finish(TDecodeEnd::Damaged);
        }
    }

    bool Ends(TDecodeEnd how)
    {
        Finish(how);
        return false;
    }

    TCompressedSource& source_;
    TInputWindow in_;
    std::shared_ptr<const TXzIndex> index_;  // null when the index does not read
    int64_t base_ = 0;                       // the compressed offset the decoder started at
    size_t next_ = 0;                        // the next block of the index to start
    // The block the worker decodes whole; its stream and buffer are the
    // worker's while it runs.
    std::future<TBufferedBlock> ahead_;
    std::atomic<bool> pauseAhead_{false};
    std::unique_ptr<TAheadInput> aheadIn_;
    lzma_stream aheadStrm_ = LZMA_STREAM_INIT;
    std::vector<unsigned char> aheadPlain_;
    TBufferedBlock buffered_;  // handed over from the worker
    size_t taken_ = 0;         // of its bytes
    // The block decoded as it is read; its decoder's memory is reused
    // from block to block.
    lzma_stream strm_ = LZMA_STREAM_INIT;
    lzma_block header_{};
    std::unique_ptr<TAheadInput> streamIn_;  // taken over from the worker; else in_ is read
    bool streaming_ = false, filling_ = false;
    size_t streamBlock_ = 0;     // its place in the index
    int64_t blockStart_ = 0;     // its compressed offset
    int64_t plainInBlock_ = 0;   // the plain bytes it made so far
    // Without the index: the check of the stream's blocks.
    lzma_check check_ = LZMA_CHECK_CRC64;
    bool inStream_ = false, seenStream_ = false;
    std::string why_;
};

void TLzmaDecoder::Resume(const TResumeState& state)
{
    const auto& start = dynamic_cast<const TXzBlockStart&>(state);
    resumed_ = std::make_unique<TXzBlockDecoder>(source_, start.Index, start.First, start.Compressed);
}

size_t TLzmaDecoder::ForwardTo(unsigned char* out, size_t capacity)
{
    const size_t made = resumed_->Decode(out, capacity);
    TDamageNote note;
    if (resumed_->TakeDamage(note))
        Resumes(note);
    if (resumed_->Ended())
        Finish(resumed_->End());
    return made;
}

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

std::unique_ptr<TPlainDecoder> MakeXzFileDecoder(TCompressedSource& Source, std::shared_ptr<const TXzIndex> Index)
{
    if (Index && Index->Blocks.empty())
        return MakeXzDecoder(Source);
    return std::make_unique<TXzBlockDecoder>(Source, std::move(Index), 0, 0);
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

std::shared_ptr<const TXzIndex> ReadXzBlocks(TStream& File)
{
    lzma_index* index = ReadXzIndex(File);
    if (index == nullptr)
        return nullptr;
    auto blocks = std::make_shared<TXzIndex>();
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    bool known = true;
    while (known && !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
        known = iter.stream.flags != nullptr;  // else the check of its blocks is not known
        if (known)
            blocks->Blocks.push_back(TXzBlock{static_cast<int64_t>(iter.block.compressed_file_offset),
                                              static_cast<int64_t>(iter.block.total_size),
                                              static_cast<int64_t>(iter.block.uncompressed_file_offset),
                                              static_cast<int64_t>(iter.block.uncompressed_size),
                                              iter.stream.flags->check});
    }
    lzma_index_end(index, nullptr);
    return known ? blocks : nullptr;
}

std::vector<TKnownResume> XzBlockStarts(const std::shared_ptr<const TXzIndex>& Index)
{
    std::vector<TKnownResume> starts;
    for (size_t i = 1; Index && i < Index->Blocks.size(); ++i) {
        auto start = std::make_shared<TXzBlockStart>();
        start->Compressed = Index->Blocks[i].Compressed;
        start->Index = Index;
        start->First = i;
        starts.push_back(TKnownResume{Index->Blocks[i].Plain, std::move(start)});
    }
    return starts;
}

std::vector<TKnownResume> XzBlockStarts(TStream& File)
{
    return XzBlockStarts(ReadXzBlocks(File));
}

#else

struct TXzIndex {};

std::unique_ptr<TPlainDecoder> MakeXzDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Xz);
}

std::unique_ptr<TPlainDecoder> MakeXzFileDecoder(TCompressedSource&, std::shared_ptr<const TXzIndex>)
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

std::shared_ptr<const TXzIndex> ReadXzBlocks(TStream&)
{
    return nullptr;
}

std::vector<TKnownResume> XzBlockStarts(const std::shared_ptr<const TXzIndex>&)
{
    return {};
}

std::vector<TKnownResume> XzBlockStarts(TStream&)
{
    return {};
}

#endif

}  // namespace ozlo
