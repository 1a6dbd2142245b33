// ozlotar-cli list, run as a program: the listing's lines, the exit
// statuses, the answers to the reader's questions, and the same names and
// sizes as tar -tvf for archives from GNU tar, bsdtar and Python's tarfile.
#include "CliRun.h"
#include "RealArchives.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>

using namespace ozlo::test;

namespace {

// No sanitizer report, no crash, no hang.
void ExpectClean(const CliResult& r, const std::string& what)
{
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << "\n" << r.err;
    EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status << "\n" << r.err;
}

using NameSizes = std::vector<std::pair<std::string, std::string>>;

// Name and size of each line of the listing.
NameSizes ParseListing(const std::string& text)
{
    NameSizes out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            ADD_FAILURE() << "not a listing line: " << line;
            continue;
        }
        out.emplace_back(line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1));
    }
    return out;
}

// Name and size of each member as GNU tar -tvf shows them.
NameSizes TarListing(const std::string& archive, const TempDir& dir)
{
    const std::string out = dir / "tar.out";
    EXPECT_EQ(Run("LC_ALL=C.UTF-8 tar --quoting-style=literal --numeric-owner -tvf " + ShellQuote(archive) + " >" +
                  ShellQuote(out) + " 2>/dev/null"),
              0);
    static const std::regex line(R"(^(\S)\S*\s+\S+\s+(\d+)\s+\d{4}-\d\d-\d\d \d\d:\d\d (.*)$)");
    NameSizes result;
    std::istringstream in(ReadFile(out));
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (!std::regex_match(text, m, line)) {
            ADD_FAILURE() << "tar -tvf line not understood: " << text;
            continue;
        }
        std::string name = m[3];
        const char* arrow = m[1] == "l" ? " -> " : m[1] == "h" ? " link to " : nullptr;
        if (arrow != nullptr)
            name = name.substr(0, name.rfind(arrow));
        result.emplace_back(name, m[2]);
    }
    return result;
}

// Name and size of each member as Python's tarfile reads them; folders
// lose their trailing slash there.
NameSizes PythonListing(const std::string& archive, const TempDir& dir)
{
    const std::string out = dir / "py.out";
    EXPECT_EQ(Run(PyTarCommand() + " list " + ShellQuote(archive) + " >" + ShellQuote(out)), 0);
    NameSizes result;
    std::istringstream in(ReadFile(out));
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        result.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return result;
}

NameSizes WithoutTrailingSlash(NameSizes list)
{
    for (auto& e : list)
        if (e.first.size() > 1 && e.first.back() == '/')
            e.first.pop_back();
    return list;
}

const char* kQuestion = "The TAR header record is currupt, do you want to skip this file and continue? name = bad "
                        "currfilepos = 1536";

// "a", then a header the reader rejects (size "-1") at 1024, then "after".
std::string CorruptArchive(const TempDir& dir)
{
    HeaderFields bad;
    bad.name = "bad";
    bad.sizeField = Bytes("-1\0", 3);
    const std::string path = dir / "corrupt.tar";
    WriteFile(path, Header("a", 1) + Padded("x") + MakeHeader(bad) + Header("after", 2) + Padded("ok") +
                        ZeroBlocks(2));
    return path;
}

// The program runs through a POSIX shell (redirections, timeout).
class CliList : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("sh"))
            GTEST_SKIP() << "needs a POSIX shell";
    }
};

}  // namespace

TEST_F(CliList, ListingOfAGnuTarArchive)
{
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "GNU tar is not installed";
    TempDir dir;
    const std::string src = dir / "src";
    std::filesystem::create_directories(src + "/dir");
    WriteFile(src + "/small.txt", "12345");
    WriteFile(src + "/dir/kb.bin", Bytes(1536, 'k'));
    WriteFile(src + "/mb.bin", Bytes(1 << 20, 'm'));
    ASSERT_EQ(ozlo::test::Run("cd " + ShellQuote(src) + " && touch -d @1320674709 small.txt && touch -d @951868799 dir/kb.bin" +
                  " && touch -d @2147483648 mb.bin && touch -d @86400 dir" +
                  " && tar --format=gnu --sort=name -cf ../a.tar small.txt dir mb.bin"),
              0);
    const std::string archive = ShellQuote(dir / "a.tar");

    const CliResult r = RunCli("list " + archive, dir);
    ExpectClean(r, "list");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "small.txt\t0.00 kB\t07 Nov 2011 14:05:09\n"
              "dir/\t0.00 kB\t02 Jan 1970 00:00:00\n"
              "dir/kb.bin\t1.50 kB\t29 Feb 2000 23:59:59\n"
              "mb.bin\t1.00 MB\t19 Jan 2038 03:14:08\n");
    EXPECT_EQ(r.err, "");

    const CliResult bytes = RunCli("list --bytes " + archive, dir);
    EXPECT_EQ(bytes.status, 0);
    EXPECT_EQ(bytes.out,
              "small.txt\t5\t07 Nov 2011 14:05:09\n"
              "dir/\t0\t02 Jan 1970 00:00:00\n"
              "dir/kb.bin\t1536\t29 Feb 2000 23:59:59\n"
              "mb.bin\t1048576\t19 Jan 2038 03:14:08\n");
}

TEST_F(CliList, ExitStatuses)
{
    TempDir dir;
    {
        const std::string missing = dir / "missing.tar";
        const CliResult r = RunCli("list " + ShellQuote(missing), dir);
        ExpectClean(r, "missing");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    {
        const CliResult r = RunCli("list " + ShellQuote(dir.Path()), dir);  // a folder
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(dir.Path()), std::string::npos) << r.err;
    }
    {
        // The size-correction search finds a block that the file cuts short:
        // no header there, and the entry keeps its size; the walk ends early
        // where the next header should be.
        HeaderFields cut;
        cut.name = "cut";
        cut.sizeField = Bytes("000000000012", 12);
        const std::string path = dir / "cut.tar";
        WriteFile(path, Header("first", 3) + Padded("abc") + MakeHeader(cut) + Bytes(588, 'x'));
        const CliResult r = RunCli("list --bytes " + ShellQuote(path), dir);
        ExpectClean(r, "cut");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "first\t3\t07 Nov 2011 14:05:09\ncut\t10\t07 Nov 2011 14:05:09\n");
        EXPECT_EQ(r.err, "ozlotar-cli: The archive ends early, at position 2048.\n");
    }
    const std::string some = ShellQuote(CorruptArchive(dir));
    for (const std::string& args : {std::string(), std::string("list"),
                                    "list --yes --no " + some, "list --frob " + some, std::string("frobnicate")}) {
        const CliResult r = RunCli(args, dir);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
        EXPECT_NE(r.err.find("ozlotar-cli list [--bytes | --long] [--yes | --no] [SELECTION] ARCHIVE [MEMBER...]"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    for (const char* args : {"--help", "list --help", "list -h"}) {
        const CliResult help = RunCli(args, dir);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_NE(help.out.find("ozlotar-cli list [--bytes | --long] [--yes | --no] [SELECTION] ARCHIVE [MEMBER...]"), std::string::npos) << args;
        EXPECT_EQ(help.err, "") << args;
    }
}

TEST_F(CliList, AnswersToTheCorruptHeaderQuestion)
{
    TempDir dir;
    const std::string archive = ShellQuote(CorruptArchive(dir));
    const struct {
        const char* flags;
        const char* out;
        int status;  // a walk stopped by the answer No did not read the whole archive
    } cases[] = {
        {"--no", "a\t1\t07 Nov 2011 14:05:09\n", 1},
        {"", "a\t1\t07 Nov 2011 14:05:09\n", 1},  // no terminal: No
        {"--yes", "a\t1\t07 Nov 2011 14:05:09\nafter\t2\t07 Nov 2011 14:05:09\n", 0},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(std::string("list --bytes ") + c.flags + " " + archive, dir);
        ExpectClean(r, c.flags);
        EXPECT_EQ(r.status, c.status) << c.flags;
        EXPECT_EQ(r.out, c.out) << c.flags;
        EXPECT_NE(r.err.find(kQuestion), std::string::npos) << c.flags << "\n" << r.err;
    }
}

// A file of a well-known other kind is named as what it is, from a file and
// from a pipe; a tar whose first block is destroyed still gets the question,
// and --yes still finds the entries after it.
TEST_F(CliList, OtherKindsOfFileAreNamed)
{
    TempDir dir;
    Bytes png = "\x89PNG\r\n\x1a\n" + Bytes("\0\0\0\rIHDR", 8);
    png.resize(2000, 'p');
    WriteFile(dir / "picture.png", png);
    Bytes zip = Bytes("PK\x03\x04\x14\0", 6);
    zip.resize(900, 'z');
    WriteFile(dir / "notes.tar", zip);  // the name does not decide
    Bytes destroyed = ArchiveBuilder().File("first", "1").File("second", "22").End().Data();
    for (size_t i = 0; i < 512; ++i)
        destroyed[i] = static_cast<char>(i * 37 + 11);
    WriteFile(dir / "destroyed.tar", destroyed);
    const struct {
        const char* label;
        std::string args;
        int status;
        std::string out, err;  // err: the whole of it, or a part of it when it starts with "..."
    } cases[] = {
        {"PNG", "list " + ShellQuote(dir / "picture.png"), 1, "",
         "ozlotar-cli: picture.png is a PNG image, not a tar archive\n"},
        {"ZIP named .tar", "list --yes " + ShellQuote(dir / "notes.tar"), 1, "",
         "ozlotar-cli: notes.tar is a ZIP archive, not a tar archive\n"},
        {"PNG from a pipe", "list - <" + ShellQuote(dir / "picture.png"), 1, "",
         "ozlotar-cli: The standard input is a PNG image, not a tar archive\n"},
        {"destroyed first block, --yes", "list --bytes --yes " + ShellQuote(dir / "destroyed.tar"), 0,
         "second\t2\t07 Nov 2011 14:05:09\n", "...currupt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = dir / "o", err = dir / "e";
        const int status = ozlo::test::Run("LC_ALL=C timeout 60 " + ShellQuote(OZLO_CLI_PATH) + " " + c.args +
                                           " >" + ShellQuote(out) + " 2>" + ShellQuote(err));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ReadFile(out), c.out);
        if (c.err.rfind("...", 0) == 0)
            EXPECT_NE(ReadFile(err).find(c.err.substr(3)), std::string::npos) << ReadFile(err);
        else
            EXPECT_EQ(ReadFile(err), c.err);
    }
}

// Names cannot fake lines or drive the terminal: control characters and the
// backslash come out escaped as GNU tar prints them, in the listing and in
// the questions.
TEST_F(CliList, NamesAreEscaped)
{
    TempDir dir;
    HeaderFields bad;
    bad.name = "bad\nname";
    bad.sizeField = Bytes("-1\0", 3);
    const std::string path = dir / "names.tar";
    WriteFile(path, Header("tab\there", 0) + Header("new\nline", 0) + Header("esc\x1b]0;title\x07", 0) +
                        Header("back\\slash", 0) + Header("del\x7f", 0) + MakeHeader(bad) + ZeroBlocks(2));
    const CliResult r = RunCli("list --bytes --no " + ShellQuote(path), dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "tab\\there\t0\t07 Nov 2011 14:05:09\n"
              "new\\nline\t0\t07 Nov 2011 14:05:09\n"
              "esc\\033]0;title\\a\t0\t07 Nov 2011 14:05:09\n"
              "back\\\\slash\t0\t07 Nov 2011 14:05:09\n"
              "del\\177\t0\t07 Nov 2011 14:05:09\n");
    EXPECT_NE(r.err.find("name = bad\\nname currfilepos = 3072"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

// C1 controls are escaped like the C0 ones in every locale: as UTF-8
// (U+009B is the 8-bit CSI) and as single bytes outside valid UTF-8; valid
// UTF-8 stays as it is, so is a Latin-1 letter above the C1 range.
TEST_F(CliList, C1ControlsAreEscapedInEveryLocale)
{
    const struct {
        const char* label;
        std::string name, shown;
    } cases[] = {
        {"UTF-8 CSI", "csi\xc2\x9b" "31m", "csi\\302\\23331m"},
        {"UTF-8 first and last C1", "a\xc2\x80z\xc2\x9f", "a\\302\\200z\\302\\237"},
        {"lone CSI byte", "csi\x9b" "31m", "csi\\23331m"},
        {"lone 0x80 after a cut sequence", "cut\xe2\x80", "cut\xe2\\200"},
        {"overlong form of a C1 control", "over\xe0\x82\x9b", "over\xe0\\202\\233"},
        {"valid UTF-8", "\xc3\x9c" "bersicht.txt", "\xc3\x9c" "bersicht.txt"},
        {"U+00A0 and a four-byte letter", "nb\xc2\xa0\xf0\x9f\x98\x80", "nb\xc2\xa0\xf0\x9f\x98\x80"},
        {"Latin-1 letter", "caf\xe9", "caf\xe9"},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " in " + locale);
            TempDir dir;
            const std::string path = dir / "names.tar";
            WriteFile(path, Header(c.name, 0) + ZeroBlocks(2));
            const CliResult r = RunCli("list --bytes " + ShellQuote(path), dir, locale);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, c.shown + "\t0\t07 Nov 2011 14:05:09\n");
        }
    }
}

// Output that cannot be written is a failure, not a listing.
TEST_F(CliList, OutputThatCannotBeWritten)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    TempDir dir;
    const std::string archive = dir / "a.tar";
    ArchiveBuilder().File("a", "1").File("b", "2").End().WriteTo(archive);
    const std::string err = dir / "err";
    const int status = ozlo::test::Run("LC_ALL=C " + ShellQuote(OZLO_CLI_PATH) + " list " + ShellQuote(archive) +
                           " >/dev/full 2>" + ShellQuote(err));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(err), "ozlotar-cli: standard output could not be written: No space left on device\n");
}

// How an archive ends, in the listing and the extraction: the entries read,
// the exit status and one plain line saying what happened.
TEST_F(CliList, ArchiveEnds)
{
    TempDir dir;
    // "b.bin" (700 bytes) with its size field ended by a blank, as bsdtar
    // writes it: the wrapped-size search runs for it.
    HeaderFields b;
    b.name = "b.bin";
    b.sizeField = Bytes("00000001274 ", 12);
    const Bytes whole = Header("a.txt", 5) + Padded("hello") + MakeHeader(b) + Padded(Bytes(700, 'b')) + ZeroBlocks(2);
    const std::string both = "a.txt\t5\t07 Nov 2011 14:05:09\nb.bin\t700\t07 Nov 2011 14:05:09\n";
    const std::string first = "a.txt\t5\t07 Nov 2011 14:05:09\n";
    const struct {
        const char* label;
        Bytes archive;
        std::string listed;
        int status;
        std::string message;
    } cases[] = {
        {"clean end", whole, both, 0, ""},
        {"cut inside a header", whole.substr(0, 1224), first, 1, "The archive ends early, at position 1024."},
        {"cut inside the data", whole.substr(0, 2000), both, 1, "b.bin: the archive ends after 464 of its 700 bytes."},
        {"cut inside the data's last block", whole.substr(0, 2300), both, 1,
         "The archive ends early, at position 2560."},
        {"cut inside the end padding", whole.substr(0, 2900), both, 0, ""},
        {"damaged header answered No", Header("a.txt", 5) + Padded("hello") + Bytes(512, '\x01') + whole.substr(1024),
         first, 1, "Stopped at a damaged header at position 1536: the question was answered No."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir / "ends.tar";
        WriteFile(path, c.archive);
        const std::string expectedErr = c.message.empty() ? "" : "ozlotar-cli: " + c.message + "\n";
        const CliResult list = RunCli("list --bytes --no " + ShellQuote(path), dir);
        EXPECT_EQ(list.out, c.listed);
        EXPECT_EQ(list.status, c.status);
        const size_t question = list.err.find("currfilepos");
        const std::string listErr = question == std::string::npos ? list.err : list.err.substr(list.err.find("\nNo\n") + 4);
        EXPECT_EQ(listErr, expectedErr);

        std::filesystem::remove_all(dir / "out");
        const CliResult extract = RunCli("extract --no " + ShellQuote(path) + " " + ShellQuote(dir / "out"), dir);
        EXPECT_EQ(extract.status, c.status);
        EXPECT_NE(extract.err.find(expectedErr), std::string::npos) << extract.err;
        EXPECT_EQ(ReadFile(dir / "out/a.txt"), "hello");
        EXPECT_EQ(std::filesystem::exists(dir / "out/b.bin"), c.listed == both);
    }
}

TEST_F(CliList, SizeCorrectionMessage)
{
    TempDir dir;
    const int64_t GiB = int64_t{1} << 30;
    HeaderFields big;
    big.name = "big.bin";
    big.sizeField = Bytes("440000000000", 12);  // 36 GiB, no terminator
    const int64_t next = 512 + 100 * GiB;
    const std::string path = dir / "wrapped.tar";
    WriteSparseFile(path, {{0, MakeHeader(big)}, {next, Header("next.txt")}}, next + 512 + 1024);
    const CliResult r = RunCli("list --bytes --no " + ShellQuote(path), dir);
    ExpectClean(r, "wrapped");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ParseListing(r.out), (NameSizes{{"big.bin", "107374182400"}, {"next.txt", "0"}}));
    EXPECT_NE(r.err.find("File size for file big.bin was ajusted from 36.00GB to 100.00GB"), std::string::npos)
        << r.err;
}

// ---- the same names and sizes as tar -tvf ------------------------------------------

class CliRealArchive : public ::testing::TestWithParam<ArchiveMaker> {};

TEST_P(CliRealArchive, SameNamesAndSizesAsTarAndPython)
{
    const ArchiveMaker& maker = GetParam();
    if (!HaveProgram(maker.program) || !HaveProgram("tar") || !HaveProgram("python3"))
        GTEST_SKIP() << "needs " << maker.program << ", GNU tar and python3";
    TempDir dir;
    const std::string src = dir / "src";
    const auto items = SampleTree(maker.ustar);
    WriteSampleTree(src, items);
    const std::string archive = dir / "a.tar";
    ASSERT_TRUE(MakeArchive(maker, src, TopLevelNames(items), archive)) << maker.label;

    const CliResult r = RunCli("list --bytes " + ShellQuote(archive), dir);
    ExpectClean(r, maker.label);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const NameSizes ours = ParseListing(r.out);
    EXPECT_EQ(ours.size(), items.size());
    EXPECT_EQ(ours, TarListing(archive, dir)) << maker.label;
    EXPECT_EQ(WithoutTrailingSlash(ours), WithoutTrailingSlash(PythonListing(archive, dir))) << maker.label;
}

INSTANTIATE_TEST_SUITE_P(Programs, CliRealArchive, ::testing::ValuesIn(ArchiveMakers()), ArchiveMakerName());

TEST_F(CliList, Base256SizePast8GiBAsTarListsIt)
{
    if (!HaveProgram("tar") || !HaveProgram("python3"))
        GTEST_SKIP() << "needs GNU tar and python3";
    TempDir dir;
    // The header of a 9 GiB file as tarfile writes it (base-256 size), the
    // data a hole, then a small file and the end blocks.
    const int64_t size = (int64_t{9} << 30) + 5;
    const std::string header = dir / "header.bin";
    ASSERT_EQ(ozlo::test::Run(PyTarCommand() + " header gnu " + ShellQuote(header) + " big.bin " + std::to_string(size) +
                  " 1320674709"),
              0);
    const Bytes h = ReadFile(header);
    ASSERT_EQ(h.size(), 512u);
    ASSERT_EQ(static_cast<unsigned char>(h[124]), 0x80);
    const int64_t next = 512 + (size + 511) / 512 * 512;
    const std::string archive = dir / "big.tar";
    WriteSparseFile(archive, {{0, h}, {next, Header("after.txt", 3) + Padded("abc")}}, next + 1024 + 1024);

    const CliResult r = RunCli("list --bytes " + ShellQuote(archive), dir);
    ExpectClean(r, "base-256");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "big.bin\t9663676421\t07 Nov 2011 14:05:09\nafter.txt\t3\t07 Nov 2011 14:05:09\n");
    EXPECT_EQ(ParseListing(r.out), TarListing(archive, dir));
}

// ---- archives from other readers' test suites ----------------------------------------

TEST_F(CliList, NeverCrashesOrHangsOnTheCorpus)
{
    // A few shells run them all side by side: for each archive and answer, a
    // line with the exit status and the archive; standard error gathered in
    // one file.
    TempDir dir;
    std::string files;
    for (const char* folder : {"go", "tar-rs"})
        for (const auto& file : std::filesystem::directory_iterator(DataDir() + "/" + folder))
            if (file.path().extension() == ".tar")
                files += " " + ShellQuote(file.path().string());
    const std::string statuses = dir / "statuses", errors = dir / "errors";
    const std::string each = "for a in --yes --no; do LC_ALL=C timeout 60 " + ShellQuote(OZLO_CLI_PATH) +
                             " list $a \"$1\" >/dev/null 2>>" + ShellQuote(errors) + " </dev/null; echo \"$? $a $1\"; done";
    ASSERT_EQ(ozlo::test::Run("printf '%s\\0'" + files + " | xargs -0 -n 1 -P 4 sh -c " + ShellQuote(each) + " sh >" +
                              ShellQuote(statuses)),
              0);
    std::istringstream in(ReadFile(statuses));
    std::string line;
    int runs = 0;
    while (std::getline(in, line)) {
        ++runs;
        EXPECT_TRUE(line.rfind("0 ", 0) == 0 || line.rfind("1 ", 0) == 0) << line;
    }
    EXPECT_GT(runs, 40);
    const std::string err = ReadFile(errors);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}
