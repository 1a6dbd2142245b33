// ozlotar-cli: lists and extracts tar archives from the command line.
#include "CliSupport.h"
#include "FormatText.h"
#include "TarReader.h"

#include <cstdio>
#include <cstring>
#include <exception>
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
    "  ozlotar-cli --help\n"
    "\n"
    "  --yes / --no  answer every question about a damaged archive Yes or No;\n"
    "                without them the question is asked on the terminal (No when\n"
    "                there is none).\n";

int UsageError(const std::string& why)
{
    std::fprintf(stderr, "ozlotar-cli: %s\n\n%s", why.c_str(), kUsage);
    return 2;
}

struct TOptions {
    TAnswerMode answers = TAnswerMode::Ask;
    bool bytes = false;
    std::vector<std::string> args;
};

// Parses the options after the command; false with a message on misuse.
bool ParseOptions(int argc, char** argv, bool allowBytes, TOptions& opt, std::string& error)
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
        } else if (allowBytes && a == "--bytes") {
            opt.bytes = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

int List(int argc, char** argv)
{
    TOptions opt;
    std::string error;
    if (!ParseOptions(argc, argv, true, opt, error))
        return UsageError(error);
    if (opt.args.size() != 1)
        return UsageError(opt.args.empty() ? "list needs the name of an archive" : "list takes one archive");

    TCliPrompts prompts(opt.answers);
    TTarArchive archive(opt.args[0], fmOpenRead | fmShareDenyWrite);
    archive.SetPrompts(&prompts);
    archive.Rewind();

    TOutBuffer out(stdout);
    TTarDirRec entry;
    const TFormatSettings& fs = FormatSettings();
    while (archive.ReadNextEntry(entry)) {
        std::string& line = out.Text();
        line += entry.Name;
        line += '\t';
        if (opt.bytes)
            line += std::to_string(entry.Size);
        else
            AppendSizeText(line, entry.Size, fs);
        line += '\t';
        AppendDateTimeText(line, entry.ModTime, fs);
        line += '\n';
        out.MaybeFlush();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    LoadLocaleSettings();
    try {
        if (command == "list")
            return List(argc, argv);
        return UsageError("unknown command " + command);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "ozlotar-cli: %s\n", e.what());
        return 1;
    }
}
