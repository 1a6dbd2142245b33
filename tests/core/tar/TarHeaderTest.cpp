// Decoding of one header block: the field routines, the checksum, the entry
// record, and the fields that the walk decodes from a header.
#include "text/FormatText.h"
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// A block holding text at offset, NULs elsewhere.
TTarBlock BlockWith(int offset, const Bytes& text)
{
    // Starts from 512 NULs, so the text ends at the first NUL behind it unless it reaches the
    // field width or the block's end.
    Bytes b(512, '\0');
    b.replace(static_cast<size_t>(offset), text.size(), text);
    return BlockOf(b);
}

// The header block with its checksum field set to the block's real sum.
Bytes WithChecksum(Bytes block)
{
    // Needed whenever bytes are edited after MakeHeader; otherwise the edit would also break the
    // checksum.
    block.replace(kChksumOff, kChksumLen, ChecksumField(block));
    return block;
}

// The first entry of an archive made of this header (and data), as the walk
// decodes it; BytesLeft of the archive after that call in bytesLeft.
TTarDirRec DecodeOne(const Bytes& header, int64_t* bytesLeft = nullptr, const Bytes& data = {})
{
    // Two zero blocks close the archive behind the padded data. The expectations require the
    // header to be accepted as an entry without any question being asked.
    TMemoryReader r(header + Padded(data) + ZeroBlocks(2));
    EXPECT_TRUE(r.Next());
    EXPECT_TRUE(r.prompts.Questions.empty());
    if (bytesLeft != nullptr)
        *bytesLeft = r.archive.BytesLeft();
    return r.entry;
}

std::string DateOf(double dateTime)
{
    return DateTimeToText(dateTime, TFormatSettings{});
}

}  // namespace

// FieldText copies up to the first NUL or width bytes, whichever comes first. Blanks and high
// bytes are copied unchanged.
TEST(FieldText, StopsAtNulOrWidth)
{
    const Bytes name100(100, 'n');
    const struct {
        const char* label;
        Bytes bytes;  // from offset 0 of the block
        int width;
        Bytes expected;
    } cases[] = {
        {"short name", Bytes("abc\0zzz", 7), 100, "abc"},
        {"name of exactly the width, mode digits behind it", name100 + "0000644", 100, name100},
        {"empty field", Bytes("\0abc", 4), 100, ""},
        {"blanks are kept", "  a b  ", 100, "  a b  "},
        {"upper-half bytes kept as they are", "caf\xc3\xa9", 100, "caf\xc3\xa9"},
        {"width cuts", "abcdef", 3, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldText(BlockWith(0, c.bytes), 0, c.width), c.expected) << c.label;
    // A field at the end of the block ends with the block.
    EXPECT_EQ(FieldText(BlockWith(500, Bytes(12, 'p')), 500, 12), Bytes(12, 'p'));
}

// The expected values follow one accumulator: shift left by three, then OR in the byte minus '0'.
// So "18" gives (1 << 3) | 8 = 8, and "-1" gives (-3 << 3) | 1 = -23. The 32-bit results wrap; for
// example, 0440000000000 is 36 GiB, whose low 32 bits are 0.
TEST(OctalParsers, WorkedValues)
{
    const struct {
        const char* label;
        Bytes text;  // in the size field, NULs after it
        int32_t v32;
        int64_t v64;
    } cases[] = {
        {"octal digits", "0000644", 420, 420},
        {"size with a blank and a NUL", Bytes("0000001750 \0", 12), 1000, 1000},
        {"8 overlaps the digit before", "18", 8, 8},
        {"9 overlaps the digit before", "19", 9, 9},
        {"a letter gives its code minus 48", "a", 49, 49},
        {"a minus sign gives a negative value", "-1", -23, -23},
        {"a tab inside makes it negative", "1\t2", -310, -310},
        {"an inner blank ends the number", "123 456", 83, 83},
        {"leading and trailing blanks and controls are trimmed", "\t  644 \n", 420, 420},
        {"empty text", "", 0, 0},
        {"all blanks", "     ", 0, 0},
        {"twelve sevens wrap the 32-bit accumulator", "777777777777", -1, 68719476735},
        {"2^31 wraps only with 32 bits", "20000000000", INT32_MIN, int64_t{1} << 31},
        {"36 GiB in twelve digits", "440000000000", 0, 36 * (int64_t{1} << 30)},
    };
    // The same text goes through all three parsers: ParseOctal has no width, and the field parsers
    // get the size field's width.
    for (const auto& c : cases) {
        const TTarBlock block = BlockWith(kSizeOff, c.text);
        EXPECT_EQ(ParseOctal(block, kSizeOff), c.v32) << c.label;
        EXPECT_EQ(ParseOctalField(block, kSizeOff, kSizeLen), c.v32) << c.label;
        EXPECT_EQ(ParseOctalField64(block, kSizeOff, kSizeLen), c.v64) << c.label;
    }
}

TEST(OctalParsers, FieldWidthLimitsOnlyTheFieldParsers)
{
    // Twelve digits with no terminator, the next field right behind them.
    Bytes b(512, '\0');
    // The mtime field starts right behind the twelve sevens, so only a width limit keeps "123" out
    // of the size.
    b.replace(kSizeOff, kSizeLen, "777777777777");
    b.replace(kMtimeOff, 3, "123");
    const TTarBlock block = BlockOf(b);
    EXPECT_EQ(ParseOctalField64(block, kSizeOff, kSizeLen), 68719476735);
    EXPECT_EQ(ParseOctalField(block, kSizeOff, kSizeLen), -1);
    // ParseOctal reads on to the first NUL: fifteen digits, wrapped to 32 bits.
    EXPECT_EQ(ParseOctal(block, kSizeOff), static_cast<int32_t>(0777777777777123 & 0xFFFFFFFF));
    // A shorter N ends the text earlier.
    EXPECT_EQ(ParseOctalField64(block, kSizeOff, 3), 0777);
}

// Offset 505 leaves seven bytes of block, so the digits fill it exactly and nothing follows them.
TEST(OctalParsers, TextRunningToTheEndOfTheBlock)
{
    // No NUL up to the block's end: the parsers stop there.
    const TTarBlock block = BlockWith(505, "0000017");
    EXPECT_EQ(ParseOctal(block, 505), 15);
    EXPECT_EQ(ParseOctalField64(block, 505, 7), 15);
}

// Only codes 32 to 126 count as printable. Tabs, DEL and every byte of 128 or above do not, so
// UTF-8 names fail as well.
TEST(IsPrintableName, Table)
{
    const struct {
        Bytes text;
        bool printable;
    } cases[] = {
        {"", true},
        {"dir/file name.txt", true},
        {" ~", true},  // codes 32 and 126
        {"a\tb", false},
        {"a\x1f", false},
        {"\x7f", false},
        {"caf\xe9", false},         // an accented letter of the 8-bit code page
        {"caf\xc3\xa9.txt", false},  // UTF-8
        {"\x80", false},
        {"\xff", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrintableName(c.text), c.printable) << c.text;
}

// The 155-byte prefix fills the prefix area, so the test shows that those bytes are part of the
// sum.
TEST(Checksum, MatchesTheWholeBlockIncludingThePrefix)
{
    HeaderFields hdr;
    hdr.name = "file.txt";
    hdr.size = 1000;
    hdr.prefix = Bytes(155, 'p');
    const Bytes header = MakeHeader(hdr);
    ASSERT_TRUE(ChecksumMatches(BlockOf(header)));

    // Any one byte changed outside the checksum field breaks it.
    for (size_t i = 0; i < 512; ++i) {
        // The checksum field itself is skipped: the sum counts it as eight blanks whatever it
        // holds.
        if (i >= kChksumOff && i < kChksumOff + kChksumLen)
            continue;
        Bytes changed = header;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(ChecksumMatches(BlockOf(changed))) << "byte " << i;
    }
}

TEST(Checksum, StoredFormsAndUnsignedBytes)
{
    // Upper-half bytes count as 128..255, not as negative values.
    Bytes block(512, '\0');
    block.replace(0, 4, "\xff\xff\xff\xff");
    // 4 * 255 + 8 * 32 = 1276. The eight checksum bytes count as blanks, and 0xff counts as 255.
    // Summed as signed bytes, the same block would give 256 - 4 = 252, which the last case must
    // reject.
    const unsigned sum = 4 * 255 + 8 * 32;
    const struct {
        const char* label;
        Bytes field;
        bool ok;
    } cases[] = {
        {"six digits, NUL, blank", OctalField(sum, 7) .substr(0, 6) + Bytes("\0 ", 2), true},
        {"seven digits and NUL", OctalField(sum, 8), true},
        {"leading blanks", Bytes("   ", 3) + OctalField(sum, 5), true},
        {"one too many", OctalField(sum + 1, 8), false},
        {"signed sum of the bytes", OctalField(8 * 32 - 4, 8), false},
    };
    for (const auto& c : cases) {
        Bytes b = block;
        b.replace(kChksumOff, kChksumLen, c.field);
        EXPECT_EQ(ChecksumMatches(BlockOf(b)), c.ok) << c.label;
    }
}

// The quotient truncates toward zero, and one more block is added only for a positive remainder.
// So 513 gives 1 + 1 = 2, and -513 gives -1 + 0 = -1.
TEST(BlocksFor, RoundsUp)
{
    const struct {
        int64_t n, blocks;
    } cases[] = {
        {0, 0}, {1, 1}, {511, 1}, {512, 1}, {513, 2}, {1024, 2},
        {int64_t{1} << 36, int64_t{1} << 27}, {(int64_t{1} << 36) + 1, (int64_t{1} << 27) + 1},
        {-1, 0}, {-513, -1},  // truncation toward zero adds nothing to negative counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlocksFor(c.n), c.blocks) << c.n;
}

// Every field is first set away from its default. A field added to TTarDirRec needs a line here,
// or a missed reset goes unnoticed.
TEST(ClearEntry, ResetsEveryField)
{
    TTarDirRec e;
    e.Name = "n";
    e.Size = 5;
    e.ModTime = 3.5;
    e.Permissions.Include(arOwnerRead);
    e.FileType = tfDirectory;
    e.LinkName = "l";
    e.Uid = 1;
    e.Gid = 2;
    e.UserName = "u";
    e.GroupName = "g";
    e.ChecksumOk = true;
    e.ModeFlags.Include(mfSticky);
    e.Magic = "ustar";
    e.DevMajor = 3;
    e.DevMinor = 4;
    e.DataPos = 512;
    ClearEntry(e);
    EXPECT_EQ(e.Name, "");
    EXPECT_EQ(e.Size, 0);
    EXPECT_EQ(e.ModTime, 0.0);
    EXPECT_TRUE(e.Permissions.Empty());
    EXPECT_EQ(e.FileType, tfRegular);
    EXPECT_EQ(e.LinkName, "");
    EXPECT_EQ(e.Uid, 0);
    EXPECT_EQ(e.Gid, 0);
    EXPECT_EQ(e.UserName, "");
    EXPECT_EQ(e.GroupName, "");
    EXPECT_FALSE(e.ChecksumOk);
    EXPECT_TRUE(e.ModeFlags.Empty());
    EXPECT_EQ(e.Magic, "");
    EXPECT_EQ(e.DevMajor, 0);
    EXPECT_EQ(e.DevMinor, 0);
    EXPECT_EQ(e.DataPos, 0);
}

TEST(FileTypes, NamesAndFlags)
{
    const char* names[] = {"Regular", "Link", "Symbolic Link", "Char File", "Block File", "Directory",
                           "FIFO File", "Contiguous", "Dir Dump", "Multivol", "Volume Header"};
    // The names are indexed in TTarFileType order, so the table must follow the enum's order.
    for (int i = 0; i < kFileTypeCount; ++i)
        EXPECT_STREQ(FileTypeNames[static_cast<size_t>(i)], names[i]);

    // Long-name and extended-header flags, and unknown ones, are regular at
    // the block level.
    for (int flag : {0, int{'0'}, int{'L'}, int{'K'}, int{'x'}, int{'g'}, int{'S'}, int{'Z'}, 0xff})
        EXPECT_EQ(FileTypeOf(static_cast<unsigned char>(flag)), tfRegular) << flag;
}

// bytesLeft shows whether the walk treats the size field as data. Links, symbolic links,
// directories, FIFOs and volume headers keep Size 1000 but have 0 bytes to read. The unknown flag
// 'A' reads as regular.
TEST(DecodedHeader, KindsAndTheirData)
{
    const struct {
        char flag;
        TTarFileType type;
        bool data;
    } cases[] = {
        {'\0', tfRegular, true},    {'0', tfRegular, true},       {'1', tfLink, false},
        {'2', tfSymbolicLink, false}, {'3', tfCharFile, true},    {'4', tfBlockFile, true},
        {'5', tfDirectory, false},  {'6', tfFifoFile, false},     {'7', tfContiguous, true},
        {'D', tfDirDump, true},     {'M', tfMultivol, true},      {'V', tfVolumeHeader, false},
        {'A', tfRegular, true},
    };
    // 'S', a GNU sparse file, brings its map of pieces: see the sparse tests.
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "entry";
        hdr.type = c.flag;
        hdr.size = 1000;
        int64_t bytesLeft = -1;
        const TTarDirRec e = DecodeOne(MakeHeader(hdr), &bytesLeft, Bytes(1000, 'd'));
        EXPECT_EQ(e.FileType, c.type) << c.flag;
        EXPECT_EQ(e.Size, 1000) << c.flag;
        EXPECT_EQ(bytesLeft, c.data ? 1000 : 0) << c.flag;
    }
}

// 0104755 is setuid (04000) plus 0755. In 0170000 only bits above 07777 are set, which gives empty
// sets.
TEST(DecodedHeader, ModeBits)
{
    const struct {
        const char* mode;
        std::vector<TTarAccessRight> rights;
        std::vector<TTarModeFlag> flags;
    } cases[] = {
        {"0104755",
         {arOwnerRead, arOwnerWrite, arOwnerExecute, arGroupRead, arGroupExecute, arOtherRead, arOtherExecute},
         {mfSetUserId}},
        {"0000644", {arOwnerRead, arOwnerWrite, arGroupRead, arOtherRead}, {}},
        {"0007000", {}, {mfSetUserId, mfSetGroupId, mfSticky}},
        {"0002001", {arOtherExecute}, {mfSetGroupId}},
        {"0170000", {}, {}},  // bits above 07777 are ignored
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "f";
        hdr.mode = c.mode;
        const TTarDirRec e = DecodeOne(MakeHeader(hdr));
        TTarAccessRights rights;
        for (auto r : c.rights)
            rights.Include(r);
        TTarModeFlags flags;
        for (auto f : c.flags)
            flags.Include(f);
        EXPECT_EQ(e.Permissions, rights) << c.mode;
        EXPECT_EQ(e.ModeFlags, flags) << c.mode;
    }
}

// ModTime is a day count with 25569.0 at 1 Jan 1970, plus seconds / 86400. 0250600 is 86400
// seconds, which gives 25570.0. The base-256 field holds 2^31 and must agree with the octal case
// above it.
TEST(DecodedHeader, ModTime)
{
    const struct {
        const char* label;
        Bytes field;
        double expected;  // 0 when only the text is checked
        const char* text;
    } cases[] = {
        {"zero", Bytes("00000000000\0", 12), 25569.0, "01 Jan 1970 00:00:00"},
        {"one day", Bytes("250600\0", 7), 25570.0, "02 Jan 1970 00:00:00"},
        {"an ordinary time", OctalField(1320674709, 12), 0, "07 Nov 2011 14:05:09"},
        {"the last 32-bit second", Bytes("17777777777\0", 12), 0, "19 Jan 2038 03:14:07"},
        {"2^31 seconds is 2038, not 1901", Bytes("20000000000\0", 12), 0, "19 Jan 2038 03:14:08"},
        {"twelve digits", Bytes("777777777777", 12), 0, nullptr},
        {"base-256", Bytes("\x80\0\0\0\0\0\0\0\x80\0\0\0", 12), 0, "19 Jan 2038 03:14:08"},
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "f";
        hdr.mtimeField = c.field;
        const TTarDirRec e = DecodeOne(MakeHeader(hdr));
        if (c.expected != 0) {
            EXPECT_EQ(e.ModTime, c.expected) << c.label;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(DateOf(e.ModTime), c.text) << c.label;
        }
    }
    // Twelve sevens are 2^36 - 1 seconds, far beyond 2038, and positive.
    HeaderFields hdr;
    hdr.name = "f";
    hdr.mtimeField = Bytes("777777777777", 12);
    EXPECT_DOUBLE_EQ(DecodeOne(MakeHeader(hdr)).ModTime, 25569.0 + 68719476735.0 / 86400.0);
}

// Blanks and control bytes are trimmed from both ends only. In "ustar 00" the inner blank is kept,
// so the version stays part of the magic.
TEST(DecodedHeader, MagicIsTrimmed)
{
    const struct {
        const char* label;
        Bytes magic;
        const char* expected;
    } cases[] = {
        {"GNU", Bytes("ustar  \0", 8), "ustar"},
        {"POSIX", Bytes("ustar\0" "00", 8), "ustar"},
        {"old style", Bytes(8, '\0'), ""},
        {"blanks and controls around it", Bytes(" \tustar\x01", 8), "ustar"},
        {"version without NUL", Bytes("ustar 00", 8), "ustar 00"},
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "f";
        hdr.magic = c.magic;
        EXPECT_EQ(DecodeOne(MakeHeader(hdr)).Magic, c.expected) << c.label;
    }
}

TEST(DecodedHeader, TextAndNumberFields)
{
    HeaderFields hdr;
    hdr.name = "dir/link";
    hdr.type = '2';
    hdr.linkName = Bytes(100, 't');
    hdr.uid = "0001750";
    hdr.gid = "0000144";
    hdr.userName = Bytes(32, 'u');
    hdr.groupName = "staff";
    Bytes header = MakeHeader(hdr);
    // The device fields are written after MakeHeader, so the checksum has to be recomputed. Uid
    // 01750 is 1000, and gid 0144 is 100.
    header.replace(kDevMajorOff, kDevLen, Bytes("0000010\0", 8));
    header.replace(kDevMinorOff, kDevLen, Bytes("0000003\0", 8));
    header = WithChecksum(header);
    const TTarDirRec e = DecodeOne(header);
    EXPECT_EQ(e.Name, "dir/link");
    EXPECT_EQ(e.LinkName, Bytes(100, 't'));
    EXPECT_EQ(e.Uid, 1000);
    EXPECT_EQ(e.Gid, 100);
    EXPECT_EQ(e.UserName, Bytes(32, 'u'));
    EXPECT_EQ(e.GroupName, "staff");
    EXPECT_EQ(e.DevMajor, 8);
    EXPECT_EQ(e.DevMinor, 3);
    EXPECT_TRUE(e.ChecksumOk);
    // The data begins right after the single header block.
    EXPECT_EQ(e.DataPos, 512);

    // A wrong checksum is recorded and rejects nothing.
    hdr.checksumField = Bytes("000000\0 ", 8);
    // A zero checksum only clears ChecksumOk; the entry is still decoded with its name.
    const TTarDirRec bad = DecodeOne(MakeHeader(hdr));
    EXPECT_EQ(bad.Name, "dir/link");
    EXPECT_FALSE(bad.ChecksumOk);
}

// 1000 bytes of data go behind each header, so the walk meets a complete entry. In the base-256
// case the last two bytes, 0x03e8, hold the 1000.
TEST(DecodedHeader, SizeField)
{
    const struct {
        const char* label;
        Bytes field;
        int64_t size;
    } cases[] = {
        {"octal with NUL", OctalField(1000, 12), 1000},
        {"octal with a blank and NUL", Bytes("0000001750 \0", 12), 1000},
        {"blanks in front (old writers)", Bytes("       1750 ", 12), 1000},
        {"base-256", Bytes("\x80\0\0\0\0\0\0\0\0\0\x03\xe8", 12), 1000},
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "f";
        hdr.sizeField = c.field;
        EXPECT_EQ(DecodeOne(MakeHeader(hdr), nullptr, Bytes(1000, 'x')).Size, c.size) << c.label;
    }
}
