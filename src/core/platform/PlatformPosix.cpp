// The platform layer on Linux and other POSIX systems.
#include "platform/Platform.h"

#include "text/FormatText.h"
#include "platform/PlatformSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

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

// Handles are kept as intptr_t, but on POSIX each one is the int returned by open, openat or
// mkostemp, so narrowing it back gives the same descriptor.
int fd_of(intptr_t handle)
{
    return static_cast<int>(handle);
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    // O_CLOEXEC keeps the descriptor out of any program started later by exec.
    int flags = O_CLOEXEC;
    // fmCreateNew and fmCreate are compared as whole values before the low bits are looked at, so
    // they win over whatever access bits they carry.
    if (Mode == fmCreateNew) {
        // O_EXCL with O_NOFOLLOW makes the open fail when the name already exists, even as a
        // symbolic link, so no existing file is truncated or written through a link.
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        writable_ = true;
    } else if (Mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        writable_ = true;
    } else {
        // Only the low two bits choose the access; any other bits in Mode have no effect here, and
        // a value matching neither case opens read-only.
        switch (Mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; writable_ = true; break;
        case fmOpenReadWrite: flags |= O_RDWR; writable_ = true; break;
        default: flags |= O_RDONLY; break;
        }
    }
    int fd;
    // A signal arriving during open makes it fail with EINTR; the open is simply tried again.
    do {
        fd = ::open(FileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    // errno is saved at once because the fstat and close below may overwrite it before
    // ThrowOpenError reports the reason.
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
    if (fd < 0)
        ThrowOpenError(Mode, err);
    handle_ = fd;
}

TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(fd_of(handle_));
}

TFileIdentity sys::FileIdentity(intptr_t handle)
{
    struct stat st {};
    if (::fstat(fd_of(handle), &st) != 0)
        return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

// Clamps to the file time range, then splits into whole seconds and nanoseconds in [0, 1e9) as
// timespec needs. Example: -1.25 gives floor -2 and nanos 750000000, that is {-2, 750000000}.
timespec TimeSpecOf(double seconds)
{
    seconds = std::clamp(seconds, EarliestFileTime(), LatestFileTime());
    double whole = std::floor(seconds);
    long nanos = std::lround((seconds - whole) * 1e9);
    // Rounding can reach a full second: 5.9999999999 gives whole 5 and nanos 1000000000, carried
    // here to {6, 0}.
    if (nanos >= 1000000000L) {
        whole += 1;
        nanos -= 1000000000L;
    }
    return {static_cast<time_t>(whole), nanos};
}

// Turns a 0/-1 system call result into 0 or the failing call's errno; it must run right after that
// call, before anything else can change errno.
int ErrorOf(int result)
{
    return result == 0 ? 0 : errno;
}

}  // namespace

int TFileStream::SetModTime(double UnixSeconds)
{
    // The first entry is the access time, which UTIME_OMIT leaves untouched; only the modification
    // time is set.
    const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(UnixSeconds)};
    return ErrorOf(::futimens(fd_of(handle_), times));
}

int TFileStream::SetPermissions(unsigned Mode)
{
    return ErrorOf(::fchmod(fd_of(handle_), static_cast<mode_t>(Mode)));
}

// pread takes its own offset and leaves the descriptor's offset alone. A failure other than EINTR
// returns 0, the same as end of file, and a short count is possible.
int64_t sys::ReadAt(intptr_t handle, void* buffer, int64_t count, int64_t position)
{
    for (;;) {
        const ssize_t n = ::pread(fd_of(handle), buffer, static_cast<size_t>(count), static_cast<off_t>(position));
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? 0 : n;
    }
}

int64_t sys::WriteAt(intptr_t handle, const void* buffer, int64_t count, int64_t position)
{
    for (;;) {
        const ssize_t n = ::pwrite(fd_of(handle), buffer, static_cast<size_t>(count), static_cast<off_t>(position));
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? 0 : n;
    }
}

// Returns -1 when fstat fails, so callers must not use the result as a length without checking it.
int64_t sys::FileSize(intptr_t handle)
{
    struct stat st {};
    if (::fstat(fd_of(handle), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// Finds the next byte at or after From that holds data, skipping holes in a sparse file. If
// SEEK_DATA is missing, or fails with anything but ENXIO, it returns From, and so everything
// counts as data. std::max keeps the result from ever falling below From.
int64_t TFileStream::NextDataOffset(int64_t From)
{
#ifdef SEEK_DATA
    // The descriptor's own offset is not used by the positioned transfers,
    // so moving it here disturbs nothing.
    const off_t data = ::lseek(fd_of(handle_), static_cast<off_t>(From), SEEK_DATA);
    if (data >= 0)
        return std::max<int64_t>(data, From);
    if (errno == ENXIO)
        return std::max(Size(), From);  // nothing but a hole from From on
#endif
    return From;
}

// Without SEEK_HOLE, or when the call fails, the end of the file is taken as the only hole, so the
// whole rest of the file reads as one data run.
int64_t TFileStream::NextHoleOffset(int64_t From)
{
#ifdef SEEK_HOLE
    const off_t hole = ::lseek(fd_of(handle_), static_cast<off_t>(From), SEEK_HOLE);
    if (hole >= 0)
        return std::max<int64_t>(hole, From);
#endif
    return std::max(Size(), From);
}

// Copies inside the kernel from this file at From to Dest at Dest.position_. The local in and out
// offsets are advanced by the kernel, so neither descriptor's offset moves.
int64_t TFileStream::CopyRangeTo(int64_t From, TFileStream& Dest, int64_t Count)
{
#ifdef __linux__
    int64_t done = 0;
    while (done < Count) {
        off_t in = static_cast<off_t>(From + done);
        off_t out = static_cast<off_t>(Dest.position_ + done);
        const ssize_t n = ::copy_file_range(fd_of(handle_), &in, fd_of(Dest.handle_), &out,
                                            static_cast<size_t>(Count - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // -1 is returned only when the very first attempt fails with an error meaning the copy is
        // unsupported for this pair, so the caller can copy another way. A failure after some
        // bytes, or a zero result at the end of the source, stops the loop and returns the count
        // done so far.
        if (n < 0 && done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF))
            return -1;
        if (n <= 0)
            break;
        done += n;
    }
    // Dest's position moves by exactly the bytes copied, also after a partial copy.
    Dest.position_ += done;
    return done;
#else
    (void)From;
    (void)Dest;
    (void)Count;
    return -1;
#endif
}

// Standard input, pipes, character devices and sockets cannot be read at chosen offsets. A name
// that cannot be stat'ed returns false, so the normal open reports the error.
bool NeedsSequentialRead(const std::string& Name)
{
    if (Name == kStandardInputName)
        return true;
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

TSequentialFile::TSequentialFile(const std::string& FileName)
{
    // Standard input is borrowed, not owned, so the destructor leaves descriptor 0 open.
    if (FileName == kStandardInputName) {
        handle_ = STDIN_FILENO;
        ownsHandle_ = false;
        return;
    }
    int fd;
    do {
        fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + SystemErrorText(errno));
    handle_ = fd;
}

TSequentialFile::~TSequentialFile()
{
    if (ownsHandle_ && handle_ >= 0)
        ::close(fd_of(handle_));
}

// Pipes and terminals return short reads, so the loop keeps reading until count bytes arrive or
// read returns 0. A result below count therefore means end of input, and an error throws.
int64_t TSequentialFile::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_of(handle_), out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(std::string(kStreamReadError) + ": " + SystemErrorText(errno));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::unique_ptr<TFileStream> CreateTemporaryFile(const std::string& Folder)
{
    int fd = -1;
#ifdef O_TMPFILE
    // O_TMPFILE makes a file with no name in Folder, removed by the system when the last
    // descriptor closes; 0600 limits it to this user.
    fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        // No unnamed files on this system or file system: make a named one
        // that only this user can open and remove its name at once.
        std::string pattern = Folder + "/ozlotar-XXXXXX";
        // mkostemp replaces the six X characters with a unique suffix and creates the file with
        // mode 0600.
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(pattern.c_str());
    }
    if (fd < 0)
        throw EFCreateError("Cannot create a temporary file in the folder \"" + Folder + "\". " +
                            SystemErrorText(errno));
    // The TFileStream takes ownership of fd and closes it when destroyed.
    return std::unique_ptr<TFileStream>(new TFileStream(fd, Folder));
}

std::string TemporaryFolder()
{
    // An empty TMPDIR counts as unset.
    if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && *dir != '\0')
        return dir;
    return "/tmp";
}

int64_t FreeSpace(const std::string& Folder)
{
    struct statvfs fs {};
    if (::statvfs(Folder.c_str(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free for unprivileged users, and f_frsize is their size. Example:
    // 1000 blocks of 4096 give 4096000 bytes. -1 is returned when statvfs fails.
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

bool FileExists(const std::string& Name)
{
    struct stat st {};
    // stat follows links, so a link to a file counts, and so does any non-folder such as a device
    // or pipe.
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Name)
{
    struct stat st {};
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryHasEntries(const std::string& Name)
{
    // A folder that exists but cannot be opened falls back to DirectoryExists and so counts as
    // having entries.
    DIR* dir = Name.empty() ? nullptr : ::opendir(Name.c_str());
    if (dir == nullptr)
        return DirectoryExists(Name);
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A name already taken lets the walk go on; whether it is a folder shows at
// the walk's end.
bool sys::MakeFolder(const std::string& path)
{
    // The process umask narrows the 0777 mode. On any failure other than EEXIST, errno still holds
    // the reason.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

void SetCurrentDir(const std::string& Dir)
{
    if (::chdir(Dir.c_str()) != 0)
        throw EInOutError("Cannot enter the folder \"" + Dir + "\". " + SystemErrorText(errno));
}

bool IsTerminal(TStdStream stream)
{
    const int fd = stream == TStdStream::Input ? STDIN_FILENO : stream == TStdStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    return ::isatty(fd) != 0;
}

// POSIX streams make no text/binary distinction, so there is nothing to switch.
void SetBinaryOutput() {}

TLocaleTexts SystemLocaleTexts()
{
    TLocaleTexts texts = sys::CLibraryLocaleTexts();
    // nl_langinfo returns the abbreviated month names of the current LC_TIME locale; any that come
    // back null keep the defaults from CLibraryLocaleTexts.
    static const nl_item months[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                       ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    for (size_t i = 0; i < 12; ++i)
        if (const char* name = nl_langinfo(months[i]); name != nullptr)
            texts.ShortMonthNames[i] = name;
    // The separator between hours and minutes in the locale's time format.
    if (const char* format = nl_langinfo(T_FMT); format != nullptr) {
        // Example: a format "%H:%M:%S" gives ':'. If %H ends the format or is followed directly by
        // another %, the default separator stays. Only one byte is taken.
        if (const char* h = std::strstr(format, "%H"); h != nullptr && h[2] != '\0' && h[2] != '%')
            texts.TimeSeparator = std::string(1, h[2]);
    }
    return texts;
}

std::string DefaultDestination()
{
    // The order is HOME, then the password database entry for the real user, then the root folder.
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
    // lstat reports a link itself as nkLink, not what it points to. A failure returns a default
    // TNodeInfo.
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
    // With a null buffer, realpath allocates the result with malloc, so it is released with free.
    // A failure yields an empty string.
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
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself rather than of its target.
    return ErrorOf(::utimensat(AT_FDCWD, Name.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int SetNodePermissions(const std::string& Name, unsigned Mode)
{
    // Unlike SetNodeModTime, chmod follows a link and changes its target.
    return ErrorOf(::chmod(Name.c_str(), static_cast<mode_t>(Mode)));
}

unsigned CreationMask()
{
    // umask can only be read by setting it, so a temporary value is set and the old one put back
    // at once.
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
