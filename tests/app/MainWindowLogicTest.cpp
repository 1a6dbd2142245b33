// The main window's decisions through a scripted view: listings and how they
// end, the 10,000-entry question, the open, drop and extract commands, and
// the keep-dates switch. Every front end shows the same through its widgets.
#include "AppTexts.h"
#include "MainWindowLogic.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

// A view that records what the window would show and answers the questions
// from a script.
class ScriptedView : public app::TMainView, public TExtractView {
public:
    // Each text shown is appended rather than replaced, so a test can check the whole history and
    // not just the last one.
    std::vector<std::string> statuses, captions, warnings, questions;
    std::vector<std::string> names;  // the list's rows
    // emptyRow stands for the list's single blank row: ClearEntries removes it, and EndEntries
    // puts it back only when no entry was added.
    bool emptyRow = true, shown = true, extractEnabled = false, running = false, hint = true, declined = false;
    int focusBack = 0;
    std::string writeProblem;                 // what WriteProblem says
    std::vector<std::string> notExtracted;    // the dialog's list after a run
    std::vector<std::vector<std::string>> lists;  // the lists shown under warnings
    // AskYesNo takes one scripted answer per question and answers No once the script is used up.
    std::deque<bool> yesNo;                  // answers to AskYesNo; No when empty
    // ChooseArchive records each start folder and takes the next name; with no name left it
    // reports a cancelled dialog.
    std::deque<std::string> archives;        // files the open dialog gives; cancelled when empty
    std::vector<std::string> openedIn;       // the open dialog's start folders
    std::deque<std::string> folders;         // folders the picker gives; cancelled when empty
    int overwriteQuestions = 0;
    // The run reports back to this same object through the TExtractView overrides below, with
    // default format settings.
    TExtractRun run{*this, TFormatSettings{}};

    void ShowStatus(const std::string& Text) override { statuses.push_back(Text); }
    // The status is the last text shown, or empty before any was shown.
    std::string Status() const override { return statuses.empty() ? std::string() : statuses.back(); }
    void ShowCaption(const std::string& Text) override { captions.push_back(Text); }
    void ClearEntries() override
    {
        names.clear();
        emptyRow = false;
    }
    void ShowEntries(bool Visible) override { shown = Visible; }
    void AddEntry(const TTarDirRec& Entry) override { names.push_back(Entry.Name); }
    // EndEntries makes the list visible again, however ShowEntries left it.
    void EndEntries() override
    {
        emptyRow = names.empty();
        shown = true;
    }
    void EnableExtract(bool Enabled) override { extractEnabled = Enabled; }
    void ShowEmptyHint(bool Visible) override { hint = Visible; }
    void TakeFocusBack() override { ++focusBack; }
    void ProcessMessages() override {}
    // running is set by RunStarting and cleared by RunEnded; tests also set it directly to stand
    // for a run in progress.
    bool ExtractionRunning() const override { return running; }
    bool AskYesNo(const std::string& Text) override
    {
        questions.push_back(Text);
        const bool yes = !yesNo.empty() && yesNo.front();
        if (!yesNo.empty())
            yesNo.pop_front();
        return yes;
    }
    void Warn(const std::string& Text) override { warnings.push_back(Text); }
    void ShowProperties(const std::vector<app::TPropertyLine>& Lines) override { properties.push_back(Lines); }
    std::vector<std::vector<app::TPropertyLine>> properties;  // every Properties box shown
    bool ChooseArchive(const std::string& InitialDir, std::string& FileName) override
    {
        openedIn.push_back(InitialDir);
        return Take(archives, FileName);
    }
    bool ChooseFolder(std::string& Folder) override { return Take(folders, Folder); }
    TTarPrompts& ReaderPrompts() override { return prompts; }
    TExtractRun& Extraction() override { return run; }
    bool OverwriteDeclined() const override { return declined; }
    std::vector<std::string> NotExtracted() const override { return notExtracted; }
    std::string WriteProblem(const std::string&) override { return writeProblem; }
    void WarnWithList(const std::string& Text, const std::vector<std::string>& Lines) override
    {
        warnings.push_back(Text);
        lists.push_back(Lines);
    }

    // ---- TExtractView ----
    void RunStarting() override
    {
        // Each run clears the declined flag, so OverwriteDeclined speaks of the latest run only.
        running = true;
        declined = false;
    }
    void ShowState(const TExtractDisplay&, unsigned) override {}
    void ServiceUI() override {}
    bool ConfirmOverwrite(const TOverwriteQuery&) override
    {
        // Each overwrite question is counted, and a No is recorded so that OverwriteDeclined
        // reports it.
        ++overwriteQuestions;
        declined = !acceptOverwrite;
        return acceptOverwrite;
    }
    bool acceptOverwrite = true;
    // Every write error is answered Skip, so a run never stops on one.
    TErrorAnswer AskRetry(const TRetryQuery&) override { return eaSkip; }
    void RunEnded() override { running = false; }

private:
    // Takes the next scripted answer into out; it returns false and leaves out unchanged once the
    // script is used up.
    static bool Take(std::deque<std::string>& answers, std::string& out)
    {
        if (answers.empty())
            return false;
        out = answers.front();
        answers.pop_front();
        return true;
    }
    TSilentPrompts prompts;  // the reader's questions answered No
};

// Each test gets a fresh view, logic bound to that view, and its own temporary folder.
class MainWindowLogic : public ::testing::Test {
protected:
    ScriptedView view;
    app::TMainWindowLogic logic{view};
    TempDir tmp;

    // An archive of count empty files named f00000, f00001, ...
    std::string Numbered(int count)
    {
        ArchiveBuilder b;
        // "f%05d" writes 6 characters plus the terminator, so 16 bytes are enough for any count up
        // to 99,999. The zero padding makes the names sort in the order of their numbers.
        char entry[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(entry, sizeof entry, "f%05d", i);
            b.File(entry, "");
        }
        // Every call writes the same path, so a second numbered archive replaces the first.
        const std::string path = tmp / "numbered.tar";
        b.End().WriteTo(path);
        return path;
    }
    // Each entry holds "data of " plus its name, so an extracted file can be checked against its
    // own name.
    std::string Small(const std::string& name, const std::vector<std::string>& entries)
    {
        ArchiveBuilder b;
        for (const std::string& e : entries)
            b.File(e, "data of " + e);
        const std::string path = tmp / name;
        b.End().WriteTo(path);
        return path;
    }
};

// Start with one path lists it: the status goes from "Loading <path>" to "Ready", and the caption
// names the archive once.
TEST_F(MainWindowLogic, ListsAnArchiveAndSaysReady)
{
    const std::string path = Small("a.tar", {"one", "two"});
    logic.Start({path});
    EXPECT_EQ(view.names, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"Loading " + path, "Ready"}));
    EXPECT_EQ(view.captions, (std::vector<std::string>{std::string(app::kCaption) + " [" + path + "]"}));
    EXPECT_TRUE(view.shown);
    EXPECT_TRUE(view.extractEnabled);
    EXPECT_TRUE(logic.HasEntries());
    EXPECT_EQ(logic.ArchiveName, path);
    EXPECT_NE(logic.Archive, nullptr);
}

// An empty archive lists nothing, puts the blank row back and leaves Extract disabled. The command
// itself still throws EOzloError with "Nothing to extract!".
TEST_F(MainWindowLogic, EmptyArchiveLeavesOneEmptyRowAndNothingToExtract)
{
    const std::string path = tmp / "empty.tar";
    ArchiveBuilder().End().WriteTo(path);
    logic.LoadArchive(path);
    EXPECT_TRUE(view.names.empty());
    EXPECT_TRUE(view.emptyRow);
    EXPECT_FALSE(view.extractEnabled);
    EXPECT_EQ(view.statuses.back(), "Ready");
    try {
        logic.ExtractCommand();
        ADD_FAILURE() << "extracted an empty list";
    } catch (const EOzloError& e) {
        EXPECT_STREQ(e.what(), "Nothing to extract!");
    }
}

// With nothing ever listed, the extract command throws EOzloError.
TEST_F(MainWindowLogic, NothingToExtractBeforeAnyListing)
{
    EXPECT_THROW(logic.ExtractCommand(), EOzloError);
    EXPECT_TRUE(view.folders.empty());
}

// 2,500 entries give the counts 1000 and 2000 in the caption, then the archive's name when the
// listing ends; no caption is shown at 2,500.
TEST_F(MainWindowLogic, CaptionCountsEveryThousandEntries)
{
    const std::string path = Numbered(2500);
    logic.LoadArchive(path);
    EXPECT_EQ(view.captions, (std::vector<std::string>{std::string(app::kCaption) + " [1000]",
                                                       std::string(app::kCaption) + " [2000]",
                                                       std::string(app::kCaption) + " [" + path + "]"}));
    EXPECT_EQ(view.names.size(), 2500u);
}

// The question comes once per load. No leaves 9,999 entries listed and Yes lists all 10,001;
// either way the status ends at "Ready". The same archive is loaded twice in a row, once for each
// answer.
TEST_F(MainWindowLogic, TenThousandthEntryAsksWhetherToGoOn)
{
    const std::string path = Numbered(10001);
    for (const bool yes : {false, true}) {
        view.yesNo = {yes};
        view.questions.clear();
        logic.LoadArchive(path);
        EXPECT_EQ(view.questions, (std::vector<std::string>{app::kTenThousandQuestion}));
        EXPECT_EQ(view.names.size(), yes ? 10001u : 9999u);
        EXPECT_EQ(view.statuses.back(), "Ready");
    }
}

// A file cut short lists only the entries that lie wholly inside it, keeps Extract enabled and
// says in the status where the archive ends.
TEST_F(MainWindowLogic, ArchiveCutShortSaysWhereItEnds)
{
    const std::string whole = Small("whole.tar", {"a", "b"});
    const Bytes data = ReadFile(whole);
    const std::string cut = tmp / "cut.tar";
    WriteFile(cut, data.substr(0, 512 + 512 + 100));  // the second header and part of its data
    logic.LoadArchive(cut);
    // Only whole entries are listed.
    EXPECT_EQ(view.names, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(view.extractEnabled);
    EXPECT_NE(view.statuses.back().find("ends early"), std::string::npos) << view.statuses.back();
}

// A failed open throws EFOpenError and drops the archive that was open before it, along with its
// name and entries.
TEST_F(MainWindowLogic, FailedOpenLeavesNoArchive)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    EXPECT_THROW(logic.LoadArchive(tmp / "missing.tar"), EFOpenError);
    EXPECT_EQ(logic.Archive, nullptr);
    EXPECT_EQ(logic.ArchiveName, "");
    EXPECT_FALSE(logic.HasEntries());
}

// The first dialog starts in "" because nothing is open yet. Later dialogs start in the open
// archive's folder, and a cancelled dialog keeps the current archive.
TEST_F(MainWindowLogic, OpenStartsInTheOpenArchivesFolder)
{
    const std::string first = Small("first.tar", {"a"}), second = Small("second.tar", {"b"});
    view.archives = {first};
    logic.OpenCommand();
    view.archives = {second};
    logic.OpenCommand();
    logic.OpenCommand();  // cancelled: the archive stays
    EXPECT_EQ(view.openedIn, (std::vector<std::string>{"", tmp.Path(), tmp.Path()}));
    EXPECT_EQ(logic.ArchiveName, second);
    EXPECT_EQ(view.names, (std::vector<std::string>{"b"}));
}

// A dropped text file is ignored, and so is a tar file dropped while a run is going. With a tar
// file first in the list, it opens.
TEST_F(MainWindowLogic, DropOpensATarFileButNotDuringARun)
{
    const std::string path = Small("a.tar", {"a"});
    const std::string text = tmp / "a.txt";
    WriteFile(text, "text");
    logic.DropCommand({text});
    EXPECT_EQ(logic.Archive, nullptr);
    view.running = true;
    logic.DropCommand({path});
    EXPECT_EQ(logic.Archive, nullptr);
    view.running = false;
    logic.DropCommand({path, text});
    EXPECT_EQ(logic.ArchiveName, path);
}

// The chosen folder becomes ExtractDir and the keep-dates switch is handed to the run. The status
// goes to "Extracting files..." and then "Done", and each file holds its own data under its
// subfolder.
TEST_F(MainWindowLogic, ExtractsIntoTheChosenFolderAndSaysDone)
{
    logic.LoadArchive(Small("a.tar", {"a", "sub/b"}));
    const std::string dest = tmp / "out";
    view.folders = {dest};
    logic.KeepDatesAndPermissions = true;
    logic.ExtractCommand();
    EXPECT_EQ(logic.ExtractDir, dest);
    EXPECT_TRUE(view.run.KeepAttributes());
    EXPECT_EQ(view.statuses.back(), "Done");
    EXPECT_EQ(view.statuses[view.statuses.size() - 2], "Extracting files...");
    EXPECT_EQ(ReadFile(dest + PathDelim + "a"), "data of a");
    EXPECT_EQ(ReadFile(dest + PathDelim + "sub" + PathDelim + "b"), "data of sub/b");

    // A second run into the same folder: the overwrite warning comes, and
    // the switch off leaves the system's dates.
    view.folders = {dest};
    logic.KeepDatesAndPermissions = false;
    logic.ExtractCommand();
    // Only the second run asks about overwriting, since the first wrote into a folder that did not
    // yet exist.
    EXPECT_EQ(view.overwriteQuestions, 1);
    EXPECT_FALSE(view.run.KeepAttributes());
    EXPECT_EQ(view.statuses.back(), "Done");
}

// With no archive even an empty selection throws. With an archive, an empty selection throws its
// own message. Choosing entry 1 alone writes sub/b and the folder made for it, and nothing else.
TEST_F(MainWindowLogic, ExtractSelectedTakesTheChosenEntriesOnly)
{
    TChosenEntries none;
    EXPECT_THROW(logic.ExtractSelectedCommand(none), EOzloError);  // no archive: nothing to extract
    logic.LoadArchive(Small("a.tar", {"a", "sub/b", "c"}));
    try {
        logic.ExtractSelectedCommand(none);
        ADD_FAILURE() << "no entry is selected";
    } catch (const EOzloError& e) {
        EXPECT_EQ(std::string(e.what()), "No entry is selected: select the entries to extract first.");
    }
    TChosenEntries chosen;
    chosen.Add(1, "sub/b", false);
    const std::string dest = tmp / "out";
    view.folders = {dest};
    logic.ExtractSelectedCommand(chosen);
    EXPECT_EQ(view.statuses.back(), "Done");
    // Tree gives relative paths, marking folders "d" and files "f:" followed by their contents.
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{{"sub", "d"}, {"sub/b", "f:data of sub/b"}}));
}

// The status counts the rows a find text leaves, and says again what it
// said before the first letter once the text is erased, unless something
// else took the count's place meanwhile.
TEST_F(MainWindowLogic, FindCountsTheRowsShown)
{
    view.ShowStatus("Ready");
    // The first call, with false, replaces the remembered "Ready" with the count; a count of 1 is
    // singular.
    logic.ShowFindCount(false, "a", 2, 6);
    EXPECT_EQ(view.Status(), "2 of 6 entries");
    logic.ShowFindCount(true, "ab", 1, 1);
    EXPECT_EQ(view.Status(), "1 of 1 entry");
    // An erased text restores the status that was shown before the count.
    logic.ShowFindCount(true, "", 1, 1);
    EXPECT_EQ(view.Status(), "Ready");

    logic.ShowFindCount(false, "a", 2, 6);
    // Once another status has taken the count's place, erasing the text leaves that status as it
    // is.
    view.ShowStatus("Done");  // a run over what was shown
    logic.ShowFindCount(true, "", 6, 6);
    EXPECT_EQ(view.Status(), "Done");
}

// A cancelled picker changes neither ExtractDir nor the status. While a run is going, the command
// does not open the picker at all, so the scripted folder stays unused.
TEST_F(MainWindowLogic, CancelledFolderPickerChangesNothing)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    const std::string before = logic.ExtractDir;
    const size_t statuses = view.statuses.size();
    logic.ExtractCommand();
    EXPECT_EQ(logic.ExtractDir, before);
    EXPECT_EQ(view.statuses.size(), statuses);
    view.running = true;
    view.folders = {tmp / "out"};
    logic.ExtractCommand();  // ignored while a run is up
    EXPECT_EQ(view.folders.size(), 1u);
}

}  // namespace
}  // namespace ozlo::test

namespace ozlo::test {
namespace {

// Declining the overwrite warning starts nothing, leaves "Ready" and gives the focus back once.
TEST_F(MainWindowLogic, DeclinedOverwriteLeavesTheStatusAndFocusComesBack)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    const std::string dest = tmp / "out";
    ASSERT_TRUE(ForceDirectories(dest));
    WriteFile(dest + PathDelim + "there", "x");
    view.folders = {dest};
    view.acceptOverwrite = false;
    logic.ExtractCommand();
    EXPECT_EQ(view.statuses.back(), "Ready");
    EXPECT_EQ(view.focusBack, 1);
}

// WriteProblem's text goes into the error thrown before any run starts; the status stays "Ready"
// and the focus is given back.
TEST_F(MainWindowLogic, FolderWhereNothingCanBeWrittenIsSaidBeforeTheRun)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    view.folders = {tmp.Path()};
    view.writeProblem = "Permission denied";
    try {
        logic.ExtractCommand();
        ADD_FAILURE() << "ran into a folder that cannot be written";
    } catch (const EOzloError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nothing can be written in the folder \"" + tmp.Path() + "\" (Permission denied). Choose another folder.");
    }
    EXPECT_EQ(view.statuses.back(), "Ready");
    EXPECT_EQ(view.focusBack, 1);
}

// The dialog's list of entries not extracted is shown once after the run, attached to a warning
// that counts them, in the singular for 1.
TEST_F(MainWindowLogic, EntriesNotExtractedAreListedAfterTheRun)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    view.folders = {tmp / "out"};
    view.notExtracted = {"Skipped: \"x\": disk full"};
    logic.ExtractCommand();
    ASSERT_EQ(view.lists.size(), 1u);
    EXPECT_EQ(view.warnings.back(), "1 entry was not extracted. The list below says why; it can be copied.");
    EXPECT_EQ(view.lists[0], view.notExtracted);
}

// A .tar.gz of one stored gzip member for each count of files (fNNNN.txt,
// 100 bytes each), with bytes of each member's first file changed after
// the member's CRC was taken: every member's check fails at its end.
struct DamagedMembers {
    std::string path;
    // Keyed by file name, each value is what extraction of the damaged archive should write.
    std::map<std::string, Bytes> files;  // as the damaged file holds them
};

DamagedMembers MakeDamagedMembers(const std::string& path, const std::vector<int>& members)
{
    // Each 100-byte file takes 1,024 bytes of tar: a 512-byte header and one padded 512-byte data
    // block. The damage starts 10 bytes into the first file's data, at byte 512 + 10 of its
    // member's slice.
    constexpr size_t kEntryBytes = 1024, kDamageInEntry = 512 + 10, kDamagedBytes = 16;
    DamagedMembers made{path, {}};
    ArchiveBuilder b;
    for (int n = 0, all = std::accumulate(members.begin(), members.end(), 0); n < all; ++n) {
        const std::string name = "f" + std::to_string(1000 + n) + ".txt";
        // The contents are 100 copies of one letter, cycling through a to z with the file number.
        made.files[name] = Bytes(100, static_cast<char>('a' + n % 26));
        b.File(name, made.files[name]);
    }
    const Bytes tar = b.End().Data();
    Bytes packed;
    size_t start = 0, first = 0;
    for (size_t m = 0; m < members.size(); ++m) {
        // A member takes members[m] entries of 1,024 bytes each; the last member also takes the
        // tar's end, so nothing is left out.
        const size_t end = m + 1 == members.size() ? tar.size() : start + members[m] * kEntryBytes;
        Bytes member = StoredGzipMember(tar.substr(start, end - start));
        Bytes& damaged = made.files["f" + std::to_string(1000 + first) + ".txt"];
        for (size_t i = 0; i < kDamagedBytes; ++i) {
            // The same 16 bytes are flipped with 0x5a both in the packed member and in the
            // expected data of the member's first file, at bytes 10 to 25. The expected files then
            // hold exactly what the damaged member yields.
            member[StoredGzipOffset(kDamageInEntry + i)] ^= 0x5a;
            damaged[10 + i] ^= 0x5a;
        }
        packed += member;
        start = end;
        // first moves to the index of the next member's first file, whose expected data the next
        // damage changes.
        first += static_cast<size_t>(members[m]);
    }
    WriteFile(path, packed);
    return made;
}

// A failed check tells nothing of which of its bytes are wrong: more than 20
// entries under it are told in one line, in the status bar and in the box,
// as the command line tells them; fewer are named one by one.
TEST_F(MainWindowLogic, ManyEntriesUnderAFailedCheckAreToldInOneLine)
{
    const char* kPlace = "The compressed data is damaged in 1 place; ";
    const char* kMany = "40 entries from f1000.txt to f1039.txt lie in the bytes whose check failed: "
                        "none of them can be trusted";
    const struct {
        int files;
        std::string status;
        std::vector<std::string> inBox, notInBox;
    } cases[] = {
        {40, kPlace + std::string("the ") + kMany + ".",
         {std::string("\nThe ") + kMany + "\n", "\n40 entries have bytes from damaged compressed data: do not trust them."},
         {"come from damaged compressed data\n", "... and"}},
        {5, kPlace + std::string("the entries after the damage were recovered, and 5 entries have bytes from it."),
         {"\nf1000.txt: bytes 1 to 100 come from damaged compressed data\n",
          "\nf1004.txt: bytes 1 to 100 come from damaged compressed data\n",
          "\n5 entries have bytes from damaged compressed data: do not trust them."},
         {"lie in the bytes whose check failed"}},
    };
    // With 40 files, more than 20 lie under the failed check, so they are told in one line naming
    // the first and the last. With 5 files, each is named with bytes 1 to 100. The status and the
    // box then agree with that choice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        const DamagedMembers made = MakeDamagedMembers(tmp / ("damaged" + std::to_string(c.files) + ".tar.gz"), {c.files});
        view.warnings.clear();
        logic.LoadArchive(made.path);
        EXPECT_EQ(view.statuses.back(), c.status);
        ASSERT_EQ(view.warnings.size(), 1u);
        const std::string& box = view.warnings[0];
        EXPECT_EQ(box.rfind("The compressed data is damaged at or before byte ", 0), 0u) << box;
        for (const std::string& text : c.inBox)
            EXPECT_NE(box.find(text), std::string::npos) << text << " in:\n" << box;
        for (const std::string& text : c.notInBox)
            EXPECT_EQ(box.find(text), std::string::npos) << text << " in:\n" << box;

        // Every entry is extracted with the bytes the member holds.
        const std::string dest = tmp / ("out" + std::to_string(c.files));
        view.folders = {dest};
        // Extraction writes the damaged bytes as the member holds them, and the status after the
        // run keeps the listing's account of the damage.
        logic.ExtractCommand();
        std::map<std::string, std::string> expected;
        for (const auto& [name, data] : made.files)
            expected[name] = "f:" + data;
        EXPECT_EQ(Tree(dest), expected);
        // The run ends with the listing's account of the damage, not "Done".
        EXPECT_EQ(view.statuses.back(), c.status);
    }
}

// The box names 20 lines: a failed check's many entries take one, and the
// entries left over are counted.
TEST_F(MainWindowLogic, DamageBoxCountsTheEntriesItDoesNotName)
{
    // With members of 25, 15 and 15 files, the first member is told in one line because 25 > 20,
    // and its 15-file neighbours are named one by one. Of the box's 20 lines, 1 goes to that
    // member and 19 to f1025 to f1043. That leaves 11 of the 30 named files counted, not named,
    // out of 55 damaged entries.
    logic.LoadArchive(MakeDamagedMembers(tmp / "three.tar.gz", {25, 15, 15}).path);
    EXPECT_EQ(view.statuses.back(), "The compressed data is damaged in 3 places; the entries after the damage were "
                                    "recovered, and 55 entries have bytes from it.");
    ASSERT_EQ(view.warnings.size(), 1u);
    const std::string& box = view.warnings[0];
    EXPECT_NE(box.find("\nThe 25 entries from f1000.txt to f1024.txt lie in the bytes whose check failed"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("\nf1043.txt: bytes 1 to 100 come"), std::string::npos) << box;  // the 19th named
    EXPECT_EQ(box.find("\nf1044.txt"), std::string::npos) << box;
    EXPECT_NE(box.find("\n... and 11 other entries.\n55 entries have bytes"), std::string::npos) << box;
}

// Counts in the damage texts are grouped as the window's locale says.
TEST_F(MainWindowLogic, DamageCountsAreGroupedAsTheLocaleSays)
{
    // With "." grouping thousands, the 1,200 entries are written "1.200" in both the status and
    // the box.
    TFormatSettings german;
    german.ThousandSeparator = ".";
    german.DecimalSeparator = ",";
    logic.SetFormatSettings(german);
    logic.LoadArchive(MakeDamagedMembers(tmp / "big.tar.gz", {1200}).path);
    EXPECT_EQ(view.statuses.back(), "The compressed data is damaged in 1 place; the 1.200 entries from f1000.txt to "
                                    "f2199.txt lie in the bytes whose check failed: none of them can be trusted.");
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_NE(view.warnings[0].find("\n1.200 entries have bytes from damaged compressed data"), std::string::npos)
        << view.warnings[0];
}

// The empty hint hides once an archive is listed and shows again after a failed open, which also
// leaves Opening false.
TEST_F(MainWindowLogic, HintWhileNoArchiveIsOpen)
{
    logic.LoadArchive(Small("a.tar", {"a"}));
    EXPECT_FALSE(view.hint);
    EXPECT_THROW(logic.LoadArchive(tmp / "missing.tar"), EFOpenError);
    EXPECT_TRUE(view.hint);
    EXPECT_FALSE(logic.Opening());
}

// The Properties box's line with Label; empty when there is none.
std::string PropertyText(const std::vector<app::TPropertyLine>& Lines, const std::string& Label)
{
    for (const auto& line : Lines)
        if (line.Label == Label)
            return line.Text;
    return {};
}

// The entries are a folder, a 1,500-byte file, a 2-byte file and a symbolic link (type '2'). They
// total 1,502 bytes, 1.47 kB since 1,502 / 1024 ≈ 1.467. Headers and padded data make 4,096 of the
// archive's 5,120 bytes.
TEST_F(MainWindowLogic, PropertiesOfAListedArchive)
{
    ArchiveBuilder b;
    b.File("d/", "", '5').File("d/a", std::string(1500, 'a')).File("d/b", "bb");
    HeaderFields link;
    link.name = "d/l";
    link.type = '2';
    link.linkName = "a";
    b.Header(link).End();
    const std::string path = tmp / "kinds.tar";
    b.WriteTo(path);
    logic.LoadArchive(path);
    logic.PropertiesCommand();
    ASSERT_EQ(view.properties.size(), 1u);
    const auto& lines = view.properties[0];
    EXPECT_EQ(PropertyText(lines, "File"), path);
    EXPECT_EQ(PropertyText(lines, "Format"), "POSIX ustar");
    EXPECT_EQ(PropertyText(lines, "Compression"), "none");
    EXPECT_EQ(PropertyText(lines, "Entries"), "4 (2 files, 1 folder, 1 symbolic link)");
    EXPECT_EQ(PropertyText(lines, "Total size"), "1.47 kB (1,502 bytes)");
    EXPECT_EQ(PropertyText(lines, "Archive size").substr(0, 25), "5.00 kB (5,120 bytes), 34");
    EXPECT_EQ(PropertyText(lines, "Listing"), app::kWholeArchiveRead);
}

// For a compressed file, the size line holds the file's own byte count, grouped with the default
// settings, and its share of the total size.
TEST_F(MainWindowLogic, PropertiesOfACompressedArchive)
{
    const std::string path = DataDir() + "/compressed/small.tar.gz";
    logic.LoadArchive(path);
    logic.PropertiesCommand();
    ASSERT_EQ(view.properties.size(), 1u);
    const auto& lines = view.properties[0];
    EXPECT_EQ(PropertyText(lines, "Compression"), "gzip");
    const std::string size = PropertyText(lines, "Compressed size");
    EXPECT_NE(size.find("(" + GroupedCount(static_cast<int64_t>(ReadFile(path).size()), TFormatSettings{}) + " bytes)"),
              std::string::npos)
        << size;
    EXPECT_NE(size.find("% of the total size"), std::string::npos) << size;
}

// The Listing line repeats the status the listing ended with. Once the 10,000 question is
// declined, it reads kFirstEntriesOnly and Entries counts only the 9,999 listed.
TEST_F(MainWindowLogic, PropertiesSayHowTheListingEnded)
{
    const std::string whole = Small("whole.tar", {"a", "b"});
    const std::string cut = tmp / "cut.tar";
    WriteFile(cut, ReadFile(whole).substr(0, 512 + 512 + 100));
    logic.LoadArchive(cut);
    logic.PropertiesCommand();
    EXPECT_EQ(PropertyText(view.properties.back(), "Listing"), view.statuses.back());
    EXPECT_NE(view.statuses.back().find("ends early"), std::string::npos);

    view.yesNo = {false};
    logic.LoadArchive(Numbered(10001));
    logic.PropertiesCommand();
    EXPECT_EQ(PropertyText(view.properties.back(), "Listing"), app::kFirstEntriesOnly);
    EXPECT_EQ(PropertyText(view.properties.back(), "Entries"), "9,999 (9,999 files)");
}

// With no archive open, no box is shown; the command only warns with kNoArchiveOpen.
TEST_F(MainWindowLogic, PropertiesWithNoArchiveOpenSaySo)
{
    logic.PropertiesCommand();
    EXPECT_TRUE(view.properties.empty());
    EXPECT_EQ(view.warnings, (std::vector<std::string>{app::kNoArchiveOpen}));
}

}  // namespace
}  // namespace ozlo::test
