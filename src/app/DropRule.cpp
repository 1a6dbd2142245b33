/*
 * Decides whether a drop opens an archive: only the first dropped name counts, and it must exist
 * and end in one of the tar endings, compared without regard to ASCII case.
 */
#include "DropRule.h"

#include "platform/Platform.h"

namespace ozlo::app {

namespace {

// In upper case, as the name is compared.
constexpr const char* kArchiveEndings[] = {".TAR",     ".TAR.GZ",  ".TGZ",      ".TAR.XZ", ".TXZ",  ".TAR.ZST",
                                           ".TZST",    ".TAR.BZ2", ".TBZ2",     ".TBZ",    ".TAR.LZ", ".TLZ",
                                           ".TAR.LZ4", ".TAR.LZMA", ".TLZMA"};

}  // namespace

bool HasArchiveEnding(const std::string& Name)
{
    // Only ASCII letters are raised, so "backup.Tar.Gz" becomes "BACKUP.TAR.GZ" and matches
    // ".TAR.GZ".
    std::string upper = Name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const std::string ending : kArchiveEndings)
        if (upper.size() >= ending.size() && upper.compare(upper.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

std::string ArchiveToOpen(const std::vector<std::string>& Dropped)
{
    if (Dropped.empty())
        return {};
    const std::string& name = Dropped.front();
    // An empty result means nothing to open, both for an empty drop and for a first name failing
    // either check; later names are never tried.
    if (!FileExists(name) || !HasArchiveEnding(name))
        return {};
    return name;
}

}  // namespace ozlo::app
