#include <gtest/gtest.h>

#include "core/numbers.h"
#include "core/text.h"

namespace zorp {
namespace {

TEST(Trim, BlanksOnly) {
    EXPECT_EQ(trim("  AO-13   "), "AO-13");
    EXPECT_EQ(trim("\tX "), "\tX");
    EXPECT_EQ(trim("    "), "");
    EXPECT_EQ(to_upper("ao-7 é"), "AO-7 é");
}

TEST(LeadingNumber, StopsAtTheFirstOtherCharacter) {
    EXPECT_EQ(leading_number("  -12.5abc"), -12.5);
    EXPECT_EQ(leading_number("abc"), 0);
    EXPECT_EQ(leading_number(":5"), 0);
    EXPECT_EQ(leading_number("1e3", false), 1);
    EXPECT_EQ(leading_number("1e3"), 1000);
    EXPECT_EQ(leading_number("1e"), 1);
}

}  // namespace
}  // namespace zorp
