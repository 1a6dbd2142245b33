// ozlotar-cli's choice of entries (members, --wildcards, --exclude,
// --strip-components) against GNU tar's on the same archive; list --long
// against tar -tvf; extract --to-stdout; test; --help and --version.
#include "CliRun.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

using namespace ozlo::test;
namespace fs = std::filesystem;

namespace {

// The names in the "PROGRAM: NAME: Not found in archive" lines of a text.
std::vector<std::string> NotFoundLines(const std::string& text, const std::string& program)
{
    // Finds each place where the program prefix appears and takes the text from there through the
    // next newline, keeping only lines that end with the tail; the name is what lies between. For
    // example, "tar: top/missing: Not found in archive\n" with the program "tar: " gives
    // "top/missing".
    std::vector<std::string> names;
    const std::string tail = ": Not found in archive\n";
    for (size_t at = 0; (at = text.find(program, at)) != std::string::npos; at += program.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at + 1);
        // The length check drops a line holding only the prefix and the tail, so an empty name is
        // never kept.
        if (line.size() > program.size() + tail.size() && line.substr(line.size() - tail.size()) == tail)
            names.push_back(line.substr(program.size(), line.size() - program.size() - tail.size()));
    }
    return names;
}

// SetUp builds a small source tree and packs it with GNU tar into a.tar. Because dir is a member,
// each test gets its own fresh folder and archive.
class CliSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("sh") || !HaveProgram("timeout") || !HaveProgram("tar"))
            GTEST_SKIP() << "needs a POSIX shell, timeout and GNU tar";
        const std::string src = dir / "src";
        for (const char* folder : {"top/d/sub", "top/dd"})
            fs::create_directories(src + "/" + folder);
        for (const char* file : {"top/d/a.h", "top/d/sub/b.h", "top/d/c.txt", "top/dd/x.h", "top/t.txt", "one.txt"})
            WriteFile(src + "/" + file, std::string("data of ") + file);
        // The symbolic link and the hard link give the selection tests link entries, not only
        // plain files and folders.
        ASSERT_EQ(ozlo::test::Run("cd " + ShellQuote(src) + " && ln -s d/a.h top/link.h && ln top/d/sub/b.h top/d/hard.h" +
                      " && tar --format=gnu -cf ../a.tar top one.txt"),
                  0);
    }

    // A missing folder counts as an empty tree, so a case that extracts nothing matches whether or
    // not either program created the folder.
    std::map<std::string, std::string> TreeOf(const std::string& name)
    {
        return fs::exists(dir / name) ? Tree(dir / name) : std::map<std::string, std::string>{};
    }

    // Returns the path already shell-quoted, ready to paste into a command line.
    std::string Archive() { return ShellQuote(dir / "a.tar"); }

    TempDir dir;
};

// The same files as tar -xf with the same arguments, and the same members
// reported as not found.
TEST_F(CliSelect, ExtractsWhatTarExtracts)
{
    // Each string is pasted unchanged into both command lines, so its quotes are read by the shell
    // and the patterns reach both programs unexpanded.
    const char* const cases[] = {
        "top/t.txt",
        "top/d",
        "top/d/",
        "top/d/sub/b.h top/dd",
        "--wildcards '*.h'",
        "--wildcards 'top/d*'",
        "--wildcards 'top/?/[ab].h'",
        "--exclude '*.h'",
        "--exclude sub --exclude t.txt",
        "--exclude d top",
        "--strip-components 1",
        "--strip-components=2",
        "--strip-components 3",
        "--strip-components 1 --wildcards '*.h'",
        "--strip-components 1 top/d",
        "top/missing top/t.txt",
        "--wildcards '*.zz' 'top/*.txt'",
    };
    // Both result folders are cleared before every case. Only by-tar is created beforehand,
    // because tar extracts into its working folder; ours is left for the program to make.
    for (const char* args : cases) {
        fs::remove_all(dir / "by-tar");
        fs::remove_all(dir / "ours");
        fs::create_directories(dir / "by-tar");
        const int tarStatus = ozlo::test::Run("cd " + ShellQuote(dir / "by-tar") + " && tar -xf " + Archive() + " " + args +
                                  " 2>" + ShellQuote(dir / "tar.err"));
        // Options may stand anywhere, as with GNU tar.
        const CliResult r =
            RunCli("extract --yes " + Archive() + " " + ShellQuote(dir / "ours") + " " + args, dir);
        EXPECT_EQ(TreeOf("ours"), TreeOf("by-tar")) << args;
        // Any nonzero status from tar counts as a match for status 1.
        EXPECT_EQ(r.status, tarStatus == 0 ? 0 : 1) << args << "\n" << r.err;
        // GNU tar's "tar: NAME: Not found in archive" lines, with our name.
        EXPECT_EQ(NotFoundLines(r.err, "ozlotar-cli: "), NotFoundLines(ReadFile(dir / "tar.err"), "tar: ")) << args;
    }
}

// A hard link whose target was left out is not written and is reported;
// unlike GNU tar, no folder made only for it stays behind.
TEST_F(CliSelect, HardLinkWithItsTargetLeftOut)
{
    // Only the hard link is asked for, so the file it points to is not extracted.
    const CliResult r = RunCli("extract --yes " + Archive() + " " + ShellQuote(dir / "ours") + " top/d/hard.h", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hard.h\". It is a hard link to \"top/d/sub/b.h\""), std::string::npos) << r.err;
    EXPECT_EQ(TreeOf("ours"), (std::map<std::string, std::string>{})) << r.err;
}

TEST_F(CliSelect, ListTakesMembersToo)
{
    // The members follow the archive: "*.txt" matches as a wildcard, while "nothing" matches no
    // member. The status is 1 even though the matching entries are still listed.
    const CliResult r = RunCli("list --bytes --wildcards " + Archive() + " '*.txt' nothing", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ozlotar-cli: nothing: Not found in archive\n");
    EXPECT_NE(r.out.find("top/d/c.txt\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("one.txt\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".h\t"), std::string::npos) << r.out;
}

TEST_F(CliSelect, LongListingIsTarTvf)
{
    // The output of tar -tvf is the expected text, compared byte for byte for both spellings of
    // the option.
    ozlo::test::Run("tar -tvf " + Archive() + " >" + ShellQuote(dir / "tvf"));
    for (const char* option : {"--long", "-l"}) {
        const CliResult r = RunCli(std::string("list ") + option + " " + Archive(), dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ReadFile(dir / "tvf"));
    }
}

TEST_F(CliSelect, ToStdoutWritesTheChosenFilesData)
{
    for (const char* option : {"--to-stdout", "-O"}) {
        const CliResult r = RunCli(std::string("extract ") + option + " " + Archive() + " top/d/c.txt one.txt", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        // The data of the two members is written back to back, with no separator between them.
        EXPECT_EQ(r.out, "data of top/d/c.txtdata of one.txt");
    }
    ozlo::test::Run("tar -xOf " + Archive() + " --wildcards 'top/d/*' >" + ShellQuote(dir / "by-tar"));
    const CliResult r = RunCli("extract -O --wildcards " + Archive() + " 'top/d/*'", dir);
    EXPECT_EQ(r.out, ReadFile(dir / "by-tar"));
    // Writing to standard output must not also create files in the temporary folder.
    EXPECT_FALSE(fs::exists(dir / "top"));
}

TEST_F(CliSelect, TestReadsEverythingAndReportsProblems)
{
    const CliResult sound = RunCli("test " + Archive(), dir);
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(sound.out.find("entries read"), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("no problems found."), std::string::npos) << sound.out;

    // The archive cut inside its third header.
    const Bytes whole = ReadFile(dir / "a.tar");
    // Keeping 1124 bytes leaves the first two 512-byte blocks whole and 100 bytes of the third.
    // The expected report names position 1536, the end of that cut block.
    WriteFile(dir / "cut.tar", whole.substr(0, 1024 + 100));
    const CliResult cut = RunCli("test " + ShellQuote(dir / "cut.tar"), dir);
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("2 entries read, 0.02 kB of data: 1 problem.\nposition 1536: The archive ends early, at position 1536.\n"), std::string::npos) << cut.out;
}

TEST_F(CliSelect, HelpAndVersionOnStandardOutput)
{
    // Each help and version request must print to standard output, exit with 0 and leave standard
    // error empty.
    for (const char* args : {"--help", "list --help", "extract --help", "test --help", "--version", "test --version"}) {
        const CliResult r = RunCli(args, dir);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
        EXPECT_FALSE(r.out.empty()) << args;
    }
    EXPECT_EQ(RunCli("--version", dir).out.rfind("ozlotar-cli ", 0), 0u);
    const std::string extractHelp = RunCli("extract --help", dir).out;
    EXPECT_NE(extractHelp.find("--strip-components"), std::string::npos);
    // The extract help does not include the list usage line.
    EXPECT_EQ(extractHelp.find("ozlotar-cli list"), std::string::npos);
    // A non-number after --strip-components is a usage error: status 2 and nothing on standard
    // output.
    const CliResult bad = RunCli("extract --strip-components x " + Archive() + " out", dir);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

}  // namespace
