// The clean-up of entry names, under both sets of separator rules.
#include "extract/ExtractRun.h"

#include <gtest/gtest.h>

using namespace ozlo;

// The clean-up of entry names and which names are written, with both
// separators: '/' (POSIX, where a backslash is an ordinary character) and
// '\' (Windows, where '/' becomes '\').
TEST(CleanEntryName, CleanUpAndNamesNotWritten)
{
    const struct {
        const char* name;
        char delim;
        const char* cleaned;
        bool written;
    } cases[] = {
        {"a/b/c.txt", '\\', "a\\b\\c.txt", true},
        {"/etc/x", '\\', "etc\\x", true},
        {"c:/x", '\\', "c\\x", true},
        {"a///b", '\\', "a\\\\b", true},
        {"a////b", '\\', "a\\\\b", true},
        {"\\\\server\\share\\x", '\\', "server\\share\\x", true},
        {"a:b:c", '\\', "abc", true},  // with '\' as separator "c:" would name a drive
        {"Dpkg::Build::Info.3perl.gz", '\\', "DpkgBuildInfo.3perl.gz", true},
        {"a/:/b", '\\', "a\\b", true},  // ':' goes before the pairs are joined
        {"dir/", '\\', "dir\\", true},
        {"../x", '\\', "..\\x", false},
        {"a/../../x", '\\', "a\\..\\..\\x", false},
        {"a\\..\\x", '\\', "a\\..\\x", false},
        {"/", '\\', "", false},
        {"", '\\', "", false},
        {"::", '\\', "", false},
        {"a/..", '\\', "a\\..", false},
        {".../x", '\\', "...\\x", true},

        {"a/b/c.txt", '/', "a/b/c.txt", true},
        {"/etc/x", '/', "etc/x", true},
        {"c:/x", '/', "c:/x", true},  // with '/' as separator a colon is an ordinary character
        {"Dpkg::Build::Info.3perl.gz", '/', "Dpkg::Build::Info.3perl.gz", true},
        {"a///b", '/', "a//b", true},
        {"///x", '/', "x", true},
        {"dir/", '/', "dir/", true},
        {"./a", '/', "./a", true},
        {"a\\..\\x", '/', "a\\..\\x", true},  // one name with backslashes in it
        {"\\x", '/', "\\x", true},
        {"../x", '/', "../x", false},
        {"a/../../x", '/', "a/../../x", false},
        {"..", '/', "..", false},
        {"x/..", '/', "x/..", false},
        {"..//x", '/', "../x", false},
        {"c:../x", '/', "c:../x", true},
        {"/", '/', "", false},
        {"//", '/', "", false},
        {":/:", '/', ":/:", true},
        {"", '/', "", false},
        {". ./x", '/', ". ./x", true},
    };
    for (const auto& c : cases) {
        const std::string cleaned = CleanEntryName(c.name, c.delim);
        EXPECT_EQ(cleaned, c.cleaned) << "name \"" << c.name << "\" with " << c.delim;
        EXPECT_EQ(IsWritableName(cleaned, c.delim), c.written) << "name \"" << c.name << "\" with " << c.delim;
    }
}
