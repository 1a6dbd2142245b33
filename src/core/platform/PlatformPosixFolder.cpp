// Folders held open on POSIX: every name is reached from a folder's
// descriptor by the *at calls, and none of them follows a link there.
#include "platform/Platform.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ozlo {

namespace {

int ErrorOf(int result)
{
    return result == 0 ? 0 : errno;
}

// Adds O_CLOEXEC to every open and retries on EINTR. It returns -1 with errno set on failure.
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Same split as for the file streams. Example: 2.5 gives {2, 500000000}, and a fraction that
// rounds up to 1e9 nanoseconds carries into the next second.
timespec TimeSpecOf(double seconds)
{
    seconds = std::clamp(seconds, EarliestFileTime(), LatestFileTime());
    double whole = std::floor(seconds);
    long nanos = std::lround((seconds - whole) * 1e9);
    if (nanos >= 1000000000L) {
        whole += 1;
        nanos -= 1000000000L;
    }
    return {static_cast<time_t>(whole), nanos};
}

}  // namespace

TFolder::TFolder(TFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_))
{
    // The source is left closed, so only one object holds the descriptor and closes it.
    other.handle_ = -1;
}

TFolder& TFolder::operator=(TFolder&& other) noexcept
{
    // Without this check, Close would shut the descriptor that is about to be taken over.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

int TFolder::OpenPath(const std::string& Path)
{
    Close();
    // Unlike OpenChild, the starting path may follow links; only the names below it are opened
    // with O_NOFOLLOW.
    const int fd = OpenAt(AT_FDCWD, Path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    handle_ = fd;
    path_ = Path;
    return 0;
}

int TFolder::OpenChild(const TFolder& Parent, const std::string& Name)
{
    Close();
    // O_NOFOLLOW makes the open fail when Name is a symbolic link, so a link in the destination
    // cannot lead the walk into another folder.
    const int fd = OpenAt(static_cast<int>(Parent.handle_), Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    handle_ = fd;
    path_ = Parent.Child(Name);
    return 0;
}

int TFolder::OpenParent(const TFolder& Child)
{
    Close();
    const int fd = OpenAt(static_cast<int>(Child.handle_), "..", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    handle_ = fd;
    const size_t cut = Child.path_.find_last_of('/');
    // The path is trimmed at its last '/': "out/a/b" becomes "out/a", and "b" with no slash
    // becomes ".".
    path_ = cut == std::string::npos ? std::string(".") : Child.path_.substr(0, cut);
    return 0;
}

void TFolder::Close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
    path_.clear();
}

bool TFolder::IsOpen() const
{
    return handle_ >= 0;
}

std::string TFolder::Child(const std::string& Name) const
{
    // Avoids a doubled slash: "/" with "x" gives "/x", and "dest" with "x" gives "dest/x".
    if (!path_.empty() && path_.back() == '/')
        return path_ + Name;
    return path_ + '/' + Name;
}

TFileIdentity TFolder::Identity() const
{
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0)
        return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

TNodeInfo TFolder::NodeInfo(const std::string& Name) const
{
    struct stat st {};
    if (::fstatat(static_cast<int>(handle_), Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    TNodeInfo info;
    info.Kind = S_ISDIR(st.st_mode) ? TNodeKind::nkFolder : S_ISLNK(st.st_mode) ? TNodeKind::nkLink : TNodeKind::nkOther;
    info.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return info;
}

int TFolder::MakeFolder(const std::string& Name) const
{
    return ErrorOf(::mkdirat(static_cast<int>(handle_), Name.c_str(), 0777));
}

int TFolder::Remove(const std::string& Name) const
{
    return ErrorOf(::unlinkat(static_cast<int>(handle_), Name.c_str(), 0));
}

int TFolder::RemoveFolder(const std::string& Name) const
{
    // AT_REMOVEDIR removes only an empty folder, and unlinkat fails for anything else.
    return ErrorOf(::unlinkat(static_cast<int>(handle_), Name.c_str(), AT_REMOVEDIR));
}

std::unique_ptr<TFileStream> TFolder::CreateNewFile(const std::string& Name, const std::string& FullPath) const
{
    // O_EXCL with O_NOFOLLOW fails if Name already exists in any form, a link included, so nothing
    // existing is overwritten.
    const int fd = OpenAt(static_cast<int>(handle_), Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // errno is saved before building the message, since the string work may change it; the
        // code also travels in the exception.
        const int err = errno;
        throw EFCreateError("Cannot create file \"" + FullPath + "\". " + SystemErrorText(err), err);
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, FullPath));
}

std::unique_ptr<TFileStream> TFolder::OpenFile(const std::string& Name, const std::string& FullPath) const
{
    // A link as the final name makes the open fail instead of reading the file it points to.
    const int fd = OpenAt(static_cast<int>(handle_), Name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        throw EFOpenError("Cannot open file \"" + FullPath + "\". " + SystemErrorText(errno));
    return std::unique_ptr<TFileStream>(new TFileStream(fd, FullPath));
}

int TFolder::HardLink(const TFolder& Source, const std::string& From, const std::string& Name) const
{
    // Without AT_SYMLINK_FOLLOW a link is linked itself, not what it names.
    return ErrorOf(::linkat(static_cast<int>(Source.handle_), From.c_str(), static_cast<int>(handle_), Name.c_str(), 0));
}

int TFolder::SymbolicLink(const std::string& Target, const std::string& Name) const
{
    return ErrorOf(::symlinkat(Target.c_str(), static_cast<int>(handle_), Name.c_str()));
}

int TFolder::SetModTime(const std::string& Name, double UnixSeconds) const
{
    const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(UnixSeconds)};
    return ErrorOf(::utimensat(static_cast<int>(handle_), Name.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int TFolder::SetOwnModTime(double UnixSeconds) const
{
    const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(UnixSeconds)};
    // futimens works on the folder's own descriptor, so no name has to be looked up again.
    return ErrorOf(::futimens(static_cast<int>(handle_), times));
}

int TFolder::SetOwnPermissions(unsigned Mode) const
{
    return ErrorOf(::fchmod(static_cast<int>(handle_), static_cast<mode_t>(Mode)));
}

double EarliestFileTime()
{
    // 2^63 itself is outside time_t's range. Doubles just below it are 1024 apart, so 2^63 - 1024
    // = 9223372036854774784 is the largest that converts to time_t without overflow.
    return -9223372036854774784.0;  // the nearest double inside time_t's range
}

double LatestFileTime()
{
    return 9223372036854774784.0;
}

}  // namespace ozlo
