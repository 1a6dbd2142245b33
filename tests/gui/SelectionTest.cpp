// Choosing entries in the window: Extract selected, sorting by a column,
// the find box and Test archive driven as a user would.
#include "GuiFixture.h"
#include "Main.h"
#include "ScriptedDialogs.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

// Fixture for the selection tests: it builds one sample archive, selects rows in the view, reads
// names back from the view and runs Extract selected into a new folder on each call.
class Selection : public GuiTest {
protected:
    // d/ with two files, then top files; every file holds "data of NAME".
    std::string Sample()
    {
        // In archive order the entries become view rows 0 to 5: d/, d/one.h, d/two.cpp, top.txt,
        // big.bin, x.h; the tests pick rows by these indexes.
        ArchiveBuilder b;
        b.File("d/", "", '5');
        for (const char* name : {"d/one.h", "d/two.cpp", "top.txt", "big.bin", "x.h"})
            b.File(name, std::string("data of ") + name + (std::string(name) == "big.bin" ? std::string(3000, 'b') : ""));
        const std::string path = tmp / "sample.tar";
        b.End().WriteTo(path);
        return path;
    }

    void SelectViewRows(const std::vector<int>& rows)
    {
        // The old selection is cleared first so rows from an earlier call don't stay selected; the
        // Rows flag selects each whole row from its column 0 index.
        QItemSelectionModel* s = frmMain->StringGrid->selectionModel();
        s->clearSelection();
        const QAbstractItemModel* m = frmMain->StringGrid->model();
        for (int r : rows)
            s->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::string ViewName(int row) const
    {
        const QAbstractItemModel* m = frmMain->StringGrid->model();
        // Reads through the view's model, so the name follows the current sort and find filter,
        // unlike StringGrid->Cells, which keeps the archive's order.
        return m->data(m->index(row, 0)).toString().toStdString();
    }

    // Extract selected into a fresh folder; the files written there.
    std::map<std::string, std::string> ExtractSelected()
    {
        // ++runs gives out1, out2, ... so each run writes into an empty folder and Tree shows only
        // that run; the answer is queued before the trigger because the folder dialog takes it
        // from the front of folderAnswers.
        const std::string out = tmp / ("out" + std::to_string(++runs));
        dialogs.folderAnswers.push_back(out);
        frmMain->ExtractSelected1->trigger();
        // When no folder was made, as when nothing was written, the result is an empty map.
        return std::filesystem::exists(out) ? Tree(out) : std::map<std::string, std::string>{};
    }

    int runs = 0;
};

TEST_F(Selection, ExtractSelectedWritesTheSelectedFilesAndWhatIsBelowAFolder)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    SelectViewRows({2, 5});  // d/two.cpp and x.h
    // The parent folder d is written for d/two.cpp even though its row was not selected; Tree
    // marks folders with "d" and files with "f:" and their contents.
    EXPECT_EQ(ExtractSelected(), (std::map<std::string, std::string>{{"d", "d"},
                                                                     {"d/two.cpp", "f:data of d/two.cpp"},
                                                                     {"x.h", "f:data of x.h"}}));
    EXPECT_EQ(w.StatusText(1), "Done");
    SelectViewRows({0});  // the folder d/
    // Selecting only the folder row writes everything below it.
    EXPECT_EQ(ExtractSelected(), (std::map<std::string, std::string>{{"d", "d"},
                                                                     {"d/one.h", "f:data of d/one.h"},
                                                                     {"d/two.cpp", "f:data of d/two.cpp"}}));
    // Extract... still writes everything.
    dialogs.folderAnswers.push_back(tmp / "all");
    w.ExtractAll1->trigger();
    // Six paths: the folder d and the five files.
    EXPECT_EQ(Tree(tmp / "all").size(), 6u);
}

TEST_F(Selection, NothingSelectedSaysSo)
{
    StartProgram({Sample()});
    frmMain->StringGrid->clearSelection();
    frmMain->ExtractSelected1->trigger();
    // With nothing selected there is one box and no folder dialog is asked for.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].box.Text, "No entry is selected: select the entries to extract first.");
    EXPECT_TRUE(dialogs.folderDialogs.empty());
}

TEST_F(Selection, FindFiltersTheRowsAndSelectAllTakesWhatIsShown)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    w.Find1->trigger();
    ASSERT_TRUE(w.FindEdit->isVisible());
    // ".H" matches d/one.h and x.h, so the find box ignores case.
    QTest::keyClicks(w.FindEdit, ".H");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 2);
    EXPECT_EQ(ViewName(0), "d/one.h");
    EXPECT_EQ(ViewName(1), "x.h");
    EXPECT_EQ(w.StatusText(1), "2 of 6 entries");

    w.StringGrid->selectAll();
    // selectAll takes only the two rows the filter shows.
    EXPECT_EQ(ExtractSelected(), (std::map<std::string, std::string>{{"d", "d"},
                                                                     {"d/one.h", "f:data of d/one.h"},
                                                                     {"x.h", "f:data of x.h"}}));
    EXPECT_EQ(w.StatusText(1), "Done");  // the run's outcome
    QTest::keyClick(w.FindEdit, Qt::Key_Backspace);
    // After Backspace the filter is ".", which matches every entry but d/, so 5 of 6.
    EXPECT_EQ(w.StatusText(1), "5 of 6 entries");  // ".": every name with a dot

    QTest::keyClick(w.FindEdit, Qt::Key_Escape);
    EXPECT_FALSE(w.FindEdit->isVisible());
    EXPECT_EQ(w.FindEdit->text(), "");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 6);
    // Escape empties and hides the find box, so all six rows come back.
    EXPECT_EQ(w.StatusText(1), "Ready");  // as before the find box counted
}

TEST_F(Selection, ClickingATitleSortsAndAThirdClickGoesBack)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    QHeaderView* titles = w.StringGrid->horizontalHeader();
    // Emitting sectionClicked drives the window's handler as a click would; column 1 is Size,
    // where d/ is the smallest and big.bin the largest.
    emit titles->sectionClicked(1);  // Size, ascending
    EXPECT_EQ(ViewName(0), "d/");
    EXPECT_EQ(ViewName(5), "big.bin");
    // The arrow points up, which Qt calls DescendingOrder.
    EXPECT_TRUE(titles->isSortIndicatorShown());
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    // The second click on the same title reverses the order.
    emit titles->sectionClicked(1);
    EXPECT_EQ(ViewName(0), "big.bin");
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
    // Selection and extraction follow what is shown.
    SelectViewRows({0});
    // Row 0 is big.bin in the reversed view, so the extraction writes big.bin.
    EXPECT_EQ(ExtractSelected().count("big.bin"), 1u);
    // The third click drops the sort and the archive's order returns.
    emit titles->sectionClicked(1);
    EXPECT_EQ(ViewName(0), "d/");
    EXPECT_EQ(ViewName(1), "d/one.h");
    // No arrow after the third click; Cells counts rows from 1 here, so its row 5 is the fifth
    // entry, big.bin.
    EXPECT_FALSE(titles->isSortIndicatorShown());
    // The grid's own terms keep the archive's order all along.
    EXPECT_EQ(w.StringGrid->Cells(0, 5), "big.bin");
}

TEST_F(Selection, ANewListingBringsBackTheArchivesOrder)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    // Sorts by name and filters to "d/", which matches d/, d/one.h and d/two.cpp; loading again
    // must undo both.
    emit w.StringGrid->horizontalHeader()->sectionClicked(0);
    w.Find1->trigger();
    QTest::keyClicks(w.FindEdit, "d/");
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 3);
    w.LoadArchive(Sample());
    EXPECT_EQ(w.StringGrid->model()->rowCount(), 6);
    EXPECT_EQ(ViewName(0), "d/");
    EXPECT_EQ(ViewName(1), "d/one.h");
    EXPECT_FALSE(w.StringGrid->horizontalHeader()->isSortIndicatorShown());
}

// Double-click (or Enter) writes the entry into a private folder and hands
// it to the desktop; the folder goes with the window.
TEST_F(Selection, OpeningAnEntryWritesItPrivatelyAndHandsItToTheDesktop)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    const QAbstractItemModel* m = w.StringGrid->model();
    // activated is emitted as a double-click or Enter would; row 1 is d/one.h.
    emit w.StringGrid->activated(m->index(1, 0));  // d/one.h
    ASSERT_EQ(dialogs.openedDocuments.size(), 1u);
    const std::string opened = dialogs.openedDocuments[0];
    EXPECT_EQ(ReadFile(opened), "data of d/one.h");
    const std::string folder = w.OpenFolder();
    // rfind with position 0 returns 0 only when the path starts with the private folder.
    EXPECT_EQ(opened.rfind(folder + "/", 0), 0u) << opened;
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Mode 0700: only the owner may enter the folder or read the copies.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    EXPECT_EQ(w.StatusText(1), "Opened d/one.h");
    // A folder entry opens nothing.
    emit w.StringGrid->activated(m->index(0, 0));
    // Activating the folder row adds nothing to openedDocuments.
    EXPECT_EQ(dialogs.openedDocuments.size(), 1u);
    // No application for it: the box says so, and where the copy is.
    dialogs.openDocumentAnswer = false;
    emit w.StringGrid->activated(m->index(3, 0));  // top.txt
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().box.Text.rfind("No application could open \"top.txt\". Its copy is in " + folder, 0),
              0u)
        << dialogs.boxes.back().box.Text;
    // Destroying the window must remove the private folder.
    frmMain.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Selection, DraggingRowsOutOffersTheWrittenFiles)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    // With nothing selected there is no drag data.
    EXPECT_EQ(w.DragOutData(), nullptr);  // nothing selected
    SelectViewRows({0, 1, 3});            // d/, d/one.h, top.txt
    std::unique_ptr<QMimeData> data(w.DragOutData());
    ASSERT_NE(data, nullptr);
    const QList<QUrl> urls = data->urls();
    // Three rows but two URLs: d/one.h lies inside d/, so only the folder and top.txt are offered.
    ASSERT_EQ(urls.size(), 2);
    const std::string d = urls[0].toLocalFile().toStdString();
    const std::string top = urls[1].toLocalFile().toStdString();
    // Written inside the private folder, the folder with what lies below it.
    EXPECT_EQ(d.rfind(w.OpenFolder() + "/", 0), 0u) << d;
    EXPECT_EQ(d.substr(d.size() - 2), "/d");
    EXPECT_EQ(Tree(d), (std::map<std::string, std::string>{{"one.h", "f:data of d/one.h"}, {"two.cpp", "f:data of d/two.cpp"}}));
    EXPECT_EQ(ReadFile(top), "data of top.txt");
    // A second drag gets a folder of its own: no question about files there.
    SelectViewRows({3});
    std::unique_ptr<QMimeData> again(w.DragOutData());
    ASSERT_NE(again, nullptr);
    // The second drag's top.txt has another path, and no box asks about files already there.
    EXPECT_NE(again->urls()[0], urls[1]);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Selection, PropertiesDescribeTheArchive)
{
    gui::TfrmMain& w = StartProgram({Sample()});
    w.Properties1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::string& text = dialogs.boxes[0].box.Text;
    // The six entries are five files and the folder d/.
    EXPECT_NE(text.find("\nEntries: 6 (5 files, 1 folder)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nListing: The whole archive was read."), std::string::npos) << text;
}

TEST_F(Selection, DetailsColumnsForEachKind)
{
    const std::string src = tmp / "src";
    // The archive is made by the system tar so that it holds real modes, a symbolic link, a hard
    // link and a named pipe.
    if (!HaveProgram("tar"))
        GTEST_SKIP() << "needs GNU tar";
    // chmod 4751 sets setuid, shown as rws r-x --x; chmod 1777 sets the sticky bit, shown as
    // rwxrwxrwt; dir is archived first, so hard becomes a hard link to dir/file.
    ASSERT_EQ(ozlo::test::Run("mkdir -p " + ShellQuote(src + "/dir") + " && cd " + ShellQuote(src) +
                              " && echo hello > dir/file && chmod 4751 dir/file && chmod 1777 dir" +
                              " && ln -s file dir/link && ln dir/file hard && mkfifo pipe" +
                              " && tar --format=gnu --owner=ann --group=staff -cf ../d.tar dir hard pipe"),
              0);
    gui::TfrmMain& w = StartProgram({tmp / "d.tar"});
    QHeaderView* titles = w.StringGrid->horizontalHeader();
    // Columns 3 to 6 hold the details and start hidden.
    for (int c = 3; c < 7; ++c)
        EXPECT_TRUE(titles->isSectionHidden(c)) << c;  // off at start
    const QAbstractItemModel* m = w.StringGrid->model();
    const std::vector<std::vector<std::string>> expected = {
        {"dir/", "folder", "rwxrwxrwt", "ann/staff", ""},
        {"dir/file", "file", "rwsr-x--x", "ann/staff", ""},
        {"dir/link", "symbolic link", "rwxrwxrwx", "ann/staff", "file"},
        {"hard", "hard link", "rwsr-x--x", "ann/staff", "dir/file"},
        {"pipe", "other", "rw-r--r--", "ann/staff", ""},
    };
    ASSERT_EQ(m->rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(m->data(m->index(r, 0)).toString().toStdString(), expected[r][0]);
        for (int c = 3; c < 7; ++c)
            EXPECT_EQ(m->data(m->index(r, c)).toString().toStdString(), expected[r][static_cast<size_t>(c - 2)])
                << "row " << r << " column " << c;
    }
    // Row 3 is the hard link, which shows 0.00 kB.
    EXPECT_EQ(m->data(m->index(3, 1)).toString(), "0.00 kB");  // a link shows no size
    EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), "Link target");
    w.StringGrid->SetColumnShown(3, true);
    EXPECT_FALSE(titles->isSectionHidden(3));
    // Showing a column sets column 0 to the viewport width less 145, 177 and 100, but at least
    // 419: a width of 900 gives 478, one of 800 gives 419.
    EXPECT_EQ(titles->sectionSize(0), w.StringGrid->viewport()->width() - 145 - 177 - 100 > 419
                                          ? w.StringGrid->viewport()->width() - 145 - 177 - 100
                                          : 419);

    // A symbolic link and a hard link open the file they lead to.
    emit w.StringGrid->activated(m->index(2, 0));
    emit w.StringGrid->activated(m->index(3, 0));
    // Both link rows open the file they lead to, whose contents are "hello\n".
    ASSERT_EQ(dialogs.openedDocuments.size(), 2u);
    EXPECT_EQ(ReadFile(dialogs.openedDocuments[0]), "hello\n");
    EXPECT_EQ(ReadFile(dialogs.openedDocuments[1]), "hello\n");
}

TEST_F(Selection, TestArchiveSumsUpTheProblems)
{
    // The size field "-1\0" damages this header; the listing asks about it, and that question gets
    // the queued mrNo.
    HeaderFields bad;
    bad.name = "bad";
    bad.sizeField = Bytes("-1\0", 3);
    const std::string path = tmp / "damaged.tar";
    // No End(), so the archive stops without end blocks after "later".
    ArchiveBuilder().File("a", "1").Header(bad).File("later", "2").WriteTo(path);  // no end blocks
    dialogs.answers.push_back(gui::TModalResult::mrNo);  // the listing's question about the header
    gui::TfrmMain& w = StartProgram({path});
    // The count is taken after the start, since the listing has already shown a box.
    const size_t before = dialogs.boxes.size();
    w.TestArchive1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), before + 1);
    // Two entries, a and later, with two bytes of data in all.
    EXPECT_EQ(dialogs.boxes.back().box.Text, "2 entries read, 0.00 kB of data: 1 problem.\n"
                                             "position 1536: a damaged header was skipped");
    EXPECT_EQ(w.StatusText(1), "Test: 1 problem found");

    // This archive has its end blocks, so the test finds no problem.
    ArchiveBuilder().File("a", "1").End().WriteTo(tmp / "sound.tar");
    w.LoadArchive(tmp / "sound.tar");
    w.TestArchive1->trigger();
    EXPECT_EQ(dialogs.boxes.back().box.Text, "1 entry read, 0.00 kB of data: no problems found.");
    EXPECT_EQ(w.StatusText(1), "Test: no problems found");
}

}  // namespace
}  // namespace ozlo::test
