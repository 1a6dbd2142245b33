// The extraction dialog and the Extract command, driven as a user would: the
// folder choice, the run in the dialog, its questions, the Cancel button, the
// status texts.
#include "Application.h"
#include "Extract.h"
#include "text/FormatText.h"
#include "GuiFixture.h"
#include "Main.h"
#include "platform/Platform.h"
#include "ScriptedDialogs.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace ozlo::test {
namespace {

using gui::TModalResult;
namespace fs = std::filesystem;

constexpr const char* kWarning = "Destination folders will be overwritten, do you want to continue?";

class ExtractCommand : public GuiTest {
protected:
    // The program's start with an archive named on the command line.
    gui::TfrmMain& Start(const std::string& archive) { return StartProgram({archive}); }

    // An archive of the given (name, data) entries.
    std::string Archive(const std::vector<std::pair<std::string, Bytes>>& entries, const std::string& name = "a.tar")
    {
        ArchiveBuilder b;
        for (const auto& [entry, data] : entries)
            b.File(entry, data);
        const std::string path = tmp / name;
        b.End().WriteTo(path);
        return path;
    }

    static std::string Text(QLabel* label) { return label->text().toStdString(); }
};

}  // namespace

TEST_F(ExtractCommand, DialogLayout)
{
    Start(Archive({{"a", "1"}}));
    gui::TdlgExtract& d = *dlgExtract();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.windowTitle().toStdString(), "Extracting files");
    EXPECT_EQ(d.size(), QSize(428, 268));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);  // acts as Cancel
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ(d.font().family().toStdString(), "Tahoma");
    EXPECT_EQ(d.font().pixelSize(), 11);

    EXPECT_EQ(d.GroupBox1->title().toStdString(), " Progress ");
    EXPECT_EQ(Text(d.lblFileOf), "Progress");
    EXPECT_EQ(d.GroupBox2->title().toStdString(), " File Info ");
    EXPECT_EQ(Text(d.Label1), "File Name:");
    EXPECT_TRUE(d.lblFile->wordWrap());
    EXPECT_EQ(Text(d.Label2), "File Size:");
    EXPECT_EQ(d.FileProgress->minimum(), 0);
    EXPECT_EQ(d.FileProgress->maximum(), 100);

    // Places, each in its parent; a label's size follows its text.
    const struct {
        const char* name;
        QWidget* widget;
        QWidget* parent;
        QRect place;  // an empty size: only the position is checked
    } places[] = {
        {"GroupBox1", d.GroupBox1, &d, QRect(8, 8, 412, 81)},
        {"lblFileOf", d.lblFileOf, d.GroupBox1, QRect(16, 24, 0, 0)},
        {"ProgressBar", d.ProgressBar, d.GroupBox1, QRect(16, 50, 377, 16)},
        {"GroupBox2", d.GroupBox2, &d, QRect(8, 95, 412, 138)},
        {"Label1", d.Label1, d.GroupBox2, QRect(16, 24, 0, 0)},
        {"lblFile", d.lblFile, d.GroupBox2, QRect(16, 43, 377, 23)},
        {"Label2", d.Label2, d.GroupBox2, QRect(16, 72, 0, 0)},
        {"FileProgress", d.FileProgress, d.GroupBox2, QRect(16, 105, 377, 16)},
        {"Button1", d.Button1, &d, QRect(176, 239, 75, 25)},
    };
    for (const auto& p : places) {
        EXPECT_EQ(p.widget->parentWidget(), p.parent) << p.name;
        if (p.place.isEmpty())
            EXPECT_EQ(p.widget->pos(), p.place.topLeft()) << p.name;
        else
            EXPECT_EQ(p.widget->geometry(), p.place) << p.name;
    }
    // At 64 when the caption fits before it (Tahoma); otherwise just after
    // the caption, never touching it.
    EXPECT_EQ(d.lblSize->size(), QSize(84, 13));
    EXPECT_EQ(d.lblSize->y(), 72);
    EXPECT_EQ(d.lblSize->x(), std::max(64, d.Label2->x() + d.Label2->sizeHint().width() + 4));

    EXPECT_EQ(d.Button1->text().toStdString(), "Cancel");
    EXPECT_EQ(d.Button1->geometry(), QRect(176, 239, 75, 25));
}

// A new user's road: Extract..., a folder that does not exist yet, and the
// files are there; the dialog shows the end state and closes.
TEST_F(ExtractCommand, ExtractsIntoANewFolder)
{
    gui::TfrmMain& w = Start(Archive({{"docs/readme.txt", "read me"}, {"data.bin", Bytes(150000, 'd')}, {"empty", ""}}));
    const std::string dest = tmp / "new/folder";
    dialogs.folderAnswers = {dest};
    QTest::mouseClick(w.Button2, Qt::LeftButton);

    EXPECT_EQ(dialogs.folderDialogs, std::vector<std::string>{DefaultDestination()});
    EXPECT_TRUE(dialogs.boxes.empty());  // the folder did not exist: no warning
    EXPECT_EQ(w.ExtractDir, dest);
    EXPECT_EQ(ReadFile(dest + "/docs/readme.txt"), "read me");
    EXPECT_EQ(ReadFile(dest + "/data.bin"), Bytes(150000, 'd'));
    EXPECT_TRUE(fs::exists(dest + "/empty"));
    EXPECT_EQ(w.StatusText(1), "Done");
    EXPECT_EQ(dlgExtract()->ModalResult(), TModalResult::mrOk);
    EXPECT_FALSE(dlgExtract()->isVisible());
    EXPECT_EQ(dlgExtract()->DestPrefix(), dest + "/");

    // The end state: the bar full, the last entry with data named, the size
    // of the last entry (0) shown.
    EXPECT_EQ(dlgExtract()->ProgressBar->maximum(), 1000);
    EXPECT_EQ(dlgExtract()->ProgressBar->value(), 1000);
    EXPECT_EQ(dlgExtract()->FileProgress->value(), 100);
    EXPECT_EQ(Text(dlgExtract()->lblFile), "data.bin");
    EXPECT_EQ(Text(dlgExtract()->lblSize), "0.00 kB");
    EXPECT_EQ(Text(dlgExtract()->lblFileOf), "Extracting at position 148.50 kB of 149.50 kB");

    // The next command starts where this one chose.
    dialogs.folderAnswers = {std::nullopt};
    w.ExtractAll1->trigger();
    EXPECT_EQ(dialogs.folderDialogs.back(), dest);
}

TEST_F(ExtractCommand, CancellingTheFolderDialogChangesNothing)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}, {"b", "2"}}));
    w.SetStatusText(1, "before");
    int64_t position = 0, total = 0;
    w.Archive->GetPosition(position, total);
    dialogs.folderAnswers = {std::nullopt};
    w.ExtractAll1->trigger();
    EXPECT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(w.ExtractDir, DefaultDestination());
    EXPECT_EQ(w.StatusText(1), "before");
    int64_t now = 0;
    w.Archive->GetPosition(now, total);
    EXPECT_EQ(now, position);
    EXPECT_FALSE(dlgExtract()->isVisible());
}

struct EndingCase {
    const char* label;
    bool folderExists;
    std::deque<TModalResult> answers;
    bool clickCancel;
    const char* status;
    TModalResult result;
    bool aWritten, bWritten;
};

class RunEnding : public ExtractCommand, public ::testing::WithParamInterface<EndingCase> {};

// The status text at each way a run can end.
TEST_P(RunEnding, StatusText)
{
    const EndingCase& c = GetParam();
    gui::TfrmMain& w = Start(Archive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    const std::string dest = tmp / "out";
    if (c.folderExists)
        fs::create_directories(dest + "/b");  // a folder where b should go
    dialogs.folderAnswers = {dest};
    dialogs.answers = c.answers;
    std::vector<std::string> statusDuringRun;
    dialogs.whileShown = [&](const gui::TMessageBox& box) {
        if (box.Details.empty())  // not the list of entries left out, shown after the run
            statusDuringRun.push_back(w.StatusText(1));
    };
    if (c.clickCancel) {
        // Shown at every change of an entry's percentage; the click is
        // handled at the first, in the middle of "a".
        dlgExtract()->SetRefreshInterval(std::chrono::nanoseconds(0));
        QTimer::singleShot(0, dlgExtract(), [this] { QTest::mouseClick(dlgExtract()->Button1, Qt::LeftButton); });
    }
    w.ExtractAll1->trigger();
    EXPECT_EQ(w.StatusText(1), c.status);
    EXPECT_EQ(dlgExtract()->ModalResult(), c.result);
    EXPECT_FALSE(dlgExtract()->isVisible());
    EXPECT_EQ(fs::is_regular_file(dest + "/a"), c.aWritten);
    EXPECT_EQ(fs::is_regular_file(dest + "/b"), c.bWritten);
    for (const std::string& s : statusDuringRun)
        EXPECT_EQ(s, "Extracting files...");
    EXPECT_EQ(dialogs.boxes.size(), c.answers.size());
}

INSTANTIATE_TEST_SUITE_P(
    ExtractCommand, RunEnding,
    ::testing::Values(
        EndingCase{"whole archive", false, {}, false, "Done", TModalResult::mrOk, true, true},
        EndingCase{"overwrite warning declined", true, {TModalResult::mrCancel}, false, "Ready",
                   TModalResult::mrNone, false, false},
        EndingCase{"error prompt cancelled", true, {TModalResult::mrOk, TModalResult::mrCancel}, false,
                   "Stopped by user", TModalResult::mrNone, true, false},
        EndingCase{"error prompt skipped", true, {TModalResult::mrOk, TModalResult::mrSkip, TModalResult::mrOk}, false,
                   "1 entry was not extracted", TModalResult::mrOk, true, false},
        EndingCase{"Cancel button", false, {}, true, "Stopped by user", TModalResult::mrCancel, true, false}),
    [](const auto& info) { return CaseName(info.param.label); });

// The two questions of a run, in the program's boxes; Retry after the cause
// was removed writes the entry.
TEST_F(ExtractCommand, OverwriteWarningAndRetryPrompt)
{
    gui::TfrmMain& w = Start(Archive({{"a", "first"}, {"b", "second"}}));
    const std::string dest = tmp / "out";
    fs::create_directories(dest + "/a");
    dialogs.folderAnswers = {dest};
    dialogs.answers = {TModalResult::mrOk, TModalResult::mrRetry, TModalResult::mrRetry};
    int shown = 0;
    dialogs.whileShown = [&](const gui::TMessageBox&) {
        // The dialog is up beside the main window, which stays usable.
        EXPECT_TRUE(dlgExtract()->isVisible());
        EXPECT_TRUE(w.isEnabled());
        if (++shown == 3)
            fs::remove(dest + "/a");
    };
    w.ExtractAll1->trigger();

    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, kWarning);
    EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtWarning);
    EXPECT_EQ(dialogs.boxes[0].box.Buttons, gui::mbOK | gui::mbCancel);
    EXPECT_EQ(dialogs.boxes[0].box.Caption, "Ozlo Tar Extractor");
    for (int i : {1, 2}) {
        EXPECT_EQ(dialogs.boxes[i].box.Text.rfind("An error occured: Cannot create file \"" + dest + "/a\"", 0), 0u)
            << dialogs.boxes[i].box.Text;
        EXPECT_EQ(dialogs.boxes[i].box.Type, gui::TMsgDlgType::mtWarning);
        EXPECT_EQ(dialogs.boxes[i].box.Buttons, gui::mbCancel | gui::mbRetry | gui::mbSkip | gui::mbSkipAll);
    }
    EXPECT_EQ(ReadFile(dest + "/a"), "first");
    EXPECT_EQ(ReadFile(dest + "/b"), "second");
    EXPECT_EQ(w.StatusText(1), "Done");
}

// A run over an archive that ends early writes what it can and says where
// the archive ends, as the listing did.
TEST_F(ExtractCommand, ArchiveEndingEarlySaysSoInTheStatus)
{
    const std::string path = tmp / "cut.tar";
    WriteFile(path, ArchiveBuilder().File("a", "1").File("b", "2").Data().substr(0, 1124));
    gui::TfrmMain& w = Start(path);
    EXPECT_EQ(w.StatusText(1), "The archive ends early, at position 1024.");
    dialogs.folderAnswers = {tmp / "out"};
    w.ExtractAll1->trigger();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(ReadFile(tmp / "out/a"), "1");
    EXPECT_EQ(w.StatusText(1), "The archive ends early, at position 1024.");
}

// The checkable menu item "Keep dates and permissions", off at start: on,
// the files get the archive's dates.
TEST_F(ExtractCommand, KeepDatesAndPermissions)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}}));
    ASSERT_TRUE(w.KeepDatesAndPermissions1->isCheckable());
    EXPECT_FALSE(w.KeepDatesAndPermissions1->isChecked());
    const auto modified = [](const std::string& path) {
        return std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(path).time_since_epoch());
    };
    dialogs.folderAnswers = {tmp / "plain"};
    w.ExtractAll1->trigger();
    w.KeepDatesAndPermissions1->trigger();
    EXPECT_TRUE(w.KeepDatesAndPermissions1->isChecked());
    dialogs.folderAnswers = {tmp / "kept"};
    w.ExtractAll1->trigger();
    const auto stored = modified(tmp / "kept/a");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  fs::file_time_type::clock::to_sys(fs::last_write_time(tmp / "kept/a")).time_since_epoch())
                  .count(),
              1320674709);  // the fixture's date
    EXPECT_NE(modified(tmp / "plain/a"), stored);
    EXPECT_EQ(w.StatusText(1), "Done");
}

TEST_F(ExtractCommand, IgnoredWhileARunIsVisible)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}}));
    const std::string dest = tmp / "out";
    fs::create_directories(dest + "/old");
    dialogs.folderAnswers = {dest, tmp / "second"};
    dialogs.whileShown = [&](const gui::TMessageBox&) {
        w.ExtractAll1->trigger();
        w.Button2->click();
    };
    w.ExtractAll1->trigger();
    EXPECT_EQ(dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(dialogs.boxes.size(), 1u);  // the overwrite warning only
    EXPECT_EQ(ReadFile(dest + "/a"), "1");
    EXPECT_FALSE(fs::exists(tmp / "second"));
}

// The separator is always added: a root folder gives a prefix of two.
TEST_F(ExtractCommand, RootFolderGivesTwoSeparators)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}}));
    const std::string root(1, PathDelim);
    dialogs.folderAnswers = {root};
    dialogs.answers = {TModalResult::mrCancel};  // the root exists: decline
    w.ExtractAll1->trigger();
    EXPECT_EQ(dlgExtract()->DestPrefix(), root + root);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, kWarning);
    EXPECT_EQ(w.ExtractDir, root);
    EXPECT_EQ(w.StatusText(1), "Ready");  // nothing was started
}

// An input/output error from the folder dialog: back to the default folder,
// no message, the status unchanged.
TEST_F(ExtractCommand, InputOutputErrorGoesBackToTheDefaultFolder)
{
    class FailingFolderDialog : public ScriptedDialogs {
    public:
        bool SelectDirectory(QWidget*, std::string& directory) override
        {
            folderDialogs.push_back(directory);
            throw EInOutError("The drive is not ready.");
        }
    } failing;
    failing.MainWindow = dialogs.MainWindow;
    gui::SetDialogs(&failing);

    gui::TfrmMain& w = Start(Archive({{"a", "1"}}));
    w.SetStatusText(1, "before");
    const fs::path cwd = fs::current_path();
    fs::current_path(tmp.Path());
    w.ExtractAll1->trigger();
    const fs::path after = fs::current_path();
    fs::current_path(cwd);

    EXPECT_EQ(failing.folderDialogs.size(), 1u);
    EXPECT_TRUE(failing.boxes.empty());
    EXPECT_EQ(after, fs::path(DefaultDestination()));
    EXPECT_EQ(w.StatusText(1), "before");
}

// An error the run does not catch goes to the error box; the dialog stays up
// until its Cancel button is pressed.
TEST_F(ExtractCommand, UncaughtErrorLeavesTheDialogUp)
{
    // The archive is cut inside an extended header after it was listed:
    // reading that header's records fails in the middle of the run.
    HeaderFields pax;
    pax.name = "PaxHeaders/second";
    pax.type = 'x';
    const Bytes records = PaxRecord("path", "second-with-a-long-name.txt");
    pax.size = static_cast<int64_t>(records.size());
    const std::string path = tmp / "truncated.tar";
    ArchiveBuilder().File("first.txt", "1").Header(pax, records).File("second", "2").End().WriteTo(path);
    gui::TfrmMain& w = Start(path);
    ASSERT_TRUE(dialogs.boxes.empty());
    fs::resize_file(path, 1536 + 10);

    const std::string dest = tmp / "out";
    dialogs.folderAnswers = {dest};
    w.ExtractAll1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, kStreamReadError);
    EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtError);
    EXPECT_EQ(ReadFile(dest + "/first.txt"), "1");
    EXPECT_EQ(w.StatusText(1), "Extracting files...");
    EXPECT_TRUE(dlgExtract()->isVisible());

    w.ExtractAll1->trigger();  // still ignored
    EXPECT_EQ(dialogs.folderDialogs.size(), 1u);
    QTest::mouseClick(dlgExtract()->Button1, Qt::LeftButton);
    EXPECT_FALSE(dlgExtract()->isVisible());
    EXPECT_EQ(dlgExtract()->ModalResult(), TModalResult::mrCancel);
}

// Serviced by the clock (about 30 times a second unless told otherwise), a
// run of many entries ends in the state the labels and bars must show, and a
// click on Cancel is handled at a servicing between entries.
TEST_F(ExtractCommand, ServicedByTheClock)
{
    std::vector<std::pair<std::string, Bytes>> entries;
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back("dir" + std::to_string(i / 100) + "/f" + std::to_string(i), Bytes(i % 5 * 100, 'x'));
    entries.emplace_back("zero", "");
    gui::TfrmMain& w = Start(Archive(entries));

    dialogs.folderAnswers = {tmp / "one"};
    w.ExtractAll1->trigger();
    EXPECT_EQ(w.StatusText(1), "Done");
    EXPECT_EQ(dlgExtract()->ProgressBar->value(), 1000);
    EXPECT_EQ(Text(dlgExtract()->lblFile), "dir19/f1999");
    EXPECT_EQ(Text(dlgExtract()->lblSize), "0.00 kB");
    EXPECT_EQ(dlgExtract()->FileProgress->value(), 100);
    EXPECT_TRUE(fs::exists(tmp / "one/zero"));

    // A click waiting in the queue is handled at the run's first servicing
    // (here at every chance: the interval is a nanosecond).
    dlgExtract()->SetRefreshInterval(std::chrono::nanoseconds(1));
    dialogs.folderAnswers = {tmp / "two"};
    QTimer::singleShot(0, dlgExtract(), [this] { QTest::mouseClick(dlgExtract()->Button1, Qt::LeftButton); });
    w.ExtractAll1->trigger();
    EXPECT_EQ(w.StatusText(1), "Stopped by user");
    EXPECT_FALSE(fs::exists(tmp / "two/zero"));
}

// The usual ways out of a dialog stop a run as the Cancel button does: the
// entry being written stays, the rest are not written.
enum class StopWay { Escape, CloseButton };

class StopTheRun : public ExtractCommand, public ::testing::WithParamInterface<StopWay> {};

TEST_P(StopTheRun, AsCancelDoes)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    const std::string dest = tmp / "out";
    dialogs.folderAnswers = {dest};
    gui::TdlgExtract* d = dlgExtract();
    d->SetRefreshInterval(std::chrono::nanoseconds(0));
    const StopWay way = GetParam();
    QTimer::singleShot(0, d, [d, way] {
        if (way == StopWay::Escape)
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->close();  // what the title bar's close button asks for
    });
    w.ExtractAll1->trigger();
    EXPECT_EQ(d->ModalResult(), TModalResult::mrCancel);
    EXPECT_EQ(w.StatusText(1), "Stopped by user");
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(fs::is_regular_file(dest + "/a"));
    EXPECT_FALSE(fs::exists(dest + "/b"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(ExtractCommand, StopTheRun, ::testing::Values(StopWay::Escape, StopWay::CloseButton),
                         [](const auto& info) { return std::string(info.param == StopWay::Escape ? "Escape" : "CloseButton"); });

// Closing the main window during a run stops the run as Cancel does, and the
// program's event loop ends once the run has returned.
TEST_F(ExtractCommand, ClosingTheMainWindowStopsTheRunAndEndsTheProgram)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    const std::string dest = tmp / "out";
    dialogs.folderAnswers = {dest};
    gui::TdlgExtract* d = dlgExtract();
    d->SetRefreshInterval(std::chrono::nanoseconds(0));
    bool dialogUpWhenClosed = false;
    QTimer::singleShot(0, &w, [&] {
        QTimer::singleShot(0, &w, [&] {
            dialogUpWhenClosed = d->isVisible();
            w.close();
        });
        w.ExtractAll1->trigger();
    });
    // Ends the loop with another status should the program not end.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(20000);
    const int status = QCoreApplication::exec();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dialogUpWhenClosed);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(d->ModalResult(), TModalResult::mrCancel);
    EXPECT_EQ(w.StatusText(1), "Stopped by user");
    EXPECT_TRUE(fs::is_regular_file(dest + "/a"));
    EXPECT_FALSE(fs::exists(dest + "/b"));
}

// The overwrite warning only for a folder that holds something: not for an
// empty one, such as the folder dialog has just made.
struct WarningCase {
    const char* label;
    bool holdsAFile;
    size_t boxes;
};

class OverwriteWarning : public ExtractCommand, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(OverwriteWarning, OnlyForAFolderThatHoldsSomething)
{
    gui::TfrmMain& w = Start(Archive({{"a", "1"}}));
    const std::string dest = tmp / "out";
    fs::create_directories(dest);
    if (GetParam().holdsAFile)
        WriteFile(dest + "/old.txt", "old");
    dialogs.folderAnswers = {dest};
    w.ExtractAll1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), GetParam().boxes);
    if (GetParam().boxes > 0) {
        EXPECT_EQ(dialogs.boxes[0].box.Text, kWarning);
    }
    EXPECT_EQ(ReadFile(dest + "/a"), "1");  // the box's first answer is OK
    EXPECT_EQ(w.StatusText(1), "Done");
}

INSTANTIATE_TEST_SUITE_P(ExtractCommand, OverwriteWarning,
                         ::testing::Values(WarningCase{"empty folder", false, 0}, WarningCase{"folder holds a file", true, 1}),
                         [](const auto& info) { return CaseName(info.param.label); });

TEST_F(ExtractCommand, DialogPartsHaveAccessibleNames)
{
    Start(Archive({{"a", "1"}}));
    const gui::TdlgExtract& d = *dlgExtract();
    for (const QWidget* part : {static_cast<const QWidget*>(d.lblFileOf), static_cast<const QWidget*>(d.ProgressBar),
                                static_cast<const QWidget*>(d.lblFile), static_cast<const QWidget*>(d.lblSize),
                                static_cast<const QWidget*>(d.FileProgress), static_cast<const QWidget*>(d.Button1)}) {
        EXPECT_FALSE(part->accessibleName().isEmpty()) << part->objectName().toStdString();
        EXPECT_FALSE(part->accessibleDescription().isEmpty()) << part->objectName().toStdString();
    }
}

}  // namespace ozlo::test
