// ozlotar-cli extract, run as a program: the same files as tar -xf for
// archives from GNU tar, bsdtar and Python's tarfile, the exit statuses, the
// answers to the questions, and the progress line.
#include "CliRun.h"
#include "RealArchives.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

using namespace ozlo::test;
namespace fs = std::filesystem;

namespace {

// The tree below root (see Tree); nothing when there is no folder there.
std::map<std::string, std::string> TreeIfAny(const std::string& root)
{
    return fs::exists(root) ? Tree(root) : std::map<std::string, std::string>{};
}

const char* const kWarning = "Destination folders will be overwritten, do you want to continue?";

// Every test in this fixture is skipped unless both sh and timeout are found.
class CliExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("sh") || !HaveProgram("timeout"))
            GTEST_SKIP() << "needs a POSIX shell and timeout";
    }
};

}  // namespace

// ---- the same files as tar -xf ------------------------------------------------

class CliExtractReal : public ::testing::TestWithParam<ArchiveMaker> {};

// One instance per archive maker: the sample tree is packed with that maker's program, unpacked by
// GNU tar and by the CLI, and the two resulting trees must match.
TEST_P(CliExtractReal, SameFilesAsTar)
{
    const ArchiveMaker& maker = GetParam();
    // GNU tar is needed as the reference even when the maker is another program.
    if (!HaveProgram(maker.program) || !HaveProgram("tar"))
        GTEST_SKIP() << "needs " << maker.program << " and GNU tar";
    TempDir dir;
    const std::string src = dir / "src";
    const auto items = SampleTree(maker.ustar);
    WriteSampleTree(src, items);
    const std::string archive = dir / "a.tar";
    ASSERT_TRUE(MakeArchive(maker, src, TopLevelNames(items), archive)) << maker.label;

    fs::create_directories(dir / "by-tar");
    ASSERT_EQ(ozlo::test::Run("tar -xf " + ShellQuote(archive) + " -C " + ShellQuote(dir / "by-tar")), 0);
    const CliResult r = RunCli("extract " + ShellQuote(archive) + " " + ShellQuote(dir / "ours"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // A clean run writes nothing to standard error; RunCli gives it no terminal, so no progress
    // line appears either.
    EXPECT_EQ(r.err, "");

    // Files byte for byte, folders as folders, symbolic links with their
    // targets, hard links with their files' contents.
    const auto theirs = TreeIfAny(dir / "by-tar");
    // This checks that tar's own extraction produced every item, so the comparison below is not
    // made against a partial reference tree.
    ASSERT_EQ(theirs.size(), items.size());
    EXPECT_EQ(TreeIfAny(dir / "ours"), theirs);
}

INSTANTIATE_TEST_SUITE_P(Programs, CliExtractReal, ::testing::ValuesIn(ArchiveMakers()), ArchiveMakerName());

// ---- questions and exit statuses ------------------------------------------------

TEST_F(CliExtract, QuestionsAndExitStatuses)
{
    TempDir dir;
    // Tree marks files as "f:" plus their content and folders as "d", so `both` lists sub as a
    // folder because sub/b.txt implies it.
    ArchiveBuilder().File("a.txt", "1").File("sub/b.txt", "22").End().WriteTo(dir / "a.tar");
    // A damaged header between two good entries.
    ArchiveBuilder().File("a.txt", "1").Raw(Bytes(512, '\x01')).File("after.txt", "3").End().WriteTo(dir / "bad.tar");
    const std::string a = ShellQuote(dir / "a.tar"), bad = ShellQuote(dir / "bad.tar");
    const std::map<std::string, std::string> both = {{"a.txt", "f:1"}, {"sub", "d"}, {"sub/b.txt", "f:22"}};

    // The state of the output folder before the run: absent, present and empty, or present and
    // holding old.txt.
    enum class Folder { None, Empty, HoldsAFile };
    // Each case gives the arguments, the prior folder state, the expected exit status, the
    // expected tree without old.txt (the loop adds that), and texts standard error must contain.
    const struct {
        const char* label;
        std::string args;
        Folder folder;
        int status;
        std::map<std::string, std::string> tree;
        std::vector<std::string> errHas;
    } cases[] = {
        {"new folder", "extract " + a, Folder::None, 0, both, {}},
        {"empty folder, --no", "extract --no " + a, Folder::Empty, 0, both, {}},
        {"folder holds a file, --yes", "extract --yes " + a, Folder::HoldsAFile, 0, both, {kWarning, "OK"}},
        {"folder holds a file, --no", "extract --no " + a, Folder::HoldsAFile, 1, {}, {kWarning, "Cancel", "stopped"}},
        {"folder holds a file, no terminal", "extract " + a, Folder::HoldsAFile, 1, {}, {kWarning, "Cancel"}},
        {"damaged header, --yes", "extract --yes " + bad, Folder::None, 0, {{"a.txt", "f:1"}, {"after.txt", "f:3"}},
         {"currupt"}},
        {"damaged header, --no", "extract --no " + bad, Folder::None, 1, {{"a.txt", "f:1"}},
         {"currupt", "ozlotar-cli: Stopped at a damaged header at position 1536: the question was answered No."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = dir / "out";
        // Each case starts with no folder, so files from an earlier case cannot show up in a later
        // tree.
        fs::remove_all(out);
        if (c.folder != Folder::None)
            fs::create_directory(out);
        // The case's tree is copied because old.txt is added per case. With --yes it sits beside
        // the extracted files; after Cancel it is the whole tree, since the expected tree is
        // empty.
        auto tree = c.tree;
        if (c.folder == Folder::HoldsAFile) {
            WriteFile(out + "/old.txt", "old");
            tree["old.txt"] = "f:old";
        }
        const CliResult r = RunCli(c.args + " " + ShellQuote(out), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(TreeIfAny(out), tree);
        EXPECT_EQ(r.out, "");
        for (const std::string& text : c.errHas)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        // A case that expects no messages must leave standard error entirely empty. For example,
        // an empty existing folder with --no raises no question and exits 0.
        if (c.errHas.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // Since RunCli gives no terminal, the progress line must never appear in any case.
        EXPECT_EQ(r.err.find("Extracting at position"), std::string::npos);  // no terminal, no progress line
    }
}

// Entries whose names lead out of the folder are named with the reason,
// counted, and make the run fail, as GNU tar and bsdtar do; the others are
// written and nothing lands outside the folder.
TEST_F(CliExtract, NamesWithParentPartsAreNamedAndCounted)
{
    // Only a whole ".." part is refused: in the "none" case "..a/b.txt" and "a../c.txt" only
    // contain dots inside longer parts, so they are written and the status is 0.
    const struct {
        const char* label;
        std::vector<std::string> names;  // each holds its own name as data
        std::vector<std::string> refused;
    } cases[] = {
        {"two of four", {"ok.txt", "../evil.txt", "x/../../evil2.txt", "last.txt"}, {"../evil.txt", "x/../../evil2.txt"}},
        {"parent folder entry", {"a/../", "ok.txt"}, {"a/../"}},
        {"none", {"ok.txt", "..a/b.txt", "a../c.txt"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ArchiveBuilder b;
        std::map<std::string, std::string> tree;
        for (const std::string& name : c.names) {
            // Each file's content is its own name, so its expected entry is "f:" followed by the
            // name.
            b.File(name, name);
            if (std::find(c.refused.begin(), c.refused.end(), name) == c.refused.end()) {
                tree[name] = "f:" + name;
                // Every prefix up to a slash becomes an expected folder. For example, "..a/b.txt"
                // adds "..a" as "d".
                for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
                    tree[name.substr(0, slash)] = "d";
            }
        }
        b.End().WriteTo(dir / "a.tar");
        const std::string out = dir / "sub/out";
        // A snapshot of the temporary folder taken before the run, for comparison after it.
        const auto outside = Tree(dir.Path());
        const CliResult r = RunCli("extract " + ShellQuote(dir / "a.tar") + " " + ShellQuote(out), dir);

        // The status is 1 as soon as any entry is refused.
        EXPECT_EQ(r.status, c.refused.empty() ? 0 : 1) << r.err;
        EXPECT_EQ(Tree(out), tree);
        auto after = Tree(dir.Path());
        // Entries under sub, where the output folder is, and names beginning with "cli." are
        // dropped from both snapshots, so only other changes in the temporary folder count.
        for (auto it = after.begin(); it != after.end();)
            it = it->first.rfind("sub", 0) == 0 || it->first.rfind("cli.", 0) == 0 ? after.erase(it) : std::next(it);
        auto before = outside;
        for (auto it = before.begin(); it != before.end();)
            it = it->first.rfind("cli.", 0) == 0 ? before.erase(it) : std::next(it);
        EXPECT_EQ(after, before);  // nothing beside the folder
        std::string expectedErr;
        for (const std::string& name : c.refused)
            expectedErr += "Not written: \"" + name + "\" has a \"..\" part, which would lead outside the folder.\n";
        if (!c.refused.empty())
            expectedErr += "ozlotar-cli: " + std::to_string(c.refused.size()) + " entries were not written\n";
        // With a single refusal the count line is singular. The 14 characters replaced are exactly
        // "1 entries were", which becomes "1 entry was".
        if (c.refused.size() == 1)
            expectedErr = std::string(expectedErr).replace(expectedErr.find("1 entries were"), 14, "1 entry was");
        EXPECT_EQ(r.err, expectedErr);
    }
}

// Without a terminal an entry that cannot be written is reported and
// skipped, and the run goes on; the status says not everything was written.
TEST_F(CliExtract, WriteErrorWithoutTerminal)
{
    TempDir dir;
    ArchiveBuilder().File("a", "1").File("b", "2").End().WriteTo(dir / "a.tar");
    // A folder named a stands where file a should be created, so writing that entry fails.
    fs::create_directories(dir / "out/a");  // a folder where the file should go
    const CliResult r = RunCli("extract --yes " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "out"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("An error occured: Cannot create file \"" + (dir / "out") + "/a\". Is a directory"),
              std::string::npos)
        << r.err;
    // With no terminal the error's question is answered Skip, and the run goes on to write b.
    EXPECT_NE(r.err.find("Skip (no terminal to ask)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ozlotar-cli: 1 entry was not written"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/b"), "2");
}

// --keep gives the files and folders the same dates and permissions as
// tar -xpf (with the file-creation mask at 0, so that the two agree).
TEST_F(CliExtract, KeepAsTarDoes)
{
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "needs GNU tar";
    TempDir dir;
    const std::string src = dir / "src";
    fs::create_directories(src + "/dir/sub");
    WriteFile(src + "/dir/run.sh", "#!/bin/sh\n");
    WriteFile(src + "/dir/sub/secret", "s");
    WriteFile(src + "/plain.txt", "p");
    // Distinct modes and epoch times are set on every entry, including a read-only file and a 0555
    // folder, so that a mismatch in either shows up in the listing.
    ASSERT_EQ(ozlo::test::Run("cd " + ShellQuote(src) +
                              " && chmod 0750 dir/run.sh && chmod 0600 dir/sub/secret && chmod 0444 plain.txt" +
                              " && chmod 0700 dir/sub && chmod 0555 dir" +
                              " && touch -h -d @1000000000 dir/run.sh && touch -d @1100000000 dir/sub/secret" +
                              " && touch -d @1200000000 plain.txt && touch -d @1300000000 dir/sub" +
                              " && touch -d @1400000000 dir && ln -s plain.txt link" +
                              " && tar --format=gnu -cf ../a.tar dir plain.txt link"),
              0);
    fs::create_directories(dir / "by-tar");
    const std::string cli = ShellQuote(OZLO_CLI_PATH);
    // The file-creation mask is 0 for both runs, so the modes come only from the archive.
    ASSERT_EQ(ozlo::test::Run("umask 0 && cd " + ShellQuote(dir / "by-tar") + " && tar -xpf ../a.tar"), 0);
    // Standard input comes from /dev/null, so no terminal is there to answer questions.
    ASSERT_EQ(ozlo::test::Run("umask 0 && " + cli + " extract --keep " + ShellQuote(dir / "a.tar") + " " +
                              ShellQuote(dir / "ours") + " </dev/null"),
              0);
    // The lambda lists each entry below root in sorted order with its path, octal mode and
    // modification time in seconds, written to stat.out and read back.
    const auto listing = [&](const std::string& root) {
        const std::string out = dir / "stat.out";
        EXPECT_EQ(ozlo::test::Run("cd " + ShellQuote(root) + " && find . -mindepth 1 | sort | xargs stat -c '%n %a %Y' >" +
                                  ShellQuote(out)),
                  0);
        return ReadFile(out);
    };
    const std::string theirs = listing(dir / "by-tar");
    // This checks that tar itself restored the folder's mode and time, so the equality below does
    // not pass over two listings that are both wrong.
    EXPECT_NE(theirs.find("./dir 555 1400000000"), std::string::npos) << theirs;
    EXPECT_EQ(listing(dir / "ours"), theirs);
    // The owner gets write permission back everywhere, since the extracted dir is left at 0555 and
    // entries inside a folder without write permission cannot be removed.
    ozlo::test::Run("chmod -R u+w " + ShellQuote(dir.Path()));
}

TEST_F(CliExtract, ErrorsAndUsage)
{
    TempDir dir;
    ArchiveBuilder().File("a", "1").End().WriteTo(dir / "a.tar");
    const std::string a = ShellQuote(dir / "a.tar"), out = ShellQuote(dir / "out");
    {
        const std::string missing = dir / "missing.tar";
        // A missing archive exits 1, names the path, and must not create the output folder.
        const CliResult r = RunCli("extract " + ShellQuote(missing) + " " + out, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // Each of these argument lists is a usage error with status 2 and the usage line: no
    // arguments, no folder, an extra argument, both --yes and --no, --bytes, or an empty folder
    // name.
    for (const std::string& args : {std::string("extract"), "extract " + a, "extract " + a + " " + out + " more",
                                    "extract --yes --no " + a + " " + out, "extract --bytes " + a + " " + out,
                                    "extract " + a + " ''"}) {
        const CliResult r = RunCli(args, dir);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("ozlotar-cli extract [--yes | --no] [--keep] ARCHIVE FOLDER"), std::string::npos) << args;
    }
    // No run above, failed or refused, may have created the output folder.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// With standard error on a terminal the run shows where it stands.
TEST_F(CliExtract, ProgressLineOnATerminal)
{
    // script provides a pseudo-terminal, so standard error is a terminal for the run.
    if (!HaveProgram("script"))
        GTEST_SKIP() << "needs script (util-linux) for a terminal";
    TempDir dir;
    ArchiveBuilder().File("a", "1").File("b", Bytes(2000, 'b')).End().WriteTo(dir / "a.tar");
    const std::string command = "LC_ALL=C " + ShellQuote(OZLO_CLI_PATH) + " extract " + ShellQuote(dir / "a.tar") +
                                " " + ShellQuote(dir / "out");
    // script -qec runs the command on that terminal, and everything it shows is captured in the
    // tty file.
    ASSERT_EQ(ozlo::test::Run("script -qec " + ShellQuote(command) + " /dev/null >" + ShellQuote(dir / "tty") + " 2>&1"), 0);
    const std::string tty = ReadFile(dir / "tty");
    // The line begins with a carriage return to redraw in place. With 512-byte blocks, 1.50 kB is
    // 1536 bytes: a's header and data, then b's header, so it is where b's data begins.
    EXPECT_NE(tty.find("\rExtracting at position 1.50 kB of 4.50 kB (100%)  b"), std::string::npos) << tty;
    EXPECT_EQ(ReadFile(dir / "out/b"), Bytes(2000, 'b'));
}

// A name in the progress line comes out escaped: it cannot retitle the
// terminal or break the line.
TEST_F(CliExtract, ProgressLineEscapesNames)
{
    if (!HaveProgram("script"))
        GTEST_SKIP() << "needs script (util-linux) for a terminal";
    TempDir dir;
    // The name holds an escape sequence that sets a terminal title, ended by BEL, plus a tab and a
    // newline.
    ArchiveBuilder().File("t\x1b]0;owned\x07\tx\ny", "1").End().WriteTo(dir / "a.tar");
    const std::string command = "LC_ALL=C " + ShellQuote(OZLO_CLI_PATH) + " extract " + ShellQuote(dir / "a.tar") +
                                " " + ShellQuote(dir / "out");
    ASSERT_EQ(ozlo::test::Run("script -qec " + ShellQuote(command) + " /dev/null >" + ShellQuote(dir / "tty") + " 2>&1"), 0);
    const std::string tty = ReadFile(dir / "tty");
    // Each control character is shown as a backslash escape: \033, \a, \t and \n.
    EXPECT_NE(tty.find("(100%)  t\\033]0;owned\\a\\tx\\ny"), std::string::npos) << tty;
    // No raw ESC ] sequence reaches the terminal.
    EXPECT_EQ(tty.find("\x1b]"), std::string::npos) << tty;
    // Escaping applies only to the progress line; the file is created under its stored name.
    EXPECT_EQ(ReadFile(dir / "out/t\x1b]0;owned\x07\tx\ny"), "1");  // the name on disk as stored
}
