// The platform layer on Linux and other POSIX systems.
#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ozlo {

std::string SystemErrorText(int code)
{
    return std::strerror(code);
}

int LastSystemError()
{
    return errno;
}

void ClearSystemError()
{
    errno = 0;
}

namespace {

int fd_of(intptr_t handle)
{
    return static_cast<int>(handle);
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    int flags = O_CLOEXEC;
    if (Mode == fmCreateNew) {
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        writable_ = true;
    } else if (Mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        writable_ = true;
    } else {
        switch (Mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; writable_ = true; break;
        case fmOpenReadWrite: flags |= O_RDWR; writable_ = true; break;
        default: flags |= O_RDONLY; break;
        }
    }
    int fd;
    do {
        fd = ::open(FileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    int err = errno;
    if (fd >= 0 && !writable_) {
        // A folder opens for reading on POSIX but is no file to read. (Opening
        // one for writing fails by itself, so creating a file, once per
        // extracted entry, costs no extra call.)
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            err = EISDIR;
        }
    }
    if (fd < 0) {
        if (Mode == fmCreate || Mode == fmCreateNew)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + SystemErrorText(err), err);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + SystemErrorText(err));
    }
    handle_ = fd;
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(fd_of(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_of(handle_), out + done, static_cast<size_t>(count - done),
                            static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    position_ += done;
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_of(handle_), in + done, static_cast<size_t>(count - done),
                             static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeError_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    position_ += done;
    return done;
}

std::string TFileStream::WriteErrorText()
{
    std::string text = std::string(kStreamWriteError) + ": \"" + fileName_ + "\"";
    if (writeError_ != 0)
        text += ": " + SystemErrorText(writeError_);
    return text;
}

TFileIdentity TFileStream::Identity()
{
    struct stat st {};
    if (::fstat(fd_of(handle_), &st) != 0)
        return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

timespec TimeSpecOf(double seconds)
{
    double whole = std::floor(seconds);
    long nanos = std::lround((seconds - whole) * 1e9);
    if (nanos >= 1000000000L) {
        whole += 1;
        nanos -= 1000000000L;
    }
    return {static_cast<time_t>(whole), nanos};
}

int ErrorOf(int result)
{
    return result == 0 ? 0 : errno;
}

}  // namespace

int TFileStream::SetModTime(double UnixSeconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(UnixSeconds)};
    return ErrorOf(::futimens(fd_of(handle_), times));
}

int TFileStream::SetPermissions(unsigned Mode)
{
    return ErrorOf(::fchmod(fd_of(handle_), static_cast<mode_t>(Mode)));
}

int64_t TFileStream::Size()
{
    if (!writable_ && cachedSize_ >= 0)
        return cachedSize_;
    struct stat st {};
    if (::fstat(fd_of(handle_), &st) != 0)
        return 0;
    cachedSize_ = static_cast<int64_t>(st.st_size);
    return cachedSize_;
}

bool FileExists(const std::string& Name)
{
    struct stat st {};
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Name)
{
    struct stat st {};
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& Dir)
{
    std::string dir = Dir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty())
        return false;
    if (DirectoryExists(dir))
        return true;
    // Walk back to the deepest folder that exists, then make the rest in
    // order. Iterative, so a path of very many parts cannot exhaust the stack.
    std::vector<std::string::size_type> missing{dir.size()};
    for (auto end = dir.size();;) {
        const auto slash = dir.find_last_of('/', end - 1);
        if (slash == std::string::npos || slash == 0 || DirectoryExists(dir.substr(0, slash)))
            break;
        missing.push_back(slash);
        end = slash;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::string part = dir.substr(0, *it);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return DirectoryExists(dir);
}

void SetCurrentDir(const std::string& Dir)
{
    if (::chdir(Dir.c_str()) != 0)
        throw EInOutError("Cannot enter the folder \"" + Dir + "\". " + SystemErrorText(errno));
}

std::string DefaultDestination()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

// ---- writing a destination ------------------------------------------------

TNodeInfo NodeInfo(const std::string& Name)
{
    struct stat st {};
    if (::lstat(Name.c_str(), &st) != 0)
        return {};
    TNodeInfo info;
    info.Kind = S_ISDIR(st.st_mode) ? TNodeKind::nkFolder : S_ISLNK(st.st_mode) ? TNodeKind::nkLink : TNodeKind::nkOther;
    info.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return info;
}

int MakeOneFolder(const std::string& Dir)
{
    return ErrorOf(::mkdir(Dir.c_str(), 0777));
}

int RemoveNode(const std::string& Name)
{
    return ErrorOf(::unlink(Name.c_str()));
}

std::string ResolvedPath(const std::string& Name)
{
    char* resolved = ::realpath(Name.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

int MakeHardLink(const std::string& Existing, const std::string& NewName)
{
    return ErrorOf(::link(Existing.c_str(), NewName.c_str()));
}

int MakeSymbolicLink(const std::string& Target, const std::string& Name)
{
    return ErrorOf(::symlink(Target.c_str(), Name.c_str()));
}

int SetNodeModTime(const std::string& Name, double UnixSeconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(UnixSeconds)};
    return ErrorOf(::utimensat(AT_FDCWD, Name.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int SetNodePermissions(const std::string& Name, unsigned Mode)
{
    return ErrorOf(::chmod(Name.c_str(), static_cast<mode_t>(Mode)));
}

unsigned CreationMask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

bool IsExistsError(int code)
{
    return code == EEXIST;
}

int NotAFolderError()
{
    return ENOTDIR;
}

int IsAFolderError()
{
    return EISDIR;
}

}  // namespace ozlo
