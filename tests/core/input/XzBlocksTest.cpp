// An xz file decoded from its index: the oldest block straight into the
// output while a worker decodes the next one into its buffer, which a large
// block overflows (the reading thread then decodes the rest). Each case
// damages or cuts one block and compares every plain byte outside it.
#include "input/Decompress.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Compressed bytes in memory; CanOpen: a second source may read them too,
// as from a file (else as from a pipe).
class TBytesSource : public TCompressedSource {
public:
    TBytesSource(const Bytes& data, size_t from, bool canOpen) : data_(data), at_(from), canOpen_(canOpen) {}
    size_t Read(unsigned char* buffer, size_t count) override
    {
        const size_t n = std::min(count, data_.size() - std::min(at_, data_.size()));
        std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::unique_ptr<TCompressedSource> OpenAt(int64_t offset) override
    {
        if (!canOpen_)
            return nullptr;
        return std::make_unique<TBytesSource>(data_, static_cast<size_t>(offset), true);
    }

private:
    const Bytes& data_;
    size_t at_;
    bool canOpen_;
};

// Lines of counted words: about six to one with xz -0.
Bytes PlainText(size_t length)
{
    Bytes out;
    uint32_t seed = 11;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        out += "row " + std::to_string(out.size()) + " item" + std::to_string((seed >> 16) % 7000) + "\n";
    }
    out.resize(length);
    return out;
}

// What the decoder made, with each damage note at the plain offset it came.
struct TDecoded {
    Bytes plain;
    std::vector<std::pair<int64_t, TDamageNote>> damage;  // plain offset after the note's bytes
    TDecodeEnd end = TDecodeEnd::Complete;
};

TDecoded DecodeAllOf(TPlainDecoder& decoder)
{
    TDecoded got;
    std::string chunk(1 << 20, '\0');
    while (!decoder.Ended()) {
        const size_t made = decoder.Decode(reinterpret_cast<unsigned char*>(chunk.data()), chunk.size());
        got.plain.append(chunk, 0, made);
        TDamageNote note;
        if (decoder.TakeDamage(note))
            got.damage.emplace_back(static_cast<int64_t>(got.plain.size()), note);
    }
    got.end = decoder.End();
    return got;
}

enum class Harm { None, Damage, Cut };

struct Case {
    const char* label;
    bool large;        // blocks of 21 MiB, more than the worker's buffer; else 100 KiB
    bool canOpen;      // the worker can read the file (else every block is decoded as it is read)
    Harm harm;
    int block;         // the block harmed; -1: the last
    double at;         // where in its compressed bytes
};

// The first block is always decoded as it is read and the second always
// started by the worker; which thread finishes a later one depends on their
// pace, with the same bytes either way. A large second block always
// overflows the worker's buffer.
const Case kCases[] = {
    {"whole", false, true, Harm::None, 0, 0},
    {"whole_from_a_pipe", false, false, Harm::None, 0, 0},
    {"damage_in_the_first_block", false, true, Harm::Damage, 0, 0.5},
    {"damage_in_the_second_block", false, true, Harm::Damage, 1, 0.5},
    {"damage_in_the_third_block", false, true, Harm::Damage, 2, 0.5},
    {"damage_in_the_last_block", false, true, Harm::Damage, -1, 0.5},
    {"damage_from_a_pipe", false, false, Harm::Damage, 1, 0.5},
    {"cut_in_the_second_block", false, true, Harm::Cut, 1, 0.5},
    {"cut_in_the_fourth_block", false, true, Harm::Cut, 3, 0.5},
    {"large_whole", true, true, Harm::None, 0, 0},
    {"large_damage_in_the_worker_s_part", true, true, Harm::Damage, 1, 0.3},
    {"large_damage_past_the_worker_s_buffer", true, true, Harm::Damage, 1, 0.985},
    {"large_cut_past_the_worker_s_buffer", true, true, Harm::Cut, 1, 0.985},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

class XzBlocks : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
        if (!HaveProgram("xz"))
            GTEST_SKIP() << "xz is not installed";
        const bool large = GetParam().large;
        plain = PlainText(large ? (43u << 20) : 1200000);
        WriteFile(dir / "plain", plain);
        const std::string command = large ? "xz -0 -T1 --block-size=21MiB -c IN > OUT" : "xz -0 -T1 --block-size=100KiB -c IN > OUT";
        ASSERT_EQ(test::RunCompressor(command, dir / "plain", dir / "packed"), 0);
        packed = ReadFile(dir / "packed");
        TMemoryStream file(packed);
        index = ReadXzBlocks(file);
        ASSERT_NE(index, nullptr);
        // Block 0 starts after the stream header; the index gives the others.
        starts.push_back({0, 12});
        for (const TKnownResume& r : XzBlockStarts(index))
            starts.push_back({r.Plain, r.State->Compressed});
        ASSERT_GE(starts.size(), 3u);
#endif
    }

    struct Start {
        int64_t plain, compressed;
    };
    size_t HarmedBlock() const
    {
        return GetParam().block < 0 ? starts.size() - 1 : static_cast<size_t>(GetParam().block);
    }
    // Where the harm goes; the last block ends some way before the index.
    size_t HarmPlace() const
    {
        const size_t b = HarmedBlock();
        const int64_t end = b + 1 < starts.size() ? starts[b + 1].compressed : starts[b].compressed + 200;
        return static_cast<size_t>(starts[b].compressed +
                                   static_cast<int64_t>(static_cast<double>(end - starts[b].compressed) * GetParam().at));
    }
    int64_t PlainEnd(size_t b) const
    {
        return b + 1 < starts.size() ? starts[b + 1].plain : static_cast<int64_t>(plain.size());
    }

    TempDir dir;
    Bytes plain, packed;
    std::shared_ptr<const TXzIndex> index;
    std::vector<Start> starts;
};

}  // namespace

TEST_P(XzBlocks, EveryByteOutsideTheHarmedBlockComesOutAsItWas)
{
    const Case& c = GetParam();
    Bytes input = packed;
    const size_t at = HarmPlace();
    if (c.harm == Harm::Damage)
        for (size_t i = 0; i < 64; ++i)
            input[at + i] = static_cast<char>(input[at + i] ^ (0x5A + i));
    if (c.harm == Harm::Cut)
        input.resize(at);
    TBytesSource source(input, 0, c.canOpen);
    const TDecoded got = DecodeAllOf(*MakeXzFileDecoder(source, index));

    if (c.harm == Harm::None) {
        EXPECT_EQ(got.end, TDecodeEnd::Complete);
        EXPECT_TRUE(got.damage.empty());
        EXPECT_TRUE(got.plain == plain);
        return;
    }
    const size_t b = HarmedBlock();
    const auto blockStart = static_cast<size_t>(starts[b].plain);
    const auto blockEnd = static_cast<size_t>(PlainEnd(b));
    ASSERT_GE(got.plain.size(), blockStart);
    EXPECT_TRUE(got.plain.compare(0, blockStart, plain, 0, blockStart) == 0) << "the bytes before the harmed block";
    if (c.harm == Harm::Cut) {
        EXPECT_EQ(got.end, TDecodeEnd::CutShort);
        EXPECT_LT(got.plain.size(), blockEnd);
        return;
    }
    ASSERT_EQ(got.damage.size(), 1u);
    const auto& [after, note] = got.damage[0];
    EXPECT_EQ(note.Compressed, starts[b].compressed);
    EXPECT_EQ(after - note.Unknown, starts[b].plain) << "the unknown bytes are the block's";
    if (c.block < 0) {
        EXPECT_EQ(got.end, TDecodeEnd::Damaged);
        EXPECT_FALSE(note.Resumed);
        return;
    }
    EXPECT_EQ(after, PlainEnd(b));
    EXPECT_TRUE(note.Resumed);
    EXPECT_EQ(got.end, TDecodeEnd::Complete);
    ASSERT_EQ(got.plain.size(), plain.size());
    EXPECT_TRUE(got.plain.compare(blockEnd, std::string::npos, plain, blockEnd, std::string::npos) == 0)
        << "the bytes after the harmed block";
}

INSTANTIATE_TEST_SUITE_P(Cases, XzBlocks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });
