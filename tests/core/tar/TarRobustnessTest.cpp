// Damaged archives of every shape: a fixed table of mutations (random bytes
// from a fixed seed) of one archive that holds every kind of header. Each
// walk must end, yield only entries inside the file, and let nothing but the
// reader's own errors escape. The sanitizer build checks the memory use.
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <random>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Every kind of header the reader decodes, one after another.
Bytes SeedArchive()
{
    ArchiveBuilder b;
    b.File("plain.txt", "hello");
    b.Raw(Meta('L', std::string(150, 'L') + '\0'));
    b.File("short-for-long", Bytes(700, 'x'));
    b.Raw(Meta('K', std::string(120, 'K') + '\0'));
    b.File("link", "", '2');
    b.Raw(Meta('x', "21 path=pax/name.txt\n12 size=600\n30 mtime=1500000000.123456789\n"));
    b.Header([] {
        HeaderFields s;
        s.name = "pax-own";
        s.size = 0;
        return s;
    }(), Bytes(600, 'p'));
    b.Raw(Meta('g', "16 uname=global\n"));
    b.Header([] {
        HeaderFields s;
        s.name = "name";
        s.prefix = "the/prefix";
        s.size = 3;
        return s;
    }(), "abc");
    b.Header([] {
        HeaderFields s;
        s.name = "base256";
        s.sizeField = Bytes("\x80\0\0\0\0\0\0\0\0\0\x02\x00", 12);
        return s;
    }(), Bytes(512, 'b'));
    b.Header([] {
        HeaderFields s;
        s.name = "twelve-digits";
        s.sizeField = Bytes("000000001000", 12);
        return s;
    }(), Bytes(512, 't'));
    b.File("dir/", "", '5');
    b.File("utf8-\xc3\xa9", "e");
    b.End(2);
    return b.Data();
}

// A stream that takes every byte and keeps none.
class TSink : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override
    {
        written += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin) override { return offset; }
    int64_t Size() override { return written; }
    int64_t written = 0;
};

void RewriteChecksum(Bytes& data, size_t block)
{
    if (block + 512 <= data.size())
        data.replace(block + kChksumOff, kChksumLen, ChecksumField(data.substr(block, 512)));
}

Bytes Mutate(const Bytes& seed, std::mt19937_64& rng)
{
    Bytes data = seed;
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % std::max<size_t>(n, 1)); };
    auto byte = [&rng] { return static_cast<char>(rng() & 0xff); };
    const size_t blocks = data.size() / 512;
    const int rounds = 1 + static_cast<int>(rng() % 3);
    for (int r = 0; r < rounds && !data.empty(); ++r) {
        const size_t block = pick(blocks) * 512;
        switch (rng() % 8) {
        case 0:  // a few random bytes anywhere
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i)
                data[pick(data.size())] = byte();
            break;
        case 1: {  // a header's numeric and type fields
            static const size_t spots[] = {kModeOff,     kUidOff,         kGidOff,   kSizeOff,  kSizeOff + 6,
                                          kMtimeOff - 1, kMtimeOff,      kChksumOff - 1, kChksumOff, kTypeOff,
                                          kMagicOff,     kMagicOff + 5,  kPrefixOff};
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) {
                const size_t at = block + spots[pick(std::size(spots))] + pick(4);
                if (at < data.size())
                    data[at] = byte();
            }
            break;
        }
        case 2: {  // a size field: octal, base-256, or junk
            Bytes field(12, '\0');
            switch (rng() % 3) {
            case 0: field = OctalField(static_cast<int64_t>(rng() % 100000), 12); break;
            case 1:
                for (auto& c : field)
                    c = byte();
                field[0] = static_cast<char>((rng() & 1) ? 0x80 : 0xff);
                break;
            default:
                for (auto& c : field)
                    c = static_cast<char>("0123456789 -\t\0x"[rng() % 15]);
            }
            if (block + kSizeOff + kSizeLen <= data.size())
                data.replace(block + kSizeOff, kSizeLen, field);
            break;
        }
        case 3:  // cut short
            data.resize(pick(data.size() + 1));
            break;
        case 4: {  // bytes in or out: headers leave their block boundaries
            const size_t at = pick(data.size());
            if (rng() & 1)
                data.insert(at, static_cast<size_t>(1 + rng() % 700), byte());
            else
                data.erase(at, static_cast<size_t>(1 + rng() % 700));
            break;
        }
        case 5: {  // a type flag turned into a meta entry or another kind
            static const char flags[] = {'L', 'K', 'x', 'g', '0', '1', '2', '5', 'V', 'D', '\0'};
            if (block + kTypeOff + 1 <= data.size())
                data[block + kTypeOff] = flags[pick(std::size(flags))];
            break;
        }
        case 6: {  // the digits of a pax record or a long name
            const size_t at = data.find(" path=");
            if (at != std::string::npos && at > 0)
                data[at - 1 - pick(2)] = static_cast<char>("0123456789 a"[rng() % 12]);
            break;
        }
        default:  // a whole block of random bytes, with the magic kept
            for (size_t i = block; i < std::min(block + 512, data.size()); ++i)
                data[i] = byte();
            if (block + kMagicOff + kMagicLetters <= data.size())
                data.replace(block + kMagicOff, kMagicLetters, kMagic);
            break;
        }
        // Often the checksum is made right again, so the name test alone
        // decides.
        if (rng() % 2 == 0)
            RewriteChecksum(data, block);
    }
    return data;
}

}  // namespace

TEST(Robustness, MutatedArchivesEndAndStayInsideTheFile)
{
    const Bytes seed = SeedArchive();
    {
        TScriptedPrompts prompts;
        ASSERT_EQ(ListBytes(seed, prompts).size(), 9u);  // the seed itself is sound
        ASSERT_TRUE(prompts.Questions.empty());
    }
    std::mt19937_64 rng(0x6f7a6c6f);
    for (int i = 0; i < 3000; ++i) {
        const Bytes data = Mutate(seed, rng);
        const bool answer = i % 4 != 0;  // mostly Yes, so the scan runs
        TMemoryReader r(data, {}, answer);
        TTarArchive& archive = r.archive;
        TTarDirRec& entry = r.entry;
        int entries = 0;
        try {
            while (entries < 1000 && r.Next()) {
                ++entries;
                ASSERT_GE(entry.Size, 0) << "case " << i;
                ASSERT_LE(entry.DataPos, static_cast<int64_t>(data.size())) << "case " << i;
                ASSERT_LE(archive.BytesLeft(), static_cast<int64_t>(data.size()) - entry.DataPos) << "case " << i;
                ASSERT_EQ(archive.LastHeader().size(), 512u);
                if (entries % 2 == 0) {  // copy half of them, pass over the rest
                    TSink sink;
                    archive.CopyEntryData(sink);
                    ASSERT_EQ(archive.BytesLeft(), 0);
                }
            }
        } catch (const EOzloError&) {
            // a truncated candidate block of the size search: the reader's own error
        }
        ASSERT_LT(entries, 1000) << "case " << i << " does not end";
        ASSERT_LT(r.prompts.Questions.size(), data.size() / 256 + 2) << "case " << i;
        // The walk has ended for good: the same outcome, nothing read.
        const TWalkResult ended = archive.Outcome();
        const int64_t position = r.stream.Position();
        ASSERT_NE(ended.Outcome, woEntry) << "case " << i;
        ASSERT_FALSE(r.Next()) << "case " << i;
        ASSERT_EQ(archive.Outcome().Outcome, ended.Outcome) << "case " << i;
        ASSERT_EQ(r.stream.Position(), position) << "case " << i;
    }
}
