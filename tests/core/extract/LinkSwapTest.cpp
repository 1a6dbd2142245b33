// Another program swaps a folder the run has made for a symbolic link to an
// outside folder, between two entries: nothing reaches the outside folder,
// neither a file nor a date or a mode, and the entries that would have gone
// through the link are refused with a message naming it.
#include "extract/ExtractRun.h"
#include "AnsweringView.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace ozlo;
using namespace ozlo::test;
namespace fs = std::filesystem;

#ifndef _WIN32
TEST(LinkSwap, AFolderSwappedForALinkDuringTheRunIsNotWrittenThrough)
{
    struct Case {
        const char* label;
        bool background, keep;
        std::string swapped;  // the folder swapped after the entry "<first>"
        std::string first;
        std::vector<std::string> after;  // entries that would go through the link
    };
    const std::vector<Case> cases = {
        {"foreground", false, false, "d", "d/a", {"d/b", "d/c"}},
        {"background", true, false, "d", "d/a", {"d/b", "d/c"}},
        {"background, a folder two levels up", true, false, "d", "d/e/a", {"d/e/b", "d/e/f/c"}},
        {"foreground, keep", false, true, "d", "d/a", {"d/b", "d/c"}},
        {"background, keep", true, true, "d/e", "d/e/a", {"d/e/b", "d/e/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        fs::create_directories(tmp / "outside");
        ASSERT_EQ(::chmod((tmp / "outside").c_str(), 0700), 0);
        const auto outsideBefore = Tree(tmp / "outside");
        struct stat before {};
        ASSERT_EQ(::stat((tmp / "outside").c_str(), &before), 0);

        HeaderFields folder;
        folder.name = c.swapped + "/";
        folder.type = '5';
        folder.mode = "0000755";
        folder.mtime = 1000000000;
        ArchiveBuilder builder;
        builder.Header(folder).File(c.first, "first");
        for (const std::string& name : c.after)
            builder.File(name, "evil");
        builder.File("last.txt", "last").End().WriteTo(tmp / "a.tar");

        AnsweringView view(eaSkip);  // every entry that cannot be written skipped
        TTarArchive archive(tmp / "a.tar", fmOpenRead | fmShareDenyWrite);
        TExtractRun run(view, TFormatSettings{});
        run.SetRefreshInterval(std::chrono::nanoseconds(0));
        run.SetBackgroundWrites(c.background);
        run.SetKeepAttributes(c.keep);
        run.SetArchive(&archive);
        const std::string dest = tmp / "dest";
        run.SetAfterEntry([&](const TTarDirRec& entry) {
            if (entry.Name != c.first)
                return;
            fs::rename(dest + "/" + c.swapped, tmp / "moved");
            fs::create_directory_symlink(tmp / "outside", dest + "/" + c.swapped);
        });
        archive.Rewind();
        run.ExtractAll(dest + "/");

        EXPECT_EQ(run.Outcome(), eoFinished);
        EXPECT_EQ(Tree(tmp / "outside"), outsideBefore);
        struct stat after {};
        ASSERT_EQ(::stat((tmp / "outside").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtime, before.st_mtime);

        EXPECT_EQ(run.NotWritten(), static_cast<int64_t>(c.after.size()));
        ASSERT_EQ(view.prompts.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(view.prompts[i], "Not written: \"" + dest + "/" + c.after[i] + "\". The folder \"" + dest + "/" +
                                           c.swapped +
                                           "\" was replaced by a link during the extraction, and the link is not "
                                           "followed.");
        // The entry before the swap is in the folder that was moved away.
        EXPECT_EQ(ReadFile(tmp / "moved" + c.first.substr(c.swapped.size())), "first");
        EXPECT_EQ(ReadFile(dest + "/last.txt"), "last");
        EXPECT_EQ(run.AttributeFailures(), c.keep ? 1 : 0);
    }
}
#endif

#ifndef _WIN32
// An entry that is not written takes away the folders made only for it;
// folders made for earlier entries stay.
TEST(EntryNotWritten, TheFoldersMadeOnlyForItAreRemoved)
{
    std::string deep = "keep";
    for (int i = 0; i < 3000; ++i)
        deep += "/d";
    const std::string tooLong(300, 'x');  // no file system takes a name this long
    const struct {
        const char* label;
        std::string folders;
    } cases[] = {
        {"three folders", "keep/a/b/c"},
        {"3,000 folders", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        const std::string name = c.folders + "/" + tooLong;
        HeaderFields longName;
        longName.name = "././@LongLink";
        longName.type = 'L';
        longName.size = static_cast<int64_t>(name.size() + 1);
        ArchiveBuilder()
            .File("keep/first", "1")
            .Header(longName, name + '\0')
            .File("cut", "x")
            .File("last", "2")
            .End()
            .WriteTo(tmp / "a.tar");
        AnsweringView view(eaSkip);  // every entry that cannot be written skipped
        TTarArchive archive(tmp / "a.tar", fmOpenRead | fmShareDenyWrite);
        TExtractRun run(view, TFormatSettings{});
        run.SetRefreshInterval(std::chrono::nanoseconds(0));
        run.SetArchive(&archive);
        archive.Rewind();
        run.ExtractAll(tmp / "dest" + "/");
        EXPECT_EQ(run.NotWritten(), 1);
        EXPECT_EQ(view.prompts.size(), 1u);
        const std::map<std::string, std::string> expected = {{"keep", "d"}, {"keep/first", "f:1"}, {"last", "f:2"}};
        EXPECT_EQ(Tree(tmp / "dest"), expected);
    }
}
#endif
