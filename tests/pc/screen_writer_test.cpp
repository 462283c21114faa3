// The text writer on the emulated screen.
#include <gtest/gtest.h>

#include "formats/text_writer.h"
#include "pc/pc.h"

namespace zorp {
namespace {

TEST(Writer, ScreenFollowsTheCursor) {
    Pc pc;
    set_text_mode(pc);
    Output o = screen_output(pc);
    print_text(o, "Parameter");
    tab_to(o, 20);
    print_text(o, "Reference", Sep::Eol);
    // Columns count from 1: nine letters and ten spaces put Reference at column 20.
    EXPECT_EQ(screen_row(pc, 1).substr(0, 28), "Parameter          Reference");
    EXPECT_EQ(pc.text.row, 2);
    EXPECT_EQ(pc.text.col, 1);
    // Output scrolls within rows 1 to 24; row 25 is left alone.
    locate(pc, 25, 1);
    put_text(pc, "KEEP");
    locate(pc, 24, 1);
    print_text(o, "last", Sep::Eol);
    print_text(o, "next", Sep::Eol);
    // Each line end on row 24 scrolls the region by one, so "last" has moved up twice and "next"
    // once.
    EXPECT_EQ(screen_row(pc, 22).substr(0, 4), "last");
    EXPECT_EQ(screen_row(pc, 23).substr(0, 4), "next");
    EXPECT_EQ(screen_row(pc, 25).substr(0, 4), "KEEP");
    EXPECT_EQ(pc.text.row, 24);
}

TEST(Writer, EightyColumnLineDoesNotLeaveAnEmptyRow) {
    Pc pc;
    set_text_mode(pc);
    Output o = screen_output(pc);
    // The 80 characters fill row 1 completely. The wrap and the line end together may advance only
    // one row, or "next" would land on row 3.
    print_text(o, std::string(80, '='), Sep::Eol);
    print_text(o, "next", Sep::Eol);
    EXPECT_EQ(screen_row(pc, 2).substr(0, 4), "next");
}

}  // namespace
}  // namespace zorp
