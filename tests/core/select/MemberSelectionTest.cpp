// The choice of entries by member names and patterns: the glob matcher and
// the dropping of leading parts on their own, then whole selections against
// the entries GNU tar lists for the same command line on the same archive.
#include "select/MemberSelection.h"

#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace ozlo;
using namespace ozlo::test;

namespace {

struct GlobCase {
    const char* pattern;
    const char* name;
    bool matches;
};

const GlobCase kGlobCases[] = {
    {"*.h", "a/b/c.h", true},        // '*' crosses '/'
    {"*.h", "a.hpp", false},
    {"a?c", "abc", true},
    {"a?c", "a/c", true},            // '?' matches '/' too
    {"a?c", "ac", false},
    {"[ab].txt", "b.txt", true},
    {"[!ab].txt", "b.txt", false},
    {"[^ab].txt", "c.txt", true},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[]]x", "]x", true},            // ']' first is an ordinary character
    {"[ab", "[ab", true},            // no closing ']': an ordinary '['
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"dir", "dir/file", true},       // a folder's pattern takes what is below it
    {"dir", "dir2/file", false},
    {"d*", "dd/x", true},
    {"dir/*", "dir", false},
    {"**a", "xyza", true},
    {"*a*b*c", "aXbYcZ/c", true},
    {"", "", true},
};

TEST(GlobMatch, Table)
{
    // The pattern comes first, then the name.
    for (const GlobCase& c : kGlobCases)
        EXPECT_EQ(GlobMatchesLeadingPart(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

TEST(StripLeadingParts, Table)
{
    // Leading and doubled slashes do not count as parts, "." does, and a trailing slash is kept.
    // So "d/sub/" less 1 part gives "sub/", and "e/" less 1 gives "".
    const struct {
        const char* name;
        int count;
        const char* stripped;
    } cases[] = {
        {"a/b/c", 0, "a/b/c"}, {"a/b/c", 1, "b/c"},   {"a/b/c", 2, "c"},      {"a/b/c", 3, ""},
        {"/abs/x", 1, "x"},    {"//abs/x", 1, "x"},   {"./dot/f", 1, "dot/f"}, {"e/", 1, ""},
        {"d/sub/", 1, "sub/"}, {"a//b/c", 1, "b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripLeadingParts(c.name, c.count), c.stripped) << c.name << " less " << c.count;
}

TEST(MemberSelection, ReportsMembersThatMatchedNothing)
{
    // Arguments: member names, the wildcard switch, then the excludes. Without wildcards "*.zz" is
    // a literal name. "d/" still takes "d/a.h" below it.
    TMemberSelection selection({"d/", "missing", "*.zz"}, false, {});
    EXPECT_TRUE(selection.Takes("d/a.h"));
    EXPECT_FALSE(selection.Takes("e"));
    // Unmatched lists, in the order given, the members that took none of the names passed to Takes
    // so far. Only "d/a.h" and "e" were passed here.
    EXPECT_EQ(selection.Unmatched(), (std::vector<std::string>{"missing", "*.zz"}));
}

TEST(MemberSelection, NoMembersTakeEverythingNotExcluded)
{
    // With no members, every name not excluded is taken, and there is nothing to report as
    // unmatched.
    TMemberSelection selection({}, false, {"*.o"});
    EXPECT_TRUE(selection.Takes("src/a.c"));
    EXPECT_FALSE(selection.Takes("src/a.o"));
    EXPECT_TRUE(selection.Unmatched().empty());
}

// ---- against GNU tar -------------------------------------------------------

std::vector<std::string> Lines(const std::string& text)
{
    // Splits at line feeds; a last line without a line feed is still included, and an empty text
    // gives no lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct SelectionCase {
    std::vector<std::string> members;
    bool wildcards;
    std::vector<std::string> excludes;
};

std::string TarArguments(const SelectionCase& c)
{
    // Each piece starts with a space, so the result can be appended straight after "tar -tf
    // ARCHIVE". Excludes come before the members, and each argument is quoted for the shell.
    std::string args = c.wildcards ? " --wildcards" : "";
    for (const std::string& e : c.excludes)
        args += " --exclude=" + ShellQuote(e);
    for (const std::string& m : c.members)
        args += " " + ShellQuote(m);
    return args;
}

TEST(MemberSelection, ChoosesWhatGnuTarChooses)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs GNU tar and a POSIX shell";
#endif
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "needs GNU tar";
    TempDir dir;
    const std::string src = dir / "src";
    for (const char* folder : {"d/sub", "dd", "d.x"})
        std::filesystem::create_directories(src + "/" + folder);
    // Names with brackets check that brackets are taken literally without wildcards and need
    // escaping with them.
    for (const char* file : {"d/a.h", "d/sub/b.h", "d/c.txt", "dd/x.h", "top.txt", "d.x/y", "tab[1].h"})
        WriteFile(src + "/" + file, file);
    // A symbolic link and a hard link are added beside the files, and the archive is made from
    // inside src, so the names start with the listed parts.
    ASSERT_EQ(ozlo::test::Run("cd " + ShellQuote(src) + " && ln -s d/a.h link.h && ln d/c.txt hard.txt" +
                  " && tar --format=gnu -cf ../a.tar d dd d.x top.txt 'tab[1].h' link.h hard.txt"),
              0);
    const std::vector<std::string> all = [&] {
        ozlo::test::Run("tar -tf " + ShellQuote(dir / "a.tar") + " >" + ShellQuote(dir / "all"));
        return Lines(ReadFile(dir / "all"));
    }();
    // 13 names: d/, d/sub/, d/a.h, d/sub/b.h, d/c.txt, dd/, dd/x.h, d.x/, d.x/y, top.txt,
    // tab[1].h, link.h and hard.txt.
    ASSERT_EQ(all.size(), 13u);

    const SelectionCase cases[] = {
        {{"top.txt"}, false, {}},
        {{"d"}, false, {}},              // a folder and what is below it
        {{"d/"}, false, {}},             // trailing slash
        {{"d//"}, false, {}},
        {{"d/sub/b.h/"}, false, {}},
        {{"d/a"}, false, {}},            // not a prefix of a name's parts
        {{"tab[1].h"}, false, {}},       // literal brackets
        {{"d/sub", "dd/x.h"}, false, {}},
        {{"*.h"}, true, {}},             // '*' crosses '/'
        {{"d*"}, true, {}},
        {{"d/*"}, true, {}},
        {{"?/a.h"}, true, {}},
        {{"d/[ab].h"}, true, {}},
        {{"d/[!a].h", "*.txt"}, true, {}},
        {{"tab\\[1\\].h"}, true, {}},
        {{}, false, {"*.h"}},
        {{}, false, {"sub"}},            // any part of a name
        {{}, false, {"d"}},
        {{}, false, {"d/s*"}},
        {{}, false, {"u*"}},             // only at the start of a part
        {{}, false, {"*.h", "top.txt"}},
        {{"d"}, false, {"a.h"}},
        {{"*"}, true, {"d", "dd"}},
    };
    for (const SelectionCase& c : cases) {
        const std::string args = TarArguments(c);
        // Standard error goes to its own file, so that tar's "not found" lines can be collected
        // separately from the listing.
        ozlo::test::Run("tar -tf " + ShellQuote(dir / "a.tar") + args + " >" + ShellQuote(dir / "out") + " 2>" +
                        ShellQuote(dir / "err"));
        const std::vector<std::string> expected = Lines(ReadFile(dir / "out"));
        // "tar: NAME: Not found in archive"
        std::vector<std::string> notFound;
        for (const std::string& line : Lines(ReadFile(dir / "err")))
            if (const size_t end = line.rfind(": Not found in archive"); end != std::string::npos)
                notFound.push_back(line.substr(5, end - 5));
        TMemberSelection selection(c.members, c.wildcards, c.excludes);
        std::vector<std::string> chosen;
        // Names are offered in the archive's order, so chosen lines up with tar's listing without
        // sorting.
        for (const std::string& name : all)
            if (selection.Takes(name))
                chosen.push_back(name);
        EXPECT_EQ(chosen, expected) << "tar -tf" << args;
        // Unmatched members must be the ones tar reported, in the same order.
        EXPECT_EQ(selection.Unmatched(), notFound) << "tar -tf" << args;
    }
}

}  // namespace
