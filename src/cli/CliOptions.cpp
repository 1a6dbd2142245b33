/*
 * Turns the argument vector of ozlotar-cli into a TParsed and builds its help texts. Parse first
 * scans for --help and --version, which win wherever they stand before a "--". The first argument
 * then picks the command, and each later argument is either kept as a positional or handed to
 * Option, which accepts only the options of that command and may consume the next argument as a
 * value. Positionals then assigns the archive, the folder and the members and refuses conflicting
 * options. Every failure goes through Fail, which leaves What at Error with a reason, so the first
 * failure ends the parse.
 */
#include "CliOptions.h"

#include <cstdlib>
#include <string_view>

namespace ozlo::cli {

namespace {

// HelpText joins these pieces: each command's usage, then the selection text for the commands that
// take members, then the common text.
constexpr const char* kListHelp =
    "  ozlotar-cli list [--bytes | --long] [--yes | --no] [SELECTION] ARCHIVE [MEMBER...]\n"
    "      Lists the entries: name, size and date, separated by tabs.\n"
    "      --bytes      show sizes as a number of bytes\n"
    "      -l, --long   kind and permissions, owner/group, size in bytes, date\n"
    "                   and name, with the target of links, as tar -tvf shows them\n";

constexpr const char* kExtractHelp =
    "  ozlotar-cli extract [--yes | --no] [--keep] [--strip-components N] [SELECTION]\n"
    "                      ARCHIVE FOLDER [MEMBER...]\n"
    "  ozlotar-cli extract -O [SELECTION] ARCHIVE [MEMBER...]\n"
    "      Writes the entries below FOLDER (made when missing).\n"
    "      --keep       give files and folders the dates and permissions stored\n"
    "                   in the archive (less the umask)\n"
    "      --strip-components N\n"
    "                   drop the first N parts of every name (\"a/b/c\" less 1 is\n"
    "                   \"b/c\"); entries with no more than N parts are skipped\n"
    "      -O, --to-stdout\n"
    "                   write the data of the chosen files to standard output,\n"
    "                   one after the other, instead of into a folder\n";

constexpr const char* kTestHelp =
    "  ozlotar-cli test ARCHIVE\n"
    "      Reads every entry's header and data, writes nothing, and prints how\n"
    "      many entries were read and every problem found with its position:\n"
    "      damaged headers (skipped, to find what follows), sizes corrected, an\n"
    "      archive that ends early, damaged compressed data. Exit status 0 only\n"
    "      when there was no problem.\n";

constexpr const char* kSelectionHelp =
    "\n"
    "  MEMBER names an entry as the archive stores it (see list), and takes the\n"
    "  entries below it too when it is a folder. A MEMBER that matches nothing\n"
    "  is reported (\"NAME: Not found in archive\") and the exit status is 1.\n"
    "  SELECTION:\n"
    "      --wildcards  MEMBERs are patterns: * (any text, / included), ?, [...]\n"
    "      --exclude PATTERN\n"
    "                   leave out the entries whose name, or the part of it after\n"
    "                   a /, matches PATTERN (a pattern as above); may be repeated\n";

constexpr const char* kCommonHelp =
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
    "  --help, --version  print this text or the version and stop.\n"
    "\n"
    "Exit status: 0 when the whole archive was read (and, for extract, every\n"
    "entry written), 1 otherwise, 2 for a command line that is not understood.\n"
    "Control characters and backslashes in names are printed escaped, as GNU\n"
    "tar does (\\t, \\n, \\\\, \\ooo).\n";

// A value outside the three commands gets an empty text, since the switch has no default.
const char* CommandHelp(TCommand command)
{
    switch (command) {
    case TCommand::List: return kListHelp;
    case TCommand::Extract: return kExtractHelp;
    case TCommand::Test: return kTestHelp;
    }
    return "";
}

// Only one to nine decimal digits are accepted, so atoi never overflows an int (999999999 is the
// largest) and no sign is taken. "007" gives 7, while "", "-1" and "1234567890" return false and
// leave count unchanged.
bool ParseCount(const std::string& text, int& count)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::atoi(text.c_str());
    return true;
}

// Option and Value take the argument index by reference, because an option with a value consumes
// the next argument.
class TParser {
public:
    TParser(int argc, char** argv) : argc_(argc), argv_(argv) {}

    TParsed Parse();

private:
    bool Option(const std::string& a, int& i);
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    bool Value(const std::string& a, const std::string& name, int& i, std::string& value);
    // Returns false so that a caller can write return Fail(...); What stays Error.
    bool Fail(std::string why)
    {
        result_.What = TParse::Error;
        result_.Error = std::move(why);
        return false;
    }
    bool Positionals(std::vector<std::string>& args);

    int argc_;
    char** argv_;
    TParsed result_;
};

// Returns false both when a is another option and when the value is missing, and only the second
// case leaves an error text, which Option checks. With name "--exclude": "--exclude=*.o" gives
// "*.o", "--exclude *.o" takes the next argument and moves i to it, and "--excluded" does not
// match.
bool TParser::Value(const std::string& a, const std::string& name, int& i, std::string& value)
{
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    if (a != name)
        return false;
    if (i + 1 >= argc_) {
        Fail(name + " needs a value");
        return false;
    }
    value = argv_[++i];
    return true;
}

bool TParser::Option(const std::string& a, int& i)
{
    TOptions& o = result_.Options;
    const TCommand c = o.Command;
    std::string value;
    // Repeating the same answer option is accepted, because only the other one conflicts; Ask is
    // the state before either is given.
    if (a == "--yes" || a == "--no") {
        const TAnswerMode mode = a == "--yes" ? TAnswerMode::Yes : TAnswerMode::No;
        if (o.Answers != TAnswerMode::Ask && o.Answers != mode)
            return Fail("--yes and --no cannot be used together");
        o.Answers = mode;
    } else if (c == TCommand::List && a == "--bytes") {
        o.Bytes = true;
    } else if (c == TCommand::List && (a == "--long" || a == "-l")) {
        o.Long = true;
    } else if (c == TCommand::Extract && a == "--keep") {
        o.Keep = true;
    } else if (c == TCommand::Extract && (a == "--to-stdout" || a == "-O")) {
        o.ToStdout = true;
    } else if (c != TCommand::Test && a == "--wildcards") {
        o.Wildcards = true;
    } else if (c != TCommand::Test && Value(a, "--exclude", i, value)) {
        o.Excludes.push_back(value);
    } else if (c == TCommand::Extract && Value(a, "--strip-components", i, value)) {
        if (!ParseCount(value, o.StripComponents))
            return Fail("--strip-components needs a number of name parts, not \"" + value + "\"");
    } else {
        // What starts as Error, so only the error text shows whether Value already failed on a
        // missing value. That reason is kept instead of "unknown option".
        return result_.What == TParse::Error && !result_.Error.empty() ? false : Fail("unknown option " + a);
    }
    return true;
}

bool TParser::Positionals(std::vector<std::string>& args)
{
    TOptions& o = result_.Options;
    // extract -O writes to standard output and takes no folder, so there the second positional is
    // the first member.
    const bool needsFolder = o.Command == TCommand::Extract && !o.ToStdout;
    if (args.empty())
        return Fail("the name of an archive is missing");
    o.Archive = args[0];
    size_t next = 1;
    if (needsFolder) {
        if (args.size() < 2)
            return Fail("extract needs the name of an archive and a folder");
        if (args[1].empty())
            return Fail("the folder name is empty");
        o.Folder = args[1];
        next = 2;
    }
    if (o.Command == TCommand::Test && args.size() > 1)
        return Fail("test takes one archive");
    o.Members.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    for (const std::string& m : o.Members)
        if (m.empty())
            return Fail("a member name is empty");
    // These pairs are checked after the positionals, so a missing archive or folder is reported
    // first.
    if (o.Bytes && o.Long)
        return Fail("--bytes and --long cannot be used together");
    if (o.ToStdout && o.Keep)
        return Fail("--keep has no effect with --to-stdout");
    return true;
}

TParsed TParser::Parse()
{
    // --help and --version win wherever they stand (before a "--").
    for (int i = 1; i < argc_; ++i) {
        const std::string a = argv_[i];
        if (a == "--")
            break;
        if (a == "--version") {
            result_.What = TParse::Version;
            return result_;
        }
        // A bare "help" counts only as the command word, while "-h" and "--help" count anywhere.
        // Whichever of --help and --version comes first decides, since --help stops the scan.
        if (a == "--help" || a == "-h" || (i == 1 && a == "help")) {
            result_.What = TParse::Help;
            break;
        }
    }
    TOptions& o = result_.Options;
    const std::string command = argc_ >= 2 ? argv_[1] : "";
    const bool known = command == "list" || command == "extract" || command == "test";
    o.Command = command == "extract" ? TCommand::Extract : command == "test" ? TCommand::Test : TCommand::List;
    // ForCommand is true only when the first argument is list, extract or test; "--help" alone or
    // "help" gives the program's help.
    if (result_.What == TParse::Help) {
        result_.ForCommand = known;
        return result_;
    }
    if (!known) {
        Fail(command.empty() ? "no command given" : "unknown command " + command);
        return result_;
    }
    std::vector<std::string> args;
    bool onlyArgs = false;
    // The loop starts after the command word. Option may advance i past a consumed value, and when
    // it fails the result is returned as Fail left it.
    for (int i = 2; i < argc_; ++i) {
        const std::string a = argv_[i];
        // A lone "-" (standard input) and an empty argument are positionals, and after "--" every
        // argument is one, even one that starts with a dash.
        if (onlyArgs || a.empty() || a[0] != '-' || a == "-")
            args.push_back(a);
        else if (a == "--")
            onlyArgs = true;
        else if (!Option(a, i))
            return result_;
    }
    // What becomes Run only when Positionals accepts everything; otherwise it stays Error with
    // Fail's reason.
    if (Positionals(args))
        result_.What = TParse::Run;
    return result_;
}

}  // namespace

TParsed ParseCommandLine(int argc, char** argv)
{
    return TParser(argc, argv).Parse();
}

std::string HelpText()
{
    // The program's help lists the usage of every command, then the selection and common texts
    // once each.
    return std::string("Usage:\n") + kListHelp + kExtractHelp + kTestHelp + "  ozlotar-cli --help | --version\n" +
           "  ozlotar-cli COMMAND --help\n" + kSelectionHelp + kCommonHelp;
}

std::string HelpText(TCommand Command)
{
    std::string text = std::string("Usage:\n") + CommandHelp(Command);
    // test takes no members or selection options, so its help leaves the selection text out.
    if (Command != TCommand::Test)
        text += kSelectionHelp;
    return text + kCommonHelp;
}

std::string VersionText()
{
    return std::string("ozlotar-cli ") + OZLO_VERSION + "\n";
}

}  // namespace ozlo::cli
