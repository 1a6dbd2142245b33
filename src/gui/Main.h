// The main window: the entry table, the Open and Extract commands, the drop
// of an archive file onto the window, and the listing of an archive.
#pragma once

#include "Dialogs.h"
#include "EntryTable.h"
#include "StatusBar.h"
#include "tar/TarReader.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace ozlo {
class TArchiveInput;
}

namespace ozlo::gui {

class TdlgExtract;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Ozlo Tar Archive Extractor";

    // Builds the window, runs FormCreate and makes the hidden extraction
    // dialog.
    explicit TfrmMain(QWidget* parent = nullptr);

    // ---- controls, owned by the window ----
    QMenu* PopupMenu1 = nullptr;
    QAction* OpenFile1 = nullptr;     // "Open..."
    QAction* ExtractFile1 = nullptr;  // "Extract Selected...", never visible
    QAction* ExtractAll1 = nullptr;   // "Extract..."
    // "Keep dates and permissions": checkable; the next runs give files and
    // folders the archive's dates and permissions. Remembered between runs
    // of the program (off the first time).
    QAction* KeepDatesAndPermissions1 = nullptr;
    QAction* Quit1 = nullptr;         // the platform's Quit shortcut, closes the window
    TOpenDialog OpenDialog;
    QFrame* Panel5 = nullptr;
    QPushButton* Button1 = nullptr;  // "Open..."
    QPushButton* Button2 = nullptr;  // "Extract..."
    TStatusBar* StatusBar = nullptr;
    TStringGrid* StringGrid = nullptr;
    // Shown over the table while no archive is open.
    QLabel* EmptyHint = nullptr;
    // Escape: stops an open or a listing in progress.
    QAction* StopOpen1 = nullptr;
    // The extraction dialog, a child of the window.
    TdlgExtract* dlgExtract = nullptr;

    // The archive now open, or none. Only LoadArchive replaces it. Shared so
    // that a walk that is interrupted at a processing point keeps the object
    // it is inside until it returns, even when a nested command replaced it.
    std::shared_ptr<TTarArchive> Archive;
    // The destination folder the Extract command offers; kept for the
    // program's lifetime.
    std::string ExtractDir;
    // The file name of the archive open now; empty when there is none.
    std::string ArchiveName;

    // ---- status bar and caption ----
    std::string StatusText(int panel) const;
    void SetStatusText(int panel, const std::string& text);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    // The separators and month names of the table's and the dialog's texts.
    void SetFormatSettings(const TFormatSettings& settings);

    // ---- the listing ----
    // Opens FileName, makes it the open archive and lists its entries. Errors
    // (the file cannot be opened, the reader fails) leave it for the caller's
    // handler edge to show.
    void LoadArchive(const std::string& FileName);

    // ---- event handlers; each shows its own errors in the error box ----
    void FormCreate();
    void FormShow();
    void OpenFile1Click();
    void ExtractAll1Click();
    void PopupMenu1Popup();
    // A drop of files onto the window, as 8-bit names in the order dropped.
    // Only the first is looked at.
    void WMDropFiles(const std::vector<std::string>& Files);
    // Escape: the open or listing in progress stops; the entries listed so
    // far stay.
    void StopOpen1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The Extract command after its checks: the folder choice and the run in
    // dlgExtract (ExtractCommand.cpp).
    void RunExtraction();
    // The status text after a run, in plain words.
    std::string RunStatusText(const TTarArchive& archive) const;
    // The box that lists the entries the last run did not extract.
    void ShowNotExtracted();
    // The window active again and the table focused, as at start.
    void TakeFocusBack();
    // Shows the hint while no archive is open or being opened.
    void UpdateEmptyHint();

    bool ExtractionRunning() const;
    // True when the table has an entry to extract: at least 2 rows and a
    // name in cell (0, 1).
    bool TableHasEntries() const;
    // Hides the table, or tells it the rows added while it was hidden and
    // shows it.
    void SetTableVisible(bool visible);
    // The end of a listing for the table: one empty row when there is no
    // entry, the title row fixed again, the table shown.
    void RestoreTable();
    // The steps of LoadArchive: make the plain tar stream (decompressing
    // with progress in the status bar); list its entries, false when another
    // listing took over the window meanwhile; say how the listing ended.
    void PrepareInput(TArchiveInput& input, const std::string& FileName, uint64_t listing);
    bool ListEntries(uint64_t listing);
    void ShowListingEnd(const TArchiveInput& input, const std::string& FileName);
    void PlaceControls();
    // The first size where it fits the screen's available area, else as much
    // as fits; centred in that area with the frame.
    void FitToScreen();
    void DescribeForScreenReaders();

    std::string caption_;
    // What an extraction of the open archive says when its compressed data
    // is damaged; empty when it is whole.
    std::string extractedDamage_;
    TFormatSettings settings_;  // for the texts the window writes itself
    TGuiTarPrompts prompts_;
    bool centred_ = false;
    // Counts the listings started; a listing that finds the count changed at
    // a processing point knows that a nested one took over the window.
    uint64_t listings_ = 0;
    // The listing whose archive is being decompressed or read now; 0 when none.
    uint64_t opening_ = 0;
    bool stopOpen_ = false;  // Escape was pressed during opening_
};

}  // namespace ozlo::gui
