// Recovery from damaged archives: the search for sizes that wrapped at 2^36
// bytes (on sparse files), and the question and scan after a corrupt header.
#include "text/FormatText.h"
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

using namespace ozlo;
using namespace ozlo::test;

namespace {

constexpr int64_t GiB = int64_t{1} << 30;
constexpr int64_t Wrap = int64_t{1} << 36;

// A header whose size field is twelve octal digits with no terminator, so
// its last byte lets the size-correction search run.
Bytes TwelveDigitHeader(const std::string& name, int64_t size, char type = '0')
{
    HeaderFields hdr;
    hdr.name = name;
    hdr.type = type;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llo", static_cast<unsigned long long>(size));
    hdr.sizeField = Bytes(digits, 12);
    return MakeHeader(hdr);
}

// A header the plausibility tests reject: its size field holds "-1".
Bytes RejectedHeader(const std::string& name)
{
    HeaderFields hdr;
    hdr.name = name;
    hdr.sizeField = Bytes("-1\0", 3);
    return MakeHeader(hdr);
}

// Positions of the reads made since the probe's record was last cleared.
std::vector<int64_t> ReadPositions(const TProbeStream& probe)
{
    std::vector<int64_t> out;
    for (const auto& r : probe.Reads)
        out.push_back(r.position);
    return out;
}

using Positions = std::vector<int64_t>;

}  // namespace

// ---- the size-correction search ---------------------------------------------

TEST(WrappedSize, FoundOneAndTwoWrapsFurther)
{
    const struct {
        const char* label;
        int64_t stored;    // what the twelve digits hold
        int64_t realSize;  // where the next header really is, past DataPos
        Positions probes;  // candidate blocks read, past DataPos
    } cases[] = {
        {"k = 1", 36 * GiB, 100 * GiB, {36 * GiB, 100 * GiB}},
        {"k = 2", 1 * GiB, 129 * GiB, {1 * GiB, 65 * GiB, 129 * GiB}},
        {"k = 1, size not a whole number of blocks", 36 * GiB + 1000, 100 * GiB + 1000,
         {36 * GiB + 1024, 100 * GiB + 1024}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "wrapped.tar";
        const int64_t next = 512 + BlocksFor(c.realSize) * 512;
        WriteSparseFile(path, {{0, TwelveDigitHeader("big.bin", c.stored)}, {next, Header("next.txt", 2) + Padded("hi")}},
                        next + 1024 + 1024);
        TFileStream file(path, fmOpenRead | fmShareDenyWrite);
        TProbeStream probe(file);
        TTarArchive archive(&probe, false);
        TScriptedPrompts prompts;
        archive.SetPrompts(&prompts);

        for (int walk = 1; walk <= 2; ++walk) {  // every walk corrects and tells again
            probe.Reads.clear();
            TTarDirRec entry;
            ASSERT_TRUE(archive.ReadNextEntry(entry)) << c.label;
            EXPECT_EQ(entry.Size, c.realSize) << c.label;
            EXPECT_EQ(archive.BytesLeft(), c.realSize) << c.label;
            EXPECT_EQ(entry.DataPos, 512);
            EXPECT_EQ(probe.Position(), 512) << c.label;
            ASSERT_EQ(prompts.Messages.size(), static_cast<size_t>(walk)) << c.label;
            EXPECT_EQ(prompts.Messages.back(), (TSizeAdjustedNotice{"big.bin", c.stored, c.realSize})) << c.label;
            Positions expected{0};
            for (int64_t p : c.probes)
                expected.push_back(512 + p);
            EXPECT_EQ(ReadPositions(probe), expected) << c.label;

            // The next call passes over the corrected amount of data.
            ASSERT_TRUE(archive.ReadNextEntry(entry)) << c.label;
            EXPECT_EQ(entry.Name, "next.txt");
            EXPECT_EQ(entry.DataPos, next + 512);
            EXPECT_FALSE(archive.ReadNextEntry(entry));
            EXPECT_TRUE(prompts.Questions.empty());
            archive.Rewind();
        }
    }
}

TEST(WrappedSize, CasesThatChangeNothing)
{
    const int64_t far = 512 + Wrap + 512;  // a header one wrap step past a 1-byte entry
    const struct {
        const char* label;
        std::vector<std::pair<int64_t, Bytes>> pieces;
        int64_t fileSize;
        int64_t size;      // of the first entry, as decoded
        Positions probes;  // blocks read after the header
    } cases[] = {
        {"size field ends in NUL: nothing read",
         {{0, Header("a", 1)}, {far, Header("b")}}, far + 2048, 1, {}},
        {"directory: no search",
         {{0, TwelveDigitHeader("d/", 1, '5')}, {far, Header("b")}}, far + 2048, 1, {}},
        {"symbolic link: no search",
         {{0, TwelveDigitHeader("l", 1, '2')}, {far, Header("b")}}, far + 2048, 1, {}},
        {"next header where the size says: one block read",
         {{0, TwelveDigitHeader("a", 1)}, {1024, Header("b")}, {far, Header("c")}}, far + 2048, 1, {1024}},
        {"last entry before the end blocks of a small archive",
         {{0, TwelveDigitHeader("a", 1)}}, 1024 + 1024, 1, {1024}},
        {"old-style next header without the magic",
         {{0, TwelveDigitHeader("a", 1)}, {1024, [] {
              HeaderFields s;
              s.name = "old";
              s.magic = Bytes(8, '\0');
              return MakeHeader(s);
          }()}},
         2048 + 1024, 1, {1024}},
        {"end of data plus a block equal to the file size: nothing read",
         {{0, TwelveDigitHeader("a", 100)}}, 512 + 100 + 512, 100, {}},
        {"one wrap further equal to the file size: only step 0 reads",
         {{0, TwelveDigitHeader("a", 100)}}, 512 + 100 + Wrap + 512, 100, {1024}},
        {"a magic one wrap further, in a last block cut short by the bound",
         {{0, TwelveDigitHeader("a", 400)}, {512 + Wrap + 512, Header("b").substr(0, 400)}}, 512 + 400 + Wrap + 512,
         400, {1024}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "a.tar";
        WriteSparseFile(path, c.pieces, c.fileSize);
        TFileStream file(path, fmOpenRead | fmShareDenyWrite);
        TProbeStream probe(file);
        TTarArchive archive(&probe, false);
        TScriptedPrompts prompts;
        archive.SetPrompts(&prompts);
        TTarDirRec entry;
        ASSERT_TRUE(archive.ReadNextEntry(entry)) << c.label;
        EXPECT_EQ(entry.Size, c.size) << c.label;
        EXPECT_EQ(probe.Position(), 512) << c.label;
        Positions expected{0};
        expected.insert(expected.end(), c.probes.begin(), c.probes.end());
        EXPECT_EQ(ReadPositions(probe), expected) << c.label;
        EXPECT_TRUE(prompts.Messages.empty()) << c.label;
        EXPECT_TRUE(prompts.Questions.empty()) << c.label;
    }
}

TEST(WrappedSize, TruncatedCandidateBlockHoldsNoHeader)
{
    // 10 data bytes, then 578 more: the block at 1024 would reach past the
    // end, so no header lies there and the entry keeps its size. The walk
    // then ends early where the next header should be.
    TMemoryReader r(TwelveDigitHeader("cut", 10) + Bytes(588, 'x'));
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.entry.Size, 10);
    EXPECT_TRUE(r.prompts.Messages.empty());
    EXPECT_FALSE(r.Next());
    EXPECT_EQ(r.archive.Outcome().Outcome, woEndsEarly);
    EXPECT_EQ(r.archive.Outcome().Position, 1024);
}

// ---- the corrupt-header question and scan -----------------------------------

TEST(CorruptHeader, AnswerNoEndsTheWalkJustAfterTheBlock)
{
    const Bytes data = Header("a", 1) + Padded("x") + RejectedHeader("bad") + Header("later") + ZeroBlocks(2);
    TMemoryReader r(data, {false});
    ASSERT_TRUE(r.Next());
    ASSERT_EQ(r.archive.BytesLeft(), 1);
    EXPECT_FALSE(r.Next());
    ASSERT_EQ(r.prompts.Questions.size(), 1u);
    EXPECT_EQ(r.prompts.Questions[0], Question("bad", 1536));
    EXPECT_EQ(r.stream.Position(), 1536);
    EXPECT_EQ(r.entry.Name, "bad");
    EXPECT_EQ(r.entry.Size, -23);
    EXPECT_EQ(r.entry.DataPos, 1536);
    EXPECT_EQ(r.entry.Magic, "");  // the other fields were not decoded
    EXPECT_EQ(r.archive.Outcome().Outcome, woRecoveryDeclined);
    EXPECT_EQ(r.archive.Outcome().Position, 1536);
    // The walk has ended: a further call asks nothing and reads nothing,
    // although the first entry's data was never passed over.
    EXPECT_FALSE(r.Next());
    EXPECT_EQ(r.archive.Outcome().Outcome, woRecoveryDeclined);
    EXPECT_EQ(r.prompts.Questions.size(), 1u);
    EXPECT_EQ(r.stream.Position(), 1536);
}

TEST(CorruptHeader, ScanFindsAMagicSplitAcrossTwoReads)
{
    // Rejected header at 1024, so the scan reads from 1536 in 4096-byte
    // chunks; "usta" ends the first chunk and "r" begins the second.
    const int64_t magicAt = 1536 + 4096 - 4;
    const int64_t found = magicAt - kMagicOff;
    Bytes data = Header("a") + ZeroBlocks(1) + RejectedHeader("bad");
    data += Bytes(static_cast<size_t>(found) - data.size(), 'q');
    data += Header("found", 3) + Padded("abc") + ZeroBlocks(2);

    TMemoryStream memory(data);
    TProbeStream probe(memory);
    TTarArchive archive(&probe, false);
    TScriptedPrompts prompts({true});
    archive.SetPrompts(&prompts);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    probe.Reads.clear();
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(prompts.Questions, (Queries{Question("bad", 1536)}));
    EXPECT_EQ(entry.Name, "found");
    EXPECT_EQ(entry.Size, 3);
    EXPECT_EQ(entry.DataPos, found + 512);
    EXPECT_EQ(archive.BytesLeft(), 3);
    // The NUL block, the rejected header, two scan chunks, the found header.
    ASSERT_EQ(probe.Reads.size(), 5u);
    EXPECT_EQ(probe.Reads[1].position, 1024);
    EXPECT_EQ(probe.Reads[2].position, 1536);
    EXPECT_EQ(probe.Reads[2].asked, 4096);
    EXPECT_EQ(probe.Reads[3].position, 1536 + 4096);
    EXPECT_EQ(probe.Reads[3].asked, 4096);
    EXPECT_EQ(probe.Reads[4].position, found);
    EXPECT_FALSE(archive.ReadNextEntry(entry));
    EXPECT_EQ(prompts.Questions.size(), 1u);
}

TEST(CorruptHeader, FoundHeaderMayOverlapTheRejectedBlock)
{
    // The magic lies d bytes after the rejected block, so its header starts
    // kMagicOff - d bytes before the block's end, inside the rejected block.
    for (size_t d : {0, 1, 100, 256}) {
        const size_t start = 512 + d - kMagicOff;
        Bytes data(start, '\0');
        data.replace(0, 3, "bad");    // the rejected header's name
        data.replace(kSizeOff, 2, "-1");   // and its size field
        data += Header("found", 1) + Padded("z") + ZeroBlocks(2);
        TMemoryReader r(data, {true});
        ASSERT_TRUE(r.Next()) << d;
        EXPECT_EQ(r.prompts.Questions, (Queries{Question("bad", 512)})) << d;
        EXPECT_EQ(r.entry.Name, "found") << d;
        EXPECT_EQ(r.entry.DataPos, static_cast<int64_t>(start) + 512) << d;
        EXPECT_EQ(r.archive.BytesLeft(), 1);
        EXPECT_FALSE(r.Next());
    }
}

TEST(CorruptHeader, NoMagicToTheEnd)
{
    for (size_t tail : {0, 100, 4096, 4100, 20000}) {
        const Bytes data = RejectedHeader("bad") + Bytes(tail, 'q');
        TMemoryReader r(data, {true});
        EXPECT_FALSE(r.Next()) << tail;
        EXPECT_EQ(r.prompts.Questions.size(), 1u);
        EXPECT_EQ(r.stream.Position(), r.stream.Size()) << tail;
    }
}

TEST(CorruptHeader, MagicTooCloseToTheEndForAWholeHeader)
{
    // The magic begins 200 bytes before the end: its header cannot be read.
    const Bytes data = RejectedHeader("bad") + Bytes(1000, 'q') + "ustar" + Bytes(195, 'q');
    TScriptedPrompts prompts({true});
    EXPECT_TRUE(ListBytes(data, prompts).empty());
    EXPECT_EQ(prompts.Questions.size(), 1u);
}

TEST(CorruptHeader, TwoRejectedHeadersInARow)
{
    // Both rejected headers carry the magic; the scan after the first finds
    // the second, which is rejected again.
    const Bytes data = RejectedHeader("bad1") + RejectedHeader("bad2") + Header("good", 2) + Padded("ok") +
                       Header("last") + ZeroBlocks(2);
    {
        TScriptedPrompts prompts({true, true});
        EXPECT_EQ(ListBytes(data, prompts), (std::vector<NameSize>{{"good", 2}, {"last", 0}}));
        EXPECT_EQ(prompts.Questions, (Queries{Question("bad1", 512), Question("bad2", 1024)}));
    }
    {
        TMemoryReader r(data, {true, false});
        EXPECT_FALSE(r.Next());
        EXPECT_EQ(r.prompts.Questions.size(), 2u);
        EXPECT_EQ(r.entry.Name, "bad2");
        EXPECT_EQ(r.stream.Position(), 1024);
    }
}

TEST(CorruptHeader, EveryKindOfImplausibleHeader)
{
    const struct {
        const char* label;
        Bytes header;
        std::string name;
    } cases[] = {
        {"negative size", RejectedHeader("neg"), "neg"},
        // With a right checksum, these are archives cut short (TarWalkTest).
        {"size past the end, wrong checksum", [] {
             HeaderFields s;
             s.name = "huge";
             s.size = 1 << 20;
             s.checksumField = Bytes("0000000\0", 8);
             return MakeHeader(s);
         }(), "huge"},
        {"base-256 size past the end, wrong checksum", [] {
             HeaderFields s;
             s.name = "b256";
             s.sizeField = Bytes("\x80\0\0\0\0\0\0\x04\0\0\0\0", 12);  // 16 GiB
             s.checksumField = Bytes("0000000\0", 8);
             return MakeHeader(s);
         }(), "b256"},
        {"negative base-256 size", [] {
             HeaderFields s;
             s.name = "negb256";
             s.sizeField = Bytes(12, '\xff');
             return MakeHeader(s);
         }(), "negb256"},
    };
    for (const auto& c : cases) {
        const Bytes data = Header("a") + c.header + Header("after", 1) + Padded("1") + ZeroBlocks(2);
        TScriptedPrompts prompts({true});
        EXPECT_EQ(ListBytes(data, prompts), (std::vector<NameSize>{{"a", 0}, {"after", 1}})) << c.label;
        EXPECT_EQ(prompts.Questions, (Queries{Question(c.name, 1024)})) << c.label;
    }
}
