// Files of well-known other kinds are named as what they are; a tar is never
// taken for one, whatever its first bytes, and a tar whose first block is
// destroyed is left to the search for the next header.
#include "input/ArchiveInput.h"
#include "input/FileKinds.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// A file that starts with head, is padded with filler to at least size bytes,
// and holds tail at offset tailAt (when given).
Bytes FileOf(const Bytes& head, size_t size, char filler = 'x', size_t tailAt = 0, const Bytes& tail = {})
{
    Bytes file = head;
    file.resize(std::max(size, tailAt + tail.size()), filler);
    if (!tail.empty())
        file.replace(tailAt, tail.size(), tail);
    return file;
}

Bytes WindowsProgram()
{
    Bytes file = FileOf("MZ", 1024, '\0');
    file[0x3C] = '\x80';  // the pointer to the PE header, little-endian
    file.replace(0x80, 4, Bytes("PE\0\0", 4));
    return file;
}

}  // namespace

TEST(FileKinds, NamedByTheirFirstBytes)
{
    const Bytes archive = ArchiveBuilder().File("a.txt", "hello").End().Data();
    Bytes destroyed = archive;
    for (size_t i = 0; i < 512; ++i)
        destroyed[i] = static_cast<char>(i * 37 + 11);
    const Bytes pdfNamedTar = ArchiveBuilder().File("%PDF-notes.txt", "x").End().Data();
    const Bytes pngNamedTar = ArchiveBuilder().File("\x89PNG\r\n\x1a\n.txt", "x").End().Data();
    const struct {
        const char* label;
        Bytes file;
        const char* kind;  // nullptr: no other kind
    } cases[] = {
        {"PNG", FileOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 600), "a PNG image"},
        {"JPEG", FileOf("\xff\xd8\xff\xe0\0\x10JFIF", 600), "a JPEG image"},
        {"GIF", FileOf("GIF89a", 100), "a GIF image"},
        {"PDF", FileOf("%PDF-1.7\n", 2000), "a PDF document"},
        {"ZIP", FileOf(Bytes("PK\x03\x04\x14\0", 6), 700), "a ZIP archive"},
        {"empty ZIP", FileOf(Bytes("PK\x05\x06", 4), 22, '\0'), "a ZIP archive"},
        {"7z", FileOf("7z\xbc\xaf\x27\x1c", 300), "a 7z archive"},
        {"RAR 4", FileOf(Bytes("Rar!\x1a\x07\x00", 7), 300), "a RAR archive"},
        {"RAR 5", FileOf(Bytes("Rar!\x1a\x07\x01\x00", 8), 300), "a RAR archive"},
        {"ELF", FileOf("\x7f" "ELF\x02\x01\x01", 4096, '\0'), "an ELF program or library"},
        {"PE", WindowsProgram(), "a Windows program"},
        {"ISO 9660", FileOf("", 40000, '\0', 32769, "CD001"), "an ISO 9660 disc image"},
        {"MZ without PE", FileOf("MZ", 1024, '\0'), nullptr},
        {"tar", archive, nullptr},
        {"tar named like a PDF", pdfNamedTar, nullptr},
        {"tar named like a PNG", pngNamedTar, nullptr},
        {"tar with its first block destroyed", destroyed, nullptr},
        {"text", FileOf("just some text\n", 40), nullptr},
        {"empty file", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const char* kind = OtherKindOf([&](int64_t offset, unsigned char* buffer, size_t count) -> size_t {
            if (offset >= static_cast<int64_t>(c.file.size()))
                return 0;
            const size_t n = std::min(count, c.file.size() - static_cast<size_t>(offset));
            std::memcpy(buffer, c.file.data() + offset, n);
            return n;
        });
        EXPECT_STREQ(kind, c.kind);
    }
}

// Opening one says what it is, in plain words, with the file's own name.
TEST(FileKinds, OpeningOneSaysWhatItIs)
{
    TempDir dir;
    WriteFile(dir / "picture.png", FileOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 600));
    try {
        TArchiveInput input(dir / "picture.png");
        FAIL() << "opened";
    } catch (const EOzloError& e) {
        EXPECT_STREQ(e.what(), "picture.png is a PNG image, not a tar archive");
    }
}
