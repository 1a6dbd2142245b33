// The stream that decodes a compressed archive in place, against the plain
// bytes: every format, read in order, with jumps forward, moves back into
// the history and beyond it, reads across block, frame and member
// boundaries, and the end.
#include "input/DecodedStream.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Compressed bytes in memory, read from their start.
class TMemorySource : public TCompressedSource {
public:
    TMemorySource(const Bytes& data, size_t from) : data_(data), at_(from) {}
    size_t Read(unsigned char* buffer, size_t count) override
    {
        const size_t n = std::min(count, data_.size() - at_);
        std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const Bytes& data_;
    size_t at_;
};

// Plain bytes that compress a little: lines of counted words.
[[maybe_unused]] Bytes PlainData(size_t length)
{
    Bytes out;
    uint32_t seed = 7;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        out += "line " + std::to_string(out.size()) + " word" + std::to_string((seed >> 16) % 5000) + "\n";
    }
    out.resize(length);
    return out;
}

struct Format {
    const char* label;
    const char* program;
    const char* command;  // IN and OUT stand for the files
};

const Format kFormats[] = {
    {"gzip", "gzip", "gzip -1 -c IN > OUT"},
    {"gzip_members", "gzip", "(head -c 300000 IN | gzip -c; tail -c +300001 IN | gzip -c) > OUT"},
    {"gzip_many_members", "gzip", "split -b 150000 --filter='gzip -c' IN > OUT"},
    {"pigz", "pigz", "pigz -c -b 64 IN > OUT"},
    {"xz", "xz", "xz -1 -c -T1 IN > OUT"},
    {"xz_blocks", "xz", "xz -1 -c -T2 --block-size=100000 IN > OUT"},
    {"lzma", "xz", "xz --format=lzma -1 -c IN > OUT"},
    {"zstd", "zstd", "zstd -q -c IN > OUT"},
    {"zstd_frames", "zstd", "(head -c 300000 IN | zstd -q -c; tail -c +300001 IN | zstd -q -c) > OUT"},
    {"pzstd", "pzstd", "pzstd -q -p 2 -c IN > OUT"},
    {"bzip2", "bzip2", "bzip2 -1 -c IN > OUT"},
    {"bzip2_streams", "bzip2", "(head -c 300000 IN | bzip2 -1 -c; tail -c +300001 IN | bzip2 -2 -c) > OUT"},
    {"bzip2_many_streams", "bzip2", "split -b 90000 --filter='bzip2 -1 -c' IN > OUT"},  // one block each
    {"lzip", "lzip", "lzip -c IN > OUT"},
    {"lzip_members", "lzip", "split -b 250000 --filter='lzip -c' IN > OUT"},
    {"lz4", "lz4", "lz4 -q -B4 -c IN > OUT"},  // blocks of 64 KiB: a cut keeps the whole ones
    {"lz4_frames", "lz4", "(head -c 300000 IN | lz4 -q -B4 -c; tail -c +300001 IN | lz4 -q -B4 -c) > OUT"},
};

void PrintTo(const Format& f, std::ostream* os)
{
    *os << f.label;
}


// A history much smaller than the data, so that moves back restart.
constexpr int64_t kTestHistory = 256 * 1024;

class DecodedStreamFormat : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
        if (!HaveProgram(GetParam().program))
            GTEST_SKIP() << GetParam().program << " is not installed";
        plain = PlainData(1200000);
        const std::string in = dir / "plain", out = dir / "packed";
        WriteFile(in, plain);
        ASSERT_EQ(test::RunCompressor(GetParam().command, in, out), 0);
        packed = ReadFile(out);
        format = CompressionOf(reinterpret_cast<const unsigned char*>(packed.data()), std::min<size_t>(packed.size(), kHeadBytes));
        ASSERT_NE(format, TCompression::None);
        MakeStream();
#endif
    }

    void MakeStream()
    {
        starts = 0;
        stream = std::make_unique<TDecodedStream>(
            [this](int64_t from) {
                ++starts;
                lastStart = from;
                TDecoding d;
                d.Source = std::make_unique<TMemorySource>(packed, static_cast<size_t>(from));
                d.Decoder = MakeDecoder(format, *d.Source);
                return d;
            },
            report, nullptr, TFileIdentity{}, kTestHistory);
        if (format == TCompression::Xz) {
            TMemoryStream file(packed);
            stream->AddCheckpoints(XzBlockStarts(file));
        }
    }

    // Reads Count bytes at Position and checks them against the plain bytes.
    void ExpectRead(int64_t position, int64_t count)
    {
        SCOPED_TRACE("read of " + std::to_string(count) + " at " + std::to_string(position));
        stream->SetPosition(position);
        std::string got(static_cast<size_t>(count), '\0');
        const int64_t n = stream->Read(got.data(), count);
        const int64_t want = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(plain.size()) - position));
        ASSERT_EQ(n, want);
        if (n > 0)
            EXPECT_TRUE(got.compare(0, static_cast<size_t>(n), plain, static_cast<size_t>(position), static_cast<size_t>(n)) == 0);
        EXPECT_EQ(stream->Position(), position + n);
    }

    TempDir dir;
    Bytes plain, packed;
    TCompression format = TCompression::None;
    std::shared_ptr<TDecodeReport> report = std::make_shared<TDecodeReport>();
    std::unique_ptr<TDecodedStream> stream;
    int starts = 0;
    int64_t lastStart = -1;
};

// Formats whose checkpoints are known before decoding: past damage too.
class DecodedStreamIndexed : public DecodedStreamFormat {};

const Format kIndexedFormats[] = {
    {"xz_blocks", "xz", "xz -1 -c -T2 --block-size=100000 IN > OUT"},
};

// Formats whose decoding goes on past a damaged block and notes checkpoints
// after it.
class DecodedStreamPastDamage : public DecodedStreamFormat {};

const Format kResumingFormats[] = {
    {"bzip2", "bzip2", "bzip2 -1 -c IN > OUT"},
    {"bzip2_many_streams", "bzip2", "split -b 90000 --filter='bzip2 -1 -c' IN > OUT"},
};

}  // namespace

TEST_P(DecodedStreamFormat, SequentialReadsGiveThePlainBytes)
{
    const int64_t size = static_cast<int64_t>(plain.size());
    for (int64_t at = 0; at < size; at += 512)
        ExpectRead(at, 512);
    ExpectRead(size, 512);  // the end: nothing
    EXPECT_TRUE(report->Ended);
    EXPECT_EQ(report->End, TDecodeEnd::Complete);
    EXPECT_EQ(report->PlainBytes, size);
    EXPECT_EQ(starts, 1);
}

TEST_P(DecodedStreamFormat, JumpsAndMovesBackGiveThePlainBytes)
{
    const int64_t size = static_cast<int64_t>(plain.size());
    const struct {
        int64_t position, count;
    } reads[] = {
        {0, 100},                         // the start
        {700000, 4096},                   // a jump forward, past block and member boundaries
        {700000 - 100000, 512},           // back inside the history
        {299000, 3000},                   // across the second member's or frame's start
        {10, 10},                         // back beyond the history: decoding starts again
        {size - 1000, 5000},              // across the end
        {700000, 1000},                   // back beyond the history: from a checkpoint, if any
        {123457, 600000},                 // a read longer than the history
        {size, 1},                        // at the end
        {size + 512, 10},                 // past it
        {0, size},                        // everything at once
    };
    for (const auto& r : reads)
        ExpectRead(r.position, r.count);
    EXPECT_GT(starts, 1);
}

TEST_P(DecodedStreamFormat, MovesBackResumeAtTheCheckpointBeforeThem)
{
    const int64_t size = static_cast<int64_t>(plain.size());
    ExpectRead(size - 100, 100);  // the first pass notes the checkpoints
    const auto checkpoints = stream->Checkpoints();
    // gzip resumes inside a member; the others at member, frame or block
    // starts, which these files have
    const std::string label = GetParam().label;
    for (const char* several : {"gzip", "pigz", "zstd_frames", "lz4_frames", "lzip_members", "xz_blocks", "bzip2"})
        if (label.rfind(several, 0) == 0)
            EXPECT_GT(checkpoints.size(), 2u);
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        SCOPED_TRACE("checkpoint " + std::to_string(i));
        const int64_t next = i + 1 < checkpoints.size() ? checkpoints[i + 1].Plain : size;
        const int64_t between = (checkpoints[i].Plain + next) / 2;
        for (int64_t at : {checkpoints[i].Plain, checkpoints[i].Plain + 1000, checkpoints[i].Plain - 300, between}) {
            ExpectRead(std::max<int64_t>(0, at), 700);
            // beyond the history, decoding starts again at the checkpoint
            if (at >= checkpoints[i].Plain && size - at > kTestHistory)
                EXPECT_EQ(lastStart, checkpoints[i].Compressed);
            ExpectRead(size - 10, 10);  // far away again, decoding on to the end
            // a member resumed in its middle still ends with its checks passed
            EXPECT_EQ(report->End, TDecodeEnd::Complete);
        }
    }
}

TEST_P(DecodedStreamIndexed, PastDamageACheckpointGoesOnAndTheDamageStaysReported)
{
    const int64_t size = static_cast<int64_t>(plain.size());
    packed[packed.size() / 3] = static_cast<char>(packed[packed.size() / 3] ^ 0x55);
    MakeStream();
    std::string sink(static_cast<size_t>(size), '\0');
    stream->Read(sink.data(), size);
    ASSERT_TRUE(report->Ended);
    ASSERT_NE(report->End, TDecodeEnd::Complete);
    const TDecodeReport first = *report;
    const int64_t last = stream->Checkpoints().back().Plain;
    ASSERT_GT(last, first.PlainBytes);
    ExpectRead(last + 10, 1000);
    ExpectRead(size - 10, 10);
    EXPECT_EQ(report->End, first.End);
    EXPECT_EQ(report->PlainBytes, first.PlainBytes);
    EXPECT_TRUE(report->WentOnAfter);
}

TEST_P(DecodedStreamPastDamage, MovesBackGiveTheBytesOfTheFirstPassAndTheDamageOnce)
{
    for (size_t at : {packed.size() / 3, packed.size() * 2 / 3})
        packed[at] = static_cast<char>(packed[at] ^ 0x55);
    MakeStream();
    const Bytes original = plain;
    const int64_t size = stream->Size();
    plain.assign(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    ASSERT_EQ(stream->Read(plain.data(), size), size);
    EXPECT_EQ(report->End, TDecodeEnd::Complete);
    const std::vector<TDamagedStretch> stretches = report->Stretches;
    ASSERT_EQ(stretches.size(), 2u);
    // Right before the first damaged block and after the last one
    const auto before = static_cast<size_t>(stretches.front().Plain);
    const auto after = static_cast<size_t>(size - stretches.back().Resumed());
    EXPECT_EQ(plain.substr(0, before), original.substr(0, before));
    EXPECT_EQ(plain.substr(plain.size() - after), original.substr(original.size() - after));
    const auto checkpoints = stream->Checkpoints();
    ASSERT_GT(checkpoints.size(), 2u);
    ASSERT_GT(checkpoints.back().Plain, stretches.back().Resumed());  // one past the damage
    for (size_t i = checkpoints.size(); i-- > 0;) {
        SCOPED_TRACE("checkpoint " + std::to_string(i));
        ExpectRead(checkpoints[i].Plain + 100, 5000);
        // Once the decoding has ended, the ring still holds the history and
        // the part that was decoded ahead: half the history again.
        if (size - checkpoints[i].Plain > kTestHistory * 3 / 2)
            EXPECT_EQ(lastStart, checkpoints[i].Compressed);
        ExpectRead(size - 10, 10);
    }
    ASSERT_EQ(report->Stretches.size(), stretches.size());
    for (size_t i = 0; i < stretches.size(); ++i) {
        EXPECT_EQ(report->Stretches[i].Plain, stretches[i].Plain);
        EXPECT_EQ(report->Stretches[i].Unknown, stretches[i].Unknown);
    }
    EXPECT_EQ(report->End, TDecodeEnd::Complete);
}

TEST_P(DecodedStreamFormat, SizeQuestionsAreAnsweredExactly)
{
    const int64_t size = static_cast<int64_t>(plain.size());
    EXPECT_TRUE(stream->Holds(1000));
    EXPECT_TRUE(stream->MayHold(size));  // far ahead: not decoded to know
    EXPECT_TRUE(stream->Holds(size));
    EXPECT_FALSE(stream->Holds(size + 1));
    EXPECT_FALSE(stream->MayHold(size + 1));
    EXPECT_EQ(stream->Size(), size);
    ExpectRead(5, 100);
}

TEST_P(DecodedStreamFormat, CutDataGivesEveryByteBeforeTheCut)
{
    const Bytes whole = packed;
    packed = whole.substr(0, whole.size() * 6 / 10);
    MakeStream();
    const int64_t size = stream->Size();
    EXPECT_TRUE(report->Ended);
    EXPECT_NE(report->End, TDecodeEnd::Complete);
    EXPECT_EQ(report->PlainBytes, size);
    EXPECT_GT(size, static_cast<int64_t>(plain.size()) / 3);
    EXPECT_LT(size, static_cast<int64_t>(plain.size()));
    plain.resize(static_cast<size_t>(size));
    ExpectRead(0, size + 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedStreamFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.label); });
INSTANTIATE_TEST_SUITE_P(Formats, DecodedStreamPastDamage, ::testing::ValuesIn(kResumingFormats),
                         [](const auto& info) { return std::string(info.param.label); });
INSTANTIATE_TEST_SUITE_P(Formats, DecodedStreamIndexed, ::testing::ValuesIn(kIndexedFormats),
                         [](const auto& info) { return std::string(info.param.label); });

namespace {

// Compressed bytes in memory whose reading fails past Limit, as a file
// that cannot be read further does.
class TFailingSource : public TCompressedSource {
public:
    TFailingSource(const Bytes& data, size_t limit) : data_(data), limit_(limit) {}
    size_t Read(unsigned char* buffer, size_t count) override
    {
        if (at_ >= limit_)
            throw EReadError("Stream read error");
        const size_t n = std::min(count, limit_ - at_);
        std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const Bytes& data_;
    size_t limit_;
    size_t at_ = 0;
};

}  // namespace

TEST_P(DecodedStreamFormat, DestroyedWhileDecodingAheadItStopsAtOnce)
{
    for (int64_t at : {int64_t{0}, int64_t{5000}, static_cast<int64_t>(plain.size()) / 2}) {
        MakeStream();
        ExpectRead(at, 100);
        stream.reset();  // the worker is decoding ahead: it must stop, not hang
    }
}

TEST_P(DecodedStreamFormat, AReadErrorOnTheWorkerReachesTheReaderEachTime)
{
    const auto open = [this] {
        stream = std::make_unique<TDecodedStream>(
            [this](int64_t) {
                TDecoding d;
                d.Source = std::make_unique<TFailingSource>(packed, packed.size() / 2);
                d.Decoder = MakeDecoder(format, *d.Source);
                return d;
            },
            report, nullptr, TFileIdentity{}, kTestHistory);
    };
    // A decoder that reads far ahead (bzip2 fills its workers' queue) meets
    // the error while the stream decodes its first bytes.
    try {
        open();
    } catch (const EReadError&) {
        EXPECT_FALSE(report->Ended);
        return;
    }
    std::string all(plain.size(), '\0');
    EXPECT_THROW(stream->Read(all.data(), static_cast<int64_t>(all.size())), EReadError);
    EXPECT_THROW(stream->Size(), EReadError);
    EXPECT_FALSE(report->Ended);
    stream.reset();
}

TEST_P(DecodedStreamFormat, AMoveBackThatCannotStartAgainRaisesEachTime)
{
    // As from a pipe: the data can be decoded once.
    stream = std::make_unique<TDecodedStream>(
        [this, started = false](int64_t) mutable {
            if (started)
                throw EReadError("The archive comes from a pipe and cannot be read again from its start.");
            started = true;
            TDecoding d;
            d.Source = std::make_unique<TMemorySource>(packed, 0);
            d.Decoder = MakeDecoder(format, *d.Source);
            return d;
        },
        report, nullptr, TFileIdentity{}, kTestHistory);
    const int64_t size = static_cast<int64_t>(plain.size());
    ExpectRead(size - 100, 100);
    for (int i = 0; i < 2; ++i) {
        stream->SetPosition(0);
        char byte = 0;
        EXPECT_THROW(stream->Read(&byte, 1), EReadError);
    }
}
