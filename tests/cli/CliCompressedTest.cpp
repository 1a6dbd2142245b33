// ozlotar-cli on compressed archives and on standard input: the same listing
// and files as the plain tar, the format told by content, and the message and
// exit status for damaged compressed data.
#include "CliRun.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

using namespace ozlo;
using namespace ozlo::test;

namespace {

std::string Fixture(const std::string& name)
{
    return DataDir() + "/compressed/" + name;
}

class CliCompressed : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("sh"))
            GTEST_SKIP() << "needs a POSIX shell";
        plainListing = RunCli("list --bytes " + ShellQuote(Fixture("small.tar")), dir);
        ASSERT_EQ(plainListing.status, 0);
        ASSERT_EQ(test::Run(ShellQuote(OZLO_CLI_PATH) + " extract --yes " + ShellQuote(Fixture("small.tar")) + " " +
                      ShellQuote(dir / "plain") + " >/dev/null 2>&1"),
                  0);
    }
    TempDir dir;
    CliResult plainListing;
};

}  // namespace

TEST_F(CliCompressed, ListingAndFilesEqualThePlainTars)
{
    const char* sources[] = {
        "small.tar.gz", "small.tar.xz", "small.tar.zst", "small.tar.bz2",     // named files
        "<small.tar.gz", "<small.tar.xz", "<small.tar", "<small.tar.bz2",    // standard input
    };
    for (const std::string source : sources) {
        SCOPED_TRACE(source);
        const bool stdinput = source[0] == '<';
        const std::string file = ShellQuote(Fixture(stdinput ? source.substr(1) : source));
        const std::string archive = stdinput ? "- <" + file : file;
        const std::string list = ShellQuote(OZLO_CLI_PATH) + " list --bytes " + archive;
        const std::string listed = dir / "listed";
        ASSERT_EQ(test::Run(list + " >" + ShellQuote(listed) + " 2>&1"), 0) << ReadFile(listed);
        EXPECT_EQ(ReadFile(listed), plainListing.out);
        const std::string out = dir / "out";
        ASSERT_EQ(test::Run("rm -rf " + ShellQuote(out) + "; " + ShellQuote(OZLO_CLI_PATH) + " extract " + archive + " " +
                      ShellQuote(out) + " 2>&1"),
                  0);
        EXPECT_EQ(Tree(out), Tree(dir / "plain"));
    }
}

TEST_F(CliCompressed, FormatIsToldByContentNotByName)
{
    const std::string gzipNamedTar = dir / "x.tar", tarNamedTgz = dir / "x.tgz";
    WriteFile(gzipNamedTar, ReadFile(Fixture("small.tar.gz")));
    WriteFile(tarNamedTgz, ReadFile(Fixture("small.tar")));
    for (const std::string& file : {gzipNamedTar, tarNamedTgz}) {
        const CliResult r = RunCli("list --bytes " + ShellQuote(file), dir);
        EXPECT_EQ(r.status, 0) << file << "\n" << r.err;
        EXPECT_EQ(r.out, plainListing.out) << file;
    }
}

TEST_F(CliCompressed, CutShortDataListsWhatCameBeforeAndExitsOne)
{
    const Bytes whole = ReadFile(Fixture("small.tar.gz"));
    const std::string cut = dir / "cut.tar.gz";
    WriteFile(cut, whole.substr(0, whole.size() * 6 / 10));
    // Yes to the question the cut raises: the search finds no header after it.
    const CliResult r = RunCli("list --bytes --yes " + ShellQuote(cut), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(plainListing.out.rfind(r.out, 0), 0u) << r.out;  // the first lines of the whole listing
    EXPECT_NE(r.err.find("ozlotar-cli: The compressed data is cut short after "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bytes; the entries before it are listed.\n"), std::string::npos) << r.err;

    const CliResult x = RunCli("extract --yes " + ShellQuote(cut) + " " + ShellQuote(dir / "part"), dir);
    EXPECT_EQ(x.status, 1) << x.err;
    EXPECT_NE(x.err.find(" bytes; the entries before it were extracted.\n"), std::string::npos) << x.err;
}

TEST_F(CliCompressed, DamagedDataIsToldAndExitsOne)
{
    Bytes bytes = ReadFile(Fixture("small.tar.xz"));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const std::string flipped = dir / "flipped.tar.xz";
    WriteFile(flipped, bytes);
    const CliResult r = RunCli("list --yes " + ShellQuote(flipped), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: The compressed data is damaged after "), std::string::npos) << r.err;
}

// Damage passed over: a line for the stretch and exit status 1; the entries
// after it are listed.
TEST_F(CliCompressed, DamagePassedOverIsToldWithTheEntriesItTouches)
{
#ifdef _WIN32
    GTEST_SKIP() << "bzip2 runs through a POSIX shell";
#else
    if (!HaveProgram("bzip2"))
        GTEST_SKIP() << "bzip2 is not installed";
    // Three blocks of 100 kB (bzip2 -1) of words that do not compress away.
    ArchiveBuilder b;
    std::string words;
    for (uint32_t seed = 1; words.size() < 360000; seed = seed * 1103515245u + 12345u)
        words += "tar block header entry folder zero name size "[(seed >> 16) % 40];
    for (int i = 0; i < 6; ++i)
        b.File("f" + std::to_string(i) + ".txt", words.substr(static_cast<size_t>(i) * 60000, 60000));
    const std::string plain = dir / "words.tar", packed = dir / "words.tar.bz2";
    b.End().WriteTo(plain);
    ASSERT_EQ(test::Run("bzip2 -1 -c " + ShellQuote(plain) + " > " + ShellQuote(packed)), 0);
    Bytes bytes = ReadFile(packed);
    const size_t inFirstBlock = bytes.size() / 4;
    bytes[inFirstBlock] = static_cast<char>(bytes[inFirstBlock] ^ 0x20);
    WriteFile(packed, bytes);
    const CliResult r = RunCli("list --yes " + ShellQuote(packed), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: The compressed data is damaged at byte "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("f5.txt"), std::string::npos) << r.out;
#endif
}

// Bytes changed inside a stored deflate block decode without error; only the
// member's CRC at its end finds them, and it vouches for none of the member's
// bytes. The many entries it covers are told in one line with their count,
// not one by one; the count of damaged entries stays.
TEST_F(CliCompressed, AFailedMemberCheckTellsItsManyEntriesInOneLine)
{
#ifdef _WIN32
    GTEST_SKIP() << "pigz runs through a POSIX shell";
#else
    if (!HaveProgram("pigz"))
        GTEST_SKIP() << "pigz is not installed";
    ArchiveBuilder b;
    for (int i = 0; i < 40; ++i)
        b.File("f" + std::to_string(100 + i) + ".txt", std::string(3000, static_cast<char>('a' + i % 26)));
    const std::string plain = dir / "many.tar", packed = dir / "many.tar.gz";
    b.End().WriteTo(plain);
    ASSERT_EQ(test::Run("pigz -0 -c " + ShellQuote(plain) + " > " + ShellQuote(packed)), 0);
    Bytes bytes = ReadFile(packed);
    for (size_t at = bytes.size() / 2; at < bytes.size() / 2 + 16; ++at)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    WriteFile(packed, bytes);
    const CliResult r = RunCli("list --yes " + ShellQuote(packed), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the check there fails"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: the 40 entries from f100.txt to f139.txt lie in the bytes whose check "
                         "failed: none of them can be trusted"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("come from damaged compressed data\n"), std::string::npos) << "named one by one: " << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: 40 entries have bytes from damaged compressed data"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("f139.txt"), std::string::npos) << r.out;
#endif
}

// Damage inside one frame or block: the entries that lie wholly in the bytes
// the format's own decompressor gives before failing are written with those
// bytes (the original ones, unless the damage decodes without an error for a
// while, as lzma data can). Deflate is left out: damaged deflate data often
// decodes to the end, and decoders part ways on where they notice.
TEST_F(CliCompressed, EveryEntryBeforeDamageIsWrittenExactly)
{
    const struct {
        const char* program;
        const char* compress;
        const char* decompress;
    } formats[] = {
        {"zstd", "zstd -q -3 -c", "zstd -q -dc"},
        {"xz", "xz -c -T1", "xz -dc"},
        {"bzip2", "bzip2 -c", "bzip2 -dc"},
        {"lzip", "lzip -c", "lzip -dc"},
    };
    constexpr int kFiles = 20;
    constexpr int64_t kFileSize = 64 * 1024;
    ArchiveBuilder b;
    std::vector<Bytes> contents;
    for (int i = 0; i < kFiles; ++i) {
        Bytes data;
        uint32_t seed = static_cast<uint32_t>(i) + 1;
        while (data.size() < kFileSize) {
            seed = seed * 1103515245u + 12345u;
            data += "file " + std::to_string(i) + " word " + std::to_string((seed >> 16) % 1000) + "\n";
        }
        data.resize(kFileSize);
        contents.push_back(data);
        b.File("f" + std::to_string(i), data);
    }
    const std::string plain = dir / "plain.tar";
    WriteFile(plain, b.End().Data());
    for (const auto& f : formats) {
        SCOPED_TRACE(f.program);
        if (!HaveProgram(f.program))
            continue;
        const std::string packed = dir / "packed", damaged = dir / "damaged", partial = dir / "partial";
        ASSERT_EQ(test::Run(std::string(f.compress) + " " + ShellQuote(plain) + " > " + ShellQuote(packed)), 0);
        Bytes bytes = ReadFile(packed);
        uint32_t seed = 99;
        for (size_t i = bytes.size() * 3 / 4; i < std::min(bytes.size(), bytes.size() * 3 / 4 + 4096); ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(seed >> 16);
        }
        WriteFile(damaged, bytes);
        test::Run(std::string(f.decompress) + " < " + ShellQuote(damaged) + " > " + ShellQuote(partial) + " 2>/dev/null");
        const Bytes given = ReadFile(partial);
        const auto before = static_cast<int64_t>(given.size());
        const std::string out = dir / (std::string("out-") + f.program);
        const CliResult r = RunCli("extract --yes " + ShellQuote(damaged) + " " + ShellQuote(out), dir);
        EXPECT_EQ(r.status, 1) << r.err;
        int whole = 0;
        for (int i = 0; i < kFiles && (i + 1) * (512 + kFileSize) <= before; ++i, ++whole)
            EXPECT_TRUE(ReadFile(out + "/f" + std::to_string(i)) == given.substr(static_cast<size_t>(i * (512 + kFileSize) + 512), kFileSize))
                << i << " of " << before;
        EXPECT_GT(whole, 0) << before;
    }
}

TEST_F(CliCompressed, AWindowLargerThanTheLimitIsRefusedInPlainWords)
{
    // A zstd frame header asking for a 2 GiB window (as --long=31 makes),
    // and an xz stream whose dictionary is 192 MiB.
    const std::string zst = dir / "long.tar.zst";
    WriteFile(zst, Bytes("\x28\xb5\x2f\xfd\x00\xa8", 6) + Bytes(64, '\0'));
    const CliResult r = RunCli("list " + ShellQuote(zst), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("This archive needs 2.00 GB of memory to decode, more than the 128.00 MB this program allows."),
              std::string::npos)
        << r.err;
    if (!HaveProgram("xz"))
        return;
    const std::string xz = dir / "big-dictionary.tar.xz";
    ASSERT_EQ(test::Run("xz -c -T1 --lzma2=dict=192MiB " + ShellQuote(Fixture("small.tar")) + " > " + ShellQuote(xz)), 0);
    const CliResult x = RunCli("list " + ShellQuote(xz), dir);
    EXPECT_EQ(x.status, 1);
    EXPECT_NE(x.err.find("of memory to decode, more than the 128.00 MB this program allows."), std::string::npos) << x.err;
}

TEST_F(CliCompressed, ACutArchiveStoppedAtAQuestionSaysSo)
{
    HeaderFields bad;
    bad.name = "bad";
    bad.sizeField = Bytes("-1\0", 3);
    Bytes tar = Header("a", 1) + Padded("x") + MakeHeader(bad);
    for (int i = 0; i < 200; ++i)
        tar += Header("after" + std::to_string(i), 1000) + Padded(Bytes(1000, static_cast<char>('a' + i % 26)));
    const std::string plain = dir / "corrupt.tar";
    WriteFile(plain, tar + ZeroBlocks(2));
    ASSERT_EQ(test::Run("gzip -k " + ShellQuote(plain)), 0);
    const Bytes packed = ReadFile(plain + ".gz");
    const std::string cut = dir / "cut.tar.gz";
    WriteFile(cut, packed.substr(0, packed.size() / 2));
    const CliResult r = RunCli("list --no " + ShellQuote(cut), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\nozlotar-cli: Stopped at a damaged header at position 1536: the question was answered No.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
}
