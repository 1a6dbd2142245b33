// The extraction run, driven through a scripted view. The tests about POSIX
// paths and limits skip on Windows, where ExtractRunWinTest has its own.
#include "extract/ExtractRun.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace ozlo;
using namespace ozlo::test;
namespace fs = std::filesystem;

namespace {

// Answers the run's questions from a script and keeps what it was shown.
class ScriptedView : public TExtractView {
public:
    bool overwriteAnswer = true;
    // Answer to each error prompt, given its error; Cancel when not set.
    std::function<TErrorAnswer(const std::string&)> onRetry;
    // Called at each service with its number (1, 2, ...).
    std::function<void(int)> onService;
    bool stop = false;

    TExtractDisplay shown;                 // what the labels and bars show now
    std::vector<TExtractDisplay> entries;  // the state after each entry's labels were set
    std::vector<std::string> overwriteFolders;  // one per overwrite warning
    std::vector<std::string> retryErrors;       // one per error prompt
    std::vector<std::string> notWritten;        // name, then why, for each entry not written
    std::vector<std::string> skipped;           // name, then the error, for each Skip
    int services = 0, starts = 0, ends = 0;

    void RunStarting() override
    {
        ++starts;
        shown.Overall = 0;
        shown.Position.clear();
        shown.FileName.clear();
        shown.FileSize.clear();
    }
    void ShowState(const TExtractDisplay& d, unsigned changed) override
    {
        if (changed & dpOverall)
            shown.Overall = d.Overall;
        if (changed & dpPosition)
            shown.Position = d.Position;
        if (changed & dpFileName)
            shown.FileName = d.FileName;
        if (changed & dpFileSize)
            shown.FileSize = d.FileSize;
        if (changed & dpFileProgress)
            shown.FileProgress = d.FileProgress;
        if (changed & dpPosition)
            entries.push_back(shown);
    }
    void ServiceUI() override
    {
        ++services;
        if (onService)
            onService(services);
    }
    bool ConfirmOverwrite(const TOverwriteQuery& query) override
    {
        overwriteFolders.push_back(query.Folder);
        return overwriteAnswer;
    }
    TErrorAnswer AskRetry(const TRetryQuery& query) override
    {
        retryErrors.push_back(query.Error);
        return onRetry ? onRetry(query.Error) : eaCancel;
    }
    void NotWritten(const std::string& name, const std::string& why) override
    {
        notWritten.insert(notWritten.end(), {name, why});
    }
    void Skipped(const std::string& name, const std::string& error) override
    {
        skipped.insert(skipped.end(), {name, error});
    }
    bool StopRequested() override { return stop; }
    void RunEnded() override { ++ends; }
};

// Extracts archivePath into dest through the view. A zero refresh shows every
// change at once and services the view whenever the entry's percentage moves.
TExtractOutcome Extract(const std::string& archivePath, const std::string& dest, ScriptedView& view,
                     std::chrono::nanoseconds refresh = std::chrono::nanoseconds(0),
                     const TFormatSettings& settings = TFormatSettings{})
{
    TTarArchive archive(archivePath, fmOpenRead | fmShareDenyWrite);
    TExtractRun run(view, settings);
    run.SetRefreshInterval(refresh);
    run.SetArchive(&archive);
    archive.Rewind();
    run.ExtractAll(dest + PathDelim);
    return run.Outcome();
}

struct Entry {
    Entry(std::string n, Bytes d = {}, char t = '0', std::string l = {})
        : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l))
    {
    }
    std::string name;
    Bytes data;
    char type;
    std::string link;
};

void Build(const std::vector<Entry>& entries, const std::string& path)
{
    ArchiveBuilder b;
    for (const Entry& e : entries) {
        if (e.type == 'L' || e.type == 'x') {
            HeaderFields meta;
            meta.name = e.type == 'L' ? "././@LongLink" : "PaxHeaders/0";
            meta.type = e.type;
            meta.size = static_cast<int64_t>(e.data.size());
            b.Header(meta, e.data);
            continue;
        }
        HeaderFields h{};
        h.name = e.name;
        h.type = e.type;
        h.linkName = e.link;
        h.size = static_cast<int64_t>(e.data.size());
        b.Header(h, e.data);
    }
    b.End().WriteTo(path);
}

}  // namespace

// Whatever the names, nothing is written outside the chosen folder: the whole
// temporary folder around it is compared before and after the run.
TEST(ExtractRun, HostileNamesStayInsideTheFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX paths: absolute names, and backslashes as ordinary characters";
#endif
    struct Case {
        std::string label;
        std::function<std::vector<Entry>(const std::string& tmp)> entries;
        // Files expected below the destination (relative to the temporary
        // folder) with their contents; their folders are implied.
        std::function<std::map<std::string, std::string>(const std::string& tmp)> inside;
        size_t prompts = 0;
    };
    const auto none = [](const std::string&) { return std::map<std::string, std::string>{{"dest/ok.txt", "f:ok"}}; };
    const auto up = [](std::string name) {
        return [name](const std::string&) { return std::vector<Entry>{{name, "evil"}, {"ok.txt", "ok"}}; };
    };
    const std::vector<Case> cases = {
        {"parent", up("../victim.txt"), none},
        {"parent deeper", up("a/../../victim.txt"), none},
        {"parent three up", up("a/b/../../../victim.txt"), none},
        {"dot then parent", up("./../victim.txt"), none},
        {"parent with doubled separator", up("..//victim.txt"), none},
        {"parent at the end", up("a/.."), none},
        {"parent folder entry", up("a/../"), none},
        {"parent alone", up(".."), none},
        {"drive then parent", up("c:/../victim.txt"), none},
        {"root alone", up("/"), none},
        {"separators only", up("///"), none},
        {"colons are ordinary", up("::"),
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/::", "f:evil"}, {"dest/ok.txt", "f:ok"}};
         }},
        {"separators and colons name a folder", up("/:/"),
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/:", "d"}, {"dest/ok.txt", "f:ok"}};
         }},
        {"absolute",
         [](const std::string& tmp) { return std::vector<Entry>{{tmp + "/victim.txt", "evil"}, {"ok.txt", "ok"}}; },
         [](const std::string& tmp) {
             return std::map<std::string, std::string>{{"dest/" + tmp.substr(1) + "/victim.txt", "f:evil"},
                                                       {"dest/ok.txt", "f:ok"}};
         }},
        {"absolute with two separators",
         [](const std::string& tmp) { return std::vector<Entry>{{"//" + tmp.substr(1) + "/abs.txt", "evil"}}; },
         [](const std::string& tmp) {
             return std::map<std::string, std::string>{{"dest/" + tmp.substr(1) + "/abs.txt", "f:evil"}};
         }},
        {"drive letter",
         [](const std::string& tmp) { return std::vector<Entry>{{"c:" + tmp + "/victim.txt", "evil"}}; },
         [](const std::string& tmp) {
             return std::map<std::string, std::string>{{"dest/c:" + tmp + "/victim.txt", "f:evil"}};
         }},
        {"drive letter without separator", up("c:../victim.txt"),
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/c:../victim.txt", "f:evil"}, {"dest/ok.txt", "f:ok"}};
         }},
        {"backslashes are part of the name", up("..\\victim.txt"),
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/..\\victim.txt", "f:evil"}, {"dest/ok.txt", "f:ok"}};
         }},
        {"three dots", up(".../victim.txt"),
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/.../victim.txt", "f:evil"}, {"dest/ok.txt", "f:ok"}};
         }},
        {"extended header path",
         [](const std::string&) {
             return std::vector<Entry>{{"", PaxRecord("path", "../victim.txt"), 'x'}, {"harmless.txt", "evil"},
                                       {"ok.txt", "ok"}};
         },
         none},
        {"long name",
         [](const std::string&) {
             return std::vector<Entry>{{"", "../" + std::string(150, 'v') + "/../../victim.txt" + Bytes(1, '\0'), 'L'},
                                       {"harmless.txt", "evil"},
                                       {"ok.txt", "ok"}};
         },
         none},
        // "../victim.txt" is taken as "victim.txt" inside the folder, which
        // the archive holds no earlier file of: the link is not made.
        {"hard link to ../victim.txt",
         [](const std::string&) {
             return std::vector<Entry>{{"hl", "", '1', "../victim.txt"}, {"ok.txt", "ok"}};
         },
         [](const std::string&) {
             return std::map<std::string, std::string>{{"dest/ok.txt", "f:ok"}};
         }},
        // The link waits for the end of the run; the later entry makes lnk a
        // folder, and the archive's order decides: the folder stays.
        {"symbolic link is no way out",
         [](const std::string& tmp) {
             return std::vector<Entry>{{"lnk", "", '2', tmp}, {"lnk/victim.txt", "evil"}};
         },
         [](const std::string&) { return std::map<std::string, std::string>{{"dest/lnk/victim.txt", "f:evil"}}; }},
        {"symbolic link, then a name through it",
         [](const std::string& tmp) {
             return std::vector<Entry>{{"lnk", "", '2', tmp}, {"x", "1"}, {"lnk/../victim.txt", "evil"}};
         },
         [](const std::string& tmp) {
             return std::map<std::string, std::string>{{"dest/lnk", "l:" + tmp}, {"dest/x", "f:1"}};
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        WriteFile(tmp / "victim.txt", "original");
        TempDir work;  // the archive lives elsewhere
        Build(c.entries(tmp.Path()), work / "a.tar");
        const auto before = Tree(tmp.Path());

        ScriptedView view;
        EXPECT_EQ(Extract(work / "a.tar", tmp / "dest", view), c.prompts == 0 ? eoFinished : eoNone);
        EXPECT_EQ(view.retryErrors.size(), c.prompts);

        auto expected = before;
        for (const auto& [path, kind] : c.inside(tmp.Path())) {
            expected[path] = kind;
            for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                expected[std::string(path, 0, slash)].assign(1, 'd');
        }
        EXPECT_EQ(Tree(tmp.Path()), expected);
    }
}

// Each entry kept out for a ".." part is named to the view with the reason and
// counted; the root folder "/" is no entry to write and is passed over quietly.
TEST(ExtractRun, ParentPartsAreNamedAndCounted)
{
    TempDir tmp;
    Build({{"ok.txt", "1"}, {"../evil.txt", "2"}, {"/", "", '5'}, {"x/../../evil2.txt", "3"}, {"last.txt", "4"}},
          tmp / "a.tar");
    ScriptedView view;
    TTarArchive archive(tmp / "a.tar", fmOpenRead | fmShareDenyWrite);
    TExtractRun run(view, TFormatSettings{});
    run.SetArchive(&archive);
    archive.Rewind();
    run.ExtractAll(tmp / "dest" + PathDelim);
    EXPECT_EQ(run.Outcome(), eoFinished);
    EXPECT_EQ(run.NotWritten(), 2);
    const std::string why = "\" has a \"..\" part, which would lead outside the folder.";
    EXPECT_EQ(view.notWritten, (std::vector<std::string>{"../evil.txt", "Not written: \"../evil.txt" + why,
                                                          "x/../../evil2.txt", "Not written: \"x/../../evil2.txt" + why}));
    EXPECT_EQ(Tree(tmp / "dest"), (std::map<std::string, std::string>{{"last.txt", "f:4"}, {"ok.txt", "f:1"}}));
}

// A Skip in the error prompt tells the view which entry was left out and why.
TEST(ExtractRun, SkipNamesTheEntry)
{
    TempDir tmp;
    Build({{"a", "1"}, {"b", "2"}}, tmp / "a.tar");
    fs::create_directories(tmp / "dest/a");  // a folder where the file should go
    ScriptedView view;
    view.overwriteAnswer = true;
    view.onRetry = [](const std::string&) { return eaSkip; };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "dest", view), eoFinished);
    ASSERT_EQ(view.skipped.size(), 2u);
    EXPECT_EQ(view.skipped[0], "a");
    EXPECT_EQ(view.skipped[1], view.retryErrors.at(0));
}

TEST(ExtractRun, MakesTheFoldersEntriesNeed)
{
    TempDir tmp;
    // Files without folder entries, folder entries (made without a file and
    // without a question), an empty folder, and GNU tar's "./" entries.
    Build({{"a/b/c.txt", "deep"},
           {"d/", ""},
           {"d/e/f/", ""},
           {"./", "", '5'},
           {"./g/h.txt", "dotted"},
           {"top.txt", "top"}},
          tmp / "a.tar");
    ScriptedView view;
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "new/out", view), eoFinished);
    EXPECT_TRUE(view.retryErrors.empty());
    EXPECT_TRUE(view.overwriteFolders.empty());  // the folder did not exist
    const std::map<std::string, std::string> expected = {
        {"a", "d"}, {"a/b", "d"}, {"a/b/c.txt", "f:deep"}, {"d", "d"}, {"d/e", "d"}, {"d/e/f", "d"},
        {"g", "d"}, {"g/h.txt", "f:dotted"}, {"top.txt", "f:top"},
    };
    EXPECT_EQ(Tree(tmp / "new/out"), expected);
}

TEST(ExtractRun, OverwriteWarning)
{
    enum class Folder { None, Empty, HoldsAFile, HoldsAFolder };
    const struct {
        const char* label;
        Folder folder;
        bool answer;
        TExtractOutcome result;
        bool asked, written;
    } cases[] = {
        {"folder holds a file, OK", Folder::HoldsAFile, true, eoFinished, true, true},
        {"folder holds a file, Cancel", Folder::HoldsAFile, false, eoNone, true, false},
        {"folder holds a folder, Cancel", Folder::HoldsAFolder, false, eoNone, true, false},
        {"empty folder", Folder::Empty, false, eoFinished, false, true},
        {"no folder yet", Folder::None, false, eoFinished, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        Build({{"x.txt", "data"}}, tmp / "a.tar");
        if (c.folder != Folder::None)
            fs::create_directory(tmp / "out");
        if (c.folder == Folder::HoldsAFile)
            WriteFile(tmp / "out/old.txt", "old");
        if (c.folder == Folder::HoldsAFolder)
            fs::create_directory(tmp / "out/sub");
        ScriptedView view;
        view.overwriteAnswer = c.answer;
        EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), c.result);
        EXPECT_EQ(view.overwriteFolders, c.asked ? std::vector<std::string>{tmp / "out"} : std::vector<std::string>{});
        EXPECT_EQ(fs::exists(tmp / "out/x.txt"), c.written);
        EXPECT_EQ(view.ends, 1);
        if (!c.written) {
            EXPECT_TRUE(view.entries.empty());  // not a single entry was read
        }
    }
}

// The name label keeps the last entry with data; the size label and the
// position follow every entry, written or not.
TEST(ExtractRun, LabelsForEachEntry)
{
    TempDir tmp;
    Build({{"first.txt", "abc"}, {"../up.txt", "1234"}, {"second.txt", ""}}, tmp / "a.tar");
    ScriptedView view;
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoFinished);
    ASSERT_EQ(view.entries.size(), 3u);
    EXPECT_EQ(view.entries[0].FileName, "first.txt");
    EXPECT_EQ(view.entries[0].Position, "Extracting at position 0.50 kB of 3.50 kB");
    EXPECT_EQ(view.entries[1].FileName, "../up.txt");  // shown as stored, though not written
    EXPECT_EQ(view.entries[1].FileSize, "0.00 kB");
    EXPECT_EQ(view.entries[2].FileName, "../up.txt");  // size 0: the label stays
    EXPECT_EQ(view.entries[2].FileSize, "0.00 kB");
    EXPECT_EQ(view.entries[2].Position, "Extracting at position 2.50 kB of 3.50 kB");
    EXPECT_EQ(ReadFile(tmp / "out/second.txt"), "");
    EXPECT_TRUE(fs::exists(tmp / "out/second.txt"));
    EXPECT_EQ(view.shown.FileName, "../up.txt");
    EXPECT_EQ(view.shown.FileProgress, 100);
}

// The position and size texts use the settings the run's owner gives.
TEST(ExtractRun, TextsFollowTheOwnersSettings)
{
    TempDir tmp;
    Build({{"first.txt", Bytes(1536, 'x')}}, tmp / "a.tar");
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    ScriptedView view;
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view, std::chrono::nanoseconds(0), comma), eoFinished);
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].FileSize, "1,50 kB");
    EXPECT_EQ(view.shown.Position, "Extracting at position 0,50 kB of 3,00 kB");
}

// The overall bar shows the entry's data start times 1000 over the archive's
// size, truncated, and 1000 at the end.
TEST(ExtractRun, OverallBar)
{
    const struct {
        const char* label;
        std::function<Bytes()> archive;
        std::vector<int> bars;
    } cases[] = {
        {"data at 512 of 20 blocks", [] { return ArchiveBuilder().File("a.txt", "x").End(18).Data(); }, {50, 1000}},
        {"data at 1024 of 3 blocks", [] { return ArchiveBuilder().File("e", "").File("b", "y").Data(); }, {333, 666, 1000}},
        {"no entries", [] { return ArchiveBuilder().End().Data(); }, {1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        WriteFile(tmp / "a.tar", c.archive());
        ScriptedView view;
        std::vector<int> bars;
        EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoFinished);
        for (const auto& e : view.entries)
            bars.push_back(e.Overall);
        bars.push_back(view.shown.Overall);
        EXPECT_EQ(bars, c.bars);
        if (c.bars.size() == 1) {
            EXPECT_FALSE(fs::exists(tmp / "out"));
        }
    }
}

// Within one large file the overall bar moves with the bytes copied, in
// step with the entry's bar, never backwards.
TEST(ExtractRun, OverallBarMovesWithinOneFile)
{
    TempDir tmp;
    const Bytes data(4 * 1024 * 1024, 'd');
    ArchiveBuilder().File("big.bin", data).End().WriteTo(tmp / "a.tar");
    ScriptedView view;
    std::vector<std::pair<int, int>> seen;  // (entry's bar, overall bar) at each service
    view.onService = [&](int) { seen.emplace_back(view.shown.FileProgress, view.shown.Overall); };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoFinished);
    ASSERT_FALSE(seen.empty());
    const auto half = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.first == 50; });
    ASSERT_NE(half, seen.end());
    EXPECT_NEAR(half->second, 500, 2);  // half the data is half the archive
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].second, seen[i - 1].second);
    EXPECT_EQ(view.shown.Overall, 1000);
}

// Cancel handled in the callback that starts a copy: nothing of that entry is
// written, its bar still ends at 100, and the entries after it are not touched.
TEST(ExtractRun, CancelInTheFirstCallback)
{
    TempDir tmp;
    Build({{"one.txt", "1"}, {"two.bin", Bytes(200000, 'z')}, {"three.txt", "3"}}, tmp / "a.tar");
    ScriptedView view;
    std::vector<int> seen;
    view.onService = [&](int) {
        seen.push_back(view.shown.FileProgress);
        // The first report of two.bin: the bar drops from one.txt's 100 to 0.
        if (view.shown.FileProgress == 0 && view.entries.size() == 2)
            view.stop = true;
    };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoStopped);
    EXPECT_EQ(seen, (std::vector<int>{100, 0, 100}));
    EXPECT_TRUE(fs::exists(tmp / "out/two.bin"));
    EXPECT_EQ(fs::file_size(tmp / "out/two.bin"), 0u);
    EXPECT_FALSE(fs::exists(tmp / "out/three.txt"));
    EXPECT_EQ(view.shown.FileProgress, 100);
    EXPECT_EQ(view.ends, 1);
}

// With the view serviced by the clock, entries without data (no copy, no
// callback) still give Cancel its chance, and the labels end as they would.
TEST(ExtractRun, ThrottledRunStopsBetweenEntriesWithoutData)
{
    TempDir tmp;
    Build({{"a/", "", '5'}, {"b/", "", '5'}, {"c/", "", '5'}}, tmp / "a.tar");
    ScriptedView view;
    view.onService = [&](int n) { view.stop = n == 2; };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view, std::chrono::nanoseconds(1)), eoStopped);
    EXPECT_TRUE(fs::is_directory(tmp / "out/b"));
    EXPECT_FALSE(fs::exists(tmp / "out/c"));
    EXPECT_EQ(view.shown.Position, "Extracting at position 1.00 kB of 2.50 kB");
}

TEST(ExtractRun, ThrottledRunEndsWithTheSameLabels)
{
    TempDir tmp;
    std::vector<Entry> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(std::string("f").append(std::to_string(i)), Bytes(static_cast<size_t>(i % 7) * 300, 'x'));
    entries.push_back({"last-empty", ""});
    Build(entries, tmp / "a.tar");

    ScriptedView literal, throttled;
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "one", literal), eoFinished);
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "two", throttled, TExtractRun::kDefaultRefresh), eoFinished);
    for (const ScriptedView* v : {&literal, &throttled}) {
        EXPECT_EQ(v->shown.Overall, 1000);
        EXPECT_EQ(v->shown.FileName, "f299");
        EXPECT_EQ(v->shown.FileSize, "0.00 kB");
        EXPECT_EQ(v->shown.FileProgress, 100);
    }
    EXPECT_EQ(throttled.shown.Position, literal.shown.Position);
    EXPECT_EQ(Tree(tmp / "one"), Tree(tmp / "two"));
}

// A write error in the middle of a large entry (a file-size limit makes the
// disk "full"), then Retry once room was made: the file is written again from
// its start, and the next entry is read from its own header.
TEST(ExtractRun, WriteErrorThenRetryWritesTheWholeFile)
{
    TempDir tmp;
    Bytes big;
    for (int i = 0; i < 300000; ++i)
        big.push_back(static_cast<char>('a' + i % 23));
    Build({{"big.bin", big}, {"after.txt", "after"}}, tmp / "a.tar");

#ifdef _WIN32
    GTEST_SKIP() << "needs fork and a file-size limit (POSIX)";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 100000;
        setrlimit(RLIMIT_FSIZE, &limit);
        ScriptedView view;
        view.onRetry = [&](const std::string&) {
            limit.rlim_cur = hard;  // room was made
            setrlimit(RLIMIT_FSIZE, &limit);
            return view.retryErrors.size() == 1 ? eaRetry : eaCancel;  // Retry once, then Cancel
        };
        int code = 10;
        try {
            const TExtractOutcome result = Extract(tmp / "a.tar", tmp / "out", view);
            limit.rlim_cur = hard;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string report = std::to_string(result) + "\n";
            for (const auto& p : view.retryErrors)
                report += p + "\n";
            WriteFile(tmp / "report", report);
            code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The message names the file and the system's reason.
    EXPECT_EQ(ReadFile(tmp / "report"),
              std::to_string(eoFinished) + "\nStream write error: \"" + (tmp / "out/big.bin") + "\": File too large\n");
    EXPECT_TRUE(ReadFile(tmp / "out/big.bin") == big);
    EXPECT_EQ(ReadFile(tmp / "out/after.txt"), "after");
#endif
}

// An error that does not go away brings the prompt back on every Retry;
// Cancel then ends the run with no result and the rest is not written.
TEST(ExtractRun, PersistentErrorBringsThePromptBack)
{
    TempDir tmp;
    Build({{"a", "data"}, {"b", "more"}}, tmp / "a.tar");
    fs::create_directories(tmp / "out/a");  // a folder where the file should go
    ScriptedView view;
    int answers = 0;
    view.onRetry = [&](const std::string&) { return ++answers < 3 ? eaRetry : eaCancel; };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoNone);
    ASSERT_EQ(view.retryErrors.size(), 3u);
    for (const std::string& p : view.retryErrors) {
        EXPECT_NE(p.find((tmp / "out") + PathDelim + "a"), std::string::npos) << p;
    }
    EXPECT_EQ(view.retryErrors[0], view.retryErrors[2]);
    EXPECT_EQ(view.shown.FileName, "a");  // the prompt comes with the entry on show
    EXPECT_FALSE(fs::exists(tmp / "out/b"));
    EXPECT_EQ(view.ends, 1);
}

// A folder entry whose folder cannot be made is reported like a file.
TEST(ExtractRun, FolderThatCannotBeMadeIsReported)
{
    TempDir tmp;
    Build({{"f", "file"}, {"f/sub/", "", '5'}, {"ok.txt", "ok"}}, tmp / "a.tar");
    ScriptedView view;
    view.onRetry = [&](const std::string&) {
        fs::remove(tmp / "out/f");  // out of the way; Retry makes the folder
        return view.retryErrors.size() == 1 ? eaRetry : eaCancel;
    };
    EXPECT_EQ(Extract(tmp / "a.tar", tmp / "out", view), eoFinished);
    ASSERT_EQ(view.retryErrors.size(), 1u);
#ifdef _WIN32
    const std::string reason = SystemErrorText(183);  // ERROR_ALREADY_EXISTS: a file is in the way
#else
    const std::string reason = "Not a directory";
#endif
    // The folder named is the one that cannot be made.
    EXPECT_EQ(view.retryErrors[0], "Cannot create the folder \"" + (tmp / "out") + PathDelim + "f\". " + reason);
    EXPECT_TRUE(fs::is_directory(tmp / "out/f/sub"));
    EXPECT_EQ(ReadFile(tmp / "out/ok.txt"), "ok");
}

namespace {

// An archive in memory whose reads fail from a given offset on.
class FailingStream : public TStream {
public:
    FailingStream(Bytes data, int64_t failFrom) : data_(std::move(data)), failFrom_(failFrom) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        if (pos_ + count > failFrom_)
            throw std::runtime_error("the device went away");
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_));
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        pos_ = origin == TSeekOrigin::soBeginning ? offset
               : origin == TSeekOrigin::soCurrent ? pos_ + offset
                                                  : static_cast<int64_t>(data_.size()) + offset;
        return pos_;
    }
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

private:
    Bytes data_;
    int64_t failFrom_;
    int64_t pos_ = 0;
};

}  // namespace

// An error outside the writing of one entry leaves the run; the view is not
// closed and what was written stays.
TEST(ExtractRun, OtherErrorsLeaveTheRun)
{
    TempDir tmp;
    TTarArchive archive(new FailingStream(ArchiveBuilder().File("one", "1").File("two", "2").End().Data(), 1024),
                        true);
    ScriptedView view;
    TExtractRun run(view, TFormatSettings{});
    run.SetRefreshInterval(std::chrono::nanoseconds(0));
    run.SetArchive(&archive);
    EXPECT_THROW(run.ExtractAll((tmp / "out") + PathDelim), std::runtime_error);
    EXPECT_EQ(ReadFile(tmp / "out/one"), "1");
    EXPECT_EQ(view.ends, 0);
    EXPECT_EQ(view.shown.FileName, "one");
}
