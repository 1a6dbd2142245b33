// The Properties box's texts: the format named from the header styles met,
// and the lines for an archive's file, entries and sizes.
#include "ArchiveProperties.h"

#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ozlo::test {
namespace {

// Each single style has its own name. Pax records over ustar headers are named pax alone, GNU with
// ustar names both styles, and no style bit gives "unknown".
TEST(ArchiveProperties, FormatNamedFromTheHeaderStyles)
{
    const struct {
        uint32_t styles;
        const char* name;
    } cases[] = {
        {tsUstar, "POSIX ustar"},
        {tsGnu, "GNU tar"},
        {tsOld, "old tar (before POSIX)"},
        {tsPax | tsUstar, "pax (POSIX.1-2001)"},  // pax records on ustar headers
        {tsGnu | tsUstar, "POSIX ustar and GNU tar"},
        {0, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::FormatName(c.styles), c.name) << c.styles;
}

// A missing label yields a text that names it rather than an empty string, so the failed
// expectation shows which line was absent.
std::string LineText(const std::vector<app::TPropertyLine>& lines, const std::string& label)
{
    for (const auto& line : lines)
        if (line.Label == label)
            return line.Text;
    return "(no line " + label + ")";
}

// Counting 2 files of 1,000,000 bytes, 1 folder, 3 symbolic links and 1 hard link gives 7 entries
// and 2,000,000 bytes. That is 1.91 MB, since 2,000,000 / 1024 / 1024 ≈ 1.907. The 500,000-byte
// file is 488.28 kB (500,000 / 1024) and 25.00 % of the total.
TEST(ArchiveProperties, LinesForACompressedArchive)
{
    app::TArchiveProperties p;
    p.FileName = "/data/a.tar.gz";
    p.FileSize = 500000;
    p.Compression = "gzip";
    p.Styles = tsGnu;
    p.ListingEnd = "The whole archive was read.";
    TTarDirRec entry;
    const struct {
        TTarFileType type;
        int64_t size;
        int count;
    } entries[] = {{tfRegular, 1000000, 2}, {tfDirectory, 0, 1}, {tfSymbolicLink, 0, 3}, {tfLink, 0, 1}};
    for (const auto& e : entries)
        for (int i = 0; i < e.count; ++i) {
            entry.FileType = e.type;
            entry.Size = e.size;
            // Count tallies the entry under its type and adds its size to the total; the same
            // record is reused with only its type and size changed.
            p.Count(entry);
        }
    const auto lines = app::PropertyLines(p, TFormatSettings{});
    EXPECT_EQ(LineText(lines, "File"), "/data/a.tar.gz");
    EXPECT_EQ(LineText(lines, "Format"), "GNU tar");
    EXPECT_EQ(LineText(lines, "Compression"), "gzip");
    EXPECT_EQ(LineText(lines, "Entries"), "7 (2 files, 1 folder, 3 symbolic links, 1 hard link)");
    EXPECT_EQ(LineText(lines, "Total size"), "1.91 MB (2,000,000 bytes)");
    EXPECT_EQ(LineText(lines, "Compressed size"), "488.28 kB (500,000 bytes), 25.00 % of the total size");
    EXPECT_EQ(LineText(lines, "Listing"), "The whole archive was read.");
    // The joined text puts each line as "Label: Text" followed by a newline, starting with File.
    EXPECT_EQ(app::PropertiesText(lines).substr(0, 21), "File: /data/a.tar.gz\n");
}

// With nothing counted and FromPipe set, Compression reads "none" and Entries is a bare 0 with no
// breakdown. The size line is labelled "Archive size" and its size is not known.
TEST(ArchiveProperties, PlainArchiveFromAPipeWithNothingInIt)
{
    app::TArchiveProperties p;
    p.FileName = "-";
    p.FromPipe = true;
    const auto lines = app::PropertyLines(p, TFormatSettings{});
    EXPECT_EQ(LineText(lines, "Compression"), "none");
    EXPECT_EQ(LineText(lines, "Entries"), "0");
    EXPECT_EQ(LineText(lines, "Total size"), "0 bytes");
    EXPECT_EQ(LineText(lines, "Archive size"), "not known (read from a pipe)");
}

}  // namespace
}  // namespace ozlo::test
