#include "platform/ReadAheadStream.h"

#include <algorithm>
#include <cstring>

namespace ozlo {

int64_t TReadAheadStream::ReadDirect(char* out, int64_t count)
{
    base_.SetPosition(pos_);
    const int64_t n = base_.Read(out, count);
    pos_ += n;
    return n;
}

void TReadAheadStream::Fill()
{
    // A run of small entries reads on where the last fill ended, or a little
    // past it; anything else (a large entry passed over, a seek back) starts
    // small again, so that a listing of large entries reads little more than
    // their headers.
    const int64_t end = start_ + length_;
    const bool onward = length_ > 0 && pos_ >= end && pos_ - end < length_;
    fill_ = onward ? std::min(fill_ * 2, kLargestFill) : kFirstFill;
    length_ = 0;
    if (capacity_ < fill_) {
        buffer_ = std::make_unique<char[]>(static_cast<size_t>(fill_));
        capacity_ = fill_;
    }
    base_.SetPosition(pos_);
    length_ = base_.Read(buffer_.get(), fill_);
    start_ = pos_;
}

int64_t TReadAheadStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    if (pos_ >= start_ && pos_ < start_ + length_) {
        done = std::min(count, start_ + length_ - pos_);
        std::memcpy(out, buffer_.get() + (pos_ - start_), static_cast<size_t>(done));
        pos_ += done;
    }
    const int64_t rest = count - done;
    if (rest == 0)
        return done;
    if (rest >= kDirect)
        return done + ReadDirect(out + done, rest);
    try {
        Fill();
    } catch (...) {
        // A stream that fails somewhere ahead: read just what was asked,
        // so the failure shows where it lies.
        length_ = 0;
        return done + ReadDirect(out + done, rest);
    }
    const int64_t n = std::min(rest, length_);
    std::memcpy(out + done, buffer_.get(), static_cast<size_t>(n));
    pos_ += n;
    return done + n;
}

int64_t TReadAheadStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: pos_ = offset; break;
    case TSeekOrigin::soCurrent: pos_ += offset; break;
    case TSeekOrigin::soEnd: pos_ = base_.Size() + offset; break;
    }
    return pos_;
}

}  // namespace ozlo
