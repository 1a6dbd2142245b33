// Copying an entry's data out: chunks and progress, abort, errors, positions
// past 4 GiB, the progress handler, and extraction to a file.
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// 61440 bytes is 120 blocks of 512. Each read and each write of a copy asks for at most this much.
constexpr int64_t Chunk = 61440;

Bytes Data(int64_t size)
{
    Bytes d(static_cast<size_t>(size), '\0');
    // Each byte depends on its offset and on the block it lies in, so a shifted or repeated byte
    // or block changes the content and fails the comparison.
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<char>('a' + (i * 7 + i / 512) % 26);
    return d;
}

// An archive of one entry with this data, then an entry "next".
Bytes OneEntry(const Bytes& data)
{
    return ArchiveBuilder().File("entry", data).File("next", "n").End(2).Data();
}

// The archive over a probe, positioned at the first entry's data.
struct Reader {
    // The members are initialised in the order they are declared, so memory exists before the
    // probe that wraps it, and the probe before the archive that reads it.
    explicit Reader(const Bytes& archiveBytes) : memory(archiveBytes), probe(memory), archive(&probe, false)
    {
        archive.SetProgressHandler([this](TTarArchive& a) { reported.push_back(a.Progress()); });
        // Leaves the archive at the first entry's data.
        EXPECT_TRUE(archive.ReadNextEntry(entry));
        // Drops the header read, so ReadSizes holds only the data reads of the copy.
        probe.Reads.clear();
    }
    std::vector<int64_t> ReadSizes() const
    {
        std::vector<int64_t> out;
        for (const auto& r : probe.Reads)
            out.push_back(r.asked);
        return out;
    }
    TMemoryStream memory;
    TProbeStream probe;
    TTarArchive archive;
    TTarDirRec entry;
    std::vector<int32_t> reported;
};

using Values = std::vector<int32_t>;
using Sizes = std::vector<int64_t>;

}  // namespace

TEST(CopyEntryData, ChunksAndProgressOfTheWorkedTable)
{
    const struct {
        int64_t size;
        Sizes reads;
        Values progress;
        int64_t fill;
    } cases[] = {
        {1, {1}, {0, 0, 100}, 511},
        {512, {512}, {0, 0, 100}, 0},
        {61440, {61440}, {0, 0, 100}, 0},
        {61441, {61440, 1}, {0, 0, 100, 100}, 511},
        {3 * Chunk, {Chunk, Chunk, Chunk}, {0, 0, 33, 67, 100}, 0},
        // Exact halves go to the even neighbour: 12.5 -> 12, 37.5 -> 38, ...
        {8 * Chunk, Sizes(8, Chunk), {0, 0, 12, 25, 38, 50, 62, 75, 88, 100}, 0},
        {1000000, [] {
             Sizes s(16, Chunk);
             s.push_back(16960);
             return s;
         }(),
         {0, 0, 6, 12, 18, 25, 31, 37, 43, 49, 55, 61, 68, 74, 80, 86, 92, 98, 100}, 448},
    };
    for (const auto& c : cases) {
        const Bytes data = Data(c.size);
        Reader r(OneEntry(data));
        TMemoryStream dest;
        TProbeStream destProbe(dest);
        r.archive.CopyEntryData(destProbe);
        EXPECT_EQ(r.ReadSizes(), c.reads) << c.size;
        EXPECT_EQ(destProbe.Writes, c.reads) << c.size;
        EXPECT_EQ(r.reported, c.progress) << c.size;
        EXPECT_EQ(dest.Data(), data) << c.size;
        EXPECT_EQ(r.archive.BytesLeft(), 0);
        EXPECT_EQ(r.archive.Progress(), 100);
        // The fill of the last block is passed over: the next header follows.
        EXPECT_EQ(r.probe.Position(), 512 + c.size + c.fill) << c.size;
        TTarDirRec next;
        ASSERT_TRUE(r.archive.ReadNextEntry(next));
        EXPECT_EQ(next.Name, "next");
    }
}

TEST(CopyEntryData, NothingPendingDoesNothing)
{
    // The first entry is empty, so nothing is pending when the copy starts.
    Reader r(ArchiveBuilder().File("empty", "").File("next", "n").End(2).Data());
    // A stop requested before a copy with no data is neither used up nor cleared.
    r.archive.RequestStop();
    TMemoryStream dest;
    r.archive.CopyEntryData(dest);
    EXPECT_TRUE(r.reported.empty());
    EXPECT_EQ(r.archive.Progress(), 0);
    EXPECT_TRUE(r.archive.StopRequested());
    // The probe stays at the empty entry's data start, right after its 512-byte header.
    EXPECT_EQ(r.probe.Position(), 512);
    EXPECT_TRUE(r.probe.Reads.empty());
    EXPECT_EQ(dest.Size(), 0);
}

TEST(CopyEntryData, StopRequestedFromTheProgressHandler)
{
    const struct {
        const char* label;
        int64_t size;
        // Counts handler calls from 1, so 1 means the very first report.
        size_t stopAtReport;  // the handler's call that requests the stop
        Sizes reads;
        Values reported;
        int64_t position;  // after the copy
    } cases[] = {
        // The fill of the last block is passed over from the data start.
        {"in the first call", 3 * Chunk + 100, 1, {}, {0, 100}, 512 + 412},
        {"after the second chunk", 5 * Chunk, 3, {Chunk, Chunk}, {0, 0, 20, 100}, 512 + 2 * Chunk},
    };
    for (const auto& c : cases) {
        Reader r(OneEntry(Data(c.size)));
        r.archive.SetProgressHandler([&r, &c](TTarArchive& a) {
            r.reported.push_back(a.Progress());
            if (r.reported.size() == c.stopAtReport)
                a.RequestStop();
        });
        TMemoryStream dest;
        r.archive.CopyEntryData(dest);
        EXPECT_EQ(r.ReadSizes(), c.reads) << c.label;
        int64_t written = 0;
        for (int64_t n : c.reads)
            written += n;
        EXPECT_EQ(dest.Size(), written) << c.label;
        EXPECT_EQ(r.reported, c.reported) << c.label;
        EXPECT_EQ(r.archive.BytesLeft(), 0) << c.label;
        EXPECT_EQ(r.archive.Progress(), 100) << c.label;
        EXPECT_EQ(r.probe.Position(), c.position) << c.label;
        EXPECT_TRUE(r.archive.StopRequested()) << c.label;  // stays set until the next copy with data
    }
}

TEST(CopyEntryData, ReadErrorInTheThirdOfFiveChunks)
{
    const Bytes data = Data(5 * Chunk);
    Reader r(OneEntry(data));
    // Reads fail from an offset 1000 bytes into the third chunk, so the first two chunks arrive
    // whole.
    r.probe.FailFrom = 512 + 2 * Chunk + 1000;
    TMemoryStream dest;
    try {
        r.archive.CopyEntryData(dest);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    EXPECT_EQ(dest.Data(), data.substr(0, 2 * Chunk));
    // The failed third chunk is not counted, so its bytes and the two after it remain.
    EXPECT_EQ(r.archive.BytesLeft(), 3 * Chunk);
    EXPECT_EQ(r.reported, (Values{0, 0, 20}));  // no 100
    EXPECT_EQ(r.archive.Progress(), 20);
}

TEST(CopyEntryData, WriteErrorKeepsWhatWasWritten)
{
    const Bytes data = Data(3 * Chunk);
    Reader r(OneEntry(data));
    TMemoryStream dest;
    TProbeStream destProbe(dest);
    // The second write stops after 5 bytes and throws, so only the first chunk counts as copied.
    destProbe.WriteLimit = Chunk + 5;
    EXPECT_THROW(r.archive.CopyEntryData(destProbe), EWriteError);
    EXPECT_EQ(dest.Data(), data.substr(0, Chunk + 5));
    EXPECT_EQ(r.archive.BytesLeft(), 2 * Chunk);
    EXPECT_EQ(r.reported, (Values{0, 0}));
}

TEST(CopyEntryData, RetryFromTheSavedPosition)
{
    // What the extraction run does after a failed copy: back to the data
    // start, all of it to copy, and copy again.
    const Bytes data = Data(5 * Chunk);
    Reader r(OneEntry(data));
    // Reads fail from the start of the fourth chunk.
    r.probe.FailFrom = 512 + 3 * Chunk;
    TMemoryStream first;
    EXPECT_THROW(r.archive.CopyEntryData(first), EReadError);

    // The largest offset, so no read fails any more.
    r.probe.FailFrom = INT64_MAX;
    // Moves the stream back to the data start and resets the count to the entry's full size.
    r.archive.RestartEntry();
    EXPECT_EQ(r.probe.Position(), 512);
    EXPECT_EQ(r.archive.BytesLeft(), 5 * Chunk);
    TMemoryStream second;
    r.archive.CopyEntryData(second);
    EXPECT_EQ(second.Data(), data);
    TTarDirRec next;
    ASSERT_TRUE(r.archive.ReadNextEntry(next));
    EXPECT_EQ(next.Name, "next");
}

TEST(CopyEntryData, SetProgressHandlerReplacesTheHandler)
{
    Reader r(ArchiveBuilder().File("one", "1").File("two", "2").End(2).Data());
    int first = 0, second = 0;
    r.archive.SetProgressHandler([&](TTarArchive&) { ++first; });
    TMemoryStream dest;
    r.archive.CopyEntryData(dest);
    // A one-byte entry calls the handler 3 times, matching the 3 reports in the size-1 row of the
    // chunk table.
    EXPECT_EQ(first, 3);
    r.archive.SetProgressHandler([&](TTarArchive&) { ++second; });
    TTarDirRec entry;
    ASSERT_TRUE(r.archive.ReadNextEntry(entry));
    r.archive.CopyEntryData(dest);
    // The first handler was replaced, so its count stays at 3.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    // No handler: the copy runs all the same.
    r.archive.SetProgressHandler(nullptr);
    // Goes back to the archive's start, so the first entry is read again.
    r.archive.Rewind();
    ASSERT_TRUE(r.archive.ReadNextEntry(entry));
    TMemoryStream again;
    r.archive.CopyEntryData(again);
    EXPECT_EQ(again.Data(), "1");
    EXPECT_EQ(r.archive.Progress(), 100);
}

TEST(Positions, SeekToAndGetPositionPast4GiB)
{
    TempDir dir;
    const std::string path = dir / "big.tar";
    // 5 GiB + 100 bytes of hole, with no entry written.
    const int64_t size = (int64_t{5} << 30) + 100;
    WriteSparseFile(path, {}, size);
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    // Requested before any copy, so the flag must survive the seeks below.
    archive.RequestStop();
    int64_t position = -1, total = -1;
    archive.GetPosition(position, total);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(total, size);
    const struct {
        int64_t target;
        int64_t expected;
    } cases[] = {
        {(int64_t{1} << 31) + 3, (int64_t{1} << 31) + 3},
        {(int64_t{1} << 32) + 7, (int64_t{1} << 32) + 7},
        {size, (int64_t{1} << 32) + 7},                        // the size itself: no move
        {size + (int64_t{1} << 32), (int64_t{1} << 32) + 7},   // past it: no move
        {size - 1, size - 1},
        {(int64_t{1} << 32) - 1, (int64_t{1} << 32) - 1},
    };
    for (const auto& c : cases) {
        archive.SeekTo(c.target);
        archive.GetPosition(position, total);
        EXPECT_EQ(position, c.expected) << c.target;
        EXPECT_EQ(total, size);
    }
    // Seeking changes neither the bytes left, the progress, nor the stop flag.
    EXPECT_EQ(archive.BytesLeft(), 0);
    EXPECT_EQ(archive.Progress(), 0);
    EXPECT_TRUE(archive.StopRequested());
}

TEST(Positions, EntryDataPast4GiB)
{
    // A 4 GiB entry (a hole) and then an entry whose data lies past 2^32.
    TempDir dir;
    const std::string path = dir / "big.tar";
    HeaderFields big;
    big.name = "hole.bin";
    big.size = int64_t{1} << 32;
    HeaderFields tail;
    tail.name = "tail.txt";
    tail.size = 13;
    // The hole entry's 2^32 bytes are a whole number of blocks, so the second header comes right
    // after them, with no fill.
    const int64_t tailAt = 512 + (int64_t{1} << 32);
    // The file ends one header and one data block past tailAt, plus 1024 more bytes.
    WriteSparseFile(path, {{0, MakeHeader(big)}, {tailAt, MakeHeader(tail) + Padded("past four GiB")}},
                    tailAt + 1024 + 1024);
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Size, int64_t{1} << 32);
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "tail.txt");
    EXPECT_EQ(entry.DataPos, tailAt + 512);
    int64_t position = 0, total = 0;
    archive.GetPosition(position, total);
    EXPECT_EQ(position, tailAt + 512);
    TMemoryStream dest;
    archive.CopyEntryData(dest);
    EXPECT_EQ(dest.Data(), "past four GiB");
}

TEST(ExtractEntryToFile, WritesTheDataAndReplacesAFile)
{
    TempDir dir;
    const std::string target = dir / "out.bin";
    // The old file is longer than the new data, so the comparison also shows that it was
    // truncated.
    WriteFile(target, Bytes(100000, 'o'));  // longer than what replaces it
    const Bytes data = Data(70000);
    Reader r(OneEntry(data));
    r.archive.ExtractEntryToFile(target);
    EXPECT_EQ(ReadFile(target), data);
    EXPECT_EQ(r.archive.BytesLeft(), 0);
    TTarDirRec next;
    ASSERT_TRUE(r.archive.ReadNextEntry(next));
    EXPECT_EQ(next.Name, "next");
}

TEST(ExtractEntryToFile, NothingPendingGivesAnEmptyFile)
{
    TempDir dir;
    const std::string target = dir / "empty.txt";
    WriteFile(target, "old contents");
    Reader r(ArchiveBuilder().Header([] {
        HeaderFields s;
        s.name = "d/";
        s.type = '5';
        // A folder entry leaves no bytes to copy, even with a size of 600 in its header.
        s.size = 600;  // a directory's size is no data
        return s;
    }()).File("next", "n").End(2).Data());
    ASSERT_EQ(r.archive.BytesLeft(), 0);
    // Even with no data, the existing file is emptied and the handler is never called.
    r.archive.ExtractEntryToFile(target);
    EXPECT_TRUE(FileExists(target));
    EXPECT_EQ(ReadFile(target), "");
    EXPECT_TRUE(r.reported.empty());
    // A second call with nothing pending still creates a new, empty file.
    r.archive.ExtractEntryToFile(dir / "new.txt");
    EXPECT_EQ(ReadFile(dir / "new.txt"), "");
}

TEST(ExtractEntryToFile, CreateErrorNamesThePathAndChangesNothing)
{
    TempDir dir;
    const std::string target = dir / "no such folder/file.txt";
    Reader r(OneEntry(Data(1000)));
    try {
        r.archive.ExtractEntryToFile(target);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
    // The create failed before any read: the count, the progress and the position are as they were
    // after the header.
    EXPECT_EQ(r.archive.BytesLeft(), 1000);
    EXPECT_EQ(r.archive.Progress(), 0);
    EXPECT_EQ(r.probe.Position(), 512);
    EXPECT_TRUE(r.probe.Reads.empty());
    EXPECT_TRUE(r.reported.empty());
}

TEST(ExtractEntryToFile, AFailedCopyLeavesWhatWasWritten)
{
    TempDir dir;
    const std::string target = dir / "half.bin";
    const Bytes data = Data(5 * Chunk);
    Reader r(OneEntry(data));
    // Reads fail 10 bytes into the third chunk.
    r.probe.FailFrom = 512 + 2 * Chunk + 10;
    EXPECT_THROW(r.archive.ExtractEntryToFile(target), EReadError);
    // The two chunks that were read whole stay in the file.
    EXPECT_EQ(ReadFile(target), data.substr(0, 2 * Chunk));
    EXPECT_EQ(r.archive.BytesLeft(), 3 * Chunk);
}
