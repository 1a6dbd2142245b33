// What a front end's main window gives the application layer: the status
// bar, the caption, the list of entries, the questions and dialogs, and the
// extraction dialog's run. The decisions behind them are TMainWindowLogic's.
#pragma once

#include "ArchiveProperties.h"
#include "extract/ExtractRun.h"
#include "tar/TarReader.h"

#include <string>
#include <vector>

namespace ozlo::app {

class TMainView {
public:
    virtual ~TMainView() = default;

    // The status bar's second panel, and the window's caption.
    virtual void ShowStatus(const std::string& Text) = 0;
    virtual std::string Status() const = 0;
    virtual void ShowCaption(const std::string& Text) = 0;

    // ---- the list of entries ----
    // Back to no entry, with no empty row either: a listing begins.
    virtual void ClearEntries() = 0;
    // Hidden while a listing fills it; shown again with every row added
    // meanwhile.
    virtual void ShowEntries(bool Visible) = 0;
    virtual void AddEntry(const TTarDirRec& Entry) = 0;
    // A listing ended: one empty row when it listed nothing, the list shown.
    virtual void EndEntries() = 0;
    // The Extract... button.
    virtual void EnableExtract(bool Enabled) = 0;
    // The hint over the list while no archive is open or being opened.
    virtual void ShowEmptyHint(bool Visible) = 0;
    // The window active again with the list focused, as at start.
    virtual void TakeFocusBack() = 0;

    // ---- the rest of the program ----
    // Handles every event that is waiting, then returns.
    virtual void ProcessMessages() = 0;
    // Whether the extraction dialog is up (a run is going on).
    virtual bool ExtractionRunning() const = 0;
    // A warning box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& Text) = 0;
    // A warning box with OK.
    virtual void Warn(const std::string& Text) = 0;
    // An information box with OK: nothing went wrong, the user is told why
    // nothing happened.
    virtual void Inform(const std::string& Text) { Warn(Text); }
    // The open dialog, starting in InitialDir (the current folder when
    // empty); true with FileName set to the chosen file's full path.
    virtual bool ChooseArchive(const std::string& InitialDir, std::string& FileName) = 0;
    // The folder picker, starting at Folder; true with Folder set to the
    // chosen folder.
    virtual bool ChooseFolder(std::string& Folder) = 0;
    // The reader's questions and notices, in the window's boxes.
    virtual TTarPrompts& ReaderPrompts() = 0;
    // The extraction dialog's run: the dialog is its view.
    virtual TExtractRun& Extraction() = 0;
    // Whether the dialog's last run ended at the overwrite warning, answered
    // Cancel; and the entries it did not extract, one line each with why.
    virtual bool OverwriteDeclined() const = 0;
    virtual std::vector<std::string> NotExtracted() const = 0;
    // Why nothing can be written in an existing folder, in the system's
    // words; empty when a file can be made there (or the folder is missing:
    // the run makes it).
    virtual std::string WriteProblem(const std::string& Folder) = 0;
    // The Properties box: a label and a text a line.
    virtual void ShowProperties(const std::vector<TPropertyLine>& Lines) { Inform(PropertiesText(Lines)); }
    // A warning box with OK and below its text a list that can be copied.
    virtual void WarnWithList(const std::string& Text, const std::vector<std::string>& Lines) = 0;
};

}  // namespace ozlo::app
