// The Win32 window driven through its messages, as a user would drive it:
// archives listed into the list view and read back from it, the status bar,
// the context menu, drops of files, extraction runs with scripted answers,
// and Escape, the close box and the main window's close during a run; and
// the program's resources.
#include "AppTexts.h"
#include "MainWindow.h"
#include "TarFixture.h"
#include "WinDialogs.h"
#include "WinWindows.h"
#include "platform/Platform.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

using win::TBoxAnswer;

// Answers the boxes and dialogs from a script and records the boxes' texts.
class ScriptedDialogs : public win::TDialogs {
public:
    std::vector<std::string> boxes;
    std::vector<win::TBoxButtons> buttons;  // the buttons of each box
    std::deque<TBoxAnswer> answers;  // the first button of each box when empty
    std::deque<std::string> archives, folders;

    TBoxAnswer MessageBox(HWND, const win::TBox& box) override
    {
        boxes.push_back(box.Text);
        buttons.push_back(box.Buttons);
        if (!answers.empty()) {
            const TBoxAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        switch (box.Buttons) {
        case win::TBoxButtons::YesNo: return TBoxAnswer::Yes;
        case win::TBoxButtons::CancelRetrySkipAll: return TBoxAnswer::Cancel;
        default: return TBoxAnswer::OK;
        }
    }
    bool OpenFile(HWND, const std::string&, std::string& fileName) override { return Take(archives, fileName); }
    bool SelectFolder(HWND, std::string& folder) override { return Take(folders, folder); }

private:
    static bool Take(std::deque<std::string>& from, std::string& out)
    {
        if (from.empty())
            return false;
        out = from.front();
        from.pop_front();
        return true;
    }
};

std::string ListText(HWND list, int row, int column)
{
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Utf8FromWide(buffer);
}

std::string StatusText(HWND status, int panel)
{
    wchar_t buffer[1024] = {};
    ::SendMessageW(status, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(buffer));
    return Utf8FromWide(buffer);
}

std::string WindowText(HWND window)
{
    wchar_t buffer[1024] = {};
    ::GetWindowTextW(window, buffer, 1024);
    return Utf8FromWide(buffer);
}

// A drop of files as Explorer makes it: a DROPFILES block with wide names.
HDROP MakeDrop(const std::vector<std::string>& files)
{
    std::wstring names;
    for (const std::string& f : files)
        names += WideText(f) + L'\0';
    names += L'\0';
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class WinWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
        win::SetDialogs(&dialogs);
        win::RememberSwitch(win::kKeepDatesSetting, false);  // as on a first run
        TFormatSettings settings;  // "," and "." whatever the machine's locale
        window = std::make_unique<win::TMainWindow>(settings);
        if (window->Handle() == nullptr || window->ListView() == nullptr)
            GTEST_SKIP() << "no window could be made: is there a display (DISPLAY) for wine?";
    }
    void TearDown() override
    {
        window.reset();
        win::SetDialogs(nullptr);
        // A main window that was closed left WM_QUIT behind.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    void Show(const std::vector<std::string>& params = {}) { window->Show(SW_SHOWNORMAL, params); }
    void Command(int id) { ::SendMessageW(window->Handle(), WM_COMMAND, static_cast<WPARAM>(id), 0); }
    int Rows() const { return static_cast<int>(::SendMessageW(window->ListView(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string Cell(int row, int column) const { return ListText(window->ListView(), row, column); }
    std::string Status() const { return StatusText(window->StatusBar(), 1); }
    void ClickTitle(int column)
    {
        NMLISTVIEW click{};
        click.hdr.hwndFrom = window->ListView();
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        ::SendMessageW(window->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    }
    // The sort arrow a column's title shows: HDF_SORTUP, HDF_SORTDOWN or 0.
    int TitleArrow(int column) const
    {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(window->ListView()), column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
    bool Enabled(HWND control) const { return ::IsWindowEnabled(control) != FALSE; }
    bool MenuItemEnabled(int id)
    {
        HMENU menu = window->ContextMenu();
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
        ::DestroyMenu(menu);
        return (state & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    bool MenuItemChecked(int id)
    {
        HMENU menu = window->ContextMenu();
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
        ::DestroyMenu(menu);
        return (state & MF_CHECKED) != 0;
    }

    std::string Small(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& entries)
    {
        ArchiveBuilder b;
        for (const auto& [entry, data] : entries)
            b.File(entry, data);
        const std::string path = tmp.Path() + "\\" + name;
        b.End().WriteTo(path);
        return path;
    }
    std::string Numbered(int count)
    {
        ArchiveBuilder b;
        char entry[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(entry, sizeof entry, "f%05d", i);
            b.File(entry, "x");
        }
        const std::string path = tmp.Path() + "\\numbered.tar";
        b.End().WriteTo(path);
        return path;
    }

    ScriptedDialogs dialogs;
    TempDir tmp;
    std::unique_ptr<win::TMainWindow> window;
};

// The empty window says where to begin, over the list, until an archive is
// listed.
TEST_F(WinWindow, EmptyHintUntilAnArchiveIsOpen)
{
    Show();
    EXPECT_TRUE(::IsWindowVisible(window->EmptyHint()));
    EXPECT_EQ(WindowText(window->EmptyHint()), "Open an archive with Ctrl+O, or drop it here");
    RECT hint{}, list{};
    ::GetWindowRect(window->EmptyHint(), &hint);
    ::GetWindowRect(window->ListView(), &list);
    RECT inside{};
    EXPECT_TRUE(::IntersectRect(&inside, &hint, &list) && ::EqualRect(&inside, &hint));
    // It takes no clicks: they reach the list below it.
    EXPECT_EQ(::GetWindowLongPtrW(window->EmptyHint(), GWL_STYLE) & SS_NOTIFY, 0);

    const std::string path = Small("a.tar", {{"inside", "x"}});
    ::SendMessageW(window->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
    EXPECT_EQ(Cell(0, 0), "inside");
    EXPECT_FALSE(::IsWindowVisible(window->EmptyHint()));
}

// "Keep dates and permissions" is remembered from one run of the program
// to the next, on and off.
TEST_F(WinWindow, KeepDatesAndPermissionsIsRemembered)
{
    EXPECT_FALSE(MenuItemChecked(win::kKeepDatesCommand));
    for (bool keep : {true, false}) {
        Command(win::kKeepDatesCommand);
        window.reset();  // the program ends, and starts again
        window = std::make_unique<win::TMainWindow>(TFormatSettings{});
        EXPECT_EQ(MenuItemChecked(win::kKeepDatesCommand), keep);
        EXPECT_EQ(window->Logic().KeepDatesAndPermissions, keep);
    }
}

TEST_F(WinWindow, StartsWithOneEmptyRowAndItsParts)
{
    Show();
    EXPECT_EQ(WindowText(window->Handle()), app::kCaption);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(StatusText(window->StatusBar(), 0), "Status  ");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(WindowText(window->OpenButton()), "Open...");
    EXPECT_EQ(WindowText(window->ExtractButton()), "Extract...");
    EXPECT_FALSE(Enabled(window->ExtractButton()));
    EXPECT_TRUE(MenuItemEnabled(win::kOpenCommand));
    EXPECT_FALSE(MenuItemEnabled(win::kExtractCommand));
    // The three columns, sizes aligned at the right.
    const char* titles[] = {"File Name", "Size", "Date"};
    for (int column = 0; column < 3; ++column) {
        wchar_t title[64] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_FMT;
        c.pszText = title;
        c.cchTextMax = 64;
        ASSERT_TRUE(::SendMessageW(window->ListView(), LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                                   reinterpret_cast<LPARAM>(&c)));
        EXPECT_EQ(Utf8FromWide(title), titles[column]);
        EXPECT_EQ(c.fmt & LVCFMT_JUSTIFYMASK, column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT);
    }
    // The list is an owner-data list: rows are asked for when shown.
    EXPECT_NE(::GetWindowLongPtrW(window->ListView(), GWL_STYLE) & LVS_OWNERDATA, 0);
    // Ctrl+O is the accelerator of Open...
    HACCEL table = ::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(win::kAcceleratorsId));
    ACCEL accel{};
    ASSERT_EQ(::CopyAcceleratorTableW(table, &accel, 1), 1);
    EXPECT_EQ(accel.key, 'O');
    EXPECT_EQ(accel.fVirt & (FCONTROL | FVIRTKEY), FCONTROL | FVIRTKEY);
    EXPECT_EQ(accel.cmd, win::kOpenCommand);
}

TEST_F(WinWindow, ListsAnArchiveWithUnicodeNames)
{
    const std::string path = Small("\u00c4rchiv.tar", {{"\u00dcbersicht.txt", "u"},
                                                       {"\u65e5\u672c\u8a9e.txt", Bytes(2048, 'j')},
                                                       {"dir/readme", ""}});
    Show({path});
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 0), "\u00dcbersicht.txt");
    EXPECT_EQ(Cell(1, 0), "\u65e5\u672c\u8a9e.txt");
    EXPECT_EQ(Cell(2, 0), "dir/readme");
    EXPECT_EQ(Cell(1, 1), "2.00 kB");
    EXPECT_NE(Cell(0, 2), "");
    EXPECT_EQ(Status(), "Ready");
    EXPECT_EQ(WindowText(window->Handle()), std::string(app::kCaption) + " [" + path + "]");
    EXPECT_TRUE(Enabled(window->ExtractButton()));
    EXPECT_TRUE(MenuItemEnabled(win::kExtractCommand));
}

// A click on a column's title sorts by it, a second the other way, a third
// brings back the archive's order; the title's arrow follows.
TEST_F(WinWindow, ClickingATitleSortsAndAThirdClickGoesBack)
{
    Show({Small("a.tar", {{"b", Bytes(300, 'b')}, {"c", "c"}, {"a", Bytes(2000, 'a')}})});
    const struct {
        int column;
        std::vector<std::string> names;
        int arrow;  // the sorted title's format flag; 0: no arrow anywhere
    } clicks[] = {
        {1, {"c", "b", "a"}, HDF_SORTUP},
        {1, {"a", "b", "c"}, HDF_SORTDOWN},
        {1, {"b", "c", "a"}, 0},
        {0, {"a", "b", "c"}, HDF_SORTUP},
    };
    for (const auto& click : clicks) {
        ClickTitle(click.column);
        EXPECT_EQ((std::vector<std::string>{Cell(0, 0), Cell(1, 0), Cell(2, 0)}), click.names);
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(TitleArrow(column), column == click.column ? click.arrow : 0) << column;
    }
}

// Ctrl+F shows the find box; what is typed filters the rows and the status
// counts them; Ctrl+A and Extract selected take the rows shown; Escape
// clears the box and brings every row and the earlier status back.
TEST_F(WinWindow, FindFiltersTheRowsAndSelectAllTakesWhatIsShown)
{
    Show({Small("a.tar", {{"d/one.h", "1"}, {"d/two.c", "2"}, {"x.h", "3"}, {"y.txt", "4"}})});
    EXPECT_FALSE(::IsWindowVisible(window->FindBox()));
    Command(win::kFindCommand);
    ASSERT_TRUE(::IsWindowVisible(window->FindBox()));
    EXPECT_EQ(::GetFocus(), window->FindBox());
    ::SetWindowTextW(window->FindBox(), L".H");
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "d/one.h");
    EXPECT_EQ(Cell(1, 0), "x.h");
    EXPECT_EQ(Status(), "2 of 4 entries");

    ::SetFocus(window->ListView());
    Command(win::kSelectAllCommand);
    EXPECT_EQ(window->SelectedEntries(), (std::vector<int>{0, 2}));
    const std::string dest = tmp.Path() + "\\out";
    dialogs.folders = {dest};
    Command(win::kExtractSelectedCommand);
    EXPECT_EQ(NativeTree(dest), (std::map<std::string, std::string>{{"d", "d"}, {"d\\one.h", "f:1"}, {"x.h", "f:3"}}));
    EXPECT_EQ(Status(), "Done");

    ::SetWindowTextW(window->FindBox(), L".");
    EXPECT_EQ(Status(), "4 of 4 entries");
    ::SetFocus(window->FindBox());
    Command(IDCANCEL);  // Escape
    EXPECT_FALSE(::IsWindowVisible(window->FindBox()));
    EXPECT_EQ(WindowText(window->FindBox()), "");
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Status(), "Ready");
    EXPECT_TRUE(window->SelectedEntries().empty());
    Command(win::kExtractSelectedCommand);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], "No entry is selected: select the entries to extract first.");
}

TEST_F(WinWindow, TenThousandEntriesAskFirst)
{
    const std::string path = Numbered(10001);
    dialogs.answers = {TBoxAnswer::No};
    Show({path});
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{app::kTenThousandQuestion}));
    EXPECT_EQ(Rows(), 9999);
    EXPECT_EQ(Cell(9998, 0), "f09998");
    EXPECT_EQ(Status(), "Ready");
}

TEST_F(WinWindow, PropertiesBoxDescribesTheOpenArchive)
{
    Show();
    EXPECT_FALSE(MenuItemEnabled(win::kPropertiesCommand));
    dialogs.archives = {Small("a.tar", {{"a", "1"}, {"b", "22"}})};
    Command(win::kOpenCommand);
    ASSERT_TRUE(MenuItemEnabled(win::kPropertiesCommand));
    Command(win::kPropertiesCommand);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].find("Format: POSIX ustar\nCompression: none\nEntries: 2 (2 files)\n"), std::string::npos)
        << dialogs.boxes[0];
}

TEST_F(WinWindow, OpenCommandAndErrorBox)
{
    Show();
    dialogs.archives = {Small("a.tar", {{"a", "1"}})};
    Command(win::kOpenCommand);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), "a");
    dialogs.archives = {tmp.Path() + "\\missing.tar"};
    Command(win::kOpenCommand);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].find("missing.tar"), std::string::npos) << dialogs.boxes[0];
    EXPECT_EQ(window->Logic().Archive, nullptr);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Status(), "Loading " + tmp.Path() + "\\missing.tar");
    EXPECT_TRUE(Enabled(window->ExtractButton()));  // keeps its earlier state
    EXPECT_FALSE(MenuItemEnabled(win::kExtractCommand));
    Command(win::kExtractCommand);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1], "Nothing to extract!");
}

TEST_F(WinWindow, DroppedFilesOpenOnlyAnExistingTarFile)
{
    Show();
    const std::string tar = Small("dropped.TGZ.tar", {{"inside", "1"}});
    const std::string text = tmp.Path() + "\\notes.txt";
    WriteFile(text, "notes");
    ::SendMessageW(window->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({text, tar})), 0);
    EXPECT_EQ(window->Logic().Archive, nullptr);
    ::SendMessageW(window->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({tar, text})), 0);
    EXPECT_EQ(window->Logic().ArchiveName, tar);
    EXPECT_EQ(Cell(0, 0), "inside");
}

TEST_F(WinWindow, ExtractsWithUnicodeNamesAndSaysDone)
{
    const std::string path = Small("a.tar", {{"\u00dcbersicht.txt", "u"}, {"\u65e5\u672c\u8a9e/\u8a9e.txt", "ja"}});
    Show({path});
    const std::string dest = tmp.Path() + "\\\u00e4 out";
    dialogs.folders = {dest};
    Command(win::kKeepDatesCommand);
    EXPECT_TRUE(MenuItemChecked(win::kKeepDatesCommand));
    Command(win::kExtractCommand);
    EXPECT_EQ(Status(), "Done");
    EXPECT_TRUE(window->ExtractDialog().Run().KeepAttributes());
    EXPECT_FALSE(window->ExtractDialog().Visible());
    EXPECT_TRUE(Enabled(window->Handle()));
    const std::map<std::string, std::string> expected = {
        {"\u00dcbersicht.txt", "f:u"},
        {"\u65e5\u672c\u8a9e", "d"},
        {"\u65e5\u672c\u8a9e\\\u8a9e.txt", "f:ja"},
    };
    EXPECT_EQ(NativeTree(dest), expected);

    // Into the same folder again: the overwrite warning, answered Cancel,
    // starts nothing and leaves the status as it was.
    dialogs.folders = {dest};
    dialogs.answers = {TBoxAnswer::Cancel};
    Command(win::kExtractCommand);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(Status(), "Done");
}

// Escape, the close box and the Cancel button stop a run after the file
// being written; closing the main window stops it too and then ends the
// window.
TEST_F(WinWindow, EscapeCloseBoxAndMainWindowCloseStopTheRun)
{
    const std::string path = Numbered(300);
    Show({path});
    window->ExtractDialog().Run().SetRefreshInterval(std::chrono::nanoseconds(0));
    const HWND dialog = window->ExtractDialog().Handle();
    const HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(WindowText(cancel), "Cancel");
    EXPECT_EQ(WindowText(dialog), "Extracting files");
    struct {
        const char* way;
        HWND target;
        UINT message;
        WPARAM wParam;
    } stops[] = {
        {"Escape", cancel, WM_KEYDOWN, VK_ESCAPE},
        {"close box", dialog, WM_SYSCOMMAND, SC_CLOSE},
        {"Cancel", cancel, BM_CLICK, 0},
    };
    int run = 0;
    for (const auto& stop : stops) {
        const std::string dest = tmp.Path() + "\\out" + std::to_string(run++);
        dialogs.folders = {dest};
        // Waiting in the queue until the run first lets the window work.
        ::PostMessageW(stop.target, stop.message, stop.wParam, 0);
        Command(win::kExtractCommand);
        EXPECT_EQ(Status(), "Stopped by user") << stop.way;
        EXPECT_FALSE(window->ExtractDialog().Visible()) << stop.way;
        EXPECT_LT(NativeTree(dest).size(), 300u) << stop.way;
    }

    dialogs.folders = {tmp.Path() + "\\closed"};
    ::PostMessageW(window->Handle(), WM_CLOSE, 0, 0);
    Command(win::kExtractCommand);
    EXPECT_FALSE(::IsWindow(window->Handle()));
    EXPECT_LT(NativeTree(tmp.Path() + "\\closed").size(), 300u);
    MSG quit;
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WinWindow, RetryQuestionSkipLeavesTheEntryOut)
{
    // A file where the entry's folder should be: the entry cannot be written.
    const std::string path = Small("a.tar", {{"block/inside", "x"}, {"after", "y"}});
    Show({path});
    const std::string dest = tmp.Path() + "\\out";
    ASSERT_TRUE(ForceDirectories(dest));
    WriteFile(dest + "\\block", "a file");
    dialogs.folders = {dest};
    dialogs.answers = {TBoxAnswer::OK, TBoxAnswer::Skip};  // overwrite warning, then the error
    Command(win::kExtractCommand);
    // The overwrite warning, the error, then the list of what was left out.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.buttons[1], win::TBoxButtons::CancelRetrySkipAll);
    EXPECT_EQ(dialogs.boxes[2].rfind("1 entry was not extracted.", 0), 0u) << dialogs.boxes[2];
    EXPECT_EQ(Status(), "1 entry was not extracted");
    EXPECT_EQ(ReadFile(dest + "\\after"), "y");
}

// "Skip all" answers the error question for the rest of the run; the
// entries skipped are listed at the end.
TEST_F(WinWindow, SkipAllAsksOnce)
{
    const std::string path = Small("a.tar", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    Show({path});
    const std::string dest = tmp.Path() + "\\out";
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(ForceDirectories(dest + "\\" + name));  // folders where the files should go
    dialogs.folders = {dest};
    dialogs.answers = {TBoxAnswer::OK, TBoxAnswer::SkipAll};
    Command(win::kExtractCommand);
    // The overwrite warning, one error question, then the list.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.buttons[1], win::TBoxButtons::CancelRetrySkipAll);
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(dialogs.boxes[2].find(std::string("Skipped: \"") + name + "\""), std::string::npos)
            << dialogs.boxes[2];
    EXPECT_EQ(Status(), "3 entries were not extracted");
    EXPECT_EQ(ReadFile(dest + "\\d"), "4");
}

}  // namespace
}  // namespace ozlo::test

namespace ozlo::test {
namespace {

// The program's resources: the icon, the version and the manifest that asks
// for the common controls 6 and per-monitor DPI awareness.
TEST(WinResources, IconVersionAndManifest)
{
    const HMODULE self = ::GetModuleHandleW(nullptr);
    EXPECT_NE(::LoadIconW(self, MAKEINTRESOURCEW(win::kIconId)), nullptr);

    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    std::vector<char> version(::GetFileVersionInfoSizeW(path, nullptr));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(path, 0, static_cast<DWORD>(version.size()), version.data()));
    wchar_t* description = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(version.data(), L"\\StringFileInfo\\040904b0\\FileDescription",
                                 reinterpret_cast<void**>(&description), &length));
    EXPECT_EQ(Utf8FromWide(description), "Ozlo Tar Extractor");

    HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* manifest = static_cast<const char*>(::LockResource(::LoadResource(self, found)));
    const std::string text(manifest, ::SizeofResource(self, found));
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

}  // namespace
}  // namespace ozlo::test
