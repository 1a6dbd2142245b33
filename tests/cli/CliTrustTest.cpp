// Archives that other tar readers handle and that a careful reader must not
// get wrong: cut inside an entry's data, a header whose name field is empty
// after a long name, hard links of every kind, dates past what the system
// holds. Each is listed and extracted by ozlotar-cli and its result compared
// with what GNU tar gives.
#include "CliRun.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace ozlo::test;
namespace fs = std::filesystem;

namespace {

class CliTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("sh") || !HaveProgram("timeout"))
            GTEST_SKIP() << "needs a POSIX shell and timeout";
    }
};

Bytes Pattern(size_t size)
{
    Bytes out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>('a' + (i * 7 + i / 511) % 26);
    return out;
}

// An archive of the headers with their data, each header's size that of its
// data.
void WriteArchive(const std::vector<std::pair<HeaderFields, Bytes>>& entries, const std::string& path)
{
    ArchiveBuilder builder;
    for (auto [h, data] : entries) {
        h.size = static_cast<int64_t>(data.size());
        builder.Header(h, data);
    }
    builder.End().WriteTo(path);
}

// What GNU tar extracts of dir/a.tar, into dir/by-tar (errors not shown).
std::map<std::string, std::string> TreeByGnuTar(const TempDir& dir)
{
    fs::create_directories(dir / "by-tar");
    ozlo::test::Run("tar -xf " + ShellQuote(dir / "a.tar") + " -C " + ShellQuote(dir / "by-tar") + " 2>/dev/null");
    return Tree(dir / "by-tar");
}

}  // namespace

// A tar of first.txt, big.bin (1,000,000 bytes) and last.txt cut inside
// big.bin's data: big.bin is listed and its bytes that are there written,
// and the message says where the archive ends.
TEST_F(CliTrust, ArchiveCutInsideAnEntrysData)
{
    TempDir dir;
    const Bytes big = Pattern(1000000);
    const Bytes whole = ArchiveBuilder().File("first.txt", "first\n").File("big.bin", big).File("last.txt", "last\n").End().Data();
    const struct {
        const char* label;
        size_t cut;
        std::string listed;  // the names listed
        std::string message;
        size_t bigBytes;
    } cases[] = {
        {"inside the data", 600000, "first.txt\nbig.bin\n",
         "ozlotar-cli: big.bin: the archive ends after 598,464 of its 1,000,000 bytes.\n", 598464},
        {"at the start of the data", 1536, "first.txt\nbig.bin\n",
         "ozlotar-cli: big.bin: the archive ends after 0 of its 1,000,000 bytes.\n", 0},
        {"one byte short", 1536 + 1000000 - 1, "first.txt\nbig.bin\n",
         "ozlotar-cli: big.bin: the archive ends after 999,999 of its 1,000,000 bytes.\n", 999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(dir / "cut.tar", whole.substr(0, c.cut));
        const CliResult listed = RunCli("list --no " + ShellQuote(dir / "cut.tar"), dir);
        EXPECT_EQ(listed.status, 1);
        std::string names;
        for (size_t at = 0; at < listed.out.size();) {
            const size_t tab = listed.out.find('\t', at), end = listed.out.find('\n', at);
            names += listed.out.substr(at, tab - at) + "\n";
            at = end + 1;
        }
        EXPECT_EQ(names, c.listed);
        EXPECT_EQ(listed.err, c.message);

        fs::remove_all(dir / "out");
        const CliResult extracted = RunCli("extract --no " + ShellQuote(dir / "cut.tar") + " " + ShellQuote(dir / "out"), dir);
        EXPECT_EQ(extracted.status, 1);
        EXPECT_EQ(extracted.err, c.message);
        EXPECT_EQ(ReadFile(dir / "out/first.txt"), "first\n");
        EXPECT_EQ(ReadFile(dir / "out/big.bin"), big.substr(0, c.bigBytes));
        EXPECT_FALSE(fs::exists(dir / "out/last.txt"));
    }
}

// A header with an empty name field after a pax path record or a GNU long
// name is the entry those name, not the end of the archive: its data is the
// file's, as GNU tar reads it.
TEST_F(CliTrust, EmptyNameFieldAfterALongName)
{
    const auto meta = [](char type, const Bytes& data) {
        HeaderFields h;
        h.name = type == 'L' ? "././@LongLink" : "PaxHeaders/x";
        h.type = type;
        h.size = static_cast<int64_t>(data.size());
        return std::make_pair(h, data);
    };
    HeaderFields unnamed;
    unnamed.size = 6;
    const struct {
        const char* label;
        char type;
        Bytes records;
        std::string name;
    } cases[] = {
        {"pax path", 'x', PaxRecord("path", "from_pax.txt"), "from_pax.txt"},
        {"GNU long name", 'L', Bytes("from_long.txt") + '\0', "from_long.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto [h, data] = meta(c.type, c.records);
        ArchiveBuilder().Header(h, data).Header(unnamed, "hello\n").File("after.txt", "after\n").End().WriteTo(dir / "a.tar");
        const CliResult listed = RunCli("list --bytes " + ShellQuote(dir / "a.tar"), dir);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out.substr(0, listed.out.find('\t', listed.out.find('\t') + 1)), c.name + "\t6");
        const CliResult extracted = RunCli("extract " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "ours"), dir);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        const std::map<std::string, std::string> expected = {{c.name, "f:hello\n"}, {"after.txt", "f:after\n"}};
        EXPECT_EQ(Tree(dir / "ours"), expected);
        if (HaveProgram("tar")) {
            fs::create_directories(dir / "by-tar");
            ASSERT_EQ(ozlo::test::Run("tar -xf " + ShellQuote(dir / "a.tar") + " -C " + ShellQuote(dir / "by-tar")), 0);
            EXPECT_EQ(Tree(dir / "by-tar"), expected);
        }
    }
}

// Hard links as GNU tar makes them where they stay inside the folder: to a
// symbolic link (another link with the same target), to "../x" (as "x");
// never an empty file in place of a link that cannot be made.
TEST_F(CliTrust, HardLinksAsGnuTarMakesThem)
{
    struct Case {
        const char* label;
        std::vector<std::pair<HeaderFields, Bytes>> entries;
        int status;
        std::map<std::string, std::string> tree;
    };
    const std::vector<Case> cases = {
        {"to a symbolic link",
         {{EntryHeader("target.txt", '0'), "t"}, {EntryHeader("s", '2', "target.txt"), ""}, {EntryHeader("h", '1', "s"), ""}},
         0,
         {{"target.txt", "f:t"}, {"s", "l:target.txt"}, {"h", "l:target.txt"}}},
        {"to ../x", {{EntryHeader("x", '0'), "x"}, {EntryHeader("h", '1', "../x"), ""}}, 0, {{"x", "f:x"}, {"h", "f:x"}}},
        {"to a folder", {{EntryHeader("d/", '5'), ""}, {EntryHeader("h", '1', "d"), ""}}, 1, {{"d", "d"}}},
        {"to a later entry", {{EntryHeader("h", '1', "later"), ""}, {EntryHeader("later", '0'), "l"}}, 1, {{"later", "f:l"}}},
        {"to itself", {{EntryHeader("h", '1', "h"), ""}}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteArchive(c.entries, dir / "a.tar");
        fs::create_directories(dir / "ours");
        const CliResult r = RunCli("extract " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "ours"), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("Not written: \"" + (dir / "ours/h") + "\". It is a hard link to"), std::string::npos) << r.err;
        }
        EXPECT_EQ(Tree(dir / "ours"), c.tree);
        if (HaveProgram("tar"))
            EXPECT_EQ(TreeByGnuTar(dir), c.tree);
    }
}

// A date past what the system stores, kept on request: the file gets the
// latest date the system takes (the file system may hold less) and a warning
// names it; the run is otherwise a success.
TEST_F(CliTrust, FarFutureDatesAreClamped)
{
    HeaderFields pax;
    pax.name = "PaxHeaders/far";
    pax.type = 'x';
    const Bytes records = PaxRecord("mtime", "9223372036854775807");
    pax.size = static_cast<int64_t>(records.size());
    HeaderFields viaPax;
    viaPax.name = "pax.txt";
    viaPax.size = 1;
    HeaderFields base256;
    base256.name = "base256.txt";
    base256.size = 1;
    base256.mtimeField = Bytes("\x80\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12);
    TempDir dir;
    ArchiveBuilder().Header(pax, records).Header(viaPax, "p").Header(base256, "b").End().WriteTo(dir / "a.tar");
    const CliResult r = RunCli("extract --keep " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "out"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"pax.txt", "base256.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(r.err.find("The date of \"" + (dir / "out/") + name + "\" lies past the latest date the system can store"),
                  std::string::npos)
            << r.err;
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out/" + name).c_str(), &st), 0);
        EXPECT_GT(st.st_mtime, 4102444800);  // past 2100
    }
}

// A later entry of another kind replaces what an earlier entry of the same
// run wrote, as GNU tar does; a folder that holds files stays, and what stood
// in the folder before the run is not replaced by a kind it was not.
TEST_F(CliTrust, ALaterEntryOfAnotherKindReplacesAnEarlierOne)
{
    struct Case {
        const char* label;
        std::vector<std::pair<HeaderFields, Bytes>> entries;
        int status;
        std::map<std::string, std::string> tree;
        bool sameAsGnuTar;
    };
    const std::vector<Case> cases = {
        {"file, then a folder of its name",
         {{EntryHeader("a", '0'), "x"}, {EntryHeader("a/", '5'), ""}, {EntryHeader("a/b", '0'), "b"}}, 0, {{"a", "d"}, {"a/b", "f:b"}}, true},
        {"file, then a file below its name", {{EntryHeader("a", '0'), "x"}, {EntryHeader("a/b", '0'), "b"}}, 1, {{"a", "f:x"}}, true},
        {"symbolic link, then a file", {{EntryHeader("l", '2', "nowhere"), ""}, {EntryHeader("l", '0'), "f"}}, 0, {{"l", "f:f"}}, true},
        {"empty folder, then a file", {{EntryHeader("d/", '5'), ""}, {EntryHeader("d", '0'), "f"}}, 0, {{"d", "f:f"}}, true},
        {"file, then a symbolic link", {{EntryHeader("s", '0'), "f"}, {EntryHeader("s", '2', "tgt"), ""}}, 0, {{"s", "l:tgt"}}, true},
        {"empty folder, then a symbolic link", {{EntryHeader("d/", '5'), ""}, {EntryHeader("d", '2', "tgt"), ""}}, 0,
         {{"d", "l:tgt"}}, true},
        {"folder holding a file, then a file", {{EntryHeader("d/x", '0'), "x"}, {EntryHeader("d", '0'), "f"}}, 1,
         {{"d", "d"}, {"d/x", "f:x"}}, true},
        {"folder that was there before, then a file", {{EntryHeader("pre", '0'), "f"}}, 1, {{"pre", "d"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteArchive(c.entries, dir / "a.tar");
        fs::create_directories(dir / (c.sameAsGnuTar ? "ours" : "ours/pre"));
        const CliResult r = RunCli("extract --yes " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "ours"), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Tree(dir / "ours"), c.tree);
        if (c.sameAsGnuTar && HaveProgram("tar"))
            EXPECT_EQ(TreeByGnuTar(dir), c.tree);
    }
}

// Sparse files made by GNU tar -S in each of its formats: listed with their
// real names and sizes, extracted byte for byte with their holes.
TEST_F(CliTrust, SparseFilesFromGnuTar)
{
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "needs GNU tar";
    const struct {
        const char* label;
        std::vector<std::pair<int64_t, Bytes>> pieces;
        int64_t size;
    } files[] = {
        {"three pieces", {{100000, Pattern(5000)}, {250000, "BBBB"}}, 300004},
        {"thirty pieces (extension blocks)", [] {
             std::vector<std::pair<int64_t, Bytes>> many;
             for (int i = 0; i < 30; ++i)
                 many.emplace_back(int64_t{i} * 65536 + 8192, Pattern(100 + i));
             return many;
         }(), 30 * 65536 + 4096},
        {"only a hole", {}, 1 << 20},
    };
    const char* const formats[] = {"--format=gnu", "--format=pax --sparse-version=0.0", "--format=pax --sparse-version=0.1",
                                   "--format=pax --sparse-version=1.0"};
    for (const auto& f : files) {
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(f.label) + ", " + format);
            TempDir dir;
            fs::create_directories(dir / "src/sub");
            WriteSparseFile(dir / "src/sub/disk.img", f.pieces, f.size);
            ASSERT_EQ(ozlo::test::Run("cd " + ShellQuote(dir / "src") + " && tar -S " + format + " -cf ../a.tar sub/disk.img"), 0);
            const CliResult listed = RunCli("list --bytes " + ShellQuote(dir / "a.tar"), dir);
            EXPECT_EQ(listed.status, 0) << listed.err;
            EXPECT_EQ(listed.out.substr(0, listed.out.find('\t', listed.out.find('\t') + 1)),
                      "sub/disk.img\t" + std::to_string(f.size));
            const CliResult extracted = RunCli("extract " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "out"), dir);
            EXPECT_EQ(extracted.status, 0) << extracted.err;
            EXPECT_EQ(Tree(dir / "out"), Tree(dir / "src"));
#ifndef _WIN32
            struct stat st {};
            ASSERT_EQ(::stat((dir / "out/sub/disk.img").c_str(), &st), 0);
            EXPECT_EQ(st.st_size, f.size);
            // The holes stay holes: far fewer blocks than the size.
            EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, f.size / 2);
#endif
        }
    }
}

// A sparse map that does not hold together (pieces out of order, past the
// file's end, or adding up to other than the data stored) is a damaged
// header: named in the question, and the walk goes on after it on Yes.
TEST_F(CliTrust, DamagedSparseMapIsADamagedHeader)
{
    // A pax 0.1 sparse entry storing 1024 bytes of data, with the map given.
    const auto sparse = [](const std::string& firstPiece, const std::string& secondPiece, int64_t realSize) {
        const Bytes records = PaxRecord("GNU.sparse.size", std::to_string(realSize)) +
                              PaxRecord("GNU.sparse.map", firstPiece + "," + secondPiece);
        HeaderFields pax;
        pax.name = "PaxHeaders/bad";
        pax.type = 'x';
        pax.size = static_cast<int64_t>(records.size());
        HeaderFields file;
        file.name = "bad.img";
        file.size = 1024;
        return ArchiveBuilder().Header(pax, records).Header(file, Bytes(1024, 'd')).File("after.txt", "after\n").End();
    };
    const struct {
        const char* label;
        ArchiveBuilder archive;
    } cases[] = {
        {"pieces out of order", sparse("4096,512", "0,512", 10000)},
        {"a piece past the end", sparse("0,512", "9800,512", 10000)},
        {"pieces adding up to less than stored", sparse("0,100", "5000,100", 10000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        c.archive.WriteTo(dir / "a.tar");
        const CliResult no = RunCli("list --no " + ShellQuote(dir / "a.tar"), dir);
        EXPECT_EQ(no.status, 1);
        EXPECT_NE(no.err.find("bad.img"), std::string::npos) << no.err;
        const CliResult yes = RunCli("extract --yes " + ShellQuote(dir / "a.tar") + " " + ShellQuote(dir / "out"), dir);
        EXPECT_EQ(ReadFile(dir / "out/after.txt"), "after\n") << yes.err;
        EXPECT_FALSE(fs::exists(dir / "out/bad.img"));
    }
}

// With a terminal as standard input, "-" is refused at once, as GNU tar
// does, instead of waiting for an archive to be typed.
TEST_F(CliTrust, TerminalAsStandardInputIsRefused)
{
    if (!HaveProgram("python3"))
        GTEST_SKIP() << "needs Python for a pseudo-terminal";
    TempDir dir;
    for (const std::string& command : {std::string("list -"), "extract - " + ShellQuote(dir / "out")}) {
        SCOPED_TRACE(command);
        const std::string script =
            "import os, pty, subprocess, sys\n"
            "master, slave = pty.openpty()\n"
            "r = subprocess.run(sys.argv[1:], stdin=slave, capture_output=True, timeout=20)\n"
            "sys.stdout.write('%d\\n%s' % (r.returncode, r.stderr.decode()))\n";
        WriteFile(dir / "on_terminal.py", script);
        ASSERT_EQ(ozlo::test::Run("python3 " + ShellQuote(dir / "on_terminal.py") + " " + ShellQuote(OZLO_CLI_PATH) + " " +
                                  command + " >" + ShellQuote(dir / "result")),
                  0);
        EXPECT_EQ(ReadFile(dir / "result"), "2\nozlotar-cli: Refusing to read archive contents from terminal\n");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}
