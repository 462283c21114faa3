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

// Outside text shown in a message: no control character reaches the
// terminal, and a long text is cut.
TEST(Printable, ControlsBecomeQuestionMarksAndLongTextsAreCut) {
    EXPECT_EQ(printable("RPRT -1", 80), "RPRT -1");
    EXPECT_EQ(printable("\x1b]0;owned\x07\x1b[2J", 80), "?]0;owned??[2J");
    EXPECT_EQ(printable(std::string("a\0b\x7f\tc", 6), 80), "a?b??c");
    EXPECT_EQ(printable("\xc3\xa9", 80), "\xc3\xa9");  // bytes of UTF-8 are no control characters
    EXPECT_EQ(printable(std::string(100, 'x'), 80), std::string(80, 'x') + "...");
    EXPECT_EQ(printable(std::string(80, 'x'), 80), std::string(80, 'x'));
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
