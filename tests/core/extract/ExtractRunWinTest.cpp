// The extraction run on Windows: entry names cleaned with the backslash rules
// and written below a destination with drive letters and backslashes.
#include "extract/ExtractRun.h"
#include "AnsweringView.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace ozlo;
using namespace ozlo::test;
namespace fs = std::filesystem;

// Each name alone in an archive, followed by "ok.txt", extracted below
// tmp\dest: where it lands, or that nothing is written for it, with the whole
// temporary folder compared before and after.
TEST(ExtractRunWin, BackslashCleanUpOnDisk)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> written;  // below tmp, besides dest\ok.txt
    } cases[] = {
        {"/etc/x", {{"dest\\etc", "d"}, {"dest\\etc\\x", "f:data"}}},
        {"c:/x", {{"dest\\c", "d"}, {"dest\\c\\x", "f:data"}}},
        {"a///b", {{"dest\\a", "d"}, {"dest\\a\\b", "f:data"}}},  // a\\b: the file system joins the two
        {"a/b/c.txt", {{"dest\\a", "d"}, {"dest\\a\\b", "d"}, {"dest\\a\\b\\c.txt", "f:data"}}},
        {"C:\\x\\y", {{"dest\\C", "d"}, {"dest\\C\\x", "d"}, {"dest\\C\\x\\y", "f:data"}}},
        {"\\\\server\\share\\x",
         {{"dest\\server", "d"}, {"dest\\server\\share", "d"}, {"dest\\server\\share\\x", "f:data"}}},
        {"dir/", {{"dest\\dir", "d"}}},
        {"../x", {}},
        {"a/../../x", {}},
        {"..\\x", {}},
        {"/", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp, work;
        WriteFile(tmp.Path() + "\\x", "original");
        HeaderFields hdr;
        hdr.name = c.name;
        hdr.size = 4;
        const std::string archivePath = work.Path() + "\\a.tar";
        ArchiveBuilder().Header(hdr, "data").File("ok.txt", "ok").End().WriteTo(archivePath);
        auto expected = NativeTree(tmp.Path());

        TTarArchive archive(archivePath, fmOpenRead | fmShareDenyWrite);
        AnsweringView view;  // Cancel to every error prompt
        TExtractRun run(view, TFormatSettings{});
        run.SetArchive(&archive);
        archive.Rewind();
        run.ExtractAll(tmp.Path() + "\\dest\\");
        EXPECT_EQ(run.Outcome(), eoFinished);
        EXPECT_TRUE(view.prompts.empty()) << view.prompts.front();

        expected["dest"] = "d";
        expected["dest\\ok.txt"] = "f:ok";
        for (const auto& [path, kind] : c.written)
            expected[path] = kind;
        EXPECT_EQ(NativeTree(tmp.Path()), expected);
    }
}

// The Extract command always adds a backslash to the chosen folder, so a
// folder that already ends in one (a drive root) gives a prefix ending in two.
TEST(ExtractRunWin, PrefixEndingInTwoBackslashes)
{
    TempDir tmp;
    const std::string archivePath = tmp.Path() + "\\a.tar";
    ArchiveBuilder().File("sub/f.txt", "f").End().WriteTo(archivePath);
    TTarArchive archive(archivePath, fmOpenRead | fmShareDenyWrite);
    AnsweringView view;  // Cancel to every error prompt
    TExtractRun run(view, TFormatSettings{});
    run.SetArchive(&archive);
    archive.Rewind();
    run.ExtractAll(tmp.Path() + "\\out\\\\");
    EXPECT_EQ(run.Outcome(), eoFinished);
    EXPECT_EQ(ReadFile(tmp.Path() + "\\out\\sub\\f.txt"), "f");
}
