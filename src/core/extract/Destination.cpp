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

void TDestination::Begin(const std::string& Prefix, TFileIdentity Archive, TWrittenNames* Written)
{
    written_ = Written;
    madeFolders_.clear();
    prefix_ = Prefix;
    root_ = Prefix;
    while (root_.size() > 1 && root_.back() == PathDelim)
        root_.pop_back();
    rootResolved_.clear();
    rootFolder_.Close();
    archive_ = Archive;
    ForgetFolders();
    seenFolders_.clear();
    links_.clear();
    linkAt_.clear();
}

void TDestination::EnsureRoot()
{
    if (rootFolder_.IsOpen())
        return;
    ClearSystemError();
    if (!ForceDirectories(prefix_)) {
        const int err = LastSystemError();
        throw FolderError(root_, err != 0 ? err : NotAFolderError());
    }
    // The folder the user chose is taken as it is, also through a link.
    if (const int err = rootFolder_.OpenPath(root_); err != 0)
        throw FolderError(root_, err);
}

void TDestination::Split(const std::string& Path, std::string& Folder, std::string& Leaf) const
{
    const size_t cut = Path.find_last_of(PathDelim);
    if (cut == std::string::npos || cut < prefix_.size()) {
        Folder.clear();
        Leaf.assign(Path, std::min(Path.size(), prefix_.size()));
        return;
    }
    Folder.assign(Path, prefix_.size(), cut - prefix_.size());
    Leaf.assign(Path, cut + 1);
}

TFolder TDestination::FollowInsideLink(const std::string& Reached, const std::string& ForPath)
{
    const std::string full = prefix_ + Reached;
    if (rootResolved_.empty()) {
        rootResolved_ = ResolvedPath(root_);
        while (rootResolved_.size() > 3 && rootResolved_.back() == PathDelim)
            rootResolved_.pop_back();
    }
    const std::string target = ResolvedPath(full);
    if (rootResolved_.empty() || target.empty() || !IsWithin(target, rootResolved_) || !DirectoryExists(target))
        throw EFCreateError("Cannot create the folder " + Quoted(full) +
                            ". It is a link that leads outside the destination folder, and is not followed.");
    size_t start = rootResolved_.size();
    while (start < target.size() && target[start] == PathDelim)
        ++start;
    // The resolved name holds no link; one found on the way now was put there since.
    return Walk(target.substr(start), false, ForPath, false);
}

TFolder TDestination::Step(const TFolder& Parent, const std::string& Part, const std::string& Reached, bool Make,
                           const std::string& ForPath, bool FollowLinks)
{
    TFolder next;
    int err = next.OpenChild(Parent, Part);
    if (err == 0) {
        seenFolders_.insert(Reached);
        Written(prefix_ + Reached);
        return next;
    }
    const TNodeInfo info = Parent.NodeInfo(Part);
    if (info.Kind == TNodeKind::nkMissing && Make) {
        err = Parent.MakeFolder(Part);
        if (err == 0) {
            madeFolders_.insert(Reached);
            madeForEntry_.push_back(Reached);
        }
        if (err == 0 || IsExistsError(err))
            return Step(Parent, Part, Reached, false, ForPath, FollowLinks);
    } else if (info.Kind == TNodeKind::nkLink) {
        if (seenFolders_.count(Reached) != 0 || !FollowLinks)
            throw EFCreateError("Not written: " + Quoted(ForPath) + ". The folder " + Quoted(prefix_ + Reached) +
                                " was replaced by a link during the extraction, and the link is not followed.");
        return FollowInsideLink(Reached, ForPath);
    } else if (info.Kind == TNodeKind::nkOther) {
        err = NotAFolderError();
    }
    throw FolderError(prefix_ + Reached, err);
}

TFolder TDestination::Walk(const std::string& Name, bool Make, const std::string& ForPath, bool FollowLinks)
{
    EnsureRoot();
    TFolder at;
    const TFolder* parent = &rootFolder_;
    for (size_t pos = 0; pos < Name.size();) {
        size_t next = Name.find(PathDelim, pos);
        if (next == std::string::npos)
            next = Name.size();
        const size_t length = next - pos;
        if (length > 0 && !(length == 1 && Name[pos] == '.')) {
            at = Step(*parent, Name.substr(pos, length), Name.substr(0, next), Make, ForPath, FollowLinks);
            parent = &at;
        }
        pos = next + 1;
    }
    if (parent == &rootFolder_) {
        if (const int err = at.OpenChild(rootFolder_, "."); err != 0)
            throw FolderError(root_, err);
    }
    return at;
}

const TFolder& TDestination::Reach(const std::string& Name, bool Make, const std::string& ForPath)
{
    EnsureRoot();
    if (Name.empty())
        return rootFolder_;
    for (THeldFolder& held : held_) {
        if (held.Name != Name || !held.Folder.IsOpen())
            continue;
        // Held folders are written through only while they still stand at
        // their names: one swapped for something else is reached anew,
        // which names a link put there.
        const TNodeInfo now = rootFolder_.NodeInfo(Name);
        if (now.Kind == TNodeKind::nkFolder && now.Identity == held.Identity)
            return held.Folder;
        held.Folder.Close();
        held.Name.clear();
        break;
    }
    THeldFolder& slot = held_[nextHeld_];
    nextHeld_ = (nextHeld_ + 1) % std::size(held_);
    slot.Folder.Close();
    slot.Name.clear();
    slot.Folder = Walk(Name, Make, ForPath);
    slot.Identity = slot.Folder.Identity();
    slot.Name = Name;
    return slot.Folder;
}

void TDestination::MakeFoldersFor(const std::string& Path)
{
    Split(Path, folder_, leaf_);
    Reach(folder_, true, Path);
}

void TDestination::MakeFolder(const std::string& Path)
{
    size_t end = Path.size();
    while (end > prefix_.size() && Path[end - 1] == PathDelim)
        --end;
    const std::string name = end > prefix_.size() ? Path.substr(prefix_.size(), end - prefix_.size()) : std::string();
    if (!name.empty() && WrittenByRun(name)) {
        // A folder entry in place of a file this run wrote replaces it.
        std::string folder, leaf;
        Split(Path.substr(0, end), folder, leaf);
        const TFolder& parent = Reach(folder, true, Path);
        if (parent.NodeInfo(leaf).Kind == TNodeKind::nkOther)
            parent.Remove(leaf);
    }
    Reach(name, true, Path);
}

void TDestination::CheckArchive(const std::string& Path, const TNodeInfo& info) const
{
    if (archive_.Known() && info.Identity == archive_)
        throw EArchiveTarget("Not written: " + Quoted(Path) + " is the archive being read.");
}

template <class Make>
int TDestination::Replacing(const TFolder& Parent, const std::string& Leaf, const std::string& Path, Make make)
{
    int err = make();
    if (!IsExistsError(err))
        return err;
    const TNodeInfo info = Parent.NodeInfo(Leaf);
    if (info.Kind == TNodeKind::nkFolder) {
        if (const int removed = RemoveMadeFolder(Parent, Leaf, Path); removed != 0)
            return removed;
        return make();
    }
    CheckArchive(Path, info);
    if (const int removed = Parent.Remove(Leaf); removed != 0)
        return removed;
    return make();
}

int TDestination::RemoveMadeFolder(const TFolder& Parent, const std::string& Leaf, const std::string& Path)
{
    const std::string name = Path.substr(prefix_.size());
    if (madeFolders_.count(name) == 0)
        return IsAFolderError();
    if (Parent.RemoveFolder(Leaf) != 0)
        throw EEntryRefused("Not written: " + Quoted(Path) +
                            ". A folder of that name, made earlier in this run, holds files and stays.");
    madeFolders_.erase(name);
    seenFolders_.erase(name);
    for (THeldFolder& held : held_) {
        if (held.Name == name) {
            held.Folder.Close();
            held.Name.clear();
        }
    }
    return 0;
}

std::unique_ptr<TFileStream> TDestination::CreateEntryFile(const std::string& Path)
{
    std::string folder, leaf;
    Split(Path, folder, leaf);
    const TFolder& parent = Reach(folder, true, Path);
    std::unique_ptr<TFileStream> file;
    std::string message;
    const int err = Replacing(parent, leaf, Path, [&] {
        try {
            file = parent.CreateNewFile(leaf, Path);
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
    for (THeldFolder& held : held_) {
        held.Folder.Close();
        held.Name.clear();
    }
}

std::unique_ptr<TFileStream> TDestination::CreateNewFile(const std::string& Path)
{
    Split(Path, folder_, leaf_);
    try {
        return Reach(folder_, true, Path).CreateNewFile(leaf_, Path);
    } catch (const EOzloError&) {
        return nullptr;  // the way that asks says why
    }
}

void TDestination::LinkFile(const std::string& Existing, const std::string& Path)
{
    std::string sourceFolder, sourceLeaf, folder, leaf;
    Split(Existing, sourceFolder, sourceLeaf);
    Split(Path, folder, leaf);
    const TFolder source = Walk(sourceFolder, false, Path);
    const TFolder& parent = Reach(folder, true, Path);
    const int err = Replacing(parent, leaf, Path, [&] { return parent.HardLink(source, sourceLeaf, leaf); });
    if (err == 0)
        return;
    if (err == IsAFolderError())
        throw EFCreateError("Cannot create file " + Quoted(Path) + ". " + SystemErrorText(err), err);
    // No hard link here (another file system, or none that has them): a copy.
    const std::unique_ptr<TFileStream> original = source.OpenFile(sourceLeaf, Existing);
    const std::unique_ptr<TFileStream> copy = CreateEntryFile(Path);
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    for (;;) {
        const int64_t n = original->Read(buffer.get(), 64 * 1024);
        if (n <= 0)
            break;
        copy->WriteBuffer(buffer.get(), n);
    }
}

void TDestination::Remove(const std::string& Path)
{
    std::string folder, leaf;
    Split(Path, folder, leaf);
    try {
        Reach(folder, false, Path).Remove(leaf);
    } catch (const EOzloError&) {
        // Not reachable any more: nothing of this run to remove there.
    }
}

void TDestination::TakeFoldersMadeForEntry(std::vector<std::string>& Folders)
{
    Folders.swap(madeForEntry_);
    madeForEntry_.clear();
}

void TDestination::RemoveMadeFolders(std::vector<std::string>& Folders)
{
    if (Folders.empty())
        return;
    ForgetFolders();
    try {
        // Made one inside the other: the deepest is reached once, and each
        // parent from the folder below it, never by a name that could lead
        // elsewhere now.
        TFolder folder = Walk(Folders.back(), false, prefix_ + Folders.back());
        for (auto name = Folders.rbegin(); name != Folders.rend(); ++name) {
            TFolder parent;
            if (parent.OpenParent(folder) != 0)
                break;
            const size_t cut = name->find_last_of(PathDelim);
            const std::string leaf = cut == std::string::npos ? *name : name->substr(cut + 1);
            if (parent.NodeInfo(leaf).Identity != folder.Identity() || parent.RemoveFolder(leaf) != 0)
                break;
            madeFolders_.erase(*name);
            seenFolders_.erase(*name);
            folder = std::move(parent);
        }
    } catch (const EOzloError&) {
        // Not reachable any more: left as it is.
    }
    Folders.clear();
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

const std::string* TDestination::PendingLinkTarget(const std::string& Path) const
{
    const auto it = linkAt_.find(Path);
    return it == linkAt_.end() ? nullptr : &links_[it->second].Target;
}

bool TDestination::IsFolder(const std::string& Path) const
{
    size_t end = Path.size();
    while (end > prefix_.size() && Path[end - 1] == PathDelim)
        --end;
    return end <= prefix_.size() || seenFolders_.count(Path.substr(prefix_.size(), end - prefix_.size())) != 0;
}

void TDestination::MakeSymbolicLink(const TPendingLink& Link)
{
    std::string folder, leaf;
    Split(Link.Path, folder, leaf);
    const TFolder& parent = Reach(folder, true, Link.Path);
    const int err = Replacing(parent, leaf, Link.Path, [&] { return parent.SymbolicLink(Link.Target, leaf); });
    if (err != 0)
        throw EFCreateError("Cannot create the link " + Quoted(Link.Path) + ". " + SystemErrorText(err), err);
}

int TDestination::SetModTime(const std::string& Path, double UnixSeconds)
{
    std::string folder, leaf;
    Split(Path, folder, leaf);
    return Reach(folder, false, Path).SetModTime(leaf, UnixSeconds);
}

TDestination::TAttributeErrors TDestination::SetFolderAttributes(const std::string& Path, unsigned Mode,
                                                                 double UnixSeconds)
{
    size_t end = Path.size();
    while (end > prefix_.size() && Path[end - 1] == PathDelim)
        --end;
    const std::string name = end > prefix_.size() ? Path.substr(prefix_.size(), end - prefix_.size()) : std::string();
    const TFolder folder = Walk(name, false, Path);
    return {folder.SetOwnPermissions(Mode), folder.SetOwnModTime(UnixSeconds)};
}

}  // namespace ozlo
