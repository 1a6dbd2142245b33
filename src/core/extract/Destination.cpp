#include "extract/Destination.h"

#include <algorithm>
#include <cctype>

namespace ozlo {

namespace {

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

EFCreateError FolderError(const std::string& folder, int code)
{
    return EFCreateError("Cannot create the folder " + Quoted(folder) + ". " + SystemErrorText(code), code);
}

bool SameText(char a, char b)
{
#ifdef _WIN32
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
#else
    return a == b;
#endif
}

// Whether path is root or lies below it; both resolved, without a final
// separator unless they are a file system's root.
bool IsWithin(const std::string& path, const std::string& root)
{
    if (path.size() < root.size() || !std::equal(root.begin(), root.end(), path.begin(), SameText))
        return false;
    return path.size() == root.size() || root.back() == PathDelim || path[root.size()] == PathDelim;
}

}  // namespace

void TDestination::Begin(const std::string& Prefix, TFileIdentity Archive)
{
    prefix_ = Prefix;
    root_ = Prefix;
    while (root_.size() > 1 && root_.back() == PathDelim)
        root_.pop_back();
    rootResolved_.clear();
    rootMade_ = false;
    archive_ = Archive;
    ForgetFolders();
    links_.clear();
    linkAt_.clear();
}

void TDestination::EnsureRoot()
{
    if (rootMade_)
        return;
    ClearSystemError();
    if (!ForceDirectories(prefix_)) {
        const int err = LastSystemError();
        throw FolderError(root_, err != 0 ? err : NotAFolderError());
    }
    rootMade_ = true;
}

bool TDestination::LeadsInside(const std::string& folder)
{
    if (rootResolved_.empty()) {
        rootResolved_ = ResolvedPath(root_);
        while (rootResolved_.size() > 1 && rootResolved_.back() == PathDelim && rootResolved_.size() > 3)
            rootResolved_.pop_back();
    }
    const std::string target = ResolvedPath(folder);
    return !rootResolved_.empty() && !target.empty() && IsWithin(target, rootResolved_) && DirectoryExists(target);
}

void TDestination::EnsureFolder(const std::string& folder)
{
    int err = MakeOneFolder(folder);
    if (err == 0 || IsExistsError(err)) {
        const TNodeInfo info = err == 0 ? TNodeInfo{TNodeKind::nkFolder, {}} : NodeInfo(folder);
        if (info.Kind == TNodeKind::nkFolder) {
            Written(folder);
            return;
        }
        if (info.Kind == TNodeKind::nkLink) {
            if (LeadsInside(folder))
                return;
            throw EFCreateError("Cannot create the folder " + Quoted(folder) +
                                ". It is a link that leads outside the destination folder, and is not followed.");
        }
        err = NotAFolderError();
    }
    throw FolderError(folder, err);
}

void TDestination::MakeFolders(const std::string& Path, size_t end)
{
    EnsureRoot();
    if (end <= prefix_.size())
        return;
    folder_.assign(Path, 0, end);
    if (folders_.count(folder_) != 0)
        return;
    for (size_t pos = prefix_.size(); pos < end;) {
        size_t next = Path.find(PathDelim, pos);
        if (next == std::string::npos || next > end)
            next = end;
        const size_t length = next - pos;
        const bool dot = length == 1 && Path[pos] == '.';
        if (length > 0 && !dot) {
            folder_.assign(Path, 0, next);
            if (folders_.count(folder_) == 0) {
                EnsureFolder(folder_);
                folders_.insert(folder_);
            }
        }
        pos = next + 1;
    }
    folders_.emplace(Path, 0, end);
}

void TDestination::MakeFoldersFor(const std::string& Path)
{
    const size_t cut = Path.find_last_of(PathDelim);
    MakeFolders(Path, cut == std::string::npos ? 0 : cut);
}

void TDestination::MakeFolder(const std::string& Path)
{
    size_t end = Path.size();
    while (end > prefix_.size() && Path[end - 1] == PathDelim)
        --end;
    MakeFolders(Path, end);
}

void TDestination::CheckArchive(const std::string& Path, const TNodeInfo& info) const
{
    if (archive_.Known() && info.Identity == archive_)
        throw EArchiveTarget("Not written: " + Quoted(Path) + " is the archive being read.");
}

template <class Make>
int TDestination::Replacing(const std::string& Path, Make make)
{
    int err = make();
    if (!IsExistsError(err))
        return err;
    const TNodeInfo info = NodeInfo(Path);
    if (info.Kind == TNodeKind::nkFolder)
        return IsAFolderError();
    CheckArchive(Path, info);
    if (const int removed = RemoveNode(Path); removed != 0)
        return removed;
    return make();
}

std::unique_ptr<TFileStream> TDestination::CreateEntryFile(const std::string& Path)
{
    std::unique_ptr<TFileStream> file;
    std::string message;
    const int err = Replacing(Path, [&] {
        try {
            file = std::make_unique<TFileStream>(Path, fmCreateNew);
            return 0;
        } catch (const EFCreateError& e) {
            message = e.what();
            return e.Code() != 0 ? e.Code() : -1;
        }
    });
    if (err == 0)
        return file;
    if (err == IsAFolderError())
        throw EFCreateError("Cannot create file " + Quoted(Path) + ". " + SystemErrorText(err), err);
    throw EFCreateError(message, err);
}

void TDestination::ForgetFolders()
{
    folders_.clear();
    for (TOpenFolder& folder : openFolders_)
        folder.Close();
}

std::unique_ptr<TFileStream> TDestination::CreateNewFile(const std::string& Path)
{
    const size_t cut = Path.find_last_of(PathDelim);
    if (cut == std::string::npos)
        return nullptr;
    folder_.assign(Path, 0, cut);
    const bool foldersMade = cut <= prefix_.size() ? rootMade_ : folders_.count(folder_) != 0;
    if (!foldersMade)
        return nullptr;
    TOpenFolder* held = nullptr;
    for (TOpenFolder& folder : openFolders_)
        if (folder.Path() == folder_)
            held = &folder;
    if (held == nullptr) {
        held = &openFolders_[nextFolder_];
        nextFolder_ = (nextFolder_ + 1) % std::size(openFolders_);
        if (!held->Open(folder_))
            return nullptr;
    }
    leaf_.assign(Path, cut + 1);
    return held->CreateNewFile(leaf_.c_str(), Path);
}

void TDestination::LinkFile(const std::string& Existing, const std::string& Path)
{
    const int err = Replacing(Path, [&] { return MakeHardLink(Existing, Path); });
    if (err == 0)
        return;
    if (err == IsAFolderError())
        throw EFCreateError("Cannot create file " + Quoted(Path) + ". " + SystemErrorText(err), err);
    // No hard link here (another file system, or none that has them): a copy.
    TFileStream source(Existing, fmOpenRead | fmShareDenyNone);
    const std::unique_ptr<TFileStream> copy = CreateEntryFile(Path);
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    for (;;) {
        const int64_t n = source.Read(buffer.get(), 64 * 1024);
        if (n <= 0)
            break;
        copy->WriteBuffer(buffer.get(), n);
    }
}

void TDestination::AddSymbolicLink(const std::string& Path, const std::string& Target, double ModTime)
{
    Written(Path);
    linkAt_[Path] = links_.size();
    links_.push_back({Path, Target, ModTime, true});
}

void TDestination::Written(const std::string& Path)
{
    if (linkAt_.empty())
        return;
    if (const auto it = linkAt_.find(Path); it != linkAt_.end()) {
        links_[it->second].Live = false;
        linkAt_.erase(it);
    }
}

void TDestination::MakeSymbolicLink(const TPendingLink& Link)
{
    const int err = Replacing(Link.Path, [&] { return ozlo::MakeSymbolicLink(Link.Target, Link.Path); });
    if (err != 0)
        throw EFCreateError("Cannot create the link " + Quoted(Link.Path) + ". " + SystemErrorText(err), err);
}

}  // namespace ozlo
