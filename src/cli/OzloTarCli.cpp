// ozlotar-cli: lists and extracts tar archives from the command line.
#include "input/ArchiveInput.h"
#include "CliSupport.h"
#include "extract/ExtractRun.h"
#include "text/FormatText.h"
#include "tar/TarReader.h"
#include "tar/WalkEnd.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace ozlo;
using namespace ozlo::cli;

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  ozlotar-cli list [--bytes] [--yes | --no] ARCHIVE\n"
    "      Lists the entries: name, size and date, separated by tabs.\n"
    "      --bytes   show sizes as a number of bytes\n"
    "  ozlotar-cli extract [--yes | --no] [--keep] ARCHIVE FOLDER\n"
    "      Writes every entry below FOLDER (made when missing).\n"
    "      --keep    give files and folders the dates and permissions stored\n"
    "                in the archive (less the umask)\n"
    "  ozlotar-cli --help\n"
    "\n"
    "  ARCHIVE is a tar file, plain or compressed with gzip, xz, zstd or bzip2\n"
    "  (told by its content), or - for standard input.\n"
    "  --yes / --no  answer every question Yes (OK) or No (Cancel): about a\n"
    "                damaged archive, and whether to extract into a folder that\n"
    "                exists; without them the question is asked on the terminal\n"
    "                (No / Cancel when there is none). After an error writing an\n"
    "                entry, extract asks on the terminal whether to cancel,\n"
    "                retry or skip it; without a terminal the entry is\n"
    "                reported and skipped.\n"
    "\n"
    "Exit status: 0 when the whole archive was read (and, for extract, every\n"
    "entry written), 1 otherwise, 2 for a command line that is not understood.\n"
    "Control characters and backslashes in names are printed escaped, as GNU\n"
    "tar does (\\t, \\n, \\\\, \\ooo).\n";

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

int UsageError(const std::string& why)
{
    std::fprintf(stderr, "ozlotar-cli: %s\n\n%s", why.c_str(), kUsage);
    return 2;
}

struct TOptions {
    TAnswerMode answers = TAnswerMode::Ask;
    bool bytes = false;
    bool keep = false;
    std::vector<std::string> args;
};

// Parses the options after the command; false with a message on misuse.
bool ParseOptions(int argc, char** argv, bool isList, TOptions& opt, std::string& error)
{
    bool onlyArgs = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (onlyArgs || a.empty() || a[0] != '-' || a == "-") {
            opt.args.push_back(a);
        } else if (a == "--") {
            onlyArgs = true;
        } else if (a == "--yes" || a == "--no") {
            const TAnswerMode mode = a == "--yes" ? TAnswerMode::Yes : TAnswerMode::No;
            if (opt.answers != TAnswerMode::Ask && opt.answers != mode) {
                error = "--yes and --no cannot be used together";
                return false;
            }
            opt.answers = mode;
        } else if (isList && a == "--bytes") {
            opt.bytes = true;
        } else if (!isList && a == "--keep") {
            opt.keep = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

// Decompresses the archive (or copies it from a pipe) into its temporary
// copy, with a progress line on standard error when that is a terminal.
std::unique_ptr<TArchiveInput> OpenInput(const std::string& FileName, const TFormatSettings& fs)
{
    auto input = std::make_unique<TArchiveInput>(FileName, fs);
    if (!input->NeedsCopy() || !IsTerminal(TStdStream::Error)) {
        input->Prepare();
        return input;
    }
    bool drawn = false;
    try {
        input->Prepare([&](const TCopyProgress& p) {
            std::string line = "\rDecompressing: " + SizeToText(p.Written, fs);
            if (p.Total > 0)
                line += " (" + std::to_string(p.Read * 100 / p.Total) + "%)";
            line += "\033[K";
            std::fputs(line.c_str(), stderr);
            drawn = true;
        });
    } catch (...) {
        if (drawn)
            std::fputs("\n", stderr);
        throw;
    }
    if (drawn)
        std::fputs("\r\033[K", stderr);
    return input;
}

// Tells what happened to damaged compressed data; true when it was damaged.
bool ReportDamage(const TArchiveInput& input, const char* consequence)
{
    const std::string text = input.DamageMessage(consequence);
    if (text.empty())
        return false;
    std::fflush(stdout);
    std::fprintf(stderr, "ozlotar-cli: %s\n", text.c_str());
    return true;
}

int List(int argc, char** argv, const TFormatSettings& fs)
{
    TOptions opt;
    std::string error;
    if (!ParseOptions(argc, argv, true, opt, error))
        return UsageError(error);
    if (opt.args.size() != 1)
        return UsageError(opt.args.empty() ? "list needs the name of an archive" : "list takes one archive");
    if (ReadsFromTerminal(opt.args[0]))
        return RefuseTerminal();

    TCliPrompts prompts(opt.answers, fs);
    const std::unique_ptr<TArchiveInput> input = OpenInput(opt.args[0], fs);
    TTarArchive archive(input->ReleaseStream(), true);
    archive.SetPrompts(&prompts);
    archive.Rewind();
    constexpr const char* kListed = "the entries before it are listed.";

    TOutBuffer out(stdout);
    TTarDirRec entry;
    for (;;) {
        try {
            if (!archive.ReadNextEntry(entry))
                break;
        } catch (...) {
            out.Flush();
            ReportDamage(*input, kListed);
            throw;
        }
        std::string& line = out.Text();
        line += EscapeName(entry.Name);
        line += '\t';
        if (opt.bytes)
            line += std::to_string(entry.Size);
        else
            AppendSizeText(line, entry.Size, fs);
        line += '\t';
        AppendDateTimeText(line, entry.ModTime, fs);
        line += '\n';
        if (!out.MaybeFlush())
            break;
    }
    if (!out.Flush())
        return Failure("standard output could not be written: " + SystemErrorText(out.Error()));
    // Damaged compressed data ends the tar inside it early: one message says both.
    if (ReportDamage(*input, kListed))
        return 1;
    if (const std::string why = WalkEndText(archive.Outcome()); !why.empty())
        return Failure(why);
    return 0;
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

int Extract(int argc, char** argv, const TFormatSettings& fs)
{
    TOptions opt;
    std::string error;
    if (!ParseOptions(argc, argv, false, opt, error))
        return UsageError(error);
    if (opt.args.size() != 2)
        return UsageError("extract needs the name of an archive and a folder");
    if (opt.args[1].empty())
        return UsageError("the folder name is empty");
    if (ReadsFromTerminal(opt.args[0]))
        return RefuseTerminal();

    TCliPrompts prompts(opt.answers, fs);
    const std::unique_ptr<TArchiveInput> input = OpenInput(opt.args[0], fs);
    TTarArchive archive(input->ReleaseStream(), true);
    archive.SetPrompts(&prompts);
    archive.Rewind();
    constexpr const char* kExtracted = "the entries before it were extracted.";

    TCliExtractView view(prompts);
    TExtractRun run(view, fs);
    run.SetRefreshInterval(std::chrono::milliseconds(100));
    run.SetArchive(&archive);
    run.SetKeepAttributes(opt.keep);
    try {
        run.ExtractAll(opt.args[1] + PathDelim);
    } catch (...) {
        view.EndLine();
        ReportDamage(*input, kExtracted);
        throw;
    }
    // One line for each cause of a run that did not write the whole archive.
    int status = 0;
    if (run.Outcome() != eoFinished)
        status = Failure("stopped before the end of the archive");
    else if (ReportDamage(*input, kExtracted))
        status = 1;
    else if (const std::string why = WalkEndText(archive.Outcome()); !why.empty())
        status = Failure(why);
    if (run.NotWritten() > 0)
        status = Failure(CountText(run.NotWritten(), "entry was", "entries were") + " not written");
    if (run.AttributeFailures() > 0)
        status = Failure("the date or permissions of " + CountText(run.AttributeFailures(), "entry", "entries") +
                         " could not be set");
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return UsageError("no command given");
    const std::string command = argv[1];
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--")
            break;
        if (a == "--help" || a == "-h" || (i == 1 && a == "help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    const TFormatSettings settings = LocaleSettings();
    try {
        if (command == "list")
            return List(argc, argv, settings);
        if (command == "extract")
            return Extract(argc, argv, settings);
        return UsageError("unknown command " + command);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ozlotar-cli: %s\n", EscapeMessage(e.what()).c_str());
        return 1;
    }
}
