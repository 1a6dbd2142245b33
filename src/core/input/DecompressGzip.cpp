// gzip, one member or many (as pigz and concatenated files have them):
// through ISA-L's inflate where the build has it, zlib otherwise.
#include "input/Decompress.h"

#if defined(OZLO_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#elif defined(OZLO_HAVE_ZLIB)
#include <zlib.h>
#endif

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace ozlo {

namespace {

[[maybe_unused]] bool AnotherMemberFollows(TInputWindow& in)
{
    return in.Fill(2) >= 2 && in.Data()[0] == 0x1F && in.Data()[1] == 0x8B;
}

#if defined(OZLO_HAVE_ISAL)

class TGzipDecoder : public TPlainDecoder {
public:
    explicit TGzipDecoder(TCompressedSource& source) : in_(source), state_(std::make_unique<inflate_state>())
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        state_->next_in = in_.Data();
        state_->avail_in = static_cast<uint32_t>(in_.Available());
        state_->next_out = out;
        state_->avail_out = static_cast<uint32_t>(capacity);
        const int ret = isal_inflate(state_.get());
        in_.Take(in_.Available() - state_->avail_in);
        const size_t made = capacity - state_->avail_out;
        if (ret < 0) {
            Finish(TDecodeEnd::Damaged);
        } else if (state_->block_state == ISAL_BLOCK_FINISH) {
            // Anything else after the last member (zeros that pad a tape
            // block, say) is ignored, as gzip does.
            if (!AnotherMemberFollows(in_)) {
                Finish(TDecodeEnd::Complete);
            } else {
                isal_inflate_reset(state_.get());
                state_->crc_flag = ISAL_GZIP;
                MemberEnds(in_.Taken());
            }
        } else if (made == 0 && in_.Available() == 0 && in_.Exhausted()) {
            Finish(TDecodeEnd::CutShort);
        }
        return made;
    }

public:
    size_t ResumeWindow() const override { return ISAL_DEF_HIST_SIZE; }

    // The library's state is copied whole but for its output buffer, of
    // which what matters is kept: the bytes it holds still to hand over
    // with the history before them, or else the window the caller hands
    // over. The running CRC and the bits already taken go with the state,
    // so a member resumed in its middle still checks its trailer.
    std::shared_ptr<const TResumeState> SaveState(const unsigned char* recent, size_t length) override
    {
        if (state_->block_state == ISAL_BLOCK_INPUT_DONE || state_->block_state == ISAL_BLOCK_FINISH)
            return nullptr;
        auto saved = std::make_shared<TSavedInflate>();
        saved->Compressed = in_.Taken();
        const auto* bytes = reinterpret_cast<const unsigned char*>(state_.get());
        saved->State.assign(bytes, bytes + kStateBytes);
        saved->Pending = state_->tmp_out_processed != state_->tmp_out_valid;
        if (saved->Pending)
            saved->Window.assign(state_->tmp_out_buffer, state_->tmp_out_buffer + state_->tmp_out_valid);
        else
            saved->Window.assign(recent, recent + length);
        return saved;
    }

    void Resume(const TResumeState& state) override
    {
        const auto& saved = dynamic_cast<const TSavedInflate&>(state);
        std::memcpy(state_.get(), saved.State.data(), kStateBytes);
        std::memcpy(state_->tmp_out_buffer, saved.Window.data(), saved.Window.size());
        if (saved.Pending)
            return;
        // As isal_inflate_set_dict does: the window becomes the history in
        // the library's own output buffer.
        const auto windowLength = static_cast<int32_t>(saved.Window.size());
        state_->tmp_out_valid = state_->tmp_out_processed = windowLength;
        state_->dict_length = static_cast<uint32_t>(windowLength);
    }

private:
    struct TSavedInflate : TResumeState {
        std::vector<unsigned char> State, Window;
        bool Pending = false;  // Window is the library's buffer as it was
    };
    static constexpr size_t kStateBytes = offsetof(inflate_state, tmp_out_buffer);

    TInputWindow in_;
    std::unique_ptr<inflate_state> state_;
};

#elif defined(OZLO_HAVE_ZLIB)

class TGzipDecoder : public TPlainDecoder {
public:
    explicit TGzipDecoder(TCompressedSource& source) : in_(source)
    {
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
            throw EOzloError("Out of memory");
    }
    ~TGzipDecoder() override { inflateEnd(&zs_); }

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        if (in_.Available() == 0)
            in_.Fill();
        zs_.next_in = in_.Data();
        zs_.avail_in = static_cast<uInt>(in_.Available());
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(capacity);
        const int ret = inflate(&zs_, Z_NO_FLUSH);
        in_.Take(in_.Available() - zs_.avail_in);
        const size_t made = capacity - zs_.avail_out;
        if (ret == Z_STREAM_END) {
            if (!AnotherMemberFollows(in_)) {
                Finish(TDecodeEnd::Complete);
            } else {
                inflateReset(&zs_);
                MemberEnds(in_.Taken());
            }
        } else if (ret == Z_BUF_ERROR || ret == Z_OK) {
            if (made == 0 && in_.Available() == 0 && in_.Exhausted())
                Finish(TDecodeEnd::CutShort);
        } else {
            Finish(TDecodeEnd::Damaged);
        }
        return made;
    }

public:
    // zlib copies its whole state, window included.
    std::shared_ptr<const TResumeState> SaveState(const unsigned char*, size_t) override
    {
        auto saved = std::make_shared<TSavedInflate>();
        if (inflateCopy(&saved->Stream, &zs_) != Z_OK)
            return nullptr;
        saved->Compressed = in_.Taken();
        return saved;
    }

    void Resume(const TResumeState& state) override
    {
        const auto& saved = dynamic_cast<const TSavedInflate&>(state);
        inflateEnd(&zs_);
        if (inflateCopy(&zs_, &saved.Stream) != Z_OK)
            throw EOzloError("Out of memory");
    }

private:
    struct TSavedInflate : TResumeState {
        ~TSavedInflate() override { inflateEnd(&Stream); }
        mutable z_stream Stream{};  // inflateCopy reads its source through a plain pointer
    };

    TInputWindow in_;
    z_stream zs_{};
};

#endif

}  // namespace

std::unique_ptr<TPlainDecoder> MakeGzipDecoder([[maybe_unused]] TCompressedSource& Source)
{
#if defined(OZLO_HAVE_ISAL) || defined(OZLO_HAVE_ZLIB)
    return std::make_unique<TGzipDecoder>(Source);
#else
    ThrowUnsupported(TCompression::Gzip);
#endif
}

}  // namespace ozlo
