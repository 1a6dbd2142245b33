// Folders on Windows, reached by their paths: the system has no calls
// relative to a folder handle that this layer could use with little code,
// so each folder is checked for a reparse point (a symbolic link, a
// junction) when it is opened, and what follows goes by the full path.
// A folder swapped for a link between that check and a write can still
// redirect the write; a link that stands there when the folder is reached
// is never followed.
#include "platform/Platform.h"

#include "platform/WindowsHeaders.h"

#include <filesystem>

namespace ozlo {

TFolder::TFolder(TFolder&& other) noexcept : handle_(-1), path_(std::move(other.path_))
{
    other.path_.clear();
}

TFolder& TFolder::operator=(TFolder&& other) noexcept
{
    if (this != &other) {
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

int TFolder::OpenPath(const std::string& Path)
{
    Close();
    if (!DirectoryExists(Path))
        return ERROR_PATH_NOT_FOUND;
    path_ = Path;
    return 0;
}

int TFolder::OpenChild(const TFolder& Parent, const std::string& Name)
{
    Close();
    const std::string path = Parent.Child(Name);
    switch (ozlo::NodeInfo(path).Kind) {
    case TNodeKind::nkFolder: path_ = path; return 0;
    case TNodeKind::nkMissing: return ERROR_PATH_NOT_FOUND;
    case TNodeKind::nkLink: return ERROR_CANT_ACCESS_FILE;
    case TNodeKind::nkOther: break;
    }
    return ERROR_DIRECTORY;
}

int TFolder::OpenParent(const TFolder& Child)
{
    Close();
    const size_t cut = Child.path_.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0)
        return ERROR_PATH_NOT_FOUND;
    path_ = Child.path_.substr(0, cut);
    return 0;
}

void TFolder::Close()
{
    path_.clear();
}

bool TFolder::IsOpen() const
{
    return !path_.empty();
}

std::string TFolder::Child(const std::string& Name) const
{
    if (!path_.empty() && (path_.back() == '\\' || path_.back() == '/'))
        return path_ + Name;
    return path_ + '\\' + Name;
}

TFileIdentity TFolder::Identity() const
{
    return ozlo::NodeInfo(path_).Identity;
}

TNodeInfo TFolder::NodeInfo(const std::string& Name) const
{
    return ozlo::NodeInfo(Child(Name));
}

int TFolder::MakeFolder(const std::string& Name) const
{
    return MakeOneFolder(Child(Name));
}

int TFolder::Remove(const std::string& Name) const
{
    return RemoveNode(Child(Name));
}

int TFolder::RemoveFolder(const std::string& Name) const
{
    const std::string path = Child(Name);
    if (ozlo::NodeInfo(path).Kind != TNodeKind::nkFolder)
        return ERROR_DIRECTORY;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
    return ec ? ec.value() : 0;
}

std::unique_ptr<TFileStream> TFolder::CreateNewFile(const std::string& Name, const std::string& FullPath) const
{
    try {
        return std::make_unique<TFileStream>(Child(Name), fmCreateNew);
    } catch (const EFCreateError& e) {
        throw EFCreateError("Cannot create file \"" + FullPath + "\". " + SystemErrorText(e.Code()), e.Code());
    }
}

std::unique_ptr<TFileStream> TFolder::OpenFile(const std::string& Name, const std::string& FullPath) const
{
    if (NodeInfo(Name).Kind == TNodeKind::nkLink)
        throw EFOpenError("Cannot open file \"" + FullPath + "\". " + SystemErrorText(ERROR_CANT_ACCESS_FILE));
    return std::make_unique<TFileStream>(Child(Name), fmOpenRead | fmShareDenyNone);
}

int TFolder::HardLink(const TFolder& Source, const std::string& From, const std::string& Name) const
{
    return MakeHardLink(Source.Child(From), Child(Name));
}

int TFolder::SymbolicLink(const std::string& Target, const std::string& Name) const
{
    return MakeSymbolicLink(Target, Child(Name));
}

int TFolder::SetModTime(const std::string& Name, double UnixSeconds) const
{
    return SetNodeModTime(Child(Name), UnixSeconds);
}

int TFolder::SetOwnModTime(double UnixSeconds) const
{
    return SetNodeModTime(path_, UnixSeconds);
}

int TFolder::SetOwnPermissions(unsigned) const
{
    return 0;
}

// FILETIME counts 100-nanosecond steps from 1601 in 63 bits.
double EarliestFileTime()
{
    return -11644473600.0;
}

double LatestFileTime()
{
    return 922337203685.0 - 11644473600.0;
}

}  // namespace ozlo
