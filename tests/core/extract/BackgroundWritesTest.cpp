// Small files finished on a second thread: the same archives extracted with
// the background writes on and off leave the same folder, and the view sees
// the same questions and reports, in the same order, with the same entry on
// show at each question.
#include "extract/ExtractRun.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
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

// Keeps, in order, every question (with the entry and position on show) and
// every report; answers the error prompt from a function of how many came
// before (Cancel when unset).
class LoggingView : public TExtractView {
public:
    std::function<TErrorAnswer(size_t)> answer;
    std::vector<std::string> log;

    void RunStarting() override { log.push_back("start"); }
    void ShowState(const TExtractDisplay& d, unsigned changed) override
    {
        if (changed & dpFileName)
            shown_.FileName = d.FileName;
        if (changed & dpPosition)
            shown_.Position = d.Position;
        if (changed & dpFileSize)
            shown_.FileSize = d.FileSize;
    }
    void ServiceUI() override {}
    bool ConfirmOverwrite(const TOverwriteQuery&) override { return true; }
    TErrorAnswer AskRetry(const TRetryQuery& query) override
    {
        log.push_back("ask \"" + query.Error + "\" showing " + shown_.FileName + ", " + shown_.FileSize + ", " +
                      shown_.Position);
        return answer ? answer(prompts_++) : eaCancel;
    }
    void Report(const std::string& text) override { log.push_back("report " + text); }
    void RunEnded() override { log.push_back("end"); }

private:
    TExtractDisplay shown_;
    size_t prompts_ = 0;
};

struct RunLog {
    TExtractOutcome outcome = eoNone;
    int64_t notWritten = 0, attributeFailures = 0;
    std::vector<std::string> log;
    std::map<std::string, std::string> tree;
};

// How the view is refreshed: at every change (the writes wait for each
// other almost at once), or hardly ever (up to a full queue of files is
// handed over before anything waits for them).
enum TRefresh { rfEveryChange, rfRarely };

std::chrono::nanoseconds IntervalOf(TRefresh refresh)
{
    return refresh == rfEveryChange ? std::chrono::nanoseconds(0) : std::chrono::hours(1);
}

// Answers Yes to the reader's question about a corrupt header; logs it into
// the view's log.
class LoggingPrompts : public TTarPrompts {
public:
    explicit LoggingPrompts(std::vector<std::string>& log) : log_(log) {}
    bool Ask(const TCorruptHeaderQuery& q) override
    {
        log_.push_back("corrupt header after " + q.Name);
        return true;
    }
    void Tell(const TSizeAdjustedNotice&) override { log_.push_back("size adjusted"); }

private:
    std::vector<std::string>& log_;
};

TExtractOutcome RunInto(const std::string& archivePath, const std::string& dest, LoggingView& view, bool background,
                        TRefresh refresh, bool keep, int64_t& notWritten, int64_t& attributeFailures)
{
    TTarArchive archive(archivePath, fmOpenRead | fmShareDenyWrite);
    LoggingPrompts prompts(view.log);
    archive.SetPrompts(&prompts);
    TExtractRun run(view, TFormatSettings{});
    run.SetBackgroundWrites(background);
    run.SetRefreshInterval(IntervalOf(refresh));
    run.SetKeepAttributes(keep);
    run.SetArchive(&archive);
    archive.Rewind();
    run.ExtractAll(dest + PathDelim);
    notWritten = run.NotWritten();
    attributeFailures = run.AttributeFailures();
    return run.Outcome();
}

// The log with the destination folder's path taken out, so that runs into
// two folders compare.
std::vector<std::string> WithoutFolder(std::vector<std::string> log, const std::string& folder)
{
    for (std::string& line : log)
        for (size_t at; (at = line.find(folder)) != std::string::npos;)
            line.replace(at, folder.size(), "<out>");
    return log;
}

Bytes Data(size_t size, char seed)
{
    Bytes data;
    for (size_t i = 0; i < size; ++i)
        data.push_back(static_cast<char>(seed + i % 17));
    return data;
}

HeaderFields LinkHeader(const std::string& name, char type, const std::string& target)
{
    HeaderFields h;
    h.name = name;
    h.type = type;
    h.linkName = target;
    return h;
}

// Many small files in a few folders.
void SmallFiles(ArchiveBuilder& b, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i)
        b.File(prefix + "d" + std::to_string(i % 3) + "/f" + std::to_string(i), Data(1 + i * 7 % 900, 'a' + i % 20));
}

// A folder entry, then a file entry of the same name among small files.
void FolderWhereAFileGoes(ArchiveBuilder& b)
{
    SmallFiles(b, "", 12);
    b.File("d1/f7/", {}, '5');
    SmallFiles(b, "p/", 12);
    b.File("d1/f7", Data(3, 's'));
    SmallFiles(b, "q/", 12);
}

struct Case {
    const char* label;
    std::function<void(ArchiveBuilder&)> entries;
    // What stands in the destination folder before the run.
    std::function<void(const std::string&)> before;
    std::function<TErrorAnswer(size_t)> answer;
    bool keep = false;
};

class BackgroundWrites : public testing::TestWithParam<TRefresh> {};

TEST_P(BackgroundWrites, SameFolderSameQuestionsAsWaitingForEachFile)
{
    const Case cases[] = {
        {"small files, and large ones among them",
         [](ArchiveBuilder& b) {
             SmallFiles(b, "", 60);
             b.File("d1/large", Data(200000, 'L'));
             SmallFiles(b, "x/", 40);
             b.File("x/exactly one chunk", Data(61440, 'c')).File("x/one byte more", Data(61441, 'm'));
             SmallFiles(b, "y/", 10);
         },
         nullptr, nullptr},
        {"a name twice, the second replacing the first",
         [](ArchiveBuilder& b) {
             b.File("a", Data(10, 'a'));
             SmallFiles(b, "", 20);
             b.File("a", Data(20, 'b'));
         },
         nullptr, nullptr},
        {"files already in the folder are replaced",
         [](ArchiveBuilder& b) { SmallFiles(b, "", 30); },
         [](const std::string& out) {
             fs::create_directories(out + "/d1");
             WriteFile(out + "/d1/f4", "old");
             WriteFile(out + "/d1/f25", "old");
         },
         nullptr},
        {"hard links to files just handed over",
         [](ArchiveBuilder& b) {
             SmallFiles(b, "", 10);
             b.Header(LinkHeader("h9", '1', "d0/f9")).Header(LinkHeader("h3", '1', "d0/f3"));
             SmallFiles(b, "z/", 10);
             b.Header(LinkHeader("hz", '1', "z/d2/f5"));
         },
         nullptr, nullptr},
#ifndef _WIN32
        {"a symbolic link, then a file of its name",
         [](ArchiveBuilder& b) {
             b.Header(LinkHeader("l", '2', "d0/f0"));
             SmallFiles(b, "", 10);
             b.File("l", Data(5, 'l')).Header(LinkHeader("m", '2', "d0/f1"));
         },
         nullptr, nullptr},
        {"dates and permissions kept",
         [](ArchiveBuilder& b) {
             SmallFiles(b, "", 20);
             HeaderFields h;
             h.name = "d0/exec";
             h.mode = "0000755";
             h.mtime = 1000000000;
             b.Header(h);
         },
         nullptr, nullptr, true},
#endif
        {"a folder where a file goes: Skip",
         FolderWhereAFileGoes,
         nullptr, [](size_t) { return eaSkip; }},
        {"a folder where a file goes: Cancel",
         FolderWhereAFileGoes,
         nullptr, nullptr},
        {"a file where a folder goes: Retry after making room",
         [](ArchiveBuilder& b) {
             SmallFiles(b, "", 12);
             b.File("blocker", Data(3, 'b'));
             SmallFiles(b, "blocker/", 12);
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        ArchiveBuilder b;
        c.entries(b);
        b.End().WriteTo(tmp / "a.tar");
        RunLog runs[2];
        for (const bool background : {false, true}) {
            const std::string out = tmp / (background ? "background" : "waiting");
            fs::create_directories(out);
            if (c.before)
                c.before(out);
            LoggingView view;
            view.answer = c.answer;
            if (std::string(c.label).find("Retry") != std::string::npos) {
                view.answer = [&](size_t) {
                    fs::remove(out + "/blocker");
                    return eaRetry;
                };
            }
            RunLog& r = runs[background];
            r.outcome = RunInto(tmp / "a.tar", out, view, background, GetParam(), c.keep, r.notWritten,
                                r.attributeFailures);
            r.log = WithoutFolder(view.log, out);
            r.tree = Tree(out);
        }
        EXPECT_EQ(runs[1].outcome, runs[0].outcome);
        EXPECT_EQ(runs[1].notWritten, runs[0].notWritten);
        EXPECT_EQ(runs[1].attributeFailures, runs[0].attributeFailures);
        EXPECT_EQ(runs[1].log, runs[0].log);
        EXPECT_EQ(runs[1].tree, runs[0].tree);
#ifndef _WIN32
        if (c.keep) {
            for (const char* which : {"waiting", "background"}) {
                const fs::path exec = fs::path(tmp / which) / "d0/exec";
                EXPECT_NE(fs::status(exec).permissions() & fs::perms::owner_exec, fs::perms::none) << which;
                EXPECT_EQ(fs::last_write_time(exec), fs::last_write_time(fs::path(tmp / "waiting") / "d0/exec"));
            }
        }
#endif
    }
}

#ifndef _WIN32
// A write that fails on the second thread (a file-size limit makes the disk
// "full" for one file) is asked about with its own entry on show and before
// anything after it; Retry writes it whole, Skip leaves it out, Cancel ends
// the run as if nothing after it had been read.
TEST_P(BackgroundWrites, FailedWriteIsAskedAboutInItsPlace)
{
    constexpr rlim_t kLimit = 1000;
    const struct {
        const char* label;
        TErrorAnswer answer;
    } cases[] = {{"Retry", eaRetry}, {"Skip", eaSkip}, {"Cancel", eaCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        ArchiveBuilder b;
        SmallFiles(b, "", 30);  // none over 900 bytes
        b.File("d1/too big", Data(kLimit + 500, 'B'));
        for (int i = 0; i < 5; ++i)
            b.File("d1/g" + std::to_string(i), Data(10, 'g'));
        // Folders made for files handed over after the failed one go when
        // Cancel removes those files.
        for (int i = 0; i < 3; ++i)
            b.File("new" + std::to_string(i) + "/sub/g", Data(10, 'n'));
        // The reader's question comes after the one about the failed write.
        HeaderFields corrupt;
        corrupt.name = "corrupt";
        corrupt.sizeField = Bytes("-1\0", 3);
        b.Header(corrupt);
        SmallFiles(b, "after/", 30);
        b.End().WriteTo(tmp / "a.tar");
        std::vector<std::string> logs[2];
        for (const bool background : {false, true}) {
            const std::string out = tmp / (background ? "background" : "waiting");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                const rlim_t hard = limit.rlim_max;
                limit.rlim_cur = kLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
                LoggingView view;
                view.answer = [&](size_t) {
                    limit.rlim_cur = hard;  // room was made
                    setrlimit(RLIMIT_FSIZE, &limit);
                    return c.answer;
                };
                int code = 10;
                try {
                    int64_t notWritten = 0, attributeFailures = 0;
                    const TExtractOutcome outcome =
                        RunInto(tmp / "a.tar", out, view, background, GetParam(), false, notWritten, attributeFailures);
                    limit.rlim_cur = hard;
                    setrlimit(RLIMIT_FSIZE, &limit);
                    std::string report = std::to_string(outcome) + " " + std::to_string(notWritten) + "\n";
                    for (const std::string& line : WithoutFolder(view.log, out))
                        report += line + "\n";
                    WriteFile(tmp / (background ? "background.log" : "waiting.log"), report);
                    code = 0;
                } catch (...) {
                }
                _exit(code);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            logs[background] = {ReadFile(tmp / (background ? "background.log" : "waiting.log"))};
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_NE(logs[0][0].find("ask \"Stream write error: \"<out>/d1/too big\": File too large\" showing d1/too big"),
                  std::string::npos)
            << logs[0][0];
        EXPECT_EQ(logs[0][0].find("corrupt header") != std::string::npos, c.answer != eaCancel) << logs[0][0];
        const auto waiting = Tree(tmp / "waiting"), background = Tree(tmp / "background");
        EXPECT_EQ(background, waiting);
        // Cancel leaves the file as far as it was written, as any failed write does.
        EXPECT_EQ(waiting.count("d1/too big"), c.answer == eaSkip ? 0u : 1u);
        EXPECT_EQ(waiting.count("after/d0/f0"), c.answer == eaCancel ? 0u : 1u);
        EXPECT_EQ(waiting.count("d2/f29"), 1u);
        EXPECT_EQ(waiting.count("new2/sub"), c.answer == eaCancel ? 0u : 1u);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(ExtractRun, BackgroundWrites, testing::Values(rfEveryChange, rfRarely),
                         [](const testing::TestParamInfo<TRefresh>& info) {
                             return info.param == rfEveryChange ? "RefreshedAtEveryChange" : "RefreshedRarely";
                         });

}  // namespace
