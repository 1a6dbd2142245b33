// The texts and rules every window shares: the status after a run, the
// decompression progress, the drop rule and the open dialog's folder.
#include "AppTexts.h"
#include "DropRule.h"
#include "MainWindowLogic.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

namespace ozlo::test {
namespace {

// Each summary maps to one status text. A stop reads "Stopped by user", and so does eoNone with a
// count of 3, the Cancel in a question. A listing's end text comes first. The count of entries not
// extracted and the count of entries whose dates or permissions were not set follow it, joined by
// "; ". Each count is singular for 1 and plural otherwise.
TEST(AppTexts, StatusAfterARun)
{
    const struct {
        app::TRunSummary summary;
        const char* text;
    } cases[] = {
        {{eoFinished, "", 0, 0}, "Done"},
        {{eoStopped, "", 0, 0}, "Stopped by user"},
        {{eoNone, "", 3, 0}, "Stopped by user"},  // a Cancel in a question
        {{eoFinished, "The archive ends early, at position 1,024.", 0, 0},
         "The archive ends early, at position 1,024."},
        {{eoFinished, "", 1, 0}, "1 entry was not extracted"},
        {{eoFinished, "", 2, 1}, "2 entries were not extracted; the dates or permissions of 1 entry could not be set"},
        {{eoFinished, "", 0, 5}, "the dates or permissions of 5 entries could not be set"},
        {{eoFinished, "The archive ends early, at position 1,024.", 1, 0},
         "The archive ends early, at position 1,024.; 1 entry was not extracted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::RunStatusText(c.summary), c.text);
}

// 50 of 200 bytes gives 25%. A total of -1 means the size is not known, so the text shows the 2048
// bytes read, formatted by SizeToText with the same separators instead of a percentage. The
// captions put the count or the archive's name in brackets after the program's name.
TEST(AppTexts, DecompressionProgress)
{
    TFormatSettings fs;
    fs.ThousandSeparator = ",";
    fs.DecimalSeparator = ".";
    EXPECT_EQ(app::DecompressingText("a.tgz", {50, 200, 1000}, fs), "Decompressing a.tgz (25%)");
    EXPECT_EQ(app::DecompressingText("-", {50, -1, 2048}, fs), "Decompressing - (" + SizeToText(2048, fs) + ")");
    EXPECT_EQ(app::LoadingText("x.tar"), "Loading x.tar");
    EXPECT_EQ(app::CountCaption(3000), "Ozlo Tar Archive Extractor [3000]");
    EXPECT_EQ(app::ArchiveCaption("x.tar"), "Ozlo Tar Archive Extractor [x.tar]");
}

// Endings match in any case, and a bare ".tar" counts. A trailing space, "tar" without a dot, an
// empty name and a compression ending on its own, such as ".gz" or ".lz", do not count.
TEST(DropRule, ArchiveEndingsInAnyCase)
{
    for (const char* name : {"a.tar", "A.TAR", "a.tar.gz", "a.Tgz", "a.tar.xz", "a.txz", "a.tar.zst", "a.tzst",
                             "a.tar.bz2", "a.TBZ2", "a.tar.lz", "a.TLZ", "a.tar.lz4", "a.tar.lzma", "a.tlzma", "a.tbz", ".tar"})
        EXPECT_TRUE(app::HasArchiveEnding(name)) << name;
    for (const char* name : {"a.gz", "a.zip", "a.lz", "atar", "a.tar ", "", "tar"})
        EXPECT_FALSE(app::HasArchiveEnding(name)) << name;
}

// Only the first dropped name is weighed, so a tar file after a text file is not opened. A missing
// file, a folder whose name ends in .tar, an empty name and an empty list all give the empty
// string.
TEST(DropRule, OnlyTheFirstExistingTarFileOpens)
{
    TempDir dir;
    const std::string tar = dir / "a.tar", text = dir / "a.txt", folder = dir / "f.tar";
    WriteFile(tar, "");
    WriteFile(text, "");
    ASSERT_TRUE(ForceDirectories(folder));
    EXPECT_EQ(app::ArchiveToOpen({tar}), tar);
    EXPECT_EQ(app::ArchiveToOpen({tar, text}), tar);
    EXPECT_EQ(app::ArchiveToOpen({text, tar}), "");
    EXPECT_EQ(app::ArchiveToOpen({dir / "missing.tar"}), "");
    EXPECT_EQ(app::ArchiveToOpen({folder}), "");
    EXPECT_EQ(app::ArchiveToOpen({""}), "");
    EXPECT_EQ(app::ArchiveToOpen({}), "");
}

// A bare name has no folder. A root keeps its separator ("c:\\" or "/"), while a deeper folder
// loses its trailing one. On Windows, both slash kinds are taken as separators.
TEST(FolderOf, TheOpenDialogStartsInTheArchivesFolder)
{
    EXPECT_EQ(app::FolderOf("a.tar"), "");
#ifdef _WIN32
    EXPECT_EQ(app::FolderOf("c:\\a.tar"), "c:\\");
    EXPECT_EQ(app::FolderOf("c:\\x\\y\\a.tar"), "c:\\x\\y");
    EXPECT_EQ(app::FolderOf("c:/x/a.tar"), "c:/x");
#else
    EXPECT_EQ(app::FolderOf("/a.tar"), "/");
    EXPECT_EQ(app::FolderOf("/x/y/a.tar"), "/x/y");
    EXPECT_EQ(app::FolderOf("x/a.tar"), "x");
#endif
}

}  // namespace
}  // namespace ozlo::test
