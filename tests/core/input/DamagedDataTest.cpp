// Damaged compressed data: the decoding goes on after the damage where the
// format allows it, the walk finds the entries after it, and every entry
// whose bytes come out wrong is named. Archives are compressed at test time
// by the command-line tools, then damaged in many ways and places.
#include "input/ArchiveInput.h"
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Text that compresses about four to one.
Bytes Text(uint32_t seed, size_t length)
{
    static const char* words[] = {"tar ", "block ", "header ", "entry ", "folder ", "zero ", "name ", "size "};
    Bytes out;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % 8];
        out += static_cast<char>('a' + (seed >> 8) % 26);
        if ((seed >> 4) % 7 == 0)
            out += static_cast<char>(seed >> 20);
    }
    out.resize(length);
    return out;
}

// About 1.2 MB: 120 small files, then one large one, then 60 more.
std::map<std::string, Bytes> SampleFiles()
{
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 180; ++i) {
        const std::string name = "d" + std::to_string(i / 40) + "/f" + std::to_string(1000 + i) + ".txt";
        files[name] = Text(static_cast<uint32_t>(i), 2000 + 61 * i);
        if (i == 120)
            files["d3/large.bin"] = Text(7, 400000);
    }
    return files;
}

Bytes SampleTar(const std::map<std::string, Bytes>& files)
{
    ArchiveBuilder b;
    for (const auto& [name, data] : files)
        b.File(name, data);
    return b.End().Data();
}

struct Format {
    const char* label;
    const char* program;
    const char* command;  // IN and OUT stand for the files
    const char* unitMagic;  // the bytes that start a block or frame, for damage at a boundary
                            // (null: the blocks of an xz index)
    // Decoding goes on after damage anywhere (deflate blocks are found at
    // any bit), not only at the next unit.
    bool resumesAnywhere = false;
};

// Each of these can be read again after damage.
const Format kFormats[] = {
    {"bzip2", "bzip2", "bzip2 -1 -c IN > OUT", "\x31\x41\x59\x26\x53\x59"},
    {"zstd_frames", "zstd",
     "(head -c 300000 IN | zstd -q --check -c; tail -c +300001 IN | head -c 400000 | zstd -q --check -c;"
     " tail -c +700001 IN | zstd -q --check -c) > OUT",
     "\x28\xb5\x2f\xfd"},
    {"lz4_frames", "lz4",
     "(head -c 300000 IN | lz4 -q -c; tail -c +300001 IN | head -c 400000 | lz4 -q -c;"
     " tail -c +700001 IN | lz4 -q -c) > OUT",
     "\x04\x22\x4d\x18"},
    {"gzip", "gzip", "gzip -6 -c < IN > OUT", "\x1f\x8b\x08", true},
    // Stored blocks only: damage in them decodes without error.
    {"gzip_stored", "pigz", "pigz -0 -c < IN > OUT", "\x1f\x8b\x08", true},
    {"gzip_members", "gzip",
     "(head -c 300000 IN | gzip -c; tail -c +300001 IN | head -c 400000 | gzip -c;"
     " tail -c +700001 IN | gzip -c) > OUT",
     "\x1f\x8b\x08", true},
    {"xz_blocks", "xz", "xz -T2 --block-size=200KiB -c IN > OUT", nullptr},
    {"lzip_members", "lzip", "lzip -b 204800 -c IN > OUT", "LZIP"},
};

// Where the blocks or frames of Bytes start, in order.
std::vector<size_t> UnitStarts(const Format& format, const Bytes& bytes)
{
    std::vector<size_t> starts;
    if (format.unitMagic == nullptr) {
        starts.push_back(12);  // after the stream header
        TMemoryStream file(bytes);
        for (const TKnownResume& block : XzBlockStarts(file))
            starts.push_back(static_cast<size_t>(block.State->Compressed));
        return starts;
    }
    const std::string magic = format.unitMagic;
    for (size_t at = bytes.find(magic); at != std::string::npos; at = bytes.find(magic, at + 1))
        starts.push_back(at);
    return starts;
}

enum class Damage { RandomBytes, Zeroed, FlippedBit, CutOut, Inserted, CutEnd };

const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::RandomBytes: return "random";
    case Damage::Zeroed: return "zeroed";
    case Damage::FlippedBit: return "flipped";
    case Damage::CutOut: return "cutout";
    case Damage::Inserted: return "inserted";
    case Damage::CutEnd: return "cutend";
    }
    return "";
}

// Where the damage goes, as a share of the compressed file, or at the start
// of the second block or frame.
struct Place {
    const char* label;
    double share;  // < 0: the second unit's start
};
const Place kPlaces[] = {{"boundary", -1}, {"early", 0.2}, {"middle", 0.5}, {"late", 0.85}};

Bytes Damaged(Bytes bytes, Damage kind, size_t at)
{
    constexpr size_t kLength = 200;
    uint32_t seed = 99;
    auto random = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>(seed >> 16);
    };
    at = std::min(at, bytes.size() - kLength - 1);
    switch (kind) {
    case Damage::RandomBytes:
        for (size_t i = 0; i < kLength; ++i)
            bytes[at + i] = random();
        break;
    case Damage::Zeroed: std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kLength, '\0'); break;
    case Damage::FlippedBit: bytes[at + 2] = static_cast<char>(bytes[at + 2] ^ 0x08); break;
    case Damage::CutOut: bytes.erase(at, kLength); break;
    case Damage::Inserted: {
        Bytes extra;
        for (size_t i = 0; i < kLength; ++i)
            extra += random();
        bytes.insert(at, extra);
        break;
    }
    case Damage::CutEnd: bytes.resize(at); break;
    }
    return bytes;
}

struct Case {
    Format format;
    Damage damage;
    Place place;
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Format& f : kFormats)
        for (Damage d : {Damage::RandomBytes, Damage::Zeroed, Damage::FlippedBit, Damage::CutOut, Damage::Inserted,
                         Damage::CutEnd})
            for (const Place& p : kPlaces)
                cases.push_back({f, d, p});
    return cases;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.format.label << "_" << DamageName(c.damage) << "_" << c.place.label;
}


struct Recovered {
    std::map<std::string, Bytes> files;  // as the walk copied them
    std::set<std::string> named;         // entries the walk names as damaged
    bool walkEndedWell = false;  // at the archive's end blocks
};

Recovered WalkDamaged(const std::string& path, TArchiveInput& input)
{
    TScriptedPrompts prompts({}, true);
    input.Prepare();
    TTarArchive archive(input.ReleaseStream(), true);
    archive.SetPrompts(&prompts);
    Recovered got;
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry)) {
        TMemoryStream data;
        try {
            archive.CopyEntryData(data);
        } catch (const EReadError&) {
            // Data that ends inside an entry: that entry is not written,
            // and the walk goes on, as the extraction skips it.
            continue;
        }
        got.files[entry.Name] = data.Data();
    }
    for (const TDamagedEntry& e : archive.DamagedEntries())
        got.named.insert(e.Name);
    got.walkEndedWell = archive.Outcome().Outcome == woEndOfArchive;
    if (!archive.Outcome().CutEntry.empty())
        got.named.insert(archive.Outcome().CutEntry);
    (void)path;
    return got;
}

class DamagedCompressedData : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
        if (!HaveProgram(GetParam().format.program))
            GTEST_SKIP() << GetParam().format.program << " is not installed";
        files = SampleFiles();
        const std::string plain = dir / "plain.tar";
        WriteFile(plain, SampleTar(files));
        packed = dir / "packed";
        ASSERT_EQ(test::RunCompressor(GetParam().format.command, plain, packed), 0);
#endif
    }
    size_t DamagePlace(const Bytes& bytes) const
    {
        const Place& place = GetParam().place;
        if (place.share >= 0)
            return static_cast<size_t>(static_cast<double>(bytes.size()) * place.share);
        const std::vector<size_t> starts = UnitStarts(GetParam().format, bytes);
        return starts.size() < 2 ? bytes.size() / 2 : starts[1];
    }
    TempDir dir;
    std::map<std::string, Bytes> files;
    std::string packed;
};

}  // namespace

TEST_P(DamagedCompressedData, EveryWrongFileIsNamedAndTheEntriesAfterTheDamageComeBack)
{
    const Bytes whole = ReadFile(packed);
    const std::string damagedPath = dir / "damaged";
    WriteFile(damagedPath, Damaged(whole, GetParam().damage, DamagePlace(whole)));
    TArchiveInput input(damagedPath);
    const Recovered got = WalkDamaged(damagedPath, input);

    // No entry with wrong bytes goes unnamed. (The scan after a damaged
    // header may take bytes of a file's data for a header, as in a plain
    // tar: such entries are no file of the archive.)
    for (const auto& [name, data] : got.files) {
        const auto original = files.find(name);
        if (original != files.end() && original->second != data)
            EXPECT_TRUE(got.named.count(name)) << name << " has wrong bytes and is not named";
    }
    // The damage is told: a stretch passed over, the end of the data, or
    // (cut where a frame ends) the end of the tar inside.
    EXPECT_TRUE(!input.DamagedStretches().empty() || input.End() != TDecodeEnd::Complete || !got.walkEndedWell ||
                got.files.size() == files.size())
        << "damage that changes the entries must be told";
    // Damage before the last block or frame loses at most the ones it
    // hits; the last entries come back.
    // Deflate damage that decodes without error (random bits decode as
    // something, and its codes soon fall in step again) leaves no place to
    // go on from: only the member's check finds it, and names all its entries.
    const auto& stretches = input.DamagedStretches();
    const bool resumed = std::any_of(stretches.begin(), stretches.end(),
                                     [](const TDamagedStretch& s) { return !s.CheckFailed; });
    const size_t lastUnit =
        GetParam().format.resumesAnywhere ? whole.size() * 9 / 10 : UnitStarts(GetParam().format, whole).back();
    if (GetParam().damage == Damage::CutEnd || DamagePlace(whole) + 200 >= lastUnit ||
        (GetParam().format.resumesAnywhere && !resumed && !stretches.empty()))
        return;
    size_t exact = 0;
    for (const auto& [name, data] : got.files)
        exact += files.count(name) && files.at(name) == data;
    EXPECT_GE(exact, files.size() / 2);
    ASSERT_EQ(got.files.count("d4/f1179.txt"), 1u);
    EXPECT_EQ(got.files.at("d4/f1179.txt"), files.at("d4/f1179.txt"));
    EXPECT_EQ(input.End(), TDecodeEnd::Complete);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedCompressedData, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// Where the format leaves nothing to go on from, the reading ends at the
// damage and says why.
TEST(DamagedCompressedData, OneFrameLeavesNothingToResumeAndSaysWhy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
    struct OneUnit {
        const char* program;
        const char* command;
        const char* why;
    };
    const OneUnit kOneUnit[] = {
        {"zstd", "zstd -q --check -c IN > OUT", "inside a zstd frame"},
        {"lz4", "lz4 -q -c IN > OUT", "inside an lz4 frame"},
        {"xz", "xz -T1 -c IN > OUT", "inside the only block of this xz file"},
        {"lzip", "lzip -c IN > OUT", "inside an lzip member, and no member follows it"},
    };
    for (const OneUnit& c : kOneUnit) {
        SCOPED_TRACE(c.program);
        if (!HaveProgram(c.program))
            continue;
        TempDir dir;
        const std::map<std::string, Bytes> files = SampleFiles();
        WriteFile(dir / "plain.tar", SampleTar(files));
        ASSERT_EQ(test::RunCompressor(c.command, dir / "plain.tar", dir / "packed"), 0);
        const Bytes whole = ReadFile(dir / "packed");
        WriteFile(dir / "damaged", Damaged(whole, Damage::RandomBytes, whole.size() / 2));
        TArchiveInput input(dir / "damaged");
        const Recovered got = WalkDamaged(dir / "damaged", input);
        EXPECT_EQ(input.End(), TDecodeEnd::Damaged);
        ASSERT_EQ(input.DamagedStretches().size(), 1u);
        EXPECT_FALSE(input.DamagedStretches()[0].ReadingWentOn);
        EXPECT_NE(input.DamageMessage("the entries before it are listed.").find(c.why), std::string::npos)
            << input.DamageMessage("the entries before it are listed.");
        for (const auto& [name, data] : got.files)
            if (files.count(name) && files.at(name) != data)
                EXPECT_TRUE(got.named.count(name)) << name;
    }
#endif
}

// Random bytes in a stored deflate block decode without error; the member's
// check finds them, and the entries of that member are named, not others.
TEST(DamagedCompressedData, AFailedMemberCheckNamesTheEntriesOfThatMember)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
    if (!HaveProgram("pigz"))
        GTEST_SKIP() << "pigz is not installed";
    TempDir dir;
    const std::map<std::string, Bytes> files = SampleFiles();
    WriteFile(dir / "plain.tar", SampleTar(files));
    ASSERT_EQ(test::RunCompressor("(head -c 300000 IN | pigz -0 -c; tail -c +300001 IN | head -c 400000 | pigz -0 -c;"
                                  " tail -c +700001 IN | pigz -0 -c) > OUT",
                                  dir / "plain.tar", dir / "packed"),
              0);
    const Bytes whole = ReadFile(dir / "packed");
    WriteFile(dir / "damaged", Damaged(whole, Damage::RandomBytes, 500000));
    TArchiveInput input(dir / "damaged");
    const Recovered got = WalkDamaged(dir / "damaged", input);

    ASSERT_EQ(input.DamagedStretches().size(), 1u);
    const TDamagedStretch& stretch = input.DamagedStretches()[0];
    EXPECT_TRUE(stretch.CheckFailed);
    EXPECT_EQ(stretch.Plain, 300000);
    EXPECT_EQ(stretch.Unknown, 400000);
    EXPECT_NE(input.StretchText(stretch).find("the check there fails"), std::string::npos) << input.StretchText(stretch);
    EXPECT_EQ(input.End(), TDecodeEnd::Complete);
    EXPECT_EQ(got.files.size(), files.size());
    size_t wrong = 0;
    for (const auto& [name, data] : got.files) {
        if (files.at(name) != data) {
            ++wrong;
            EXPECT_TRUE(got.named.count(name)) << name;
        }
    }
    EXPECT_EQ(wrong, 1u);
    EXPECT_GT(got.named.size(), 10u);
    EXPECT_LT(got.named.size(), files.size() / 2);
    EXPECT_FALSE(got.named.count("d0/f1000.txt"));
    EXPECT_FALSE(got.named.count("d4/f1179.txt"));
#endif
}

// An xz file whose index is damaged as well: its blocks are found by their
// headers, and the entries after the damaged block come back.
TEST(DamagedCompressedData, XzBlocksAreFoundByTheirHeadersWhenTheIndexIsDamaged)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
    if (!HaveProgram("xz"))
        GTEST_SKIP() << "xz is not installed";
    TempDir dir;
    const std::map<std::string, Bytes> files = SampleFiles();
    WriteFile(dir / "plain.tar", SampleTar(files));
    ASSERT_EQ(test::RunCompressor("xz -T2 --block-size=200KiB -c IN > OUT", dir / "plain.tar", dir / "packed"), 0);
    Bytes bytes = Damaged(ReadFile(dir / "packed"), Damage::RandomBytes, 400000);
    // The index comes last but for the 12 bytes of the stream footer.
    std::fill(bytes.end() - 30, bytes.end() - 14, '\0');
    TMemoryStream damagedFile(bytes);
    ASSERT_TRUE(XzBlockStarts(damagedFile).empty()) << "the index must not read";
    WriteFile(dir / "damaged", bytes);

    TArchiveInput input(dir / "damaged");
    const Recovered got = WalkDamaged(dir / "damaged", input);
    ASSERT_EQ(input.DamagedStretches().size(), 1u);
    EXPECT_TRUE(input.DamagedStretches()[0].ReadingWentOn);
    EXPECT_EQ(input.End(), TDecodeEnd::Complete);
    size_t exact = 0;
    for (const auto& [name, data] : got.files) {
        if (files.count(name) && files.at(name) != data)
            EXPECT_TRUE(got.named.count(name)) << name << " has wrong bytes and is not named";
        exact += files.count(name) && files.at(name) == data;
    }
    EXPECT_GE(exact, files.size() / 2);
    ASSERT_EQ(got.files.count("d4/f1179.txt"), 1u);
    EXPECT_EQ(got.files.at("d4/f1179.txt"), files.at("d4/f1179.txt"));
#endif
}

namespace {

// One walk as a front end sees it: the questions, the entries with their
// places, and the entries named as damaged.
struct WalkRecord {
    Queries questions;
    std::vector<std::tuple<std::string, int64_t, int64_t>> entries;  // name, size, data position
    std::set<std::string> named;
    TWalkOutcome outcome = woEntry;
};

// Walks Archive from its start, answering Yes; CopyData reads every entry's
// data as an extraction does, else the walk passes over it as a listing.
WalkRecord RecordWalk(TTarArchive& archive, bool copyData)
{
    archive.Rewind();
    TScriptedPrompts prompts({}, true);
    archive.SetPrompts(&prompts);
    WalkRecord walk;
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry)) {
        walk.entries.emplace_back(entry.Name, entry.Size, entry.DataPos);
        if (copyData) {
            TMemoryStream data;
            try {
                archive.CopyEntryData(data);
            } catch (const EReadError&) {
            }
        }
    }
    walk.questions = prompts.Questions;
    for (const TDamagedEntry& e : archive.DamagedEntries())
        walk.named.insert(e.Name);
    walk.outcome = archive.Outcome().Outcome;
    archive.SetPrompts(nullptr);
    return walk;
}

}  // namespace

// The window lists an archive, then extracts it through the same opened
// stream, which by then knows that the member's check failed. Both walks,
// and a walk through a stream opened afresh (the command line), ask the
// same questions at the same places and give the same entries.
TEST(DamagedCompressedData, ListingAndExtractionThroughOneStreamAgree)
{
#ifdef _WIN32
    GTEST_SKIP() << "the compressors run through a POSIX shell";
#else
    struct Damage {
        const char* label;
        const char* program;
        const char* command;
        // Overwrites a few bytes of the compressed file.
        std::function<void(Bytes&)> damage;
        bool asksNothing;  // only a check fails: every header reads
    };
    const Damage kDamages[] = {
        // Stored blocks hold the tar as it is: a header's time changed, its
        // checksum fails and its name still reads.
        {"a header's time in a stored block", "pigz", "pigz -0 -c < IN > OUT",
         [](Bytes& bytes) {
             const size_t at = bytes.find("d2/f1090.txt");
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at + kMtimeOff, 4, "7777");
         },
         true},
        // Three members, random bytes in a stored block of the second: its
        // check fails where an entry's data goes on into the third member.
        {"a failed member check inside an entry's data", "pigz",
         "(head -c 300000 IN | pigz -0 -c; tail -c +300001 IN | head -c 400000 | pigz -0 -c;"
         " tail -c +700001 IN | pigz -0 -c) > OUT",
         [](Bytes& bytes) {
             for (size_t i = 0; i < 200; ++i)
                 bytes[500000 + i] = static_cast<char>(i * 37);
         },
         true},
        {"bytes in the middle of deflate data", "gzip", "gzip -6 -c < IN > OUT",
         [](Bytes& bytes) {
             const size_t at = bytes.size() / 2;
             for (size_t i = 0; i < 6; ++i)
                 bytes[at + i] = static_cast<char>(bytes[at + i] ^ 0x5a);
         },
         false},
    };
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.label);
        if (!HaveProgram(d.program))
            continue;
        TempDir dir;
        WriteFile(dir / "plain.tar", SampleTar(SampleFiles()));
        ASSERT_EQ(test::RunCompressor(d.command, dir / "plain.tar", dir / "packed"), 0);
        Bytes bytes = ReadFile(dir / "packed");
        d.damage(bytes);
        WriteFile(dir / "damaged.tar.gz", bytes);

        TArchiveInput input(dir / "damaged.tar.gz");
        input.Prepare();
        TTarArchive archive(input.ReleaseStream(), true);
        const WalkRecord listing = RecordWalk(archive, false);
        const WalkRecord extraction = RecordWalk(archive, true);
        EXPECT_EQ(extraction.questions, listing.questions);
        EXPECT_EQ(extraction.entries, listing.entries);
        EXPECT_EQ(extraction.named, listing.named);
        EXPECT_EQ(extraction.outcome, listing.outcome);
        ASSERT_EQ(input.DamagedStretches().size(), 1u);
        EXPECT_TRUE(input.DamagedStretches()[0].CheckFailed);
        if (d.asksNothing)
            EXPECT_TRUE(listing.questions.empty());

        TArchiveInput again(dir / "damaged.tar.gz");
        again.Prepare();
        TTarArchive fresh(again.ReleaseStream(), true);
        const WalkRecord alone = RecordWalk(fresh, true);
        EXPECT_EQ(alone.questions, listing.questions);
        EXPECT_EQ(alone.entries, listing.entries);
    }
#endif
}
