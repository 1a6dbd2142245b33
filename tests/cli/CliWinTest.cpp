// ozlotar-cli on Windows, started as a program without a shell: the listing,
// the exit statuses and messages, an archive that another program is writing,
// and an extraction whose names are cleaned with the backslash rules.
#include "TarFixture.h"

#include <gtest/gtest.h>

#include "platform/WindowsHeaders.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace ozlo::test;
namespace fs = std::filesystem;

namespace {

struct CliResult {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

// One argument as the C runtime splits a command line: in double quotes,
// with the backslashes before a quote doubled.
std::string Quote(const std::string& arg)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string CliPath()
{
    char full[MAX_PATH];
    const DWORD n = ::GetFullPathNameA(OZLO_CLI_PATH, MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full, n) : std::string(OZLO_CLI_PATH);
}

// Runs the program with an empty file as standard input and its output in
// files, stopped after a minute if it hangs (status 124).
CliResult RunCli(const std::vector<std::string>& args, const TempDir& dir)
{
    static const std::string exe = CliPath();
    std::string command = Quote(exe);
    for (const std::string& a : args)
        command += " " + Quote(a);
    const std::string in = dir.Path() + "\\cli.in", out = dir.Path() + "\\cli.out", err = dir.Path() + "\\cli.err";
    WriteFile(in, "");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](const std::string& name, DWORD access, DWORD disposition) {
        return ::CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = open(in, GENERIC_READ, OPEN_EXISTING);
    si.hStdOutput = open(out, GENERIC_WRITE, CREATE_ALWAYS);
    si.hStdError = open(err, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION pi{};
    CliResult r;
    // The command line goes to the program as UTF-16, as from Explorer or a console.
    std::wstring wide(command.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(),
                                                          static_cast<int>(wide.size()))));
    if (::CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT)
            ::TerminateProcess(pi.hProcess, 124);
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        ::GetExitCodeProcess(pi.hProcess, &r.status);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << command << ": " << ::GetLastError();
    }
    for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
        ::CloseHandle(h);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

// Name and size of each listing line; every line ends in CR LF and carries a
// date as "dd MMM yyyy hh:nn:ss" (month and separators from the locale).
std::vector<std::pair<std::string, std::string>> NamesAndSizes(const std::string& text)
{
    static const std::regex line(R"(^([^\t]*)\t([^\t]*)\t\d\d \S+ \d{4} \d\d.\d\d.\d\d\r$)");
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string s;
    std::smatch m;
    while (std::getline(in, s)) {
        if (std::regex_match(s, m, line))
            out.emplace_back(m[1], m[2]);
        else
            ADD_FAILURE() << "not a listing line: " << s;
    }
    return out;
}

}  // namespace

TEST(CliWin, ListsAnArchive)
{
    TempDir dir;
    const std::string archive = dir.Path() + "\\a.tar";
    ArchiveBuilder().File("small.txt", "12345").File("dir/", "", '5').File("dir/kb.bin", Bytes(1536, 'k')).End().WriteTo(
        archive);
    const CliResult r = RunCli({"list", "--bytes", archive}, dir);
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(NamesAndSizes(r.out), (std::vector<std::pair<std::string, std::string>>{
                                        {"small.txt", "5"}, {"dir/", "0"}, {"dir/kb.bin", "1536"}}));
    EXPECT_EQ(r.err, "");
}

TEST(CliWin, ExitStatusesAndMessages)
{
    TempDir dir;
    const std::string archive = dir.Path() + "\\a.tar";
    ArchiveBuilder().File("a.txt", "1").End().WriteTo(archive);
    const std::string missing = dir.Path() + "\\missing.tar";
    const struct {
        std::vector<std::string> args;
        DWORD status;
        std::string errHas;
    } cases[] = {
        {{"list", missing}, 1, "ozlotar-cli: Cannot open file \"" + missing + "\". "},
        {{"list", dir.Path()}, 1, "ozlotar-cli: Cannot open file \"" + dir.Path() + "\". "},
        {{"extract", missing, dir.Path() + "\\out"}, 1, "Cannot open file \"" + missing + "\". "},
        {{}, 2, "Usage:"},
        {{"list"}, 2, "Usage:"},
        {{"extract", archive}, 2, "Usage:"},
        {{"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(c.args, dir);
        const std::string label = c.args.empty() ? "(none)" : c.args.front() + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        if (c.errHas.empty()) {
            EXPECT_EQ(r.err, "") << label;
            EXPECT_NE(r.out.find("ozlotar-cli list [--bytes | --long] [--yes | --no] [SELECTION] ARCHIVE [MEMBER...]"), std::string::npos) << label;
        } else {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << label << "\n" << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir.Path() + "\\out"));
}

// Others may read the archive while it is listed, but one that another
// program holds open for writing is not opened.
TEST(CliWin, ArchiveThatAnotherProgramWrites)
{
    TempDir dir;
    const std::string archive = dir.Path() + "\\a.tar";
    ArchiveBuilder().File("a.txt", "1").End().WriteTo(archive);
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        HANDLE other = ::CreateFileA(archive.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const CliResult r = RunCli({"list", "--bytes", archive}, dir);
        ::CloseHandle(other);
        if (access == GENERIC_READ) {
            EXPECT_EQ(r.status, 0u) << r.err;
            EXPECT_EQ(NamesAndSizes(r.out), (std::vector<std::pair<std::string, std::string>>{{"a.txt", "1"}}));
        } else {
            EXPECT_EQ(r.status, 1u);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("ozlotar-cli: Cannot open file \"" + archive + "\". "), std::string::npos) << r.err;
        }
    }
}

// Names become Windows paths below the folder; names with a parent part are
// not written but named and counted, and nothing lands outside the folder.
TEST(CliWin, ExtractsWithBackslashes)
{
    TempDir dir, work;
    const std::string archive = work.Path() + "\\a.tar";
    ArchiveBuilder()
        .File("/etc/x", "etc")
        .File("c:/x", "drive")
        .File("a///b", "three")
        .File("../x", "up")
        .File("a/../../x", "up2")
        .File("/", "root")
        .File("sub/f.txt", "f")
        .End()
        .WriteTo(archive);
    const CliResult r = RunCli({"extract", archive, dir.Path() + "\\dest"}, dir);
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_EQ(r.out, "");
    std::string err = r.err;  // lines end in CR LF here
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    EXPECT_EQ(err, "Not written: \"../x\" has a \"..\" part, which would lead outside the folder.\n"
                   "Not written: \"a/../../x\" has a \"..\" part, which would lead outside the folder.\n"
                   "ozlotar-cli: 2 entries were not written\n");
    fs::remove(dir.Path() + "\\cli.in");
    fs::remove(dir.Path() + "\\cli.out");
    fs::remove(dir.Path() + "\\cli.err");
    const std::map<std::string, std::string> expected = {
        {"dest", "d"},           {"dest\\etc", "d"},       {"dest\\etc\\x", "f:etc"}, {"dest\\c", "d"},
        {"dest\\c\\x", "f:drive"}, {"dest\\a", "d"},         {"dest\\a\\b", "f:three"}, {"dest\\sub", "d"},
        {"dest\\sub\\f.txt", "f:f"},
    };
    EXPECT_EQ(NativeTree(dir.Path()), expected);
}

// Names are UTF-8 in the archive, on the command line and in the listing, and
// the files get the same names as on every other system: the archive's
// folder, the archive and the destination have such names too.
TEST(CliWin, UnicodeNames)
{
    TempDir dir;
    const std::string work = dir.Path() + "\\Arbeit \u00e4\u00f6\u00fc";
    fs::create_directory(PathOf(work));
    const std::string archive = work + "\\\u65e5\u672c\u8a9e.tar";
    ArchiveBuilder()
        .File("\u00dcbersicht.txt", "u")
        .File("\u65e5\u672c\u8a9e.txt", "ja")
        .File("Ordner \u00df/caf\u00e9 \U0001F600.txt", "e")
        .End()
        .WriteTo(archive);

    const CliResult listed = RunCli({"list", "--bytes", archive}, dir);
    EXPECT_EQ(listed.status, 0u) << listed.err;
    EXPECT_EQ(NamesAndSizes(listed.out), (std::vector<std::pair<std::string, std::string>>{
                                             {"\u00dcbersicht.txt", "1"},
                                             {"\u65e5\u672c\u8a9e.txt", "2"},
                                             {"Ordner \u00df/caf\u00e9 \U0001F600.txt", "1"}}));

    const std::string dest = work + "\\\u00c4\u00f6";
    const CliResult extracted = RunCli({"extract", archive, dest}, dir);
    EXPECT_EQ(extracted.status, 0u) << extracted.err;
    const std::map<std::string, std::string> expected = {
        {"\u00dcbersicht.txt", "f:u"},
        {"\u65e5\u672c\u8a9e.txt", "f:ja"},
        {"Ordner \u00df", "d"},
        {"Ordner \u00df\\caf\u00e9 \U0001F600.txt", "f:e"},
    };
    EXPECT_EQ(NativeTree(dest), expected);

    const CliResult missing = RunCli({"list", work + "\\\u00dc.tar"}, dir);
    EXPECT_EQ(missing.status, 1u);
    EXPECT_NE(missing.err.find("Cannot open file \"" + work + "\\\u00dc.tar\". "), std::string::npos) << missing.err;
}
