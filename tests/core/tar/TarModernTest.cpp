// Names and sizes from modern archives: GNU long names, pax extended headers,
// the ustar prefix and base-256 numbers, from real tar programs and from
// byte-exact headers, and the limits that protect against hostile ones.
#include "text/FormatText.h"
#include "RealArchives.h"
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Builds one regular-file entry: a header that records the data's length, followed by the data as
// Padded returns it, so entries built this way can be concatenated into an archive.
Bytes File(const std::string& name, const Bytes& data)
{
    return Header(name, static_cast<int64_t>(data.size())) + Padded(data);
}

using Entries = std::vector<NameSize>;

// The walk's entries with every field, for the tests that look further than
// name and size.
std::vector<TTarDirRec> Records(const Bytes& data, TScriptedPrompts& prompts)
{
    // The archive reads straight from the in-memory copy of the bytes, and the prompts object
    // records any question or message the walk raises.
    TMemoryStream stream(data);
    TTarArchive archive(&stream, false);
    archive.SetPrompts(&prompts);
    std::vector<TTarDirRec> out;
    TTarDirRec entry;
    // The cap of 1000 entries ends the loop even if a malformed archive keeps yielding entries, so
    // a broken reader fails the test instead of hanging it.
    while (out.size() < 1000 && archive.ReadNextEntry(entry))
        out.push_back(entry);
    return out;
}

}  // namespace

// ---- archives made by the real programs -------------------------------------

class RealArchive : public ::testing::TestWithParam<ArchiveMaker> {};

// Each real tar program packs the sample tree. The walk must then list every item exactly once,
// with the right kind, size, link target and data, and raise no prompt.
TEST_P(RealArchive, NamesSizesLinksAndData)
{
    const ArchiveMaker& maker = GetParam();
    // The test is skipped, not failed, when the program is absent from the machine.
    if (!HaveProgram(maker.program))
        GTEST_SKIP() << maker.program << " is not installed";
    TempDir dir;
    const std::string src = dir / "src";
    // The tree depends on maker.ustar. For ustar makers it holds the 150-byte path that is checked
    // at the end of the test.
    const auto items = SampleTree(maker.ustar);
    WriteSampleTree(src, items);
    const std::string path = dir / "a.tar";
    ASSERT_TRUE(MakeArchive(maker, src, TopLevelNames(items), path)) << maker.label;

    // Maps each tree path to its item, so every listed entry can be looked up by name. The
    // pointers stay valid because items is not changed after this point.
    std::map<std::string, const SampleItem*> expected;
    for (const auto& item : items)
        expected[item.path] = &item;

    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    TScriptedPrompts prompts;
    archive.SetPrompts(&prompts);
    TTarDirRec entry;
    std::set<std::string> seen;
    while (archive.ReadNextEntry(entry)) {
        std::string name = entry.Name;
        // Directory entries may carry a trailing slash, which is stripped so they match the tree's
        // paths. The size check keeps a bare "/" intact.
        if (entry.FileType == tfDirectory && name.size() > 1 && name.back() == '/')
            name.pop_back();
        SCOPED_TRACE(maker.label + ": " + name);
        const auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << "not in the tree";
        // insert returns false on a second sighting, which catches an entry that is listed twice.
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        const SampleItem& item = *it->second;
        switch (item.kind) {
        case SampleItem::File: {
            EXPECT_EQ(entry.FileType, tfRegular);
            EXPECT_EQ(entry.Size, static_cast<int64_t>(item.content.size()));
            TMemoryStream data;
            // Copies the entry's data into memory so it can be compared byte for byte with the
            // file that was written.
            archive.CopyEntryData(data);
            EXPECT_TRUE(data.Data() == item.content) << "data differs";
            break;
        }
        case SampleItem::Folder: EXPECT_EQ(entry.FileType, tfDirectory); break;
        case SampleItem::SymLink:
            EXPECT_EQ(entry.FileType, tfSymbolicLink);
            EXPECT_EQ(entry.LinkName, item.content);
            break;
        case SampleItem::HardLink:
            EXPECT_EQ(entry.FileType, tfLink);
            EXPECT_EQ(entry.LinkName, item.content);
            // A hard link carries no data, so nothing is left to pass over after its header.
            EXPECT_EQ(archive.BytesLeft(), 0);
            break;
        }
    }
    // Together with the duplicate check, equal counts mean every tree item was listed.
    EXPECT_EQ(seen.size(), items.size());
    EXPECT_TRUE(prompts.Questions.empty());
    EXPECT_TRUE(prompts.Messages.empty());
    // The header styles met are the format the program was asked for; pax
    // records ride on ustar headers.
    if (maker.format == "gnu")
        EXPECT_EQ(archive.StylesSeen(), uint32_t{tsGnu});
    else if (maker.format == "ustar")
        EXPECT_EQ(archive.StylesSeen(), uint32_t{tsUstar});
    else
        EXPECT_EQ(archive.StylesSeen() & ~uint32_t{tsUstar}, uint32_t{tsPax});

    // The joined 150-byte path must not appear in the raw bytes, and the POSIX magic must appear.
    if (maker.ustar) {
        // The 150-byte path was split between the prefix and the name field.
        const Bytes raw = ReadFile(path);
        EXPECT_EQ(raw.find(std::string(60, 'a') + "/" + std::string(89, 'b')), std::string::npos);
        EXPECT_NE(raw.find(Bytes("ustar\0", 6)), std::string::npos);
    }
}

// One test instance per maker, each named by ArchiveMakerName.
INSTANTIATE_TEST_SUITE_P(Programs, RealArchive, ::testing::ValuesIn(ArchiveMakers()), ArchiveMakerName());

// The table's rules: the POSIX magic alone gives ustar. The GNU magic gives GNU with either type
// flag, and so does type 'K' under the POSIX magic. Types 'x' and 'g' give pax. An all-zero magic
// or a misspelt one gives the old style, whatever the type flag.
TEST(HeaderStyle, TellsTheFormatByMagicAndTypeFlag)
{
    const struct {
        Bytes magic;
        char type;
        TTarStyle style;
    } cases[] = {
        {Bytes("ustar\0" "00", 8), '0', tsUstar},
        {Bytes("ustar  \0", 8), '0', tsGnu},
        {Bytes("ustar  \0", 8), 'L', tsGnu},
        {Bytes("ustar\0" "00", 8), 'K', tsGnu},
        {Bytes("ustar\0" "00", 8), 'x', tsPax},
        {Bytes("ustar\0" "00", 8), 'g', tsPax},
        {Bytes(8, '\0'), '0', tsOld},
        {Bytes("ustax\0" "00", 8), '5', tsOld},
    };
    for (const auto& c : cases) {
        HeaderFields fields;
        fields.name = "n";
        fields.type = c.type;
        fields.magic = c.magic;
        const Bytes raw = MakeHeader(fields);
        TTarBlock block;
        // HeaderStyle takes a block, so the raw header bytes are copied into one.
        std::copy(raw.begin(), raw.end(), block.begin());
        EXPECT_EQ(HeaderStyle(block), c.style) << "type " << c.type;
    }
}

// After one walk over a single ustar entry, StylesSeen holds just the ustar bit. Rewind must clear
// it to zero.
TEST(HeaderStyle, RewindForgetsTheStylesMet)
{
    TMemoryStream stream(File("a", "x") + ZeroBlocks(2));
    TTarArchive archive(&stream, false);
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry)) {
    }
    EXPECT_EQ(archive.StylesSeen(), uint32_t{tsUstar});
    archive.Rewind();
    EXPECT_EQ(archive.StylesSeen(), 0u);
}

// ---- base-256 numbers ---------------------------------------------------------

TEST(Base256, SizePast8GiBOnASparseArchive)
{
    // 9 GiB + 5 is beyond the 8 GiB - 1 that eleven octal digits can hold, so only a base-256 size
    // field can carry it.
    const int64_t big = (int64_t{9} << 30) + 5;
    HeaderFields hdr;
    hdr.name = "big.bin";
    hdr.sizeField = Bytes("\x80\0\0\0\0\0\0\x02\x40\0\0\x05", 12);  // as GNU tar writes 9 GiB + 5
    // The next header lies after the one header block and the BlocksFor(big) data blocks of 512
    // bytes.
    const int64_t next = 512 + BlocksFor(big) * 512;
    TempDir dir;
    const std::string path = dir / "big.tar";
    // A sparse file keeps the roughly 9 GiB archive cheap, since only the two headers are written.
    // The extra 1024 + 1024 bytes cover after.txt's header and data block, plus two end blocks.
    WriteSparseFile(path, {{0, MakeHeader(hdr)}, {next, File("after.txt", "abc")}}, next + 1024 + 1024);
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    TScriptedPrompts prompts;
    archive.SetPrompts(&prompts);
    // Finding after.txt shows that the reader passed over exactly the decoded base-256 size.
    EXPECT_EQ(ListAll(archive), (Entries{{"big.bin", big}, {"after.txt", 3}}));
    EXPECT_TRUE(prompts.Questions.empty());
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST(Base256, NumericFields)
{
    HeaderFields hdr;
    hdr.name = "ids";
    hdr.uid = Bytes("\x80\0\0\0\xff\xff\xff\xfe", 8);  // 4294967294
    hdr.gid = Bytes("\x80\0\0\0\0\x01\x00\x00", 8);    // 65536
    hdr.mtimeField = Bytes("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12);  // -1 second
    hdr.sizeField = Bytes("\x80\0\0\0\0\0\0\0\0\0\0\x03", 12);
    TScriptedPrompts prompts;
    // One entry with 3 data bytes, then the end blocks. The 3 comes from the base-256 size field.
    const auto records = Records(MakeHeader(hdr) + Padded("abc") + ZeroBlocks(2), prompts);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Size, 3);
    EXPECT_EQ(records[0].Uid, -2);  // the 32-bit field keeps the low bits
    EXPECT_EQ(records[0].Gid, 65536);
    EXPECT_EQ(DateTimeToText(records[0].ModTime, TFormatSettings{}), "31 Dec 1969 23:59:59");
}

// ---- GNU long names and pax headers, byte for byte -------------------------------

TEST(MetaEntries, LongNamesAndExtendedHeadersAreConsumed)
{
    const std::string longName(300, 'n'), longLink(200, 'l');
    // Each case is followed by two zero blocks and must list exactly the given names and sizes
    // without a question. A long name or pax path replaces only the next header's name. Of two
    // long names, the later one wins. A pax path wins over a GNU long name. A pax size overrides a
    // header size of 0, so the 3 padded bytes are passed over. A trailing meta entry adds nothing.
    // An empty or NUL-led name leaves the header's own name.
    const struct {
        const char* label;
        Bytes data;
        Entries entries;
    } cases[] = {
        {"GNU long name", Meta('L', longName + '\0') + File("short", "12"), {{longName, 2}}},
        {"GNU long name without NUL", Meta('L', longName) + File("short", "12"), {{longName, 2}}},
        {"long name applies to the next entry only",
         Meta('L', longName + '\0') + File("a", "1") + File("b", "2"), {{longName, 1}, {"b", 1}}},
        {"the later of two long names", Meta('L', "first") + Meta('L', "second") + File("x", ""), {{"second", 0}}},
        {"pax path and size", Meta('x', PaxRecord("path", longName) + PaxRecord("size", "3"), "PaxHeaders/x") +
                                  Header("short", 0) + Padded("abc"),
         {{longName, 3}}},
        {"pax path wins over a GNU long name",
         Meta('L', "gnu") + Meta('x', PaxRecord("path", "pax"), "h") + File("f", ""), {{"pax", 0}}},
        {"unknown keys are ignored",
         Meta('x', PaxRecord("SCHILY.xattr.user.a", "b") + PaxRecord("comment", "hi"), "h") + File("plain", "1"),
         {{"plain", 1}}},
        {"pax data padded with NULs", Meta('x', PaxRecord("path", "padded") + Bytes(20, '\0'), "h") + File("f", ""),
         {{"padded", 0}}},
        {"meta entry at the end", File("a", "") + Meta('L', "dangling"), {{"a", 0}}},
        {"an empty long name leaves the header's name", Meta('L', "") + File("own", "1"), {{"own", 1}}},
        {"a pax path starting with NUL leaves the header's name",
         Meta('x', PaxRecord("path", std::string("\0x", 2)), "h") + File("own", ""), {{"own", 0}}},
    };
    for (const auto& c : cases) {
        TScriptedPrompts prompts;
        EXPECT_EQ(ListBytes(c.data + ZeroBlocks(2), prompts), c.entries) << c.label;
        EXPECT_TRUE(prompts.Questions.empty()) << c.label;
    }
}

// Every field except the file type comes from the pax records. The type stays the header's '2', a
// symbolic link, while its name "ignored" is replaced.
TEST(MetaEntries, PaxRecordsForEveryField)
{
    const Bytes pax = PaxRecord("path", "dir/long") + PaxRecord("linkpath", "target/of/link") +
                      PaxRecord("mtime", "2147483648.75") + PaxRecord("uid", "1234567") + PaxRecord("gid", "7654321") +
                      PaxRecord("uname", "someone") + PaxRecord("gname", "others");
    HeaderFields hdr;
    hdr.name = "ignored";
    hdr.type = '2';
    TScriptedPrompts prompts;
    const auto records = Records(Meta('x', pax, "h") + MakeHeader(hdr) + ZeroBlocks(2), prompts);
    ASSERT_EQ(records.size(), 1u);
    const TTarDirRec& e = records[0];
    EXPECT_EQ(e.Name, "dir/long");
    EXPECT_EQ(e.LinkName, "target/of/link");
    EXPECT_EQ(e.FileType, tfSymbolicLink);
    // 2147483648 is 2^31, one past the largest signed 32-bit second count, so the time has to be
    // held wider than that. The fraction does not show in the text.
    EXPECT_EQ(DateTimeToText(e.ModTime, TFormatSettings{}), "19 Jan 2038 03:14:08");  // .75 of a second
    EXPECT_EQ(e.Uid, 1234567);
    EXPECT_EQ(e.Gid, 7654321);
    EXPECT_EQ(e.UserName, "someone");
    EXPECT_EQ(e.GroupName, "others");
}

// The 'K' meta entry supplies the full 150-byte target. The header's link field holds only its
// first 100 bytes, and the name stays the header's own.
TEST(MetaEntries, GnuLongLinkTarget)
{
    const std::string target(150, 't');
    HeaderFields hdr;
    hdr.name = "link";
    hdr.type = '2';
    hdr.linkName = target.substr(0, 100);
    TScriptedPrompts prompts;
    const auto records = Records(Meta('K', target + '\0') + MakeHeader(hdr) + ZeroBlocks(2), prompts);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Name, "link");
    EXPECT_EQ(records[0].LinkName, target);
}

// Global records apply to every later entry until a later global header replaces them. An 'x'
// record with an empty value cancels a global value for its one entry only. An mtime of 86400
// seconds is one whole day, so all three entries share the ModTime 25570.0.
TEST(MetaEntries, GlobalRecordsLastUntilOverridden)
{
    const Bytes data = Meta('g', PaxRecord("uname", "everyone") + PaxRecord("mtime", "86400"), "global") +
                       File("a", "") + Meta('x', PaxRecord("uname", ""), "h") + File("b", "") +
                       Meta('g', PaxRecord("uname", "later"), "global") + File("c", "") + ZeroBlocks(2);
    TScriptedPrompts prompts;
    const auto records = Records(data, prompts);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].UserName, "everyone");
    EXPECT_EQ(records[0].ModTime, 25570.0);
    EXPECT_EQ(records[1].UserName, "user");  // an empty record cancels the global one
    EXPECT_EQ(records[1].ModTime, 25570.0);
    EXPECT_EQ(records[2].UserName, "later");
    EXPECT_EQ(records[2].ModTime, 25570.0);

    // Rewind forgets them: read "a" again without passing its global header.
    TMemoryStream stream(data);
    TTarArchive archive(&stream, false);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.UserName, "everyone");
    archive.Rewind();
    // The global header and its data take the first 1024 bytes, so "a" is reached without passing
    // them. After Rewind, no global record survives, and the header's own user name is shown.
    archive.SeekTo(1024);
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "a");
    EXPECT_EQ(entry.UserName, "user");
}

TEST(MetaEntries, ALaterExtendedHeaderReplacesAnEarlierOne)
{
    // Two extended headers in a row: only the second belongs to the entry,
    // as GNU tar and bsdtar read it.
    HeaderFields hdr;
    hdr.name = "own";
    hdr.type = '2';
    hdr.linkName = "short";
    TScriptedPrompts prompts;
    const auto records = Records(Meta('x', PaxRecord("path", "first/path"), "h1") +
                                     Meta('x', PaxRecord("linkpath", "second/target"), "h2") + MakeHeader(hdr) +
                                     ZeroBlocks(2),
                                 prompts);
    ASSERT_EQ(records.size(), 1u);
    // The first extended header's path is dropped, so the header's own name stays.
    EXPECT_EQ(records[0].Name, "own");
    EXPECT_EQ(records[0].LinkName, "second/target");
}

// The prefix is joined to the name with "/" only under the POSIX magic. An empty prefix adds no
// slash, and a full 155-byte prefix with no NUL is read whole. Under the GNU or old magic, the
// area is not read as a prefix.
TEST(UstarPrefix, OnlyWithThePosixMagic)
{
    const struct {
        const char* label;
        Bytes magic;
        std::string prefix;
        std::string name;
    } cases[] = {
        {"POSIX magic and a prefix", Bytes("ustar\0" "00", 8), "pre/fix", "pre/fix/name"},
        {"POSIX magic, prefix of 155 bytes", Bytes("ustar\0" "00", 8), std::string(155, 'p'),
         std::string(155, 'p') + "/name"},
        {"POSIX magic, empty prefix", Bytes("ustar\0" "00", 8), "", "name"},
        {"GNU magic: the area is no prefix", Bytes("ustar  \0", 8), "pre", "name"},
        {"old style: no prefix", Bytes(8, '\0'), "pre", "name"},
    };
    for (const auto& c : cases) {
        HeaderFields hdr;
        hdr.name = "name";
        hdr.magic = c.magic;
        hdr.prefix = c.prefix;
        hdr.size = 2;
        TScriptedPrompts prompts;
        EXPECT_EQ(ListBytes(MakeHeader(hdr) + Padded("ab") + ZeroBlocks(2), prompts), (Entries{{c.name, 2}}))
            << c.label;
    }
}

// ---- hostile meta entries ---------------------------------------------------------

TEST(HostileMeta, TreatedAsCorruptHeaders)
{
    // Each case breaks the 1 MiB limit, the pax record syntax or the pax size rules, and is
    // followed by a valid entry. The question gives the header's name and the offset just after
    // its block. A meta entry at 0 gives 512. In the pax-size cases, the meta entry itself is
    // read, and it is the "victim" header at 1024 that is rejected, which gives 1536.
    const Bytes after = File("after", "ok") + ZeroBlocks(2);
    const struct {
        const char* label;
        Bytes data;
        std::string questionName;
        int64_t questionPos;
    } cases[] = {
        {"long name of 2 MiB", Meta('L', Bytes(2 << 20, 'n')), "././@LongLink", 512},
        {"long name 1 byte over 1 MiB", Meta('L', Bytes((1 << 20) + 1, 'n')), "././@LongLink", 512},
        {"pax header of 2 MiB", Meta('x', PaxRecord("comment", Bytes(2 << 20, 'c')), "h"), "h", 512},
        {"long name running past the end of the file", Header("././@LongLink", 1 << 20, 'L') + Bytes(1000, 'n'),
         "././@LongLink", 512},
        {"pax record length past its data", Meta('x', "99 path=x\n", "h"), "h", 512},
        {"pax record without newline", Meta('x', "12 path=abc ", "h"), "h", 512},
        {"pax record without equal sign", Meta('x', "11 pathabc\n", "h"), "h", 512},
        {"pax record of length zero", Meta('x', "0 path=abc\n", "h"), "h", 512},
        {"pax record with junk behind it", Meta('x', PaxRecord("path", "a") + "junk", "h"), "h", 512},
        {"negative pax size", Meta('x', PaxRecord("size", "-5"), "h") + Header("victim"), "victim", 1536},
        {"pax size that is no number", Meta('x', PaxRecord("size", "12abc"), "h") + Header("victim"), "victim", 1536},
        {"pax size too large for 64 bits", Meta('x', PaxRecord("size", "99999999999999999999"), "h") + Header("victim"),
         "victim", 1536},
    };
    for (const auto& c : cases) {
        {
            // With a "no" answer nothing is listed, and exactly one question was asked.
            TScriptedPrompts prompts({false});
            EXPECT_TRUE(ListBytes(c.data + after, prompts).empty()) << c.label;
            EXPECT_EQ(prompts.Questions, (Queries{Question(c.questionName, c.questionPos)}))
                << c.label;
        }
        {
            // Yes: the scan finds the next header, which keeps its own name.
            TScriptedPrompts prompts({true});
            EXPECT_EQ(ListBytes(c.data + after, prompts), (Entries{{"after", 2}})) << c.label;
            EXPECT_EQ(prompts.Questions.size(), 1u) << c.label;
        }
    }
}

// A long name of exactly 1 MiB is read, while one byte more is refused, so the limit is inclusive.
TEST(HostileMeta, LongNameOfExactly1MiBIsRead)
{
    const Bytes name(1 << 20, 'n');
    TScriptedPrompts prompts;
    EXPECT_EQ(ListBytes(Meta('L', name) + File("short", "x") + ZeroBlocks(2), prompts), (Entries{{name, 1}}));
    EXPECT_TRUE(prompts.Questions.empty());
}

// g1, at 600000 bytes, is under the limit and is accepted. g2, at over 1100000 bytes, passes 1 MiB
// (1048576). It is refused, and it draws the only question, so its "evil" path never reaches
// "good".
TEST(HostileMeta, RejectedGlobalHeaderLeavesNoRecordsBehind)
{
    // A global header past the limit of one meta entry is refused, and its
    // path must not name the entries that follow.
    const Bytes data = Meta('g', PaxRecord("comment", Bytes(600000, 'c')), "g1") +
                       Meta('g', PaxRecord("path", "evil") + PaxRecord("other", Bytes(1100000, 'o')), "g2") +
                       File("good", "1") + ZeroBlocks(2);
    TScriptedPrompts prompts({true});
    EXPECT_EQ(ListBytes(data, prompts), (Entries{{"good", 1}}));
    EXPECT_EQ(prompts.Questions.size(), 1u);
}

// The headers total more than 1 MiB, yet no question is raised, so the limit applies to each
// header alone. Entry i follows header (i + 1) × 1000, whose uname it must carry.
TEST(GlobalHeaders, EachHasTheLimitOfOneHeaderNotTheirTotal)
{
    // 5,000 global headers of 300 bytes of records each (1.5 MB together),
    // an entry after every thousandth: a valid archive, read without a
    // question, each entry with the owner the last header before it set.
    Bytes data;
    Entries expected;
    for (int i = 1; i <= 5000; ++i) {
        data += Meta('g', PaxRecord("comment" + std::to_string(i), Bytes(260, 'c')) + PaxRecord("uname", "u" + std::to_string(i)),
                     "g");
        if (i % 1000 == 0) {
            data += File("f" + std::to_string(i), "x");
            expected.push_back({"f" + std::to_string(i), 1});
        }
    }
    data += ZeroBlocks(2);
    TScriptedPrompts prompts;
    const std::vector<TTarDirRec> records = Records(data, prompts);
    EXPECT_TRUE(prompts.Questions.empty());
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Name, expected[i].first);
        EXPECT_EQ(records[i].UserName, "u" + std::to_string((i + 1) * 1000));
    }
}

// The long name is applied to the header that follows, so the question names "long/name" at 1536.
// That is the 1024 bytes of the meta entry plus the rejected block. After the scan, "plain" keeps
// its own name, because the long name is dropped with the rejected header.
TEST(HostileMeta, LongNameBeforeARejectedHeaderIsDropped)
{
    HeaderFields bad;
    bad.name = "bad";
    bad.sizeField = Bytes("-1\0", 3);
    const Bytes data = Meta('L', "long/name") + MakeHeader(bad) + File("plain", "p") + ZeroBlocks(2);
    TScriptedPrompts prompts({true});
    EXPECT_EQ(ListBytes(data, prompts), (Entries{{"plain", 1}}));
    EXPECT_EQ(prompts.Questions, (Queries{Question("long/name", 1536)}));
}
