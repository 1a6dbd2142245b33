// The block-header check that the search after damage in gzip data rests
// on: real block starts pass, random bytes almost never do.
#include "input/DeflateSearch.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace ozlo;
using namespace ozlo::test;

namespace {

std::vector<unsigned char> WithHeaderReach(const Bytes& bytes)
{
    std::vector<unsigned char> out(bytes.begin(), bytes.end());
    out.resize(out.size() + kBlockHeaderReach, 0);
    return out;
}

}  // namespace

TEST(DeflateSearch, TheFirstBlockOfRealDataIsACandidate)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
    struct Made {
        const char* program;
        const char* command;
    };
    // A dynamic-Huffman block from gzip, a stored one from pigz -0; read
    // from standard input, the header has no name and is 10 bytes long.
    const Made kMade[] = {{"gzip", "gzip -6 -c < IN > OUT"}, {"pigz", "pigz -0 -c < IN > OUT"}};
    for (const Made& m : kMade) {
        SCOPED_TRACE(m.program);
        if (!HaveProgram(m.program))
            continue;
        TempDir dir;
        Bytes text;
        for (int i = 0; text.size() < 200000; ++i)
            text += "line " + std::to_string(i * 7919 % 100003) + " of a text that compresses\n";
        WriteFile(dir / "plain", text);
        ASSERT_EQ(test::RunCompressor(m.command, dir / "plain", dir / "packed"), 0);
        const std::vector<unsigned char> packed = WithHeaderReach(ReadFile(dir / "packed"));
        EXPECT_TRUE(LooksLikeBlockStart(packed.data() + 10, 0));
        EXPECT_EQ(NextBlockCandidate(packed.data(), 10 * 8, 11 * 8), 10u * 8);
    }
#endif
}

TEST(DeflateSearch, RandomBytesRarelyLookLikeABlockStart)
{
    std::mt19937 random(7);
    Bytes noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::vector<unsigned char> data = WithHeaderReach(noise);
    const uint64_t end = uint64_t{noise.size()} * 8;
    int found = 0;
    for (uint64_t bit = NextBlockCandidate(data.data(), 0, end); bit < end;
         bit = NextBlockCandidate(data.data(), bit + 1, end))
        ++found;
    // Eight million places: each candidate costs a trial decoding.
    EXPECT_LT(found, 800);
}

TEST(DeflateSearch, GzipMemberHeaders)
{
    const unsigned char member[] = {0x1F, 0x8B, 8, 0x08};
    const unsigned char reservedFlag[] = {0x1F, 0x8B, 8, 0x20};
    const unsigned char otherMethod[] = {0x1F, 0x8B, 7, 0};
    EXPECT_TRUE(LooksLikeGzipMember(member));
    EXPECT_FALSE(LooksLikeGzipMember(reservedFlag));
    EXPECT_FALSE(LooksLikeGzipMember(otherMethod));
}
