// The block-header check that the search after damage in gzip data rests
// on: real block starts pass, random bytes almost never do.
#include "input/DeflateSearch.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using namespace ozlo;
using namespace ozlo::test;

namespace {

std::vector<unsigned char> WithHeaderReach(const Bytes& bytes)
{
    std::vector<unsigned char> out(bytes.begin(), bytes.end());
    out.resize(out.size() + kBlockHeaderReach, 0);
    return out;
}

// Bits packed as deflate packs them: values from their lowest bit, Huffman
// codes from their top bit.
class TBitWriter {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            PutBit((value >> i) & 1);
    }
    void PutCode(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            PutBit((code >> i) & 1);
    }
    void PutRandom(uint64_t count, std::mt19937& random)
    {
        for (uint64_t i = 0; i < count; ++i)
            PutBit(random() & 1);
    }
    uint64_t Bits() const { return bits_; }
    // The bytes, with room after them for the header checks' reach.
    std::vector<unsigned char> Bytes() const
    {
        std::vector<unsigned char> out = bytes_;
        out.resize(out.size() + kBlockHeaderReach, 0);
        return out;
    }

private:
    void PutBit(uint32_t bit)
    {
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() = static_cast<unsigned char>(bytes_.back() | (bit << (bits_ % 8)));
        ++bits_;
    }

    std::vector<unsigned char> bytes_;
    uint64_t bits_ = 0;
};

constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block's header: the code-length code (its lengths by symbol,
// of which the first Sent in the header's order are sent) and the
// literal/length and distance code lengths, each sent as its own symbol.
struct TDynamicHeader {
    std::array<int, 19> codeLengthCode;
    int sent;
    std::vector<int> litLengths, distLengths;
};

// The usual case: every length from 0 to 15 has a 4-bit code (16 of them,
// complete); 256 literals of 9 bits and end-of-block of 1 bit (complete);
// two distance codes of 1 bit.
TDynamicHeader CompleteHeader()
{
    TDynamicHeader h{{}, 19, std::vector<int>(257, 9), {1, 1}};
    for (int s = 0; s < 16; ++s)
        h.codeLengthCode[s] = 4;
    h.litLengths[256] = 1;
    return h;
}

void Write(const TDynamicHeader& h, TBitWriter& out)
{
    out.Put(0, 1);
    out.Put(2, 2);
    out.Put(static_cast<uint32_t>(h.litLengths.size() - 257), 5);
    out.Put(static_cast<uint32_t>(h.distLengths.size() - 1), 5);
    out.Put(static_cast<uint32_t>(h.sent - 4), 4);
    for (int i = 0; i < h.sent; ++i)
        out.Put(static_cast<uint32_t>(h.codeLengthCode[kCodeLengthOrder[i]]), 3);
    // The canonical code: shorter codes first, then by symbol.
    std::array<uint32_t, 19> code{};
    uint32_t next = 0;
    for (int length = 1; length <= 7; ++length, next <<= 1)
        for (int s = 0; s < 19; ++s)
            if (h.codeLengthCode[s] == length)
                code[s] = next++;
    for (const std::vector<int>* lengths : {&h.litLengths, &h.distLengths})
        for (const int length : *lengths)
            out.PutCode(code[length], h.codeLengthCode[length]);
}

// Both the search from the first bit and the whole check, with the header
// at every place of three 64-bit words (the search looks at 64 places at
// once) after zero bits: they must agree.
void ExpectCandidateAtEveryPlace(const TDynamicHeader& h, bool expected)
{
    for (uint64_t offset = 0; offset < 3 * 64; ++offset) {
        SCOPED_TRACE(offset);
        TBitWriter out;
        for (uint64_t i = 0; i < offset; ++i)
            out.Put(0, 1);
        Write(h, out);
        const std::vector<unsigned char> data = out.Bytes();
        EXPECT_EQ(LooksLikeBlockStart(data.data(), offset), expected);
        EXPECT_EQ(NextBlockCandidate(data.data(), 0, offset + 1), expected ? offset : offset + 1);
    }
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

TEST(DeflateSearch, DynamicHeadersAreCandidatesOnlyWithCodesDeflateAllows)
{
    struct Case {
        const char* what;
        void (*change)(TDynamicHeader&);
        bool candidate;
    };
    const Case kCases[] = {
        {"complete codes", [](TDynamicHeader&) {}, true},
        {"code-length code over-subscribed", [](TDynamicHeader& h) { h.codeLengthCode[1] = 3; }, false},
        {"code-length code incomplete", [](TDynamicHeader& h) { h.codeLengthCode[15] = 5; }, false},
        {"code-length code short of its last length", [](TDynamicHeader& h) { h.sent = 18; }, false},
        // Four 2-bit codes: complete in seven lengths, whatever the bits after them hold.
        {"code-length code of seven lengths",
         [](TDynamicHeader& h) {
             h.codeLengthCode = {};
             h.codeLengthCode[0] = h.codeLengthCode[7] = h.codeLengthCode[8] = h.codeLengthCode[9] = 2;
             h.sent = 7;
             h.litLengths.assign(257, 8);
             h.litLengths[254] = h.litLengths[255] = 9;
             h.distLengths = {0};
         },
         true},
        {"literal code over-subscribed", [](TDynamicHeader& h) { h.litLengths[0] = 8; }, false},
        {"literal code incomplete", [](TDynamicHeader& h) { h.litLengths[0] = 10; }, false},
        {"no end-of-block code",
         [](TDynamicHeader& h) {
             h.litLengths.assign(257, 8);
             h.litLengths[256] = 0;
         },
         false},
        {"only an end-of-block code, of one bit",
         [](TDynamicHeader& h) {
             h.litLengths.assign(257, 0);
             h.litLengths[256] = 1;
         },
         true},
        {"a single distance code of one bit", [](TDynamicHeader& h) { h.distLengths = {0, 0, 1}; }, true},
        {"no distance code", [](TDynamicHeader& h) { h.distLengths = {0}; }, true},
        {"distance code incomplete", [](TDynamicHeader& h) { h.distLengths = {1, 2}; }, false},
        {"distance code over-subscribed", [](TDynamicHeader& h) { h.distLengths = {1, 1, 1}; }, false},
        {"287 literal/length codes", [](TDynamicHeader& h) { h.litLengths.resize(287, 0); }, false},
        {"31 distance codes", [](TDynamicHeader& h) { h.distLengths.resize(31, 0); }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TDynamicHeader h = CompleteHeader();
        c.change(h);
        ExpectCandidateAtEveryPlace(h, c.candidate);
    }
}

TEST(DeflateSearch, StoredHeadersAreCandidatesWithTheirLengthsComplemented)
{
    struct Case {
        const char* what;
        uint32_t type, padding, nlenXor;
        bool candidate;
    };
    const Case kCases[] = {
        {"stored", 0, 0, 0, true},
        {"NLEN not LEN's complement", 0, 0, 0x0100, false},
        {"padding not zero", 0, 1, 0, false},
        {"fixed Huffman", 1, 0, 0, false},
        {"reserved type", 3, 0, 0, false},
    };
    std::mt19937 random(5);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (uint64_t offset = 0; offset < 140; ++offset) {
            SCOPED_TRACE(offset);
            const uint64_t padding = (8 - (offset + 3) % 8) % 8;
            if (c.padding != 0 && padding == 0)
                continue;
            TBitWriter out;
            out.PutRandom(offset, random);
            out.Put(0, 1);
            out.Put(c.type, 2);
            out.Put(c.padding, static_cast<int>(padding));
            const uint32_t len = 0x1234;
            out.Put(len, 16);
            out.Put((~len & 0xFFFF) ^ c.nlenXor, 16);
            const std::vector<unsigned char> data = out.Bytes();
            EXPECT_EQ(LooksLikeBlockStart(data.data(), offset), c.candidate);
            EXPECT_EQ(NextBlockCandidate(data.data(), offset, offset + 1), c.candidate ? offset : offset + 1);
        }
    }
}

TEST(DeflateSearch, TheSearchStopsWhereverTheWholeCheckHolds)
{
    // Dynamic headers at random places among random bits, and stored
    // blocks' lengths at byte boundaries: the search must stop at exactly the
    // places where the whole check holds, no fewer (its quick tests let no
    // real one go) and no more.
    std::mt19937 random(3);
    TBitWriter out;
    for (int i = 0; i < 300; ++i) {
        out.PutRandom(random() % 200, random);
        if (random() % 2 == 0) {
            Write(CompleteHeader(), out);
        } else {
            // LEN and NLEN after random bits up to a byte's end: the places
            // before them whose type and padding bits are zero are stored
            // blocks.
            out.PutRandom((8 - out.Bits() % 8) % 8, random);
            const uint32_t len = random() & 0xFFFF;
            out.Put(len, 16);
            out.Put(~len & 0xFFFF, 16);
        }
    }
    const std::vector<unsigned char> data = out.Bytes();
    const uint64_t end = out.Bits();
    std::vector<uint64_t> searched, checked;
    for (uint64_t bit = NextBlockCandidate(data.data(), 0, end); bit < end;
         bit = NextBlockCandidate(data.data(), bit + 1, end))
        searched.push_back(bit);
    for (uint64_t bit = 0; bit < end; ++bit)
        if (LooksLikeBlockStart(data.data(), bit))
            checked.push_back(bit);
    EXPECT_GT(checked.size(), 100u);
    EXPECT_EQ(searched, checked);
}

TEST(DeflateSearch, ARealBlockAfterRandomBytesIsFoundAtItsBit)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressor runs through a POSIX shell";
#else
    if (!HaveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    TempDir dir;
    Bytes text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "entry " + std::to_string(i * 7919 % 100003) + " of a list that compresses\n";
    WriteFile(dir / "plain", text);
    ASSERT_EQ(test::RunCompressor("gzip -6 -c < IN > OUT", dir / "plain", dir / "packed"), 0);
    const Bytes packed = ReadFile(dir / "packed");
    // After the 10-byte header (no name: read from standard input) comes
    // the first block; it starts at any bit after the damage.
    for (uint64_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        std::mt19937 random(static_cast<unsigned>(shift));
        TBitWriter out;
        out.PutRandom(64 * 1024 * 8 + shift, random);
        const uint64_t blockAt = out.Bits();
        for (size_t i = 10; i < packed.size(); ++i)
            out.Put(static_cast<unsigned char>(packed[i]), 8);
        const std::vector<unsigned char> data = out.Bytes();
        uint64_t bit = NextBlockCandidate(data.data(), 0, out.Bits());
        while (bit < blockAt)
            bit = NextBlockCandidate(data.data(), bit + 1, out.Bits());
        EXPECT_EQ(bit, blockAt);
    }
#endif
}
