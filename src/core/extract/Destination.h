// Everything an extraction writes goes through here: the files, folders and
// links below the destination folder. What stands at a name is replaced,
// never written through: not through a symbolic link, not into the other
// names of a hard-linked file, never into the archive being read. A folder
// on the way that is a link leading outside the destination is not followed.
// Symbolic links wait until the end of the run, so that nothing the run
// writes can go through a link the archive made.
// Every name is reached from the destination folder's handle one folder at
// a time, none of them through a link: a folder that another program swaps
// for a link during the run does not redirect a write, and the entries that
// would have gone through it are refused with a message naming it.
#pragma once

#include "extract/WrittenNames.h"
#include "platform/Platform.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ozlo {

// An entry that is not written for a reason no answer changes: the
// message says which and why.
class EEntryRefused : public EOzloError {
    using EOzloError::EOzloError;
};
// An entry whose name is the archive being read: it is not written.
class EArchiveTarget : public EEntryRefused {
    using EEntryRefused::EEntryRefused;
};

class TDestination {
public:
    // A symbolic link waiting for the end of the run.
    struct TPendingLink {
        std::string Path, Target;
        double ModTime = 0;  // seconds since 1970, set when dates are kept
        bool Live = true;    // false once a later entry of the same name was written
    };

    // Starts a run below Prefix (the destination folder and a separator);
    // Archive is the file being read, never to be written. Written: the
    // files the run writes, by their names below the prefix; a later entry
    // of another kind replaces one of them (as an empty folder the run made
    // is replaced), while what stood in the folder before the run stays.
    void Begin(const std::string& Prefix, TFileIdentity Archive, TWrittenNames* Written = nullptr);
    const std::string& Prefix() const { return prefix_; }

    // Makes the folders leading to Path (every part but the last), below
    // the prefix. Raises EFCreateError naming the folder and the reason.
    void MakeFoldersFor(const std::string& Path);
    // Makes Path itself as a folder, and those above it.
    void MakeFolder(const std::string& Path);
    // Lets go of the folders held open; they are looked at again when next
    // needed (a retry, the end of a run).
    void ForgetFolders();

    // A new, empty file at Path in place of what stands there (not a folder).
    std::unique_ptr<TFileStream> CreateEntryFile(const std::string& Path);
    // A new, empty file at Path when nothing stands there, the folders
    // leading to it made as needed; nullptr when that cannot be done
    // (CreateEntryFile and MakeFoldersFor say why).
    std::unique_ptr<TFileStream> CreateNewFile(const std::string& Path);
    // Path as another name of Existing, a file written earlier in the run,
    // or a copy of it where the system makes no hard link.
    void LinkFile(const std::string& Existing, const std::string& Path);
    // Removes the file at Path that this run made; quietly does nothing
    // when it cannot.
    void Remove(const std::string& Path);
    // An entry begins: the folders made from now on are made for it.
    void BeginEntry() { madeForEntry_.clear(); }
    // The entry was not written: the folders made only for it, still empty,
    // are removed (the deepest first).
    void RemoveFoldersMadeForEntry() { RemoveMadeFolders(madeForEntry_); }
    // The folders made for the current entry, in the order made, handed to
    // the caller for a later RemoveMadeFolders; none are left with the entry.
    void TakeFoldersMadeForEntry(std::vector<std::string>& Folders);
    // Removes the still empty folders of Folders (made in that order, one
    // inside the other, by this run), the deepest first, and empties Folders.
    void RemoveMadeFolders(std::vector<std::string>& Folders);

    // A symbolic link at Path, made by MakeSymbolicLink when the run ends.
    void AddSymbolicLink(const std::string& Path, const std::string& Target, double ModTime);
    std::vector<TPendingLink>& PendingLinks() { return links_; }
    // Makes a waiting link, in place of a file that stands there.
    void MakeSymbolicLink(const TPendingLink& Link);
    // The target of the symbolic link waiting at Path; nullptr when none waits.
    const std::string* PendingLinkTarget(const std::string& Path) const;
    // Whether Path was reached as a folder in this run.
    bool IsFolder(const std::string& Path) const;
    // A later entry of the same name was written: a link waiting there is dropped.
    void Written(const std::string& Path);

    // The modification time of what stands at Path, a link itself when it
    // is one: 0 or the system's error number. Raises EFCreateError when the
    // folders leading to it cannot be reached.
    int SetModTime(const std::string& Path, double UnixSeconds);
    // The permission bits and the modification time of the folder Path;
    // the system's error numbers (0 when set). Raises EFCreateError when
    // the folder cannot be reached (it became a link, for one).
    struct TAttributeErrors {
        int Permissions = 0, Date = 0;
    };
    TAttributeErrors SetFolderAttributes(const std::string& Path, unsigned Mode, double UnixSeconds);

private:
    // A folder held open with the name it was reached by (below the
    // prefix) and what it was.
    struct THeldFolder {
        std::string Name;
        TFolder Folder;
        TFileIdentity Identity;
    };
    // The folder Name (below the prefix, "" for the destination itself),
    // from a held one when it still stands at its name, otherwise reached
    // anew; Make: missing folders are made. ForPath names the entry in
    // messages.
    const TFolder& Reach(const std::string& Name, bool Make, const std::string& ForPath);
    // The folder Name reached from the destination one folder at a time.
    // A link on the way is followed only when it stood there before the run
    // and leads to a folder inside the destination (FollowLinks).
    TFolder Walk(const std::string& Name, bool Make, const std::string& ForPath, bool FollowLinks = true);
    // The next folder Part in Parent (Reached: its name below the prefix).
    TFolder Step(const TFolder& Parent, const std::string& Part, const std::string& Reached, bool Make,
                 const std::string& ForPath, bool FollowLinks);
    // The folder a link at Reached leads to, when it lies inside the
    // destination; an error naming the link otherwise.
    TFolder FollowInsideLink(const std::string& Reached, const std::string& ForPath);
    // Runs make (0 or an error number); when something stands at Leaf,
    // removes it (a folder or the archive never) and runs make again.
    template <class Make>
    int Replacing(const TFolder& Parent, const std::string& Leaf, const std::string& Path, Make make);
    void CheckArchive(const std::string& Path, const TNodeInfo& info) const;
    // Splits Path into the folder below the prefix and the last part.
    void Split(const std::string& Path, std::string& Folder, std::string& Leaf) const;
    void EnsureRoot();

    std::string prefix_, root_, rootResolved_;
    TFolder rootFolder_;
    TFileIdentity archive_;
    // Folders below the prefix that were folders, not links, when this run
    // reached them: one of them found a link later was swapped during the run.
    std::unordered_set<std::string> seenFolders_;
    std::unordered_set<std::string> madeFolders_;  // those of them the run made
    std::vector<std::string> madeForEntry_;        // made for the current entry, in order
    TWrittenNames* written_ = nullptr;
    // Whether the folder Name (below the prefix) stands where a file this run
    // wrote did, or the other way round: what the run made may be replaced.
    bool WrittenByRun(const std::string& Name) { return written_ != nullptr && written_->Contains(Name); }
    // Removes the empty folder Leaf of Parent that the run made, in place
    // of which an entry of another kind comes; 0 or the system's error.
    int RemoveMadeFolder(const TFolder& Parent, const std::string& Leaf, const std::string& Path);
    THeldFolder held_[8];
    size_t nextHeld_ = 0;
    std::string folder_, leaf_;  // buffers
    std::vector<TPendingLink> links_;
    std::unordered_map<std::string, size_t> linkAt_;  // a waiting link's index by its path
};

}  // namespace ozlo
