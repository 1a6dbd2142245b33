// Compressed archives and archives from pipes: the format told by content,
// the same walk and data as the plain tar inside, damaged compressed data,
// the room check and the temporary folder.
#include "input/ArchiveInput.h"
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace ozlo;
using namespace ozlo::test;

namespace {

// What a walk sees of each entry: name, size, where its data starts, data.
struct WalkedEntry {
    std::string name;
    int64_t size;
    int64_t dataPos;
    Bytes data;
    // The defaulted comparison checks all four fields, so two walks compare equal only when every
    // entry has the same name, size, data position and bytes; the tests below compare whole entry
    // vectors with it.
    bool operator==(const WalkedEntry&) const = default;
};

// Besides the entries, a walk keeps the questions and messages the prompts collected, so the
// recovery test can compare what was asked as well as what was read.
struct Walk {
    std::vector<WalkedEntry> entries;
    Queries questions;
    Notices messages;
};

Walk WalkStream(TStream* stream, TScriptedPrompts& prompts)
{
    // The stream is handed straight to the tar reader; the scripted prompts answer any question it
    // asks while walking.
    TTarArchive archive(stream, true);
    archive.SetPrompts(&prompts);
    Walk walk;
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry)) {
        TMemoryStream data;
        // Each entry's data is copied right after its header is read and before the next
        // ReadNextEntry, so the bytes recorded belong to the entry just listed.
        archive.CopyEntryData(data);
        walk.entries.push_back({entry.Name, entry.Size, entry.DataPos, data.Data()});
    }
    // Questions and messages are taken after the loop, so they hold everything the prompts saw
    // during the whole walk.
    walk.questions = prompts.Questions;
    walk.messages = prompts.Messages;
    return walk;
}

// Opens the file through TArchiveInput and walks it, copying every entry.
Walk WalkInput(TArchiveInput& input, std::vector<bool> answers = {})
{
    TScriptedPrompts prompts(std::move(answers));
    // Prepare comes before ReleaseStream, the order every test here uses.
    input.Prepare();
    return WalkStream(input.ReleaseStream(), prompts);
}

Walk WalkFile(const std::string& path, std::vector<bool> answers = {})
{
    // A plain tar and a compressed file both go through the same input path, so the two walks they
    // give can be compared directly.
    TArchiveInput input(path);
    return WalkInput(input, std::move(answers));
}

// 1234567 as "1,234,567".
std::string Grouped(int64_t value)
{
    // A comma goes before digit i when a multiple of three digits follows it: for "1234567" (size
    // 7) that is i = 1 and i = 4, giving "1,234,567"; "123" gets none. It builds the byte count
    // expected in the cut-short message.
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::vector<std::string> Names(const Walk& walk)
{
    std::vector<std::string> out;
    for (const auto& e : walk.entries)
        out.push_back(e.name);
    return out;
}

// Text that compresses to something of a size: words from a small set.
Bytes Text(uint32_t seed, size_t length)
{
    // The small vocabulary keeps the data compressible, and the fixed congruential step makes the
    // output depend only on the seed, so the same seed always gives the same bytes.
    static const char* words[] = {"tar ", "block ", "header ", "entry ", "folder ", "zero ", "name ", "size "};
    Bytes out;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 and up pick the word and bits 8 and up pick the letter after it, so each step
        // appends a word and one letter.
        out += words[(seed >> 16) % 8];
        out += static_cast<char>('a' + (seed >> 8) % 26);
    }
    // The last word may be cut, so the result is exactly length bytes.
    out.resize(length);
    return out;
}

// Forty entries of text, about 400 KB.
Bytes SampleTar()
{
    ArchiveBuilder b;
    // Sizes run from 9000 bytes for i = 0 to 12783 for i = 39, none a multiple of 512, so every
    // entry ends in a padded block.
    for (int i = 0; i < 40; ++i)
        b.File("dir/file" + std::to_string(i) + ".txt", Text(static_cast<uint32_t>(i), 9000 + 97 * i));
    return b.End().Data();
}

struct Compressor {
    const char* label;
    const char* program;
    // Each command is run by RunCompressor with the file names put in place of IN and OUT; program
    // is what SetUp checks for before running it.
    const char* command;  // IN and OUT stand for the files
};

// Besides one stream per format, several rows cut the tar into pieces compressed separately and
// joined, or ask for several blocks or frames, so the reader must go on across member, block and
// frame boundaries.
const Compressor kCompressors[] = {
    {"gzip", "gzip", "gzip -c IN > OUT"},
    {"pigz", "pigz", "pigz -c -b 64 IN > OUT"},
    {"gzip_members", "gzip", "(head -c 100000 IN | gzip -c; tail -c +100001 IN | gzip -c) > OUT"},
    {"xz", "xz", "xz -1 -c -T1 IN > OUT"},
    {"xz_blocks", "xz", "xz -1 -c -T2 --block-size=65536 IN > OUT"},
    {"zstd", "zstd", "zstd -q --check -c IN > OUT"},
    {"bzip2", "bzip2", "bzip2 -1 -c IN > OUT"},
    {"pzstd", "pzstd", "pzstd -q -p 2 -c IN > OUT"},
    // Skippable frames before the first frame and between two frames.
    {"zstd_skippable", "zstd",
     "(printf '\\120\\052\\115\\030\\004\\000\\000\\000abcd'; head -c 100000 IN | zstd -q -c;"
     " printf '\\137\\052\\115\\030\\000\\000\\000\\000'; tail -c +100001 IN | zstd -q -c) > OUT"},
    {"lzip", "lzip", "lzip -c IN > OUT"},
    {"lzip_members", "lzip", "lzip -c -b 100000 IN > OUT"},
    {"lz4", "lz4", "lz4 -q -B4 -c IN > OUT"},
    {"lzma", "xz", "xz --format=lzma -c IN > OUT"},
};

// Lets gtest print a parameter by its label in failure output.
void PrintTo(const Compressor& c, std::ostream* os)
{
    *os << c.label;
}


// SetUp writes PlainTar() to plain.tar and compresses it with the row's command into packed.tar.x,
// whose extension names no format, so the input has to tell the format by content. Rows whose
// program is missing are skipped, as is Windows.
class CompressedArchive : public ::testing::TestWithParam<Compressor> {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
        if (!HaveProgram(GetParam().program))
            GTEST_SKIP() << GetParam().program << " is not installed";
        plain = dir / "plain.tar";
        WriteFile(plain, PlainTar());
        packed = dir / "packed.tar.x";
        // The ASSERT ends the test when the compressor fails, so no test runs on a missing packed
        // file.
        ASSERT_EQ(test::RunCompressor(GetParam().command, plain, packed), 0);
#endif
    }
    // Virtual so a derived fixture can put in a different tar; SetUp calls it on the finished
    // object, so the override is the one used.
    virtual Bytes PlainTar() { return SampleTar(); }

    TempDir dir;
    std::string plain, packed;
};

}  // namespace

// Each row gives only the first bytes of a file; a short or empty head, a real tar header and
// "BZhx" with a letter where "BZh9" has a digit are all taken for no compression.
TEST(Compression, ToldByTheFirstBytes)
{
    const struct {
        Bytes head;
        TCompression format;
    } cases[] = {
        {Bytes("\x1f\x8b\x08\x00", 4), TCompression::Gzip},
        {Bytes("\xfd" "7zXZ\0", 6), TCompression::Xz},
        {Bytes("\x28\xb5\x2f\xfd", 4), TCompression::Zstd},
        {Bytes("BZh9", 4), TCompression::Bzip2},
        {Bytes("BZhx", 4), TCompression::None},
        {Bytes("LZIP\x01\x0c", 6), TCompression::Lzip},
        {Bytes("\x04\x22\x4d\x18\x64\x40", 6), TCompression::Lz4},
        // Skippable frames first: the frame after them tells zstd from lz4.
        {Bytes("\x50\x2a\x4d\x18\x04\0\0\0abcd\x28\xb5\x2f\xfd", 16), TCompression::Zstd},
        {Bytes("\x5f\x2a\x4d\x18\0\0\0\0\x04\x22\x4d\x18", 12), TCompression::Lz4},
        {Bytes("\x50\x2a\x4d\x18\xff\xff\0\0", 8), TCompression::Zstd},
        {Bytes("\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff", 13), TCompression::Lzma},
        {Bytes("\x5d\0\0\x10\0\0\x10\0\0\0\0\0\0", 13), TCompression::Lzma},
        {Bytes("\x5d\x01\x02\x03\x04\xff\xff\xff\xff\xff\xff\xff\xff", 13), TCompression::None},
        {Bytes("\x1f", 1), TCompression::None},
        {Header("gzip.tar"), TCompression::None},
        {Bytes(), TCompression::None},
    };
    // The bytes are passed as unsigned char; streaming c.head names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(CompressionOf(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()), c.format)
            << c.head;
}

// A block that checks out as a tar header wins over any signature its name starts with, so a tar
// whose first file name looks like a compressed stream is still read as a tar.
TEST(Compression, AValidTarHeaderIsATarWhateverItsFirstBytes)
{
    // First names that begin with each format's signature.
    const Bytes names[] = {
        Bytes("\x1f\x8b\x08name", 7),  Bytes("\xfd" "7zXZ", 5),        Bytes("\x28\xb5\x2f\xfd.txt", 8),
        Bytes("BZh91AY&SY.txt"),        Bytes("LZIP-notes.txt"),        Bytes("\x04\x22\x4d\x18.lz4", 8),
        Bytes("\x50\x2a\x4d\x18skip", 8), Bytes("\x5d\0\0\x80\0x", 6),
    };
    for (const Bytes& name : names) {
        // A header for a three-byte file, its padded data and the two zero blocks that end an
        // archive.
        const Bytes head = Header(name, 3) + Padded("abc") + ZeroBlocks(2);
        EXPECT_EQ(CompressionOf(reinterpret_cast<const unsigned char*>(head.data()), kHeadBytes), TCompression::None)
            << name;
        // The same block with a wrong checksum is taken for what it starts with.
        Bytes bad = head;
        // Offset 148 is the start of the tar header's checksum field; writing '7' there breaks the
        // checksum, so the block no longer counts as a header and the signature decides. Only a
        // format other than None is expected, not a particular one.
        bad[148] = '7';
        EXPECT_NE(CompressionOf(reinterpret_cast<const unsigned char*>(bad.data()), kHeadBytes), TCompression::None)
            << name;
    }
}

// Equal entries include equal data positions, so positions are counted in decoded bytes, as in the
// plain tar; a complete decode gives an empty damage message.
TEST_P(CompressedArchive, SameWalkPositionsAndDataAsThePlainTar)
{
    TArchiveInput input(packed);
    EXPECT_TRUE(input.NeedsCopy());
    const Walk got = WalkInput(input);
    const Walk want = WalkFile(plain);
    ASSERT_EQ(want.entries.size(), 40u);
    EXPECT_TRUE(got.entries == want.entries);
    EXPECT_EQ(input.End(), TDecodeEnd::Complete);
    EXPECT_EQ(input.DamageMessage("x"), "");
}

TEST_P(CompressedArchive, CutShortDataGivesTheEntriesBeforeTheCut)
{
    const Bytes whole = ReadFile(packed);
    const std::string cut = dir / "cut";
    // Keeping 70% of the compressed bytes cuts the data inside the archive, with some entries
    // before the cut.
    WriteFile(cut, whole.substr(0, whole.size() * 7 / 10));
    TArchiveInput input(cut);
    const Walk got = WalkInput(input);
    const Walk want = WalkFile(plain);
    EXPECT_EQ(input.End(), TDecodeEnd::CutShort);
    ASSERT_LT(got.entries.size(), want.entries.size());
    const std::vector<std::string> all = Names(want);
    // The entries read before the cut are a prefix of the plain walk, in the same order.
    EXPECT_EQ(Names(got), std::vector<std::string>(all.begin(), all.begin() + got.entries.size()));
    EXPECT_GT(input.PlainBytes(), 0);
    EXPECT_LT(input.PlainBytes(), static_cast<int64_t>(ReadFile(plain).size()));
    // The damage message puts the decoded byte count, grouped with commas, before the caller's
    // text.
    EXPECT_EQ(input.DamageMessage("the entries before it are listed."),
              "The compressed data is cut short after " + Grouped(input.PlainBytes()) +
                  " bytes; the entries before it are listed.");
}

TEST_P(CompressedArchive, FlippedBitIsReportedAsDamage)
{
    Bytes bytes = ReadFile(packed);
    // XOR with 0x10 flips one bit in the middle byte of the compressed file.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    const std::string flipped = dir / "flipped";
    WriteFile(flipped, bytes);
    TArchiveInput input(flipped);
    const Walk got = WalkInput(input);
    // Either the reading ends at the damage, or it went on after it.
    if (input.DamagedStretches().empty()) {
        EXPECT_NE(input.End(), TDecodeEnd::Complete);
        EXPECT_EQ(input.DamageMessage("x").rfind("The compressed data is ", 0), 0u);
    } else {
        EXPECT_EQ(input.StretchText(input.DamagedStretches()[0]).rfind("The compressed data is damaged at ", 0), 0u);
    }
    EXPECT_LE(got.entries.size(), 40u);
}

#ifndef _WIN32
TEST_P(CompressedArchive, ReadFromANamedPipe)
{
    const std::string fifo = dir / "fifo";
    // Opening a FIFO blocks until both ends are open, so the writer thread and the input meet
    // there; the packed file and the plain tar each go through the same pipe in turn.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {packed, plain}) {
        SCOPED_TRACE(source);
        std::thread writer([&] { ASSERT_EQ(test::Run("cat " + ShellQuote(source) + " > " + ShellQuote(fifo)), 0); });
        TArchiveInput input(fifo);
        // A pipe cannot be read again, so even the plain tar needs a copy.
        EXPECT_TRUE(input.NeedsCopy());
        const Walk got = WalkInput(input);
        // Joined after the walk, once the reader has taken everything the writer sent.
        writer.join();
        EXPECT_TRUE(got.entries == WalkFile(plain).entries);
    }
}
#endif

// The test names end in each row's label, so a failure names the format.
INSTANTIATE_TEST_SUITE_P(Formats, CompressedArchive, ::testing::ValuesIn(kCompressors),
                         [](const auto& info) { return std::string(info.param.label); });

// Archives larger than the stream's history, whose entries are reached
// after a listing through the checkpoints noted on the way.
const Compressor kLargeCompressors[] = {
    {"gzip", "gzip", "gzip -1 -c IN > OUT"},
    {"xz_blocks", "xz", "xz -0 -c -T2 --block-size=3MiB IN > OUT"},
    {"lzip_members", "lzip", "split -b 5000000 --filter='lzip -0 -c' IN > OUT"},
    {"zstd_frames", "zstd", "split -b 5000000 --filter='zstd -q -1 -c' IN > OUT"},
};

// PlainTar fills files as it builds the tar during SetUp, so the test body has the expected bytes
// of each entry; sizes fall from 1,000,000 bytes for i = 0 to 856,535 for i = 35.
class LargeCompressedArchive : public CompressedArchive {
protected:
    Bytes PlainTar() override
    {
        ArchiveBuilder b;
        for (int i = 0; i < 36; ++i) {
            files.push_back(Text(static_cast<uint32_t>(i), 1000000 - 4099 * i));
            b.File("big/file" + std::to_string(i), files.back());
        }
        return b.End().Data();
    }
    std::vector<Bytes> files;
};

TEST_P(LargeCompressedArchive, AfterAListingAnyEntrysDataIsReadAgainThroughACheckpoint)
{
    TArchiveInput input(packed);
    input.Prepare();
    TStream* stream = input.ReleaseStream();
    // Reaching entries again depends on the decoded stream's checkpoints, so the released stream
    // must be a TDecodedStream.
    auto* decoded = dynamic_cast<TDecodedStream*>(stream);
    ASSERT_NE(decoded, nullptr);
    TTarArchive archive(stream, true);
    std::vector<TTarDirRec> entries;
    TTarDirRec entry;
    // The listing reads only headers; no entry's data is copied here.
    while (archive.ReadNextEntry(entry))
        entries.push_back(entry);
    ASSERT_EQ(entries.size(), files.size());
    // At least two checkpoints must have been noted on the way for the seeks below to have more
    // than one place to start from.
    EXPECT_GE(decoded->Checkpoints().size(), 2u);
    // the last entry, the first, one in the middle, and each one backwards
    std::vector<size_t> order = {files.size() - 1, 0, files.size() / 2};
    // Counting down with i-- > 0 visits files.size() - 1 down to 0 without unsigned wrap-around.
    for (size_t i = files.size(); i-- > 0;)
        order.push_back(i);
    for (size_t i : order) {
        SCOPED_TRACE(entries[i].Name);
        // Seeking to an earlier data position goes back through a checkpoint; the visiting order
        // makes seeks both forward and backward.
        archive.SeekTo(entries[i].DataPos);
        Bytes data(static_cast<size_t>(entries[i].Size), '\0');
        // The data is read straight from the stream after the seek, without going through the tar
        // reader.
        ASSERT_EQ(stream->Read(data.data(), entries[i].Size), entries[i].Size);
        EXPECT_TRUE(data == files[i]);
    }
    EXPECT_EQ(input.End(), TDecodeEnd::Complete);
}

INSTANTIATE_TEST_SUITE_P(Formats, LargeCompressedArchive, ::testing::ValuesIn(kLargeCompressors),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CompressedFixture, EachFormatListsAsThePlainTarOrSaysTheBuildLacksIt)
{
    // The fixture folder holds small.tar and the same four entries compressed with each format.
    const std::string folder = DataDir() + "/compressed/";
    const Walk want = WalkFile(folder + "small.tar");
    ASSERT_EQ(want.entries.size(), 4u);
    const struct {
        const char* file;
        const char* unsupported;  // the message where the build has no library for it
    } cases[] = {
        {"small.tar.gz", nullptr},
#ifdef _WIN32
        {"small.tar.xz", "xz-compressed archives are not supported by this build"},
        {"small.tar.zst", "zstd-compressed archives are not supported by this build"},
        {"small.tar.bz2", "bzip2-compressed archives are not supported by this build"},
#else
        {"small.tar.xz", nullptr},
        {"small.tar.zst", nullptr},
        {"small.tar.bz2", nullptr},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Formats the build reads must list exactly as the plain tar; the rest must fail in
        // Prepare with the message in the table.
        if (c.unsupported == nullptr) {
            EXPECT_TRUE(WalkFile(folder + c.file).entries == want.entries);
            continue;
        }
        TArchiveInput input(folder + c.file);
        try {
            input.Prepare();
            // Reached only when Prepare did not throw.
            ADD_FAILURE() << "no error";
        } catch (const EOzloError& e) {
            EXPECT_STREQ(e.what(), c.unsupported);
        }
    }
}

TEST(CompressedFixture, PlainSeekableTarIsReadDirectly)
{
    TArchiveInput input(DataDir() + "/compressed/small.tar");
    // A plain file that can seek is read in place, with no copy.
    EXPECT_FALSE(input.NeedsCopy());
    EXPECT_EQ(input.Compression(), TCompression::None);
}

TEST(CompressedFixture, RecoveryInsideGzipAsOnThePlainFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "gzip runs through a POSIX shell";
#else
    if (!HaveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    TempDir dir;
    HeaderFields bad;
    bad.name = "bad";
    // A size field of "-1" is not a valid size, so the reader asks whether to go on past this
    // header.
    bad.sizeField = Bytes("-1\0", 3);
    const std::string plain = dir / "corrupt.tar";
    WriteFile(plain, Header("a", 1) + Padded("x") + MakeHeader(bad) + Header("after", 2) + Padded("ok") +
                         ZeroBlocks(2));
    // gzip -k keeps corrupt.tar and writes corrupt.tar.gz beside it.
    ASSERT_EQ(test::Run("gzip -k " + ShellQuote(plain)), 0);
    // A yes lists the entry after the bad header and a no stops after "a", and the compressed copy
    // must ask the same question and give the same entries as the plain file either way.
    for (bool answer : {true, false}) {
        const Walk want = WalkFile(plain, {answer});
        const Walk got = WalkFile(plain + ".gz", {answer});
        EXPECT_TRUE(got.entries == want.entries);
        EXPECT_EQ(got.questions, want.questions);
        EXPECT_EQ(got.questions, Queries{Question("bad", 1536)});
        EXPECT_EQ(Names(got), answer ? (std::vector<std::string>{"a", "after"}) : std::vector<std::string>{"a"});
    }
#endif
}

#ifndef _WIN32
// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    // The old value is saved before it is overwritten, so the destructor can put it back.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // Restores the saved value, or unsets a variable that did not exist before.
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(TemporaryCopy, CompressedFilesNeedNoTemporaryFolder)
{
    TempDir dir;
    // TMPDIR names a folder that does not exist, so any attempt at a temporary copy would fail.
    ScopedEnv env("TMPDIR", dir / "missing");
    for (const char* name : {"small.tar.gz", "small.tar.xz", "small.tar.zst", "small.tar.bz2"}) {
        SCOPED_TRACE(name);
        TArchiveInput input(DataDir() + "/compressed/" + name);
        // A regular compressed file can be read again from the file itself, so no copy is made
        // even when reading again is asked for.
        EXPECT_FALSE(input.MakesCopy(TPipeUse::ReadAgain));
        EXPECT_EQ(WalkInput(input).entries.size(), 4u);
    }
}

TEST(TemporaryCopy, APipeReadAgainGoesIntoTheFolderThatTMPDIRNames)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string source = DataDir() + "/compressed/small.tar.gz";
    const std::string tmp = dir / "tmp";
    ASSERT_TRUE(ForceDirectories(tmp));
    for (const std::string folder : {tmp, dir / "missing"}) {
        SCOPED_TRACE(folder);
        ScopedEnv env("TMPDIR", folder);
        // The writer's result is not checked and its errors are discarded, because in the
        // missing-folder case the reading side gives up during Prepare.
        std::thread writer([&] { test::Run("cat " + ShellQuote(source) + " > " + ShellQuote(fifo) + " 2>/dev/null"); });
        TArchiveInput input(fifo);
        EXPECT_TRUE(input.MakesCopy(TPipeUse::ReadAgain));
        if (folder == tmp) {
            EXPECT_EQ(WalkInput(input).entries.size(), 4u);
            EXPECT_TRUE(Tree(tmp).empty());  // the copy has no name there
        } else {
            try {
                input.Prepare();
                ADD_FAILURE() << "no error";
            } catch (const EFCreateError& e) {
                EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
            }
        }
        writer.join();
    }
}

TEST(TemporaryCopy, APipeReadOnceNeedsNoTemporaryFolder)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScopedEnv env("TMPDIR", dir / "missing");
    std::thread writer([&] { test::Run("cat " + ShellQuote(DataDir() + "/compressed/small.tar.gz") + " > " + ShellQuote(fifo)); });
    TArchiveInput input(fifo);
    EXPECT_FALSE(input.MakesCopy(TPipeUse::OnePass));
    TScriptedPrompts prompts(std::vector<bool>{});
    // Prepare is told the pipe is read once, so it makes no copy and the missing TMPDIR folder is
    // never touched; WalkStream is called directly because WalkInput would call Prepare with the
    // default use.
    input.Prepare({}, TPipeUse::OnePass);
    EXPECT_EQ(WalkStream(input.ReleaseStream(), prompts).entries.size(), 4u);
    writer.join();
}

TEST(TemporaryCopy, RoomIsCheckedBeforeCopyingAPipe)
{
    // A zstd frame header that declares 2^60 bytes of content, with a small window.
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir / "huge.tar.zst";
    WriteFile(huge, Bytes("\x28\xb5\x2f\xfd\xc0\x00", 6) + Bytes("\0\0\0\0\0\0\0\x10", 8) + Bytes(16, '\0'));
    // TMPDIR names a folder that exists, so the failure comes from the room check and not from a
    // missing folder.
    ScopedEnv env("TMPDIR", dir.Path());
    std::thread writer([&] { test::Run("cat " + ShellQuote(huge) + " > " + ShellQuote(fifo) + " 2>/dev/null"); });
    TArchiveInput input(fifo);
    try {
        input.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const EOzloError& e) {
        // The message says how much room the archive needs, names the TMPDIR folder in quotes and
        // tells how to point TMPDIR elsewhere.
        const std::string text = e.what();
        EXPECT_NE(text.find("This archive needs "), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + dir.Path() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("Set TMPDIR to a folder with more room"), std::string::npos) << text;
    }
    writer.join();
}
#endif
