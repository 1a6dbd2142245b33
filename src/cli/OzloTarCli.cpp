// ozlotar-cli: lists and extracts tar archives from the command line.
#include "input/ArchiveInput.h"
#include "CliOptions.h"
#include "CliSupport.h"
#include "extract/ArchiveCheck.h"
#include "select/MemberSelection.h"
#include "tar/EntryText.h"
#include "extract/ExtractRun.h"
#include "text/FormatText.h"
#include "tar/TarReader.h"
#include "tar/WalkEnd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "platform/WideText.h"
#include "platform/WindowsHeaders.h"
#include <shellapi.h>
#endif

using namespace ozlo;
using namespace ozlo::cli;

namespace {

std::string CountText(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Failure(const std::string& why)
{
    std::fprintf(stderr, "ozlotar-cli: %s\n", EscapeMessage(why).c_str());
    return 1;
}

// An archive is never read from the keyboard: the user most likely forgot
// to name the archive or to pipe it in.
bool ReadsFromTerminal(const std::string& archive)
{
    return archive == kStandardInputName && IsTerminal(TStdStream::Input);
}

int RefuseTerminal()
{
    std::fputs("ozlotar-cli: Refusing to read archive contents from terminal\n", stderr);
    return 2;
}

int UsageError(const std::string& why, const std::string& help)
{
    std::fprintf(stderr, "ozlotar-cli: %s\n\n%s", why.c_str(), help.c_str());
    return 2;
}

// The entries the command line names, and the names they are written under.
class TCliFilter : public TEntryFilter {
public:
    explicit TCliFilter(const TOptions& opt)
        : selection_(opt.Members, opt.Wildcards, opt.Excludes), strip_(opt.StripComponents)
    {
    }
    bool Take(int64_t, const TTarDirRec& Entry, std::string& Name) override
    {
        if (!selection_.Takes(Entry.Name))
            return false;
        RenameLinkTarget(Name);
        return !Name.empty();
    }
    void RenameLinkTarget(std::string& Target) override
    {
        if (strip_ > 0)
            Target = StripLeadingParts(Target, strip_);
    }
    // One line for each member that matched nothing; true when there was one.
    bool ReportUnmatched() const
    {
        const std::vector<std::string> names = selection_.Unmatched();
        std::fflush(stdout);
        for (const std::string& name : names)
            std::fprintf(stderr, "ozlotar-cli: %s: Not found in archive\n", EscapeName(name).c_str());
        return !names.empty();
    }

private:
    TMemberSelection selection_;
    int strip_;
};

// Opens the archive; a compressed file is read in place, and a pipe in one
// pass, so nothing is copied and there is no progress to show first.
std::unique_ptr<TArchiveInput> OpenInput(const std::string& FileName, const TFormatSettings& fs)
{
    auto input = std::make_unique<TArchiveInput>(FileName, fs);
    input->Prepare({}, TPipeUse::OnePass);
    return input;
}

// The lines that name the entries with bytes from damaged compressed data.
std::vector<std::string> DamagedEntryLines(const TArchiveInput& input, const TTarArchive& archive,
                                           const TFormatSettings& fs)
{
    std::vector<std::string> lines;
    for (TDamageLine& line : DamagedEntryLines(archive.DamagedEntries(), input.FailedCheckBytes(), fs))
        lines.push_back(std::move(line.Text));
    return lines;
}

// Tells where damaged compressed data was passed over and which entries
// have bytes from it, with their count; true when there was any.
bool ReportRecoveredDamage(const TArchiveInput& input, const TTarArchive& archive, const TFormatSettings& fs)
{
    const std::vector<TDamagedEntry>& entries = archive.DamagedEntries();
    if (input.DamagedStretches().empty() && entries.empty())
        return false;
    std::fflush(stdout);
    for (const TDamagedStretch& stretch : input.DamagedStretches())
        std::fprintf(stderr, "ozlotar-cli: %s\n", input.StretchText(stretch).c_str());
    for (const std::string& line : DamagedEntryLines(input, archive, fs))
        std::fprintf(stderr, "ozlotar-cli: %s\n", EscapeMessage(line).c_str());
    if (!entries.empty())
        std::fprintf(stderr, "ozlotar-cli: %s from damaged compressed data\n",
                     CountText(static_cast<int64_t>(entries.size()), "entry has bytes", "entries have bytes").c_str());
    return true;
}

// Tells how damaged compressed data ended the reading; true when it did.
// A walk that stopped at a question answered No says so instead: the
// reading ended there, whatever lies further on.
bool ReportEndDamage(const TArchiveInput& input, const TTarArchive& archive, const char* consequence)
{
    if (archive.Outcome().Outcome == woRecoveryDeclined)
        return false;
    const std::string text = input.DamageMessage(consequence);
    if (text.empty())
        return false;
    std::fflush(stdout);
    std::fprintf(stderr, "ozlotar-cli: %s\n", text.c_str());
    // The entry whose data the damage cut is named too.
    if (!archive.Outcome().CutEntry.empty())
        std::fprintf(stderr, "ozlotar-cli: %s\n", EscapeMessage(WalkEndText(archive.Outcome())).c_str());
    return true;
}

// Both, for a command that an error of the reading ends.
void ReportDamage(const TArchiveInput& input, const TTarArchive& archive, const char* consequence,
                  const TFormatSettings& fs)
{
    ReportRecoveredDamage(input, archive, fs);
    ReportEndDamage(input, archive, consequence);
}

// The date as tar -tvf shows it: "2024-05-01 13:45", in local time.
void AppendLongDate(std::string& line, double modTime)
{
    const double seconds = std::floor((modTime - UnixDateDelta) * 86400.0 + 0.5);
    char text[32];
    if (seconds > -1e15 && seconds < 1e15) {
        const auto t = static_cast<std::time_t>(seconds);
        if (const std::tm* local = std::localtime(&t);
            local != nullptr && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) > 0) {
            line += text;
            return;
        }
    }
    const TDateTimeParts p = DecodeDateTime(modTime);
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(p.Year), p.Month, p.Day,
                  p.Hour, p.Minute);
    line += text;
}

// A line of tar -tvf: mode, owner/group, size (right-aligned in a column
// that widens as wider ones come), date, name and link target.
class TLongLine {
public:
    void Append(std::string& line, const TTarDirRec& entry)
    {
        const std::string owner = OwnerText(entry);
        const bool device = entry.FileType == tfCharFile || entry.FileType == tfBlockFile;
        const std::string size = device ? std::to_string(entry.DevMajor) + "," + std::to_string(entry.DevMinor)
                                        : std::to_string(entry.Size);
        width_ = std::max(width_, owner.size() + 1 + size.size());
        line += ModeText(entry);
        line += ' ';
        line += owner;
        line.append(width_ - owner.size() - size.size(), ' ');
        line += size;
        line += ' ';
        AppendLongDate(line, entry.ModTime);
        line += ' ';
        line += EscapeName(entry.Name);
        if (entry.FileType == tfSymbolicLink)
            line += " -> " + EscapeName(entry.LinkName);
        else if (entry.FileType == tfLink)
            line += " link to " + EscapeName(entry.LinkName);
    }

private:
    size_t width_ = 19;
};

void AppendShortLine(std::string& line, const TTarDirRec& entry, bool bytes, const TFormatSettings& fs)
{
    line += EscapeName(entry.Name);
    line += '\t';
    if (bytes)
        line += std::to_string(entry.Size);
    else
        AppendSizeText(line, entry.Size, fs);
    line += '\t';
    AppendDateTimeText(line, entry.ModTime, fs);
}

// The archive opened for a command, with the command line's answers.
struct TOpened {
    TOpened(const TOptions& opt, const TFormatSettings& fs)
        : prompts(opt.Answers, fs), input(OpenInput(opt.Archive, fs)), archive(input->ReleaseStream(), true)
    {
        archive.SetPrompts(&prompts);
        archive.Rewind();
    }
    TCliPrompts prompts;
    std::unique_ptr<TArchiveInput> input;
    TTarArchive archive;
};

// The lines of the end of a walk that did not reach the end of the archive;
// 1 when there was one.
int ReportWalkEnd(TOpened& opened, const char* consequence, const TFormatSettings& fs)
{
    const bool passedOver = ReportRecoveredDamage(*opened.input, opened.archive, fs);
    // Damaged compressed data ends the tar inside it early: one message says both.
    if (ReportEndDamage(*opened.input, opened.archive, consequence))
        return 1;
    if (const std::string why = WalkEndText(opened.archive.Outcome()); !why.empty())
        return Failure(why);
    return passedOver ? 1 : 0;
}

int List(const TOptions& opt, const TFormatSettings& fs)
{
    TOpened opened(opt, fs);
    constexpr const char* kListed = "the entries before it are listed.";
    TCliFilter filter(opt);
    TLongLine longLine;
    std::string name;

    TOutBuffer out(stdout);
    TTarDirRec entry;
    for (int64_t index = 0;; ++index) {
        try {
            if (!opened.archive.ReadNextEntry(entry))
                break;
        } catch (...) {
            out.Flush();
            ReportDamage(*opened.input, opened.archive, kListed, fs);
            throw;
        }
        name = entry.Name;
        if (!filter.Take(index, entry, name))
            continue;
        std::string& line = out.Text();
        if (opt.Long)
            longLine.Append(line, entry);
        else
            AppendShortLine(line, entry, opt.Bytes, fs);
        line += '\n';
        if (!out.MaybeFlush())
            break;
    }
    if (!out.Flush())
        return Failure("standard output could not be written: " + SystemErrorText(out.Error()));
    int status = ReportWalkEnd(opened, kListed, fs);
    if (filter.ReportUnmatched())
        status = 1;
    return status;
}

// The extraction's front end on a terminal: questions on standard error, and
// a progress line there when it is a terminal.
class TCliExtractView : public TExtractView {
public:
    explicit TCliExtractView(TCliPrompts& prompts) : prompts_(prompts), progress_(IsTerminal(TStdStream::Error)) {}

    void RunStarting() override {}
    void ShowState(const TExtractDisplay& Display, unsigned Changed) override
    {
        if (!progress_)
            return;
        if (Changed & dpPosition)
            position_ = Display.Position;
        if (Changed & dpFileName)
            name_ = Display.FileName;
        overall_ = Display.Overall;
    }
    void ServiceUI() override
    {
        if (!progress_ || position_.empty())
            return;
        std::string line = "\r" + position_ + " (" + std::to_string(overall_ / 10) + "%)";
        if (!name_.empty()) {
            constexpr size_t kShown = 40;
            line += "  ";
            const std::string name = EscapeName(name_);
            line += name.size() <= kShown ? name : "..." + name.substr(name.size() - kShown + 3);
        }
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        drawn_ = true;
    }
    bool ConfirmOverwrite(const TOverwriteQuery& Query) override
    {
        EndLine();
        return prompts_.Ask(Query);
    }
    TErrorAnswer AskRetry(const TRetryQuery& Query) override
    {
        EndLine();
        return prompts_.Ask(Query);
    }
    void Report(const std::string& Text) override
    {
        EndLine();
        std::fprintf(stderr, "%s\n", EscapeMessage(Text).c_str());
    }
    void RunEnded() override
    {
        ServiceUI();  // the final state, however short the run was
        EndLine();
    }
    // Ends the progress line before other output.
    void EndLine()
    {
        if (drawn_)
            std::fputs("\n", stderr);
        drawn_ = false;
    }

private:
    TCliPrompts& prompts_;
    bool progress_;
    bool drawn_ = false;
    std::string position_, name_;
    int overall_ = 0;
};

// Standard output as the destination of entries' data.
class TStdoutStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(count), stdout);
        if (static_cast<int64_t>(written) < count && error_ == 0)
            error_ = errno != 0 ? errno : EIO;
        return static_cast<int64_t>(written);
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return 0; }
    std::string WriteErrorText() override
    {
        return "standard output could not be written: " + SystemErrorText(error_);
    }

private:
    int error_ = 0;
};

// extract --to-stdout: the data of the chosen files, one after the other.
int ExtractToStdout(const TOptions& opt, const TFormatSettings& fs)
{
    TOpened opened(opt, fs);
    constexpr const char* kWritten = "the data before it was written.";
    TCliFilter filter(opt);
    SetBinaryOutput();
    TStdoutStream out;
    std::string name;
    TTarDirRec entry;
    try {
        TReadAheadScope readAhead(opened.archive);
        for (int64_t index = 0; opened.archive.ReadNextEntry(entry); ++index) {
            name = entry.Name;
            const bool file = entry.FileType == tfRegular || entry.FileType == tfContiguous;
            if (file && filter.Take(index, entry, name))
                opened.archive.CopyEntryData(out);
        }
    } catch (...) {
        std::fflush(stdout);
        ReportDamage(*opened.input, opened.archive, kWritten, fs);
        throw;
    }
    if (std::fflush(stdout) != 0)
        return Failure("standard output could not be written: " + SystemErrorText(errno));
    int status = ReportWalkEnd(opened, kWritten, fs);
    if (filter.ReportUnmatched())
        status = 1;
    return status;
}

int Extract(const TOptions& opt, const TFormatSettings& fs)
{
    if (opt.ToStdout)
        return ExtractToStdout(opt, fs);
    TOpened opened(opt, fs);
    constexpr const char* kExtracted = "the entries before it were extracted.";
    TCliFilter filter(opt);

    TCliExtractView view(opened.prompts);
    TExtractRun run(view, fs);
    run.SetRefreshInterval(std::chrono::milliseconds(100));
    run.SetArchive(&opened.archive);
    run.SetKeepAttributes(opt.Keep);
    run.SetFilter(&filter);
    try {
        run.ExtractAll(opt.Folder + PathDelim);
    } catch (...) {
        view.EndLine();
        ReportDamage(*opened.input, opened.archive, kExtracted, fs);
        throw;
    }
    // One line for each cause of a run that did not write the whole archive.
    int status = 0;
    if (run.Outcome() != eoFinished)
        status = Failure("stopped before the end of the archive");
    else
        status = ReportWalkEnd(opened, kExtracted, fs);
    if (run.Outcome() == eoFinished && filter.ReportUnmatched())
        status = 1;
    if (run.NotWritten() > 0)
        status = Failure(CountText(run.NotWritten(), "entry was", "entries were") + " not written");
    if (run.AttributeFailures() > 0)
        status = Failure("the date or permissions of " + CountText(run.AttributeFailures(), "entry", "entries") +
                         " could not be set");
    return status;
}

// test: every entry read, nothing written, a summary on standard output.
int Test(const TOptions& opt, const TFormatSettings& fs)
{
    TOpened opened(opt, fs);
    TArchiveCheck check(opened.archive, fs);
    const bool progress = IsTerminal(TStdStream::Error);
    bool drawn = false;
    check.Run([&](int64_t position, int64_t total) {
        if (progress && total > 0) {
            std::fprintf(stderr, "\rTesting: %d%%\033[K", static_cast<int>(position * 100 / total));
            drawn = true;
        }
        return true;
    });
    if (drawn)
        std::fputs("\r\033[K", stderr);
    for (const TDamagedStretch& stretch : opened.input->DamagedStretches())
        check.AddProblem(stretch.Resumed(), opened.input->StretchText(stretch));
    for (const std::string& line : DamagedEntryLines(*opened.input, opened.archive, fs))
        check.AddProblem(0, line);
    const std::string damage = opened.input->DamageMessage("the entries before it were read.");
    if (!damage.empty()) {
        int64_t position = 0, total = 0;
        opened.archive.GetPosition(position, total);
        check.AddProblem(position, damage);
    }
    const std::string summary = check.Summary();
    for (size_t start = 0; start < summary.size();) {
        const size_t end = std::min(summary.find('\n', start), summary.size());
        std::printf("%s\n", EscapeMessage(summary.substr(start, end - start)).c_str());
        start = end + 1;
    }
    if (std::fflush(stdout) != 0)
        return Failure("standard output could not be written: " + SystemErrorText(errno));
    return check.Problems().empty() ? 0 : 1;
}

#ifdef _WIN32
// The command line as the system holds it (UTF-16), in UTF-8 like every
// name in the program; the C runtime's argv has the ANSI code page's
// approximations instead.
std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return args;
    for (int i = 0; i < count; ++i)
        args.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

// The console shows what the program writes as UTF-8 while it runs.
class TUtf8Console {
public:
    TUtf8Console() : previous_(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
    ~TUtf8Console()
    {
        if (previous_ != 0)
            ::SetConsoleOutputCP(previous_);
    }
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

private:
    UINT previous_;
};
#endif

int Run(int argc, char** argv)
{
    const TParsed parsed = ParseCommandLine(argc, argv);
    switch (parsed.What) {
    case TParse::Help:
        std::fputs((parsed.ForCommand ? HelpText(parsed.Options.Command) : HelpText()).c_str(), stdout);
        return 0;
    case TParse::Version: std::fputs(VersionText().c_str(), stdout); return 0;
    case TParse::Error:
        return UsageError(parsed.Error, argc >= 2 && parsed.Error.rfind("unknown command", 0) != 0 &&
                                                parsed.Error != "no command given"
                                            ? HelpText(parsed.Options.Command)
                                            : HelpText());
    case TParse::Run: break;
    }
    const TOptions& opt = parsed.Options;
    if (ReadsFromTerminal(opt.Archive))
        return RefuseTerminal();
    const TFormatSettings settings = LocaleSettings();
    try {
        switch (opt.Command) {
        case TCommand::List: return List(opt, settings);
        case TCommand::Extract: return Extract(opt, settings);
        case TCommand::Test: return Test(opt, settings);
        }
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ozlotar-cli: %s\n", EscapeMessage(e.what()).c_str());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    const TUtf8Console console;
    std::vector<std::string> args = Utf8Arguments();
    if (!args.empty()) {
        std::vector<char*> pointers;
        for (std::string& a : args)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        return Run(static_cast<int>(args.size()), pointers.data());
    }
#endif
    return Run(argc, argv);
}
