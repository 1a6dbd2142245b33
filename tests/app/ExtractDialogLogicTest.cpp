// The extraction dialog's decisions through a scripted view: the answers to
// the run's questions, "Skip all" for the rest of a run, the entries left out,
// the overwrite warning declined, and Cancel. Every front end's dialog shows
// the same through its widgets.
#include "ExtractDialogLogic.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

namespace fs = std::filesystem;
using app::TRetryChoice;

// Records what the dialog would show and answers its boxes from a script.
class ScriptedDialog : public app::TExtractDialogView {
public:
    std::vector<std::string> events;      // "shown" and "hidden", in order
    std::vector<std::string> overwrites;  // the texts of the overwrite warnings
    std::vector<std::string> errors;      // the texts of the error questions
    std::vector<std::string> warnings;    // the texts of the OK boxes
    bool acceptOverwrite = true;
    std::deque<TRetryChoice> retryAnswers;  // Cancel when empty
    // Called while the dialog is serviced during a run.
    std::function<void()> whileRunning;

    void ShowStarting() override { events.push_back("shown"); }
    void HideDialog() override { events.push_back("hidden"); }
    void ShowProgress(const TExtractDisplay&, unsigned) override {}
    void KeepResponsive() override
    {
        if (whileRunning)
            whileRunning();
    }
    bool AskOkCancel(const std::string& Text) override
    {
        overwrites.push_back(Text);
        return acceptOverwrite;
    }
    TRetryChoice AskRetrySkipAll(const std::string& Text) override
    {
        errors.push_back(Text);
        if (retryAnswers.empty())
            return TRetryChoice::Cancel;
        const TRetryChoice answer = retryAnswers.front();
        retryAnswers.pop_front();
        return answer;
    }
    void WarnOk(const std::string& Text) override { warnings.push_back(Text); }
};

class ExtractDialogLogic : public ::testing::Test {
protected:
    ScriptedDialog dialog;
    app::TExtractDialogLogic logic{dialog};
    TempDir tmp;
    std::string dest = tmp / "out";

    // Runs the dialog's extraction of entries a to e into dest, where a, b
    // and c are folders already, so none of their files can be made.
    void RunOverBlockedNames()
    {
        ArchiveBuilder builder;
        for (const char* name : {"a", "b", "c", "d", "e"})
            builder.File(name, std::string("data of ") + name);
        builder.End().WriteTo(tmp / "five.tar");
        for (const char* name : {"a", "b", "c"})
            fs::create_directories(fs::u8path(dest) / name);
        TTarArchive archive(tmp / "five.tar", fmOpenRead | fmShareDenyWrite);
        archive.SetProgressHandler([this](TTarArchive& sender) { logic.Run().ArchiveProgress(sender); });
        logic.Run().SetArchive(&archive);
        logic.Run().ExtractAll(dest + PathDelim);
        logic.Run().SetArchive(nullptr);
    }
    std::vector<std::string> SkippedLines(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> lines;
        for (const char* name : names)
            lines.push_back(std::string("Skipped: \"") + name + "\": Cannot create file \"" + dest + PathDelim + name +
                            "\"");
        return lines;
    }
};

// Each answer to the error question, over three entries that cannot be
// written: how often it is asked, what is listed at the end and whether the
// entry after them is written.
TEST_F(ExtractDialogLogic, AnswersToTheErrorQuestion)
{
    const struct {
        const char* label;
        std::deque<TRetryChoice> answers;
        size_t questions;
        size_t listed;
        TExtractOutcome outcome;
        bool lastWritten;
    } cases[] = {
        {"Skip each", {TRetryChoice::Skip, TRetryChoice::Skip, TRetryChoice::Skip}, 3, 3, eoFinished, true},
        {"Skip all at once", {TRetryChoice::SkipAll}, 1, 3, eoFinished, true},
        {"Skip, then Skip all", {TRetryChoice::Skip, TRetryChoice::SkipAll}, 2, 3, eoFinished, true},
        {"Cancel", {TRetryChoice::Cancel}, 1, 0, eoNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(fs::u8path(dest));
        dialog = ScriptedDialog();
        dialog.retryAnswers = c.answers;
        RunOverBlockedNames();

        EXPECT_EQ(dialog.overwrites.size(), 1u);  // the folder held something
        EXPECT_EQ(dialog.errors.size(), c.questions);
        for (const std::string& text : dialog.errors)
            EXPECT_EQ(text.rfind("An error occured: Cannot create file", 0), 0u) << text;
        EXPECT_EQ(logic.NotExtracted().size(), c.listed);
        EXPECT_EQ(logic.Run().Outcome(), c.outcome);
        EXPECT_EQ(fs::is_regular_file(fs::u8path(dest) / "d"), c.lastWritten);
        EXPECT_EQ(dialog.events.back(), "hidden");
    }
}

// The entries skipped are listed with the error, and "Skip all" holds for
// one run only: the next run asks again and lists afresh.
TEST_F(ExtractDialogLogic, SkipAllLastsOneRun)
{
    dialog.retryAnswers = {TRetryChoice::SkipAll};
    RunOverBlockedNames();
    ASSERT_EQ(logic.NotExtracted().size(), 3u);
    const std::vector<std::string> expected = SkippedLines({"a", "b", "c"});
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(logic.NotExtracted()[i].rfind(expected[i], 0), 0u) << logic.NotExtracted()[i];
    EXPECT_EQ(ReadFile(dest + "/d"), "data of d");

    dialog.errors.clear();
    dialog.retryAnswers = {TRetryChoice::Skip, TRetryChoice::Cancel};
    RunOverBlockedNames();
    EXPECT_EQ(dialog.errors.size(), 2u);
    EXPECT_EQ(logic.NotExtracted().size(), 1u);
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"shown", "hidden", "shown", "hidden"}));
}

// The overwrite warning answered Cancel starts nothing and is remembered
// until the next run, which clears it when it is answered OK.
TEST_F(ExtractDialogLogic, OverwriteDeclinedUntilTheNextRun)
{
    dialog.acceptOverwrite = false;
    RunOverBlockedNames();
    EXPECT_TRUE(logic.OverwriteDeclined());
    EXPECT_TRUE(dialog.errors.empty());
    EXPECT_FALSE(fs::exists(fs::u8path(dest) / "d"));

    dialog.acceptOverwrite = true;
    dialog.retryAnswers = {TRetryChoice::SkipAll};
    RunOverBlockedNames();
    EXPECT_FALSE(logic.OverwriteDeclined());
    EXPECT_EQ(ReadFile(dest + "/d"), "data of d");
}

// Cancel during a run stops it after the entry being written and the dialog
// goes: the first time the dialog is serviced is while d is copied, so d is
// written and e is not.
TEST_F(ExtractDialogLogic, CancelStopsTheRunAndHidesTheDialog)
{
    logic.Run().SetRefreshInterval(std::chrono::nanoseconds(0));
    dialog.retryAnswers = {TRetryChoice::Skip, TRetryChoice::Skip, TRetryChoice::Skip};
    dialog.whileRunning = [this] { logic.Cancel(); };
    RunOverBlockedNames();
    EXPECT_EQ(logic.Run().Outcome(), eoStopped);
    EXPECT_EQ(dialog.errors.size(), 3u);
    EXPECT_EQ(ReadFile(dest + "/d"), "data of d");
    EXPECT_FALSE(fs::exists(fs::u8path(dest) / "e"));
    EXPECT_EQ(dialog.events.back(), "hidden");
}

}  // namespace
}  // namespace ozlo::test
