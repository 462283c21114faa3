#include "formats/text_writer.h"

#include <gtest/gtest.h>

#include <cmath>


namespace zorp {
namespace {

TEST(FreeFormat, Integers) {
    EXPECT_EQ(free_format_int(0), " 0 ");
    EXPECT_EQ(free_format_int(93), " 93 ");
    EXPECT_EQ(free_format_int(-1), "-1 ");
    EXPECT_EQ(free_format_int(-2147483647 - 1), "-2147483648 ");
}

struct RealCase {
    double value;
    bool single;
    const char* text;
};

TEST(FreeFormat, Reals) {
    const RealCase cases[] = {
        {0.25, false, " .25 "},
        {0.5, false, " .5 "},
        {0.001, false, " .001 "},
        {0.0, false, " 0 "},
        {-0.0, false, " 0 "},
        {2e7, true, " 2E+07 "},
        {1e-8, true, " 1E-08 "},
        {1e-7, true, " .0000001 "},
        {348.42, true, " 348.42 "},
        {-34.6, true, "-34.6 "},
        {0.13, true, " .13 "},
        {1234567.5, true, " 1234568 "},   // half away from zero
        {9999999.5, true, " 1E+07 "},     // rounding carries into a new digit
        {98.6975, false, " 98.69750000000001 "},
        {205.0 + 23.5 / 24, false, " 205.9791666666667 "},
        {1e16, false, " 1D+16 "},
        {1234567890123456.0, false, " 1234567890123456 "},
        {-1.5e-20, false, "-1.5D-20 "},
        {1e100, false, " 1D+100 "},
        {-145.0, false, "-145 "},
    };
    for (const RealCase& c : cases) {
        const std::string got = c.single ? free_format_single(float(c.value)) : free_format_double(c.value);
        EXPECT_EQ(got, c.text) << c.value;
    }
}

struct PictureCase {
    const char* picture;
    double value;
    const char* text;
};

TEST(Picture, Fields) {
    const PictureCase cases[] = {
        {"###.#", 0.06, "  0.1"},
        {"###.#", -5.5, " -5.5"},
        {"###.#", 1000, "%1000.0"},
        {"###.#", -1234.56, "%-1234.6"},
        {"###.#", -45.26, "-45.3"},
        {"###.#", 0.25, "  0.3"},     // exact tie: away from zero
        {"###.#", -0.04, " -0.0"},    // rounds to zero, keeps its sign
        {"###.#", -0.0, "  0.0"},     // IEEE negative zero prints as zero
        {"#####", 123456, "%123456"},
        {"#####", 2.5, "    3"},
        {"###", 359.7, "360"},
        {"###", -5.4, " -5"},
        {"###", -99.6, "%-100"},
        {"+###.##", 1000, "%+1000.00"},
        {"+###.##", 350, "+350.00"},
        {"+###.##", 0.13, "  +0.13"},
        {"+###.##", -10.5, " -10.50"},
        {" +##.##", -99.999, " %-100.00"},
        {"###.#######", 132.60416666666666, "132.6041667"},
        {"######", 4399, "  4399"},
    };
    for (const PictureCase& c : cases) EXPECT_EQ(format_picture(c.picture, {c.value}), c.text) << c.picture << " " << c.value;
}

TEST(Picture, LiteralsAndSeveralFields) {
    EXPECT_EQ(format_picture("    From ###.####### to ###.#######", {132.6041666666667, 133.6041666666667}),
              "    From 132.6041667 to 133.6041667");
    EXPECT_EQ(format_picture("   ###   ###  #####", {347.2, 1.4, 3030.4}), "   347     1   3030");
    EXPECT_EQ(format_picture("Height above Mean Sea Level (meters) :   #####", {520}),
              "Height above Mean Sea Level (meters) :     520");
    // The rest of the picture is written after an overflowing field.
    EXPECT_EQ(format_picture("## x ##", {123, 4}), "%123 x  4");
}

TEST(Writer, ZoneSeparator) {
    Output o = stream_output();
    print_text(o, "ABC", Sep::Zone);
    EXPECT_EQ(o.column, 15);
    print_text(o, "OSCAR 7 (AO-7)", Sep::Zone);  // ends at a zone start: a whole zone more
    EXPECT_EQ(o.column, 43);
    print_text(o, "X", Sep::Zone);
    EXPECT_EQ(o.column, 57);
    print_text(o, "Y", Sep::Zone);  // from column 58 the next zone (71) is never used
    EXPECT_EQ(o.column, 1);
    EXPECT_EQ(o.buffer, "ABC" + std::string(11, ' ') + "OSCAR 7 (AO-7)" + std::string(14, ' ') + "X" +
                            std::string(13, ' ') + "Y\r\n");
}

TEST(Writer, TabAndWrapping) {
    Output o = stream_output();
    emit(o, std::string(29, 'x'));
    tab_to(o, 20);  // already past: new line and 19 blanks
    EXPECT_EQ(o.buffer, std::string(29, 'x') + "\r\n" + std::string(19, ' '));
    EXPECT_EQ(o.column, 20);

    Output w = stream_output();
    emit(w, std::string(75, 'a'));
    print_int(w, 123456, Sep::None);  // 8 characters do not fit in the 6 left
    EXPECT_EQ(w.buffer, std::string(75, 'a') + "\r\n 123456 ");

    Output f = stream_output();
    emit(f, "ab\x0c\x07");  // form feed and bell take no column, form feed returns to column 1
    EXPECT_EQ(f.column, 1);
    emit(f, "cd\x07");
    EXPECT_EQ(f.column, 3);
}

}  // namespace
}  // namespace zorp
