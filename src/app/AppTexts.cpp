#include "AppTexts.h"

namespace ozlo::app {

namespace {

std::string Entries(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

std::string LoadingText(const std::string& FileName)
{
    return "Loading " + FileName;
}

std::string DecompressingText(const std::string& FileName, const TCopyProgress& Progress,
                              const TFormatSettings& Settings)
{
    std::string text = "Decompressing " + FileName + " (";
    if (Progress.Total > 0)
        text += std::to_string(Progress.Read * 100 / Progress.Total) + "%)";
    else
        text += SizeToText(Progress.Written, Settings) + ")";
    return text;
}

std::string CountCaption(int64_t Listed)
{
    return std::string(kCaption) + " [" + std::to_string(Listed) + "]";
}

std::string ArchiveCaption(const std::string& FileName)
{
    return std::string(kCaption) + " [" + FileName + "]";
}

std::string RunStatusText(const TRunSummary& Summary)
{
    // A Cancel in the error prompt stops the run as the Cancel button does;
    // only a run that walked the archive is done.
    if (Summary.Outcome != eoFinished)
        return kStoppedStatus;
    std::string text = Summary.EndText;
    if (const int64_t n = Summary.NotWritten; n > 0)
        text += (text.empty() ? "" : "; ") + Entries(n) + (n == 1 ? " was" : " were") + " not extracted";
    if (const int64_t n = Summary.AttributeFailures; n > 0)
        text += (text.empty() ? "" : "; ") + std::string("the dates or permissions of ") + Entries(n) +
                " could not be set";
    return text.empty() ? "Done" : text;
}

std::string NotExtractedText(int64_t Count)
{
    return Entries(Count) + (Count == 1 ? " was" : " were") +
           " not extracted. The list below says why; it can be copied.";
}

std::string WriteProblemText(const std::string& Folder, const std::string& Why)
{
    return "Nothing can be written in the folder \"" + Folder + "\" (" + Why + "). Choose another folder.";
}

namespace {

std::string Plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TRecoveredDamage RecoveredDamageText(const TArchiveInput& Input, const TTarArchive& Archive,
                                     const TFormatSettings& Settings)
{
    const std::vector<TDamagedStretch>& stretches = Input.DamagedStretches();
    const std::vector<TDamagedEntry>& entries = Archive.DamagedEntries();
    if (stretches.empty() && entries.empty())
        return {};
    TRecoveredDamage text;
    text.Status = "The compressed data is damaged in " + Plural(stretches.size(), "place", "places") +
                  "; the entries after the damage were recovered, and " +
                  Plural(entries.size(), "entry has", "entries have") + " bytes from it.";
    for (const TDamagedStretch& stretch : stretches)
        text.Details += Input.StretchText(stretch) + "\n";
    constexpr size_t kNamed = 20;
    for (size_t i = 0; i < entries.size() && i < kNamed; ++i)
        text.Details += DamagedEntryText(entries[i], Settings) + "\n";
    if (entries.size() > kNamed)
        text.Details += "... and " + Plural(entries.size() - kNamed, "other entry", "other entries") + ".\n";
    if (!entries.empty())
        text.Details += Plural(entries.size(), "entry has", "entries have") +
                        " bytes from damaged compressed data: do not trust them.";
    return text;
}

}  // namespace ozlo::app
