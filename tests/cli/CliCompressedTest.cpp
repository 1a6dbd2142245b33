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
    const CliResult r = RunCli("list --bytes --no " + ShellQuote(cut), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(plainListing.out.rfind(r.out, 0), 0u) << r.out;  // the first lines of the whole listing
    EXPECT_NE(r.err.find("ozlotar-cli: The compressed data is cut short after "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bytes; the entries before it are listed.\n"), std::string::npos) << r.err;

    const CliResult x = RunCli("extract --no " + ShellQuote(cut) + " " + ShellQuote(dir / "part"), dir);
    EXPECT_EQ(x.status, 1) << x.err;
    EXPECT_NE(x.err.find(" bytes; the entries before it were extracted.\n"), std::string::npos) << x.err;
}

TEST_F(CliCompressed, DamagedDataIsToldAndExitsOne)
{
    Bytes bytes = ReadFile(Fixture("small.tar.xz"));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const std::string flipped = dir / "flipped.tar.xz";
    WriteFile(flipped, bytes);
    const CliResult r = RunCli("list --no " + ShellQuote(flipped), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: The compressed data is damaged after "), std::string::npos) << r.err;
}
