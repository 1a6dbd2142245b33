// Checking an archive: every entry read, nothing written, the problems with
// their positions, and a stop on request.
#include "extract/ArchiveCheck.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace ozlo;
using namespace ozlo::test;

namespace {

TFormatSettings Settings()
{
    return TFormatSettings{};  // "," and "."
}

Bytes DamagedHeader(const std::string& name)
{
    // The size field "-1" followed by a NUL is not a valid size, so the reader takes this header
    // as damaged.
    HeaderFields hdr;
    hdr.name = name;
    hdr.sizeField = Bytes("-1\0", 3);
    return MakeHeader(hdr);
}

// The archive is declared before the check, so it is built first and the check is built over it.
// Rewind sets the reader at the first header before Run.
struct Checked {
    explicit Checked(const Bytes& data) : archive(new TMemoryStream(data), true), check(archive, Settings())
    {
        archive.Rewind();
    }
    TTarArchive archive;
    TArchiveCheck check;
};

TEST(ArchiveCheck, SoundArchiveHasNoProblems)
{
    Checked c(ArchiveBuilder().File("a", "hello").File("d/", "", '5').File("b", Bytes(2000, 'x')).End().Data());
    c.check.Run();
    EXPECT_EQ(c.check.Entries(), 3);
    EXPECT_EQ(c.check.DataBytes(), 2005);
    EXPECT_TRUE(c.check.Problems().empty());
    // 5 + 0 + 2000 = 2005 data bytes, and 2005 / 1024 = 1.958, which rounds to 1.96 kB.
    EXPECT_EQ(c.check.Summary(), "3 entries read, 1.96 kB of data: no problems found.");
}

// A damaged header is skipped without asking, so that what follows it is
// read too.
TEST(ArchiveCheck, DamagedHeaderIsSkippedAndKept)
{
    // Only the entries "a" and "later" count, and their 2 data bytes are 2 / 1024 = 0.002, which
    // prints as 0.00 kB.
    const Bytes data =
        Header("a", 1) + Padded("x") + DamagedHeader("bad") + Header("later", 1) + Padded("y") + ZeroBlocks(2);
    Checked c(data);
    c.check.Run();
    EXPECT_EQ(c.check.Entries(), 2) << c.check.Summary();
    ASSERT_EQ(c.check.Problems().size(), 1u);
    EXPECT_EQ(c.check.Summary(), "2 entries read, 0.00 kB of data: 1 problem.\n"
                                 "position 1536: a damaged header was skipped");
}

TEST(ArchiveCheck, ArchiveEndingEarly)
{
    // Only 100 of the 512 bytes of b's header remain, so the data stops partway through a header.
    const Bytes data = Header("a", 1) + Padded("x") + Header("b").substr(0, 100);  // cut inside a header
    Checked c(data);
    c.check.Run();
    EXPECT_EQ(c.check.Problems().size(), 1u) << c.check.Summary();
    EXPECT_NE(c.check.Summary().find("The archive ends early, at position "), std::string::npos) << c.check.Summary();
}

TEST(ArchiveCheck, StopsWhenAsked)
{
    ArchiveBuilder b;
    for (int i = 0; i < 50; ++i)
        b.File("f" + std::to_string(i), "data");
    Checked c(b.End().Data());
    int calls = 0;
    // The callback returns false on its first call, since 1 < 1 fails, so the check stops at its
    // first progress report.
    c.check.Run([&](int64_t, int64_t) { return ++calls < 1; });
    EXPECT_TRUE(c.check.Stopped());
    EXPECT_LT(c.check.Entries(), 50);
    EXPECT_TRUE(c.check.Problems().empty());
}

}  // namespace
