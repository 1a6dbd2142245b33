// Test fixtures: tar headers written byte for byte, whole archives built
// from them, temporary folders, and archives made by the real tar programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ozlo::test {

using Bytes = std::string;  // raw bytes; may hold NULs

// One header block. Every field is written as given (text fields are copied
// and padded with NULs, cut to the field's width); numeric fields left empty
// get ordinary octal text from the numbers.
struct HeaderFields {
    std::string name;
    int64_t size = 0;
    std::optional<Bytes> sizeField;  // the 12 raw bytes at offset 124, instead of size
    char type = '0';
    std::string mode = "0000644";
    std::string uid = "0001750";
    std::string gid = "0001750";
    std::optional<Bytes> mtimeField;  // the 12 raw bytes at offset 136
    int64_t mtime = 1320674709;       // 2011-11-07 14:05:09
    std::string linkName;
    Bytes magic = Bytes("ustar\0" "00", 8);  // 8 bytes at offset 257
    std::string userName = "user";
    std::string groupName = "group";
    std::string prefix;                     // offset 345
    std::optional<Bytes> checksumField;     // 8 raw bytes at 148; computed when absent
};

// A 512-byte header block.
Bytes MakeHeader(const HeaderFields& hdr);
// The header fields of an entry of the given name and type (a link's target in
// link), the rest as HeaderFields has it.
HeaderFields EntryHeader(const std::string& name, char type, const std::string& link = {});
// The header of an ordinary entry: the given name, size and type, the rest
// as HeaderFields has it.
Bytes Header(const std::string& name, int64_t size = 0, char type = '0');
// One record of a pax extended header, "length key=value\n", with its
// length worked out.
Bytes PaxRecord(const std::string& key, const std::string& value);
// The checksum a block should carry, as "%06o\0 ".
Bytes ChecksumField(const Bytes& block);
// Octal text of width-1 digits and a NUL.
Bytes OctalField(int64_t value, int width);
// Data padded with NULs to whole 512-byte blocks.
Bytes Padded(const Bytes& data);
Bytes ZeroBlocks(int count);

// Builds an archive in memory.
class ArchiveBuilder {
public:
    // A header and its data (padded), with the size set from the data.
    ArchiveBuilder& File(const std::string& name, const Bytes& data, char type = '0');
    ArchiveBuilder& Header(const HeaderFields& hdr, const Bytes& data = {});
    ArchiveBuilder& Raw(const Bytes& bytes);
    ArchiveBuilder& End(int zeroBlocks = 2);
    const Bytes& Data() const { return data_; }
    void WriteTo(const std::string& path) const;

private:
    Bytes data_;
};

// A gzip member that holds Plain in stored deflate blocks. Any bytes of a
// stored block decode without error, so damage inside them is found only by
// the member's CRC at its end.
Bytes StoredGzipMember(const Bytes& Plain);
// Where the byte at PlainAt of the member's plain bytes lies in the member.
size_t StoredGzipOffset(size_t PlainAt);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Paths in the tests are UTF-8 on every system, as in the program.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

void WriteFile(const std::string& path, const Bytes& data);
// Writes each piece at its offset into a file of the given size; the rest
// stays a hole, so archives past 2^36 bytes take no room on disk.
void WriteSparseFile(const std::string& path, const std::vector<std::pair<int64_t, Bytes>>& pieces, int64_t size);
Bytes ReadFile(const std::string& path);
// Every file, folder and link below root, by its path relative to root with
// '/' between the parts: "d", "f:" + contents, "l:" + target, "p" for a
// pipe or a device.
std::map<std::string, std::string> Tree(const std::string& root);
// Every file and folder below root, by its path relative to root with the
// system's own separators (backslashes on Windows), links followed: "d" or
// "f:" + contents.
std::map<std::string, std::string> NativeTree(const std::string& root);
// Runs a shell command; returns its exit status.
int Run(const std::string& command);
// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);
// Runs a compressor's shell command, in which IN and OUT stand for the
// input and output files (quoted here); returns its exit status.
int RunCompressor(const std::string& command, const std::string& in, const std::string& out);
// Whether a program is on the PATH.
bool HaveProgram(const std::string& name);
// Folder of the test data copied into the project (tests/data).
std::string DataDir();

}  // namespace ozlo::test
