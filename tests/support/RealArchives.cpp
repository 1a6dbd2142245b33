/*
 * Builds the sample tree that the real tar programs pack in tests, writes it to disk, and drives
 * those programs through shell commands. SampleTree lists the items in packing order,
 * WriteSampleTree creates them under a root in that same order, TopLevelNames reduces the list to
 * the first-level names handed to a program, and MakeArchive runs one ArchiveMaker from
 * ArchiveMakers over those names. File contents come from a seeded byte pattern, so they can be
 * compared byte for byte after extraction.
 */
#include "RealArchives.h"

#include <filesystem>
#include <stdexcept>

namespace ozlo::test {

namespace {

// Byte i is (i*31 + seed*7 + i/509) mod 256. For seed 1 this starts 7, 38, 69, and the i/509 term
// shifts the pattern by one every 509 bytes.
std::string Content(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7 + i / 509) % 256);
    return s;
}

}  // namespace

std::vector<SampleItem> SampleTree(bool ustarOnly)
{
    const std::string c50(50, 'c'), a60(60, 'a');
    // Order matters here: WriteSampleTree writes files without creating their folders, so each
    // folder comes before its files, and the hard link comes after "short", the file it names. The
    // sizes 513 and 512 put data one byte past a 512-byte block and exactly on one.
    std::vector<SampleItem> items = {
        {SampleItem::File, std::string(100, 'e'), Content(100, 1)},           // 100 bytes: fills the name field
        {SampleItem::Folder, c50, ""},
        {SampleItem::File, c50 + "/" + std::string(50, 'd'), Content(1, 2)},  // 101
        {SampleItem::Folder, a60, ""},
        {SampleItem::File, a60 + "/" + std::string(89, 'b'), Content(513, 3)},  // 150
        {SampleItem::File, "caf\xc3\xa9.txt", Content(5, 4)},                   // UTF-8
        {SampleItem::File, "short", Content(512, 5)},
        {SampleItem::SymLink, "shortlink", "short"},
        {SampleItem::HardLink, "hardlink", "short"},
    };
    // The 300-byte path is 100+1+100+1+98 bytes. The UTF-8 name is 60 two-byte characters plus
    // ".txt", 124 bytes in all.
    if (!ustarOnly) {
        const std::string f100(100, 'f'), g100(100, 'g');
        const std::vector<SampleItem> more = {
            {SampleItem::Folder, f100, ""},
            {SampleItem::Folder, f100 + "/" + g100, ""},
            {SampleItem::File, f100 + "/" + g100 + "/" + std::string(98, 'h'), Content(70000, 6)},  // 300
            {SampleItem::File, [] {
                 std::string s;
                 for (int i = 0; i < 60; ++i)
                     s += "\xc3\xbc";  // u umlaut, 120 bytes of UTF-8
                 return s + ".txt";
             }(),
             Content(2000, 7)},
            {SampleItem::SymLink, "longlink", std::string(150, 't')},  // target over 100 bytes
            {SampleItem::HardLink, std::string(120, 'k'), "short"},     // hard link with a long name
        };
        items.insert(items.end(), more.begin(), more.end());
    }
    return items;
}

void WriteSampleTree(const std::string& root, const std::vector<SampleItem>& items)
{
    namespace fs = std::filesystem;
    fs::create_directories(root);
    for (const auto& item : items) {
        // A symlink's target is written as given, so it stays relative to the link's own folder. A
        // hard link's target is joined to root, because it must name a file that already exists.
        const std::string path = root + "/" + item.path;
        switch (item.kind) {
        case SampleItem::File: WriteFile(path, item.content); break;
        case SampleItem::Folder: fs::create_directories(path); break;
        case SampleItem::SymLink: fs::create_symlink(item.content, path); break;
        case SampleItem::HardLink: fs::create_hard_link(root + "/" + item.content, path); break;
        }
    }
}

std::vector<std::string> TopLevelNames(const std::vector<SampleItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) {
        // A path without '/' makes find return npos, and substr(0, npos) keeps the whole path. A
        // path such as c50 + "/d..." gives c50, which its folder item has already added, so it is
        // not repeated.
        const std::string top = item.path.substr(0, item.path.find('/'));
        bool seen = false;
        for (const auto& o : out)
            seen = seen || o == top;
        if (!seen)
            out.push_back(top);
    }
    return out;
}

std::vector<ArchiveMaker> ArchiveMakers()
{
    // The last field is true for exactly the three ustar formats. For bsdtar, an empty format
    // leaves out --format, so the program uses its default.
    return {
        {"gnu tar --format=gnu", "tar", "gnu", false},
        {"gnu tar --format=pax", "tar", "pax", false},
        {"gnu tar --format=ustar", "tar", "ustar", true},
        {"bsdtar", "bsdtar", "", false},
        {"bsdtar --format=pax", "bsdtar", "pax", false},
        {"bsdtar --format=ustar", "bsdtar", "ustar", true},
        {"tarfile GNU_FORMAT", "python3", "gnu", false},
        {"tarfile PAX_FORMAT", "python3", "pax", false},
        {"tarfile USTAR_FORMAT", "python3", "ustar", true},
    };
}

std::string PyTarCommand()
{
    return "python3 " + ShellQuote(std::string(OZLO_TEST_SUPPORT_DIR) + "/pytar.py");
}

bool MakeArchive(const ArchiveMaker& maker, const std::string& source, const std::vector<std::string>& names,
                 const std::string& archive)
{
    std::string list;
    for (const auto& n : names)
        list += " " + ShellQuote(n);
    // The program runs inside source, so the names are stored relative to it, for example "cd
    // '/tmp/x' && LC_ALL=C.UTF-8 tar --format=gnu --sort=name -cf 'a.tar' 'eee…'".
    std::string command = "cd " + ShellQuote(source) + " && LC_ALL=C.UTF-8 ";
    if (maker.program == "tar")
        command += "tar --format=" + maker.format + " --sort=name -cf " + ShellQuote(archive) + list;
    else if (maker.program == "bsdtar")
        command += "bsdtar " + (maker.format.empty() ? "" : "--format=" + maker.format + " ") + "-cf " +
                   ShellQuote(archive) + list;
    else
        command += PyTarCommand() + " create " + maker.format + " " + ShellQuote(archive) + " ." + list;
    // All output is discarded. Only an exit status of 0 counts as success, and a shell that cannot
    // be started gives -1 from Run.
    return Run(command + " >/dev/null 2>&1") == 0;
}

}  // namespace ozlo::test
