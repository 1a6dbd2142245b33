#include "input/DecodedStream.h"

#include <algorithm>
#include <cstring>

namespace ozlo {

// The ring holds history_ bytes behind the reading position and ahead_
// bytes after it. The worker writes a step only where the reader reads
// nothing: every byte it overwrites lies before floor_, and kept_ moves past
// them before the step starts. The reader reads at or after floor_ without
// the mutex; to read before it, it takes the mutex and checks kept_ first.
// Steps end where the ring wraps and after step_ bytes, whatever the reader
// does, so that the same data gives the same steps.

TDecodedStream::TDecodedStream(TDecodingStart Start, std::shared_ptr<TDecodeReport> Report,
                               std::shared_ptr<const TCompressedCount> Count, TFileIdentity Identity,
                               int64_t History)
    : start_(std::move(Start)), report_(std::move(Report)), count_(std::move(Count)), identity_(Identity),
      history_(std::max(History, 4 * kLookBehind)), step_(std::min<int64_t>(1 << 20, history_ / 4)),
      ahead_(history_ / 2), ring_(history_ + ahead_), buffer_(new unsigned char[static_cast<size_t>(kLookBehind + ring_)])
{
    Restart(0);
    // The first bytes now: a format this build lacks, or a window too large
    // for memory, is refused when the archive is opened.
    try {
        DecodeMore();
    } catch (...) {
        StopWorker();
        throw;
    }
}

TDecodedStream::~TDecodedStream()
{
    StopWorker();
}

const TDecodedStream::TCheckpoint& TDecodedStream::CheckpointBefore(int64_t Target) const
{
    auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), Target,
                                  [](int64_t t, const TCheckpoint& c) { return t < c.Plain; });
    return *(after - 1);
}

void TDecodedStream::Restart(int64_t Target)
{
    StopWorker();
    steps_.clear();
    const TCheckpoint from = CheckpointBefore(Target);
    decoding_ = TDecoding{};
    made_ = decoded_ = kept_ = floor_ = want_ = from.Plain;
    ended_ = false;
    try {
        decoding_ = start_(from.Compressed);
        if (from.State)
            decoding_.Decoder->Resume(*from.State);
    } catch (...) {
        // No decoder to wait for: every later read raises the same.
        failure_ = std::current_exception();
        throw;
    }
    failure_ = nullptr;
    startedAt_ = from.Compressed;
    StartWorker();
}

void TDecodedStream::StartWorker()
{
    lastCheckpoint_ = checkpoints_.back().Plain;
    stop_ = finished_ = false;
    worker_ = std::thread([this] { DecodeAhead(); });
}

void TDecodedStream::StopWorker()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    roomFree_.notify_one();
    worker_.join();
}

bool TDecodedStream::DecodeMore()
{
    if (failure_)
        std::rethrow_exception(failure_);
    if (ended_)
        return false;
    TStep step;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stepReady_.wait(lock, [&] { return !steps_.empty(); });
        step = std::move(steps_.front());
        steps_.pop_front();
    }
    TakeStep(step);
    return true;
}

void TDecodedStream::TakeStep(TStep& Step)
{
    if (Step.Failure) {
        failure_ = Step.Failure;
        std::rethrow_exception(failure_);
    }
    made_ = Step.End;
    if (report_->Ended && report_->End != TDecodeEnd::Complete && made_ > report_->PlainBytes)
        report_->WentOnAfter = true;
    vouched_ = Step.Vouched;
    compressedRead_ = Step.CompressedRead;
    TakeDamage(Step);
    if (Step.HasCheckpoint && Step.Checkpoint.Plain > checkpoints_.back().Plain)
        checkpoints_.push_back(std::move(Step.Checkpoint));
    if (!Step.Ended)
        return;
    ended_ = true;
    // The first damage or cut met stays reported, whatever a decoder started
    // further on meets.
    if (!report_->Ended || report_->End == TDecodeEnd::Complete) {
        report_->Ended = true;
        report_->End = Step.How;
        report_->PlainBytes = made_;
        report_->WhyNoResume = Step.WhyNoResume;
    }
}

void TDecodedStream::TakeDamage(const TStep& Step)
{
    if (!Step.Damaged)
        return;
    const TDamageNote& note = Step.Damage;
    std::vector<TDamagedStretch>& stretches = report_->Stretches;
    const int64_t compressed = startedAt_ + note.Compressed;
    if (!stretches.empty() && compressed <= stretches.back().Compressed)
        return;  // met again after a move back
    stretches.push_back(
        TDamagedStretch{compressed, note.Skipped, made_ - note.Unknown, note.Unknown, note.Resumed, note.CheckFailed});
}

bool TDecodedStream::KeepFrom(int64_t From)
{
    if (From >= floor_ && From - floor_ < step_)
        return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (From < kept_)
            return false;
        floor_ = From;
    }
    roomFree_.notify_one();
    return true;
}

void TDecodedStream::Demand(int64_t Floor, int64_t Want)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        floor_ = std::max(floor_, Floor);
        want_ = Want;
    }
    roomFree_.notify_one();
}

int64_t TDecodedStream::AheadLimit() const
{
    return std::min(floor_ + ring_, std::max(floor_ + ahead_, want_ + step_));
}

void TDecodedStream::DecodeAhead()
{
    try {
        for (;;) {
            const int64_t at = decoded_ % ring_;
            const int64_t room = std::min(step_, ring_ - at);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                roomFree_.wait(lock, [&] { return stop_ || decoded_ + room <= AheadLimit(); });
                if (stop_)
                    return;
                // The bytes this step may overwrite leave the ring first.
                kept_ = std::max(kept_, decoded_ + room - ring_);
            }
            TStep step = DecodeStep(at, room);
            const bool ended = step.Ended;
            if (ended)
                return Hand(std::move(step), true);
            Hand(std::move(step), false);
        }
    } catch (...) {
        TStep failed;
        failed.Failure = std::current_exception();
        Hand(std::move(failed), true);
    }
}

void TDecodedStream::Hand(TStep step, bool last)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(std::move(step));
        finished_ = last;
    }
    stepReady_.notify_one();
}

TDecodedStream::TStep TDecodedStream::DecodeStep(int64_t at, int64_t room)
{
    TPlainDecoder& decoder = *decoding_.Decoder;
    if (at == 0 && decoded_ > 0)
        std::memcpy(buffer_.get(), Ring() + ring_ - kLookBehind, static_cast<size_t>(kLookBehind));
    TStep step;
    decoded_ += static_cast<int64_t>(decoder.Decode(Ring() + at, static_cast<size_t>(room)));
    step.End = decoded_;
    step.Damaged = decoder.TakeDamage(step.Damage);
    step.Vouched = decoder.Ended() ? decoded_ : decoded_ - decoder.Unvouched();
    step.CompressedRead = count_ ? count_->Read : 0;
    NoteCheckpoint(decoder, step);
    if (decoder.Ended()) {
        step.Ended = true;
        step.How = decoder.End();
        step.WhyNoResume = decoder.WhyNoResume();
    }
    return step;
}

void TDecodedStream::NoteCheckpoint(TPlainDecoder& decoder, TStep& step)
{
    auto note = [&](int64_t compressed, std::shared_ptr<const TResumeState> state) {
        step.HasCheckpoint = true;
        step.Checkpoint = TCheckpoint{decoded_, startedAt_ + compressed, std::move(state)};
        lastCheckpoint_ = decoded_;
    };
    const int64_t member = decoder.TakeNextMember();
    const int64_t sinceLast = decoded_ - lastCheckpoint_;
    if (member >= 0) {
        if (sinceLast >= history_ / 2)
            note(member, nullptr);
        return;
    }
    if (sinceLast < history_ || decoder.Ended())
        return;
    const int64_t window = std::min(static_cast<int64_t>(decoder.ResumeWindow()), decoded_);
    if (decoded_ - kept_ < window)
        return;
    recent_.resize(static_cast<size_t>(window));
    CopyRecent(recent_.data(), window);
    if (auto state = decoder.SaveState(recent_.data(), recent_.size())) {
        const int64_t compressed = state->Compressed;
        note(compressed, std::move(state));
    }
}

void TDecodedStream::CopyRecent(unsigned char* out, int64_t count)
{
    for (int64_t from = decoded_ - count; from < decoded_;) {
        const int64_t at = from % ring_;
        const int64_t n = std::min(decoded_ - from, ring_ - at);
        std::memcpy(out, Ring() + at, static_cast<size_t>(n));
        out += n;
        from += n;
    }
}

bool TDecodedStream::FirstUnsure(int64_t Begin, int64_t End, TUnsureBytes& Found)
{
    for (const TDamagedStretch& s : report_->Stretches) {
        const bool overlaps = s.Unknown > 0 && s.Plain < End && s.Resumed() > Begin;
        const bool spansLoss = !s.CheckFailed && Begin < s.Resumed() && s.Resumed() < End;
        if (overlaps || spansLoss) {
            Found = TUnsureBytes{s.Plain, s.Resumed(), !s.CheckFailed};
            return true;
        }
    }
    return false;
}

void TDecodedStream::AddCheckpoints(const std::vector<TKnownResume>& known)
{
    StopWorker();
    for (const TKnownResume& k : known)
        if (k.Plain > checkpoints_.back().Plain)
            checkpoints_.push_back(TCheckpoint{k.Plain, k.State->Compressed, k.State});
    if (!finished_)
        StartWorker();
}

int64_t TDecodedStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count && pos_ >= 0) {
        // Ahead, a checkpoint saves decoding far, and is the only way on
        // past damage that ended the decoder.
        const bool ahead = pos_ - made_ > history_ / 2 || ended_;
        if (!KeepFrom(pos_) || (ahead && CheckpointBefore(pos_).Plain > made_)) {
            Restart(pos_);
            KeepFrom(pos_);  // the restart may lie far before it
        }
        while (pos_ >= made_ && DecodeMore()) {
        }
        if (pos_ >= made_)
            break;
        const int64_t at = pos_ % ring_;
        const int64_t n = std::min({count - done, made_ - pos_, ring_ - at, step_});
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
    // Decoding to the end drops the bytes at the position, unless the end
    // is near: the next read takes them again.
    Demand(kUnbounded, kUnbounded);
    while (DecodeMore()) {
    }
    return made_;
}

bool TDecodedStream::Holds(int64_t End)
{
    if (End <= made_)
        return true;
    // Decoding that far drops the bytes at the position anyway: from the
    // last checkpoint before End, if it is ahead, there is less to decode.
    if (End - pos_ > history_ && CheckpointBefore(End - 1).Plain > made_)
        Restart(End - 1);
    Demand(std::max(pos_, End - history_), End);
    while (made_ < End && DecodeMore()) {
    }
    return made_ >= End;
}

bool TDecodedStream::MayHold(int64_t End)
{
    // Decoding that far ahead would drop bytes at the position that the
    // walk reads next (a large entry's data, to be copied).
    if (End > made_ && !ended_ && End - pos_ > history_ - step_)
        return true;
    return Holds(End);
}

int64_t TDecodedStream::SizeForProgress()
{
    if (ended_)
        return made_;
    if (count_ == nullptr || count_->Total <= 0 || compressedRead_ <= 0)
        return made_ + 1;
    const double share = static_cast<double>(compressedRead_) / static_cast<double>(count_->Total);
    return std::max(made_ + 1, static_cast<int64_t>(static_cast<double>(made_) / std::min(1.0, share)));
}

}  // namespace ozlo
