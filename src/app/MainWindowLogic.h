// What the main window decides, whatever toolkit draws it: the listing of an
// archive (decompressing first, with progress), the 10,000-entry question,
// how a listing ends, the open, drop and extract commands, the keep-dates
// switch and the status texts. A front end shows it through TMainView and
// calls the commands from its handlers; errors leave the commands for the
// front end's error box.
#pragma once

#include "ArchiveProperties.h"
#include "MainView.h"
#include "extract/ChosenEntries.h"
#include "extract/ExtractRun.h"
#include "tar/TarReader.h"
#include "text/FormatText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ozlo {
class TArchiveInput;
}

namespace ozlo::app {

class TMainWindowLogic {
public:
    explicit TMainWindowLogic(TMainView& View);
    TMainWindowLogic(const TMainWindowLogic&) = delete;
    TMainWindowLogic& operator=(const TMainWindowLogic&) = delete;

    // The archive now open, or none. Only LoadArchive replaces it. Shared so
    // that a walk that is interrupted at a processing point keeps the object
    // it is inside until it returns, even when a nested command replaced it.
    std::shared_ptr<TTarArchive> Archive;
    // The destination folder the Extract command offers; kept for the
    // program's lifetime.
    std::string ExtractDir;
    // The file name of the archive open now; empty when there is none.
    std::string ArchiveName;
    // The "Keep dates and permissions" switch: off at start; the next runs
    // give files and folders the archive's dates and permissions.
    bool KeepDatesAndPermissions = false;

    // The separators and month names of the texts the window writes.
    void SetFormatSettings(const TFormatSettings& Settings) { settings_ = Settings; }
    const TFormatSettings& FormatSettings() const { return settings_; }

    // ---- commands ----
    // The window is up: lists the archive named first on the command line.
    void Start(const std::vector<std::string>& Params);
    // Opens FileName, makes it the open archive and lists its entries.
    void LoadArchive(const std::string& FileName);
    // Open...: the open dialog, starting in the open archive's folder.
    void OpenCommand();
    // A drop of files, in the order dropped: the first one is opened when it
    // is an existing file with a tar ending.
    void DropCommand(const std::vector<std::string>& Files);
    // Extract...: the folder picker, then the run in the extraction dialog.
    void ExtractCommand();
    // The folder picker, then the run over the entries Filter takes (every
    // entry without one).
    void RunExtraction(TEntryFilter* Filter = nullptr);
    // The run over the entries Filter takes, into a folder chosen already.
    void RunExtractionInto(const std::string& Folder, TEntryFilter* Filter);
    // Extract selected...: the folder picker, then the run over Chosen (the
    // entries selected in the list, a folder taking what lies below it).
    void ExtractSelectedCommand(TChosenEntries& Chosen);
    // The find box's text became Filter (empty: every entry is shown), and
    // the list shows Shown of All entries; WasFiltering: a text filtered the
    // list before. The status says "N of M entries" while a text filters,
    // and once the text is erased what it said before the first letter,
    // unless something else (a run's outcome) has taken the count's place.
    void ShowFindCount(bool WasFiltering, const std::string& Filter, int64_t Shown, int64_t All);
    // Properties: the open archive's file, format, compression, entries
    // by kind, sizes and how its listing ended, in the view's box.
    void PropertiesCommand();
    const TArchiveProperties& Properties() const { return properties_; }
    // Escape: the open or listing in progress stops; the entries listed so
    // far stay.
    void StopOpen();
    // Whether an archive is being decompressed or listed now.
    bool Opening() const { return opening_ != 0; }

    // Whether the list has an entry to extract (the context menu's and the
    // button's state).
    bool HasEntries() const { return listed_ > 0 && !firstNameEmpty_; }
    // How many entries the current or last listing put in the list.
    int64_t Listed() const { return listed_; }
    // What a test of the open archive says of its damaged compressed data;
    // empty when it is whole.
    const std::string& TestedDamage() const { return testedDamage_; }

private:
    // The steps of LoadArchive: make the plain tar stream (decompressing
    // with progress in the status bar); list its entries, false when another
    // listing took over the window meanwhile; say how the listing ended.
    // False when the open ended early: Escape, or another open took over.
    bool PrepareInput(TArchiveInput& Input, const std::string& FileName, uint64_t Listing);
    bool ListEntries(uint64_t Listing);
    void ShowListingEnd(const TArchiveInput& Input, const std::string& FileName);
    // The list after the reader failed, and the properties' note of it.
    void ListingFailed(bool Superseded, const std::string& Why);
    // The properties the input knows before the listing: compression, size.
    void NoteArchiveFile(const TArchiveInput& Input, bool FromPipe);
    // The end of a listing for the list, and the button that follows it.
    void EndEntries();
    void ShowEntries(bool Visible);
    std::string RunStatusText(const TTarArchive& Archive) const;
    void ShowNotExtracted();

    TMainView& view_;
    TFormatSettings settings_;
    std::string statusBeforeFind_;
    std::string countText_;  // the last "N of M entries" shown
    TArchiveProperties properties_;
    // What an extraction of the open archive says when its compressed data
    // is damaged; empty when it is whole.
    std::string extractedDamage_;
    std::string testedDamage_;  // the same for Test archive
    // The listing's account of damage it read through (entries recovered
    // after it, entries with bytes from it): an extraction ends with it too.
    std::string recoveredDamage_;
    // Counts the listings started; a listing that finds the count changed at
    // a processing point knows that a nested one took over the window.
    uint64_t listings_ = 0;
    // The listing whose archive is being decompressed or read now; 0 when none.
    uint64_t opening_ = 0;
    bool stopOpen_ = false;  // Escape was pressed during opening_
    // The list's rows: the entries listed, whether the first has an empty
    // name, and whether the single empty row stands (at start and after a
    // listing of nothing).
    int64_t listed_ = 0;
    bool firstNameEmpty_ = false;
    bool emptyRow_ = true;
};

// The folder part of a file's path, as the open dialog starts in it; empty
// for a name without one.
std::string FolderOf(const std::string& Path);

}  // namespace ozlo::app
