// The main window driven as a user would: start-up, listings of real and
// generated archives, the open commands, drops, the context menu, errors,
// and commands run in the middle of a listing.
#include "Application.h"
#include "Extract.h"
#include "FormatText.h"
#include "GuiFixture.h"
#include "Main.h"
#include "Platform.h"
#include "ScriptedDialogs.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

using gui::dlgExtract;
using gui::frmMain;
using gui::TModalResult;

constexpr const char* kCaption = "Ozlo Tar Archive Extractor";
constexpr const char* kTenThousand =
    "More than 10,000 files detected, do you want to view all the files in the list?";

class MainWindow : public GuiTest {
protected:
    // The program's start: the main window, then the hidden extraction
    // dialog, then the main window shown (which lists the first argument).
    gui::TfrmMain& Start(const std::vector<std::string>& params = {})
    {
        gui::Application().Params = params;
        frmMain = new gui::TfrmMain;
        dlgExtract = new gui::TdlgExtract(frmMain);
        QObject::connect(frmMain, &QWidget::windowTitleChanged,
                         [this](const QString& title) { captions.push_back(title.toStdString()); });
        frmMain->show();
        return *frmMain;
    }

    // An archive of count empty files named f00000, f00001, ...
    std::string Numbered(int count, const std::string& name = "numbered.tar")
    {
        ArchiveBuilder b;
        char entry[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(entry, sizeof entry, "f%05d", i);
            b.File(entry, "");
        }
        const std::string path = tmp / name;
        b.End().WriteTo(path);
        return path;
    }

    std::string Small(const std::string& name, const std::vector<std::string>& entries)
    {
        ArchiveBuilder b;
        for (const std::string& e : entries)
            b.File(e, "data of " + e);
        const std::string path = tmp / name;
        b.End().WriteTo(path);
        return path;
    }

    static void Drop(const std::vector<std::string>& paths)
    {
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frmMain, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frmMain, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // Right click on the table; returns whether "Extract..." was enabled.
    static bool ContextMenuExtractEnabled()
    {
        QWidget* viewport = frmMain->StringGrid->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(viewport, &click);
        EXPECT_TRUE(frmMain->PopupMenu1->isVisible());
        const bool enabled = frmMain->ExtractAll1->isEnabled();
        // The hidden item follows too, but Qt reports a hidden action as disabled.
        EXPECT_FALSE(frmMain->ExtractFile1->isVisible());
        frmMain->PopupMenu1->close();
        return enabled;
    }

    // The next widget that the Tab key can reach after w.
    static QWidget* NextTabStop(QWidget* w)
    {
        for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(frmMain))
                return next;
        return nullptr;
    }

    static int Rows() { return frmMain->StringGrid->RowCount(); }
    static std::string Cell(int col, int row) { return frmMain->StringGrid->Cells(col, row); }
    static bool TableShown() { return !frmMain->StringGrid->isHidden(); }

    std::vector<std::string> captions;  // every caption the window got, in order
};

TEST_F(MainWindow, StartsEmptyWithItsLayout)
{
    gui::TfrmMain& w = Start();

    EXPECT_EQ(w.Caption(), kCaption);
    EXPECT_EQ(w.windowTitle().toStdString(), kCaption);
    EXPECT_EQ(w.size(), QSize(856, 484));
    EXPECT_EQ(w.Archive, nullptr);
    EXPECT_EQ(w.ExtractDir, DefaultDestination());
    EXPECT_TRUE(w.acceptDrops());

    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(Cell(0, 0), "File Name");
    EXPECT_EQ(Cell(1, 0), "Size");
    EXPECT_EQ(Cell(2, 0), "Date");
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_TRUE(w.StringGrid->isVisible());
    EXPECT_FALSE(w.StringGrid->horizontalHeader()->isHidden());
    EXPECT_EQ(w.StringGrid->model()->headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(0), 419);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(1), 145);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionSize(2), 177);
    EXPECT_EQ(w.StringGrid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(w.StringGrid->verticalHeader()->defaultSectionSize(), 16);
    EXPECT_EQ(w.StringGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.StringGrid->selectionMode(), QAbstractItemView::SingleSelection);

    EXPECT_EQ(w.StatusText(0), "Status  ");
    EXPECT_EQ(w.StatusText(1), "");
    EXPECT_EQ(w.Button1->text().toStdString(), "Open...");
    EXPECT_EQ(w.Button2->text().toStdString(), "Extract...");
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_EQ(w.Button2->parentWidget(), w.Panel5);

    // Places: the table, the strip on the right with Button2, Button1 above
    // it, the status bar along the bottom.
    EXPECT_EQ(w.StringGrid->geometry(), QRect(0, 0, 766, 464));
    EXPECT_EQ(w.Panel5->geometry(), QRect(766, 0, 90, 464));
    EXPECT_EQ(w.Button2->geometry(), QRect(6, 39, 77, 25));
    EXPECT_EQ(w.Button1->geometry(), QRect(773, 8, 76, 25));
    EXPECT_EQ(w.StatusBar->geometry(), QRect(0, 464, 856, 20));
    // Anchored to the right: a wider window keeps them at the edge.
    w.resize(1000, 600);
    EXPECT_EQ(w.Button1->geometry(), QRect(917, 8, 76, 25));
    EXPECT_EQ(w.StringGrid->geometry(), QRect(0, 0, 910, 580));

    // Focus moves from Button2 to Button1 to the table.
    EXPECT_EQ(NextTabStop(w.Button2), w.Button1);
    EXPECT_EQ(NextTabStop(w.Button1), w.StringGrid);

    const QList<QAction*> items = w.PopupMenu1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], w.OpenFile1);
    EXPECT_EQ(items[1], w.ExtractFile1);
    EXPECT_EQ(items[2], w.ExtractAll1);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], w.KeepDatesAndPermissions1);
    EXPECT_EQ(w.KeepDatesAndPermissions1->text().toStdString(), "Keep dates and permissions");
    EXPECT_TRUE(w.KeepDatesAndPermissions1->isCheckable());
    EXPECT_FALSE(w.KeepDatesAndPermissions1->isChecked());
    EXPECT_EQ(w.OpenFile1->text().toStdString(), "Open...");
    EXPECT_EQ(w.ExtractFile1->text().toStdString(), "Extract Selected...");
    EXPECT_EQ(w.ExtractAll1->text().toStdString(), "Extract...");

    EXPECT_EQ(w.OpenDialog.Filter, "All files|*.*|Tar Archive Files|*.tar");
    EXPECT_EQ(w.OpenDialog.FilterIndex, 2);
    EXPECT_EQ(w.OpenDialog.DefaultExt, "tar");

    ASSERT_NE(dlgExtract, nullptr);
    EXPECT_EQ(dlgExtract->objectName().toStdString(), "dlgExtract");
    EXPECT_EQ(dlgExtract->windowTitle().toStdString(), "Extracting files");
    EXPECT_FALSE(dlgExtract->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindow, ListsAGnuTarArchiveNamedOnTheCommandLine)
{
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "GNU tar is not installed";
    const std::string src = tmp / "src";
    ASSERT_EQ(ozlo::test::Run("mkdir -p " + ShellQuote(src + "/sub") + " && cd " + ShellQuote(src) +
                  " && head -c 1536 /dev/zero > readme.txt && : > empty.dat"
                  " && truncate -s 1048576 big.bin && head -c 128 /dev/zero > sub/notes.txt"
                  " && touch -d @1320674709 readme.txt empty.dat big.bin sub/notes.txt sub"),
              0);
    const std::string archive = tmp / "listing.tar";
    ASSERT_EQ(ozlo::test::Run("tar --format=gnu -cf " + ShellQuote(archive) + " -C " + ShellQuote(src) +
                  " readme.txt empty.dat big.bin sub"),
              0);

    // Only the first argument counts.
    gui::TfrmMain& w = Start({archive, tmp / "ignored.tar"});

    EXPECT_TRUE(dialogs.boxes.empty());
    const std::vector<std::vector<std::string>> expected = {
        {"readme.txt", "1.50 kB", "07 Nov 2011 14:05:09"},
        {"empty.dat", "0.00 kB", "07 Nov 2011 14:05:09"},
        {"big.bin", "1.00 MB", "07 Nov 2011 14:05:09"},
        {"sub/", "0.00 kB", "07 Nov 2011 14:05:09"},
        {"sub/notes.txt", "0.13 kB", "07 Nov 2011 14:05:09"},
    };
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
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), "big.bin");
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), "1.00 MB");
    EXPECT_EQ(m->data(m->index(4, 2)).toString(), "07 Nov 2011 14:05:09");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    // The texts follow the regional settings when a cell is drawn.
    gui::LoadFormatSettings(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "1,50 kB");
    EXPECT_EQ(Cell(2, 1), "07 " + FormatSettings().ShortMonthNames[10] + " 2011 14:05:09");
}

TEST_F(MainWindow, AnEmptyArchiveListsNoEntry)
{
    struct Case {
        const char* what;
        Bytes content;
    };
    const Case cases[] = {{"zero blocks only", ZeroBlocks(2)}, {"an empty file", Bytes()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp / "empty.tar";
        WriteFile(path, c.content);
        gui::TfrmMain& w = Start({path});
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
        EXPECT_EQ(Cell(0, 1), "");
        EXPECT_EQ(w.StatusText(1), "Ready");
        EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
        EXPECT_FALSE(w.Button2->isEnabled());
        EXPECT_NE(w.Archive, nullptr);
        EXPECT_FALSE(ContextMenuExtractEnabled());
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, CaptionCountsEveryThousandEntries)
{
    struct Case {
        int entries;
        std::vector<std::string> counts;
    };
    const Case cases[] = {{999, {}}, {1000, {"[1000]"}}, {3000, {"[1000]", "[2000]", "[3000]"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::string path = Numbered(c.entries);
        Start();
        frmMain->LoadArchive(path);
        std::vector<std::string> expected;
        for (const std::string& n : c.counts)
            expected.push_back(std::string(kCaption) + " " + n);
        expected.push_back(std::string(kCaption) + " [" + path + "]");
        EXPECT_EQ(captions, expected);
        EXPECT_EQ(Rows(), c.entries + 1);
        EXPECT_EQ(Cell(0, c.entries), "f" + std::string(5 - std::to_string(c.entries - 1).size(), '0') +
                                           std::to_string(c.entries - 1));
        captions.clear();
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, TenThousandthEntryAsksWhetherToGoOn)
{
    const std::string path = Numbered(10500);
    struct Case {
        TModalResult answer;
        int entries;
    };
    for (const Case c : {Case{TModalResult::mrNo, 9999}, Case{TModalResult::mrYes, 10500}}) {
        SCOPED_TRACE(c.entries);
        dialogs.answers = {c.answer};
        gui::TfrmMain& w = Start({path});
        ASSERT_EQ(dialogs.boxes.size(), 1u);  // asked once
        EXPECT_EQ(dialogs.boxes[0].box.Text, kTenThousand);
        EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtWarning);
        EXPECT_EQ(dialogs.boxes[0].box.Buttons, gui::mbYes | gui::mbNo);
        EXPECT_EQ(Rows(), c.entries + 1);
        EXPECT_EQ(Cell(0, 9999), "f09998");
        EXPECT_EQ(Cell(0, 10000), c.entries > 9999 ? "f09999" : "");
        EXPECT_EQ(w.StatusText(1), "Ready");
        EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
        const bool sawTenThousand =
            std::find(captions.begin(), captions.end(), std::string(kCaption) + " [10000]") != captions.end();
        EXPECT_EQ(sawTenThousand, c.answer == TModalResult::mrYes);
        EXPECT_TRUE(w.Button2->isEnabled());
        captions.clear();
        dialogs.boxes.clear();
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, SecondArchiveReplacesAllRowsOfTheFirst)
{
    const std::string first = Small("first.tar", {"a1", "a2", "a3", "a4", "a5"});
    const std::string second = Small("second.tar", {"b1", "b2"});
    gui::TfrmMain& w = Start({first});
    ASSERT_EQ(Rows(), 6);

    dialogs.openAnswers = {second};
    QTest::mouseClick(w.Button1, Qt::LeftButton);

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

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ScriptedDialogs::Box& box = dialogs.boxes[0];
    EXPECT_NE(box.box.Text.find(missing), std::string::npos) << box.box.Text;
    EXPECT_EQ(box.box.Caption, "Ozlo Tar Extractor");
    EXPECT_EQ(box.box.Type, gui::TMsgDlgType::mtError);
    EXPECT_EQ(box.box.Buttons, gui::mbOK);
    EXPECT_FALSE(box.mainOnScreen);

    // Then the window: the title row alone, drawn as an ordinary row.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 0);
    EXPECT_TRUE(w.StringGrid->horizontalHeader()->isHidden());
    EXPECT_EQ(w.StringGrid->model()->data(w.StringGrid->model()->index(0, 0)).toString(), "File Name");
    EXPECT_TRUE(TableShown());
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
    EXPECT_EQ(dialogs.openDialogs[1].FilterIndex, 2);
    EXPECT_EQ(dialogs.openDialogs[1].DefaultExt, "tar");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].box.Text.find(missing), std::string::npos);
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

TEST_F(MainWindow, ExtractRefusesWhenThereIsNothingToExtract)
{
    const std::string empty = tmp / "empty.tar";
    WriteFile(empty, ZeroBlocks(2));
    struct Case {
        const char* what;
        std::vector<std::string> params;
    };
    for (const Case& c : {Case{"no archive", {}}, Case{"an archive without entries", {empty}}}) {
        SCOPED_TRACE(c.what);
        gui::TfrmMain& w = Start(c.params);
        w.ExtractAll1->trigger();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].box.Text, "Nothing to extract!");
        EXPECT_EQ(dialogs.boxes[0].box.Caption, "Ozlo Tar Extractor");
        EXPECT_EQ(dialogs.boxes[0].box.Type, gui::TMsgDlgType::mtError);
        EXPECT_EQ(dialogs.boxes[0].box.Buttons, gui::mbOK);
        EXPECT_TRUE(dialogs.folderDialogs.empty());
        dialogs.boxes.clear();
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, DropOpensOnlyAnExistingTarFile)
{
    const std::string good = Small("source.tar", {"inside"});
    const Bytes tarBytes = ReadFile(good);
    for (const char* name : {"photos.tar", "photos.TAR", "Photos.Tar", "photos.tar.gz", "photos.tgz", "photos.ta"})
        WriteFile(tmp / name, tarBytes);
    WriteFile(tmp / "notes.txt", "just text");
    ASSERT_TRUE(ForceDirectories(tmp / "x.tar"));

    struct Case {
        std::vector<std::string> dropped;
        bool opens;
    };
    const Case cases[] = {
        {{"photos.tar"}, true},
        {{"photos.TAR"}, true},
        {{"Photos.Tar"}, true},
        {{"photos.tar", "notes.txt"}, true},
        {{"photos.tar.gz"}, false},
        {{"photos.tgz"}, false},
        {{"photos.ta"}, false},
        {{"x.tar"}, false},  // a folder
        {{"gone.tar"}, false},
        {{"notes.txt", "photos.tar", "photos.TAR"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.front());
        gui::TfrmMain& w = Start();
        std::vector<std::string> paths;
        for (const std::string& n : c.dropped)
            paths.push_back(tmp / n);
        Drop(paths);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(w.Archive != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(Cell(0, 1), "inside");
            EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + paths.front() + "]");
        } else {
            EXPECT_EQ(w.Caption(), kCaption);
            EXPECT_EQ(w.StatusText(1), "");
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, ContextMenuFollowsTheWindowsState)
{
    const std::string two = Small("two.tar", {"one", "two"});
    const std::string none = tmp / "none.tar";
    WriteFile(none, ZeroBlocks(2));

    Start();
    EXPECT_FALSE(ContextMenuExtractEnabled());  // no archive
    frmMain->LoadArchive(none);
    EXPECT_FALSE(ContextMenuExtractEnabled());  // an archive without entries
    frmMain->LoadArchive(two);
    EXPECT_TRUE(ContextMenuExtractEnabled());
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
    const TTarArchive* open = w.Archive.get();

    dlgExtract->show();
    dialogs.openAnswers = {dropped};
    w.Button1->click();
    w.OpenFile1->trigger();
    Drop({dropped});
    w.Button2->click();
    EXPECT_TRUE(dialogs.openDialogs.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(w.Archive.get(), open);
    EXPECT_EQ(Cell(0, 1), "a");

    dlgExtract->hide();
    Drop({dropped});
    EXPECT_EQ(Cell(0, 1), "b");
}

// An archive cut short after a whole entry whose size field makes the reader
// look for a wrapped size: the block it would look at is cut short too, so
// no header lies there and the entry stands as stored. The listing shows
// every whole entry, and the status says where the archive ends.
TEST_F(MainWindow, ArchiveCutShortListsEveryWholeEntry)
{
    HeaderSpec cut;
    cut.name = "cut.bin";
    cut.sizeField = Bytes("00000000144 ", 12);  // 100 bytes
    const std::string path = tmp / "truncated.tar";
    ArchiveBuilder().File("first.txt", "1").File("second.txt", "2").Header(cut, Bytes(100, 'x')).Raw(Bytes(176, 'z')).WriteTo(path);

    gui::TfrmMain& w = Start({path});

    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(w.StringGrid->Rows().FixedRows(), 1);
    EXPECT_EQ(Cell(0, 1), "first.txt");
    EXPECT_EQ(Cell(0, 2), "second.txt");
    EXPECT_EQ(Cell(0, 3), "cut.bin");
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_EQ(w.StatusText(1), "The archive ends early, at position 3072.");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + path + "]");
    EXPECT_NE(w.Archive, nullptr);
}

TEST_F(MainWindow, NestedOpenAtAProcessingPointTakesOverTheWindow)
{
    const std::string big = Numbered(3000, "big.tar");
    const std::string other = Small("other.tar", {"x1", "x2"});
    gui::TfrmMain& w = Start();
    dialogs.openAnswers = {other};
    // Runs at the first processing point of the listing, after 1000 entries.
    QTimer::singleShot(0, &w, [&w] { w.Button1->click(); });
    w.LoadArchive(big);

    EXPECT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 1), "x1");
    EXPECT_EQ(Cell(0, 2), "x2");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 2);
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + other + "]");
    EXPECT_TRUE(w.Button2->isEnabled());
    ASSERT_NE(w.Archive, nullptr);
    TTarDirRec entry;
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
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [1000]");
    EXPECT_FALSE(w.Button2->isEnabled());
}

TEST_F(MainWindow, DropWhileTheReaderAsksReplacesTheArchiveBeingRead)
{
    // The reader asks about a damaged header from inside its walk; a file
    // dropped while that box is up lists another archive. The interrupted
    // walk then finishes on the archive it was reading, which must still be
    // there, and leaves the window to the new listing.
    HeaderSpec damaged;
    damaged.name = "damaged";
    damaged.size = int64_t{1} << 30;  // far more than the file holds
    const std::string path = tmp / "damaged.tar";
    ArchiveBuilder().File("before", "1").Header(damaged).File("after", "2").End().WriteTo(path);
    const std::string other = Small("other.tar", {"o1", "o2", "o3"});

    dialogs.whileShown = [&](const gui::TMessageBox& box) {
        if (box.Text == QueryText(TCorruptHeaderQuery{"damaged", 1536}))
            Drop({other});
    };
    dialogs.answers = {TModalResult::mrYes};
    gui::TfrmMain& w = Start({path});

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(0, 1), "o1");
    EXPECT_EQ(Cell(0, 3), "o3");
    EXPECT_TRUE(TableShown());
    EXPECT_EQ(w.StatusText(1), "Ready");
    EXPECT_EQ(w.Caption(), std::string(kCaption) + " [" + other + "]");
    ASSERT_NE(w.Archive, nullptr);
    TTarDirRec entry;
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
        gui::LoadFormatSettings(c.locale);
        const TFormatSettings& fs = FormatSettings();
        EXPECT_EQ(fs.ThousandSeparator, c.thousands);
        EXPECT_EQ(fs.DecimalSeparator, c.decimal);
        EXPECT_EQ(fs.ShortMonthNames[10], c.nov);
        EXPECT_EQ(fs.TimeSeparator, c.time);
    }
    gui::LoadFormatSettings(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeToText(1048575), "1.024,00 kB");
}

}  // namespace
}  // namespace ozlo::test
