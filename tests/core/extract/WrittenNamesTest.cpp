// The record of names a run has written, asked by hard links: names are
// found whenever they were added, before or after the first question, in
// any block, and nothing else is found.
#include "extract/WrittenNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace ozlo;

TEST(WrittenNames, FindsEveryNameAddedBeforeTheQuestion)
{
    TWrittenNames names;
    EXPECT_FALSE(names.Contains("a"));
    // Enough names to fill several blocks, and one longer than a block.
    const std::string huge(600 * 1024, 'h');
    for (int i = 0; i < 50000; ++i) {
        names.Add("dir/file" + std::to_string(i));
        if (i == 20000)
            names.Add(huge);
    }
    EXPECT_TRUE(names.Contains("dir/file0"));
    EXPECT_TRUE(names.Contains("dir/file49999"));
    EXPECT_TRUE(names.Contains(huge));
    EXPECT_FALSE(names.Contains("dir/file50000"));
    EXPECT_FALSE(names.Contains("dir/file"));
    EXPECT_FALSE(names.Contains(huge.substr(1)));
}

TEST(WrittenNames, FindsNamesAddedAfterAQuestion)
{
    TWrittenNames names;
    names.Add("first");
    EXPECT_TRUE(names.Contains("first"));
    EXPECT_FALSE(names.Contains("second"));
    names.Add("second");
    for (int i = 0; i < 30000; ++i)
        names.Add("more/" + std::to_string(i));
    EXPECT_TRUE(names.Contains("second"));
    EXPECT_TRUE(names.Contains("more/29999"));
    names.Add("last");
    EXPECT_TRUE(names.Contains("last"));
    EXPECT_TRUE(names.Contains("first"));
}

TEST(WrittenNames, ClearForgetsEverything)
{
    TWrittenNames names;
    names.Add("a");
    EXPECT_TRUE(names.Contains("a"));
    names.Add("b");
    names.Clear();
    EXPECT_FALSE(names.Contains("a"));
    EXPECT_FALSE(names.Contains("b"));
    names.Add("c");
    EXPECT_TRUE(names.Contains("c"));
}
