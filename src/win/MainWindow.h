// The main window of the Windows program: a list view of the entries (owner
// data: rows are formatted only when shown) that sorts by a column's title
// and filters by a find box above it, Open... and Extract... buttons, a
// context menu, a status bar of two panels and the drop of files from
// Explorer, as views over the application layer's main window.
#pragma once

#include "EntryOrder.h"
#include "ExtractDialog.h"
#include "MainView.h"
#include "MainWindowLogic.h"
#include "WinApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ozlo::win {

class TMainWindow : private app::TMainView, private TTarPrompts, private app::TEntryKeys {
public:
    // Makes the window, hidden, with the texts in the locale's settings.
    explicit TMainWindow(const TFormatSettings& Settings);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // Shows the window, fitted to the screen, and lists the archive named
    // first in Params.
    void Show(int ShowCommand, const std::vector<std::string>& Params);

    HWND Handle() const { return window_; }
    HWND ListView() const { return list_; }
    HWND StatusBar() const { return status_; }
    HWND OpenButton() const { return openButton_; }
    HWND ExtractButton() const { return extractButton_; }
    // The hint over the list while no archive is open.
    HWND EmptyHint() const { return hint_; }
    // The find box above the list, hidden until Ctrl+F.
    HWND FindBox() const { return find_; }
    TExtractDialog& ExtractDialog() { return *dialog_; }
    app::TMainWindowLogic& Logic() { return logic_; }
    // The context menu as it would come up now.
    HMENU ContextMenu();
    // The text of a list cell as the list view shows it.
    std::string CellText(int Row, int Column) const;
    // The entries of the rows selected now, by their number in the archive.
    std::vector<int> SelectedEntries() const;

private:
    // One entry: 32 bytes, its name in one of the name chunks.
    struct TRow {
        int64_t Size;
        double ModTime;
        uint32_t NameChunk;
        uint32_t NameOffset;
        uint32_t NameLength;
        uint32_t IsFolder;  // a folder entry: extracting it takes what lies below
    };
    // Rows and names are kept in fixed pieces, so a long listing never
    // copies what it holds to grow.
    static constexpr size_t kPageRows = 65536;
    static constexpr size_t kChunkBytes = size_t{1} << 20;
    struct TChunk {
        std::unique_ptr<char[]> Bytes;
        size_t Size = 0, Used = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ApplyDpi(UINT Dpi);
    void PlaceControls();
    void PlaceEmptyHint();
    void FitNameColumn();
    void FitToScreen();
    void Command(int Id);
    void DropFiles(HDROP Drop);
    void ShowContextMenu(int X, int Y);
    void Close();
    // Runs a command at the handler's edge: an error is shown in the error
    // box, and a close asked for meanwhile happens once the outermost
    // command returned.
    template <typename Body>
    void Guarded(Body&& body);
    const TRow& RowAt(size_t Row) const { return pages_[Row / kPageRows][Row % kPageRows]; }
    void FillCell(NMLVDISPINFOW& Info);

    // ---- the order and the find box ----
    // The rows shown (not counting the single empty row), and the entry
    // each one shows.
    size_t ShownRows() const;
    int EntryOfRow(int Row) const { return order_.Active() ? order_.EntryAt(Row) : Row; }
    void ColumnClicked(int Column);
    // The rows after the order or the filter changed: none selected, the
    // first at the top, the sort arrow on the sorted column's title.
    void ShowOrder();
    void ShowSortArrow();
    void ShowFind();
    void CloseFind();
    void FindChanged();
    // Ctrl+A: the find box's text while it has the keyboard, else every row.
    void SelectAll();
    void ExtractSelected();
    // ---- app::TEntryKeys ----
    int EntryCount() const override { return static_cast<int>(rows_); }
    std::string_view EntryName(int Entry) const override;
    int64_t EntrySize(int Entry) const override { return RowAt(static_cast<size_t>(Entry)).Size; }
    double EntryTime(int Entry) const override { return RowAt(static_cast<size_t>(Entry)).ModTime; }

    // ---- app::TMainView ----
    void ShowStatus(const std::string& Text) override;
    std::string Status() const override { return status_text_; }
    void ShowCaption(const std::string& Text) override;
    void ClearEntries() override;
    void ShowEntries(bool Visible) override;
    void AddEntry(const TTarDirRec& Entry) override;
    void EndEntries() override;
    void EnableExtract(bool Enabled) override;
    void ShowEmptyHint(bool Visible) override;
    void TakeFocusBack() override;
    void ProcessMessages() override;
    bool ExtractionRunning() const override;
    bool AskYesNo(const std::string& Text) override;
    void Warn(const std::string& Text) override;
    void Inform(const std::string& Text) override;
    bool ChooseArchive(const std::string& InitialDir, std::string& FileName) override;
    bool ChooseFolder(std::string& Folder) override;
    TTarPrompts& ReaderPrompts() override { return *this; }
    TExtractRun& Extraction() override { return dialog_->Run(); }
    bool OverwriteDeclined() const override { return dialog_->OverwriteDeclined(); }
    std::vector<std::string> NotExtracted() const override { return dialog_->NotExtracted(); }
    std::string WriteProblem(const std::string& Folder) override;
    void WarnWithList(const std::string& Text, const std::vector<std::string>& Lines) override;
    // ---- TTarPrompts ----
    bool Ask(const TCorruptHeaderQuery& Query) override;
    void Tell(const TSizeAdjustedNotice& Notice) override;

    // The window a box should stay in front of: the extraction dialog while
    // it is up.
    HWND BoxOwner() const;

    HWND window_ = nullptr, list_ = nullptr, status_ = nullptr, panel_ = nullptr;
    HWND openButton_ = nullptr, extractButton_ = nullptr, hint_ = nullptr, find_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    std::unique_ptr<TExtractDialog> dialog_;
    TFormatSettings settings_;
    app::TMainWindowLogic logic_{*this};

    std::vector<std::unique_ptr<TRow[]>> pages_;
    std::vector<TChunk> chunks_;
    size_t rows_ = 0;
    bool emptyRow_ = true;   // the single empty row stands
    app::TEntryOrder order_;
    bool findShown_ = false;
    std::wstring cell_;      // the text of the cell shown last
    std::string status_text_;  // the status bar's second panel
    std::string cellUtf8_;

    int busy_ = 0;            // commands running, nested ones counted
    bool closeAsked_ = false; // a close waits for them to return
};

}  // namespace ozlo::win
