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
    bool operator==(const WalkedEntry&) const = default;
};

struct Walk {
    std::vector<WalkedEntry> entries;
    Queries questions;
    Notices messages;
};

Walk WalkStream(TStream* stream, TScriptedPrompts& prompts)
{
    TTarArchive archive(stream, true);
    archive.SetPrompts(&prompts);
    Walk walk;
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry)) {
        TMemoryStream data;
        archive.CopyEntryData(data);
        walk.entries.push_back({entry.Name, entry.Size, entry.DataPos, data.Data()});
    }
    walk.questions = prompts.Questions;
    walk.messages = prompts.Messages;
    return walk;
}

// Opens the file through TArchiveInput and walks it, copying every entry.
Walk WalkInput(TArchiveInput& input, std::vector<bool> answers = {})
{
    TScriptedPrompts prompts(std::move(answers));
    input.Prepare();
    return WalkStream(input.ReleaseStream(), prompts);
}

Walk WalkFile(const std::string& path, std::vector<bool> answers = {})
{
    TArchiveInput input(path);
    return WalkInput(input, std::move(answers));
}

// 1234567 as "1,234,567".
std::string Grouped(int64_t value)
{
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
    static const char* words[] = {"tar ", "block ", "header ", "entry ", "folder ", "zero ", "name ", "size "};
    Bytes out;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % 8];
        out += static_cast<char>('a' + (seed >> 8) % 26);
    }
    out.resize(length);
    return out;
}

// Forty entries of text, about 400 KB.
Bytes SampleTar()
{
    ArchiveBuilder b;
    for (int i = 0; i < 40; ++i)
        b.File("dir/file" + std::to_string(i) + ".txt", Text(static_cast<uint32_t>(i), 9000 + 97 * i));
    return b.End().Data();
}

struct Compressor {
    const char* label;
    const char* program;
    const char* command;  // IN and OUT stand for the files
};

const Compressor kCompressors[] = {
    {"gzip", "gzip", "gzip -c IN > OUT"},
    {"pigz", "pigz", "pigz -c -b 64 IN > OUT"},
    {"gzip_members", "gzip", "(head -c 100000 IN | gzip -c; tail -c +100001 IN | gzip -c) > OUT"},
    {"xz", "xz", "xz -1 -c -T1 IN > OUT"},
    {"xz_blocks", "xz", "xz -1 -c -T2 --block-size=65536 IN > OUT"},
    {"zstd", "zstd", "zstd -q --check -c IN > OUT"},
    {"bzip2", "bzip2", "bzip2 -1 -c IN > OUT"},
};

void PrintTo(const Compressor& c, std::ostream* os)
{
    *os << c.label;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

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
        WriteFile(plain, SampleTar());
        packed = dir / "packed.tar.x";
        ASSERT_EQ(test::Run(Replace(Replace(GetParam().command, "IN", ShellQuote(plain)), "OUT", ShellQuote(packed))), 0);
#endif
    }
    TempDir dir;
    std::string plain, packed;
};

}  // namespace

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
        {Bytes("\x1f", 1), TCompression::None},
        {Header("gzip.tar"), TCompression::None},
        {Bytes(), TCompression::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompressionOf(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()), c.format)
            << c.head;
}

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
    WriteFile(cut, whole.substr(0, whole.size() * 7 / 10));
    TArchiveInput input(cut);
    const Walk got = WalkInput(input);
    const Walk want = WalkFile(plain);
    EXPECT_EQ(input.End(), TDecodeEnd::CutShort);
    ASSERT_LT(got.entries.size(), want.entries.size());
    const std::vector<std::string> all = Names(want);
    EXPECT_EQ(Names(got), std::vector<std::string>(all.begin(), all.begin() + got.entries.size()));
    EXPECT_GT(input.PlainBytes(), 0);
    EXPECT_LT(input.PlainBytes(), static_cast<int64_t>(ReadFile(plain).size()));
    EXPECT_EQ(input.DamageMessage("the entries before it are listed."),
              "The compressed data is cut short after " + Grouped(input.PlainBytes()) +
                  " bytes; the entries before it are listed.");
}

TEST_P(CompressedArchive, FlippedBitIsReportedAsDamage)
{
    Bytes bytes = ReadFile(packed);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    const std::string flipped = dir / "flipped";
    WriteFile(flipped, bytes);
    TArchiveInput input(flipped);
    const Walk got = WalkInput(input);
    EXPECT_NE(input.End(), TDecodeEnd::Complete);
    EXPECT_EQ(input.DamageMessage("x").rfind("The compressed data is ", 0), 0u);
    EXPECT_LE(got.entries.size(), 40u);
}

#ifndef _WIN32
TEST_P(CompressedArchive, ReadFromANamedPipe)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {packed, plain}) {
        SCOPED_TRACE(source);
        std::thread writer([&] { ASSERT_EQ(test::Run("cat " + ShellQuote(source) + " > " + ShellQuote(fifo)), 0); });
        TArchiveInput input(fifo);
        EXPECT_TRUE(input.NeedsCopy());
        const Walk got = WalkInput(input);
        writer.join();
        EXPECT_TRUE(got.entries == WalkFile(plain).entries);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Formats, CompressedArchive, ::testing::ValuesIn(kCompressors),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CompressedFixture, EachFormatListsAsThePlainTarOrSaysTheBuildLacksIt)
{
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
        if (c.unsupported == nullptr) {
            EXPECT_TRUE(WalkFile(folder + c.file).entries == want.entries);
            continue;
        }
        TArchiveInput input(folder + c.file);
        try {
            input.Prepare();
            ADD_FAILURE() << "no error";
        } catch (const EOzloError& e) {
            EXPECT_STREQ(e.what(), c.unsupported);
        }
    }
}

TEST(CompressedFixture, PlainSeekableTarIsReadDirectly)
{
    TArchiveInput input(DataDir() + "/compressed/small.tar");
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
    HeaderSpec bad;
    bad.name = "bad";
    bad.sizeField = Bytes("-1\0", 3);
    const std::string plain = dir / "corrupt.tar";
    WriteFile(plain, Header("a", 1) + Padded("x") + MakeHeader(bad) + Header("after", 2) + Padded("ok") +
                         ZeroBlocks(2));
    ASSERT_EQ(test::Run("gzip -k " + ShellQuote(plain)), 0);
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
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(TemporaryCopy, GoesIntoTheFolderThatTMPDIRNames)
{
    TempDir dir;
    {
        ScopedEnv env("TMPDIR", dir.Path());
        TArchiveInput input(DataDir() + "/compressed/small.tar.gz");
        const Walk got = WalkInput(input);
        EXPECT_EQ(got.entries.size(), 4u);
        EXPECT_TRUE(Tree(dir.Path()).empty());  // the copy has no name there
    }
    ScopedEnv env("TMPDIR", dir / "missing");
    TArchiveInput input(DataDir() + "/compressed/small.tar.gz");
    try {
        input.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "missing"), std::string::npos) << e.what();
    }
}

TEST(TemporaryCopy, RoomIsCheckedBeforeDecompressing)
{
    // A zstd frame header that declares 2^60 bytes of content.
    TempDir dir;
    const std::string huge = dir / "huge.tar.zst";
    WriteFile(huge, Bytes("\x28\xb5\x2f\xfd\xe0", 5) + Bytes("\0\0\0\0\0\0\0\x10", 8) + Bytes(16, '\0'));
    ScopedEnv env("TMPDIR", dir.Path());
    TArchiveInput input(huge);
    try {
        input.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const EOzloError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("This archive needs "), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + dir.Path() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("Set TMPDIR to a folder with more room"), std::string::npos) << text;
    }
}
#endif
