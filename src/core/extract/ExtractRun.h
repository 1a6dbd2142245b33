// The extraction run: walks an open, rewound archive and writes every entry
// as a file below a destination folder, with progress, retry and cancel.
// The run knows nothing of windows or terminals; it talks to its front end
// through TExtractView.
#pragma once

#include "extract/BackgroundWriter.h"
#include "extract/Destination.h"
#include "text/FormatText.h"
#include "platform/Platform.h"
#include "tar/TarReader.h"
#include "extract/WrittenNames.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ozlo {

// How a run ended: not to the end (the overwrite warning or the error
// prompt was declined), to the end of the archive, or stopped by the user.
enum TExtractOutcome { eoNone, eoFinished, eoStopped };

// ---- entry names ------------------------------------------------------------

// Turns an entry name into a path below the destination, with Delim as the
// path separator:
//   1. with '\' as separator every '/' becomes '\' (with '/' as separator a
//      backslash is an ordinary character and stays);
//   2. with '\' as separator every ':' is removed ("c:" names a drive
//      there); with '/' it is an ordinary character;
//   3. pairs of separators become one, left to right without overlap, so a
//      run of n separators becomes one of n/2 rounded up;
//   4. separators at the start are dropped.
std::string CleanEntryName(std::string_view Name, char Delim = PathDelim);
// The same, into out (whose buffer is reused).
void CleanEntryNameInto(std::string_view Name, std::string& out, char Delim = PathDelim);
// Whether a cleaned name is written: it is not empty and none of its parts
// between separators is "..".
bool IsWritableName(std::string_view Cleaned, char Delim = PathDelim);
// Whether a cleaned name names a folder whatever the entry's kind: it ends
// in a separator, or its last part is ".".
bool NamesFolder(std::string_view Cleaned, char Delim = PathDelim);

// ---- the front end's side ---------------------------------------------------

// What the front end shows: the run's progress in the archive and the
// current entry.
struct TExtractDisplay {
    int Overall = 0;         // position in the archive, 0..1000
    std::string Position;    // "Extracting at position ... of ..."
    std::string FileName;    // the last entry with data, as stored in the archive
    std::string FileSize;    // size text of the current entry
    int FileProgress = 0;    // copy progress of the current entry, 0..100
};

// Which parts of TExtractDisplay changed since they were last shown.
enum TDisplayPart : unsigned {
    dpOverall = 1u << 0,
    dpPosition = 1u << 1,
    dpFileName = 1u << 2,
    dpFileSize = 1u << 3,
    dpFileProgress = 1u << 4,
    dpAll = (1u << 5) - 1,
};

class TExtractView {
public:
    virtual ~TExtractView() = default;
    // A run begins: the overall bar at 0 of 1000, the position, name and size
    // texts empty (the entry's bar keeps its value); the view is shown
    // without blocking the rest of the program and brought to the front.
    virtual void RunStarting() = 0;
    // Shows the parts of Display named in Changed (dp* bits).
    virtual void ShowState(const TExtractDisplay& Display, unsigned Changed) = 0;
    // Shows the view, brings it to the front and lets the front end handle
    // what is pending (repaints, a click on Cancel, the rest of the program).
    virtual void ServiceUI() = 0;
    // The overwrite warning, OK and Cancel; true for OK.
    virtual bool ConfirmOverwrite(const TOverwriteQuery& Query) = 0;
    // The error prompt: Cancel, Retry and Skip.
    virtual TErrorAnswer AskRetry(const TRetryQuery& Query) = 0;
    // A problem that does not stop the run (an entry that is not written
    // for a reason no answer changes, a date that could not be set).
    virtual void Report(const std::string&) {}
    // An entry that is not written for a reason no answer changes (a ".."
    // part in its name, the archive being read at its place): its name as
    // stored and the sentence that says why. By default the sentence goes to
    // Report.
    virtual void NotWritten(const std::string& Name, const std::string& Why) { (void)Name; Report(Why); }
    // An entry left out by a Skip in the error prompt: its name and the error.
    virtual void Skipped(const std::string& Name, const std::string& Error) { (void)Name; (void)Error; }
    // Asked after each ServiceUI: true stops the run as the Cancel button does.
    virtual bool StopRequested() { return false; }
    // The run is over: close (hide) the view. Not called when an error
    // leaves the run.
    virtual void RunEnded() = 0;
};

// ---- which entries a run writes ---------------------------------------------

// Chooses the entries a run writes and the names they are written under.
class TEntryFilter {
public:
    virtual ~TEntryFilter() = default;
    // Index: the entry's place in the archive, counting from 0. Name comes
    // in as stored in the archive and may be changed into the name to write
    // (before the clean-up every name goes through). False passes the entry
    // over.
    virtual bool Take(int64_t Index, const TTarDirRec& Entry, std::string& Name) = 0;
    // The target of a hard link, renamed as the names of the entries are.
    virtual void RenameLinkTarget(std::string&) {}
};

// ---- the run ----------------------------------------------------------------

class TExtractRun {
public:
    // How often the view is serviced by default: about 30 times a second.
    static constexpr std::chrono::nanoseconds kDefaultRefresh = std::chrono::milliseconds(33);

    // Settings: the separators of the position and size texts.
    TExtractRun(TExtractView& View, const TFormatSettings& Settings) : view_(View), settings_(Settings) {}
    TExtractRun(const TExtractRun&) = delete;
    TExtractRun& operator=(const TExtractRun&) = delete;

    // Borrows the archive for the next runs and installs ArchiveProgress as
    // its progress callback. Nothing is reset or started.
    void SetArchive(TTarArchive* Archive);
    TTarArchive* Archive() const { return archive_; }

    // Writes every entry of the archive below DestPrefix (the destination
    // folder followed by the separator). The outcome is left in Outcome().
    // Errors other than those of creating and writing one entry leave the
    // call; the view is then not closed.
    void ExtractAll(const std::string& DestPrefix);

    // The archive's progress callback: takes the entry's percentage and, now
    // and then, services the view.
    void ArchiveProgress(TTarArchive& Sender);

    // Only the entries Filter takes are written by the next runs, under the
    // names it gives them; none (nullptr) writes every entry as named.
    void SetFilter(TEntryFilter* Filter) { filter_ = Filter; }

    // The stop request (the Cancel button): the outcome becomes eoStopped and
    // the running copy stops before its next chunk; the run ends after it.
    void Stop();

    TExtractOutcome Outcome() const { return outcome_; }
    // Entries of the last run that were not written (skipped, or refused).
    int64_t NotWritten() const { return notWritten_; }
    // Entries of the last run whose date or permissions could not be set.
    int64_t AttributeFailures() const { return attributeFailures_; }

    // Whether files and folders get the entry's modification time and, on
    // POSIX, its permission bits (less the file-creation mask; never
    // set-user-id, set-group-id or sticky). Off: the system's defaults.
    void SetKeepAttributes(bool Keep) { keep_ = Keep; }
    bool KeepAttributes() const { return keep_; }
    // The destination prefix of the current or last run.
    const std::string& DestPrefix() const { return destPrefix_; }

    // The view is brought up to date and serviced at most once per Interval,
    // during copies and between entries, and always before a question and at
    // the end of a run. Zero shows every change at once and services the
    // view exactly when the entry's percentage changes.
    void SetRefreshInterval(std::chrono::nanoseconds Interval) { refresh_ = Interval; }
    void SetFormatSettings(const TFormatSettings& Settings) { settings_ = Settings; }
    // Whether small files are written, given their date and permissions and
    // closed on a second thread while the run reads and creates the next
    // ones. The view sees the same states, questions and reports in the same
    // order either way; off, each file is finished before the next entry is
    // read.
    void SetBackgroundWrites(bool On) { backgroundWrites_ = On; }
    // Called after each entry was handed to be written, before the next one
    // is read: the tests change the destination there, as another program
    // could at any moment.
    void SetAfterEntry(std::function<void(const TTarDirRec&)> Hook) { afterEntry_ = std::move(Hook); }

private:
    // Resets the display and the outcome and tells the view a run begins.
    void StartRun(const std::string& DestPrefix);
    // Shows the entry just read and where the run stands in the archive.
    void ShowEntry(const TTarDirRec& entry);
    // Takes where the run stands in the archive; returns the parts changed.
    unsigned UpdatePosition();
    // Whether the entry is written, with its name to clean up in name_.
    bool Takes(int64_t index, const TTarDirRec& entry);
    // The overall bar's value at a position of the archive.
    int OverallAt(int64_t position) const;
    // Writes the entries; false when the user stopped or cancelled the run.
    bool ExtractEntries();
    bool WalkEntries(TTarDirRec& entry);
    void Changed(unsigned parts);
    // Shows the changed parts, once the view may catch up with the run.
    void Flush();
    void ShowChanges();
    void Service(std::chrono::steady_clock::time_point now);
    void MaybeService();
    // Writes the current entry to path_, asking whether to retry or skip
    // when that fails. False when the user chose Cancel.
    bool WriteEntry(const TTarDirRec& entry);
    // The same, once every file handed over before is finished; Error: a
    // failure already met, asked about first.
    bool WriteAsking(const TTarDirRec& entry, std::string Error);
    void WriteOnce(const TTarDirRec& entry);
    bool WritesAsFile(const TTarDirRec& entry) const;
    void WriteFile(const TTarDirRec& entry);
    void WriteHardLink(const TTarDirRec& entry);
    // Sets the entry's time and permissions on a file just written.
    void KeepAttributesOf(TFileStream& file, const TTarDirRec& entry);
    // The entry's date in seconds since 1970, brought into the range the
    // system takes (with a report naming Path when it had to be).
    double FileTimeOf(const TTarDirRec& entry, const std::string& path);
    void ReportAttributeFailure(const char* what, const std::string& path, int err);

    // ---- small files finished in the background ----
    // The file of a small entry is created and its data read here, and the
    // rest handed to writer_. What the view sees waits until the files
    // handed over before are finished; a failure among them is asked about
    // before anything that came after it, with its own entry on show, and a
    // Cancel then removes the files handed over after it: the run ends as
    // if it had waited for each file.
    enum THandOver { hoNotTaken, hoTaken, hoCancelled, hoFailed };
    // hoFailed: the file was created but its data could not be read (error).
    THandOver HandOver(const TTarDirRec& entry, std::string& error);
    enum TCollect { ckFinished, ckAll };
    // Takes in the finished jobs, oldest first, up to a failed one.
    void CollectFinished(TCollect how);
    void CompleteWrite(TFinishJob& job);
    // Every job finished and taken in, the failed ones asked about; false
    // when the user chose Cancel.
    bool SettleWrites();
    bool AskAboutFailedWrite(TFinishJob& job);
    void RewriteFailed(TFinishJob& job, bool& created);
    void DiscardHandedOver();
    bool ViewMayCatchUp();
    class TSettlingPrompts;
    // The end of a walk: the symbolic links, then the folders' dates.
    void CompleteDestination();
    void MakeSymbolicLinks();
    // A path of the run without the destination prefix.
    std::string NameBelowPrefix(const std::string& path) const;
    void Finish();

    TExtractView& view_;
    TFormatSettings settings_;
    TTarArchive* archive_ = nullptr;
    TExtractOutcome outcome_ = eoNone;
    std::chrono::nanoseconds refresh_ = kDefaultRefresh;
    std::chrono::steady_clock::time_point lastService_{};

    TExtractDisplay display_;
    unsigned dirty_ = 0;
    // The numbers behind the position and size texts, formatted when shown.
    int64_t position_ = 0, total_ = 0, entrySize_ = 0;

    std::string destPrefix_;
    TDestination destination_;
    bool keep_ = false;
    unsigned creationMask_ = 0;
    int64_t notWritten_ = 0, attributeFailures_ = 0;
    bool created_ = false;  // the current attempt created path_
    // Names written in this run, as cleaned: the targets hard links may use.
    TWrittenNames written_;
    // Folders whose time and permissions are set at the end of the run.
    struct TFolderAttributes {
        std::string Path;
        double ModTime;
        unsigned Mode;
    };
    std::vector<TFolderAttributes> folderAttributes_;
    TEntryFilter* filter_ = nullptr;
    std::string name_, cleaned_, path_, linkTarget_;  // buffers reused for every entry

    // What the view showed when a job was handed over, by the job's slot.
    struct TShownState {
        TExtractDisplay Display;
        int64_t Position = 0, Total = 0, EntrySize = 0;
    };
    void SaveShown(TShownState& state) const;
    void RestoreShown(const TShownState& state);
    bool backgroundWrites_ = true;
    std::function<void(const TTarDirRec&)> afterEntry_;
    TBackgroundWriter writer_;
    std::array<TShownState, TBackgroundWriter::kDepth> shownAt_;
    bool writeFailed_ = false;  // the oldest job failed and waits for its question
    bool cancelled_ = false;    // Cancel was chosen while the reader asked something
};

}  // namespace ozlo
