/*
 * Buffers reads from a base stream. A request is served first from the window [start_, start_ +
 * length_), and the rest is either read straight from base_ when it is at least kDirect bytes, or
 * taken from the window after refilling it with one kBufferSize read at pos_. pos_ is this
 * stream's own position, so base_ is repositioned before every read, and Seek moves only pos_.
 */
#include "ReadAheadStream.h"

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

int64_t TReadAheadStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    // Only the part of the request inside the window is copied. For example, start_ 1000, length_
    // 500, pos_ 1400 and count 300 copy 100 bytes and leave 200.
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
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(static_cast<size_t>(kBufferSize));
    base_.SetPosition(pos_);
    try {
        // length_ falls short near the stream's end, so at most length_ bytes go to the caller and
        // the result may be below count.
        length_ = base_.Read(buffer_.get(), kBufferSize);
    } catch (...) {
        // A stream that fails somewhere ahead: read just what was asked,
        // so the failure shows where it lies.
        length_ = 0;
        return done + ReadDirect(out + done, rest);
    }
    start_ = pos_;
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
