// A stream seen through a read-ahead buffer: the headers and the data of
// small entries, which follow each other in the file, come many at a time
// instead of two system calls per entry. Large reads (a big entry's chunks)
// go straight to the stream.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <memory>

namespace ozlo {

class TReadAheadStream : public TStream {
public:
    explicit TReadAheadStream(TStream& base) : base_(base), pos_(base.Position()) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return base_.Size(); }
    bool Holds(int64_t End) override { return base_.Holds(End); }
    bool MayHold(int64_t End) override { return base_.MayHold(End); }
    int64_t SizeForProgress() override { return base_.SizeForProgress(); }
    TFileIdentity Identity() override { return base_.Identity(); }
    bool CanHoldDamage() override { return base_.CanHoldDamage(); }
    bool FirstUnsure(int64_t Begin, int64_t End, TUnsureBytes& Found) override
    {
        return base_.FirstUnsure(Begin, End, Found);
    }
    int64_t Vouched() override { return base_.Vouched(); }
    // Drops what was read ahead: the next read asks the base stream again.
    void Forget() { length_ = 0; }

private:
    // Reads straight from the base stream at pos_.
    int64_t ReadDirect(char* out, int64_t count);

    // Reads the base stream into the buffer at pos_; the amount grows while
    // the reading goes on where the last fill ended.
    void Fill();

    static constexpr int64_t kFirstFill = 64 * 1024;
    static constexpr int64_t kLargestFill = 1024 * 1024;
    static constexpr int64_t kDirect = 32 * 1024;

    TStream& base_;
    int64_t pos_;
    std::unique_ptr<char[]> buffer_;
    int64_t capacity_ = 0;            // of buffer_
    int64_t fill_ = kFirstFill;       // how much the next fill asks for
    int64_t start_ = 0, length_ = 0;  // the part of the file in buffer_
};

}  // namespace ozlo
