/*
 * Builds the Properties box's lines from a TArchiveProperties that Count fills one entry at a time
 * while the archive is listed. PropertyLines turns each field into a labelled line through the
 * helpers here, grouping counts and sizing bytes as the given settings say, and PropertiesText
 * joins those lines into one text.
 */
#include "ArchiveProperties.h"

#include "tar/TarReader.h"


namespace ozlo::app {

void TArchiveProperties::Count(const TTarDirRec& Entry)
{
    // Every entry adds to its kind's count, but only entries of kind File add their Size to
    // TotalSize.
    const TEntryKind kind = EntryKindOf(Entry);
    ++Kinds[static_cast<size_t>(kind)];
    if (kind == TEntryKind::File)
        TotalSize += Entry.Size;
}

int64_t TArchiveProperties::Entries() const
{
    // The entry total is not stored but summed from the per-kind counts, so it always agrees with
    // Kinds.
    int64_t all = 0;
    for (const int64_t n : Kinds)
        all += n;
    return all;
}

std::string FormatName(uint32_t Styles)
{
    // pax records ride on ustar headers: an archive with them is a pax one.
    if ((Styles & tsPax) != 0)
        Styles &= ~static_cast<uint32_t>(tsUstar);
    // The table's order sets the order of the joined names: Styles with tsGnu and tsOld gives "GNU
    // tar and old tar (before POSIX)", and tsPax with tsUstar gives only the pax name, since the
    // ustar bit was cleared above.
    static constexpr struct {
        TTarStyle style;
        const char* name;
    } kNames[] = {{tsPax, "pax (POSIX.1-2001)"}, {tsUstar, "POSIX ustar"}, {tsGnu, "GNU tar"}, {tsOld, "old tar (before POSIX)"}};
    std::string text;
    for (const auto& n : kNames) {
        if ((Styles & n.style) == 0)
            continue;
        text += text.empty() ? "" : " and ";
        text += n.name;
    }
    // Styles with none of these bits, 0 included, gives "unknown".
    return text.empty() ? "unknown" : text;
}

namespace {

// "1,234 (1,000 files, 234 folders)": the kinds present, plural as needed.
std::string EntriesText(const TArchiveProperties& P, const TFormatSettings& Settings)
{
    // Indexed by TEntryKind; a count of exactly one takes KindText's singular instead of these
    // plurals.
    static constexpr const char* kPlurals[kEntryKinds] = {"files", "folders", "symbolic links", "hard links", "others"};
    std::string kinds;
    for (int k = 0; k < kEntryKinds; ++k) {
        const int64_t n = P.Kinds[static_cast<size_t>(k)];
        if (n == 0)
            continue;
        kinds += kinds.empty() ? "" : ", ";
        kinds += GroupedCount(n, Settings) + " " + (n == 1 ? KindText(static_cast<TEntryKind>(k)) : kPlurals[k]);
    }
    // With no entries, kinds stays empty and the text is just the grouped total, with no
    // parentheses.
    const std::string all = GroupedCount(P.Entries(), Settings);
    return kinds.empty() ? all : all + " (" + kinds + ")";
}

// "12.50 MB (12,345,678 bytes)".
std::string BytesText(int64_t Bytes, const TFormatSettings& Settings)
{
    const std::string exact = GroupedCount(Bytes, Settings) + (Bytes == 1 ? " byte" : " bytes");
    // Below 1024 bytes only the exact count shows, e.g. 500 gives "500 bytes" and 1 gives "1
    // byte".
    return Bytes < 1024 ? exact : SizeToText(Bytes, Settings) + " (" + exact + ")";
}

// The compressed size as a share of the data: "40.2 % of the total size".
std::string RatioText(const TArchiveProperties& P, const TFormatSettings& Settings)
{
    // No file data (TotalSize of 0) gives no ratio, which also keeps the division below from
    // dividing by zero.
    if (P.TotalSize <= 0)
        return {};
    const double percent = 100.0 * static_cast<double>(P.FileSize) / static_cast<double>(P.TotalSize);
    return FormatNumber2(percent, Settings) + " % of the total size";
}

}  // namespace

std::vector<TPropertyLine> PropertyLines(const TArchiveProperties& P, const TFormatSettings& Settings)
{
    std::vector<TPropertyLine> lines;
    lines.push_back({"File", P.FileName});
    lines.push_back({"Format", FormatName(P.Styles)});
    lines.push_back({"Compression", P.Compression.empty() ? "none" : P.Compression});
    lines.push_back({"Entries", EntriesText(P, Settings)});
    lines.push_back({"Total size", BytesText(P.TotalSize, Settings)});
    // A negative FileSize means the size is not known, so no ratio is given; a pipe is named as
    // the reason.
    if (P.FileSize < 0) {
        lines.push_back({"Archive size", P.FromPipe ? "not known (read from a pipe)" : "not known"});
    } else {
        const std::string ratio = RatioText(P, Settings);
        // The label tells an uncompressed archive from a compressed one, and the ratio is appended
        // only when RatioText returned one.
        lines.push_back({P.Compression.empty() ? "Archive size" : "Compressed size",
                         BytesText(P.FileSize, Settings) + (ratio.empty() ? "" : ", " + ratio)});
    }
    lines.push_back({"Listing", P.ListingEnd});
    return lines;
}

std::string PropertiesText(const std::vector<TPropertyLine>& Lines)
{
    std::string text;
    for (const TPropertyLine& line : Lines)
        text += (text.empty() ? "" : "\n") + line.Label + ": " + line.Text;
    return text;
}

}  // namespace ozlo::app
