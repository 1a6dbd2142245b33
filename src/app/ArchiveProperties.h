// What the Properties box says of the open archive: its file, the format of
// its headers and its compression, its entries by kind, their total size,
// the compressed size and ratio, and how the listing ended.
#pragma once

#include "tar/EntryText.h"
#include "tar/TarHeader.h"
#include "text/FormatText.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ozlo::app {

struct TArchiveProperties {
    std::string FileName;
    // The archive file's bytes; -1 when not known.
    int64_t FileSize = -1;
    bool FromPipe = false;
    // "gzip", "xz" and so on; empty for a tar that is not compressed.
    std::string Compression;
    // The header styles met (TTarStyle bits).
    uint32_t Styles = 0;
    // The entries listed, by TEntryKind.
    std::array<int64_t, kEntryKinds> Kinds{};
    // The bytes of the files' data.
    int64_t TotalSize = 0;
    // How the listing ended, in the status bar's words.
    std::string ListingEnd;

    // One more entry listed.
    void Count(const TTarDirRec& Entry);
    int64_t Entries() const;
};

// One line of the box: what it tells, and its value.
struct TPropertyLine {
    std::string Label;
    std::string Text;
};
std::vector<TPropertyLine> PropertyLines(const TArchiveProperties& Properties, const TFormatSettings& Settings);
// The lines as one text, a line each: "Label: text".
std::string PropertiesText(const std::vector<TPropertyLine>& Lines);
// "POSIX ustar", "GNU tar", "pax (POSIX.1-2001)", "old tar (before POSIX)",
// several joined with " and "; "unknown" when no header was read.
std::string FormatName(uint32_t Styles);

}  // namespace ozlo::app
