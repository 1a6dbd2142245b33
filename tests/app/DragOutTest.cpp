// The paths a drag of selected entries offers.
#include "DragOut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ozlo::test {
namespace {

// Only the topmost paths are offered. A folder absorbs entries below it, whether they are listed
// before or after it, and "dx" is not below "d". Names are cleaned as extraction cleans them: a
// leading slash and doubled slashes go, while "./" stays. A repeated name is offered once. A ".."
// name, an empty name and the root give nothing.
TEST(DragOut, OffersTheTopmostPathsWritten)
{
    using Paths = std::vector<std::string>;
    const struct {
        const char* label;
        std::vector<app::TDraggedEntry> entries;
        Paths paths;
    } cases[] = {
        {"files in a folder", {{"d/a", false}, {"top", false}}, {"d/a", "top"}},
        {"a folder takes what is below it", {{"d/", true}, {"d/a", false}, {"d/e/f", false}, {"dx", false}}, {"d", "dx"}},
        {"a folder after its contents", {{"d/a", false}, {"d", true}}, {"d"}},
        {"names cleaned as the extraction cleans them", {{"/abs//x", false}, {"./y", false}}, {"abs/x", "./y"}},
        {"a name twice is offered once", {{"a", false}, {"a", false}}, {"a"}},
        {"what is not written is not offered", {{"../up", false}, {"", false}, {"/", true}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::DraggedPaths(c.entries, '/'), c.paths) << c.label;
}

// With a backslash as separator, the offered paths are joined with backslashes, and the folder
// still absorbs "d/a".
TEST(DragOut, WindowsSeparators)
{
    // The colon of a drive goes, the letter stays.
    EXPECT_EQ(app::DraggedPaths({{"d/", true}, {"d/a", false}, {"c:x/y", false}}, '\\'),
              (std::vector<std::string>{"d", "cx\\y"}));
}

}  // namespace
}  // namespace ozlo::test
