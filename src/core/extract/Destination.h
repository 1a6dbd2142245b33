// Everything an extraction writes goes through here: the files, folders and
// links below the destination folder. What stands at a name is replaced,
// never written through: not through a symbolic link, not into the other
// names of a hard-linked file, never into the archive being read. A folder
// on the way that is a link leading outside the destination is not followed.
// Symbolic links wait until the end of the run, so that nothing the run
// writes can go through a link the archive made.
#pragma once

#include "platform/Platform.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ozlo {

// An entry whose name is the archive being read: it is not written.
class EArchiveTarget : public EOzloError {
    using EOzloError::EOzloError;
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
    // Archive is the file being read, never to be written.
    void Begin(const std::string& Prefix, TFileIdentity Archive);
    const std::string& Prefix() const { return prefix_; }

    // Makes the folders leading to Path (every part but the last), below
    // the prefix. Raises EFCreateError naming the folder and the reason.
    void MakeFoldersFor(const std::string& Path);
    // Makes Path itself as a folder, and those above it.
    void MakeFolder(const std::string& Path);
    // Forgets which folders were seen (a retry looks at them again) and
    // lets go of those held open.
    void ForgetFolders();

    // A new, empty file at Path in place of what stands there (not a folder).
    std::unique_ptr<TFileStream> CreateEntryFile(const std::string& Path);
    // A new, empty file at Path when the folders leading to it were made or
    // checked in this run and nothing stands there; nullptr otherwise, or
    // when the file cannot be made (CreateEntryFile says why).
    std::unique_ptr<TFileStream> CreateNewFile(const std::string& Path);
    // Path as another name of Existing, a file written earlier in the run,
    // or a copy of it where the system makes no hard link.
    void LinkFile(const std::string& Existing, const std::string& Path);

    // A symbolic link at Path, made by MakeSymbolicLink when the run ends.
    void AddSymbolicLink(const std::string& Path, const std::string& Target, double ModTime);
    std::vector<TPendingLink>& PendingLinks() { return links_; }
    // Makes a waiting link, in place of a file that stands there.
    void MakeSymbolicLink(const TPendingLink& Link);
    // A later entry of the same name was written: a link waiting there is dropped.
    void Written(const std::string& Path);

private:
    // Runs make (0 or an error number); when something stands at Path,
    // removes it (a folder or the archive never) and runs make again.
    template <class Make>
    int Replacing(const std::string& Path, Make make);
    void CheckArchive(const std::string& Path, const TNodeInfo& info) const;
    void MakeFolders(const std::string& Path, size_t end);
    void EnsureFolder(const std::string& folder);
    void EnsureRoot();
    bool LeadsInside(const std::string& folder);

    std::string prefix_, root_, rootResolved_;
    bool rootMade_ = false;
    TFileIdentity archive_;
    std::unordered_set<std::string> folders_;  // folders made or checked in this run
    std::string folder_, leaf_;                // buffers
    // The folders new files were last made in, held open; the next is
    // replaced in turn, so files spread over a few folders reuse them.
    TOpenFolder openFolders_[4];
    size_t nextFolder_ = 0;
    std::vector<TPendingLink> links_;
    std::unordered_map<std::string, size_t> linkAt_;  // a waiting link's index by its path
};

}  // namespace ozlo
