// The extraction dialog: shows a run's progress in the archive and in the
// current entry, asks the run's questions, and stops the run on Cancel. The
// run itself (names, folders, retry) is TExtractRun of the core; the dialog
// is its view.
#pragma once

#include "Dialogs.h"
#include "extract/ExtractRun.h"
#include "tar/TarReader.h"

#include <QDialog>

#include <chrono>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace ozlo::gui {

class TdlgExtract : public QDialog, public TExtractView {
    Q_OBJECT
public:
    explicit TdlgExtract(QWidget* parent = nullptr);

    // ---- controls, owned by the dialog ----
    QGroupBox* GroupBox1 = nullptr;  // " Progress "
    QLabel* lblFileOf = nullptr;     // the position text
    QProgressBar* ProgressBar = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // " File Info "
    QLabel* Label1 = nullptr;        // "File Name:"
    QLabel* lblFile = nullptr;
    QLabel* Label2 = nullptr;  // "File Size:"
    QLabel* lblSize = nullptr;
    QProgressBar* FileProgress = nullptr;
    QPushButton* Button1 = nullptr;  // "Cancel"

    // The archive of the current or last run; not owned.
    TTarArchive* Archive = nullptr;

    // Borrows the archive and installs ArchiveProgress as its progress
    // callback. Nothing is reset or started.
    void SetArchive(TTarArchive* archive);
    // Writes every entry below DestPrefix (the destination folder followed by
    // the separator), showing the dialog without blocking the main window.
    // Returns when the run is over; the outcome is in ModalResult().
    void ExtractAll(const std::string& DestPrefix);
    // The archive's progress callback.
    void ArchiveProgress(TTarArchive& Sender);
    // The Cancel button's handler: the stop request.
    void Button1Click();
    // Whether the next runs keep the entries' dates and permissions.
    void SetKeepAttributes(bool keep) { run_.SetKeepAttributes(keep); }
    // Entries of the last run not written, and those whose dates or
    // permissions could not be set.
    int64_t NotWritten() const { return run_.NotWritten(); }
    int64_t AttributeFailures() const { return run_.AttributeFailures(); }
    // How the last run ended: none, OK or Cancel.
    TModalResult ModalResult() const;
    // The destination prefix of the current or last run.
    const std::string& DestPrefix() const { return run_.DestPrefix(); }
    // Whether the last run ended at the overwrite warning, answered Cancel.
    bool OverwriteDeclined() const { return overwriteDeclined_; }
    // The entries of the last run that were not extracted, one line each
    // with the reason.
    const std::vector<std::string>& NotExtracted() const { return notExtracted_; }

    // How often the dialog is repainted and the program's events handled
    // during a run (TExtractRun::SetRefreshInterval); zero at every change of
    // the entry's percentage.
    void SetRefreshInterval(std::chrono::nanoseconds interval) { run_.SetRefreshInterval(interval); }
    // The separators of the position and size texts.
    void SetFormatSettings(const TFormatSettings& settings) { run_.SetFormatSettings(settings); }

    // ---- TExtractView ----
    void RunStarting() override;
    void ShowState(const TExtractDisplay& Display, unsigned Changed) override;
    void ServiceUI() override;
    bool ConfirmOverwrite(const TOverwriteQuery& Query) override;
    // Cancel, Retry, Skip and Skip all; after Skip all the run's later
    // failures are skipped without asking.
    TErrorAnswer AskRetry(const TRetryQuery& Query) override;
    // A warning with OK; the run goes on after it.
    void Report(const std::string& Text) override;
    // Entries not written are kept for the list at the end of the run.
    void NotWritten(const std::string& Name, const std::string& Why) override;
    void Skipped(const std::string& Name, const std::string& Error) override;
    void RunEnded() override;

protected:
    // Escape and the title bar's close button act as Cancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DescribeForScreenReaders();
    TExtractRun run_{*this, TFormatSettings{}};
    bool overwriteDeclined_ = false;
    bool skipAll_ = false;
    std::vector<std::string> notExtracted_;
};

}  // namespace ozlo::gui
