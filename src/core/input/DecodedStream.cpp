#include "input/DecodedStream.h"

#include <algorithm>
#include <cstring>

namespace ozlo {

TDecodedStream::TDecodedStream(TDecodingStart Start, std::shared_ptr<TDecodeReport> Report,
                               std::shared_ptr<const TCompressedCount> Count, TFileIdentity Identity,
                               int64_t History)
    : start_(std::move(Start)), report_(std::move(Report)), count_(std::move(Count)), identity_(Identity),
      history_(std::max(History, 4 * kLookBehind)), step_(std::min<int64_t>(1 << 20, history_ / 4)),
      buffer_(static_cast<size_t>(kLookBehind + history_))
{
    Restart(0);
    // The first bytes now: a format this build lacks, or a window too large
    // for memory, is refused when the archive is opened.
    DecodeMore();
}

void TDecodedStream::Restart(int64_t Target)
{
    auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), Target,
                                  [](int64_t t, const TCheckpoint& c) { return t < c.Plain; });
    const TCheckpoint from = *(after - 1);
    decoding_ = TDecoding{};
    decoding_ = start_(from.Compressed);
    if (from.State)
        decoding_.Decoder->Resume(*from.State);
    startedAt_ = from.Compressed;
    made_ = kept_ = from.Plain;
}

void TDecodedStream::JumpTo(int64_t target)
{
    auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), target,
                                  [](int64_t t, const TCheckpoint& c) { return t < c.Plain; });
    // Forward, a checkpoint past the bytes made saves their decoding.
    if (target < kept_ || (after - 1)->Plain > made_)
        Restart(target);
}

bool TDecodedStream::DecodeMore()
{
    TPlainDecoder& decoder = *decoding_.Decoder;
    if (decoder.Ended())
        return false;
    const int64_t at = made_ % history_;
    const int64_t room = std::min(step_, history_ - at);
    if (at == 0 && made_ > 0)
        std::memcpy(buffer_.data(), Ring() + history_ - kLookBehind, static_cast<size_t>(kLookBehind));
    // The bytes this step may overwrite leave the history first.
    kept_ = std::max(kept_, made_ + room - history_);
    made_ += static_cast<int64_t>(decoder.Decode(Ring() + at, static_cast<size_t>(room)));
    if (report_->Ended && report_->End != TDecodeEnd::Complete && made_ > report_->PlainBytes)
        report_->WentOnAfter = true;
    TakeDamage(decoder);
    vouched_ = decoder.Ended() ? made_ : made_ - decoder.Unvouched();
    NoteCheckpoint(decoder);
    // The first damage or cut met stays reported, whatever a decoder started
    // further on meets.
    if (decoder.Ended() && (!report_->Ended || report_->End == TDecodeEnd::Complete)) {
        report_->Ended = true;
        report_->End = decoder.End();
        report_->PlainBytes = made_;
        report_->WhyNoResume = decoder.WhyNoResume();
    }
    return true;
}

void TDecodedStream::TakeDamage(TPlainDecoder& Decoder)
{
    TDamageNote note;
    if (!Decoder.TakeDamage(note))
        return;
    std::vector<TDamagedStretch>& stretches = report_->Stretches;
    const int64_t compressed = startedAt_ + note.Compressed;
    if (!stretches.empty() && compressed <= stretches.back().Compressed)
        return;  // met again after a move back
    stretches.push_back(TDamagedStretch{compressed, note.Skipped, made_ - note.Unknown, note.Unknown, note.Resumed});
}

bool TDecodedStream::FirstUnsure(int64_t Begin, int64_t End, TUnsureBytes& Found)
{
    for (const TDamagedStretch& s : report_->Stretches) {
        const bool overlaps = s.Unknown > 0 && s.Plain < End && s.Resumed() > Begin;
        const bool spansLoss = Begin < s.Resumed() && s.Resumed() < End;
        if (overlaps || spansLoss) {
            Found = TUnsureBytes{s.Plain, s.Resumed()};
            return true;
        }
    }
    return false;
}

void TDecodedStream::AddCheckpoints(const std::vector<TKnownResume>& known)
{
    for (const TKnownResume& k : known)
        if (k.Plain > checkpoints_.back().Plain)
            checkpoints_.push_back(TCheckpoint{k.Plain, k.State->Compressed, k.State});
}

void TDecodedStream::NoteCheckpoint(TPlainDecoder& decoder)
{
    const int64_t member = decoder.TakeNextMember();
    const int64_t sinceLast = made_ - checkpoints_.back().Plain;
    if (member >= 0) {
        if (sinceLast >= history_ / 2)
            checkpoints_.push_back(TCheckpoint{made_, startedAt_ + member, nullptr});
        return;
    }
    if (sinceLast < history_ || decoder.Ended())
        return;
    const int64_t window = std::min(static_cast<int64_t>(decoder.ResumeWindow()), made_);
    if (made_ - kept_ < window)
        return;
    recent_.resize(static_cast<size_t>(window));
    CopyRecent(recent_.data(), window);
    if (auto state = decoder.SaveState(recent_.data(), recent_.size()))
        checkpoints_.push_back(TCheckpoint{made_, startedAt_ + state->Compressed, std::move(state)});
}

void TDecodedStream::CopyRecent(unsigned char* out, int64_t count)
{
    for (int64_t from = made_ - count; from < made_;) {
        const int64_t at = from % history_;
        const int64_t n = std::min(made_ - from, history_ - at);
        std::memcpy(out, Ring() + at, static_cast<size_t>(n));
        out += n;
        from += n;
    }
}

int64_t TDecodedStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count && pos_ >= 0) {
        // Ahead, a checkpoint saves decoding far, and is the only way on
        // past damage that ended the decoder.
        const bool ahead = pos_ - made_ > history_ / 2 || decoding_.Decoder->Ended();
        if (pos_ < kept_ || (ahead && checkpoints_.back().Plain > made_))
            JumpTo(pos_);
        while (pos_ >= made_ && DecodeMore()) {
        }
        if (pos_ >= made_)
            break;
        const int64_t at = pos_ % history_;
        const int64_t n = std::min({count - done, made_ - pos_, history_ - at});
        std::memcpy(out + done, Ring() + at, static_cast<size_t>(n));
        pos_ += n;
        done += n;
    }
    return done;
}

int64_t TDecodedStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: pos_ = offset; break;
    case TSeekOrigin::soCurrent: pos_ += offset; break;
    case TSeekOrigin::soEnd: pos_ = Size() + offset; break;
    }
    return pos_;
}

int64_t TDecodedStream::Size()
{
    while (DecodeMore()) {
    }
    return made_;
}

bool TDecodedStream::Holds(int64_t End)
{
    // Decoding that far drops the bytes at the position anyway: from the
    // last checkpoint before End, if it is ahead, there is less to decode.
    if (End - pos_ > history_ && End > made_)
        JumpTo(End - 1);
    while (made_ < End && DecodeMore()) {
    }
    return made_ >= End;
}

bool TDecodedStream::MayHold(int64_t End)
{
    // Decoding that far ahead would drop bytes at the position that the
    // walk reads next (a large entry's data, to be copied).
    if (End > made_ && !decoding_.Decoder->Ended() && End - pos_ > history_ - step_)
        return true;
    return Holds(End);
}

int64_t TDecodedStream::SizeForProgress()
{
    if (decoding_.Decoder->Ended())
        return made_;
    if (count_ == nullptr || count_->Total <= 0 || count_->Read <= 0)
        return made_ + 1;
    const double share = static_cast<double>(count_->Read) / static_cast<double>(count_->Total);
    return std::max(made_ + 1, static_cast<int64_t>(static_cast<double>(made_) / std::min(1.0, share)));
}

}  // namespace ozlo
