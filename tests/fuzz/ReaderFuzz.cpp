// libFuzzer target: walks an archive held in memory, answering Yes to every
// recovery question, and copies out every entry's data. Build with
// tests/fuzz/run.sh; never part of the test run.
#include "tar/TarReader.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ozlo;

namespace {

class MemoryStream : public TStream {
public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(static_cast<int64_t>(size)) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        // Returns 0 once the position is at or past the end, or negative (Seek may set any value),
        // so the reader sees the end of its data.
        if (count <= 0 || pos_ < 0 || pos_ >= size_)
            return 0;
        // Copies only what is left; for example, size 10, position 8 and count 5 copy 2 bytes and
        // leave the position at 10.
        const int64_t n = std::min(count, size_ - pos_);
        std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t count) override
    {
        // Copies nothing and only moves the position, reporting the whole count as written.
        pos_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // The position is not clamped; any origin other than beginning or current counts from the
        // end.
        pos_ = origin == TSeekOrigin::soBeginning ? offset
             : origin == TSeekOrigin::soCurrent   ? pos_ + offset
                                                  : size_ + offset;
        return pos_;
    }
    int64_t Size() override { return size_; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

class SinkStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Every write is discarded but reported as complete, so entry data is copied out without being
    // kept.
    int64_t Write(const void*, int64_t count) override { return count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return 0; }
};

class YesPrompts : public TTarPrompts {
public:
    bool Ask(const TCorruptHeaderQuery&) override { return true; }
    void Tell(const TSizeAdjustedNotice&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream stream(data, size);
    YesPrompts prompts;
    TTarArchive archive(&stream, false);
    archive.SetPrompts(&prompts);
    TTarDirRec entry;
    SinkStream sink;
    try {
        // The cap of 100000 entries bounds one input's run time even if the reader keeps producing
        // entries.
        for (int i = 0; i < 100000 && archive.ReadNextEntry(entry); ++i)
            archive.CopyEntryData(sink);
    } catch (const EOzloError&) {
    }
    return 0;
}
