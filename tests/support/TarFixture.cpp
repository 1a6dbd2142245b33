/*
 * Supplies the byte-level and file-system helpers that the tar tests share. MakeHeader lays out a
 * 512-byte header from HeaderFields using Put, OctalField and ChecksumField. ArchiveBuilder
 * appends such headers, padded data and closing zero blocks to one buffer and writes it out.
 * StoredGzipMember wraps plain bytes in a gzip member of stored deflate blocks, and
 * StoredGzipOffset finds a plain byte inside that member. WriteFile, ReadFile, Tree and NativeTree
 * take UTF-8 paths through PathOf and Utf8Of, while Run, ShellQuote, RunCompressor and HaveProgram
 * start outside programs through the shell.
 */
#include "TarFixture.h"

#include "tar/TarFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include "platform/WindowsHeaders.h"
#include <winioctl.h>
#else
#include <sys/wait.h>
#endif

namespace ozlo::test {

namespace {

// The block arrives filled with NULs, so a short text leaves the rest of its field NUL, and a
// longer text is cut: a 101-byte name keeps its first 100 bytes in a 100-byte field.
void Put(Bytes& block, size_t offset, const Bytes& text, size_t width)
{
    const size_t n = std::min(text.size(), width);
    std::memcpy(block.data() + offset, text.data(), n);
}

}  // namespace

namespace {

// This is the largest length that a stored block's 16-bit LEN field can hold.
constexpr size_t kStoredBlockBytes = 65535;
constexpr size_t kGzipHeaderBytes = 10;
constexpr size_t kStoredBlockHeaderBytes = 5;  // the type byte, LEN and NLEN

// The CRC-32 is computed bit by bit. 0u - (crc & 1) is all ones when the low bit is set and zero
// otherwise, so the constant is XORed in only on those bits.
uint32_t Crc32(const Bytes& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the low byte first: 513 written in 2 bytes becomes 0x01, 0x02.
void PutLittleEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

Bytes StoredGzipMember(const Bytes& Plain)
{
    Bytes out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", kGzipHeaderBytes);
    size_t at = 0;
    // The do/while loop emits one final block of length 0 for empty input. 70000 plain bytes
    // become a block of 65535 and a final block of 4465. NLEN is LEN's complement in 16 bits.
    do {
        const size_t n = std::min(kStoredBlockBytes, Plain.size() - at);
        out.push_back(at + n == Plain.size() ? '\x01' : '\x00');  // BFINAL on the last one
        PutLittleEndian(out, static_cast<uint32_t>(n), 2);
        PutLittleEndian(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
        out.append(Plain, at, n);
        at += n;
    } while (at < Plain.size());
    // The trailer holds the CRC and then the plain size, cut to 32 bits.
    PutLittleEndian(out, Crc32(Plain), 4);
    PutLittleEndian(out, static_cast<uint32_t>(Plain.size()), 4);
    return out;
}

size_t StoredGzipOffset(size_t PlainAt)
{
    // Every block up to and including the one holding PlainAt adds a 5-byte header. For example,
    // PlainAt 0 gives 10+5 = 15, and PlainAt 65535, the first byte of the second block, gives
    // 10+2*5+65535 = 65555.
    return kGzipHeaderBytes + (PlainAt / kStoredBlockBytes + 1) * kStoredBlockHeaderBytes + PlainAt;
}

Bytes OctalField(int64_t value, int width)
{
    char buf[32];
    // For example, 512 in a 12-byte field gives "00000001000" followed by a NUL.
    std::snprintf(buf, sizeof buf, "%0*llo", width - 1, static_cast<unsigned long long>(value));
    return Bytes(buf, static_cast<size_t>(width - 1)) + Bytes(1, '\0');
}

Bytes ChecksumField(const Bytes& block)
{
    unsigned sum = 0;
    // The checksum field is counted as eight spaces whatever it holds, so a block that is zero
    // elsewhere sums to 256 and gives "000400\0 ".
    for (size_t i = 0; i < 512; ++i)
        sum += (i >= kChksumOff && i < kChksumOff + kChksumLen) ? 32u : static_cast<unsigned char>(block[i]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06o", sum);
    return Bytes(buf, 6) + Bytes("\0 ", 2);
}

Bytes MakeHeader(const HeaderFields& s)
{
    Bytes block(512, '\0');
    Put(block, kNameOff, s.name, kNameLen);
    Put(block, kModeOff, s.mode, kModeLen);
    Put(block, kUidOff, s.uid, kIdLen);
    Put(block, kGidOff, s.gid, kIdLen);
    // The raw optional fields replace the octal text, which lets a test write values that
    // OctalField would never produce.
    Put(block, kSizeOff, s.sizeField ? *s.sizeField : OctalField(s.size, kSizeLen), kSizeLen);
    Put(block, kMtimeOff, s.mtimeField ? *s.mtimeField : OctalField(s.mtime, kMtimeLen), kMtimeLen);
    block[kTypeOff] = s.type;
    Put(block, kLinkOff, s.linkName, kLinkLen);
    Put(block, kMagicOff, s.magic, kMagicLen);
    Put(block, kUnameOff, s.userName, kOwnerNameLen);
    Put(block, kGnameOff, s.groupName, kOwnerNameLen);
    Put(block, kPrefixOff, s.prefix, kPrefixLen);
    // The checksum is worked out last, after every other field is in place in the block.
    Put(block, kChksumOff, s.checksumField ? *s.checksumField : ChecksumField(block), kChksumLen);
    return block;
}

HeaderFields EntryHeader(const std::string& name, char type, const std::string& link)
{
    HeaderFields hdr;
    hdr.name = name;
    hdr.type = type;
    hdr.linkName = link;
    return hdr;
}

Bytes Header(const std::string& name, int64_t size, char type)
{
    HeaderFields hdr = EntryHeader(name, type);
    hdr.size = size;
    return MakeHeader(hdr);
}

Bytes PaxRecord(const std::string& key, const std::string& value)
{
    const std::string body = " " + key + "=" + value + "\n";
    // The length counts its own digits. For key "path" and value "abc", the body " path=abc\n" is
    // 10 bytes: 11 fails because 2+10 = 12, and 12 holds, giving "12 path=abc\n".
    size_t len = body.size() + 1;
    while (std::to_string(len).size() + body.size() != len)
        ++len;
    return std::to_string(len) + body;
}

Bytes Padded(const Bytes& data)
{
    Bytes out = data;
    // Rounds up to a multiple of 512: 0 stays 0, 512 stays 512, and 513 becomes 1024.
    out.resize((data.size() + 511) / 512 * 512, '\0');
    return out;
}

Bytes ZeroBlocks(int count)
{
    return Bytes(static_cast<size_t>(count) * 512, '\0');
}

ArchiveBuilder& ArchiveBuilder::File(const std::string& name, const Bytes& data, char type)
{
    HeaderFields hdr;
    hdr.name = name;
    // The size field comes from the data, so the padded data that follows always matches it.
    hdr.size = static_cast<int64_t>(data.size());
    hdr.type = type;
    return Header(hdr, data);
}

ArchiveBuilder& ArchiveBuilder::Header(const HeaderFields& hdr, const Bytes& data)
{
    data_ += MakeHeader(hdr);
    data_ += Padded(data);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Raw(const Bytes& bytes)
{
    data_ += bytes;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::End(int zeroBlocks)
{
    data_ += ZeroBlocks(zeroBlocks);
    return *this;
}

void ArchiveBuilder::WriteTo(const std::string& path) const
{
    WriteFile(path, data_);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ozlotest-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp and _mktemp_s rewrite the trailing XXXXXX in place, so they need a writable,
    // NUL-terminated copy of the pattern.
    buf.push_back('\0');
#ifdef _WIN32
    // No mkdtemp: pick a fresh name and make the folder, until one is new.
    for (int tries = 0;; ++tries) {
        std::vector<char> name = buf;
        std::error_code ec;
        // Each try starts from a fresh copy, so the X's are there to replace. create_directory
        // returns false when the name already exists, and then the loop tries another name.
        if (::_mktemp_s(name.data(), name.size()) == 0 && std::filesystem::create_directory(name.data(), ec)) {
            path_ = name.data();
            return;
        }
        // The loop gives up after 101 attempts, counting tries 0 to 100.
        if (tries == 100)
            throw std::runtime_error("cannot make a temporary folder");
    }
#else
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = buf.data();
#endif
}

TempDir::~TempDir()
{
    // Errors are held in ec, so a failed removal does not throw from the destructor.
    std::error_code ec;
#ifndef _WIN32
    // Folders a test made read-only must be writable again to be removed.
    Run("chmod -R u+rwx " + ShellQuote(path_) + " 2>/dev/null");
#endif
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path PathOf(const std::string& utf8)
{
    // Going through u8string makes the bytes be read as UTF-8 rather than in the system's narrow
    // encoding. Utf8Of turns a path back the same way.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The check covers both a file that could not be opened and a write that failed.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteSparseFile(const std::string& path, const std::vector<std::pair<int64_t, Bytes>>& pieces, int64_t size)
{
#ifdef _WIN32
    // MinGW's std::filesystem::resize_file stops at 2 GiB: use the system's calls,
    // and mark the file sparse so the gaps take no room where that is possible.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    DWORD returned = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    // The file is extended to its full size first, and then the pieces are written at their
    // offsets. Whether FSCTL_SET_SPARSE succeeds is not checked, so on file systems without sparse
    // files the gaps simply take room.
    LARGE_INTEGER end{};
    end.QuadPart = size;
    bool ok = ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    for (const auto& [offset, bytes] : pieces) {
        OVERLAPPED at{};
        // A 64-bit offset is split into the low and high 32 bits of OVERLAPPED.
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
        DWORD written = 0;
        // Once ok is false, the && skips the writes that remain; a short write counts as a
        // failure.
        ok = ok && ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) &&
             written == bytes.size();
    }
    ::CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
#else
    // Writing past the end leaves a hole; a last zero byte sets the size.
    WriteFile(path, {});
    // WriteFile first creates the file empty, because an fstream opened for in|out does not create
    // a missing file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    int64_t end = 0;
    for (const auto& [offset, bytes] : pieces) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        end = std::max(end, offset + static_cast<int64_t>(bytes.size()));
    }
    // For example, one 512-byte piece at 0 with a size of 2^37 leaves end at 512. A zero put at
    // 2^37-1 then gives the file its size, and the bytes between stay a hole.
    if (end < size) {
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('\0');
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
#endif
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> Tree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(PathOf(root)); it != fs::recursive_directory_iterator(); ++it) {
        const std::u8string generic = it->path().lexically_relative(PathOf(root)).generic_u8string();
        const std::string rel(generic.begin(), generic.end());
        // symlink_status does not follow links, so a link is recorded with its target and never
        // read through. Keys use '/', as in "dir/readme".
        const auto st = it->symlink_status();
        if (fs::is_symlink(st))
            out[rel] = "l:" + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st))
            out[rel] = "d";
        else if (fs::is_regular_file(st))
            out[rel] = "f:" + ReadFile(Utf8Of(it->path()));
        else
            out[rel] = "p";  // a pipe or a device, never opened
    }
    return out;
}

std::map<std::string, std::string> NativeTree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(PathOf(root)); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = Utf8Of(it->path().lexically_relative(PathOf(root)));
        // status() follows links, so a link to a file records its target's contents. A link to a
        // folder shows as "d", but the iterator does not descend into it under its default
        // options.
        out[rel] = fs::is_directory(it->status()) ? "d" : "f:" + ReadFile(Utf8Of(it->path()));
    }
    return out;
}

int Run(const std::string& command)
{
    // A status of -1 means the command could not be run at all.
    const int status = std::system(command.c_str());
    if (status == -1)
        return -1;
#ifdef _WIN32
    return status;  // the command's exit code as it stands
#else
    // This matches what a shell reports: the exit code, or 128 plus the signal number, so a kill
    // by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // Single quotes stop every expansion, and a quote inside the text closes the quoting, adds
        // an escaped quote and reopens it, so it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int RunCompressor(const std::string& command, const std::string& in, const std::string& out)
{
    std::string line = command;
    const auto replace = [&line](const std::string& from, const std::string& to) {
        // Each search resumes after the text just inserted, so a quoted path that contains the
        // placeholder is not replaced again in the same pass. For example, "gzip -c IN > OUT"
        // becomes "gzip -c 'a' > 'b'".
        for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
            line.replace(at, from.size(), to);
    };
    replace("IN", ShellQuote(in));
    replace("OUT", ShellQuote(out));
    return Run(line);
}

bool HaveProgram(const std::string& name)
{
#ifdef _WIN32
    // Run and ShellQuote speak the POSIX shell; the Windows build has none,
    // so the tests that drive outside programs skip there.
    (void)name;
    return false;
#else
    // command -v succeeds only when the shell can find the name.
    return Run("command -v " + ShellQuote(name) + " >/dev/null 2>&1") == 0;
#endif
}

std::string DataDir()
{
    // The folder comes from OZLO_TEST_DATA_DIR, a macro defined when the tests are built.
    return OZLO_TEST_DATA_DIR;
}

}  // namespace ozlo::test
