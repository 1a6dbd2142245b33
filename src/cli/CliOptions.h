// The command line of ozlotar-cli: its commands, their options and the
// help texts.
#pragma once

#include "CliSupport.h"

#include <string>
#include <vector>

namespace ozlo::cli {

enum class TCommand { List, Extract, Test };

struct TOptions {
    TCommand Command = TCommand::List;
    TAnswerMode Answers = TAnswerMode::Ask;
    bool Bytes = false;     // list: sizes in bytes
    bool Long = false;      // list: like tar -tvf
    bool Keep = false;      // extract: dates and permissions
    bool ToStdout = false;  // extract: data to standard output
    bool Wildcards = false;
    int StripComponents = 0;
    std::vector<std::string> Excludes;
    std::string Archive;
    std::string Folder;                // extract, unless ToStdout
    std::vector<std::string> Members;  // the names or patterns after them
};

// What the command line asks for.
enum class TParse {
    Run,      // Options are filled in
    Help,     // print HelpText(Options.Command or the program's)
    Version,  // print VersionText()
    Error,    // Error says why; exit status 2
};

struct TParsed {
    TParse What = TParse::Error;
    bool ForCommand = false;  // Help: of one command, not of the program
    TOptions Options;
    std::string Error;
};

TParsed ParseCommandLine(int argc, char** argv);

// The help of the program (every command) or of one command.
std::string HelpText();
std::string HelpText(TCommand Command);
std::string VersionText();

}  // namespace ozlo::cli
