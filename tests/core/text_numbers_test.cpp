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

// The two trimming rules: spaces only (the classic texts), or any ASCII
// whitespace (the modern files); the inside of the text is never touched.
TEST(Trim, TheTwoRules) {
    struct Case {
        const char* in;
        Blanks rule;
        const char* out;
    };
    const Case cases[] = {
        {"  AO 7  ", Blanks::Spaces, "AO 7"},
        {"\t AO 7 \r\n", Blanks::Spaces, "\t AO 7 \r\n"},
        {"\t AO 7 \r\n", Blanks::Whitespace, "AO 7"},
        {"\f\v x\ty \v", Blanks::Whitespace, "x\ty"},
        {" \t\n ", Blanks::Whitespace, ""},
        {"", Blanks::Spaces, ""},
        {"\xa0x\xa0", Blanks::Whitespace, "\xa0x\xa0"},  // no byte above ASCII is a blank
        {"\t 52.0 \t", Blanks::Tabs, "52.0"},
        {"\r52.0\n", Blanks::Tabs, "\r52.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trimmed(c.in, c.rule), c.out);
    }
}

// Control bytes become '?'; bytes above ASCII stay (UTF-8 names) or go too.
TEST(PrintableText, ControlBytesAndHighBytes) {
    struct Case {
        std::string in;
        HighBytes high;
        const char* out;
    };
    const Case cases[] = {
        {"ISS (ZARYA)", HighBytes::Keep, "ISS (ZARYA)"},
        {"a\x1b[2J\tb\x7f", HighBytes::Keep, "a?[2J?b?"},
        {std::string("n\0ul", 4), HighBytes::Keep, "n?ul"},
        {"\x1f~ \x20", HighBytes::Keep, "?~  "},
        {"Prag \xc3\xa9", HighBytes::Keep, "Prag \xc3\xa9"},
        {"Prag \xc3\xa9", HighBytes::Replace, "Prag ??"},
        {"\x80\xff~", HighBytes::Replace, "??~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(printable(c.in, std::string_view::npos, c.high), c.out);
    }
    // In place from a byte on: what comes before stays as it is.
    std::string row = "\x1f|a\nb";
    make_printable(row, 2);
    EXPECT_EQ(row, "\x1f|a?b");
}

// The modern inputs' numbers: the whole text or nothing.
TEST(ReadNumbers, DecimalsAndIntegers) {
    struct Case {
        const char* in;
        bool exponent;
        bool ok;
        double value;
    };
    const Case decimals[] = {
        {"15.5", true, true, 15.5},
        {".1845686", true, true, 0.1845686},
        {"-.22483E-4", true, true, -0.22483e-4},
        {"+1", true, true, 1},
        {"-0.5", false, true, -0.5},
        {"1e5", true, true, 1e5},
        {"1e5", false, false, 0},  // plain decimals only
        {"++1", true, false, 0},
        {"+-1", true, true, -1},  // as every reader before took it
        {"", true, false, 0},
        {"+", true, false, 0},
        {" 1", true, false, 0},  // blanks are the caller's to trim
        {"1 ", true, false, 0},
        {"1x", true, false, 0},
        {"1e999", true, false, 0},  // beyond a double
        {"nan", true, false, 0},
        {"inf", true, false, 0},
    };
    for (const Case& c : decimals) {
        SCOPED_TRACE(c.in);
        double v = 0;
        EXPECT_EQ(read_decimal(c.in, v, c.exponent), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    long long n = 0;
    EXPECT_TRUE(read_integer("+25544", n));
    EXPECT_EQ(n, 25544);
    EXPECT_TRUE(read_integer("-7", n));
    EXPECT_EQ(n, -7);
    for (const char* bad : {"", "+", "1.0", "1e3", " 1", "++1", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_integer(bad, n));
    }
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
