// Platform layer: file streams with 64-bit positions, the file system calls the
// reader and the extraction run need, and the error types they raise.
// Nothing outside this unit talks to the operating system.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace ozlo {

struct TLocaleTexts;

// ---- errors -------------------------------------------------------------

// Every error of the core carries a message a user can read as it stands.
class EOzloError : public std::runtime_error {
public:
    explicit EOzloError(const std::string& message) : std::runtime_error(message) {}
};

class EStreamError : public EOzloError {
    using EOzloError::EOzloError;
};
// The named file could not be opened.
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
// The named file could not be created; Code is the system's error number.
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& message, int code = 0) : EStreamError(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};
// Fewer bytes came than were asked for: "Stream read error".
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
// Fewer bytes were taken than were given: "Stream write error".
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
// A folder or drive could not be entered.
class EInOutError : public EOzloError {
    using EOzloError::EOzloError;
};

inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";

// ---- open modes ---------------------------------------------------------
// The low nibble is the access, the next one the sharing. 0x20 (32) is
// read access with others allowed to read but not to write.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
// Create a file for reading and writing, replacing one that exists.
inline constexpr uint16_t fmCreate = 0xFF00;
// Create a new file for writing; fails when anything (a file, a link, a
// folder) stands at the name, and never follows a link.
inline constexpr uint16_t fmCreateNew = 0xFF01;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// What tells one file from every other: the device and the inode on POSIX,
// the volume and the file index on Windows. All zero when unknown.
struct TFileIdentity {
    uint64_t Device = 0, Index = 0;
    bool Known() const { return Device != 0 || Index != 0; }
    bool operator==(const TFileIdentity&) const = default;
};

// ---- streams ------------------------------------------------------------

// Bytes a stream made from damaged data: [Begin, End) cannot be trusted, and
// the bytes that belonged right after them are lost (what follows End comes
// from further on in the data).
struct TUnsureBytes {
    int64_t Begin = 0, End = 0;
    // False when the bytes decoded whole and only their check failed:
    // nothing is lost after End.
    bool Lost = true;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many came (0 at the end or on failure).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were taken.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;
    // Whether the stream holds at least End bytes. A stream that decodes on
    // demand answers without decoding to its end.
    virtual bool Holds(int64_t End) { return End <= Size(); }
    // Holds, where the answer costs little; a stream that decodes on demand
    // answers true when it would have to decode far past its position to
    // know (and the stream then ends early where it ends).
    virtual bool MayHold(int64_t End) { return Holds(End); }
    // The size to show progress against: Size(), or an estimate while a
    // stream that decodes on demand has not reached its end.
    virtual int64_t SizeForProgress() { return Size(); }
    // The file the stream reads or writes; unknown for streams over no file.
    virtual TFileIdentity Identity() { return {}; }
    // The message of a failed exact write.
    virtual std::string WriteErrorText() { return kStreamWriteError; }
    // True for a stream that decodes compressed data and may meet damage in
    // it: only such a stream answers the two below with anything else.
    virtual bool CanHoldDamage() { return false; }
    // The first damaged stretch that touches [Begin, End): its bytes overlap
    // the range, or the range holds bytes on both sides of its loss (Begin <
    // End of the stretch < End). False for a stream over whole data.
    virtual bool FirstUnsure(int64_t Begin, int64_t End, TUnsureBytes& Found)
    {
        (void)Begin, (void)End, (void)Found;
        return false;
    }
    // The bytes before this position will not turn out damaged later (a
    // stream whose checks come at the end of a frame knows only then).
    virtual int64_t Vouched() { return INT64_MAX; }

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Exact transfers: a short count raises EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
};

// A stream over a named file. The position is kept here and every transfer is
// a positioned read or write, so moving around costs no system call.
class TFileStream : public TStream {
public:
    // Opens FileName with an open mode (fm* above); fmCreate creates or truncates.
    // Raises EFOpenError / EFCreateError whose message names the file and the
    // system's reason.
    TFileStream(const std::string& FileName, uint16_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    TFileIdentity Identity() override;
    // A temporary copy stands for the archive it was made from: it reports
    // that file's identity, so an extraction never writes over the original.
    void StandFor(TFileIdentity Original) { standsFor_ = Original; }
    // "Stream write error: "name": " and the system's reason.
    std::string WriteErrorText() override;

    // The modification time (seconds since 1970) and the permission bits of
    // the open file; 0 or the system's error number.
    int SetModTime(double UnixSeconds);
    int SetPermissions(unsigned Mode);

    const std::string& FileName() const { return fileName_; }

    // Where the next bytes written to the file lie at or after From: From
    // itself when they start there or the system cannot tell, a later offset
    // when From lies in a hole of a sparse file (the hole reads as NULs),
    // and the file's size when only a hole follows.
    int64_t NextDataOffset(int64_t From);
    // Where the next hole lies at or after From: the file's size when none
    // does before it or the system cannot tell.
    int64_t NextHoleOffset(int64_t From);
    // Copies Count bytes from this file at From to Dest at its position
    // inside the system, without passing them through the program, and
    // moves Dest's position past them. Returns the bytes copied: fewer when
    // an error or the file's end stopped it, and -1 (nothing copied) when
    // the system cannot copy between these two files at all.
    int64_t CopyRangeTo(int64_t From, TFileStream& Dest, int64_t Count);

private:
    // Raises the error for a file that could not be opened or created.
    [[noreturn]] void ThrowOpenError(uint16_t Mode, int SystemError) const;

    friend std::unique_ptr<TFileStream> CreateTemporaryFile(const std::string& Folder);
    friend class TFolder;
    // Takes over a handle that is already open for reading and writing.
    TFileStream(intptr_t Handle, const std::string& FileName);

    std::string fileName_;
    TFileIdentity standsFor_;
    intptr_t handle_ = -1;
    int64_t position_ = 0;
    // A file opened for reading with writers shut out keeps its size; it is
    // asked once and remembered. Writable files ask each time.
    int64_t cachedSize_ = -1;
    bool writable_ = false;
    int writeError_ = 0;  // the system's error number of the last failed write
};

// ---- archives that come from a pipe, and their temporary copies --------

// The name that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

// True for a name that can only be read from start to end: a pipe, a
// terminal, a socket, standard input ("-"). False for regular files, and for
// names that do not exist or name a folder (opening those gives the usual
// error).
bool NeedsSequentialRead(const std::string& Name);

// A file read once from start to end: a named pipe, a device, or standard
// input for "-".
class TSequentialFile {
public:
    // Raises EFOpenError naming the file and the system's reason.
    explicit TSequentialFile(const std::string& FileName);
    ~TSequentialFile();
    TSequentialFile(const TSequentialFile&) = delete;
    TSequentialFile& operator=(const TSequentialFile&) = delete;
    // Reads up to count bytes; 0 at the end. Raises EReadError on a failure.
    int64_t Read(void* buffer, int64_t count);

private:
    intptr_t handle_ = -1;
    bool ownsHandle_ = true;
};

// What stands at a name: nothing (also when it cannot be looked at), a
// folder, a symbolic link (or, on Windows, any reparse point), or anything else.
enum class TNodeKind { nkMissing, nkFolder, nkLink, nkOther };
struct TNodeInfo {
    TNodeKind Kind = TNodeKind::nkMissing;
    TFileIdentity Identity;
};

// A folder held open, and the names in it reached from it: nothing done
// through it follows a symbolic link, so a folder swapped for a link after
// it was opened cannot redirect a write. On POSIX it holds the folder's
// descriptor; on Windows it holds its path, and each folder on the way is
// checked for a reparse point (a link or a junction) when it is opened.
// Every call returns 0 or the system's error number, unless it says otherwise.
class TFolder {
public:
    TFolder() = default;
    ~TFolder() { Close(); }
    TFolder(TFolder&& other) noexcept;
    TFolder& operator=(TFolder&& other) noexcept;
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Opens the folder Path, following links: the folder the user chose.
    int OpenPath(const std::string& Path);
    // Opens the folder Name in Parent; a link there is not followed (an
    // error; Parent.NodeInfo(Name) tells what stands there).
    int OpenChild(const TFolder& Parent, const std::string& Name);
    // Opens the folder that holds Child (the one it lies in now).
    int OpenParent(const TFolder& Child);
    void Close();
    bool IsOpen() const;
    // The folder's name as opened, for messages.
    const std::string& Path() const { return path_; }
    TFileIdentity Identity() const;

    // What stands at Name, without following a link there. Name may hold
    // separators (the folders on its way are then looked up by the system).
    TNodeInfo NodeInfo(const std::string& Name) const;
    int MakeFolder(const std::string& Name) const;
    // Removes a file, a link or a pipe; never a folder.
    int Remove(const std::string& Name) const;
    // Removes an empty folder.
    int RemoveFolder(const std::string& Name) const;
    // A new, empty file Name, when nothing stands there (not even a link);
    // FullPath names it in messages. Raises EFCreateError with the reason.
    std::unique_ptr<TFileStream> CreateNewFile(const std::string& Name, const std::string& FullPath) const;
    // The file Name (not a link) opened for reading. Raises EFOpenError.
    std::unique_ptr<TFileStream> OpenFile(const std::string& Name, const std::string& FullPath) const;
    // Name as another name of the file (or link) From in Source.
    int HardLink(const TFolder& Source, const std::string& From, const std::string& Name) const;
    int SymbolicLink(const std::string& Target, const std::string& Name) const;
    // The modification time of Name itself, also of a link.
    int SetModTime(const std::string& Name, double UnixSeconds) const;
    // The folder's own modification time and permission bits (the latter
    // nothing on Windows).
    int SetOwnModTime(double UnixSeconds) const;
    int SetOwnPermissions(unsigned Mode) const;

private:
    std::string Child(const std::string& Name) const;

    intptr_t handle_ = -1;
    std::string path_;
};

// Creates a file in Folder that has no name, that only this user can read,
// and that disappears when it is closed or the program ends. Raises
// EFCreateError.
std::unique_ptr<TFileStream> CreateTemporaryFile(const std::string& Folder);
// The folder for temporary files: TMPDIR when set, otherwise the system's
// (/tmp; on Windows TMP, TEMP or the user's folder).
std::string TemporaryFolder();
// The bytes free for this user in Folder; -1 when the system cannot tell.
int64_t FreeSpace(const std::string& Folder);

// ---- file system --------------------------------------------------------

// True for an existing file; a folder is not a file.
bool FileExists(const std::string& Name);
bool DirectoryExists(const std::string& Name);
// True for an existing folder that holds anything, or whose contents cannot
// be listed; false for an empty folder and for a name that is no folder.
bool DirectoryHasEntries(const std::string& Name);
// Creates the folder and every missing folder above it. True when the folder
// exists afterwards.
bool ForceDirectories(const std::string& Dir);
// Sets the process's current folder; raises EInOutError when it cannot.
void SetCurrentDir(const std::string& Dir);

// The platform's path separator: '\' on Windows, '/' elsewhere.
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// The first destination offered for an extraction: "c:\" on Windows, the
// user's home folder elsewhere.
std::string DefaultDestination();

// Whether the program's standard input, output or error is a terminal.
enum class TStdStream { Input, Output, Error };
bool IsTerminal(TStdStream stream);
// Standard output passes bytes as they are (on Windows it would otherwise
// turn each \n into \r\n).
void SetBinaryOutput();

// Takes the user's locale for the process (the C library's own texts follow
// it) and returns what it says about numbers and dates.
TLocaleTexts SystemLocaleTexts();

// The system's text for an error number (errno or GetLastError).
std::string SystemErrorText(int code);
// The error number that the calling thread's last failing system call left
// (errno, or GetLastError on Windows), and clearing it before a call.
int LastSystemError();
void ClearSystemError();

// ---- writing a destination ------------------------------------------------
// Single steps for the code that writes an extraction's files and folders;
// each returns 0 or the system's error number and never follows a link at the
// last part of a name.

// What stands at Name (nkMissing also when it cannot be looked at).
TNodeInfo NodeInfo(const std::string& Name);
// Makes one folder whose parent exists.
int MakeOneFolder(const std::string& Dir);
// Removes a file, a link or a pipe; never a folder.
int RemoveNode(const std::string& Name);
// The absolute name with every link resolved; empty when it cannot be.
std::string ResolvedPath(const std::string& Name);
int MakeHardLink(const std::string& Existing, const std::string& NewName);
// Symbolic links are made on POSIX only.
inline constexpr bool kSymbolicLinks = PathDelim == '/';
int MakeSymbolicLink(const std::string& Target, const std::string& Name);
// The modification time of a folder or a link itself.
int SetNodeModTime(const std::string& Name, double UnixSeconds);
// Permission bits of a folder (POSIX; nothing on Windows).
int SetNodePermissions(const std::string& Name, unsigned Mode);
// The earliest and the latest modification times (seconds since 1970)
// that the system's calls take; the file system may hold a narrower range
// and then keeps the nearest time it can.
double EarliestFileTime();
double LatestFileTime();
// The process's file-creation mask (0 on Windows).
unsigned CreationMask();
// Error numbers the destination tells apart.
bool IsExistsError(int code);
int NotAFolderError();
int IsAFolderError();

}  // namespace ozlo
