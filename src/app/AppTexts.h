// The texts the windows show, the same in every front end.
#pragma once

#include "extract/ExtractRun.h"
#include "input/ArchiveInput.h"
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
// The list's column titles.
inline constexpr const char* kColumnTitles[3] = {"File Name", "Size", "Date"};
// The open dialog's filter: "label|pattern|label|pattern", the second one
// selected first.
inline constexpr const char* kOpenFilter =
    "All files|*.*|Tar Archive Files|*.tar;*.tar.gz;*.tgz;*.tar.xz;*.txz;*.tar.zst;*.tzst;*.tar.bz2;*.tbz2";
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
// "Stopped by user" unless the run walked the archive; then "Done" (or how
// the archive ended) and the entries not written or without their dates.
std::string RunStatusText(const TRunSummary& Summary);

}  // namespace ozlo::app
