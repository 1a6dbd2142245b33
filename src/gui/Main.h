// The main window: the entry table, the buttons, the context menu, the status
// bar and the drop of files, as widgets over the application layer's main
// window (TMainWindowLogic), which decides what they show.
#pragma once

#include "Dialogs.h"
#include "MainView.h"
#include "MainWindowLogic.h"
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
class QLineEdit;
class QTemporaryDir;
class QMenu;
class QMimeData;
class QPushButton;

namespace ozlo {
class TArchiveInput;
class TEntryFilter;
}

namespace ozlo::gui {

class TdlgExtract;

class TfrmMain : public QWidget, private app::TMainView, public app::TMainWindowLogic {
    Q_OBJECT
public:

    // Builds the window, runs FormCreate and makes the hidden extraction
    // dialog.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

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
    // "Extract selected..." (Ctrl+E): the selected rows' entries, and what
    // lies below a selected folder.
    QAction* ExtractSelected1 = nullptr;
    // "Find" (Ctrl+F): shows FindEdit.
    QAction* Find1 = nullptr;
    // "Test archive": reads every entry, writes nothing, sums up the problems.
    QAction* TestArchive1 = nullptr;
    // "Properties" (Alt+Enter): the archive's file, format, compression,
    // entries by kind, sizes and how its listing ended.
    QAction* Properties1 = nullptr;
    // The find box: shows only the rows whose name holds its text; Escape
    // clears and hides it.
    QLineEdit* FindEdit = nullptr;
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

    // Archive, ArchiveName, ExtractDir, LoadArchive and the commands come
    // from TMainWindowLogic.

    // ---- status bar and caption ----
    std::string StatusText(int panel) const;
    void SetStatusText(int panel, const std::string& text);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    // The separators and month names of the table's and the dialog's texts.
    void SetFormatSettings(const TFormatSettings& settings);

    // ---- event handlers; each shows its own errors in the error box ----
    void FormCreate();
    void FormShow();
    void OpenFile1Click();
    void ExtractAll1Click();
    void ExtractSelected1Click();
    void Find1Click();
    void TestArchive1Click();
    void Properties1Click();
    // Double-click or Enter on a row: its entry is written into the private
    // temporary folder and opened with the desktop's default application.
    void OpenEntry(int Entry);
    // The private temporary folder of opened entries (only the user may
    // enter it; removed with the window); empty until an entry is opened.
    std::string OpenFolder() const;
    // A drag of the selected rows: their entries (and what lies below a
    // selected folder) written into a fresh folder inside the private one,
    // offered as the local files written, to be copied. None when nothing
    // is selected or the writing was stopped.
    QMimeData* DragOutData();
    // The entry a link leads to when it is in the archive; otherwise Entry.
    int LinkedEntry(int Entry) const;
    // The find box's text changed: the rows are filtered, the status counts them.
    void FindEditChange(const std::string& text);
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
    // ---- app::TMainView ----
    void ShowStatus(const std::string& Text) override { SetStatusText(1, Text); }
    std::string Status() const override { return StatusText(1); }
    void ShowCaption(const std::string& Text) override { SetCaption(Text); }
    void ClearEntries() override;
    // The status after a listing; the find box's count stands in for it
    // while a text is in the box.
    // A key pressed in the find box; true when it was handled here.
    bool FindKeyPressed(QEvent* event);
    // Hides the table, or tells it the rows added while it was hidden and
    // shows it.
    void ShowEntries(bool Visible) override;
    void AddEntry(const TTarDirRec& Entry) override;
    // One empty row when there is no entry, the title row fixed again, the
    // table shown.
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
    TTarPrompts& ReaderPrompts() override { return prompts_; }
    TExtractRun& Extraction() override;
    bool OverwriteDeclined() const override;
    std::vector<std::string> NotExtracted() const override;
    std::string WriteProblem(const std::string& Folder) override;
    void WarnWithList(const std::string& Text, const std::vector<std::string>& Lines) override;

    void PlaceControls();
    // The first size where it fits the screen's available area, else as much
    // as fits; centred in that area with the frame.
    void FitToScreen();
    void DescribeForScreenReaders();

    std::string caption_;
    // A new folder inside the private temporary one (made first when
    // needed; Purpose finishes its error message "Cannot make ... to ").
    std::string FreshPrivateFolder(const std::string& Purpose);
    std::unique_ptr<QTemporaryDir> openFolder_;
    int openedEntries_ = 0;
    TGuiTarPrompts prompts_;
    bool centred_ = false;
};

}  // namespace ozlo::gui
