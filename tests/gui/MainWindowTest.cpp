// The main window driven as a user would: start-up, listings of real and
// generated archives, the open commands, drops, the context menu, errors,
// and commands run in the middle of a listing.
#include "Application.h"
#include "Extract.h"
#include "text/FormatText.h"
#include "GuiFixture.h"
#include "Main.h"
#include "platform/Platform.h"
#include "ScriptedDialogs.h"
#include "StatusBar.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

using gui::TModalResult;

// Window title while no archive is listed. Once one lists, the tests expect it followed by "
// [path]". During a long listing it is followed by a running count such as " [1000]", " [2000]".
constexpr const char* kCaption = "Ozlo Tar Archive Extractor";
// Text of the warning box the listing raises at its 10,000th entry. The TenThousandthEntry cases
// answer it through the scripted dialogs, once with No and once with Yes.
constexpr const char* kTenThousand =
    "More than 10,000 files detected, do you want to view all the files in the list?";

// Fixture for the main-window tests, built on GuiTest. It adds builders for archives under tmp,
// synthetic drops and context-menu clicks, readers for the grid's rows and cells, and a log of
// every caption the window receives.
class MainWindow : public GuiTest {
protected:
    // Each test calls this once. params stands for the command line, and an empty list starts the
    // window with no archive.
    gui::TfrmMain& Start(const std::vector<std::string>& params = {}) { return StartProgram(params); }
    void BeforeShow(gui::TfrmMain& w) override
    {
        // The connection is made here, before the window is shown, so captions set while a
        // command-line archive lists inside Start are logged as well.
        QObject::connect(&w, &QWidget::windowTitleChanged,
                         [this](const QString& title) { captions.push_back(title.toStdString()); });
    }

    // An archive of count empty files named f00000, f00001, ...
    std::string Numbered(int count, const std::string& name = "numbered.tar")
    {
        // Each entry has an empty body, so an archive of thousands of entries stays small while
        // still reaching the count and 10,000-entry checkpoints.
        ArchiveBuilder b;
        // Sixteen bytes hold "f", five digits and the terminator with room to spare.
        char entry[16];
        for (int i = 0; i < count; ++i) {
            // Zero-padding to five digits keeps names in archive order and gives predictable text
            // per row. Example: index 42 becomes f00042, and entry i lands on grid row i + 1.
            std::snprintf(entry, sizeof entry, "f%05d", i);
            b.File(entry, "");
        }
        const std::string path = tmp / name;
        // The file goes into the test's temporary folder under the given name. Tests that need two
        // numbered archives at once pass different names.
        b.End().WriteTo(path);
        return path;
    }

    // Builds an archive holding the named entries in the order given.
    std::string Small(const std::string& name, const std::vector<std::string>& entries)
    {
        ArchiveBuilder b;
        for (const std::string& e : entries)
            b.File(e, "data of " + e);
        const std::string path = tmp / name;
        b.End().WriteTo(path);
        return path;
    }

    // Simulates dragging local files onto the main window. Both events go through sendEvent, which
    // delivers synchronously, so the window has acted on the drop by the time this returns.
    void Drop(const std::vector<std::string>& paths)
    {
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        QMimeData data;
        data.setUrls(urls);
        // The enter event must be accepted, or a real drag would never deliver the drop. A failing
        // ASSERT here returns only from this helper, not from the calling test.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frmMain.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        // The drop carries the same data and position as the enter event, as a real drag would.
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frmMain.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // Right click on the table; returns whether "Extract..." was enabled.
    bool ContextMenuExtractEnabled()
    {
        // Item views receive context-menu events on their viewport. The point (20, 20) falls
        // inside the table's first visible row.
        QWidget* viewport = frmMain->StringGrid->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(viewport, &click);
        // The menu is checked as visible right after sendEvent returns, so it has to pop up
        // without blocking the test.
        EXPECT_TRUE(frmMain->PopupMenu1->isVisible());
        const bool enabled = frmMain->ExtractAll1->isEnabled();
        // The hidden item follows too, but Qt reports a hidden action as disabled.
        EXPECT_FALSE(frmMain->ExtractFile1->isVisible());
        // Closed here so that the next call, in the same test, opens the menu afresh and reads its
        // state again.
        frmMain->PopupMenu1->close();
        return enabled;
    }

    // The next widget that the Tab key can reach after w.
    QWidget* NextTabStop(QWidget* w)
    {
        // The focus chain is circular, so the walk ends on returning to w. Widgets without Tab
        // focus, or hidden inside the window, are skipped. nullptr means no other Tab stop exists.
        for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(frmMain.get()))
                return next;
        return nullptr;
    }

    // Counts the title row too, so an archive of n listed entries gives n + 1.
    int Rows() const { return frmMain->StringGrid->RowCount(); }
    // Column comes first, then row, as the grid takes them. Row 0 is the title row.
    std::string Cell(int col, int row) const { return frmMain->StringGrid->Cells(col, row); }
    bool TableShown() const { return !frmMain->StringGrid->isHidden(); }

    std::vector<std::string> captions;  // every caption the window got, in order
};

// Checks the freshly started window with no archive: its title, size, grid setup, buttons, menu
// items, open-dialog defaults and the hidden extraction dialog.
TEST_F(MainWindow, StartsEmptyWithItsLayout)
{
    gui::TfrmMain& w = Start();

    EXPECT_EQ(w.Caption(), kCaption);
    EXPECT_EQ(w.windowTitle().toStdString(), kCaption);
    // 856 x 484 is the window's first size on the default 1920 x 1080 offscreen screen.
    EXPECT_EQ(w.size(), QSize(856, 484));
    EXPECT_EQ(w.Archive, nullptr);
    EXPECT_EQ(w.ExtractDir, DefaultDestination());
    EXPECT_TRUE(w.acceptDrops());

    // With no archive the grid still has two rows: the fixed title row and one blank row.
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(Cell(0, 0), "File Name");
    EXPECT_EQ(Cell(1, 0), "Size");
    EXPECT_EQ(Cell(2, 0), "Date");
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_TRUE(w.StringGrid->isVisible());
    EXPECT_FALSE(w.StringGrid->horizontalHeader()->isHidden());
    EXPECT_EQ(w.StringGrid->model()->headerData(0, Qt::Horizontal).toString(), "File Name");
    // The name column takes the width the others leave.
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(0), w.StringGrid->viewport()->width() - 145 - 177);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(1), 145);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(2), 177);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(w.StringGrid->verticalHeader()->defaultSectionSize(), 16);
    EXPECT_EQ(w.StringGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.StringGrid->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.StringGrid->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_EQ(w.StatusText(0), "Status  ");
    EXPECT_EQ(w.StatusText(1), "");
    EXPECT_EQ(w.Button1->text().toStdString(), "Open...");
    EXPECT_EQ(w.Button2->text().toStdString(), "Extract...");
    EXPECT_FALSE(w.Button2->isEnabled());
    // Button2 lives inside Panel5, which is why its geometry below is relative to the strip rather
    // than to the window.
    EXPECT_EQ(w.Button2->parentWidget(), w.Panel5);

    // Places: the table, the strip on the right with Button2, Button1 above
    // it, the status bar along the bottom; at the first size and in a larger
    // window, where the right and bottom ones keep to their edges.
    const struct {
        const char* name;
        QWidget* widget;
        QRect first, larger;
    } places[] = {
        {"StringGrid", w.StringGrid, QRect(0, 0, 766, 464), QRect(0, 0, 910, 580)},
        {"Panel5", w.Panel5, QRect(766, 0, 90, 464), QRect(910, 0, 90, 580)},
        {"Button2", w.Button2, QRect(6, 39, 77, 25), QRect(6, 39, 77, 25)},
        {"Button1", w.Button1, QRect(773, 8, 76, 25), QRect(917, 8, 76, 25)},
        {"StatusBar", w.StatusBar, QRect(0, 464, 856, 20), QRect(0, 580, 1000, 20)},
    };
    // At 856 x 484, the table's 766 plus the strip's 90 fill the width. The table's 464 plus the
    // status bar's 20 fill the height. Button1 sits at 773, 7 pixels inside the strip's left edge.
    for (const auto& p : places)
        EXPECT_EQ(p.widget->geometry(), p.first) << p.name;
    // At 1000 x 600 the strip stays 90 wide at x 910, and the bar stays 20 high at y 580. Button2
    // keeps (6, 39) because its parent, Panel5, moves rather than it.
    w.resize(1000, 600);
    for (const auto& p : places)
        EXPECT_EQ(p.widget->geometry(), p.larger) << p.name << " in the larger window";
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(0), w.StringGrid->viewport()->width() - 145 - 177);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(1), 145);

    // Focus moves from Button2 to Button1 to the table.
    EXPECT_EQ(NextTabStop(w.Button2), w.Button1);
    EXPECT_EQ(NextTabStop(w.Button1), w.StringGrid);

    const QList<QAction*> items = w.PopupMenu1->actions();
    // Nine actions: seven commands, a separator, then the checkable Keep-dates item. The separator
    // sits at index 7.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], w.OpenFile1);
    EXPECT_EQ(items[1], w.ExtractFile1);
    EXPECT_EQ(items[2], w.ExtractAll1);
    EXPECT_EQ(items[3], w.ExtractSelected1);
    EXPECT_EQ(items[4], w.Find1);
    EXPECT_EQ(items[5], w.TestArchive1);
    EXPECT_EQ(items[6], w.Properties1);
    EXPECT_TRUE(items[7]->isSeparator());
    EXPECT_EQ(items[8], w.KeepDatesAndPermissions1);
    // Alt+Return opens Properties, as the menu item's shortcut.
    EXPECT_EQ(w.Properties1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    EXPECT_EQ(w.ExtractSelected1->text().toStdString(), "Extract selected...");
    EXPECT_EQ(w.ExtractSelected1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(w.Find1->shortcut(), QKeySequence(QKeySequence::Find));
    EXPECT_EQ(w.KeepDatesAndPermissions1->text().toStdString(), "Keep dates and permissions");
    EXPECT_TRUE(w.KeepDatesAndPermissions1->isCheckable());
    EXPECT_FALSE(w.KeepDatesAndPermissions1->isChecked());
    EXPECT_EQ(w.OpenFile1->text().toStdString(), "Open...");
    EXPECT_EQ(w.ExtractFile1->text().toStdString(), "Extract Selected...");
    EXPECT_EQ(w.ExtractAll1->text().toStdString(), "Extract...");

    // The filter string alternates descriptions and patterns, separated by bars.
    EXPECT_EQ(w.OpenDialog.Filter, "All files|*.*|Tar Archive Files|"
                                   "*.tar;*.tar.gz;*.tgz;*.tar.xz;*.txz;*.tar.zst;*.tzst;*.tar.bz2;*.tbz2;*.tbz;*.tar.lz;*.tlz;"
                                   "*.tar.lz4;*.tar.lzma;*.tlzma");
    // FilterIndex 2 picks the second pair, so the dialog opens showing tar archives rather than
    // all files.
    EXPECT_EQ(w.OpenDialog.FilterIndex, 2);
    EXPECT_EQ(w.OpenDialog.DefaultExt, "tar");

    // The extraction dialog exists, named and titled, from start-up. It stays hidden until an
    // extraction runs.
    ASSERT_NE(dlgExtract(), nullptr);
    EXPECT_EQ(dlgExtract()->objectName().toStdString(), "dlgExtract");
    EXPECT_EQ(dlgExtract()->windowTitle().toStdString(), "Extracting files");
    EXPECT_FALSE(dlgExtract()->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindow, ListsAGnuTarArchiveNamedOnTheCommandLine)
{
    // The archive here comes from the system's GNU tar, so the test is skipped where tar is
    // missing.
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "GNU tar is not installed";
    const std::string src = tmp / "src";
    // Builds the source folder: readme.txt of 1536 bytes, an empty file, a 1048576-byte big.bin
    // made by truncate, and sub/notes.txt of 128 bytes. All of them, and sub itself, get one fixed
    // timestamp so the date column is predictable.
    ASSERT_EQ(ozlo::test::Run("mkdir -p " + ShellQuote(src + "/sub") + " && cd " + ShellQuote(src) +
                  " && head -c 1536 /dev/zero > readme.txt && : > empty.dat"
                  " && truncate -s 1048576 big.bin && head -c 128 /dev/zero > sub/notes.txt"
                  " && touch -d @1320674709 readme.txt empty.dat big.bin sub/notes.txt sub"),
              0);
    const std::string archive = tmp / "listing.tar";
    // GNU format with sub named as a folder. The archive thus holds a directory entry, sub/,
    // before its file.
    ASSERT_EQ(ozlo::test::Run("tar --format=gnu -cf " + ShellQuote(archive) + " -C " + ShellQuote(src) +
                  " readme.txt empty.dat big.bin sub"),
              0);

    // Only the first argument counts.
    gui::TfrmMain& w = Start({archive, tmp / "ignored.tar"});

    EXPECT_TRUE(dialogs.boxes.empty());
    // Sizes use units of 1024 and two decimals: 1536 / 1024 shows as 1.50 kB, 128 / 1024 = 0.125
    // shows as 0.13 kB, and 1048576 bytes shows as 1.00 MB. Both the directory and the empty file
    // show 0.00 kB.
    const std::vector<std::vector<std::string>> expected = {
        {"readme.txt", "1.50 kB", "07 Nov 2011 14:05:09"},
        {"empty.dat", "0.00 kB", "07 Nov 2011 14:05:09"},
        {"big.bin", "1.00 MB", "07 Nov 2011 14:05:09"},
        {"sub/", "0.00 kB", "07 Nov 2011 14:05:09"},
        {"sub/notes.txt", "0.13 kB", "07 Nov 2011 14:05:09"},
    };
    // Five entries plus the title row give six grid rows.
    ASSERT_EQ(Rows(), 1 + static_cast<int>(expected.size()));
    for (size_t r = 0; r < expected.size(); ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Cell(c, static_cast<int>(r) + 1), expected[r][static_cast<size_t>(c)]) << "row " << r + 1;
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + archive + "]");
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_NE(w.Archive, nullptr);
    EXPECT_TRUE(w.StringGrid->isVisible());

    // What the view draws: the title row as its header, the entries below.
    const QAbstractItemModel* m = w.StringGrid->model();
    // The model leaves out the title row, which it serves as header data. Model row 2 is therefore
    // grid row 3, big.bin.
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), "big.bin");
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), "1.00 MB");
    EXPECT_EQ(m->data(m->index(4, 2)).toString(), "07 Nov 2011 14:05:09");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    // The texts follow the regional settings when a cell is drawn.
    const TFormatSettings german = gui::FormatSettingsOf(QLocale(QLocale::German, QLocale::Germany));
    w.SetFormatSettings(german);
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "1,50 kB");
    EXPECT_EQ(Cell(2, 1), "07 " + german.ShortMonthNames[10] + " 2011 14:05:09");
}

// One way an archive can hold no entries. what names the case, and content is the file's bytes.
struct EmptyCase {
    const char* what;
    Bytes content;
};

class EmptyArchive : public MainWindow, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyArchive, ListsNoEntry)
{
    const std::string path = tmp / "empty.tar";
    WriteFile(path, GetParam().content);
    gui::TfrmMain& w = Start({path});
    EXPECT_TRUE(dialogs.boxes.empty());
    // An open archive without entries leaves the grid as at start-up: the title row plus one blank
    // row.
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_NE(w.Archive, nullptr);
    // With nothing listed, the menu's Extract item is disabled even though an archive is open.
    EXPECT_FALSE(ContextMenuExtractEnabled());
}

// CaseName turns each description into a valid test name.
INSTANTIATE_TEST_SUITE_P(MainWindow, EmptyArchive,
                         ::testing::Values(EmptyCase{"zero blocks only", ZeroBlocks(2)}, EmptyCase{"an empty file", Bytes()}),
                         [](const auto& info) { return CaseName(info.param.what); });

// An archive size and the count captions expected while it lists, in order. The path caption
// always follows last.
struct CaptionCase {
    int entries;
    std::vector<std::string> counts;
};

class CaptionCount : public MainWindow, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionCount, EveryThousandEntries)
{
    const CaptionCase& c = GetParam();
    const std::string path = Numbered(c.entries);
    // Started empty and loaded afterwards. The caption log then holds only what LoadArchive sets,
    // in order.
    Start();
    frmMain->LoadArchive(path);
    std::vector<std::string> expected;
    for (const std::string& n : c.counts)
        expected.push_back(std::string(kCaption) + " " + n);
    expected.push_back(std::string(kCaption) + " [" + path + "]");
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(Rows(), c.entries + 1);
    // The last entry is number entries - 1. For 3000 entries that is 2999: four digits, one zero
    // of padding, so f02999, on grid row 3000.
    EXPECT_EQ(Cell(0, c.entries),
              "f" + std::string(5 - std::to_string(c.entries - 1).size(), '0') + std::to_string(c.entries - 1));
}

// 999 entries never reach the first count. 1000 shows [1000] once. 3000 shows three counts before
// the path caption.
INSTANTIATE_TEST_SUITE_P(MainWindow, CaptionCount,
                         ::testing::Values(CaptionCase{999, {}}, CaptionCase{1000, {"[1000]"}},
                                           CaptionCase{3000, {"[1000]", "[2000]", "[3000]"}}),
                         [](const auto& info) { return std::to_string(info.param.entries); });

// The scripted answer to the 10,000-entry question, and the number of entries listed as a result.
struct TenThousandCase {
    TModalResult answer;
    int entries;
};

class TenThousandthEntry : public MainWindow, public ::testing::WithParamInterface<TenThousandCase> {};

TEST_P(TenThousandthEntry, AsksWhetherToGoOn)
{
    const TenThousandCase& c = GetParam();
    // 10500 entries leave 500 past the question, so the Yes case shows the listing going on.
    const std::string path = Numbered(10500);
    dialogs.answers = {c.answer};
    gui::TfrmMain& w = Start({path});
    // The question comes once, with Yes and No, even though the listing goes past 10,000 in the
    // Yes case.
    ASSERT_EQ(dialogs.boxes.size(), 1u);  // asked once
    EXPECT_EQ(dialogs.boxes[0].box.Text, kTenThousand);
    EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtWarning);
    EXPECT_EQ(dialogs.boxes[0].box.Buttons, gui::mbYes | gui::mbNo);
    EXPECT_EQ(Rows(), c.entries + 1);
    // Grid row 9999 holds f09998 either way. Row 10000 holds f09999 only after Yes; after No the
    // listing stops at 9999 entries.
    EXPECT_EQ(Cell(0, 9999), "f09998");
    EXPECT_EQ(Cell(0, 10000), c.entries > 9999 ? "f09999" : "");
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
    const bool sawTenThousand =
        std::find(captions.begin(), captions.end(), std::string(kCaption) + " [10000]") != captions.end();
    // The [10000] count caption appears only when the listing carries on after the question.
    EXPECT_EQ(sawTenThousand, c.answer == TModalResult::mrYes);
    EXPECT_TRUE(w.Button2->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, TenThousandthEntry,
                         ::testing::Values(TenThousandCase{TModalResult::mrNo, 9999},
                                           TenThousandCase{TModalResult::mrYes, 10500}),
                         [](const auto& info) { return std::string(info.param.answer == TModalResult::mrYes ? "Yes" : "No"); });

TEST_F(MainWindow, SecondArchiveReplacesAllRowsOfTheFirst)
{
    const std::string first = Small("first.tar", {"a1", "a2", "a3", "a4", "a5"});
    const std::string second = Small("second.tar", {"b1", "b2"});
    gui::TfrmMain& w = Start({first});
    ASSERT_EQ(Rows(), 6);

    // The scripted Open dialog returns the second archive when Button1 is clicked.
    dialogs.openAnswers = {second};
    QTest::mouseClick(w.Button1, Qt::LeftButton);

    // Two entries plus the title row. The empty row 3 and the model's two rows show that the first
    // archive's rows are gone, not just overwritten.
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 1), "b1");
    EXPECT_EQ(Cell(0, 2), "b2");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 2);
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + second + "]");
}

TEST_F(MainWindow, MissingFileOnTheCommandLineShowsTheErrorBeforeTheWindow)
{
    const std::string missing = tmp / "missing.tar";
    gui::TfrmMain& w = Start({missing});

    // An unreadable file gives one error box naming the path.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ScriptedDialogs::Box& box = dialogs.boxes[0];
    EXPECT_NE(box.box.Text.find(missing), std::string::npos) << box.box.Text;
    // Boxes carry a shorter caption than the window title in kCaption.
    EXPECT_EQ(box.box.Caption, "Ozlo Tar Extractor");
    EXPECT_EQ(box.box.Type, gui::TMsgDlgType::mtError);
    EXPECT_EQ(box.box.Buttons, gui::mbOK);
    // The box appeared while the main window was not yet on screen.
    EXPECT_FALSE(box.mainOnScreen);

    // Then the window: the title row alone, still the table's titles.
    EXPECT_TRUE(w.isVisible());
    // After the failed load the grid keeps a single row and no fixed rows. The header still shows
    // the column titles, because the model serves them as header data with zero data rows.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 0);
    EXPECT_FALSE(w.StringGrid->horizontalHeader()->isHidden());
    EXPECT_EQ(w.StringGrid->model()->headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 0);
    EXPECT_TRUE(TableShown());
    // The status stops at the Loading message, since the load never reached Ready. The caption
    // keeps its plain form.
    EXPECT_EQ(w.StatusText(1), "Loading " + missing);
    EXPECT_EQ(w.Caption(), kCaption);
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_EQ(w.Archive, nullptr);
}

TEST_F(MainWindow, FailedOpenAfterAGoodOneLeavesNoArchive)
{
    const std::string good = Small("good.tar", {"one", "two"});
    const std::string missing = tmp / "nothing-here.tar";
    gui::TfrmMain& w = Start({good});
    // With a two-entry archive open, the menu's Extract starts out enabled.
    ASSERT_TRUE(ContextMenuExtractEnabled());

    // A cancelled dialog changes nothing.
    dialogs.openAnswers = {std::nullopt, missing};
    w.OpenFile1->trigger();
    EXPECT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Rows(), 3);
    EXPECT_NE(w.Archive, nullptr);

    w.Button1->click();
    ASSERT_EQ(dialogs.openDialogs.size(), 2u);
    // The second dialog is again set up for tar archives, with the same filter index and default
    // extension as at start-up.
    EXPECT_EQ(dialogs.openDialogs[1].FilterIndex, 2);
    EXPECT_EQ(dialogs.openDialogs[1].DefaultExt, "tar");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].box.Text.find(missing), std::string::npos);
    // A failed open drops the previous archive and leaves only the grid's title row, while the
    // caption keeps the earlier path.
    EXPECT_EQ(w.Archive, nullptr);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Loading " + missing);
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + good + "]");
    EXPECT_TRUE(w.Button2->isEnabled());  // keeps its earlier state
    EXPECT_FALSE(ContextMenuExtractEnabled());

    // And the Extract command has nothing to work on.
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].box.Text, "Nothing to extract!");
}

struct NothingCase {
    const char* what;
    // Chooses between starting with no archive and starting with an empty one.
    bool emptyArchive;  // an archive without entries is open, or none at all
};

class NothingToExtract : public MainWindow, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingToExtract, ExtractRefuses)
{
    std::vector<std::string> params;
    if (GetParam().emptyArchive) {
        params.push_back(tmp / "empty.tar");
        // Two zero blocks end the archive at once, so it opens with no entries.
        WriteFile(params.back(), ZeroBlocks(2));
    }
    gui::TfrmMain& w = Start(params);
    w.ExtractAll1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, "Nothing to extract!");
    EXPECT_EQ(dialogs.boxes[0].box.Caption, "Ozlo Tar Extractor");
    EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtError);
    EXPECT_EQ(dialogs.boxes[0].box.Buttons, gui::mbOK);
    // The refusal comes before a destination folder is asked for.
    EXPECT_TRUE(dialogs.folderDialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, NothingToExtract,
                         ::testing::Values(NothingCase{"no archive", false}, NothingCase{"an archive without entries", true}),
                         [](const auto& info) { return CaseName(info.param.what); });

// Names dropped, relative to tmp, in order, and whether the drop should open an archive.
struct DropCase {
    std::vector<std::string> dropped;
    bool opens;
};

class DroppedFiles : public MainWindow, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedFiles, OpenOnlyAnExistingTarFile)
{
    const std::string good = Small("source.tar", {"inside"});
    // Every candidate name gets the same plain tar bytes, so only the name and the kind of path
    // decide the outcome.
    const Bytes tarBytes = ReadFile(good);
    for (const char* name : {"photos.tar", "photos.TAR", "Photos.Tar", "photos.tar.gz", "photos.TGZ", "photos.tar.xz",
                             "photos.Txz", "photos.tar.zst", "photos.tzst", "photos.TAR.BZ2", "photos.tbz2", "photos.ta",
                             "photos.gz", "photos.tar.lz", "photos.TLZ", "photos.tar.lz4", "photos.tar.LZMA",
                             "photos.tlzma", "photos.tbz"})
        WriteFile(tmp / name, tarBytes);
    WriteFile(tmp / "notes.txt", "just text");
    // A folder with a tar-like name, for the case that such a path is refused.
    ASSERT_TRUE(ForceDirectories(tmp / "x.tar"));

    const DropCase& c = GetParam();
    gui::TfrmMain& w = Start();
    std::vector<std::string> paths;
    for (const std::string& n : c.dropped)
        paths.push_back(tmp / n);
    Drop(paths);
    // Refused drops are ignored without a message box.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(w.Archive != nullptr, c.opens);
    if (c.opens) {
        EXPECT_EQ(Cell(0, 1), "inside");
        // The caption names the first dropped path, the one that was opened.
        EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + paths.front() + "]");
    } else {
        EXPECT_EQ(w.Caption(), kCaption);
        // A refused drop leaves the status panel empty, as at start-up.
        EXPECT_EQ(w.StatusText(1), "");
    }
}

// Compressed endings open too; the content tells the format, so a plain tar
// under such a name lists as well.
INSTANTIATE_TEST_SUITE_P(MainWindow, DroppedFiles,
                         ::testing::Values(DropCase{{"photos.tar"}, true}, DropCase{{"photos.TAR"}, true},
                                           DropCase{{"Photos.Tar"}, true}, DropCase{{"photos.tar", "notes.txt"}, true},
                                           DropCase{{"photos.tar.gz"}, true}, DropCase{{"photos.TGZ"}, true},
                                           DropCase{{"photos.tar.xz"}, true}, DropCase{{"photos.Txz"}, true},
                                           DropCase{{"photos.tar.zst"}, true}, DropCase{{"photos.tzst"}, true},
                                           DropCase{{"photos.TAR.BZ2"}, true}, DropCase{{"photos.tbz2"}, true},
                                           DropCase{{"photos.TLZ"}, true},
                                           DropCase{{"photos.tar.lz4"}, true}, DropCase{{"photos.tar.LZMA"}, true},
                                           DropCase{{"photos.tlzma"}, true}, DropCase{{"photos.tbz"}, true},
                                           DropCase{{"photos.ta"}, false}, DropCase{{"photos.gz"}, false},
                                           DropCase{{"photos.tar.lz"}, true},
                                           DropCase{{"x.tar"}, false},  // a folder
                                           DropCase{{"gone.tar"}, false},
                                           DropCase{{"notes.txt", "photos.tar", "photos.TAR"}, false}),
                         [](const auto& info) { return CaseName(std::to_string(info.index) + " " + info.param.dropped.front()); });

TEST_F(MainWindow, CompressedArchiveListsAsThePlainTar)
{
    const std::string folder = DataDir() + "/compressed/";
    // A test-data gzip archive listed through the command line.
    gui::TfrmMain& w = Start({folder + "small.tar.gz"});
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + folder + "small.tar.gz]");
    EXPECT_EQ(w.StatusText(1), "Ready");
    // Four entries plus the title row.
    ASSERT_EQ(w.StringGrid->RowCount(), 5);
    EXPECT_EQ(Cell(0, 1), "docs/");
    EXPECT_EQ(Cell(0, 4), "three.txt");
    EXPECT_TRUE(w.Button2->isEnabled());
}

TEST_F(MainWindow, CutShortCompressedArchiveListsWhatItCanAndSaysSo)
{
    const Bytes whole = ReadFile(DataDir() + "/compressed/small.tar.gz");
    const std::string cut = tmp / "cut.tar.gz";
    // Keeps the first 60% of the bytes: a 1000-byte file would be cut to 600.
    WriteFile(cut, whole.substr(0, whole.size() * 6 / 10));
    gui::TfrmMain& w = Start({cut});
    ASSERT_FALSE(dialogs.boxes.empty());
    const auto& box = dialogs.boxes.back().box;
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the phrase.
    EXPECT_EQ(box.Text.rfind("The compressed data is cut short after ", 0), 0u) << box.Text;
    EXPECT_NE(box.Text.find(" bytes; the entries before it are listed."), std::string::npos) << box.Text;
    EXPECT_EQ(box.Type, gui::TMsgDlgType::mtWarning);
    EXPECT_EQ(Cell(0, 1), "docs/");
    // The status panel repeats the warning in full.
    EXPECT_EQ(w.StatusText(1), box.Text);
}

// Bytes changed in a gzip member that decode without error: only the
// member's check at its end finds them, and it vouches for none of its 40
// entries. The status bar and the box tell them in one line.
TEST_F(MainWindow, FailedMemberCheckTellsItsManyEntriesInOneLine)
{
    // Forty entries, f100.txt to f139.txt, each 3000 bytes of one letter.
    ArchiveBuilder b;
    for (int i = 0; i < 40; ++i)
        b.File("f" + std::to_string(100 + i) + ".txt", Bytes(3000, static_cast<char>('a' + i % 26)));
    // A stored gzip member copies the tar bytes unchanged. StoredGzipOffset maps a tar offset to
    // where that byte sits in the packed data.
    Bytes packed = StoredGzipMember(b.End().Data());
    // Offsets 612 to 627 are 16 bytes inside the first file's data, which starts at 512 after its
    // header. XOR with 0x5a changes every one of them.
    for (size_t at = 512 + 100; at < 512 + 116; ++at)
        packed[StoredGzipOffset(at)] ^= 0x5a;
    const std::string path = tmp / "damaged.tar.gz";
    WriteFile(path, packed);

    gui::TfrmMain& w = Start({path});
    const std::string many =
        "40 entries from f100.txt to f139.txt lie in the bytes whose check failed: none of them can be trusted";
    const std::string status = "The compressed data is damaged in 1 place; the " + many + ".";
    EXPECT_EQ(w.StatusText(1), status);
    // The status text is also the panel's tooltip, so the part the window cuts off can still be
    // read.
    EXPECT_EQ(w.StatusBar->Panel(1)->toolTip().toStdString(), status);  // wider than the window
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const auto& box = dialogs.boxes[0].box;
    EXPECT_EQ(box.Type, gui::TMsgDlgType::mtWarning);
    EXPECT_NE(box.Text.find("the check there fails"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("\nThe " + many + "\n40 entries have bytes from damaged compressed data: do not trust them."),
              std::string::npos)
        << box.Text;
    // The per-entry wording is absent: forty entries are described by the single "many" line
    // instead.
    EXPECT_EQ(box.Text.find("come from damaged compressed data"), std::string::npos) << box.Text;
    // Forty entries plus the title row. The damaged data still lists every entry.
    ASSERT_EQ(w.StringGrid->RowCount(), 41);
    EXPECT_EQ(Cell(0, 40), "f139.txt");
}

#ifndef _WIN32
TEST_F(MainWindow, StatusBarShowsTheDecompressionWhileItRuns)
{
    // A named pipe whose writer waits before it writes: the window keeps
    // processing events meanwhile and tells what it is doing.
    const std::string fifo = tmp / "slow.tar.gz";
    // A named pipe readable only by the owner. Opening it for reading blocks until a writer
    // appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer waits 600 ms before writing, so the window is still decompressing when the 300 ms
    // timer fires.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        WriteFile(fifo, ReadFile(DataDir() + "/compressed/small.tar.gz"));
    });
    std::string seen;
    // The timer can only fire if the window keeps processing events while it reads the pipe inside
    // Start. It records the status panel at that moment.
    QTimer::singleShot(300, [&] { seen = frmMain->StatusText(1); });
    gui::TfrmMain& w = Start({fifo});
    // Joined before the checks, so the thread never outlives the captured references.
    writer.join();
    // The running status names the pipe and opens a parenthesis for its progress.
    EXPECT_EQ(seen.rfind("Decompressing " + fifo + " (", 0), 0u) << seen;
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(Cell(0, 4), "three.txt");
    // Properties cannot ask a pipe for its size.
    w.Properties1->trigger();
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_NE(dialogs.boxes.back().box.Text.find("\nArchive size: not known (read from a pipe)\n"), std::string::npos)
        << dialogs.boxes.back().box.Text;
}
#endif

TEST_F(MainWindow, ContextMenuFollowsTheWindowsState)
{
    const std::string two = Small("two.tar", {"one", "two"});
    const std::string none = tmp / "none.tar";
    // Two zero blocks make an archive that opens with no entries.
    WriteFile(none, ZeroBlocks(2));

    Start();
    // Each LoadArchive call changes whether Extract is enabled in the menu: off with no archive,
    // off with an empty one, on once entries are listed.
    EXPECT_FALSE(ContextMenuExtractEnabled());  // no archive
    frmMain->LoadArchive(none);
    EXPECT_FALSE(ContextMenuExtractEnabled());  // an archive without entries
    frmMain->LoadArchive(two);
    EXPECT_TRUE(ContextMenuExtractEnabled());
    // The Open item stays enabled in every state.
    EXPECT_TRUE(frmMain->OpenFile1->isEnabled());

    // Its Open... item opens the dialog.
    frmMain->OpenFile1->trigger();
    EXPECT_EQ(dialogs.openDialogs.size(), 1u);
}

TEST_F(MainWindow, OpenDropAndExtractDoNothingWhileTheExtractionDialogIsVisible)
{
    const std::string first = Small("first.tar", {"a"});
    const std::string dropped = Small("dropped.tar", {"b"});
    gui::TfrmMain& w = Start({first});
    // Kept to confirm, by identity, that none of the commands below replaced the open archive.
    const TTarArchive* open = w.Archive.get();

    // Shown without a modal loop, so the commands below run while it is visible.
    dlgExtract()->show();
    dialogs.openAnswers = {dropped};
    w.Button1->click();
    w.OpenFile1->trigger();
    Drop({dropped});
    w.Button2->click();
    EXPECT_TRUE(dialogs.openDialogs.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    // Neither a dialog nor a box appeared, and the first archive is still the one open.
    EXPECT_EQ(w.Archive.get(), open);
    EXPECT_EQ(Cell(0, 1), "a");

    // Once the dialog is hidden, drops work again.
    dlgExtract()->hide();
    Drop({dropped});
    EXPECT_EQ(Cell(0, 1), "b");
}

// An archive cut short after a whole entry whose size field makes the reader
// look for a wrapped size: the block it would look at is cut short too, so
// no header lies there and the entry stands as stored. The listing shows
// every whole entry, and the status says where the archive ends.
TEST_F(MainWindow, ArchiveCutShortListsEveryWholeEntry)
{
    HeaderFields cut;
    cut.name = "cut.bin";
    // The size field is octal with a trailing space: 144 octal is 1*64 + 4*8 + 4 = 100 bytes.
    cut.sizeField = Bytes("00000000144 ", 12);  // 100 bytes
    const std::string path = tmp / "truncated.tar";
    // No End() is called, so the file stops after the raw 176 bytes with no end-of-archive blocks.
    ArchiveBuilder().File("first.txt", "1").File("second.txt", "2").Header(cut, Bytes(100, 'x')).Raw(Bytes(176, 'z')).WriteTo(path);

    gui::TfrmMain& w = Start({path});

    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(TableShown());
    // Three entries plus the title row. cut.bin is listed even though the file ends early.
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(Cell(0, 1), "first.txt");
    EXPECT_EQ(Cell(0, 2), "second.txt");
    EXPECT_EQ(Cell(0, 3), "cut.bin");
    EXPECT_TRUE(w.Button2->isEnabled());
    // The status gives the position where the archive ends, instead of Ready.
    EXPECT_EQ(w.StatusText(1), "The archive ends early, at position 3072.");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
    EXPECT_NE(w.Archive, nullptr);
}

TEST_F(MainWindow, NestedOpenAtAProcessingPointTakesOverTheWindow)
{
    // 3000 entries guarantee the listing reaches its first processing point, after 1000 entries.
    const std::string big = Numbered(3000, "big.tar");
    const std::string other = Small("other.tar", {"x1", "x2"});
    gui::TfrmMain& w = Start();
    dialogs.openAnswers = {other};
    // Runs at the first processing point of the listing, after 1000 entries.
    QTimer::singleShot(0, &w, [&w] { w.Button1->click(); });
    // The zero-delay timer fires inside this call, at the listing's first processing point.
    w.LoadArchive(big);

    EXPECT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 1), "x1");
    EXPECT_EQ(Cell(0, 2), "x2");
    // The grid and the model show only the other archive's two entries; none of the big archive's
    // rows remain.
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 2);
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + other + "]");
    EXPECT_TRUE(w.Button2->isEnabled());
    ASSERT_NE(w.Archive, nullptr);
    TTarDirRec entry;
    // Archive is the other archive, already read to its end, not the big one stopped part-way.
    EXPECT_FALSE(w.Archive->ReadNextEntry(entry));  // the other archive was read to its end
    // The interrupted listing stopped where it was.
    EXPECT_EQ(std::count(captions.begin(), captions.end(), std::string(kCaption) + " [2000]"), 0);
}

TEST_F(MainWindow, NestedOpenThatFailsEndsTheInterruptedListing)
{
    const std::string big = Numbered(3000, "big.tar");
    const std::string missing = tmp / "missing.tar";
    gui::TfrmMain& w = Start();
    dialogs.openAnswers = {missing};
    QTimer::singleShot(0, &w, [&w] { w.Button1->click(); });
    w.LoadArchive(big);

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].box.Text.find(missing), std::string::npos);
    EXPECT_EQ(w.Archive, nullptr);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Loading " + missing);
    // The caption stays at the interrupted listing's [1000]. The failed open does not set a
    // caption, and the big listing never gets to set its path.
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [1000]");
    EXPECT_FALSE(w.Button2->isEnabled());
}

TEST_F(MainWindow, DropWhileTheReaderAsksReplacesTheArchiveBeingRead)
{
    // The reader asks about a damaged header from inside its walk; a file
    // dropped while that box is up lists another archive. The interrupted
    // walk then finishes on the archive it was reading, which must still be
    // there, and leaves the window to the new listing.
    HeaderFields damaged;
    damaged.name = "damaged";
    // 1 << 30 is 1073741824 bytes, far past the end of the file.
    damaged.size = int64_t{1} << 30;  // far more than the file holds
    // Eight bytes of zero digits and a NUL. The stored checksum cannot match the header, so the
    // header reads as damaged.
    damaged.checksumField = Bytes("0000000\0", 8);  // and wrong: damaged, not cut short
    const std::string path = tmp / "damaged.tar";
    // Layout: a good entry, the damaged header, then another good entry.
    ArchiveBuilder().File("before", "1").Header(damaged).File("after", "2").End().WriteTo(path);
    const std::string other = Small("other.tar", {"o1", "o2", "o3"});

    // whileShown runs while a box is up. Only the reader's corrupt-header question triggers the
    // drop, and its text is matched by name and offset.
    dialogs.whileShown = [&](const gui::TMessageBox& box) {
        if (box.Text == QueryText(TCorruptHeaderQuery{"damaged", 1536}))
            Drop({other});
    };
    // Yes answers the reader's question, so the interrupted walk goes on after the drop.
    dialogs.answers = {TModalResult::mrYes};
    gui::TfrmMain& w = Start({path});

    // The question is asked once. The dropped archive lists without any box of its own.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(0, 1), "o1");
    EXPECT_EQ(Cell(0, 3), "o3");
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + other + "]");
    ASSERT_NE(w.Archive, nullptr);
    TTarDirRec entry;
    // The window holds the dropped archive, read to its end.
    EXPECT_FALSE(w.Archive->ReadNextEntry(entry));
}

TEST_F(MainWindow, LocaleSettingsComeFromTheLocale)
{
    struct Case {
        QLocale locale;
        const char* thousands;
        const char* decimal;
        const char* nov;
        const char* time;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), ",", ".", "Nov", ":"},
        {QLocale(QLocale::German, QLocale::Germany), ".", ",", "Nov.", ":"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "\xC2\xA0", ",", "marrask.", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // FormatSettingsOf takes each separator and the month names from the given QLocale.
        const TFormatSettings fs = gui::FormatSettingsOf(c.locale);
        EXPECT_EQ(fs.ThousandSeparator, c.thousands);
        EXPECT_EQ(fs.DecimalSeparator, c.decimal);
        // Index 10 is November, since months count from 0.
        EXPECT_EQ(fs.ShortMonthNames[10], c.nov);
        EXPECT_EQ(fs.TimeSeparator, c.time);
    }
    // 1048575 is one byte short of 1 MiB. 1048575 / 1024 = 1023.999..., which rounds to 1024.00
    // but stays in kB. It is written with the German point for thousands and comma for decimals.
    EXPECT_EQ(SizeToText(1048575, gui::FormatSettingsOf(QLocale(QLocale::German, QLocale::Germany))), "1.024,00 kB");
}

// The first window on screens whose available area is too small for its
// first size, at scale factors 1 and 2, and on one where it fits: inside the
// area, centred, and at its first size where that fits. Each screen needs a
// program of its own.
struct ScreenCase {
    // Handed to the child run through OZLO_TEST_SCREEN.
    const char* screen;  // WIDTHxHEIGHT@SCALE in device pixels
    // True when the available area holds the first 856 x 484 size.
    bool firstSizeFits;
};

// A plain parameterised test, not the window fixture: each screen needs its own QApplication, so
// the window starts in a child process.
class FirstWindow : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FirstWindow, FitsTheAvailableAreaAndIsCentred)
{
    // Its own temporary folder, since this test has no fixture.
    TempDir tmp;
    const std::string out = tmp / "place.txt";
    // Reruns this very executable through /proc/self/exe with --print-first-place, on the
    // offscreen platform with the chosen screen. Its output goes to a file and its error output is
    // dropped.
    ASSERT_EQ(ozlo::test::Run("QT_QPA_PLATFORM=offscreen OZLO_TEST_SCREEN=" + std::string(GetParam().screen) + " " +
                  ShellQuote(std::filesystem::read_symlink("/proc/self/exe").string()) +
                  " --print-first-place > " + ShellQuote(out) + " 2>/dev/null"),
              0);
    QRect area, frame;
    QSize size;
    int v[10] = {};
    // Ten numbers, in order: the available area (x, y, width, height), the window frame (the same
    // four) and the window's width and height.
    ASSERT_EQ(std::sscanf(ReadFile(out).c_str(), "%d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6], &v[7], &v[8], &v[9]),
              10)
        << ReadFile(out);
    area = QRect(v[0], v[1], v[2], v[3]);
    frame = QRect(v[4], v[5], v[6], v[7]);
    size = QSize(v[8], v[9]);
    EXPECT_TRUE(area.contains(frame)) << "frame " << v[4] << "," << v[5] << " " << v[6] << "x" << v[7];
    // The centres may differ by one pixel, to allow for rounding when the spare space is odd.
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
    // When the first size fits it is kept exactly; otherwise the window must come out narrower
    // than 856.
    if (GetParam().firstSizeFits)
        EXPECT_EQ(size, QSize(856, 484));
    else
        EXPECT_LT(size.width(), 856);
}

// Two screens too small for the first size and two where it fits, one of each at scale 1 and at
// scale 2.
INSTANTIATE_TEST_SUITE_P(MainWindow, FirstWindow,
                         ::testing::Values(ScreenCase{"800x450@1", false}, ScreenCase{"1600x900@2", false},
                                           ScreenCase{"1920x1080@1", true}, ScreenCase{"3840x2160@2", true}),
                         [](const auto& info) { return CaseName(info.param.screen); });

// Ctrl+O opens, in the folder of the archive open now; the platform's Quit
// closes the window.
TEST_F(MainWindow, StandardShortcuts)
{
    const std::string folder = tmp / "archives";
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string path = folder + "/first.tar";
    // The archive is copied into its own folder, so the next dialog's starting folder can be told
    // apart from tmp.
    WriteFile(path, ReadFile(Small("first.tar", {"a"})));
    gui::TfrmMain& w = Start();
    w.activateWindow();
    // Shortcuts only reach an active window, so the test waits for activation before pressing
    // keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    dialogs.openAnswers = {path};
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.openDialogs.size(), 1u);
    // With no archive yet, the dialog gets an empty starting folder.
    EXPECT_EQ(dialogs.openDialogs[0].InitialDir, "");  // no archive yet: the current folder
    EXPECT_EQ(Cell(0, 1), "a");

    dialogs.openAnswers = {std::nullopt};
    // The platform's standard Open sequence. This dialog is cancelled, and only its starting
    // folder matters.
    QTest::keySequence(&w, QKeySequence::Open);
    ASSERT_EQ(dialogs.openDialogs.size(), 2u);
    EXPECT_EQ(dialogs.openDialogs[1].InitialDir, folder);

    EXPECT_EQ(w.Quit1->shortcut(), QKeySequence(QKeySequence::Quit));
    // The platform may bind no key to Quit. The press is tried only when a binding exists.
    if (!w.Quit1->shortcut().isEmpty()) {
        QTest::keySequence(&w, QKeySequence::Quit);
        EXPECT_FALSE(w.isVisible());
    }
}

// A name that its cell cuts off shows in full as a tooltip; one that fits
// has none.
TEST_F(MainWindow, CutOffNamesHaveATooltip)
{
    // 7 + 80 + 8 = 95 characters, within the 100-byte name field of a plain tar header.
    const std::string longName = "photos/" + std::string(80, 'x') + "/end.jpg";  // fits a plain header
    gui::TfrmMain& w = Start({Small("names.tar", {"short.txt", longName})});
    // Model rows 0 and 1 are the short and the long name, in the order Small stored them.
    const QRect shortCell = w.StringGrid->visualRect(w.StringGrid->model()->index(0, 0));
    const QRect longCell = w.StringGrid->visualRect(w.StringGrid->model()->index(1, 0));
    // A name that fits its cell gets an empty tooltip.
    EXPECT_EQ(w.StringGrid->ToolTipAt(shortCell.center()), "");
    EXPECT_EQ(w.StringGrid->ToolTipAt(longCell.center()).toStdString(), longName);
    // The size column gives none.
    const QRect sizeCell = w.StringGrid->visualRect(w.StringGrid->model()->index(1, 1));
    // Only the name column gives tooltips, even on the row whose name is cut off.
    EXPECT_EQ(w.StringGrid->ToolTipAt(sizeCell.center()), "");
}

TEST_F(MainWindow, PartsHaveAccessibleNames)
{
    gui::TfrmMain& w = Start();
    // The table, both buttons and the status bar are each checked for an accessible name and
    // description.
    for (const QWidget* part : {static_cast<const QWidget*>(w.StringGrid), static_cast<const QWidget*>(w.Button1),
                                static_cast<const QWidget*>(w.Button2), static_cast<const QWidget*>(w.StatusBar)}) {
        EXPECT_FALSE(part->accessibleName().isEmpty()) << part->objectName().toStdString();
        EXPECT_FALSE(part->accessibleDescription().isEmpty()) << part->objectName().toStdString();
    }
}

}  // namespace
}  // namespace ozlo::test
