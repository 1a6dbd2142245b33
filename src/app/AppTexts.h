// The texts the windows show, the same in every front end.
#pragma once

#include "extract/ExtractRun.h"
#include "input/ArchiveInput.h"
#include "tar/TarReader.h"
#include "text/FormatText.h"

#include <cstdint>
#include <string>

namespace ozlo::app {

inline constexpr const char* kCaption = "Ozlo Tar Archive Extractor";
inline constexpr const char* kTenThousandQuestion =
    "More than 10,000 files detected, do you want to view all the files in the list?";
inline constexpr const char* kNothingToExtract = "Nothing to extract!";
inline constexpr const char* kExtractingStatus = "Extracting files...";
inline constexpr const char* kStoppedStatus = "Stopped by user";
inline constexpr const char* kStillReading = "The archive is still being read. Extract it once its entries are listed.";
inline constexpr const char* kNoArchiveOpen = "No archive is open. Open one with Ctrl+O first.";
// How a listing ended, as Properties says it.
inline constexpr const char* kWholeArchiveRead = "The whole archive was read.";
inline constexpr const char* kFirstEntriesOnly = "Only the first 9,999 entries are listed, as chosen at the question.";
// Shown over the list while no archive is open.
inline constexpr const char* kEmptyHint = "Open an archive with Ctrl+O, or drop it here";
// The find box's text while nothing is typed in it.
inline constexpr const char* kFindHint = "Find in names (Escape clears)";
// The list's column titles.
inline constexpr const char* kColumnTitles[3] = {"File Name", "Size", "Date"};
// The open dialog's filter: "label|pattern|label|pattern", the second one
// selected first.
inline constexpr const char* kOpenFilter =
    "All files|*.*|Tar Archive Files|*.tar;*.tar.gz;*.tgz;*.tar.xz;*.txz;*.tar.zst;*.tzst;*.tar.bz2;*.tbz2;*.tbz;*.tar.lz;*.tlz;"
    "*.tar.lz4;*.tar.lzma;*.tlzma";
inline constexpr int kOpenFilterIndex = 2;
inline constexpr const char* kOpenDefaultExt = "tar";

// "Loading NAME".
std::string LoadingText(const std::string& FileName);
// "Decompressing NAME (42%)", or with the bytes written so far where the
// compressed size is not known.
std::string DecompressingText(const std::string& FileName, const TCopyProgress& Progress,
                              const TFormatSettings& Settings);
// The caption while a listing runs ("... [3000]") and after it ("... [NAME]").
std::string CountCaption(int64_t Listed);
std::string ArchiveCaption(const std::string& FileName);

// What the status bar says after an extraction run.
struct TRunSummary {
    TExtractOutcome Outcome = eoNone;
    // The sentence for a walk that did not reach the archive's end, or for
    // damaged compressed data; empty when the whole archive was read.
    std::string EndText;
    int64_t NotWritten = 0;
    int64_t AttributeFailures = 0;
};
// "Stopped by user" unless the run walked the archive; then how the archive
// ended and the entries not extracted or without their dates, or "Done"
// when there is nothing to say.
std::string RunStatusText(const TRunSummary& Summary);
// The box after a run that left entries out: "3 entries were not
// extracted. ..." (its list gives each with the reason).
std::string NotExtractedText(int64_t Count);
// Damaged compressed data that the reading passed over and went on after:
// a line for the status bar ("" when there was none), and the box's text
// (where each stretch is, then the first 20 lines of DamagedEntryLines, as
// the command line tells them, and the count of damaged entries). Counts
// are grouped as Settings say.
struct TRecoveredDamage {
    std::string Status, Details;
};
TRecoveredDamage RecoveredDamageText(const TArchiveInput& Input, const TTarArchive& Archive,
                                     const TFormatSettings& Settings);

// The error box for a folder where nothing can be written.
std::string WriteProblemText(const std::string& Folder, const std::string& Why);

}  // namespace ozlo::app
