// The walk over an archive's entries: NUL blocks and the end of the archive,
// passing over data, the plausibility tests, LastHeader and Rewind.
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Keeps only the names of the listed entries, in walk order, so a case can compare the sequence of
// names and ignore the sizes.
std::vector<std::string> Names(const std::vector<NameSize>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.first);
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// Entry "a" has 1 data byte, then two NUL blocks follow. After the first call the stream stands at
// 512, past the header, with the single data byte still unread. The second call passes over that
// byte and its fill to reach 1024, reads one NUL block there and stops at 1536. The final 512
// bytes are never read.
TEST(Walk, EndsAtTheFirstNulBlockThatLeavesLessThanABlock)
{
    const Bytes data = ArchiveBuilder().File("a", "x").End(2).Data();
    TMemoryStream memory(data);
    TProbeStream probe(memory);
    TTarArchive archive(&probe, false);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "a");
    EXPECT_EQ(probe.Position(), 512);
    EXPECT_EQ(archive.BytesLeft(), 1);

    // Cleared here so only the reads made by the closing call are counted.
    probe.Reads.clear();
    EXPECT_FALSE(archive.ReadNextEntry(entry));
    // The first NUL block is read; the second is not.
    ASSERT_EQ(probe.Reads.size(), 1u);
    EXPECT_EQ(probe.Reads[0].position, 1024);
    EXPECT_EQ(probe.Reads[0].asked, 512);
    EXPECT_EQ(probe.Position(), 1536);
}

TEST(Walk, EmptyOrShortFileHasNoEntries)
{
    // Each input is shorter than one 512-byte block, including a real header cut to 511 bytes.
    // None of them yields an entry or raises the corrupt-header question.
    for (const Bytes& data : {Bytes(), Bytes(100, 'a'), Bytes(511, 'x'), Header("a").substr(0, 511)}) {
        TScriptedPrompts prompts({}, true);
        EXPECT_TRUE(ListBytes(data, prompts).empty()) << data.size();
        EXPECT_TRUE(prompts.Questions.empty());
    }
}

TEST(Walk, NulBlockFollowedByABlockOrMore)
{
    const Bytes a = Header("a", 1) + Padded("x");
    const struct {
        const char* label;
        Bytes data;
        Strings names;
    } cases[] = {
        {"NUL block, then exactly one header block", a + ZeroBlocks(1) + Header("b"), {"a"}},
        {"NUL block, then a header block and one byte", a + ZeroBlocks(1) + Header("b") + "z", {"a", "b"}},
        {"two archives joined end to end", a + ZeroBlocks(18) + Header("b", 3) + Padded("abc") + ZeroBlocks(2),
         {"a", "b"}},
        {"NUL-first blocks with other bytes are skipped too", a + Bytes("\0junk", 5) + Bytes(507, 'j') + Header("b") +
             ZeroBlocks(2),
         {"a", "b"}},
        {"a short block where a header should be", a + Bytes(300, 'q'), {"a"}},
    };
    // Together the first two cases fix the rule. A NUL block followed by exactly 512 bytes ends
    // the walk, so "b" is not listed. With one more byte after it, the walk goes on and lists "b".
    // Eighteen NUL blocks between two archives are passed over. A 300-byte tail where a header
    // belongs ends the walk quietly.
    for (const auto& c : cases) {
        TScriptedPrompts prompts({}, true);
        EXPECT_EQ(Names(ListBytes(c.data, prompts)), c.names) << c.label;
        EXPECT_TRUE(prompts.Questions.empty()) << c.label;
    }
}

// Data that reaches the end of the file is whole; data that runs past it
// belongs to an archive cut short when the header's checksum is right (the
// entry is given with the bytes that are there, and the walk ends early
// inside it), and to a damaged header otherwise.
TEST(Walk, DataRunningPastTheEndOfTheFile)
{
    // 100 data bytes and nothing after them, not even the block's fill.
    HeaderFields hdr;
    hdr.name = "fits";
    hdr.size = 100;
    {
        // The data bytes reach exactly to the end of the file with no fill after them. The entry
        // still counts as whole: no question is asked and the walk ends at the next call.
        TMemoryReader r(MakeHeader(hdr) + Bytes(100, 'd'));
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.entry.Size, 100);
        EXPECT_EQ(r.archive.BytesLeft(), 100);
        EXPECT_FALSE(r.Next());
        EXPECT_TRUE(r.prompts.Questions.empty());
    }
    // The pax record's size replaces the zero size field of the header after it, so "fits" claims
    // 99999999 bytes.
    HeaderFields pax;
    pax.name = "PaxHeaders/x";
    pax.type = 'x';
    const Bytes records = PaxRecord("size", "99999999");
    pax.size = static_cast<int64_t>(records.size());
    const struct {
        const char* label;
        Bytes data;
        int64_t size;
    } cut[] = {
        {"size field", [&] { hdr.size = 101; return MakeHeader(hdr); }() + Bytes(100, 'd'), 101},
        {"pax size", MakeHeader(pax) + Padded(records) + [&] { hdr.size = 0; return MakeHeader(hdr); }() + Bytes(100, 'd'),
         99999999},
    };
    // Both headers have a right checksum but claim more data than the file holds. Each is still
    // given as an entry. The walk then ends with woEndsEarly, which records the entry's name, the
    // 100 bytes present (CutAfter) and the claimed size (CutSize).
    for (const auto& c : cut) {
        SCOPED_TRACE(c.label);
        TMemoryReader r(c.data);
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.entry.Name, "fits");
        EXPECT_EQ(r.entry.Size, c.size);
        EXPECT_EQ(r.archive.BytesLeft(), 100);
        EXPECT_FALSE(r.Next());
        EXPECT_EQ(r.archive.Outcome().Outcome, woEndsEarly);
        EXPECT_EQ(r.archive.Outcome().CutEntry, "fits");
        EXPECT_EQ(r.archive.Outcome().CutAfter, 100);
        EXPECT_EQ(r.archive.Outcome().CutSize, c.size);
        EXPECT_TRUE(r.prompts.Questions.empty());
    }
    // The same overlong header with a wrong checksum is taken as damaged. No entry is given, and
    // exactly one corrupt-header question is asked about it.
    hdr.size = 101;
    hdr.checksumField = Bytes("0000000\0", 8);
    {
        TMemoryReader r(MakeHeader(hdr) + Bytes(100, 'd'));
        EXPECT_FALSE(r.Next());
        ASSERT_EQ(r.prompts.Questions.size(), 1u);
        EXPECT_EQ(r.prompts.Questions[0], Question("fits", 512));
    }
}

TEST(Walk, PassesOverUnreadDataAndItsFill)
{
    const struct {
        int64_t size;
        int64_t skipped;
    } cases[] = {{0, 0}, {1, 512}, {511, 512}, {512, 512}, {513, 1024}, {70000, 70144}};
    // skipped is the data size rounded up to whole 512-byte blocks. For example, 513 gives 1024
    // and 70000 gives 137 blocks, or 70144. The second DataPos is the first header (512), plus
    // skipped, plus the second header (512).
    for (const auto& c : cases) {
        const Bytes data = ArchiveBuilder().File("first", Bytes(static_cast<size_t>(c.size), 'd'))
                               .File("second", "2").End(2).Data();
        TMemoryStream stream(data);
        TTarArchive archive(&stream, false);
        TTarDirRec entry;
        ASSERT_TRUE(archive.ReadNextEntry(entry));
        EXPECT_EQ(entry.DataPos, 512);
        ASSERT_TRUE(archive.ReadNextEntry(entry)) << c.size;
        EXPECT_EQ(entry.Name, "second");
        EXPECT_EQ(entry.DataPos, 512 + c.skipped + 512) << c.size;
        EXPECT_EQ(stream.Position(), entry.DataPos);
    }
}

TEST(Walk, KindsWithoutDataTakeTheNextBlockAsTheNextHeader)
{
    // Each header claims 1024 data bytes; the block right behind it is a
    // header of its own.
    for (char flag : {'0', '1', '2', '3', '5', '6', '7', 'V'}) {
        // For '0', '3' and '7' the 1024 claimed bytes are passed over. Those bytes cover exactly
        // "inner" and the NUL block, so the next entry is "after". The other kinds ignore their
        // size, so "inner" is read as a header. After it, more than one block follows the NUL
        // block, so the walk reaches "after" as well.
        const Bytes data = Header("entry", 1024, flag) + Header("inner") + ZeroBlocks(1) + Header("after") +
                           ZeroBlocks(2);
        const bool hasData = flag == '0' || flag == '3' || flag == '7';
        TScriptedPrompts prompts;
        const auto names = Names(ListBytes(data, prompts));
        if (hasData)
            EXPECT_EQ(names, (Strings{"entry", "after"})) << flag;
        else
            EXPECT_EQ(names, (Strings{"entry", "inner", "after"})) << flag;
    }
}

TEST(Walk, LastHeaderIsTheBlockWithBlanksForNuls)
{
    // LastHeader must equal this header's 512 raw bytes with each NUL turned into a space.
    const Bytes header = Header("a", 3);
    TMemoryStream stream(header + Padded("abc") + ZeroBlocks(2));
    TTarArchive archive(&stream, false);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    ASSERT_EQ(archive.LastHeader().size(), 512u);
    EXPECT_EQ(archive.LastHeader().find('\0'), std::string::npos);
    Bytes expected = header;
    for (char& c : expected)
        if (c == '\0')
            c = ' ';
    EXPECT_EQ(archive.LastHeader(), expected);
}

TEST(Walk, RewindStartsOver)
{
    const Bytes data = ArchiveBuilder().File("a", "1").File("b", "22").End(2).Data();
    TMemoryStream stream(data);
    TTarArchive archive(&stream, false);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    ASSERT_FALSE(archive.ReadNextEntry(entry));
    // Rewind resets both the stream position and the count of unread data bytes.
    archive.Rewind();
    EXPECT_EQ(archive.BytesLeft(), 0);
    EXPECT_EQ(stream.Position(), 0);
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "a");
    EXPECT_EQ(archive.BytesLeft(), 1);
    // Rewind in the middle of an entry forgets its unread data.
    archive.Rewind();
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "a");
}

// With a right checksum, any name is accepted. With a wrong checksum, only a printable ASCII name
// passes, and its ChecksumOk is false. A rejected header raises one question, and only its name
// and size are decoded. The escape "a\x01" "b" is split because a \x escape would otherwise
// swallow the hex digit b.
TEST(Walk, NamesOutsidePrintableAscii)
{
    const Bytes badSum("000001\0 ", 8);
    const struct {
        const char* label;
        Bytes name;
        bool checksumRight;
        bool accepted;
    } cases[] = {
        {"UTF-8 name, checksum right", "caf\xc3\xa9.txt", true, true},
        {"8-bit name, checksum right", "caf\xe9.txt", true, true},
        {"control character, checksum right", "a\x01" "b", true, true},
        {"UTF-8 name, checksum wrong", "caf\xc3\xa9.txt", false, false},
        {"control character, checksum wrong", "a\tb", false, false},
        {"printable name, checksum wrong", "plain.txt", false, true},
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = c.name;
        hdr.size = 4;
        // This checksum field does not match the header, so the name test alone decides whether
        // the header is accepted.
        if (!c.checksumRight)
            hdr.checksumField = badSum;
        const Bytes data = MakeHeader(hdr) + Padded("data") + Header("next") + ZeroBlocks(2);
        TMemoryReader r(data);
        const bool got = r.Next();
        if (c.accepted) {
            ASSERT_TRUE(got) << c.label;
            EXPECT_EQ(r.entry.Name, c.name) << c.label;
            EXPECT_EQ(r.entry.ChecksumOk, c.checksumRight) << c.label;
            EXPECT_TRUE(r.prompts.Questions.empty()) << c.label;
        } else {
            EXPECT_FALSE(got) << c.label;
            ASSERT_EQ(r.prompts.Questions.size(), 1u) << c.label;
            EXPECT_EQ(r.prompts.Questions[0], Question(c.name, 512)) << c.label;
            // The other fields of the rejected header were not decoded.
            EXPECT_EQ(r.entry.Name, c.name);
            EXPECT_EQ(r.entry.Size, 4);
            EXPECT_EQ(r.entry.Magic, "");
            EXPECT_TRUE(r.entry.Permissions.Empty());
        }
    }
}

// Opening by path must throw EFOpenError, and the error text must contain the path.
TEST(Walk, OpeningAMissingFileRaisesTheOpenError)
{
    TempDir dir;
    const std::string path = dir / "missing.tar";
    try {
        TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(Walk, ReadsANamedFile)
{
    TempDir dir;
    const std::string path = dir / "a.tar";
    ArchiveBuilder().File("one", "1").File("two", Bytes(600, '2')).End(2).WriteTo(path);
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    // Progress is 0 before any header has been read.
    EXPECT_EQ(archive.Progress(), 0);
    EXPECT_EQ(ListAll(archive), (std::vector<NameSize>{{"one", 1}, {"two", 600}}));
}

// In each case entry "a" is read first, then Next is called twice. Both calls must report the same
// outcome, position and message. Positions follow the data layout. The end blocks stop after the
// first NUL block at 1536. A cut inside data reports 512 + 1000 rounded up to 1024. Declined
// recovery stands just past the rejected header. A failed search stops at the file's end, 1636. A
// failed read stays at the header's start, 1024.
TEST(Walk, OutcomeOfTheEndAndItStays)
{
    const Bytes a = Header("a", 1) + Padded("x");
    HeaderFields rejected;  // the plausibility tests reject its size
    rejected.name = "bad";
    rejected.sizeField = Bytes("-1\0", 3);
    const struct {
        const char* label;
        Bytes data;
        bool answer;  // to the corrupt-header question
        int64_t failFrom;
        TWalkOutcome outcome;
        int64_t position;
        const char* message;
    } cases[] = {
        {"end blocks", a + ZeroBlocks(2), false, INT64_MAX, woEndOfArchive, 1536, ""},
        {"the file ends where a header would begin", a, false, INT64_MAX, woEndOfArchive, 1024, ""},
        {"cut inside a header", a + Header("b").substr(0, 300), false, INT64_MAX, woEndsEarly, 1024, ""},
        {"cut inside an entry's data", Header("a", 1000) + Bytes(1000, 'd'), false, INT64_MAX, woEndsEarly, 1536, ""},
        {"corrupt header, recovery declined", a + MakeHeader(rejected) + ZeroBlocks(2), false, INT64_MAX,
         woRecoveryDeclined, 1536, ""},
        {"corrupt header, no header after it", a + MakeHeader(rejected) + Bytes(100, 'q'), true, INT64_MAX,
         woNoHeaderFound, 1636, ""},
        {"the stream fails at a header", a + Header("b") + ZeroBlocks(2), false, 1024 + 100, woReadError, 1024,
         "Stream read error"},
    };
    for (const auto& c : cases) {
        TMemoryStream memory(c.data);
        TProbeStream probe(memory);
        // Reads from byte 1124 onward fail, which is inside the header of "b" at 1024.
        probe.FailFrom = c.failFrom;
        TTarArchive archive(&probe, false);
        TScriptedPrompts prompts({}, c.answer);
        archive.SetPrompts(&prompts);
        TTarDirRec entry;
        ASSERT_TRUE(archive.ReadNextEntry(entry)) << c.label;
        EXPECT_EQ(archive.Outcome().Outcome, woEntry) << c.label;
        EXPECT_EQ(archive.Outcome().Position, entry.DataPos) << c.label;
        for (int call = 1; call <= 2; ++call) {
            probe.Reads.clear();
            const TWalkResult& result = archive.Next(entry);
            EXPECT_EQ(result.Outcome, c.outcome) << c.label << ", call " << call;
            EXPECT_EQ(result.Position, c.position) << c.label << ", call " << call;
            EXPECT_EQ(result.Message, c.message) << c.label << ", call " << call;
        }
        // Probe reads are cleared before each call, so this checks that the repeated call touched
        // the stream not at all.
        EXPECT_TRUE(probe.Reads.empty()) << c.label;  // the second call read nothing
        EXPECT_LE(prompts.Questions.size(), 1u) << c.label;
        archive.Rewind();
        EXPECT_TRUE(archive.ReadNextEntry(entry)) << c.label;  // Rewind starts the walk again
    }
}
