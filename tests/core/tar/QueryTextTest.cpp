// The words of the questions and notices, as both front ends show them.
#include "tar/TarQueries.h"

#include <gtest/gtest.h>

using namespace ozlo;

namespace {

// Sizes are built in units of 2^30, and the expected texts show them as a whole number of GB.
constexpr int64_t GiB = int64_t{1} << 30;

}  // namespace

TEST(QueryText, Questions)
{
    // The name and the position appear just as given, after "name = " and "currfilepos = ".
    EXPECT_EQ(QueryText(TCorruptHeaderQuery{"dir/bad name", 1536}),
              "The TAR header record is currupt, do you want to skip this file and continue? name = dir/bad name "
              "currfilepos = 1536");
    EXPECT_EQ(QueryText(TOverwriteQuery{"/home/user/out"}),
              "Destination folders will be overwritten, do you want to continue?");
    EXPECT_EQ(QueryText(TRetryQuery{"Stream write error"}), "An error occured: Stream write error");
}

TEST(QueryText, SizeAdjustedInTheSettingsNumbers)
{
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    const struct {
        const char* label;
        int64_t oldSize, newSize;
        TFormatSettings fs;
        const char* text;
    } cases[] = {
        {"one wrap", 36 * GiB, 100 * GiB, TFormatSettings{},
         "File size for file big.bin was ajusted from 36.00GB to 100.00GB"},
        {"two wraps", 1 * GiB, 129 * GiB, TFormatSettings{},
         "File size for file big.bin was ajusted from 1.00GB to 129.00GB"},
        {"comma as decimal separator", 36 * GiB, 100 * GiB, comma,
         "File size for file big.bin was ajusted from 36,00GB to 100,00GB"},
        {"size not a whole number of blocks", 36 * GiB + 1000, 100 * GiB + 1000, TFormatSettings{},
         "File size for file big.bin was ajusted from 36.00GB to 100.00GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryText(TSizeAdjustedNotice{"big.bin", c.oldSize, c.newSize}, c.fs), c.text) << c.label;
}
