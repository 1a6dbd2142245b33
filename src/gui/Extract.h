// The extraction dialog: shows a run's progress in the archive and in the
// current entry, asks the run's questions, and stops the run on Cancel. The
// run itself (names, folders, retry) is TExtractRun of the core, and what the
// dialog decides around it is TExtractDialogLogic's; the widgets are its view.
#pragma once

#include "Dialogs.h"
#include "ExtractDialogLogic.h"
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

class TdlgExtract : public QDialog, private app::TExtractDialogView {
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
    void SetKeepAttributes(bool keep) { logic_.Run().SetKeepAttributes(keep); }
    // The entries the next runs write; none writes every entry.
    void SetFilter(TEntryFilter* filter) { logic_.Run().SetFilter(filter); }
    // Entries of the last run not written, and those whose dates or
    // permissions could not be set.
    int64_t NotWritten() const { return logic_.Run().NotWritten(); }
    int64_t AttributeFailures() const { return logic_.Run().AttributeFailures(); }
    // How the last run ended: none, OK or Cancel.
    TModalResult ModalResult() const;
    // The destination prefix of the current or last run.
    const std::string& DestPrefix() const { return logic_.Run().DestPrefix(); }
    // The run the dialog shows.
    TExtractRun& Run() { return logic_.Run(); }
    // Whether the last run ended at the overwrite warning, answered Cancel.
    bool OverwriteDeclined() const { return logic_.OverwriteDeclined(); }
    // The entries of the last run that were not extracted, one line each
    // with the reason.
    const std::vector<std::string>& NotExtracted() const { return logic_.NotExtracted(); }

    // How often the dialog is repainted and the program's events handled
    // during a run (TExtractRun::SetRefreshInterval); zero at every change of
    // the entry's percentage.
    void SetRefreshInterval(std::chrono::nanoseconds interval) { logic_.Run().SetRefreshInterval(interval); }
    // The separators of the position and size texts.
    void SetFormatSettings(const TFormatSettings& settings) { logic_.Run().SetFormatSettings(settings); }

protected:
    // Escape and the title bar's close button act as Cancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DescribeForScreenReaders();

    // ---- app::TExtractDialogView ----
    void ShowStarting() override;
    void HideDialog() override { hide(); }
    void ShowProgress(const TExtractDisplay& Display, unsigned Changed) override;
    void KeepResponsive() override;
    bool AskOkCancel(const std::string& Text) override;
    app::TRetryChoice AskRetrySkipAll(const std::string& Text) override;
    void WarnOk(const std::string& Text) override;

    app::TExtractDialogLogic logic_{*this};
};

}  // namespace ozlo::gui
