// gzip, one member or many (as pigz and concatenated files have them):
// through ISA-L's inflate where the build has it, zlib otherwise.
//
// After damage the decoding goes on. Deflate blocks start at any bit, and
// a dynamic-Huffman or stored block has a header that random bits rarely
// imitate (DeflateSearch.h); a candidate found after the damage is
// confirmed by decoding a stretch from it without error. The 32 KiB that
// its copies reach back into are lost, so the decoding after a restart runs
// twice, over two different fillers for them: the bytes that differ are the
// ones copied from the lost window, and all up to the last of them cannot
// be trusted. The next member's header is a place to go on from too.
#include "input/Decompress.h"
#include "input/DeflateSearch.h"

#if defined(OZLO_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#elif defined(OZLO_HAVE_ZLIB)
#include <zlib.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace ozlo {

#if defined(OZLO_HAVE_ISAL) || defined(OZLO_HAVE_ZLIB)

namespace {

enum class TStep { More, End, Error, CheckFailed };

constexpr size_t kHistory = 32 * 1024;

#if defined(OZLO_HAVE_ISAL)

// One call of ISA-L over what is left of In and Out; both move on past what it used.
int InflateStep(inflate_state& state, const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
{
    state.next_in = const_cast<unsigned char*>(in);
    state.avail_in = static_cast<uint32_t>(inLeft);
    state.next_out = out;
    state.avail_out = static_cast<uint32_t>(outLeft);
    const int ret = isal_inflate(&state);
    in = state.next_in;
    inLeft = state.avail_in;
    outLeft = state.avail_out;
    return ret;
}

// Members through the library's own handling of the gzip header and trailer.
class TMemberInflate {
public:
    TMemberInflate() : state_(std::make_unique<inflate_state>()) { Reset(); }
    void Reset()
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }
    TStep Step(const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
    {
        const int ret = InflateStep(*state_, in, inLeft, out, outLeft);
        if (ret == ISAL_INCORRECT_CHECKSUM)
            return TStep::CheckFailed;
        if (ret < 0)
            return TStep::Error;
        return state_->block_state == ISAL_BLOCK_FINISH ? TStep::End : TStep::More;
    }
    // Bytes the last step read past the trailer; 0 here.
    size_t UnreadAfterCheck() const { return 0; }

    size_t ResumeWindow() const { return ISAL_DEF_HIST_SIZE; }

    struct TSaved {
        std::vector<unsigned char> State, Window;
        bool Pending = false;  // Window is the library's buffer as it was
    };

    // The library's state is copied whole but for its output buffer, of
    // which what matters is kept: the bytes it holds still to hand over
    // with the history before them, or else the window the caller hands
    // over. The running CRC and the bits already taken go with the state,
    // so a member resumed in its middle still checks its trailer.
    bool Save(const unsigned char* recent, size_t length, TSaved& saved) const
    {
        if (state_->block_state == ISAL_BLOCK_INPUT_DONE || state_->block_state == ISAL_BLOCK_FINISH)
            return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(state_.get());
        saved.State.assign(bytes, bytes + kStateBytes);
        saved.Pending = state_->tmp_out_processed != state_->tmp_out_valid;
        if (saved.Pending)
            saved.Window.assign(state_->tmp_out_buffer, state_->tmp_out_buffer + state_->tmp_out_valid);
        else
            saved.Window.assign(recent, recent + length);
        return true;
    }

    void Restore(const TSaved& saved)
    {
        std::memcpy(state_.get(), saved.State.data(), kStateBytes);
        if (!saved.Window.empty())
            std::memcpy(state_->tmp_out_buffer, saved.Window.data(), saved.Window.size());
        if (saved.Pending)
            return;
        // As isal_inflate_set_dict does: the window becomes the history in
        // the library's own output buffer.
        const auto windowLength = static_cast<int32_t>(saved.Window.size());
        state_->tmp_out_valid = state_->tmp_out_processed = windowLength;
        state_->dict_length = static_cast<uint32_t>(windowLength);
    }

    // The state before a call, to decode its input again: the library's
    // own buffer goes with it as far as it holds bytes (the history, and
    // any still to hand over).
    struct TSnapshot {
        std::vector<unsigned char> State, Buffer;
    };
    // Each call starts by decoding into, and copying out of, the library's
    // own buffer: long calls make that cost small.
    static constexpr size_t kCallInput = 256 * 1024;

    void Snap(TSnapshot& snapshot) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(state_.get());
        snapshot.State.assign(bytes, bytes + kStateBytes);
        snapshot.Buffer.assign(state_->tmp_out_buffer, state_->tmp_out_buffer + state_->tmp_out_valid);
    }
    void Rewind(const TSnapshot& snapshot)
    {
        std::memcpy(state_.get(), snapshot.State.data(), kStateBytes);
        if (!snapshot.Buffer.empty())  // an empty vector's data() may be null
            std::memcpy(state_->tmp_out_buffer, snapshot.Buffer.data(), snapshot.Buffer.size());
    }

private:
    static constexpr size_t kStateBytes = offsetof(inflate_state, tmp_out_buffer);
    std::unique_ptr<inflate_state> state_;
};

// Bare deflate from a bit inside a byte, over a given history.
class TRawInflate {
public:
    TRawInflate() : state_(std::make_unique<inflate_state>()) {}
    void Start(unsigned char first, int bit, const unsigned char* window, size_t length)
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;
        dict_.assign(window, window + length);
        isal_inflate_set_dict(state_.get(), dict_.data(), static_cast<uint32_t>(length));
        state_->read_in = first >> bit;
        state_->read_in_length = 8 - bit;
    }
    TStep Step(const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
    {
        const int ret = InflateStep(*state_, in, inLeft, out, outLeft);
        if (ret < 0)
            return TStep::Error;
        return state_->block_state == ISAL_BLOCK_FINISH ? TStep::End : TStep::More;
    }
    // Whole bytes taken into the bit buffer but not used when the last
    // block ended: the trailer starts that many bytes back.
    size_t Unread() const { return state_->read_in_length > 0 ? static_cast<size_t>(state_->read_in_length) / 8 : 0; }

private:
    std::unique_ptr<inflate_state> state_;
    std::vector<unsigned char> dict_;
};

#else

// One call of zlib's inflate over what is left of In and Out; both move on past what it used.
int InflateStep(z_stream& zs, const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
{
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = static_cast<uInt>(inLeft);
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(outLeft);
    const int ret = inflate(&zs, Z_NO_FLUSH);
    in = zs.next_in;
    inLeft = zs.avail_in;
    outLeft = zs.avail_out;
    return ret;
}

class TMemberInflate {
public:
    TMemberInflate()
    {
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
            throw EOzloError("Out of memory");
    }
    ~TMemberInflate() { inflateEnd(&zs_); }
    TMemberInflate(const TMemberInflate&) = delete;
    TMemberInflate& operator=(const TMemberInflate&) = delete;
    void Reset() { inflateReset(&zs_); }
    TStep Step(const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
    {
        const int ret = InflateStep(zs_, in, inLeft, out, outLeft);
        unreadAfterCheck_ = 0;
        if (ret == Z_STREAM_END)
            return TStep::End;
        if (ret == Z_OK || ret == Z_BUF_ERROR)
            return TStep::More;
        if (zs_.msg != nullptr && std::strcmp(zs_.msg, "incorrect data check") == 0) {
            // zlib stops after the CRC, before the size that follows it.
            unreadAfterCheck_ = 4;
            return TStep::CheckFailed;
        }
        if (zs_.msg != nullptr && std::strcmp(zs_.msg, "incorrect length check") == 0)
            return TStep::CheckFailed;
        return TStep::Error;
    }
    // Trailer bytes the last step left when its check failed.
    size_t UnreadAfterCheck() const { return unreadAfterCheck_; }

    size_t ResumeWindow() const { return 0; }

    // zlib copies its whole state, window included.
    struct TSaved {
        ~TSaved()
        {
            if (copied)
                inflateEnd(&Stream);
        }
        mutable z_stream Stream{};  // inflateCopy reads its source through a plain pointer
        bool copied = false;
    };
    bool Save(const unsigned char*, size_t, TSaved& saved) const
    {
        saved.copied = inflateCopy(&saved.Stream, const_cast<z_stream*>(&zs_)) == Z_OK;
        return saved.copied;
    }
    void Restore(const TSaved& saved)
    {
        inflateEnd(&zs_);
        if (inflateCopy(&zs_, &saved.Stream) != Z_OK)
            throw EOzloError("Out of memory");
    }

    // zlib's calls cost little each: its calls stay short, and are never
    // decoded again.
    struct TSnapshot {};
    static constexpr size_t kCallInput = 32 * 1024;
    void Snap(TSnapshot&) const {}
    void Rewind(const TSnapshot&) {}

private:
    z_stream zs_{};
    size_t unreadAfterCheck_ = 0;
};

class TRawInflate {
public:
    TRawInflate()
    {
        if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK)
            throw EOzloError("Out of memory");
    }
    ~TRawInflate() { inflateEnd(&zs_); }
    TRawInflate(const TRawInflate&) = delete;
    TRawInflate& operator=(const TRawInflate&) = delete;
    void Start(unsigned char first, int bit, const unsigned char* window, size_t length)
    {
        inflateReset(&zs_);
        inflateSetDictionary(&zs_, window, static_cast<uInt>(length));
        inflatePrime(&zs_, 8 - bit, first >> bit);
    }
    TStep Step(const unsigned char*& in, size_t& inLeft, unsigned char* out, size_t& outLeft)
    {
        const int ret = InflateStep(zs_, in, inLeft, out, outLeft);
        if (ret == Z_STREAM_END)
            return TStep::End;
        return ret == Z_OK || ret == Z_BUF_ERROR ? TStep::More : TStep::Error;
    }
    size_t Unread() const { return 0; }

private:
    z_stream zs_{};
};

#endif

bool AnotherMemberFollows(TInputWindow& in)
{
    return in.Fill(4) >= 4 && LooksLikeGzipMember(in.Data());
}

// Where decoding may go on after damage.
struct TRestart {
    bool Found = false;
    bool Member = false;  // at a member header, else at a deflate block
    int64_t Bit = 0;      // the compressed offset, in bits
};

class TGzipDecoder : public TPlainDecoder {
public:
    explicit TGzipDecoder(TCompressedSource& source) : in_(source, kReadSize, kKeptBehind) {}

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        notedThisStep_ = false;
        if (deferred_) {
            Note(*deferred_);
            deferred_.reset();
            if (deferredEnd_)
                Finish(TDecodeEnd::Damaged);
            return 0;
        }
        if (afterPendingDue_) {
            afterPendingDue_ = false;
            AfterPending();
            return 0;
        }
        if (handedOut_ < pending_.size())
            return HandOutPending(out, capacity);
        if (twin_)
            return DecodeTwice();
        return raw_ ? DecodeRaw(out, capacity) : DecodeMember(out, capacity);
    }

public:
    // A member's bytes are vouched for by its trailer.
    int64_t Unvouched() const override { return plain_ - memberPlain_; }

    size_t ResumeWindow() const override { return member_.ResumeWindow(); }

    std::shared_ptr<const TResumeState> SaveState(const unsigned char* recent, size_t length) override
    {
        if (raw_ || handedOut_ < pending_.size())
            return nullptr;  // after damage in this member: no checkpoints
        auto saved = std::make_shared<TSavedGzip>();
        if (!member_.Save(recent, length, saved->Inflate))
            return nullptr;
        saved->Compressed = in_.Taken();
        saved->PlainInMember = plain_ - memberPlain_;
        return saved;
    }

    void Resume(const TResumeState& state) override
    {
        const auto& saved = dynamic_cast<const TSavedGzip&>(state);
        member_.Restore(saved.Inflate);
        memberPlain_ = plain_ - saved.PlainInMember;
    }

private:
    struct TSavedGzip : TResumeState {
        TMemberInflate::TSaved Inflate;
        int64_t PlainInMember = 0;
    };

    // The search reads ahead of where it then starts decoding: at most a
    // piece to scan and what confirming a candidate at its end reads.
    static constexpr size_t kScanPiece = 256 * 1024;
    static constexpr size_t kConfirmInput = 256 * 1024;
    static constexpr size_t kKeptBehind = kScanPiece + kConfirmInput + 64 * 1024;
    // As much as is kept behind, so that keeping it costs a copy of at most
    // what is read.
    static constexpr size_t kReadSize = kKeptBehind;
    // Input per step, so that the plain bytes made from a stretch of
    // compressed ones are known closely enough.
    static constexpr size_t kStepInput = 32 * 1024;
    static constexpr bool kLongCalls = TMemberInflate::kCallInput > kStepInput;
    struct TSnapshotAt {
        TMemberInflate::TSnapshot State;
        int64_t Compressed = -1;
        int64_t Plain = 0;
    };
    // How far back from where the library noticed damage the search starts
    // and the bytes made are doubted: random bits decode as something for a
    // while before they break a rule.
    static constexpr int64_t kDoubtBack = 32 * 1024;
    // A candidate block is taken when this much decodes from it without error.
    static constexpr size_t kConfirmPlain = 64 * 1024;
    static constexpr int64_t kConfirmPast = 16 * 1024;
    // The twin decoding stops after this many bytes untouched by the lost
    // window, or at most this many bytes in all.
    static constexpr size_t kCleanRun = kHistory;
    static constexpr size_t kMostPending = 8 * 1024 * 1024;

    // ---- the normal path -------------------------------------------------
    size_t DecodeMember(unsigned char* out, size_t capacity)
    {
        const bool longCall = kLongCalls && in_.Taken() >= shortUntil_;
        if (longCall)
            TakeSnapshot();
        size_t outLeft = capacity;
        const size_t most = longCall ? TMemberInflate::kCallInput : kStepInput;
        const TStep step = Feed(most, [&](const unsigned char*& in, size_t& inLeft) {
            return member_.Step(in, inLeft, out, outLeft);
        });
        const size_t made = capacity - outLeft;
        const bool damaged = step == TStep::Error || step == TStep::CheckFailed;
        if (longCall && damaged && DecodeAgainInShortCalls(step))
            return 0;
        Made(made);
        switch (step) {
        case TStep::End: MemberDone(false); break;
        case TStep::CheckFailed:
            in_.MoveTo(in_.Taken() + static_cast<int64_t>(member_.UnreadAfterCheck()));
            MemberDone(true);
            break;
        case TStep::Error: Recover(in_.Taken()); break;
        case TStep::More:
            if (made == 0 && in_.Available() == 0 && in_.Exhausted())
                Finish(TDecodeEnd::CutShort);
            break;
        }
        return made;
    }

    // Offers the library the next input; takes what it used.
    template <typename TLibraryStep>
    TStep Feed(TLibraryStep&& libraryStep)
    {
        return Feed(kStepInput, std::forward<TLibraryStep>(libraryStep));
    }
    template <typename TLibraryStep>
    TStep Feed(size_t most, TLibraryStep&& libraryStep)
    {
        if (in_.Available() == 0)
            in_.Fill();
        const size_t offered = std::min(in_.Available(), most);
        const unsigned char* in = in_.Data();
        size_t inLeft = offered;
        const TStep step = libraryStep(in, inLeft);
        in_.Take(offered - inLeft);
        return step;
    }

    void TakeSnapshot()
    {
        newest_ ^= 1;
        TSnapshotAt& snapshot = snapshots_[newest_];
        member_.Snap(snapshot.State);
        snapshot.Compressed = in_.Taken();
        snapshot.Plain = plain_;
    }

    // A long call met damage: it is decoded again in short calls, so that
    // the damage comes with the same steps and marks as short calls give.
    // Before an error the call before it is decoded once more too, into
    // scratch, for its marks: the bytes doubted then stay as few. False
    // when the input to do so is no longer at hand.
    bool DecodeAgainInShortCalls(TStep step)
    {
        const TSnapshotAt& current = snapshots_[newest_];
        const TSnapshotAt& previous = snapshots_[newest_ ^ 1];
        const int64_t reached = in_.Taken();
        if (step == TStep::Error && previous.Compressed >= floor_ && previous.Compressed < current.Compressed) {
            in_.MoveTo(previous.Compressed);
            if (in_.Taken() == previous.Compressed) {
                member_.Rewind(previous.State);
                while (!marks_.empty() && marks_.back().compressed > previous.Compressed)
                    marks_.pop_back();
                MarkShortCalls(previous.Plain, current.Compressed);
            }
        }
        in_.MoveTo(current.Compressed);
        if (in_.Taken() != current.Compressed) {
            in_.MoveTo(reached);
            return false;
        }
        member_.Rewind(current.State);
        shortUntil_ = reached;
        return true;
    }

    // Decodes from the state now up to compressed byte Until into scratch,
    // marking each short call; Plain: the bytes made before.
    void MarkShortCalls(int64_t plain, int64_t until)
    {
        scratch_.resize(kConfirmPlain);
        while (in_.Taken() < until) {
            const int64_t before = in_.Taken();
            size_t outLeft = scratch_.size();
            const size_t most = std::min(kStepInput, static_cast<size_t>(until - before));
            const TStep step = Feed(most, [&](const unsigned char*& in, size_t& inLeft) {
                return member_.Step(in, inLeft, scratch_.data(), outLeft);
            });
            plain += static_cast<int64_t>(scratch_.size() - outLeft);
            marks_.push_back({in_.Taken(), plain});
            if (step != TStep::More || (in_.Taken() == before && outLeft == scratch_.size()))
                return;
        }
    }

    void Made(size_t count)
    {
        plain_ += static_cast<int64_t>(count);
        marks_.push_back({in_.Taken(), plain_});
        while (marks_.size() > 2 && marks_[1].compressed < in_.Taken() - 4 * kDoubtBack)
            marks_.pop_front();
    }

    // The first plain byte made from compressed byte At or later, as far as
    // the steps tell; not before From.
    int64_t PlainFrom(int64_t at, int64_t from) const
    {
        int64_t plain = from;
        for (const TMark& m : marks_)
            if (m.compressed <= at)
                plain = std::max(plain, m.plain);
        return plain;
    }

    // A damage note for this step, or for the next when this one has one.
    void Note(const TDamageNote& note)
    {
        if (notedThisStep_) {
            deferred_ = note;
            return;
        }
        Resumes(note);
        notedThisStep_ = true;
    }

    // A member ended; its trailer's check failed when CheckFailed, and no
    // check could be made when the member was resumed after damage.
    void MemberDone(bool checkFailed)
    {
        const int64_t end = in_.Taken();
        if (checkFailed || raw_) {
            // The note's place is the trailer, before any skip after it.
            TDamageNote note{end - 8, 0, plain_ - memberPlain_};
            note.CheckFailed = true;
            Note(note);
        }
        raw_.reset();
        memberPlain_ = plain_;
        floor_ = end;
        if (AnotherMemberFollows(in_)) {
            member_.Reset();
            MemberEnds(end);
        } else if (in_.Exhausted()) {
            Finish(TDecodeEnd::Complete);
        } else if (!Recover(end, true)) {
            // Anything after the last member (zeros that pad a tape block,
            // say) is ignored, as gzip does, unless a member or a block can
            // be found in it: then the next member's header was damaged.
            Finish(TDecodeEnd::Complete);
        }
    }

    // ---- after damage ----------------------------------------------------
    // Damage noticed at compressed byte ErrorAt: decoding goes on at the
    // next member or block found after it. AfterMember: ErrorAt is where a
    // member ended and something else follows. False when nothing was found.
    bool Recover(int64_t errorAt, bool afterMember = false)
    {
        const int64_t searchFrom = std::max(floor_, errorAt - kDoubtBack);
        in_.MoveTo(searchFrom);
        const int64_t from = in_.Taken();
        const int64_t doubtedFrom = afterMember ? plain_ : PlainFrom(from, std::max(memberPlain_, resumePlain_));
        const TRestart restart = FindRestart(from, errorAt);
        raw_.reset();
        twin_.reset();
        if (!restart.Found) {
            if (afterMember)
                return false;  // nothing but bytes to ignore
            in_.MoveTo(errorAt);
            const TDamageNote last{from, in_.Taken() - from, plain_ - doubtedFrom, false};
            if (notedThisStep_) {
                deferred_ = last;
                deferredEnd_ = true;
            } else {
                Note(last);
                Finish(TDecodeEnd::Damaged);
            }
            return false;
        }
        const int64_t at = restart.Bit / 8;
        noteBefore_ = TDamageNote{from, at - from, plain_ - doubtedFrom};
        floor_ = resumedAt_ = std::max(at, resumedAt_ + 1);
        resumePlain_ = plain_;
        if (restart.Member) {
            in_.MoveTo(at);
            member_.Reset();
            memberPlain_ = plain_;
            Note(noteBefore_);
            MemberEnds(at);
            return true;
        }
        in_.MoveTo(at);
        in_.Fill(1);
        const unsigned char first = in_.Data()[0];
        in_.Take(1);
        const int bit = static_cast<int>(restart.Bit % 8);
        raw_ = std::make_unique<TRawInflate>();
        twin_ = std::make_unique<TRawInflate>();
        raw_->Start(first, bit, Filler(0x00), kHistory);
        twin_->Start(first, bit, Filler(0xFF), kHistory);
        pending_.clear();
        handedOut_ = 0;
        lastUnsure_ = 0;
        return true;
    }

    static const unsigned char* Filler(unsigned char value)
    {
        static const std::vector<unsigned char> zeros(kHistory, 0x00), ones(kHistory, 0xFF);
        return value == 0 ? zeros.data() : ones.data();
    }

    // The next member header or confirmed block start at or after compressed
    // byte From that lets the decoding get past ErrorAt.
    TRestart FindRestart(int64_t from, int64_t errorAt)
    {
        std::vector<unsigned char> seen;  // compressed bytes from base on
        int64_t base = from;
        uint64_t bit = 0;  // the next bit of seen to try
        for (;;) {
            const size_t want = static_cast<size_t>(bit / 8) + kScanPiece + kConfirmInput + kBlockHeaderReach;
            while (seen.size() < want && in_.Fill() > 0) {
                const size_t n = std::min(in_.Available(), want - seen.size());
                seen.insert(seen.end(), in_.Data(), in_.Data() + n);
                in_.Take(n);
            }
            const bool atEnd = seen.size() < want;
            const size_t real = seen.size();
            if (real <= bit / 8)
                return {};
            seen.resize(real + kBlockHeaderReach, 0);  // room for the header checks' loads
            const uint64_t last = atEnd ? uint64_t{real} * 8 : uint64_t{real - kConfirmInput - kBlockHeaderReach} * 8;
            for (; bit < last; ++bit) {
                bit = NextCandidate(seen.data(), real, bit, last, base, errorAt);
                if (bit >= last)
                    break;
                const auto absolute = static_cast<int64_t>(base * 8 + static_cast<int64_t>(bit));
                if (bit % 8 == 0 && LooksLikeGzipMember(seen.data() + bit / 8))
                    return {true, true, absolute};
                if (Confirms(seen.data(), real, bit, base, errorAt))
                    return {true, false, absolute};
            }
            seen.resize(real);
            if (atEnd)
                return {};
            // Forget what was tried, keeping the bytes still ahead.
            const size_t drop = static_cast<size_t>(bit / 8);
            seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(drop));
            base += static_cast<int64_t>(drop);
            bit -= uint64_t{drop} * 8;
        }
    }

    // The next bit from Bit that could start a member or a block and would
    // get the decoding on: members after the one that failed, blocks from
    // any bit (a block before the damage fails again at it).
    uint64_t NextCandidate(const unsigned char* data, size_t real, uint64_t bit, uint64_t last, int64_t base,
                           int64_t errorAt) const
    {
        const uint64_t block = NextBlockCandidate(data, bit, last);
        for (uint64_t byte = (bit + 7) / 8; byte * 8 < block && byte + 4 <= real; ++byte) {
            const int64_t at = base + static_cast<int64_t>(byte);
            if (data[byte] == 0x1F && LooksLikeGzipMember(data + byte) && at > resumedAt_ && at + 16 >= errorAt)
                return byte * 8;
        }
        return block;
    }

    // Decoding from Bit makes kConfirmPlain bytes without error and gets
    // well past ErrorAt, or reaches the end of the member there with its
    // trailer in place (the data's end or another member after it).
    bool Confirms(const unsigned char* data, size_t real, uint64_t bit, int64_t base, int64_t errorAt)
    {
        if (!probe_)
            probe_ = std::make_unique<TRawInflate>();
        probe_->Start(data[bit / 8], static_cast<int>(bit % 8), Filler(0x00), kHistory);
        const unsigned char* in = data + bit / 8 + 1;
        size_t inLeft = real - static_cast<size_t>(bit / 8) - 1;
        size_t made = 0;
        scratch_.resize(kConfirmPlain);
        for (;;) {
            size_t outLeft = scratch_.size();
            const TStep step = probe_->Step(in, inLeft, scratch_.data(), outLeft);
            made += scratch_.size() - outLeft;
            const int64_t reached = base + (in - data);
            if (step == TStep::Error)
                return false;
            if (step == TStep::End) {
                const size_t trailer = static_cast<size_t>(in - data) - probe_->Unread();
                const bool lastMember = trailer + 8 == real && in_.Exhausted();
                return reached > errorAt &&
                       (lastMember || (trailer + 12 <= real && LooksLikeGzipMember(data + trailer + 8)));
            }
            if (made >= kConfirmPlain && reached > errorAt + kConfirmPast)
                return true;
            if (inLeft == 0 || outLeft == scratch_.size())
                return in_.Exhausted() && made > 0 && reached > errorAt;
        }
    }

    // Decodes the bytes after a restart twice, over two fillers for the lost
    // window, until a window's worth has come out the same in both.
    size_t DecodeTwice()
    {
        constexpr size_t kPiece = 256 * 1024;
        const size_t at = pending_.size();
        pending_.resize(at + kPiece);
        twinOut_.resize(kPiece);
        size_t outLeft = kPiece, twinLeft = kPiece;
        const TStep step = Feed([&](const unsigned char*& in, size_t& inLeft) {
            const unsigned char* twinIn = in;
            size_t twinInLeft = inLeft;
            twin_->Step(twinIn, twinInLeft, twinOut_.data(), twinLeft);
            return raw_->Step(in, inLeft, pending_.data() + at, outLeft);
        });
        const size_t made = kPiece - outLeft;
        pending_.resize(at + made);
        for (size_t i = 0; i < made; ++i)
            if (pending_[at + i] != twinOut_[i])
                lastUnsure_ = at + i + 1;
        const bool clean = pending_.size() - lastUnsure_ >= kCleanRun;
        const bool stuck = made == 0 && in_.Available() == 0 && in_.Exhausted();
        if (step == TStep::More && !clean && !stuck && pending_.size() < kMostPending)
            return 0;
        twin_.reset();
        noteBefore_.Unknown += static_cast<int64_t>(lastUnsure_);
        notePending_ = true;
        afterTwice_ = step;
        return 0;
    }

    // The bytes the twin decoding made: those up to the last unsure one go
    // out with the note of the damage, then the rest.
    size_t HandOutPending(unsigned char* out, size_t capacity)
    {
        size_t n = std::min(capacity, pending_.size() - handedOut_);
        if (notePending_ && handedOut_ + n >= lastUnsure_) {
            n = lastUnsure_ - handedOut_;
            notePending_ = false;
            Note(noteBefore_);
        }
        std::memcpy(out, pending_.data() + handedOut_, n);
        handedOut_ += n;
        Made(n);
        if (handedOut_ == pending_.size() && !notePending_)
            afterPendingDue_ = true;
        return n;
    }

    // What the twin decoding stopped at, once its bytes are out.
    void AfterPending()
    {
        pending_.clear();
        handedOut_ = 0;
        const TStep step = afterTwice_;
        afterTwice_ = TStep::More;
        if (step == TStep::End)
            RawEnded();
        else if (step == TStep::Error)
            Recover(in_.Taken());
        else if (in_.Available() == 0 && in_.Exhausted())
            Finish(TDecodeEnd::CutShort);
    }

    size_t DecodeRaw(unsigned char* out, size_t capacity)
    {
        if (notePending_) {
            // Nothing came out of the twin decoding before it stopped.
            notePending_ = false;
            Note(noteBefore_);
            afterPendingDue_ = true;
            return 0;
        }
        size_t outLeft = capacity;
        const TStep step = Feed([&](const unsigned char*& in, size_t& inLeft) {
            return raw_->Step(in, inLeft, out, outLeft);
        });
        const size_t made = capacity - outLeft;
        Made(made);
        if (step == TStep::End)
            RawEnded();
        else if (step == TStep::Error)
            Recover(in_.Taken());
        else if (made == 0 && in_.Available() == 0 && in_.Exhausted())
            Finish(TDecodeEnd::CutShort);
        return made;
    }

    // The last block of a member resumed after damage ended: its trailer
    // follows, whose check cannot hold.
    void RawEnded()
    {
        in_.MoveTo(in_.Taken() - static_cast<int64_t>(raw_->Unread()) + 8);
        MemberDone(false);
    }

    struct TMark {
        int64_t compressed, plain;
    };

    TInputWindow in_;
    TMemberInflate member_;
    int64_t plain_ = 0;        // plain bytes handed out
    int64_t memberPlain_ = 0;  // where the current member's plain bytes start
    int64_t floor_ = 0;        // the search never goes back before this compressed byte
    int64_t resumedAt_ = -1;   // the compressed byte of the last restart
    int64_t resumePlain_ = 0;  // the plain bytes made before it
    std::deque<TMark> marks_;  // compressed bytes taken against plain bytes made
    TSnapshotAt snapshots_[2];  // before the last two calls of DecodeMember
    size_t newest_ = 0;
    int64_t shortUntil_ = 0;  // calls stay short up to this compressed byte
    std::unique_ptr<TRawInflate> raw_, twin_, probe_;
    std::vector<unsigned char> pending_, twinOut_, scratch_;
    size_t handedOut_ = 0;
    size_t lastUnsure_ = 0;  // pending_ bytes up to here may come from the lost window
    TDamageNote noteBefore_;
    bool notePending_ = false;  // noteBefore_ goes out with the last unsure byte
    TStep afterTwice_ = TStep::More;
    bool afterPendingDue_ = false;  // the twin decoding's bytes are out
    bool notedThisStep_ = false;
    std::optional<TDamageNote> deferred_;  // for the next step, when this one had a note
    bool deferredEnd_ = false;  // and the decoding ends after it
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeGzipDecoder(TCompressedSource& Source)
{
    return std::make_unique<TGzipDecoder>(Source);
}

#else

std::unique_ptr<TPlainDecoder> MakeGzipDecoder(TCompressedSource&)
{
    ThrowUnsupported(TCompression::Gzip);
}

#endif

}  // namespace ozlo
