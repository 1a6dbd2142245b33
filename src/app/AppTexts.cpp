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

std::string Counted(size_t n, const char* one, const char* many, const TFormatSettings& Settings)
{
    return GroupedCount(static_cast<int64_t>(n), Settings) + " " + (n == 1 ? one : many);
}

// A sentence's first letter made a capital (the line of many entries starts
// with "the"; a line that starts with an entry's name is never changed).
std::string Capitalized(std::string Text)
{
    if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z')
        Text[0] = static_cast<char>(Text[0] - 'a' + 'A');
    return Text;
}

// The status bar's sentence after the places: the one line that tells every
// damaged entry when they all lie under one failed check, else their count.
std::string DamagedEntriesStatus(const std::vector<TDamageLine>& Lines, size_t Damaged,
                                 const TFormatSettings& Settings)
{
    if (Lines.size() == 1 && Lines[0].Entries > 1)
        return Lines[0].Text + ".";
    return "the entries after the damage were recovered, and " +
           Counted(Damaged, "entry has", "entries have", Settings) + " bytes from it.";
}

}  // namespace

TRecoveredDamage RecoveredDamageText(const TArchiveInput& Input, const TTarArchive& Archive,
                                     const TFormatSettings& Settings)
{
    const std::vector<TDamagedStretch>& stretches = Input.DamagedStretches();
    const std::vector<TDamagedEntry>& entries = Archive.DamagedEntries();
    if (stretches.empty() && entries.empty())
        return {};
    const std::vector<TDamageLine> lines = DamagedEntryLines(entries, Input.FailedCheckBytes(), Settings);
    TRecoveredDamage text;
    text.Status = "The compressed data is damaged in " + Counted(stretches.size(), "place", "places", Settings) +
                  "; " + DamagedEntriesStatus(lines, entries.size(), Settings);
    for (const TDamagedStretch& stretch : stretches)
        text.Details += Input.StretchText(stretch) + "\n";
    // The box names the first lines; a failed check's many entries take one.
    constexpr size_t kNamed = 20;
    int64_t untold = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i < kNamed)
            text.Details += (lines[i].Entries > 1 ? Capitalized(lines[i].Text) : lines[i].Text) + "\n";
        else
            untold += lines[i].Entries;
    }
    if (untold > 0)
        text.Details += "... and " + Counted(static_cast<size_t>(untold), "other entry", "other entries", Settings) +
                        ".\n";
    if (!entries.empty())
        text.Details += Counted(entries.size(), "entry has", "entries have", Settings) +
                        " bytes from damaged compressed data: do not trust them.";
    return text;
}

}  // namespace ozlo::app
