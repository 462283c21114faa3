// The horizon mask file: its points read back, and its faults named with
// the file and the line.
#include <gtest/gtest.h>

#include "formats/mask_file.h"

namespace zorp {
namespace {

// Mask text is parsed straight from string literals, with a file name passed along for the
// messages. The first test mixes a byte-order mark, comments, blank lines, both line ends, tabs
// and commas, then asks for elevations between the points read. The second expects an empty mask
// and an exact message for each faulty text.
TEST(MaskFile, ReadsPointsCommentsAndSeparators) {
    std::string error;
    const HorizonMask m = read_mask_text(
        "\xEF\xBB\xBF# the roof to the south\r\n0 5\n\n150\t5   # east of it\n170,32.5\r\n 220 , 32.5\n240 5\n",
        "roof.mask", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(m.points().size(), 5u);
    EXPECT_EQ(m.elevation_at(195), 32.5);
    // Halfway between 150 and 170 degrees the mask stands at (5 + 32.5) / 2 = 18.75.
    EXPECT_EQ(m.elevation_at(160), 18.75);
    EXPECT_EQ(m.elevation_at(300), 5);
}

TEST(MaskFile, RefusesWhatIsNotAMask) {
    struct {
        const char* text;
        const char* error;
    } const table[] = {
        {"", "m.txt: a mask needs at least one azimuth and elevation"},
        {"# only a comment\n\n", "m.txt: a mask needs at least one azimuth and elevation"},
        {"0 5\n90\n", "m.txt:2: a line takes an azimuth and an elevation in degrees"},
        {"0 5 7\n", "m.txt:1: a line takes an azimuth and an elevation in degrees"},
        {"0 five\n", "m.txt:1: a line takes an azimuth and an elevation in degrees"},
        {"0 5\n10 inf\n", "m.txt:2: a line takes an azimuth and an elevation in degrees"},
        {"0 5\n\n370 5\n", "m.txt:3: an azimuth must lie between 0 and 360"},
        {"-10 5\n", "m.txt:1: an azimuth must lie between 0 and 360"},
        {"10 95\n", "m.txt:1: an elevation must lie between -90 and 90"},
    };
    for (const auto& row : table) {
        std::string error;
        EXPECT_TRUE(read_mask_text(row.text, "m.txt", error).empty()) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

}  // namespace
}  // namespace zorp
