// Runs ozlotar-cli through the POSIX shell and keeps what it printed.
#pragma once

#include "TarFixture.h"

#include <string>

namespace ozlo::test {

struct CliResult {
    int status = -1;
    std::string out, err;
};

// Runs the program in the given locale with no terminal on standard input,
// stopped after a minute if it hangs (status 124).
inline CliResult RunCli(const std::string& args, const TempDir& dir, const std::string& locale = "C")
{
    const std::string out = dir / "cli.out", err = dir / "cli.err";
    CliResult r;
    r.status = Run("LC_ALL=" + locale + " timeout 60 " + ShellQuote(OZLO_CLI_PATH) + " " + args + " >" +
                   ShellQuote(out) + " 2>" + ShellQuote(err) + " </dev/null");
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

}  // namespace ozlo::test
