// What a new user meets around the listing and the run: the entries a run
// did not extract, listed; one question for a folder where nothing can be
// written; Skip all; the keyboard back in the window after a run; a long
// open that Escape stops or a second open replaces; the hint of the empty
// window; the remembered "Keep dates and permissions".
#include "Application.h"
#include "Extract.h"
#include "GuiFixture.h"
#include "Main.h"
#include "ScriptedDialogs.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ozlo::test {
namespace {

using gui::TModalResult;
namespace fs = std::filesystem;

constexpr const char* kCaption = "Ozlo Tar Archive Extractor";

class WindowLooseEnds : public GuiTest {
protected:
    std::string Archive(const std::vector<std::string>& names, const std::string& file = "a.tar")
    {
        ArchiveBuilder b;
        for (const std::string& name : names)
            b.File(name, "data of " + name);
        const std::string path = tmp / file;
        b.End().WriteTo(path);
        return path;
    }
};

}  // namespace

// A run that left entries out says how many, and lists each with its reason
// in one box whose list can be copied.
TEST_F(WindowLooseEnds, EntriesNotExtractedAreListed)
{
    gui::TfrmMain& w = StartProgram({Archive({"ok.txt", "../evil.txt", "x/../../evil2.txt", "last.txt"})});
    const std::string dest = tmp / "out";
    dialogs.folderAnswers = {dest};
    w.ExtractAll1->trigger();

    EXPECT_EQ(w.StatusText(1), "2 entries were not extracted");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const gui::TMessageBox& box = dialogs.boxes[0].box;
    EXPECT_EQ(box.Text, "2 entries were not extracted. The list below says why; it can be copied.");
    EXPECT_EQ(box.Type, gui::TMsgDlgType::mtWarning);
    EXPECT_EQ(box.Details,
              "Not written: \"../evil.txt\" has a \"..\" part, which would lead outside the folder.\n"
              "Not written: \"x/../../evil2.txt\" has a \"..\" part, which would lead outside the folder.\n");
    EXPECT_EQ(ReadFile(dest + "/ok.txt"), "data of ok.txt");
    EXPECT_EQ(ReadFile(dest + "/last.txt"), "data of last.txt");
    EXPECT_FALSE(fs::exists(tmp / "evil.txt"));
    EXPECT_FALSE(fs::exists(tmp / "evil2.txt"));
}

// Skip all answers the same question for the rest of the run; the entries
// skipped are listed at the end.
TEST_F(WindowLooseEnds, SkipAllAsksOnce)
{
    gui::TfrmMain& w = StartProgram({Archive({"a", "b", "c", "d"})});
    const std::string dest = tmp / "out";
    for (const char* name : {"a", "b", "c"})
        fs::create_directories(dest + "/" + name);  // folders where the files should go
    dialogs.folderAnswers = {dest};
    dialogs.answers = {TModalResult::mrOk, TModalResult::mrSkipAll};
    w.ExtractAll1->trigger();

    ASSERT_EQ(dialogs.boxes.size(), 3u);  // the folder warning, one error, the list
    EXPECT_EQ(dialogs.boxes[1].box.Buttons, gui::mbCancel | gui::mbRetry | gui::mbSkip | gui::mbSkipAll);
    const std::string& list = dialogs.boxes[2].box.Details;
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(list.find(std::string("Skipped: \"") + name + "\": Cannot create file \"" + dest + "/" + name + "\""),
                  std::string::npos)
            << list;
    EXPECT_EQ(ReadFile(dest + "/d"), "data of d");
    EXPECT_EQ(w.StatusText(1), "3 entries were not extracted");
}

#ifndef _WIN32
// A folder where nothing can be written is said once, before the run, and
// nothing starts.
TEST_F(WindowLooseEnds, FolderWhereNothingCanBeWritten)
{
    gui::TfrmMain& w = StartProgram({Archive({"a", "b", "c"})});
    std::string dest = tmp / "locked";
    fs::create_directories(dest);
    ::chmod(dest.c_str(), 0555);
    if (::geteuid() == 0)
        dest = "/proc";  // the one folder that refuses even the superuser here
    dialogs.folderAnswers = {dest};
    w.ExtractAll1->trigger();

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const gui::TMessageBox& box = dialogs.boxes[0].box;
    EXPECT_EQ(box.Text.rfind("Nothing can be written in the folder \"" + dest + "\" (", 0), 0u) << box.Text;
    EXPECT_NE(box.Text.find("). Choose another folder."), std::string::npos) << box.Text;
    EXPECT_EQ(box.Type, gui::TMsgDlgType::mtError);
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_FALSE(fs::exists(dest + "/a"));
    ::chmod((tmp / "locked").c_str(), 0755);
}
#endif

// After a run started with the Extract... button the main window is active
// again and its table has the keyboard, as at start.
TEST_F(WindowLooseEnds, KeyboardBackInTheWindowAfterARun)
{
    gui::TfrmMain& w = StartProgram({Archive({"a", "b"})});
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    dialogs.folderAnswers = {tmp / "out"};
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    ASSERT_EQ(w.StatusText(1), "Done");
    EXPECT_FALSE(dlgExtract()->isVisible());
    // The platform activates windows through its event queue: on a loaded
    // machine the window can be active a moment before its list has the
    // keyboard. Wait for both, then see that they keep it once every pending
    // event is handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w.StringGrid; }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(w.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), w.StringGrid);
}

// The empty window tells how to begin; the hint goes while an archive is open.
TEST_F(WindowLooseEnds, HintInTheEmptyWindow)
{
    gui::TfrmMain& w = StartProgram({});
    EXPECT_TRUE(w.EmptyHint->isVisible());
    EXPECT_EQ(w.EmptyHint->text().toStdString(), "Open an archive with Ctrl+O, or drop it here");
    EXPECT_EQ(w.EmptyHint->parentWidget(), w.StringGrid->viewport());
    EXPECT_EQ(w.EmptyHint->geometry(), w.StringGrid->viewport()->rect());

    w.LoadArchive(Archive({"a"}));
    EXPECT_FALSE(w.EmptyHint->isVisible());
    EXPECT_THROW(w.LoadArchive(tmp / "missing.tar"), EOzloError);
    EXPECT_TRUE(w.EmptyHint->isVisible());  // no archive open again
}

// "Keep dates and permissions" is remembered by the next start of the program.
TEST_F(WindowLooseEnds, KeepDatesAndPermissionsIsRemembered)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        StartProgram({}).KeepDatesAndPermissions1->setChecked(keep);
        frmMain.reset();
        EXPECT_EQ(StartProgram({}).KeepDatesAndPermissions1->isChecked(), keep);
        frmMain.reset();
    }
}

#ifndef _WIN32
namespace {

// A compressed archive that arrives slowly through a named pipe: its first
// half at once, the rest when Release() is called (or after ten seconds).
class SlowArchive {
public:
    explicit SlowArchive(const std::string& fifo) : fifo_(fifo)
    {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writer_ = std::thread([this] {
            const Bytes data = ReadFile(DataDir() + "/compressed/small.tar.gz");
            std::FILE* f = std::fopen(fifo_.c_str(), "wb");
            const size_t half = data.size() / 2;
            std::fwrite(data.data(), 1, half, f);
            std::fflush(f);
            for (int i = 0; i < 1000 && !released_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::fwrite(data.data() + half, 1, data.size() - half, f);
            std::fclose(f);
        });
    }
    ~SlowArchive()
    {
        Release();
        writer_.join();
    }
    void Release() { released_ = true; }

private:
    std::string fifo_;
    std::atomic<bool> released_{false};
    std::thread writer_;
};

}  // namespace

// While a compressed archive is decoded the caption names it, Extract...
// says it is still being read, and Escape stops it.
TEST_F(WindowLooseEnds, LongOpenNamedInTheCaptionAndStoppedByEscape)
{
    gui::TfrmMain& w = StartProgram({Archive({"old"}, "old.tar")});
    const std::string fifo = tmp / "slow.tar.gz";
    SlowArchive slow(fifo);
    std::string captionDuring;
    QTimer::singleShot(300, &w, [&] {
        captionDuring = w.Caption();
        w.Button2->click();
        EXPECT_EQ(w.StopOpen1->shortcut(), QKeySequence(Qt::Key_Escape));
        w.StopOpen1->trigger();
        slow.Release();
    });
    w.LoadArchive(fifo);

    EXPECT_EQ(captionDuring, std::string(kCaption) + " [" + fifo + "]");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, "The archive is still being read. Extract it once its entries are listed.");
    EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtInformation);
    EXPECT_EQ(w.StatusText(1), "Stopped by user");
    EXPECT_EQ(w.Caption(), kCaption);
    EXPECT_EQ(w.Archive, nullptr);
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_TRUE(w.EmptyHint->isVisible());
}

// A plain tar opened while a compressed one is decoded: the status bar and
// the caption describe the plain tar, and nothing of the first open remains.
TEST_F(WindowLooseEnds, SecondOpenDuringALongOne)
{
    gui::TfrmMain& w = StartProgram({});
    const std::string fifo = tmp / "slow.tar.gz";
    const std::string plain = Archive({"p1", "p2"}, "plain.tar");
    SlowArchive slow(fifo);
    QTimer::singleShot(300, &w, [&] {
        w.LoadArchive(plain);
        slow.Release();
    });
    w.LoadArchive(fifo);

    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + plain + "]");
    EXPECT_EQ(w.ArchiveName, plain);
    EXPECT_EQ(w.StringGrid->Cells(0, 2), "p2");
    EXPECT_TRUE(dialogs.boxes.empty());
}
#endif

// Escape in the middle of a long listing keeps the entries listed so far.
TEST_F(WindowLooseEnds, EscapeStopsAListing)
{
    ArchiveBuilder b;
    for (int i = 0; i < 5000; ++i)
        b.File("f" + std::to_string(i), "");
    b.End().WriteTo(tmp / "big.tar");
    gui::TfrmMain& w = StartProgram({});
    QTimer::singleShot(0, &w, [&] { w.StopOpen1->trigger(); });
    w.LoadArchive(tmp / "big.tar");
    EXPECT_EQ(w.StatusText(1), "Stopped by user");
    EXPECT_EQ(w.StringGrid->RowCount(), 1 + 1000);  // stopped at the first look at the events
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + (tmp / "big.tar") + "]");
    EXPECT_TRUE(w.Button2->isEnabled());
}

}  // namespace ozlo::test
