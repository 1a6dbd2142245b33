// The reader's fast paths (read-ahead, NUL-block runs and sparse holes passed
// over, copies inside the system) against the plain reading: every archive
// of the table lists and extracts to the same records either way.
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace ozlo;
using namespace ozlo::test;

namespace {

using Pieces = std::vector<std::pair<int64_t, Bytes>>;

// Deterministic letters that differ from block to block: the i / 509 term moves the pattern
// forward every 509 bytes, and seed sets where it starts. For example, with seed 0, byte 1 is (7 +
// 0 + 0) % 26 = 7, which is 'h'.
Bytes Data(int64_t size, int seed)
{
    Bytes d(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<char>('a' + (i * 7 + i / 509 + static_cast<size_t>(seed)) % 26);
    return d;
}

// Entry i gets i * 97 % 3000 bytes, so sizes jump around the block size. Entry 0 is empty and
// entry 31 holds 3007 % 3000 = 7 bytes.
Bytes SmallEntries(int count, const std::string& stem)
{
    ArchiveBuilder b;
    for (int i = 0; i < count; ++i)
        b.File(stem + std::to_string(i), Data(i * 97 % 3000, i));
    return b.Data();
}

// A header whose size field ends in a blank instead of a NUL, as bsdtar
// writes it, so that the walk looks for a wrapped size behind the data.
Bytes BlankEndedSize(const std::string& name, const Bytes& data)
{
    HeaderFields h;
    h.name = name;
    Bytes field = OctalField(static_cast<int64_t>(data.size()), 12);
    // Only the terminator changes; the octal digits and the field width stay as OctalField wrote
    // them.
    field.back() = ' ';
    h.sizeField = field;
    return MakeHeader(h) + Padded(data);
}

// One archive file of the table. size can only lengthen the file beyond the last piece: the test
// uses the larger of size and the end of the last piece. extract false limits the case to listing.
struct FastCase {
    std::string label;
    Pieces pieces;     // the file: these bytes at these offsets, holes between
    int64_t size = 0;  // 0: the end of the last piece
    bool extract = true;
};

// gtest prints a parameter with this, so failure messages show the label instead of megabytes of
// archive bytes.
void PrintTo(const FastCase& c, std::ostream* os)
{
    *os << c.label;
}

Pieces At0(Bytes bytes)
{
    return {{0, std::move(bytes)}};
}

const int64_t Mib = 1024 * 1024;
// Built once and shared: OneEntry leads most cases, and Second is the archive found behind a zero
// run, junk or a hole.
const Bytes OneEntry = ArchiveBuilder().File("one", "data of one").Data();
const Bytes Second = ArchiveBuilder().File("second/a", Data(700, 1)).File("second/b", "b").End(2).Data();

std::vector<FastCase> Cases()
{
    // In the last case the header "after" lies 2^36 bytes past the end of the empty entry "w",
    // beyond a hole. The file runs five blocks further.
    std::vector<FastCase> cases = {
        {"small entries", At0(SmallEntries(400, "f") + ZeroBlocks(2))},
        {"one large entry", At0(ArchiveBuilder().File("big", Data(3 * Mib + 5, 3)).File("next", "n").End(2).Data())},
        {"large entries between small ones",
         At0(ArchiveBuilder().File("a", "a").File("b", Data(300000, 4)).File("c", "c").File("d", Data(70000, 5))
                 .File("e", Data(1 * Mib, 6)).End(2).Data())},
        {"second archive behind a long zero run", At0(OneEntry + ZeroBlocks(5000) + Second)},
        {"second archive behind a short zero run", At0(OneEntry + ZeroBlocks(3) + Second)},
        {"junk behind a zero run", At0(OneEntry + ZeroBlocks(1500) + Bytes(512, 'j') + Second)},
        {"blocks starting with a NUL count as zero blocks",
         At0(OneEntry + ZeroBlocks(600) + Bytes(1, '\0') + Bytes(511, 'z') + ZeroBlocks(700) + Second)},
        {"archive cut inside a zero run", At0(OneEntry + ZeroBlocks(1200) + Bytes(100, '\0'))},
        {"archive cut inside a long zero run", At0(OneEntry + ZeroBlocks(3000) + Bytes(300, '\0'))},
        {"file ends inside the first zero block", At0(OneEntry + Bytes(200, '\0'))},
        {"blank-ended sizes", At0(BlankEndedSize("p", "p") + BlankEndedSize("q", Data(5000, 7)) +
                                  BlankEndedSize("r", Data(400000, 8)) + BlankEndedSize("s", "") + ZeroBlocks(2))},
        {"corrupt header between entries", At0(OneEntry + Bytes(512, 'x') + Bytes(700, 'y') + Second)},
        {"sparse hole tail", At0(OneEntry + ZeroBlocks(2)), 16 * Mib + 300},
        {"sparse hole, then an archive", {{0, OneEntry}, {16 * Mib, Second}}},
        {"sparse hole, junk out of step, then an archive",
         {{0, OneEntry}, {8 * Mib + 100, Bytes(20, 'q')}, {9 * Mib, Second}}},
        {"wrapped size found past a hole",
         {{0, BlankEndedSize("w", "")}, {512 + (int64_t{1} << 36), Header("after", 0)}},
         512 + (int64_t{1} << 36) + 5 * 512, false},
    };
    // Zero runs of different lengths, ending at the file's end or not.
    for (int blocks : {1, 2, 3, 511, 512, 513, 2049}) {
        // Each run length gives two files: one that ends on a block boundary, and one with a
        // partial block of 17 NULs behind it.
        const std::string run = "zero run of " + std::to_string(blocks) + " blocks";
        cases.push_back({run, At0(OneEntry + ZeroBlocks(blocks))});
        cases.push_back({run + " and 17 bytes", At0(OneEntry + ZeroBlocks(blocks) + Bytes(17, '\0'))});
    }
    return cases;
}

// Everything the walk and the copies show, step by step.
struct Record {
    // One string per entry, copy and end of the walk, so that the first difference between the two
    // readings is easy to locate.
    std::vector<std::string> steps;
    Queries questions;
    Notices notices;
    // Defaulted equality compares steps, questions and notices together.
    bool operator==(const Record&) const = default;
};

// Packs the decoded fields together with the reader's position, total, bytes left and last header.
// A fast path that leaves any of this state different from the plain reading fails the string
// comparison.
std::string Describe(TTarArchive& archive, const TTarDirRec& e)
{
    int64_t position = 0, total = 0;
    archive.GetPosition(position, total);
    return e.Name + "|" + std::to_string(e.Size) + "|" + std::to_string(e.DataPos) + "|" +
           std::to_string(e.ModTime) + "|" + std::to_string(e.FileType) + "|" + std::to_string(position) +
           "/" + std::to_string(total) + "|" + std::to_string(archive.BytesLeft()) + "|" + archive.LastHeader();
}

// Walks with every question answered Yes until Next gives an outcome other than woEntry. That
// final outcome, its position and its message become the last step.
Record Walk(const std::string& path, bool extract, const std::string& out)
{
    Record r;
    TScriptedPrompts prompts({}, true);
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    archive.SetPrompts(&prompts);
    std::string progress;
    archive.SetProgressHandler([&](TTarArchive& a) { progress += std::to_string(a.Progress()) + ","; });
    TTarDirRec e;
    for (;;) {
        const TWalkResult& result = archive.Next(e);
        if (result.Outcome != woEntry) {
            r.steps.push_back("end " + std::to_string(result.Outcome) + " at " + std::to_string(result.Position) +
                              " " + result.Message);
            break;
        }
        r.steps.push_back(Describe(archive, e));
        // Entries with no data left are listed but not copied.
        if (extract && archive.BytesLeft() > 0) {
            // Cleared before each copy, so a step shows only the progress calls made during that
            // entry's copy.
            progress.clear();
            archive.ExtractEntryToFile(out);
            int64_t position = 0, total = 0;
            archive.GetPosition(position, total);
            r.steps.push_back("copied " + progress + " now at " + std::to_string(position) + ": " + ReadFile(out));
        }
    }
    r.questions = prompts.Questions;
    r.notices = prompts.Messages;
    return r;
}

class FastPathsTable : public ::testing::TestWithParam<FastCase> {
protected:
    // The fast-path switch is not tied to an archive, so it is turned back on even when an
    // assertion ends the test early.
    void TearDown() override { SetFastPaths(true); }
};

TEST_P(FastPathsTable, ListAndExtractAsThePlainReading)
{
    const FastCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "archive.tar";
    // The file size is the larger of c.size and the last piece's end. For "sparse hole tail" that
    // is 16 MiB + 300, so everything behind the second zero block is a hole.
    int64_t size = c.size;
    for (const auto& [offset, bytes] : c.pieces)
        size = std::max(size, offset + static_cast<int64_t>(bytes.size()));
    WriteSparseFile(path, c.pieces, size);

    for (const bool extract : {false, true}) {
        if (extract && !c.extract)
            continue;
        // The plain reading is the reference. Each reading copies into its own output file, so one
        // cannot see the other's data.
        SetFastPaths(false);
        const Record plain = Walk(path, extract, dir / "plain.out");
        SetFastPaths(true);
        const Record fast = Walk(path, extract, dir / "fast.out");
        ASSERT_FALSE(plain.steps.empty());
        EXPECT_EQ(fast.steps, plain.steps) << (extract ? "extracting" : "listing");
        EXPECT_EQ(fast.questions, plain.questions);
        EXPECT_EQ(fast.notices, plain.notices);
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, FastPathsTable, ::testing::ValuesIn(Cases()));

}  // namespace
