// What an extraction does to what already stands in the destination folder,
// to the archive it reads, and with entries it cannot write; links, and dates
// and permissions kept on request.
#include "input/ArchiveInput.h"
#include "extract/ExtractRun.h"
#include "AnsweringView.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

namespace {

struct RunResult {
    TExtractOutcome result = eoNone;
    int64_t notWritten = 0, attributeFailures = 0;
};

RunResult ExtractInto(const std::string& archivePath, const std::string& dest, AnsweringView& view, bool keep = false)
{
    // Through the archive input, as the front ends open archives: a
    // compressed one is read from its temporary copy.
    TArchiveInput input(archivePath);
    input.Prepare();
    TTarArchive archive(input.ReleaseStream(), true);
    TExtractRun run(view, TFormatSettings{});
    run.SetRefreshInterval(std::chrono::nanoseconds(0));
    run.SetKeepAttributes(keep);
    run.SetArchive(&archive);
    archive.Rewind();
    run.ExtractAll(dest + PathDelim);
    return {run.Outcome(), run.NotWritten(), run.AttributeFailures()};
}

}  // namespace

#ifndef _WIN32
// What already stands at an entry's name is replaced, never written through;
// a folder on the way that leads outside is not followed. The whole temporary
// folder is compared before and after.
TEST(Destination, HostileDestinations)
{
    struct Case {
        const char* label;
        std::function<void(const std::string& tmp)> prepare;  // below tmp/dest
        std::string entry;
        std::map<std::string, std::string> changes;  // below tmp, after the run
        size_t prompts;
    };
    const std::vector<Case> cases = {
        {"symbolic link to an outside file",
         [](const std::string& tmp) { fs::create_symlink(tmp + "/outside.txt", tmp + "/dest/evil"); }, "evil",
         {{"dest/evil", "f:new"}}, 0},
        {"symbolic link to an outside folder",
         [](const std::string& tmp) { fs::create_directory_symlink(tmp + "/outdir", tmp + "/dest/evil"); }, "evil/x",
         {}, 1},
        {"symbolic link to an inside folder",
         [](const std::string& tmp) {
             fs::create_directory(tmp + "/dest/real");
             fs::create_directory_symlink("real", tmp + "/dest/inside");
         },
         "inside/x", {{"dest/real/x", "f:new"}}, 0},
        {"hard link to an outside file",
         [](const std::string& tmp) { fs::create_hard_link(tmp + "/outside.txt", tmp + "/dest/evil"); }, "evil",
         {{"dest/evil", "f:new"}}, 0},
        {"pipe", [](const std::string& tmp) { ASSERT_EQ(::mkfifo((tmp + "/dest/evil").c_str(), 0644), 0); }, "evil",
         {{"dest/evil", "f:new"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp, work;
        WriteFile(tmp / "outside.txt", "original");
        fs::create_directories(tmp / "outdir");
        WriteFile(tmp / "outdir/x", "outside x");
        fs::create_directories(tmp / "dest");
        c.prepare(tmp.Path());
        ArchiveBuilder().File(c.entry, "new").File("ok.txt", "ok").End().WriteTo(work / "a.tar");
        auto expected = Tree(tmp.Path());

        AnsweringView view;
        view.answers = {eaSkip};
        const RunResult r = ExtractInto(work / "a.tar", tmp / "dest", view);
        EXPECT_EQ(r.result, eoFinished);
        ASSERT_EQ(view.prompts.size(), c.prompts);
        if (c.prompts > 0) {
            EXPECT_EQ(view.prompts[0], "Cannot create the folder \"" +
                                           (tmp / "dest/evil") +
                                           "\". It is a link that leads outside the destination folder, and is not "
                                           "followed.");
        }
        EXPECT_EQ(r.notWritten, static_cast<int64_t>(c.prompts));
        expected["dest/ok.txt"] = "f:ok";
        for (const auto& [path, what] : c.changes)
            expected[path] = what;
        EXPECT_EQ(Tree(tmp.Path()), expected);
    }
}
#endif

// Extracted into its own folder, an archive holding an entry of its own name
// is not written over; every other entry is, and a report says why one was not.
TEST(Destination, TheArchiveBeingReadIsNeverWritten)
{
    TempDir tmp;
    const Bytes archive =
        ArchiveBuilder().File("first.txt", "1").File("a.tar", Bytes(3000, 'x')).File("last.txt", "3").End().Data();
    WriteFile(tmp / "a.tar", archive);
    AnsweringView view;
    const RunResult r = ExtractInto(tmp / "a.tar", tmp.Path(), view);
    EXPECT_EQ(r.result, eoFinished);
    EXPECT_TRUE(ReadFile(tmp / "a.tar") == archive);
    EXPECT_EQ(ReadFile(tmp / "first.txt"), "1");
    EXPECT_EQ(ReadFile(tmp / "last.txt"), "3");
    EXPECT_TRUE(view.prompts.empty());
    EXPECT_EQ(view.reports,
              std::vector<std::string>{"Not written: \"" + tmp.Path() + PathDelim + "a.tar\" is the archive being read."});
    EXPECT_EQ(r.notWritten, 1);
}

#ifndef _WIN32
// A compressed archive is read from its temporary copy, but the file the user
// has is the one that must not be written over.
TEST(Destination, TheCompressedArchiveBeingReadIsNeverWritten)
{
    if (!HaveProgram("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    TempDir tmp;
    WriteFile(tmp / "a.tar",
              ArchiveBuilder().File("first.txt", "1").File("a.tar.gz", Bytes(3000, 'x')).File("last.txt", "3").End().Data());
    ASSERT_EQ(test::Run("gzip " + ShellQuote(tmp / "a.tar")), 0);
    const Bytes packed = ReadFile(tmp / "a.tar.gz");
    AnsweringView view;
    const RunResult r = ExtractInto(tmp / "a.tar.gz", tmp.Path(), view);
    EXPECT_EQ(r.result, eoFinished);
    EXPECT_TRUE(ReadFile(tmp / "a.tar.gz") == packed);
    EXPECT_EQ(ReadFile(tmp / "last.txt"), "3");
    EXPECT_EQ(view.reports, std::vector<std::string>{"Not written: \"" + tmp.Path() + PathDelim +
                                                     "a.tar.gz\" is the archive being read."});
    EXPECT_EQ(r.notWritten, 1);
}
#endif

// Entries that name folders make folders, whatever their kind or ending; an
// entry that cannot be written is skipped on request and the run goes on.
TEST(Destination, FoldersAndSkip)
{
    const struct {
        const char* label;
        std::function<void(ArchiveBuilder&)> entries;
        std::map<std::string, std::string> tree;
        size_t prompts;
    } cases[] = {
        {"folder entry without a slash",
         [](ArchiveBuilder& b) { b.Header(EntryHeader("d", '5')).File("d/x", "x"); }, {{"d", "d"}, {"d/x", "f:x"}}, 0},
        {"regular entry named \".\"", [](ArchiveBuilder& b) { b.File(".", "data"); }, {}, 0},
        {"regular entry whose last part is \".\"", [](ArchiveBuilder& b) { b.File("e/.", "data"); }, {{"e", "d"}}, 0},
        {"name too long for the file system",
         [](ArchiveBuilder& b) {
             HeaderFields h = EntryHeader(std::string(300, 'n'), '0');
             h.size = 4;
             b.Raw(Header("././@LongLink", 301, 'L')).Raw(Padded(std::string(300, 'n') + Bytes(1, '\0')));
             b.Header(h, "long");
         },
         {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        ArchiveBuilder b;
        c.entries(b);
        b.File("after.txt", "after").End().WriteTo(tmp / "a.tar");
        AnsweringView view;
        view.answers = {eaSkip};
        const RunResult r = ExtractInto(tmp / "a.tar", tmp / "out", view);
        EXPECT_EQ(r.result, eoFinished);
        EXPECT_EQ(view.prompts.size(), c.prompts) << (view.prompts.empty() ? "" : view.prompts[0]);
        EXPECT_EQ(r.notWritten, static_cast<int64_t>(c.prompts));
        auto expected = c.tree;
        expected["after.txt"] = "f:after";
        EXPECT_EQ(Tree(tmp / "out"), expected);
    }
}

// A hard link gets the content of the file written earlier in the run (as a
// link where the system has them); one to a file not written is not made,
// and a report says why.
TEST(Destination, HardLinks)
{
    TempDir tmp;
    ArchiveBuilder()
        .File("dir/f", "hello")
        .Header(EntryHeader("h", '1', "dir/f"))
        .Header(EntryHeader("g", '1', "missing"))
        .Header(EntryHeader("self", '1', "self"))
        .File("later", "written after the first link")
        .Header(EntryHeader("k", '1', "later"))
        .End()
        .WriteTo(tmp / "a.tar");
    AnsweringView view;
    const RunResult r = ExtractInto(tmp / "a.tar", tmp / "out", view);
    EXPECT_EQ(r.result, eoFinished);
    EXPECT_TRUE(view.prompts.empty()) << view.prompts[0];
    EXPECT_EQ(r.notWritten, 2);
    const std::string notEarlier = "which is not a file written before it in this run.";
    EXPECT_EQ(view.reports, (std::vector<std::string>{
                                "Not written: \"" + (tmp / "out") + PathDelim + "g\". It is a hard link to \"missing\", " + notEarlier,
                                "Not written: \"" + (tmp / "out") + PathDelim + "self\". It is a hard link to \"self\", " + notEarlier}));
    EXPECT_EQ(ReadFile(tmp / "out/h"), "hello");
    EXPECT_FALSE(fs::exists(tmp / "out/g"));
    EXPECT_FALSE(fs::exists(tmp / "out/self"));
    EXPECT_EQ(ReadFile(tmp / "out/k"), "written after the first link");
#ifndef _WIN32
    EXPECT_EQ(fs::hard_link_count(tmp / "out/h"), 2u);
    EXPECT_EQ(fs::hard_link_count(tmp / "out/k"), 2u);
#endif
}

#ifndef _WIN32
// Symbolic links are made when the run ends, and the archive's order decides
// which of two entries of the same name remains.
TEST(Destination, SymbolicLinks)
{
    const struct {
        const char* label;
        std::function<void(ArchiveBuilder&)> entries;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"a link", [](ArchiveBuilder& b) { b.File("t", "target").Header(EntryHeader("l", '2', "t")); },
         {{"t", "f:target"}, {"l", "l:t"}}},
        {"a link, then a file of the same name",
         [](ArchiveBuilder& b) { b.Header(EntryHeader("x", '2', "t")).File("x", "file"); }, {{"x", "f:file"}}},
        {"a file, then a link of the same name",
         [](ArchiveBuilder& b) { b.File("x", "file").Header(EntryHeader("x", '2', "t")); }, {{"x", "l:t"}}},
        {"a link, then a folder of the same name",
         [](ArchiveBuilder& b) { b.Header(EntryHeader("x", '2', "/")).Header(EntryHeader("x/", '5')); }, {{"x", "d"}}},
        {"a link to a folder, then a file below its name",
         [](ArchiveBuilder& b) { b.Header(EntryHeader("x", '2', "/tmp")).File("x/f", "f"); }, {{"x", "d"}, {"x/f", "f:f"}}},
        {"two links of the same name",
         [](ArchiveBuilder& b) { b.Header(EntryHeader("x", '2', "one")).Header(EntryHeader("x", '2', "two")); }, {{"x", "l:two"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        ArchiveBuilder b;
        c.entries(b);
        b.End().WriteTo(tmp / "a.tar");
        AnsweringView view;
        const RunResult r = ExtractInto(tmp / "a.tar", tmp / "out", view);
        EXPECT_EQ(r.result, eoFinished);
        EXPECT_TRUE(view.prompts.empty()) << view.prompts[0];
        EXPECT_EQ(Tree(tmp / "out"), c.tree);
    }
}

// Dates and permissions on request: the stored time and the permission bits
// less the file-creation mask, never set-user-id; folders get theirs at the
// end of the run. Off, the files are as the system makes them.
TEST(Destination, KeepDatesAndPermissions)
{
    TempDir tmp;
    const auto header = [](const std::string& name, char type, const char* mode, int64_t mtime, int64_t size = 0) {
        HeaderFields h = EntryHeader(name, type);
        h.mode = mode;
        h.mtime = mtime;
        h.size = size;
        return h;
    };
    ArchiveBuilder()
        .Header(header("ro/", '5', "0000555", 1000000000))
        .Header(header("ro/run", '0', "0004777", 1200000000, 10), "#!/bin/sh\n")
        .Header(header("secret", '0', "0000600", 1300000000, 1), "s")
        .End()
        .WriteTo(tmp / "a.tar");
    const mode_t old = ::umask(022);
    AnsweringView view;
    const RunResult kept = ExtractInto(tmp / "a.tar", tmp / "kept", view, true);
    const RunResult plain = ExtractInto(tmp / "a.tar", tmp / "plain", view, false);
    ::umask(old);
    EXPECT_EQ(kept.result, eoFinished);
    EXPECT_EQ(plain.result, eoFinished);
    EXPECT_EQ(kept.attributeFailures, 0);
    EXPECT_TRUE(view.reports.empty()) << view.reports[0];

    const auto statOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    };
    const struct {
        const char* path;
        unsigned mode;
        time_t mtime;
    } expected[] = {{"ro", 0555, 1000000000}, {"ro/run", 0755, 1200000000}, {"secret", 0600, 1300000000}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        const struct stat k = statOf(tmp / "kept" + "/" + e.path);
        EXPECT_EQ(k.st_mode & 07777, e.mode);
        EXPECT_EQ(k.st_mtime, e.mtime);
        const struct stat p = statOf(tmp / "plain" + "/" + e.path);
        EXPECT_NE(p.st_mtime, e.mtime);
        EXPECT_EQ(p.st_mode & 07777, S_ISDIR(p.st_mode) ? 0755u : 0644u);
    }
}
#endif
