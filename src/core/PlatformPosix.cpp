// The platform layer on Linux and other POSIX systems.
#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ozlo {

std::string SystemErrorText(int code)
{
    // Returns the C library's message for an errno value as a std::string.
    return std::strerror(code);
}

int LastSystemError()
{
    return errno;
}

void ClearSystemError()
{
    // Sets errno to zero, so a later LastSystemError shows only failures from calls made after
    // this one.
    errno = 0;
}

namespace {

int fd_of(intptr_t handle)
{
    // handle_ keeps the descriptor in an intptr_t, and this narrows it back to int.
    return static_cast<int>(handle);
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    // O_CLOEXEC on every open keeps the descriptor from passing to child processes across exec.
    int flags = O_CLOEXEC;
    // fmCreate is compared as a whole value: it creates or truncates and opens read/write.
    if (Mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        writable_ = true;
    } else {
        // Only the low two bits choose the access, and any value other than write or read/write
        // opens read-only.
        switch (Mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; writable_ = true; break;
        case fmOpenReadWrite: flags |= O_RDWR; writable_ = true; break;
        default: flags |= O_RDONLY; break;
        }
    }
    int fd;
    // The open is retried when a signal interrupts it.
    do {
        fd = ::open(FileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    // errno is saved right away, because fstat or close below may overwrite it.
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
        if (Mode == fmCreate)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + SystemErrorText(err));
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + SystemErrorText(err));
    }
    // handle_ is set only on success. A throw above leaves no object, so no destructor closes
    // anything.
    handle_ = fd;
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(fd_of(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    // A count of zero or less, or a negative position, reads nothing.
    if (count <= 0 || position_ < 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // pread reads at position_ + done without using or moving the descriptor's offset. The
        // loop goes on after short reads until count is met, end of file (n == 0) or an error.
        ssize_t n = ::pread(fd_of(handle_), out + done, static_cast<size_t>(count - done),
                            static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // The position moves by the bytes actually read: asking 100 with 40 left returns 40 and adds
    // 40.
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
        if (n <= 0)
            break;
        done += n;
    }
    position_ += done;
    return done;
}

int64_t TFileStream::Size()
{
    // The size is cached only for read-only streams, and writable ones run fstat on each call. An
    // fstat failure returns 0 and leaves the cache as it was.
    if (!writable_ && cachedSize_ >= 0)
        return cachedSize_;
    struct stat st {};
    if (::fstat(fd_of(handle_), &st) != 0)
        return 0;
    cachedSize_ = static_cast<int64_t>(st.st_size);
    return cachedSize_;
}

int64_t TFileStream::NextDataOffset(int64_t From)
{
#ifdef SEEK_DATA
    // The descriptor's own offset is not used by the positioned transfers,
    // so moving it here disturbs nothing.
    const off_t data = ::lseek(fd_of(handle_), static_cast<off_t>(From), SEEK_DATA);
    if (data >= 0)
        return std::max<int64_t>(data, From);
    // ENXIO means no data lies at or after From.
    if (errno == ENXIO)
        return std::max(Size(), From);  // nothing but a hole from From on
#endif
    // Without SEEK_DATA, or on any other error, the bytes at From count as data.
    return From;
}

int64_t TFileStream::NextHoleOffset(int64_t From)
{
#ifdef SEEK_HOLE
    const off_t hole = ::lseek(fd_of(handle_), static_cast<off_t>(From), SEEK_HOLE);
    if (hole >= 0)
        return std::max<int64_t>(hole, From);
#endif
    // With no hole reported, the next hole is the end of the file, and the result is never below
    // From.
    return std::max(Size(), From);
}

int64_t TFileStream::CopyRangeTo(int64_t From, TFileStream& Dest, int64_t Count)
{
#ifdef __linux__
    int64_t done = 0;
    while (done < Count) {
        off_t in = static_cast<off_t>(From + done);
        // Copies land at Dest's current position, and Dest.position_ moves by the bytes copied.
        off_t out = static_cast<off_t>(Dest.position_ + done);
        const ssize_t n = ::copy_file_range(fd_of(handle_), &in, fd_of(Dest.handle_), &out,
                                            static_cast<size_t>(Count - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // -1 is returned only when the first call fails with one of these errors, so the caller
        // can fall back to Read and Write. A later failure returns the partial count.
        if (n < 0 && done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF))
            return -1;
        if (n <= 0)
            break;
        done += n;
    }
    Dest.position_ += done;
    return done;
#else
    (void)From;
    (void)Dest;
    (void)Count;
    return -1;
#endif
}

bool FileExists(const std::string& Name)
{
    struct stat st {};
    // An empty name gives false without a system call, and stat follows symbolic links.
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
    // Trailing slashes are dropped, but a lone "/" is kept.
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
        // A slash at index 0 is the root and ends the walk.
        if (slash == std::string::npos || slash == 0 || DirectoryExists(dir.substr(0, slash)))
            break;
        missing.push_back(slash);
        end = slash;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::string part = dir.substr(0, *it);
        // EEXIST is tolerated here, and a file standing in the way fails the final DirectoryExists
        // check.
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
    // HOME is used when it is set and not empty, then the password entry's home folder, and "/"
    // last.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

}  // namespace ozlo
