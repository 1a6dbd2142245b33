// bzip2 through libbz2, one stream or many (as pbzip2 writes them), its
// blocks decoded on worker threads.
//
// Every bzip2 block starts with a 48-bit magic at any bit offset and decodes
// on its own. The blocks are found by their magic, each is wrapped in a
// stream of its own (the stream header, the block's bits, the end magic and
// the block's CRC as the stream's), and libbz2 decodes them on a few worker
// threads while this thread finds the next ones; their bytes come out in
// order. A block that fails (its data does not decode, or its CRC is wrong)
// gives the bytes libbz2 made, which cannot be trusted, and the decoding
// goes on with the next block; only a block that the end of the file cuts
// ends it. Decoding can start again at any block's magic, given the block
// size of its stream: the checkpoints are block starts.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_BZIP2)
#include <bzlib.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace ozlo {

#if defined(OZLO_HAVE_BZIP2)

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr uint64_t kEndMagic = 0x177245385090ull;
constexpr uint64_t kMagicMask = (uint64_t{1} << 48) - 1;

// ---- finding the magics -------------------------------------------------

uint64_t LoadBigEndian64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

// Count (at most 57) bits from bit At of Data, bit 0 being the top bit of Data[0].
uint64_t BitsAt(const unsigned char* data, uint64_t at, int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i, ++at)
        v = v << 1 | ((data[at / 8] >> (7 - at % 8)) & 1);
    return v;
}

// A magic that starts S bits into byte I lies over bytes I .. I+6, and
// bytes I+1 and I+2 lie wholly inside it: for each value of either, the
// (magic, S) pairs it allows. Bit 8 * Kind + S, Kind 0 for a block, 1 for
// the end. Both bytes agree on a pair about once in 4,000 random bytes.
struct TMagicFilter {
    std::array<uint16_t, 256> second{}, third{};
    TMagicFilter()
    {
        const uint64_t magics[2] = {kBlockMagic, kEndMagic};
        for (int kind = 0; kind < 2; ++kind) {
            for (int s = 0; s < 8; ++s) {
                const uint64_t placed = magics[kind] << (16 - s);
                const auto pair = static_cast<uint16_t>(1u << (8 * kind + s));
                second[(placed >> 48) & 0xFF] |= pair;
                third[(placed >> 40) & 0xFF] |= pair;
            }
        }
    }
};

struct TMagicHit {
    uint64_t bit = 0;
    bool end = false;  // the end-of-stream magic
};

// The first magic starting at a bit in [From, To) of Data; Data holds 8
// bytes from the byte of bit To - 1 on (zeros past the end of the file).
bool FindMagic(const unsigned char* data, uint64_t from, uint64_t to, TMagicHit& hit)
{
    static const TMagicFilter filter;
    for (uint64_t byte = from / 8; byte * 8 < to; ++byte) {
        const uint16_t pairs = filter.second[data[byte + 1]] & filter.third[data[byte + 2]];
        if (pairs == 0)
            continue;
        const uint64_t word = LoadBigEndian64(data + byte);
        for (int s = 0; s < 8; ++s) {
            const uint64_t bit = byte * 8 + static_cast<uint64_t>(s);
            if (bit < from || bit >= to || (pairs & (0x101u << s)) == 0)
                continue;
            const uint64_t candidate = (word >> (16 - s)) & kMagicMask;
            if (candidate == kBlockMagic || candidate == kEndMagic) {
                hit = TMagicHit{bit, candidate == kEndMagic};
                return true;
            }
        }
    }
    return false;
}

// ---- wrapping a block as a stream ---------------------------------------

// Bits appended most significant first.
class TBitWriter {
public:
    explicit TBitWriter(size_t expected) { out_.reserve(expected); }
    // Count is at most 48.
    void Put(uint64_t bits, int count)
    {
        acc_ = acc_ << count | (bits & ((uint64_t{1} << count) - 1));
        n_ += count;
        while (n_ >= 8) {
            n_ -= 8;
            out_.push_back(static_cast<unsigned char>(acc_ >> n_));
        }
        acc_ &= (uint64_t{1} << n_) - 1;
    }
    // Bits [From, To) of Data.
    void PutBits(const unsigned char* data, uint64_t from, uint64_t to)
    {
        const uint64_t whole = (to - from) / 8;
        if (n_ != 0) {
            for (uint64_t i = 0; i < whole; ++i, from += 8)
                Put(BitsAt(data, from, 8), 8);
        } else {
            // Byte-aligned here: each byte made of two shifted source bytes.
            const size_t old = out_.size();
            out_.resize(old + whole);
            const unsigned char* p = data + from / 8;
            const unsigned shift = from % 8;
            unsigned char* q = out_.data() + old;
            if (shift == 0) {
                std::memcpy(q, p, whole);
            } else {
                for (uint64_t i = 0; i < whole; ++i)
                    q[i] = static_cast<unsigned char>(p[i] << shift | p[i + 1] >> (8 - shift));
            }
            from += whole * 8;
        }
        Put(BitsAt(data, from, static_cast<int>(to - from)), static_cast<int>(to - from));
    }
    std::vector<unsigned char> Finish()
    {
        if (n_ > 0)
            out_.push_back(static_cast<unsigned char>(acc_ << (8 - n_)));
        return std::move(out_);
    }

private:
    std::vector<unsigned char> out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// One block, from the compressed bits to its plain bytes.
struct TBlockJob {
    uint64_t fromBit = 0, toBit = 0;  // where the block lies in the data
    char level = '9';                 // the block size of its stream
    bool atMagic = true;  // a block's magic starts it: decoding may start there
    std::vector<unsigned char> stream;  // the block wrapped as a stream of its own
    std::vector<unsigned char> plain;
    bool whole = false;  // decoded to its end with the right CRC
    bool done = false;
};

void DecodeOneBlock(TBlockJob& job, const std::atomic<bool>& stop)
{
    constexpr unsigned kPiece = 256 * 1024;
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        throw EOzloError("Out of memory");
    bz.next_in = reinterpret_cast<char*>(job.stream.data());
    bz.avail_in = static_cast<unsigned>(job.stream.size());
    job.plain.clear();
    int ret = BZ_OK;
    while (ret == BZ_OK && !stop) {
        const size_t before = job.plain.size();
        job.plain.resize(before + kPiece);
        bz.next_out = reinterpret_cast<char*>(job.plain.data() + before);
        bz.avail_out = kPiece;
        ret = BZ2_bzDecompress(&bz);
        job.plain.resize(job.plain.size() - bz.avail_out);
        if (ret == BZ_OK && bz.avail_in == 0 && bz.avail_out > 0)
            break;  // the block's bits ended early
    }
    BZ2_bzDecompressEnd(&bz);
    job.whole = ret == BZ_STREAM_END;
    job.stream = {};
}

// ---- the worker threads -------------------------------------------------

// Jobs decoded on worker threads, taken back in the order they were added.
class TBlockPool {
public:
    explicit TBlockPool(size_t workers)
    {
        for (size_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~TBlockPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    void Add(std::unique_ptr<TBlockJob> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    // The oldest job, once decoded; null when there is none.
    std::unique_ptr<TBlockJob> TakeOldest()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (jobs_.empty())
            return nullptr;
        finished_.wait(lock, [this] { return jobs_.front()->done || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
        std::unique_ptr<TBlockJob> job = std::move(jobs_.front());
        jobs_.pop_front();
        --started_;
        decodedBytes_ -= job->plain.size();
        return job;
    }
    // Jobs added and not yet taken.
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }
    // Plain bytes of the decoded jobs not yet taken.
    size_t DecodedBytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return decodedBytes_;
    }
    // Where the oldest job starts, if there is one that decoding may start at.
    bool OldestStart(uint64_t& bit, char& level)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.empty() || !jobs_.front()->atMagic)
            return false;
        bit = jobs_.front()->fromBit;
        level = jobs_.front()->level;
        return true;
    }
    // A taken job's output buffer, to be filled again.
    void Recycle(std::vector<unsigned char> plain)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < threads_.size() && plain.capacity() <= kLargestSpare)
            spare_.push_back(std::move(plain));
    }

private:
    static constexpr size_t kLargestSpare = 4 << 20;

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || started_ < jobs_.size(); });
            if (stopping_)
                return;
            TBlockJob& job = *jobs_[started_++];
            if (!spare_.empty()) {
                job.plain = std::move(spare_.back());
                spare_.pop_back();
            }
            lock.unlock();
            try {
                DecodeOneBlock(job, stopping_);
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                finished_.notify_all();
                continue;
            }
            lock.lock();
            job.done = true;
            decodedBytes_ += job.plain.size();
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::unique_ptr<TBlockJob>> jobs_;
    size_t started_ = 0;  // jobs_[0 .. started_) are decoding or decoded
    size_t decodedBytes_ = 0;
    std::vector<std::vector<unsigned char>> spare_;
    std::exception_ptr failure_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// Where decoding starts again: a block's magic, Shift bits into the byte
// at Compressed, in a stream of the block size Level.
struct TBzip2Resume : TResumeState {
    unsigned shift = 0;
    char level = '9';
};

// ---- the decoder --------------------------------------------------------

class TParallelBzip2Decoder : public TPlainDecoder {
public:
    explicit TParallelBzip2Decoder(TCompressedSource& source) : source_(source) {}

    int64_t Unvouched() const override { return damagedBlock_ ? static_cast<int64_t>(taken_) : 0; }

    // At a block's end, the start of the next one.
    std::shared_ptr<const TResumeState> SaveState(const unsigned char*, size_t) override
    {
        if (!current_ || taken_ != current_->plain.size() || failed_)
            return nullptr;
        FillPipeline();
        auto state = std::make_shared<TBzip2Resume>();
        uint64_t bit = 0;
        if (!pool_.OldestStart(bit, state->level))
            return nullptr;
        state->Compressed = static_cast<int64_t>(bit / 8);
        state->shift = static_cast<unsigned>(bit % 8);
        return state;
    }

    void Resume(const TResumeState& state) override
    {
        const auto& at = dynamic_cast<const TBzip2Resume&>(state);
        level_ = at.level;
        inStream_ = anyStream_ = true;
        streamBits_ = scanBit_ = at.shift;
        blockStart_ = UINT64_MAX;
    }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if ((!current_ || taken_ == current_->plain.size()) && !NextBlock()) {
            Finish(end_);
            return 0;
        }
        const size_t n = std::min(capacity, current_->plain.size() - taken_);
        std::memcpy(out, current_->plain.data() + taken_, n);
        taken_ += n;
        if (taken_ == current_->plain.size()) {
            if (failed_)
                Finish(end_);
            if (damagedBlock_) {
                damagedBlock_ = false;
                const auto from = static_cast<int64_t>(current_->fromBit / 8);
                Resumes(TDamageNote{from, static_cast<int64_t>((current_->toBit + 7) / 8) - from,
                                    static_cast<int64_t>(current_->plain.size())});
            }
        }
        return n;
    }

private:
    // Enough blocks queued that no worker waits while the oldest is handed
    // over, but few: a block's plain bytes can be tens of megabytes (runs
    // of one byte, as the zero blocks of a tar).
    const size_t workers_ = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t queueLimit_ = 3 * workers_;
    static constexpr size_t kDecodedLimit = 16 << 20;
    static constexpr size_t kReadSize = 256 * 1024;
    static constexpr uint64_t kLongestBlock = 4 * 1024 * 1024;

    // Takes the next decoded block; false when there is none.
    bool NextBlock()
    {
        FillPipeline();
        if (current_)
            pool_.Recycle(std::move(current_->plain));
        current_ = pool_.TakeOldest();
        taken_ = 0;
        if (!current_)
            return false;
        if (!current_->whole && lastBlockCut_ && scanEnded_ && pool_.Count() == 0) {
            // The block the end of the file cut: the bytes made before
            // the cut, then the end.
            end_ = TDecodeEnd::CutShort;
            failed_ = true;
        }
        damagedBlock_ = !current_->whole && !failed_;
        FillPipeline();
        return true;
    }

    // Scans for blocks until enough are queued or the data has ended.
    void FillPipeline()
    {
        while (!failed_ && !scanEnded_ && pool_.Count() < queueLimit_ && pool_.DecodedBytes() < kDecodedLimit)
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
        Scan(false);
        // No block is this long: the bytes after the last stream are not
        // a damaged stream.
        const uint64_t endBit = (base_ + data_.size()) * 8;
        if (brokenHeader_ && endBit - blockStart_ > 8 * kLongestBlock) {
            scanEnded_ = true;
        } else if (inStream_ && blockStart_ != UINT64_MAX && endBit - blockStart_ > 8 * kLongestBlock) {
            // Damage that destroyed the magics of many blocks: handed over
            // (and failed) in pieces, so that it is never all in memory.
            Launch(blockStart_, scanBit_, false);
            blockStart_ = scanBit_;
            atMagic_ = false;
        }
        DropConsumed();
    }

    // Finds the stream headers and magics in the bytes read; AtEnd when no
    // more will come.
    void Scan(bool atEnd)
    {
        const size_t have = data_.size();
        const uint64_t haveBits = (base_ + have) * 8;
        // A magic is searched with the 8 bytes from its first at hand.
        const uint64_t searchable = atEnd ? haveBits : (haveBits >= 56 ? haveBits - 56 : 0);
        if (atEnd)
            data_.resize(data_.size() + 8, 0);
        while (!scanEnded_) {
            if (!inStream_) {
                if (!StreamHeader(have))
                    break;
                continue;
            }
            TMagicHit hit;
            const uint64_t from = std::max(scanBit_, streamBits_);
            if (from >= searchable || !FindMagic(data_.data(), from - base_ * 8, searchable - base_ * 8, hit)) {
                scanBit_ = std::max(from, searchable);
                break;
            }
            hit.bit += base_ * 8;
            if (hit.bit + 48 > haveBits) {
                scanBit_ = searchable;
                break;
            }
            scanBit_ = hit.bit + 48;
            Boundary(hit.bit, hit.end);
            if (hit.end) {
                // The combined CRC follows; the next stream starts at a byte.
                nextStreamByte_ = (hit.bit + 48 + 32 + 7) / 8;
                inStream_ = false;
            }
        }
        if (atEnd)
            data_.resize(have);
    }

    // Between streams: "BZh" and a level digit at nextStreamByte_. False
    // while its bytes are not among the Have read.
    bool StreamHeader(size_t have)
    {
        if (base_ + have < nextStreamByte_ + 4)
            return false;
        const unsigned char* h = data_.data() + (nextStreamByte_ - base_);
        if (h[0] != 'B' || h[1] != 'Z' || h[2] != 'h' || h[3] < '1' || h[3] > '9') {
            // A first stream that is no stream is damage. After a stream,
            // anything is ignored as bzip2 does, unless a block magic
            // follows: then a stream header was damaged, and what lies
            // before that block is a damaged block of its own.
            if (!anyStream_) {
                end_ = TDecodeEnd::Damaged;
                scanEnded_ = true;
                return false;
            }
            inStream_ = brokenHeader_ = true;
            atMagic_ = false;
            streamBits_ = scanBit_ = blockStart_ = nextStreamByte_ * 8;
            return true;
        }
        level_ = static_cast<char>(h[3]);
        inStream_ = anyStream_ = true;
        streamBits_ = scanBit_ = (nextStreamByte_ + 4) * 8;
        blockStart_ = UINT64_MAX;
        return true;
    }

    // A magic at Bit: the block before it, if any, is complete.
    void Boundary(uint64_t bit, bool endOfStream)
    {
        brokenHeader_ = false;
        if (blockStart_ != UINT64_MAX)
            Launch(blockStart_, bit, false);
        blockStart_ = endOfStream ? UINT64_MAX : bit;
        atMagic_ = true;
    }

    // Wraps bits [From, To) in a stream of their own and queues it.
    void Launch(uint64_t from, uint64_t to, bool cut)
    {
        const unsigned char* data = data_.data();
        const uint64_t rel = from - base_ * 8, relTo = to - base_ * 8;
        TBitWriter w(static_cast<size_t>((to - from) / 8 + 16));
        w.Put('B', 8), w.Put('Z', 8), w.Put('h', 8), w.Put(static_cast<uint8_t>(level_), 8);
        w.PutBits(data, rel, relTo);
        if (!cut && relTo - rel >= 80) {
            w.Put(kEndMagic, 48);
            w.Put(BitsAt(data, rel + 48, 32), 32);
        }
        auto job = std::make_unique<TBlockJob>();
        job->fromBit = from;
        job->toBit = to;
        job->level = level_;
        job->atMagic = atMagic_;
        job->stream = w.Finish();
        pool_.Add(std::move(job));
    }

    void EndOfInput()
    {
        Scan(true);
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
            keep = std::min(blockStart_, std::max(scanBit_, streamBits_)) / 8;
        keep = std::clamp<uint64_t>(keep, base_, base_ + data_.size());
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
        base_ = keep;
    }

    TCompressedSource& source_;
    std::vector<unsigned char> data_;  // compressed bytes from base_ on
    uint64_t base_ = 0;
    uint64_t scanBit_ = 0;  // no magic starts before it that was not seen
    bool inStream_ = false, anyStream_ = false, scanEnded_ = false;
    bool brokenHeader_ = false;  // what follows a stream is no stream header
    bool atMagic_ = true;        // the current block starts at a magic
    uint64_t nextStreamByte_ = 0;        // where the next stream's header is due
    uint64_t streamBits_ = 0;            // the first bit after the stream header
    uint64_t blockStart_ = UINT64_MAX;   // the current block's magic, in bits
    char level_ = '9';
    std::unique_ptr<TBlockJob> current_;
    size_t taken_ = 0;
    bool failed_ = false, lastBlockCut_ = false;
    bool damagedBlock_ = false;  // current_ failed; the decoding goes on after it
    TDecodeEnd end_ = TDecodeEnd::Complete;
    TBlockPool pool_{workers_};  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource& Source)
{
    return std::make_unique<TParallelBzip2Decoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeBzip2Decoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Bzip2);
}

#endif

}  // namespace ozlo
