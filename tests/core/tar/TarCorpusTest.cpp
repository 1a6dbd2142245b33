// Archives from other tar readers' test suites (tests/data/go, from Go's
// archive/tar; tests/data/tar-rs, from the Rust tar crate): what the walk
// gives for each, answering the corrupt-header question Yes and No.
#include "ReaderTestSupport.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ozlo;
using namespace ozlo::test;

namespace {

using Entries = std::vector<NameSize>;

// A question the walk asks: the name it shows (empty: not checked, for
// names of raw junk) and the position.
struct Asked {
    std::string name;
    int64_t pos;
};

struct CorpusCase {
    const char* file;
    Entries yes;  // the walk when every question is answered Yes
    Entries no;   // and No
    std::vector<Asked> questions;  // asked with Yes (with No only the first)
};

std::string Numbers1To100()
{
    std::string s;
    for (int i = 1; i <= 100; ++i)
        s += std::to_string(i);
    return s;
}

std::vector<CorpusCase> Cases()
{
    const std::string longname = [] {
        std::string s;
        for (int i = 0; i < 15; ++i)
            s += "longname/";
        return s;
    }();
    const std::string bigLong = longname + "16gig.txt";
    const std::string folder =
        "this_is_a_folder_with_a_name_that_just_keeps_going_on_and_on_and_on_it_is_a_very_very_long_folder_name/";
    const std::string readme = [] {
        std::string s = "path/to/readme";
        while (s.size() < 100)
            s += "/readme";
        return s.substr(0, 100);
    }();
    const Entries small = {{"small.txt", 5}, {"small2.txt", 11}};
    return {
        {"go/gnu.tar", small, small, {}},
        {"go/v7.tar", small, small, {}},    // blanks in the numbers, no magic
        {"go/star.tar", small, small, {}},  // times behind a short prefix
        {"go/ustar.tar", {{longname + "file.txt", 6}}, {{longname + "file.txt", 6}}, {}},  // prefix
        {"go/pax.tar", {{"a/" + Numbers1To100(), 7}, {"a/b", 0}}, {{"a/" + Numbers1To100(), 7}, {"a/b", 0}}, {}},
        // The global path is cancelled by an empty global record later on.
        {"go/pax-global-records.tar",
         {{"global1", 0}, {"file2", 0}, {"file3", 0}, {"file4", 0}},
         {{"global1", 0}, {"file2", 0}, {"file3", 0}, {"file4", 0}},
         {}},
        {"go/gnu-multi-hdrs.tar", {{"GNU2/GNU2/long-path-name", 0}}, {{"GNU2/GNU2/long-path-name", 0}}, {}},
        {"go/pax-multi-hdrs.tar", {{"bar", 0}}, {{"bar", 0}}, {}},
        // A negative base-256 size: nothing else in the file.
        {"go/neg-size.tar", {}, {}, {{"", 512}}},
        {"go/issue10968.tar", {}, {}, {{"", 512}}},
        // A pax record that does not parse.
        {"go/issue11169.tar", {}, {}, {{"./PaxHeaders.14463/aaa", 512}}},
        // A first byte of NUL: no header at all.
        {"go/issue12435.tar", {}, {}, {}},
        // Its pax record lacks the newline; the scan finds the file behind it.
        {"go/pax-bad-hdr-file.tar", {{"foo", 684}}, {}, {{readme, 512}}},
        // Headers claiming 16 GiB of data that the file does not hold: with
        // a right checksum, an archive cut short inside the entry's data.
        {"go/writer-big.tar", {{"tmp/16gig.txt", 17179869184}}, {{"tmp/16gig.txt", 17179869184}}, {}},
        {"go/writer-big-long.tar", {{bigLong, 17179869184}}, {{bigLong, 17179869184}}, {}},
        {"tar-rs/spaces.tar", {{"a", 2}}, {{"a", 2}}, {}},
        {"tar-rs/simple_missing_last_header.tar", {{"a", 0}, {"b", 0}, {"c", 0}},
         {{"a", 0}, {"b", 0}, {"c", 0}}, {}},
        {"tar-rs/pax_size.tar", {{"test", 4}}, {{"test", 4}}, {}},
        {"tar-rs/7z_long_path.tar", {{folder, 0}, {folder + "test.txt", 0}}, {{folder, 0}, {folder + "test.txt", 0}},
         {}},
        {"tar-rs/empty_filename.tar", {}, {}, {}},
        {"tar-rs/biguid_gnu.tar", {{"./test.txt", 14}}, {{"./test.txt", 14}}, {}},
        {"tar-rs/biguid_pax.tar", {{"./test.txt", 14}}, {{"./test.txt", 14}}, {}},
    };
}

// An expected question without a name matches on its position alone.
void ExpectQuestions(const Queries& asked, const std::vector<Asked>& expected, const char* file)
{
    ASSERT_EQ(asked.size(), expected.size()) << file;
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].Position, expected[i].pos) << file << ": " << asked[i].Name;
        if (!expected[i].name.empty()) {
            EXPECT_EQ(asked[i], Question(expected[i].name, expected[i].pos)) << file;
        }
    }
}

}  // namespace

TEST(Corpus, WhatEachArchiveGives)
{
    for (const auto& c : Cases()) {
        const std::string path = DataDir() + "/" + c.file;
        ASSERT_TRUE(FileExists(path)) << path;
        for (bool answer : {true, false}) {
            TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
            TScriptedPrompts prompts({}, answer);
            archive.SetPrompts(&prompts);
            EXPECT_EQ(ListAll(archive), answer ? c.yes : c.no) << c.file << (answer ? " (Yes)" : " (No)");
            std::vector<Asked> expected = c.questions;
            if (!answer && !expected.empty())
                expected.resize(1);
            ExpectQuestions(prompts.Questions, expected, c.file);
            EXPECT_TRUE(prompts.Messages.empty()) << c.file;
        }
    }
}

TEST(Corpus, LinkTargets)
{
    std::string as;
    for (int i = 0; i < 12; ++i)
        as += "aaaaaaaaaaaaaaa/";
    const struct {
        const char* file;
        std::string name;
        std::string link;
        TTarFileType type;
    } cases[] = {
        {"go/gnu-multi-hdrs.tar", "GNU2/GNU2/long-path-name", "GNU4/GNU4/long-linkpath-name", tfSymbolicLink},
        {"go/pax-multi-hdrs.tar", "bar", "PAX4/PAX4/long-linkpath-name", tfSymbolicLink},
        {"go/pax.tar", "a/b", Numbers1To100(), tfSymbolicLink},
        {"tar-rs/pax2.tar", "bbbbbbbbbbbbbbb", as + "bbbbbbbbbbbbbbb", tfSymbolicLink},
        {"tar-rs/pax2.tar", "ccccccccccccccc", as + "ccccccccccccccc", tfLink},
    };
    for (const auto& c : cases) {
        TTarArchive archive(DataDir() + "/" + c.file, fmOpenRead | fmShareDenyWrite);
        TTarDirRec entry;
        bool found = false;
        while (!found && archive.ReadNextEntry(entry))
            found = entry.Name == c.name;
        ASSERT_TRUE(found) << c.file << " " << c.name;
        EXPECT_EQ(entry.FileType, c.type) << c.file;
        EXPECT_EQ(entry.LinkName, c.link) << c.file;
    }
}

TEST(Corpus, GlobalRecordTimes)
{
    // Global records: a path and a time for every later entry, until an
    // empty path cancels the path; an entry's own record overrides.
    TTarArchive archive(DataDir() + "/go/pax-global-records.tar", fmOpenRead | fmShareDenyWrite);
    TTarDirRec entry;
    std::vector<double> times;
    while (archive.ReadNextEntry(entry))
        times.push_back((entry.ModTime - 25569.0) * 86400.0);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0], 1500000000.0, 1e-3);
    EXPECT_NEAR(times[1], 1500000000.0, 1e-3);
    EXPECT_NEAR(times[2], 1500000000.0, 1e-3);
    EXPECT_NEAR(times[3], 1400000000.0, 1e-3);
}

TEST(Corpus, EveryArchiveEndsWithEitherAnswer)
{
    // The walk ends on every archive, and only the reader's own errors leave it.
    int archives = 0;
    for (const char* folder : {"go", "tar-rs"}) {
        for (const auto& file : std::filesystem::directory_iterator(DataDir() + "/" + folder)) {
            if (file.path().extension() != ".tar")
                continue;
            ++archives;
            for (bool answer : {true, false}) {
                TTarArchive archive(file.path().string(), fmOpenRead | fmShareDenyWrite);
                TScriptedPrompts prompts({}, answer);
                archive.SetPrompts(&prompts);
                TTarDirRec entry;
                int entries = 0;
                try {
                    while (entries < 10000 && archive.ReadNextEntry(entry)) {
                        // A sparse file of many gigabytes would be all memory here.
                        TMemoryStream sink;
                        if (entry.Sparse.empty() || entry.Size <= (int64_t{1} << 26))
                            archive.CopyEntryData(sink);
                        ++entries;
                    }
                } catch (const EOzloError&) {
                }
                EXPECT_LT(entries, 10000) << file.path();
            }
        }
    }
    EXPECT_GT(archives, 20);
}
