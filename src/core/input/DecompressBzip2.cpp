// bzip2 through libbz2, one stream or many (as pbzip2 writes them).
#include "input/Decompress.h"

#if defined(OZLO_HAVE_BZIP2)
#include <bzlib.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

namespace ozlo {

#if defined(OZLO_HAVE_BZIP2)

namespace {

class TBzip2Decoder : public TPlainDecoder {
public:
    explicit TBzip2Decoder(TCompressedSource& source) : in_(source) { Start(); }
    ~TBzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        bz_.next_in = reinterpret_cast<char*>(in_.Data());
        bz_.avail_in = static_cast<unsigned>(in_.Available());
        bz_.next_out = reinterpret_cast<char*>(out);
        bz_.avail_out = static_cast<unsigned>(capacity);
        const int ret = BZ2_bzDecompress(&bz_);
        in_.Take(in_.Available() - bz_.avail_in);
        const size_t made = capacity - bz_.avail_out;
        if (ret == BZ_STREAM_END) {
            if (in_.Fill(3) < 3 || in_.Data()[0] != 'B' || in_.Data()[1] != 'Z' || in_.Data()[2] != 'h') {
                Finish(TDecodeEnd::Complete);
            } else {
                BZ2_bzDecompressEnd(&bz_);
                Start();
            }
        } else if (ret != BZ_OK) {
            Finish(TDecodeEnd::Damaged);
        } else if (made == 0 && in_.Available() == 0 && in_.Exhausted()) {
            Finish(TDecodeEnd::CutShort);
        }
        return made;
    }

private:
    void Start()
    {
        bz_ = bz_stream{};
        if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK)
            throw EOzloError("Out of memory");
    }

    TInputWindow in_;
    bz_stream bz_{};
};

}  // namespace

// ---- blocks on several threads ------------------------------------------
// Every bzip2 block starts with a 48-bit magic at any bit offset and decodes
// on its own. The blocks are found by their magic, each is wrapped in a
// stream of its own (the stream header, the block's bits, the end magic and
// the block's CRC as the stream's), and one per core is decoded at a time
// by libbz2; their bytes come out in order. A block that fails (its data
// does not decode, or its CRC is wrong) gives the bytes libbz2 made, which
// cannot be trusted, and the decoding goes on with the next block; only a
// block that the end of the file cuts ends it.

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr uint64_t kEndMagic = 0x177245385090ull;
constexpr uint64_t kMagicMask = (uint64_t{1} << 48) - 1;

// Bits appended most significant first.
class TBitWriter {
public:
    void Put(uint64_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>(acc_ << 1 | ((bits >> i) & 1));
            if (++n_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    // Bits [From, To) of Data (bit 0 is the top bit of Data[0]).
    void PutBits(const std::vector<unsigned char>& data, uint64_t from, uint64_t to)
    {
        for (; from < to && from % 8 != 0; ++from)
            Put(data[from / 8] >> (7 - from % 8), 1);
        if (n_ == 0) {
            out_.insert(out_.end(), data.begin() + static_cast<std::ptrdiff_t>(from / 8),
                        data.begin() + static_cast<std::ptrdiff_t>(to / 8));
        } else {
            for (uint64_t byte = from / 8; byte < to / 8; ++byte)
                Put(data[byte], 8);
        }
        for (from = std::max(from, to / 8 * 8); from < to; ++from)
            Put(data[from / 8] >> (7 - from % 8), 1);
    }
    std::vector<unsigned char> Finish()
    {
        if (n_ > 0)
            out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
        return std::move(out_);
    }

private:
    std::vector<unsigned char> out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

struct TBlockResult {
    std::vector<unsigned char> plain;
    bool whole = false;  // decoded to its end with the right CRC
    uint64_t fromBit = 0, toBit = 0;  // where the block lies in the file
};

TBlockResult DecodeOneBlock(const std::vector<unsigned char>& stream)
{
    TBlockResult result;
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        throw EOzloError("Out of memory");
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
    bz.avail_in = static_cast<unsigned>(stream.size());
    int ret = BZ_OK;
    while (ret == BZ_OK) {
        const size_t before = result.plain.size();
        result.plain.resize(before + 1024 * 1024);
        bz.next_out = reinterpret_cast<char*>(result.plain.data() + before);
        bz.avail_out = 1024 * 1024;
        ret = BZ2_bzDecompress(&bz);
        result.plain.resize(result.plain.size() - bz.avail_out);
        if (ret == BZ_OK && bz.avail_in == 0 && bz.avail_out > 0)
            break;  // the block's bits ended early
    }
    BZ2_bzDecompressEnd(&bz);
    result.whole = ret == BZ_STREAM_END;
    return result;
}

class TParallelBzip2Decoder : public TPlainDecoder {
public:
    explicit TParallelBzip2Decoder(TCompressedSource& source) : source_(source) {}
    ~TParallelBzip2Decoder() override
    {
        for (auto& block : inFlight_)
            block.wait();
    }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (taken_ == current_.plain.size()) {
            FillPipeline();
            if (inFlight_.empty()) {
                Finish(end_);
                return 0;
            }
            current_ = inFlight_.front().get();
            inFlight_.pop_front();
            taken_ = 0;
            if (!current_.whole && lastBlockCut_ && inFlight_.empty()) {
                // The block the end of the file cut: the bytes made before
                // the cut, then the end.
                end_ = TDecodeEnd::CutShort;
                failed_ = true;
            }
            damagedBlock_ = !current_.whole && !failed_;
        }
        const size_t n = std::min(capacity, current_.plain.size() - taken_);
        std::memcpy(out, current_.plain.data() + taken_, n);
        taken_ += n;
        if (failed_ && taken_ == current_.plain.size())
            Finish(end_);
        if (damagedBlock_ && taken_ == current_.plain.size()) {
            damagedBlock_ = false;
            const auto from = static_cast<int64_t>(current_.fromBit / 8);
            Resumes(TDamageNote{from, static_cast<int64_t>((current_.toBit + 7) / 8) - from,
                                static_cast<int64_t>(current_.plain.size())});
        }
        return n;
    }

public:
    // The bytes of a damaged block, handed over in steps, are known to be
    // unsure from its first step on.
    int64_t Unvouched() const override { return damagedBlock_ ? static_cast<int64_t>(taken_) : 0; }

private:
    // One block per core at a time: a block's plain bytes can be tens of
    // megabytes (runs of one byte, as the zero blocks of a tar), so more
    // would cost memory for no speed.
    const size_t inFlightLimit_ = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
    static constexpr size_t kReadSize = 256 * 1024;
    static constexpr uint64_t kLongestBlock = 4 * 1024 * 1024;

    // Scans for block boundaries until a block per core is being decoded or
    // the data has ended.
    void FillPipeline()
    {
        while (!failed_ && !scanEnded_ && inFlight_.size() < inFlightLimit_)
            ScanMore();
    }

    // Reads more compressed bytes and hands out the blocks they complete.
    void ScanMore()
    {
        const size_t old = data_.size();
        data_.resize(old + kReadSize);
        const size_t got = source_.Read(data_.data() + old, kReadSize);
        data_.resize(old + got);
        if (got == 0) {
            EndOfInput();
            return;
        }
        for (size_t i = old; i < data_.size() && !scanEnded_; ++i) {
            window_ = window_ << 8 | data_[i];
            const uint64_t bitsSeen = (base_ + i + 1) * 8;
            if (!inStream_) {
                StreamHeader(base_ + i + 1);
                continue;
            }
            for (int k = 7; k >= 0; --k) {
                const uint64_t candidate = (window_ >> k) & kMagicMask;
                if ((candidate != kBlockMagic && candidate != kEndMagic) || bitsSeen < streamBits_ + 48 + k)
                    continue;
                const uint64_t bit = bitsSeen - static_cast<uint64_t>(k) - 48;
                Boundary(bit, candidate == kEndMagic);
                if (candidate == kEndMagic) {
                    // The combined CRC follows; the next stream starts at a byte.
                    nextStreamByte_ = (bit + 48 + 32 + 7) / 8;
                    inStream_ = false;
                    break;
                }
            }
        }
        // No block is this long: the bytes after the last stream are not
        // a damaged stream.
        const uint64_t endBit = (base_ + data_.size()) * 8;
        if (brokenHeader_ && endBit - blockStart_ > 8 * kLongestBlock) {
            scanEnded_ = true;
        } else if (inStream_ && blockStart_ != UINT64_MAX && endBit - blockStart_ > 8 * kLongestBlock) {
            // Damage that destroyed the magics of many blocks: handed over
            // (and failed) in pieces, so that it is never all in memory.
            Launch(blockStart_, endBit, false);
            blockStart_ = endBit;
        }
        DropConsumed();
    }

    // Between streams: "BZh" and a level digit at nextStreamByte_, once
    // Have bytes of the file have been read.
    void StreamHeader(uint64_t have)
    {
        if (have < nextStreamByte_ + 4)
            return;
        const unsigned char* h = data_.data() + (nextStreamByte_ - base_);
        if (h[0] != 'B' || h[1] != 'Z' || h[2] != 'h' || h[3] < '1' || h[3] > '9') {
            // A first stream that is no stream is damage. After a stream,
            // anything is ignored as bzip2 does, unless a block magic
            // follows: then a stream header was damaged, and what lies
            // before that block is a damaged block of its own.
            if (!anyStream_) {
                end_ = TDecodeEnd::Damaged;
                scanEnded_ = true;
                return;
            }
            inStream_ = brokenHeader_ = true;
            streamBits_ = blockStart_ = nextStreamByte_ * 8;
            return;
        }
        level_ = h[3];
        inStream_ = anyStream_ = true;
        streamBits_ = (nextStreamByte_ + 4) * 8;
        blockStart_ = UINT64_MAX;
    }

    // A magic at Bit: the block before it, if any, is complete.
    void Boundary(uint64_t bit, bool endOfStream)
    {
        brokenHeader_ = false;
        if (blockStart_ != UINT64_MAX)
            Launch(blockStart_, bit, false);
        blockStart_ = endOfStream ? UINT64_MAX : bit;
    }

    // Wraps bits [From, To) in a stream of their own and decodes it on a thread.
    void Launch(uint64_t from, uint64_t to, bool cut)
    {
        const uint64_t rel = (from - base_ * 8), relTo = (to - base_ * 8);
        TBitWriter w;
        w.Put('B', 8), w.Put('Z', 8), w.Put('h', 8), w.Put(static_cast<uint8_t>(level_), 8);
        w.PutBits(data_, rel, relTo);
        if (!cut && relTo - rel >= 80) {
            uint64_t crc = 0;
            for (uint64_t b = rel + 48; b < rel + 80; ++b)
                crc = crc << 1 | ((data_[b / 8] >> (7 - b % 8)) & 1);
            w.Put(kEndMagic, 48);
            w.Put(crc, 32);
        }
        auto stream = std::make_shared<std::vector<unsigned char>>(w.Finish());
        inFlight_.push_back(std::async(std::launch::async, [stream, from, to] {
            TBlockResult result = DecodeOneBlock(*stream);
            result.fromBit = from;
            result.toBit = to;
            return result;
        }));
    }

    void EndOfInput()
    {
        scanEnded_ = true;
        if (!anyStream_) {
            end_ = TDecodeEnd::Damaged;
        } else if (brokenHeader_) {
            // Only bytes after the last stream, which are ignored.
        } else if (inStream_) {
            // Cut inside a stream: the last block is decoded as far as it goes.
            end_ = TDecodeEnd::CutShort;
            if (blockStart_ != UINT64_MAX) {
                lastBlockCut_ = true;
                Launch(blockStart_, (base_ + data_.size()) * 8, true);
            }
        }
    }

    // Forgets the bytes before the current block's start (or before the
    // next stream's header).
    void DropConsumed()
    {
        uint64_t keep = nextStreamByte_;
        if (inStream_)
            keep = (blockStart_ != UINT64_MAX ? blockStart_ : streamBits_) / 8;
        keep = std::clamp<uint64_t>(keep, base_, base_ + data_.size());
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
        base_ = keep;
    }

    TCompressedSource& source_;
    std::vector<unsigned char> data_;  // compressed bytes from base_ on
    uint64_t base_ = 0;
    uint64_t window_ = 0;                // the last eight bytes read
    bool inStream_ = false, anyStream_ = false, scanEnded_ = false;
    bool brokenHeader_ = false;  // what follows a stream is no stream header
    uint64_t nextStreamByte_ = 0;        // where the next stream's header is due
    uint64_t streamBits_ = 0;            // the first bit after the stream header
    uint64_t blockStart_ = UINT64_MAX;   // the current block's magic, in bits
    char level_ = '9';
    std::deque<std::future<TBlockResult>> inFlight_;
    TBlockResult current_;
    size_t taken_ = 0;
    bool failed_ = false, lastBlockCut_ = false;
    bool damagedBlock_ = false;  // current_ failed; the decoding goes on after it
    TDecodeEnd end_ = TDecodeEnd::Complete;
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource& Source)
{
    if (std::thread::hardware_concurrency() < 2)
        return std::make_unique<TBzip2Decoder>(Source);
    return std::make_unique<TParallelBzip2Decoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Bzip2);
}

#endif

}  // namespace ozlo
